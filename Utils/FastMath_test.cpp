// Fast math: shortcut values, the cosine table and the whole-degree rotation.
#include "Utils/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

// Checks the shortcuts against hand-worked values, the cosine table against exact quarter turns,
// and the rotation in both directions. Tolerances follow the source of the error: tight where only
// floating-point rounding enters, wider where the table factor or a shortened expected value does.
// The last test reads both tables from several threads at once.
TEST(FastMath, ShortcutValues)
{
    EXPECT_NEAR(OctagonalDistance(0, 0, 3, 4), 5.242640687119, 1e-9);
    EXPECT_NEAR(OctagonalDistance(3, 4, 0, 0), 5.242640687119, 1e-9);
    EXPECT_DOUBLE_EQ(OctagonalDistance(0, 0, 3.9, -4.9), OctagonalDistance(0, 0, 3, 4)) << "integer-truncated";
    // Expects NaN to convert to 0 and an oversized difference to stop at the largest 32-bit
    // integer.
    EXPECT_DOUBLE_EQ(OctagonalDistance(0, 0, NAN, 1e300), OctagonalDistance(0, 0, 0, 2147483647.0));
    EXPECT_NEAR(NewtonSqrt(16, 20), 4.0, 1e-12);
    // For x below 1 the first estimate, 0.625 here, is already above x, so no step is taken.
    EXPECT_DOUBLE_EQ(NewtonSqrt(0.25, 20), 0.25);
    // A single step returns 8.5, the mean of 16 and 1.
    EXPECT_GT(NewtonSqrt(16, 1), 4.5) << "one refinement is not yet converged";
    EXPECT_DOUBLE_EQ(NewtonSqrt(0, 20), 0.0);
    EXPECT_DOUBLE_EQ(Distance3D(1, 2, 3, 4, 6, 15), 13.0);
}

TEST(FastMath, FastSqrtHasSevenMantissaBits)
{
    EXPECT_EQ(FastSqrt(4.0f), 2.0f);
    // The true root 1.41421 is cut down to 1 + 53/128.
    EXPECT_EQ(FastSqrt(2.0f), 1.4140625f);
    EXPECT_EQ(FastSqrt(0.25f), 0.5f);
    EXPECT_EQ(FastSqrt(0.0f), 0.0f);
    EXPECT_EQ(FastSqrt(-4.0f), 0.0f);
    EXPECT_EQ(FastSqrt(NAN), 0.0f);
    for (float x : {0.001f, 0.5f, 3.0f, 10.0f, 12345.0f, 1e20f}) {
        const float r = FastSqrt(x);
        // Dropped input bits and dropped root bits both pull the answer down, so it may not exceed
        // the true root.
        EXPECT_LE(r, std::sqrt(x)) << x;
        EXPECT_NEAR(r / std::sqrt(x), 1.0, 1.0 / 128.0) << x;
    }
}

TEST(FastMath, CosineTableHoldsExactQuarterTurns)
{
    InitCosineTable();
    const double* table = CosineTable();
    EXPECT_EQ(table[0], 1.0);
    EXPECT_EQ(table[90], 0.0);
    EXPECT_EQ(table[180], -1.0);
    EXPECT_EQ(table[270], 0.0);
    EXPECT_NEAR(table[60], 0.5, 1e-7); // the table factor is a little short of pi/180
    EXPECT_NEAR(table[300], 0.5, 1e-7);
}

TEST(FastMath, TableAnglesRoundToWholeDegreesForAnyAngle)
{
    struct Case {
        double degrees, cos, sin;
    };
    const Case cases[] = {
        {0, 1, 0},        {90, 0, 1},     {359.6, 1, 0},  {-0.4, 1, 0},  {30.4, std::cos(std::numbers::pi / 6), 0.5},
        {-90, 0, -1},     {-360, 1, 0},   {-450, 0, -1},  {-1000, std::cos(-280 * std::numbers::pi / 180), std::sin(-280 * std::numbers::pi / 180)},
        {720.2, 1, 0},    {NAN, 1, 0},
    };
    // Covers rounding across the wrap (359.6 and -0.4 land on entry 0) and angles below -360,
    // where -1000 must agree with -280.
    for (const Case& c : cases) {
        EXPECT_NEAR(TableCos(c.degrees), c.cos, 1e-7) << c.degrees;
        EXPECT_NEAR(TableSin(c.degrees), c.sin, 1e-7) << c.degrees;
    }
}

TEST(FastMath, RotatePoint)
{
    struct Case {
        double in[3];
        double heading, pitch, roll;
        double out[3];
    };
    const double c30 = std::cos(std::numbers::pi / 6);
    // With pitch and roll both 30, roll first lifts (1, 0, 0) to (0.866, 0, 0.5), then pitch turns
    // that height into y = -0.25 and z = 0.433. Swapping the two would give another point.
    const Case cases[] = {
        {{1, 2, 3}, 0, 0, 0, {1, 2, 3}},
        {{1, 2, 3}, 359.6, 0, 0, {1, 2, 3}},
        {{0, 1, 0}, 90, 0, 0, {1, 0, 0}},
        {{0, 1, 0}, 90, 30, 0, {c30, 0, 0.5}},
        {{1, 0, 0}, 0, 30, 30, {c30, -0.25, 0.433}},
        {{1, 0, 0}, 0, 0, 30, {c30, 0, 0.5}},
        {{0, 0, 1}, 180, 0, 0, {0, 0, 1}},
        {{0, 1, 0}, 180, 0, 0, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        double x = c.in[0], y = c.in[1], z = c.in[2];
        RotatePoint(x, y, z, c.heading, c.pitch, c.roll, false);
        EXPECT_NEAR(x, c.out[0], 5e-4) << c.heading << " " << c.pitch << " " << c.roll;
        EXPECT_NEAR(y, c.out[1], 5e-4);
        EXPECT_NEAR(z, c.out[2], 5e-4);
        // The inverse starts from the computed point, not the rounded expectation, which is why
        // its tolerance can be tighter.
        RotatePoint(x, y, z, c.heading, c.pitch, c.roll, true);
        EXPECT_NEAR(x, c.in[0], 1e-6); // the table factor is a little short of pi/180
        EXPECT_NEAR(y, c.in[1], 1e-6);
        EXPECT_NEAR(z, c.in[2], 1e-6);
    }
}

TEST(FastMath, TablesFillOnceUnderConcurrentFirstUse)
{
    // Both modules' threads may touch the tables first; each must see a complete table.
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and nothing
    // reallocates.
    std::vector<double> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = TableCos(180) + FastSqrt(4.0f); });
    for (auto& t : threads)
        t.join();
    // Complete tables give -1 for the cosine of 180 and 2 for the root of 4, so the sum is 1.
    for (double v : seen)
        EXPECT_EQ(v, 1.0);
}
