// Manoeuvre planning: the cubic solver, turns, pitch and depth changes, rolls and speed changes.
#include <gtest/gtest.h>

#include <cmath>

#include "simshared/motion/MotionModel.h"

namespace {

using namespace MotionChannel;

const double kPi = std::acos(-1.0);

MotionInit Start(double heading, double z = 0)
{
    MotionInit init;
    init.heading = heading;
    init.z = z;
    return init;
}

// Copies the commands on channel c that are not yet done. The tests call it before they read the
// model at later times, so they see the plan whole.
std::vector<MotionCommand> Live(const MotionModel& m, int c)
{
    std::vector<MotionCommand> out;
    for (const MotionCommand& cmd : m.commands[c])
        if (!cmd.done)
            out.push_back(cmd);
    return out;
}

TEST(MotionPlanning, SolveCubicGivesTheSmallestNonNegativeRoot)
{
    // root is compared only where ok is true. For example 0.0005x + 1 = 0 has its root at -2000,
    // so the solver must refuse it and the row's 0 is never looked at.
    struct Case {
        double a, b, c, d;
        bool ok;
        double root;
    };
    const Case cases[] = {
        {0, 0, 0, 0, true, 1e-10},
        {0, 0, 0.0005, 1, false, 0},
        {1, 0, 0, -8, true, 2},
        {1, -6, 11, -6, true, 1},     // three real roots 1, 2, 3
        {1, 6, 11, 6, false, 0},      // roots -1, -2, -3
        {1, 0, -7, 6, true, 1},       // roots -3, 1, 2
        {0, 0, 2, 1e-11, true, 0},    // a root just below zero counts as zero
        {0, 1, 0, -4, true, 2},       // quadratic
        {0, 1, -3, 2, true, 1},       // quadratic with roots 1 and 2
        {0, 1, 3, 2, false, 0},       // quadratic with roots -1 and -2
        {0, 1, 0, 4, false, 0},       // no real root
        {0, 0, 2, -4, true, 2},       // linear
        {0, 0, 2, 4, false, 0},       // linear, negative root
        {1, 3, 3, 1 - 27, true, 2},   // (x + 1)^3 = 27
    };
    MotionModel m(3, 0, nullptr);
    for (const Case& c : cases) {
        // No row expects -99, so a solver that returned true without writing root would fail the
        // comparison.
        double root = -99;
        EXPECT_EQ(m.SolveCubic(c.a, c.b, c.c, c.d, root), c.ok) << c.a << " " << c.b << " " << c.c << " " << c.d;
        if (c.ok) {
            EXPECT_NEAR(root, c.root, 1e-9) << c.a << " " << c.b << " " << c.c << " " << c.d;
        }
    }
}

TEST(MotionPlanning, SolveCubicRootsSolveTheEquation)
{
    MotionModel m(3, 0, nullptr);
    // Distances run under (jerk, acc, speed): the planners' own equations.
    for (double jerk : {-0.3, 0.0, 0.05, 1.0})
        for (double acc : {-1.0, 0.0, 0.5})
            for (double speed : {0.5, 3.0, 12.0})
                for (double dist : {1.0, 80.0, 900.0}) {
                    double x = 0;
                    // Under constant jerk dist = speed * x + acc * x^2 / 2 + jerk * x^3 / 6;
                    // multiplying by 6 clears the fractions. With jerk 0, acc 0, speed 3 and dist
                    // 80 this is 18x - 480 = 0, so x is 26.7.
                    const double a = jerk, b = 3 * acc, c = 6 * speed, d = -6 * dist;
                    // Some distances are out of reach: from speed 3 with acc -1 and no jerk the
                    // body gets 3 * 3 / 2 = 4.5 at the most, so 80 has no root.
                    if (!m.SolveCubic(a, b, c, d, x))
                        continue;
                    EXPECT_GE(x, 0);
                    const double residual = ((a * x + b) * x + c) * x + d;
                    EXPECT_NEAR(residual / 6, 0, 1e-6 * dist) << jerk << " " << acc << " " << speed << " " << dist;
                }
}

TEST(MotionPlanning, CourseChangeToTheCurrentBearingPlansNothing)
{
    const MotionInit init = Start(120);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 8);
    EXPECT_EQ(m.ChangeCourse(0, 120, 300), 0);
    EXPECT_TRUE(Live(m, SetHeadRad).empty());
    EXPECT_FALSE(m.courseChange.pending);
}

TEST(MotionPlanning, CourseChangeTakesTheShortWayRound)
{
    struct Case {
        double from, to, radius, speed, turned; // turned: stored-angle change (positive = port)
    };
    const Case cases[] = {
        {0, 350, 200, 10, 10},     // 350 to the right is 10 to the left
        {350, 10, 200, 10, -20},   // across north to starboard
        {90, 180, 500, 5, -90},
        {270, 90, 100, 4, -180},   // half a turn
        {45, 300, 250, -6, 105},   // astern: the radius sign flips, the bearing still arrives
    };
    for (const Case& c : cases) {
        const MotionInit init = Start(c.from);
        MotionModel m(3, 0, &init);
        m.SetVel(0, c.speed);
        const double T = m.ChangeCourse(0, c.to, c.radius);
        const double u = c.turned * kPi / 180;
        // The time is arc length over speed: 10 degrees at radius 200 is 34.9, which takes 3.49 at
        // speed 10.
        EXPECT_NEAR(T, c.radius * std::fabs(u) / std::fabs(c.speed), 1e-9) << c.from << " " << c.to;
        const auto cmds = Live(m, SetHeadRad);
        ASSERT_EQ(cmds.size(), 1u);
        // The command's value is a signed radius. Going ahead, port is positive; going astern the
        // sign flips, so the turn from 45 to 300 (105 to port) at speed -6 needs -250.
        const double sign = (u > 0 ? 1 : -1) * (c.speed > 0 ? 1 : -1);
        EXPECT_EQ(cmds[0].value, sign * c.radius);
        EXPECT_NEAR(cmds[0].end - cmds[0].start, T, 1e-12);
        EXPECT_TRUE(m.courseChange.pending);
        double bearing;
        m.GetMotionAttitude(T + 10, &bearing, nullptr, nullptr);
        // Folds the difference so that bearings a full circle apart count as equal: 370 against 10
        // gives 900, which is 180 after fmod and then 0.
        EXPECT_NEAR(std::fmod(bearing - c.to + 540, 360) - 180, 0, 1e-9) << c.from << " " << c.to;
    }
}

TEST(MotionPlanning, TurnIsReplannedWhenTheSpeedChanges)
{
    const MotionInit init = Start(0);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 5);
    // A quarter circle of radius 300 is 471 long and would take 94 at speed 5. The speed starts to
    // change at 10 and settles at 25, so a turn still timed for speed 5 would end on the wrong
    // bearing.
    m.TurnTo(0, 90, 300, 300);
    m.ScheduleSpeedChange(10, 5, 15, 12);
    // Whatever the speed does, path and body both end on the ordered bearing.
    double bearing;
    m.GetMotionAttitude(200, &bearing, nullptr, nullptr);
    EXPECT_NEAR(bearing, 90, 1e-7);
    EXPECT_NEAR(m.GetHeading(200), 90, 1e-7);
    EXPECT_NEAR(m.GetSpeed(200), 12, 1e-9);
}

TEST(MotionPlanning, PitchChangeArrivesAtThePitch)
{
    const MotionInit init = Start(0);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 6);
    const double T = m.ChangePitch(0, -20, 150);
    EXPECT_NEAR(T, 150 * 20 * kPi / 180 / 6, 1e-9);
    EXPECT_NEAR(m.GetPitch(T + 5), -20, 1e-9);
    double p;
    m.GetMotionAttitude(T + 5, nullptr, &p, nullptr);
    EXPECT_NEAR(p, -20, 1e-9);
    EXPECT_EQ(m.ChangePitch(T + 5, -20, 150), 0);
}

// Builds a request in which only band a has any extent, from 0 down to -3000. Bands b and c have
// equal bounds, so the whole change is made with pitch arcs.
DepthRequest ArcRequest(double t, double target)
{
    DepthRequest q;
    q.time = t;
    q.target = target;
    q.maxPitch = 20;
    q.radius = 200;
    q.aUpper = 0;
    q.aLower = -3000;
    q.bUpper = q.bLower = -3000;
    q.cUpper = q.cLower = -3000;
    return q;
}

TEST(MotionPlanning, ShortDepthChangeMeetsInTheMiddle)
{
    const MotionInit init = Start(90, -50);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 8);
    const double T = m.ChangeDepth(ArcRequest(0, -60));
    ASSERT_GT(T, 0);
    EXPECT_TRUE(m.depthPending);
    // Two arcs: down then up, each of the same length, never reaching the maximum pitch.
    const auto arcs = Live(m, SetPitchRad);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_LT(arcs[0].value, 0);
    EXPECT_GT(arcs[1].value, 0);
    EXPECT_NEAR(arcs[0].end - arcs[0].start, arcs[1].end - arcs[1].start, 1e-9);
    // Two full arcs to 20 degrees at radius 200 would use 2 * 200 * (1 - cos 20) = 24.1 of depth.
    // Only 10 is asked for, so the arcs meet where cos p = 1 - 10 / 400, at about 12.8 degrees.
    EXPECT_GT(m.GetPitch(T / 2), -20);
    EXPECT_NEAR(m.GetZ(T), -60, 1e-6);
    EXPECT_NEAR(m.GetPitch(T), 0, 1e-6);
    EXPECT_NEAR(m.GetZ(T + 30), -60, 1e-6);
}

TEST(MotionPlanning, LongDepthChangeRunsStraightAtMaximumPitch)
{
    for (double target : {-400.0, 300.0}) {
        const MotionInit init = Start(0, 0);
        MotionModel m(3, 0, &init);
        m.SetVel(0, 10);
        DepthRequest q = ArcRequest(0, target);
        q.aUpper = 3000;
        const double T = m.ChangeDepth(q);
        const auto arcs = Live(m, SetPitchRad);
        ASSERT_EQ(arcs.size(), 2u);
        // Between the arcs the body runs straight at the maximum pitch.
        EXPECT_GT(arcs[1].start - arcs[0].end, 1);
        // For -400 the arcs use 24.1 of depth and the other 375.9 is run at 20 degrees: 375.9 /
        // sin 20 is about 1099, or 110 at speed 10.
        const double mid = (arcs[0].end + arcs[1].start) / 2;
        EXPECT_NEAR(m.GetPitch(mid), target < 0 ? -20 : 20, 1e-9);
        EXPECT_NEAR(m.GetZ(T), target, 1e-6) << target;
        EXPECT_NEAR(m.GetPitch(T), 0, 1e-6);
    }
}

TEST(MotionPlanning, VerticalBandMovesStraightUpOrDown)
{
    // A slow body inside the vertical band reaches a target in the band at the vertical rate.
    const MotionInit init = Start(0, -100);
    MotionModel m(3, 0, &init);
    DepthRequest q;
    q.time = 0;
    q.target = -40;
    // Bands a and b are empty and the body has no speed, so pitching could not change its depth;
    // that leaves band c and its verticalRate.
    q.aUpper = q.aLower = q.bUpper = q.bLower = -3000;
    q.cUpper = 3000;
    q.cLower = -3000;
    q.verticalRate = 1.016;
    const double T = m.ChangeDepth(q);
    EXPECT_NEAR(T, 60 / 1.016, 1e-9);
    const auto moves = Live(m, SetAbsVelZ);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].value, 1.016);
    EXPECT_NEAR(m.GetZ(T / 2), -70, 1e-9);
    EXPECT_NEAR(m.GetZ(T + 20), -40, 1e-9);
}

TEST(MotionPlanning, DeepTargetLeavesTheVerticalBandThenArcs)
{
    const MotionInit init = Start(0, -10);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 6);
    DepthRequest q;
    q.time = 0;
    q.target = -200;
    q.maxPitch = 25;
    q.radius = 150;
    q.aUpper = -30;
    q.aLower = -3000;
    q.bUpper = q.bLower = -3000;
    // Band c covers 0 to -30 and band a goes on from -30, so a body at -10 must sink 20 at rate 2
    // before it can pitch down.
    q.cUpper = 0;
    q.cLower = -30;
    q.verticalRate = 2;
    const double T = m.ChangeDepth(q);
    const auto moves = Live(m, SetAbsVelZ);
    ASSERT_EQ(moves.size(), 1u);
    // The expected distance carries the body 1e-10 beyond the shared edge at -30, so that the arcs
    // start inside band a.
    EXPECT_NEAR(moves[0].end - moves[0].start, (20 + 1e-10) / 2, 1e-9);
    EXPECT_NEAR(m.GetZ(moves[0].end), -30, 1e-6);
    EXPECT_EQ(Live(m, SetPitchRad).size(), 2u);
    EXPECT_NEAR(m.GetZ(T), -200, 1e-6);
    EXPECT_NEAR(m.GetPitch(T), 0, 1e-6);
}

TEST(MotionPlanning, ShallowTargetIsReachedThroughTheVerticalBand)
{
    // Arcs bring the body up to the vertical band; it finishes at the target, not the band's top.
    const MotionInit init = Start(0, -200);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 6);
    DepthRequest q;
    q.time = 0;
    q.target = -10;
    q.maxPitch = 25;
    q.radius = 150;
    q.aUpper = -30;
    q.aLower = -3000;
    q.bUpper = q.bLower = -3000;
    q.cUpper = 0;
    q.cLower = -30;
    q.verticalRate = 2;
    const double T = m.ChangeDepth(q);
    const auto moves = Live(m, SetAbsVelZ);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].value, 2);
    EXPECT_NEAR(m.GetZ(T), -10, 1e-6);
    // At rate 2 a move that did not stop would rise 120 more by T + 60, well past the band's top
    // at 0.
    EXPECT_NEAR(m.GetZ(T + 60), -10, 1e-6);
}

TEST(MotionPlanning, DepthChangeAtTheTargetAndLevelPlansNothing)
{
    const MotionInit init = Start(0, -80);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 6);
    EXPECT_EQ(m.ChangeDepth(ArcRequest(0, -80)), 0);
    EXPECT_FALSE(m.depthPending);
    for (int c = 0; c < kCount; ++c)
        EXPECT_TRUE(Live(m, c).empty());
}

TEST(MotionPlanning, SpeedChangeReachesItsSpeedAtItsEnd)
{
    struct Case {
        // t1 and t2 are offsets from the order at 2: where the first phase ends and where the
        // whole change ends. The last row passes through zero to run astern.
        double from, to, t1, t2;
    };
    for (const Case& c : {Case{0, 10, 5, 15}, Case{8, 2, 3, 9}, Case{4, -3, 1.5, 3}}) {
        MotionModel m(3, 0, nullptr);
        m.SetVel(0, c.from);
        m.ScheduleSpeedChange(2, c.t1, c.t2, c.to);
        EXPECT_NEAR(m.GetSpeed(2 + c.t2), c.to, 1e-9);
        EXPECT_NEAR(m.GetSpeed(2 + c.t2 + 20), c.to, 1e-9);
        // The comparison is exact because a remainder of acceleration or jerk, however small,
        // would keep changing the speed after the plan is over.
        EXPECT_EQ(m.bodyAcceleration[1], 0);
        EXPECT_EQ(m.bodyJerk[1], 0);
    }
    // A phase of no length would divide by zero: nothing is planned.
    MotionModel m(3, 0, nullptr);
    // The first call has an empty first phase (t1 = 0), the second an empty second phase (t1 and
    // t2 both 5).
    m.ScheduleSpeedChange(0, 0, 5, 10);
    m.ScheduleSpeedChange(0, 5, 5, 10);
    EXPECT_TRUE(Live(m, SetAcc2).empty());
}

TEST(MotionPlanning, SpeedChangeFromAnAcceleratingStartCutsTheAccelerationFirst)
{
    MotionModel m(3, 0, nullptr);
    m.SetVel(0, 2);
    m.SetAcc(0, 0.5);
    m.ScheduleSpeedChange(4, 2, 6, 9);
    EXPECT_NEAR(m.GetSpeed(4), 4, 1e-12);
    EXPECT_NEAR(m.GetSpeed(10), 9, 1e-9);
    EXPECT_NEAR(m.GetSpeed(30), 9, 1e-9);
}

TEST(MotionPlanning, HeadingHoldBanksAThirdOfTheError)
{
    struct Case {
        double target, bank;
    };
    // The bank is a third of the shortest way round, negative to starboard: 90 gives -30, while
    // 300 is 60 to port and gives 20.
    for (const Case& c : {Case{90, -30}, Case{30, -10}, Case{300, 20}}) {
        const MotionInit init = Start(0);
        MotionModel m(3, 0, &init);
        m.SetVel(0, 10);
        m.HoldHeading(20, 100);
        m.ChangeHeading(0, c.target, 2000);
        // ChangeHeading only schedules the turn; applying the commands at 0 sets
        // bodyHeadingRadius, and the hold banks for a turn in progress.
        m.ApplyCommands(0);
        ASSERT_NE(m.bodyHeadingRadius, 0);
        m.UpdateHeadingHold(0);
        const auto rolls = Live(m, SetObjRollRad);
        ASSERT_EQ(rolls.size(), 2u) << c.target;
        const double T1 = rolls[0].end - rolls[0].start;
        // The roll is timed like an arc of radius 100: 30 degrees is 52.4 long and takes 5.24 at
        // speed 10.
        EXPECT_NEAR(T1, 100 * std::fabs(c.bank) * kPi / 180 / 10, 1e-9);
        // Folding makes a roll read as 330 equal to -30: 510 leaves 150 after fmod, and 150 - 180
        // is -30.
        EXPECT_NEAR(std::fmod(m.GetRoll(T1) + 180, 360) - 180, c.bank, 1e-9) << c.target;
        const double after = rolls[1].end + 1;
        EXPECT_NEAR(std::fmod(m.GetRoll(after) + 180, 360) - 180, 0, 1e-9);
    }
}

TEST(MotionPlanning, RollTurnReachesItsRoll)
{
    MotionModel m(3, 0, nullptr);
    m.SetVel(0, 5);
    const double T = m.StartTurn(0, 0, 15, 80);
    EXPECT_NEAR(T, 80 * 15 * kPi / 180 / 5, 1e-9);
    EXPECT_NEAR(m.GetRoll(T + 3), 15, 1e-9);
    // The roll stays active after its arc is over. Asking for the roll already held returns 0 and
    // is what ends it.
    EXPECT_TRUE(m.roll.active);
    EXPECT_EQ(m.StartTurn(T + 3, 15, 15, 80), 0);
    EXPECT_FALSE(m.roll.active);
}

TEST(MotionPlanning, TurnAtRestWaitsForTheSpeed)
{
    const MotionInit init = Start(0);
    MotionModel m(3, 0, &init);
    m.ChangeCourse(0, 90, 200);
    // The time of a turn is arc length over speed, which has no value at speed 0, so the order is
    // only kept pending.
    EXPECT_TRUE(Live(m, SetHeadRad).empty());
    EXPECT_TRUE(m.courseChange.pending);
    // Once the body gets going the pending turn is planned and completed.
    m.ScheduleSpeedChange(5, 2, 4, 6);
    double bearing;
    // The speed settles at 6 by time 11, and the quarter circle of 314 needs about 52 at that
    // speed, so 300 is well past the end.
    m.GetMotionAttitude(300, &bearing, nullptr, nullptr);
    EXPECT_NEAR(bearing, 90, 1e-7);
}

TEST(MotionPlanning, CollisionSharesMomentumOnlyWhileMirroring)
{
    MotionInit east = Start(90), west = Start(270);
    MotionModel a(3, 0, &east), b(3, 0, &west);
    a.SetVel(0, 4);
    b.SetVel(0, 4);
    a.SetMass(0, 100);
    b.SetMass(0, 100);
    EXPECT_FALSE(a.ApplyCollision(1, &b));
    EXPECT_TRUE(Live(a, SetAbsVelX).empty());
    a.StartMirroring();
    b.StartMirroring();
    EXPECT_TRUE(a.ApplyCollision(1, &b));
    // Equal masses: a's share is (4 - 2 x 4) / 3 - 4, b's the opposite; gone again after 15 s.
    a.ApplyCommands(1);
    b.ApplyCommands(1);
    EXPECT_NEAR(a.worldVelocity[0], -16.0 / 3, 1e-9);
    EXPECT_NEAR(b.worldVelocity[0], 16.0 / 3, 1e-9);
    // The share was scheduled at 1 and lasts 15, so 16 is when it ends. worldVelocity holds only
    // this added velocity, not the body's own 4, and so returns to 0.
    a.Advance(16);
    EXPECT_NEAR(a.worldVelocity[0], 0, 1e-9);
}

} // namespace
