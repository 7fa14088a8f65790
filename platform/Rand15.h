// The classic 15-bit linear congruential generator, one instance per owner.
#pragma once
#include <cstdint>

namespace platform {

class Rand15 {
public:
    static constexpr int kMax = 0x7FFF;

    explicit Rand15(uint32_t seed = 1) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    // state = state * 214013 + 2531011 (mod 2^32); value = bits 16..30 of the new state.
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }
    uint32_t State() const { return m_state; }

private:
    uint32_t m_state;
};

} // namespace platform
