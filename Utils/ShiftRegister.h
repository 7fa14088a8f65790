// The 32-bit shift-register random source: skip-list levels and cheap noise draws.
// Each owner keeps its own instance, so no state is shared between threads.
#pragma once
#include <cstdint>

class ShiftRegister {
public:
    static constexpr uint32_t kDefaultSeed = 0xA041C5E9u;

    explicit ShiftRegister(uint32_t seed = kDefaultSeed) : m_state(seed) {}

    void SetRandomSeed(uint32_t seed) { m_state = seed; }
    uint32_t State() const { return m_state; }

    // One step: bit (s0 ^ s1 ^ s2 ^ s4 ^ s6 ^ s31) enters at bit 31, the rest shifts right.
    uint32_t RandomBits()
    {
        const uint32_t s = m_state;
        const uint32_t feedback = (s ^ (s >> 1) ^ (s >> 2) ^ (s >> 4) ^ (s >> 6) ^ (s >> 31)) & 1u;
        m_state = (feedback << 31) | (s >> 1);
        return m_state;
    }

    // (low 16 bits of one step) / 65535 * x: a value in [0, x].
    double RandomUpTo(double x) { return static_cast<double>(RandomBits() & 0xFFFFu) * (1.0 / 65535.0) * x; }

private:
    uint32_t m_state;
};
