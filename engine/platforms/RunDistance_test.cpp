// The salvo planning passes over a far platform on a cheap bound of its weapon's run: the bound
// must never exceed the run the intercept finds, or a platform that could fire would be skipped.
#include <gtest/gtest.h>

#include "engine/platforms/TrackEngagement.h"
#include "platform/Rand15.h"
#include "simshared/motion/MotionModel.h"

namespace {

struct RunCase {
    MotionState own, target;
    double weaponSpeed;
};

MotionState At(double x, double y, double z, double speed, double heading, double pitch)
{
    return MotionState{x, y, z, speed, heading, pitch, 0};
}

void ExpectBoundHolds(const RunCase& c)
{
    double time = 0, run = 0;
    const double bound = RunDistanceAtLeast(c.own, c.target, c.weaponSpeed);
    EXPECT_GE(bound, 0.0);
    if (InterceptGeometry(c.own, c.target, c.weaponSpeed, &time, &run)) {
        EXPECT_LE(bound, run) << "target at " << c.target.x << "," << c.target.y << "," << c.target.z << " speed "
                              << c.target.speed << " heading " << c.target.heading << " pitch " << c.target.pitch
                              << " weapon " << c.weaponSpeed;
    }
}

TEST(RunDistanceAtLeast, NeverLongerThanTheInterceptsRun)
{
    const RunCase cases[] = {
        // Head-on, tail chase and crossing, level and with the target far below or above.
        {At(0, 0, 0, 20, 0, 0), At(0, 150000, 0, 30, 180, 0), 40},
        {At(0, 0, 0, 20, 0, 0), At(0, 150000, 0, 30, 0, 0), 40},
        {At(0, 0, 0, 20, 0, 0), At(150000, 0, 0, 30, 0, 0), 40},
        {At(0, 0, -50, 5, 90, 0), At(3000, 4000, -400, 18, 200, -20), 45},
        {At(1.5e6, 3e5, 0, 25, 10, 0), At(1.5e6 + 2000, 3e5, 9000, 450, 270, 10), 600},
        // A target faster than the weapon, one coming straight down, one on top of the launcher.
        {At(0, 0, 0, 0, 0, 0), At(20000, 20000, 0, 60, 225, 0), 40},
        {At(0, 0, 0, 0, 0, 0), At(100, 0, 5000, 300, 0, -90), 500},
        {At(10, 10, 0, 0, 0, 0), At(10, 10, 0, 10, 0, 0), 40},
    };
    for (const RunCase& c : cases)
        ExpectBoundHolds(c);
    // A spread of geometries, as battle groups see each other.
    platform::Rand15 rng(11);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng.Next() / 32767.0); };
    for (int i = 0; i < 20000; ++i) {
        RunCase c;
        c.own = At(uniform(-2e5, 2e5), uniform(-2e5, 2e5), uniform(-300, 10), uniform(0, 35), uniform(0, 360), 0);
        c.target = At(c.own.x + uniform(-2e5, 2e5) * uniform(0, 1), c.own.y + uniform(-2e5, 2e5) * uniform(0, 1),
                      uniform(-400, 12000), uniform(0, 700), uniform(0, 360), uniform(-30, 30));
        c.weaponSpeed = uniform(1, 900);
        ExpectBoundHolds(c);
    }
}

TEST(RunDistanceAtLeast, FarTracksGiveARunNearTheirRange)
{
    // What lets the planning skip a platform 150 km from the track: a bound near the real run.
    struct Case {
        RunCase c;
        double atLeast;
    };
    const Case cases[] = {
        {{At(0, 0, 0, 20, 0, 0), At(0, 150000, 0, 0, 0, 0), 40}, 149000},
        {{At(0, 0, -100, 20, 0, 0), At(150000, 0, 0, 20, 270, 0), 45}, 95000},
        {{At(0, 0, 0, 20, 0, 0), At(0, -150000, 3000, 20, 90, 0), 500}, 140000},
    };
    for (const Case& k : cases)
        EXPECT_GE(RunDistanceAtLeast(k.c.own, k.c.target, k.c.weaponSpeed), k.atLeast);
    // No bound where none can be given: no weapon speed, or a climb as steep as the lead allows.
    EXPECT_EQ(RunDistanceAtLeast(At(0, 0, 0, 0, 0, 0), At(0, 150000, 0, 0, 0, 0), 0), 0.0);
    EXPECT_EQ(RunDistanceAtLeast(At(0, 0, 0, 0, 0, 0), At(0, 1000, 20000, 40, 0, 0), 40), 0.0);
}

} // namespace
