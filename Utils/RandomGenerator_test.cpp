// Random sources: the published RANMAR sequence, seeding rules and the shift register.
#include "Utils/RandomGenerator.h"
#include "Utils/ShiftRegister.h"

#include <gtest/gtest.h>

#include <ctime>

// Checks the whole chain of Init, table and carry: one wrong step among the first 20000 draws
// would shift the six that follow.
TEST(RandomGenerator, ReproducesThePublishedSelfTest)
{
    RandomGenerator g;
    g.Init(1802, 9373);
    for (int i = 0; i < 20000; ++i)
        g.NextUniform();
    const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    // Draws are multiples of 2^-24, so the scaled values are whole numbers and compare exactly.
    for (double e : expected)
        EXPECT_EQ(static_cast<double>(g.NextUniform()) * 16777216.0, e);
}

TEST(RandomGenerator, SeedReducesToTheTwoInitialisationSeeds)
{
    struct Case {
        int32_t seed;
        int32_t ij, kl;
    };
    // The first two rows each hit one of the zero replacements, the others neither. 31329 mod
    // 30082 is 1247.
    const Case cases[] = {
        {31329, 1802, 1247},      // 31329 mod 31329 is 0
        {30082, 30082, 9373},     // 30082 mod 30082 is 0
        {12345, 12345, 12345},
        {907250294, 907250294 % 31329, 907250294 % 30082},
    };
    for (const Case& c : cases) {
        RandomGenerator seeded(c.seed);
        RandomGenerator reference;
        reference.Init(c.ij, c.kl);
        EXPECT_EQ(seeded.SeedValue(), c.seed);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(seeded.NextUniform(), reference.NextUniform()) << c.seed;
    }
}

// The clock may tick during the call, so the seed is checked against readings taken before and
// after it.
TEST(RandomGenerator, SeedBelowOneTakesTheCalendarTime)
{
    for (int32_t n : {0, -5}) {
        RandomGenerator g;
        const int64_t before = std::time(nullptr);
        const int32_t used = g.Seed(n);
        const int64_t after = std::time(nullptr);
        EXPECT_GE(used, before % 0x7FFFFFFF);
        EXPECT_LE(used, after % 0x7FFFFFFF);
        EXPECT_EQ(g.SeedValue(), used);
    }
}

// A seed value of -1 marks a generator that has not been through Seed; the first draw calls
// Seed(-1), which takes the time and records a value of at least 1.
TEST(RandomGenerator, UnseededGeneratorSeedsItselfOnFirstDraw)
{
    RandomGenerator g;
    EXPECT_FALSE(g.IsSeeded());
    EXPECT_EQ(g.SeedValue(), -1);
    const float v = g.NextUniform();
    EXPECT_TRUE(g.IsSeeded());
    EXPECT_GE(g.SeedValue(), 1);
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
}

TEST(RandomGenerator, DrawsStayInRange)
{
    // Two generators, so that each kind of draw gets its own unbroken run of 100000.
    RandomGenerator uniform(4711), ints(4711);
    for (int i = 0; i < 100000; ++i) {
        const float u = uniform.Uniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        const int32_t n = ints.NextInt();
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 32767);
    }
}

TEST(RandomGenerator, NextIntFoldsTheTwentyFourBitValue)
{
    // The self-test's draws 6533892 and 14220222, each taken modulo 32767.
    RandomGenerator g;
    g.Init(1802, 9373);
    for (int i = 0; i < 20000; ++i)
        g.NextUniform();
    // 6533892 - 199 x 32767 = 13259, and 14220222 - 433 x 32767 = 32111.
    EXPECT_EQ(g.NextInt(), 13259);
    EXPECT_EQ(g.NextInt(), 32111);
}

TEST(RandomGenerator, SingleCallSeedingMatchesSeedThenDraw)
{
    RandomGenerator a, b;
    b.Seed(99);
    EXPECT_EQ(a.SeedAndNextInt(99), b.NextInt());
    // Seeding again rebuilds the table, carry and counters, so b's earlier draw leaves no trace.
    b.Seed(77);
    EXPECT_EQ(a.SeedAndUniform(77), b.Uniform());
}

// -1 becomes (-1 + 31329) mod 31329 = 31328, and 30087 mod 30082 is 5, so both generators start
// from the same table.
TEST(RandomGenerator, OutOfRangeInitialisationSeedsAreReduced)
{
    RandomGenerator odd, reference;
    odd.Init(-1, 30082 + 5);
    reference.Init(31328, 5);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(odd.NextUniform(), reference.NextUniform());
}

// All state lives in members, so equal seeds stay in step whatever a third generator draws.
TEST(RandomGenerator, InstancesAreIndependent)
{
    RandomGenerator a(5), b(5), c(5);
    for (int i = 0; i < 10; ++i)
        c.NextUniform(); // draws of another instance do not move a or b
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(a.NextUniform(), b.NextUniform());
}

TEST(ShiftRegister, StepsFromTheDefaultState)
{
    // 0xA041C5E9: bits 0, 1, 2, 4, 6, 31 are 1, 0, 0, 0, 1, 1, so a 1 enters at the top.
    ShiftRegister r;
    EXPECT_EQ(r.State(), 0xA041C5E9u);
    EXPECT_EQ(r.RandomBits(), 0xD020E2F4u);
    // 0xD020E2F4: bits 0, 1, 2, 4, 6, 31 are 0, 0, 1, 1, 1, 1, so a 0 enters.
    EXPECT_EQ(r.RandomBits(), 0x6810717Au);
    // Only bit 0 is set: it makes the feedback 1 and is itself shifted out, leaving just the top
    // bit.
    r.SetRandomSeed(1);
    EXPECT_EQ(r.RandomBits(), 0x80000000u);
    r.SetRandomSeed(0);
    EXPECT_EQ(r.RandomBits(), 0u) << "the all-zero state is fixed";
}

TEST(ShiftRegister, RandomUpToScalesTheLowSixteenBits)
{
    ShiftRegister r; // the first step gives 0xD020E2F4: low bits 0xE2F4 = 58100
    // The divisor is 65535, not 65536, so x itself can be answered.
    EXPECT_DOUBLE_EQ(r.RandomUpTo(10.0), 58100.0 / 65535.0 * 10.0);
    for (int i = 0; i < 1000; ++i) {
        const double v = r.RandomUpTo(10.0);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 10.0);
    }
    // Bits 1, 2, 4 and 6 are set and bits 0 and 31 clear: four ones cancel, a 0 enters and the
    // state becomes 0x0000FFFF.
    r.SetRandomSeed(0x0001FFFEu); // one step later the low 16 bits are all ones
    EXPECT_EQ(r.RandomUpTo(3.0), 3.0);
}
