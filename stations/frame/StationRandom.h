// The crews' generator: the classic 15-bit linear congruential one, one per station, seeded from
// the game's. The stations may not include the platform's own, and their saved blocks carry its
// state, so its sequence is fixed here.
#pragma once
#include <cstdint>

class StationRandom {
public:
    void Seed(uint32_t seed) { m_state = seed; }
    uint32_t State() const { return m_state; }
    int32_t Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int32_t>((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state = 1;
};
