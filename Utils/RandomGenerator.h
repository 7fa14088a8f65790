// The engine's and the game's uniform random generator (Marsaglia and Zaman's universal
// generator, RANMAR) in single precision, so one seed reproduces the same draws.
#pragma once
#include <cstddef>
#include <cstdint>

class RandomGenerator {
public:
    static constexpr int32_t kFallbackSeed = 907250294;

    RandomGenerator();
    explicit RandomGenerator(int32_t seed);

    // n < 1 takes the calendar time in seconds (n < 1 still: 907250294); answers the seed used.
    int32_t Seed(int32_t n);
    // The published initialisation from the two seeds (ij 0..31328, kl 0..30081 expected;
    // others are reduced into range).
    void Init(int32_t ij, int32_t kl);

    // Next raw value in [0, 1); seeds from the time first when not seeded.
    float NextUniform();
    // NextUniform clamped to [0, 1].
    float Uniform();
    // (integer part of NextUniform x 16777216) mod 32767.
    int32_t NextInt();
    int32_t SeedAndNextInt(int32_t n);
    float SeedAndUniform(int32_t n);

    bool IsSeeded() const { return m_seeded != 0; }
    int32_t SeedValue() const { return m_seed; }

    // The whole state, little-endian field by field, so a saved run draws the same numbers.
    static constexpr size_t kStateBytes = 98 * 4 + 3 * 4 + 4 * 4;
    void SaveState(uint8_t out[kStateBytes]) const;
    // False, changing nothing, for a state no generator reaches (indices out of range).
    bool RestoreState(const uint8_t in[kStateBytes]);

private:
    float m_u[98]; // used from index 1
    float m_c, m_cd, m_cm;
    int32_t m_i97, m_j97;
    int32_t m_seeded;
    int32_t m_seed;
};
