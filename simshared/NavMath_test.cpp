// Navigation math: bearings, angle arithmetic, intercepts, closest approach, terrain walk, limits.
#include "simshared/NavMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "simshared/EngineServices.h"

TEST(NavMath, BearingsAndRanges)
{
    struct Case {
        double dx, dy, bearing;
    };
    const Case cases[] = {
        {1, 0, 90}, {0, -1, 180}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 270}, {1, 1, 45}, {-1, -1, 225}, {-1e-300, 1, 0},
    };
    for (const Case& c : cases) {
        const double b = BearingTo(c.dx, c.dy);
        EXPECT_NEAR(b, c.bearing, 1e-9) << c.dx << "," << c.dy;
        EXPECT_GE(b, 0.0);
        EXPECT_LT(b, 360.0);
    }
    EXPECT_DOUBLE_EQ(Range2D(3, -4), 5.0);
    EXPECT_DOUBLE_EQ(Range2D(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(Range3D(2, 3, 6), 7.0);
}

TEST(NavMath, AngleArithmetic)
{
    struct Diff {
        double from, to, expected;
    };
    for (const Diff& d : {Diff{350, 10, 20}, Diff{10, 350, -20}, Diff{0, 180, 180}, Diff{180, 0, -180},
                          Diff{90, 45, -45}})
        EXPECT_DOUBLE_EQ(AngleDiff(d.from, d.to), d.expected) << d.from << "->" << d.to;

    struct Add {
        double a, b, expected;
    };
    for (const Add& a : {Add{350, 20, 10}, Add{10, -20, 350}, Add{-720, -30, 330}, Add{360, 0, 0},
                         Add{0, 0, 0}, Add{-1e12, 0, std::fmod(-1e12, 360.0) + 360.0}})
        EXPECT_NEAR(AddAngles(a.a, a.b), a.expected, 1e-6) << a.a << "+" << a.b;
    EXPECT_EQ(AddAngles(NAN, 1), 0.0);
    EXPECT_EQ(AddAngles(INFINITY, 1), 0.0);

    struct Off {
        double dx, dy, heading, expected;
    };
    for (const Off& o : {Off{1, 0, 270, 0}, Off{1, 0, 90, 0}, Off{1, 0, 0, 90}, Off{1, 1, 0, 45},
                         Off{1, 1, 180, 45}, Off{0, 1, 30, 30}})
        EXPECT_NEAR(AngleOffLine(o.dx, o.dy, o.heading), o.expected, 1e-9) << o.heading;

    double x = 0, y = 0;
    ProjectPoint(10, 20, 90, 100, x, y);
    EXPECT_NEAR(x, 110, 1e-9);
    EXPECT_NEAR(y, 20, 1e-9);
    ProjectPoint(0, 0, 180, 50, x, y);
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, -50, 1e-9);
}

TEST(NavMath, InterceptAndPursuit)
{
    // A slow target ahead: straight at it.
    EXPECT_NEAR(InterceptCourse(30, 20, 30, 10), 30, 1e-9);
    // A target due north crossing east at 0.707 of own speed: lead by 45 degrees.
    EXPECT_NEAR(InterceptCourse(0, 10, 90, 10 * std::sqrt(0.5)), 45, 1e-9);
    EXPECT_NEAR(InterceptCourse(0, 10, 270, 5), 330, 1e-9);
    // A target faster than the chaser, well off the bearing: the sine clamps to 1.
    EXPECT_NEAR(InterceptCourse(0, 10, 90, 20), 90, 1e-9);
    EXPECT_NEAR(InterceptCourse(0, 10, 270, 20), 270, 1e-9);
    // A stopped chaser never yields NaN.
    EXPECT_FALSE(std::isnan(InterceptCourse(0, 0, 0, 0)));

    EXPECT_EQ(PursuitCourse(123, 45720, 20, 0, 10), 123) << "far away: the bearing itself";
    EXPECT_NEAR(PursuitCourse(0, 1000, 10, 90, 20), 90, 1e-9) << "the intercept course";
    EXPECT_NEAR(PursuitCourse(60, 1000, 10, 45, 10), 30, 1e-9) << "close and nearly along: lead left";
    EXPECT_NEAR(PursuitCourse(30, 1000, 10, 45, 10), 60, 1e-9) << "lead right";
    EXPECT_NEAR(PursuitCourse(45, 1000, 20, 45, 10), 45, 1e-9) << "dead ahead on its course";
    EXPECT_NEAR(PursuitCourse(5, 1000, 10, 350, 10), InterceptCourse(5, 10, 350, 10), 1e-9);
}

TEST(NavMath, RunsAndRates)
{
    EXPECT_NEAR(RangeAfterRun(1000, 20, 10), 500, 1e-9);
    EXPECT_NEAR(RangeAfterRun(1000, 20, 0), 1000, 1e-9);
    EXPECT_EQ(RangeAfterRun(1000, 0, 10), 1000) << "a stopped runner leaves the whole range";

    // Target 10 kn straight away along the bearing, own ship still: opening at 10.
    EXPECT_NEAR(RangeRate(0, 0, 90, 90, 10), 10, 1e-9);
    EXPECT_NEAR(RangeRate(90, 5, 90, 90, 10), 5, 1e-9);
    EXPECT_NEAR(RangeRate(0, 5, 90, 270, 10), -10, 1e-9);
    EXPECT_NEAR(RangeRate(0, 5, 0, 90, 10), -5, 1e-9);

    double b = 0, r = 0;
    ProjectedBearingRange(2, 0, 1000, 90, 10, b, r);
    const double moved = 10 * kKnotsToMetresPerSecond * 300;
    EXPECT_NEAR(b, BearingTo(moved, 1000), 1e-9);
    EXPECT_NEAR(r, Range2D(moved, 1000) / 2, 1e-9);
    ProjectedBearingRange(0, 0, 1000, 0, 0, b, r);
    EXPECT_NEAR(r, 1000, 1e-9) << "a zero divisor leaves the range whole";
}

TEST(NavMath, ClosingIntercept)
{
    double time = -1, distance = -1;
    // Head-on at 10 kn each, 1000 m apart: 20 kn closing.
    ASSERT_TRUE(ClosingIntercept(0, 0, 0, 10, 0, 1000, 180, 10, &time, &distance));
    EXPECT_NEAR(time, 1000 / (20 * kKnotsToMetresPerSecond), 1e-9);
    EXPECT_NEAR(distance, 500, 1e-9);
    EXPECT_TRUE(ClosingIntercept(0, 0, 0, 10, 0, 1000, 180, 10, nullptr, nullptr));
    // Moving apart: false and nothing written.
    time = distance = -1;
    EXPECT_FALSE(ClosingIntercept(0, 0, 180, 10, 0, 1000, 0, 10, &time, &distance));
    EXPECT_EQ(time, -1);
    EXPECT_EQ(distance, -1);
    // Neither moving while apart: they never meet.
    EXPECT_FALSE(ClosingIntercept(0, 0, 0, 0, 0, 1000, 0, 0, &time, &distance));
}

TEST(NavMath, ClosestApproachAgreesWithTheVectorSolution)
{
    struct Case {
        double x1, y1, c1, s1, x2, y2, c2, s2;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1000, -1000, 30, 10},
        {0, 0, 45, 12, 5000, 0, 300, 8},
        {100, 200, 90, 5, -3000, 4000, 135, 15},
        {0, 0, 10, 10, 2000, 2000, 200, 10}, // the approach lies in the past for some
    };
    for (const Case& c : cases) {
        double t = 0, b = 0, r = 0;
        ClosestApproach(c.x1, c.y1, c.c1, c.s1, c.x2, c.y2, c.c2, c.s2, &t, &b, &r);
        const double vx = c.s2 * std::sin(c.c2 * kNavDegToRad) - c.s1 * std::sin(c.c1 * kNavDegToRad);
        const double vy = c.s2 * std::cos(c.c2 * kNavDegToRad) - c.s1 * std::cos(c.c1 * kNavDegToRad);
        const double dx = c.x2 - c.x1, dy = c.y2 - c.y1;
        const double tExpected = -(dx * vx + dy * vy) / (vx * vx + vy * vy);
        const double rx = dx + vx * tExpected, ry = dy + vy * tExpected;
        EXPECT_NEAR(t, tExpected, 1e-6 * std::fabs(tExpected) + 1e-6) << c.x2;
        EXPECT_NEAR(r, std::hypot(rx, ry), 1e-6 * std::hypot(dx, dy)) << c.x2;
        EXPECT_NEAR(AngleDiff(b, BearingTo(rx, ry)), 0, 1e-6) << c.x2;
    }
    // Tracks that do not move relative to each other: a finite answer, no crash.
    double t = 0, b = 0, r = 0;
    ClosestApproach(0, 0, 0, 10, 100, 0, 0, 10, &t, &b, &r);
    EXPECT_TRUE(std::isfinite(t));
    ClosestApproach(0, 0, 0, 10, 100, 0, 0, 10, nullptr, nullptr, nullptr);
}

TEST(NavMath, ClosestApproachFromTheRelativeMotionIsTheSameToTheBit)
{
    struct Case {
        double x2, y2, c1, s1, c2, s2;
    };
    const Case cases[] = {
        {1000, -1000, 0, 0, 30, 10}, {5000, 0, 45, 12, 300, 8}, {-3000, 4000, 90, 5, 135, 15},
        {0, 3600, 0, 15, 180, 15},   {100, 0, 0, 10, 0, 10},     {250, 900, 270, -4, 90, 7},
    };
    for (const Case& c : cases) {
        double t1 = 0, b1 = 0, r1 = 0, t2 = 0, b2 = 0, r2 = 0;
        ClosestApproach(3, -2, c.c1, c.s1, c.x2, c.y2, c.c2, c.s2, &t1, &b1, &r1);
        double v1x = 0, v1y = 0, v2x = 0, v2y = 0;
        TrackVelocity(c.c1, c.s1, v1x, v1y);
        TrackVelocity(c.c2, c.s2, v2x, v2y);
        ClosestApproachRelative(c.x2 - 3, c.y2 + 2, v2x - v1x, v2y - v1y, &t2, &b2, &r2);
        EXPECT_EQ(t1, t2) << c.x2;
        EXPECT_EQ(b1, b2) << c.x2;
        EXPECT_EQ(r1, r2) << c.x2;
    }
}

// The cheap distance test must pass every hull that the closest approach puts inside the radius
// within the horizon: geometries whose approach lies just inside both limits, where the hull is
// as far off as such a hull can be.
TEST(NavMath, MayComeWithinKeepsEveryHullTheClosestApproachCatches)
{
    constexpr double kHorizon = 120;
    struct Case {
        double c1, s1, c2, s2, radius;
    };
    const Case cases[] = {
        {0, 15, 180, 15, 200},   // head on
        {0, 15, 90, 15, 200},    // crossing
        {0, 30, 0, 5, 150},      // overtaking
        {45, 0, 200, 25, 90},    // one at rest
        {10, -6, 190, 12, 300},  // going astern
        {0, 0, 0, 0, 100},       // neither moving
        {90, 20, 90, 20, 120},   // same course and speed
        {0, 0.01, 180, 0.01, 5}, // barely moving, small hulls
        {123, 40, 301, 35, 0.5},
    };
    const double times[] = {1e-3, 60, 119.9, 119.999999};
    const double fractions[] = {0, 0.5, 0.999999};
    int caught = 0;
    for (const Case& c : cases) {
        double v1x = 0, v1y = 0, v2x = 0, v2y = 0;
        TrackVelocity(c.c1, c.s1, v1x, v1y);
        TrackVelocity(c.c2, c.s2, v2x, v2y);
        const double vx = v2x - v1x, vy = v2y - v1y;
        const double v = std::hypot(vx, vy);
        // Unit vector across the relative track (any direction when there is no relative motion).
        const double ux = v > 0 ? -vy / v : 1, uy = v > 0 ? vx / v : 0;
        for (const double t : times)
            for (const double f : fractions)
                for (const double side : {-1.0, 1.0}) {
                    // Where point 2 starts so that its approach is at t, f of the radius off.
                    const double dx = side * f * c.radius * ux - vx * t;
                    const double dy = side * f * c.radius * uy - vy * t;
                    double time = 0, range = 0;
                    ClosestApproach(0, 0, c.c1, c.s1, dx, dy, c.c2, c.s2, &time, nullptr, &range);
                    if (!(range < c.radius && time > 0 && time < kHorizon))
                        continue;
                    ++caught;
                    EXPECT_TRUE(MayComeWithin(dx, dy, c.s1, c.s2, c.radius, kHorizon))
                        << c.c1 << " " << c.s1 << " " << c.c2 << " " << c.s2 << " t " << t << " f " << f;
                }
        // Just beyond what the speeds can cover in the horizon, any bearing: ruled out.
        const double beyond = c.radius + kHorizon * (std::fabs(c.s1) + std::fabs(c.s2)) + 1;
        for (const double bearing : {0.0, 37.0, 90.0, 225.0})
            EXPECT_FALSE(MayComeWithin(beyond * std::sin(bearing * kNavDegToRad), beyond * std::cos(bearing * kNavDegToRad),
                                       c.s1, c.s2, c.radius, kHorizon))
                << c.c1 << " " << bearing;
    }
    // Two thirds of the 216 geometries lie inside both limits (those without relative motion need
    // not): the table does not pass for want of any.
    EXPECT_GT(caught, 140);
    // Outside bytes: non-finite offsets or speeds never rule a hull out.
    EXPECT_TRUE(MayComeWithin(std::nan(""), 0, 10, 10, 100, kHorizon));
    EXPECT_TRUE(MayComeWithin(1e6, 0, HUGE_VAL, 10, 100, kHorizon));
}

TEST(NavMath, LineIntersection)
{
    double x = 0, y = 0;
    LineIntersection(0, 0, 1, 0, 2, -1, x, y);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
    LineIntersection(0, 0, 2, 0, 1, 2, x, y); // parallel: nudged, still finite
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_TRUE(std::isfinite(y));
}

namespace {

// Flat terrain: ground at a fixed height, optional ice, answering only inside |x|, |y| < extent.
class FlatTerrain final : public SolutionManagerInterface {
public:
    double ground = -100;
    double ice = 0;
    double extent = 1e9;
    long queries = 0;
    std::function<double(double, double)> groundAt;
    bool GetTerrainAt(double x, double y, int, double* elevation, double* iceThickness, int32_t*, double*) override
    {
        ++queries;
        if (std::fabs(x) >= extent || std::fabs(y) >= extent)
            return false;
        if (elevation)
            *elevation = GetGroundHeight(x, y);
        if (iceThickness)
            *iceThickness = ice;
        return true;
    }
    bool GetTerrainAtDefault(double x, double y, double* elevation, int detail) override
    {
        return GetTerrainAt(x, y, detail, elevation, nullptr, nullptr, nullptr);
    }
    double GetGroundHeight(double x, double y) override { return groundAt ? groundAt(x, y) : ground; }
    void GetGridBounds(double* maxX, double* maxY) override { *maxX = *maxY = extent; }
};

} // namespace

TEST(NavMath, TerrainBlocksPath)
{
    FlatTerrain flat;
    EXPECT_FALSE(TerrainBlocksPath(&flat, 0, 0, -50, 1000, 0, -50, 10)) << "above the ground";
    EXPECT_TRUE(TerrainBlocksPath(&flat, 0, 0, -50, 1000, 0, -150, 10)) << "descending into it";
    EXPECT_FALSE(TerrainBlocksPath(&flat, 0, 0, -150, 5, 0, -150, 10)) << "shorter than one step";
    EXPECT_FALSE(TerrainBlocksPath(nullptr, 0, 0, -150, 1000, 0, -150, 10));
    EXPECT_FALSE(TerrainBlocksPath(&flat, 0, 0, -150, 1000, 0, -150, 0));
    EXPECT_FALSE(TerrainBlocksPath(&flat, 0, 0, -150, 1000, 0, -150, NAN));

    FlatTerrain ridge;
    ridge.groundAt = [](double x, double) { return x > 400 && x < 600 ? -10.0 : -100.0; };
    EXPECT_TRUE(TerrainBlocksPath(&ridge, 0, 0, -50, 1000, 0, -50, 10));
    EXPECT_FALSE(TerrainBlocksPath(&ridge, 0, 0, -50, 300, 300, -50, 10));

    FlatTerrain iced;
    iced.ice = 10;
    EXPECT_TRUE(TerrainBlocksPath(&iced, 0, 0, -5, 1000, 0, -5, 10)) << "inside the ice";
    EXPECT_FALSE(TerrainBlocksPath(&iced, 0, 0, -20, 1000, 0, -20, 10)) << "under the ice";

    FlatTerrain outside;
    outside.extent = 1;
    EXPECT_FALSE(TerrainBlocksPath(&outside, 0, 0, -500, 1000, 0, -500, 10)) << "unanswered points block nothing";

    FlatTerrain counted;
    EXPECT_FALSE(TerrainBlocksPath(&counted, 0, 0, -50, 1e6, 0, -50, 1e-9));
    EXPECT_LE(counted.queries, 1000000) << "a tiny step still ends";
}

TEST(NavMath, Cavitation)
{
    // speedShallow 6, speedAt33 8, speedAt166 20, rateLimit 3.
    struct Case {
        int type;
        double depth, rateA, rateB, speedA, speedB;
        bool expected;
    };
    const Case cases[] = {
        {2, -200, 0, 0, 50, 50, false},  // deeper than 166 m: never
        {2, -99.5, 0, 0, 13, 13, false}, // c = 8 + 0.5 x 12 = 14
        {2, -99.5, 0, 0, 15, 15, true},
        {2, -99.5, 0, 0, 15, 13, false}, // the slower of the two counts
        {2, -33, 0, 0, 8.5, 8.5, true},  // c = 8 at 33 m
        {2, 0, 0, 0, 6.5, 6.5, true},    // c = speedShallow at the surface
        {1, 0, 0, 0, 6.5, 6.5, false},   // type 1 starts from speedAt33
        {2, 10, 0, 0, 6.5, 6.5, true},   // above the surface counts as the surface
        {2, -16.5, 0, 0, 8.4, 8.4, false}, // c = 6 + 0.5 x 5 = 8.5
        {2, -16.5, 0, 0, 8.6, 8.6, true},
        {2, -150, 9, 9, 5, 5, false},    // not fast: the rates are not looked at
        {2, -150, 1, 2, 5, 9, true},     // fast: the mean rate 1.5 tops 3 - 1 x 20 / 12
        {2, -150, 1, 1, 5, 9, false},
        {2, -150, 0.1, 0.1, 5, 14, true}, // faster: the limit falls below 0 and stays at 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCavitating(c.type, c.depth, c.rateA, c.rateB, 3, c.speedA, c.speedB, 6, 8, 20), c.expected)
            << c.type << " " << c.depth << " " << c.speedA << " " << c.speedB;
    EXPECT_TRUE(IsCavitating(2, -150, 1, 1, 3, 5, 14, 6, 8, 8)) << "equal band speeds do not break the rate test";
}

TEST(NavMath, SpeedLimitsBandsAndHorizon)
{
    EXPECT_DOUBLE_EQ(ShallowSpeedLimit(-20, -100, 20), 20);
    EXPECT_DOUBLE_EQ(ShallowSpeedLimit(-10, -100, 20), 20);
    EXPECT_DOUBLE_EQ(ShallowSpeedLimit(-5, -100, 20), 15);
    EXPECT_DOUBLE_EQ(ShallowSpeedLimit(0, -100, 20), 10);
    EXPECT_DOUBLE_EQ(ShallowSpeedLimit(5, 0, 20), 10) << "no band: the surface value, not infinity";

    struct Band {
        int category;
        double given, max, low, high;
    };
    const Band bands[] = {
        {1, 4, 30, 6, 12}, {1, 0, 30, 4.95, 9.9}, {9, 0, 30, 30, 30}, {8, 0, 30, 24, 24}, {2, 0, 30, 9.9, 19.8},
    };
    for (const Band& b : bands) {
        double low = 0, high = 0;
        ComputeSpeedBands(b.category, b.given, b.max, &low, &high);
        EXPECT_NEAR(low, b.low, 1e-12) << b.category;
        EXPECT_NEAR(high, b.high, 1e-12) << b.category;
    }
    double high = 0;
    ComputeSpeedBands(1, 0, 30, nullptr, &high);
    EXPECT_NEAR(high, 9.9, 1e-12);
    ComputeSpeedBands(1, 0, 30, nullptr, nullptr);

    EXPECT_NEAR(HorizonRange(30.48), 22494, 1);
    EXPECT_EQ(HorizonRange(-30.48), HorizonRange(30.48));
    EXPECT_EQ(HorizonRange(0), 0);
}
