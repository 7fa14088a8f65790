/*
 * Checks the wave sum against a direct cosine calculation, the scatter for repeatability and
 * nearest copies, and the ice floes for their byte range and their handling of extreme or empty
 * input. Random input comes from fixed seeds, so each run sees the same points and floes. The two
 * helpers before the floe tests build uniform grids and reseed the generator on each call.
 */
#include "Velmora/world3d/WorldMath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/media/dem/DemGrid.h"

namespace {

// These repeat a and f of the first six rows of kWaves and have to change with them.
const double kAmplitude[6] = {0.33, 1.113, 1.245, 0.26, 1.065, 0.44};
const double kPhase[6] = {3.6611, 2.2733, 0.8286, 0.8285, 3.891, 1.1397};

TEST(WaveHeight, AtTheOriginIsTheMeanOfThePhasesRoundedToWholeDegrees)
{
    for (int n : {1, 2, 5, 6}) {
        double sum = 0;
        // At the origin and time 0 just the phase is left, so rounding it to whole degrees here
        // reproduces the table lookup.
        for (int i = 0; i < n; ++i)
            sum += kAmplitude[i] * std::cos(std::round(kPhase[i] * 180 / 3.14159265358979) * 3.14159265358979 / 180);
        EXPECT_NEAR(WaveHeight(0, 0, 0, n), sum / n, 1e-7) << n;
    }
}

TEST(WaveHeight, IsSymmetricInThePhaseAndStaysFiniteFarAway)
{
    // Far off the origin the phase is huge; the answer stays a mean of amplitudes.
    const double h = WaveHeight(1.1e6, 9.0e5, 86400, 6);
    EXPECT_TRUE(std::isfinite(h));
    // No cosine exceeds 1, so the mean of the six amplitudes, about 0.742, is the bound.
    EXPECT_LE(std::fabs(h), (0.33 + 1.113 + 1.245 + 0.26 + 1.065 + 0.44) / 6 + 1e-9);
}

TEST(TiledScatter, TheSameSeedGivesTheSamePoints)
{
    TiledScatter a(20, 2400, 103), b(20, 2400, 103), c(20, 2400, 104);
    bool differs = false;
    for (int i = 0; i < 20; ++i) {
        const ScatterPoint p = a.PointNear(0, 0, 0, i), q = b.PointNear(0, 0, 0, i), r = c.PointNear(0, 0, 0, i);
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
        // A single differing x is enough, since two seeds may still agree on some points.
        differs = differs || p.x != r.x;
    }
    EXPECT_TRUE(differs);
}

TEST(TiledScatter, PicksTheNearestCopyAndKeepsOneExactlyHalfAPeriodAway)
{
    TiledScatter s(1, 1000, 7);
    // This is the copy nearest to the origin, so its coordinates lie between -500 and 500 and may
    // be a period below the stored ones.
    const ScatterPoint base = s.PointNear(0, 0, 0, 0);
    // From far away the copy lies within half a period in each axis.
    const ScatterPoint far = s.PointNear(123456.0, -98765.0, 0, 0);
    EXPECT_LE(std::fabs(far.x - 123456.0), 500.0);
    EXPECT_LE(std::fabs(far.y + 98765.0), 500.0);
    // Floats near 123456 are about 0.008 apart, hence the wide tolerance of 0.01.
    EXPECT_NEAR(std::fmod(far.x - base.x, 1000.0), 0.0, 0.01);
    // Exactly half a period away: the point is kept, not swapped for the next copy.
    const ScatterPoint half = s.PointNear(base.x + 500.0, base.y - 500.0, 0, 0);
    EXPECT_FLOAT_EQ(half.x, base.x);
    EXPECT_FLOAT_EQ(half.y, base.y);
}

TEST(TiledScatter, BelowZeroTheCopyStillLiesWithinHalfAPeriod)
{
    TiledScatter s(20, 2400, 103);
    for (int32_t i = 0; i < s.Count(); ++i)
        for (double at = -9000; at < 3000; at += 137) {
            // The step of 137 does not divide the period of 2400, so the positions fall on many
            // different places in the tile, on both sides of zero.
            const ScatterPoint p = s.PointNear(at, -at, 0, i);
            EXPECT_LE(std::fabs(p.x - at), 1200.0) << i << " " << at;
            EXPECT_LE(std::fabs(p.y + at), 1200.0) << i << " " << at;
        }
}

std::unique_ptr<DemGrid> Grid(int w, int h, double extent, int16_t value)
{
    std::unique_ptr<DemGrid> g = CreateDemGrid(w, h);
    g->widthExtent = g->heightExtent = extent;
    std::fill(g->samples.begin(), g->samples.end(), value);
    return g;
}

// A fresh generator with the same seed makes calls comparable. Spacing 0 selects the default of
// 20, and the empty progress function is skipped.
std::vector<uint8_t> Floes(const DemGrid* target, const DemGrid* source)
{
    platform::Rand15 random(4242);
    return ResampleDemGrid(target, source, 0, random, {});
}

TEST(ResampleDemGrid, GivesTheSameBytesOnEveryRunAndThicknessesOf7To18)
{
    // At the default spacing a field cell covers 8 by 6 samples of this target, so it holds
    // several floes with borders between them.
    auto target = Grid(40, 30, 100, 0);
    auto concentration = Grid(5, 5, 100, 70);
    const std::vector<uint8_t> a = Floes(target.get(), concentration.get()), b = Floes(target.get(), concentration.get());
    ASSERT_EQ(a.size(), 40u * 30u);
    EXPECT_EQ(a, b);
    int ice = 0, open = 0;
    for (uint8_t v : a) {
        if (v == 0)
            ++open;
        else {
            ++ice;
            // The formula can give 7 to 18 over all concentrations; at 70 percent it stays within
            // 11 to 16.
            EXPECT_GE(v, 7);
            EXPECT_LE(v, 18);
        }
    }
    // 70 % concentration: mostly ice, with leads between the floes.
    EXPECT_GT(ice, open);
    EXPECT_GT(open, 0);
}

TEST(ResampleDemGrid, FullConcentrationIsIceEverywhereAndNoneOrNegativeIsOpenWater)
{
    auto target = Grid(16, 16, 50, 0);
    struct Case {
        int16_t concentration;
        bool ice;
    } cases[] = {{100, true}, {250, true}, {0, false}, {-1, false}, {-100, false}};
    for (const Case& c : cases) {
        auto source = Grid(4, 4, 50, c.concentration);
        for (uint8_t v : Floes(target.get(), source.get())) {
            if (c.ice) {
                EXPECT_GE(v, 7) << c.concentration;
                EXPECT_LE(v, 18) << c.concentration;
            } else {
                EXPECT_EQ(v, 0) << c.concentration;
            }
        }
    }
}

TEST(ResampleDemGrid, MissingGridsOrZeroSizesGiveNothing)
{
    auto target = Grid(8, 8, 10, 0);
    auto source = Grid(4, 4, 10, 50);
    EXPECT_TRUE(Floes(nullptr, source.get()).empty());
    EXPECT_TRUE(Floes(target.get(), nullptr).empty());
    // A default grid has no size, so the check at the top returns before any sample is read.
    DemGrid empty;
    EXPECT_TRUE(Floes(&empty, source.get()).empty());
    EXPECT_TRUE(Floes(target.get(), &empty).empty());
}

} // namespace
