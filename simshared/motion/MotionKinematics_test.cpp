// Kinematics: straight runs, turn circles, pitch arcs, elliptic paths, attitudes and rotations.
#include <gtest/gtest.h>

#include <cmath>

#include "simshared/motion/MotionModel.h"

namespace {

using namespace MotionChannel;

const double kPi = std::acos(-1.0);

// Angles are bearings and pitches in degrees, as the callers below pass them; the model's stored
// headings are radians, so the two must not be mixed in one expectation. Fields of MotionInit not
// set here keep their defaults.
MotionInit Start(double heading, double pitch = 0, double x = 0, double y = 0, double z = 0)
{
    MotionInit init;
    init.x = x;
    init.y = y;
    init.z = z;
    init.heading = heading;
    init.pitch = pitch;
    return init;
}

TEST(MotionKinematics, StraightRunFollowsHeadingAndPitch)
{
    struct Case {
        double heading, pitch, dx, dy, dz;
    };
    const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
    // Bearing 0 runs along +y and 90 along +x. The run is 10 per second for 10 seconds, so 100
    // long; at a pitch of 30 it splits into 100 cos 30 = 86.6 along the ground and 50 in height.
    const Case cases[] = {
        {0, 0, 0, 100, 0},
        {90, 0, 100, 0, 0},
        {180, 0, 0, -100, 0},
        {270, 0, -100, 0, 0},
        {45, 0, 100 * std::sqrt(0.5), 100 * std::sqrt(0.5), 0},
        {0, 30, 0, 100 * c30, 100 * s30},
        {90, -30, 100 * c30, 0, -100 * s30},
    };
    for (const Case& c : cases) {
        // The start lies away from the origin so that a result which replaced the position instead
        // of adding to it would show up.
        const MotionInit init = Start(c.heading, c.pitch, 10, 20, -30);
        MotionModel m(3, 0, &init);
        m.SetVel(0, 10);
        MotionState s;
        m.GetState(10, s);
        EXPECT_NEAR(s.x, 10 + c.dx, 1e-9) << c.heading << " " << c.pitch;
        EXPECT_NEAR(s.y, 20 + c.dy, 1e-9) << c.heading << " " << c.pitch;
        EXPECT_NEAR(s.z, -30 + c.dz, 1e-9) << c.heading << " " << c.pitch;
        EXPECT_NEAR(s.heading, c.heading, 1e-9);
        EXPECT_NEAR(s.pitch, c.pitch, 1e-9);
        EXPECT_EQ(s.speed, 10);
    }
}

// One model ordered from heading to heading answers each query exactly as a model started on
// that heading: nothing of an earlier heading is carried into the next.
TEST(MotionKinematics, ANewHeadingAnswersAsAFreshModelOnIt)
{
    const MotionInit init = Start(0, 0, 10, 20, -30);
    MotionModel reused(3, 0, &init);
    reused.SetVel(0, 10);
    // The list goes back to 0 and 90, repeats 180 and sits close to the wrap on both sides (359.5
    // and 0.25), where a leftover from the previous heading would be easiest to see.
    const double headings[] = {0, 90, 0, 359.5, 180, 180, 0.25, 90};
    double t = 0;
    for (double h : headings) {
        MotionState before;
        // The position has to be read before SetH, because the fresh model must start from the
        // point where the reused one changes heading.
        reused.GetState(t + 1, before);
        reused.SetH(t + 1, h);
        const MotionInit here = Start(h, 0, before.x, before.y, before.z);
        MotionModel fresh(3, t + 1, &here);
        fresh.SetVel(t + 1, 10);
        for (double dt : {2.0, 7.5}) {
            MotionState a, b;
            reused.GetState(t + 1 + dt, a);
            // Exact equality is meant: both models have to reach the answer through the same
            // arithmetic from the same start, so a tolerance would hide a carried remainder.
            fresh.GetState(t + 1 + dt, b);
            EXPECT_EQ(a.x, b.x) << h << " after " << dt;
            EXPECT_EQ(a.y, b.y) << h << " after " << dt;
            EXPECT_EQ(a.heading, b.heading) << h << " after " << dt;
        }
        // The next order comes at t + 11 on the old clock, after the last query at t + 8.5, so the
        // reused model is read and ordered in rising time.
        t += 10;
    }
}

TEST(MotionKinematics, TurnCircleReturnsToItsStartWithHeadingsInOneTurn)
{
    for (double r : {150.0, -150.0, 1000.0, -37.5}) {
        const MotionInit init = Start(30, 0, 500, -200);
        MotionModel m(3, 0, &init);
        m.SetVel(0, 7);
        m.SetHeadRad(0, r);
        // Path and body get the same radius so that the body's heading turns along with the path.
        m.SetObjHeadRad(0, r);
        // One lap is the circumference over the speed: for a radius of 150 that is 942.5 / 7,
        // about 134.6 seconds.
        const double period = 2 * kPi * std::fabs(r) / 7;
        // A quarter of the way round the bearing has moved 90 degrees: to port for r > 0.
        const double expected = r > 0 ? 300 : 120;
        EXPECT_NEAR(m.GetHeading(period / 4), expected, 1e-9) << r;
        for (int k = 1; k <= 40; ++k) {
            const double t = period * k / 40;
            double x, y, z;
            m.GetPosition(t, &x, &y, &z);
            // The state block holds radians, and its headings must stay in the half-open range
            // from 0 to 2 pi, even on the sample at k = 40 that closes the lap.
            const MotionStateBlock s = m.StateAfter(t);
            EXPECT_GE(s.pathHeading, 0) << r << " " << k;
            EXPECT_LT(s.pathHeading, 2 * kPi) << r << " " << k;
            EXPECT_GE(s.bodyHeading, 0);
            EXPECT_LT(s.bodyHeading, 2 * kPi);
        }
        double x, y;
        m.GetPosition(period, &x, &y, nullptr);
        EXPECT_NEAR(x, 500, 1e-9) << r;
        EXPECT_NEAR(y, -200, 1e-9) << r;
        // After one lap the heading is 30 again. Adding 180 moves it to 210, far from the wrap,
        // and an answer given as 390 would land there too.
        EXPECT_NEAR(std::fmod(m.GetHeading(period) + 180, 360), 210, 1e-9) << r;
        // Advancing round the circle in steps keeps the stored headings in one turn too.
        for (int k = 1; k <= 12; ++k) {
            // Twelve steps of a fifth of a lap make 2.4 laps, so the stored headings cross the
            // wrap more than once.
            m.Advance(period * k / 5);
            EXPECT_GE(m.state.pathHeading, 0);
            EXPECT_LT(m.state.pathHeading, 2 * kPi);
        }
    }
}

TEST(MotionKinematics, PitchArcKeepsHeadingAndRisesOnTheArc)
{
    const MotionInit init = Start(90);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 5);
    m.SetPitchRad(0, 400);
    m.SetObjPitchRad(0, 400);
    const double t = 20, s = 100;
    EXPECT_NEAR(m.GetZ(t), 400 * (1 - std::cos(s / 400)), 1e-9);
    EXPECT_NEAR(m.GetX(t), 400 * std::sin(s / 400), 1e-9);
    EXPECT_NEAR(m.GetHeading(t), 90, 1e-12);
    EXPECT_NEAR(m.GetPitch(t), s / 400 * 180 / kPi, 1e-9);
}

TEST(MotionKinematics, PitchedBodyTurnsOverTheWholeRun)
{
    const MotionInit init = Start(0, 30);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 10);
    m.SetHeadRad(0, 200);
    m.SetObjHeadRad(0, 200);
    // 100 m run over a radius of 200 turns 0.5 rad, although only cos(30) of it is horizontal.
    EXPECT_NEAR(m.GetHeading(10), 360 - 0.5 * 180 / kPi, 1e-9);
}

TEST(MotionKinematics, EllipseOfEqualAxesIsTheCircle)
{
    for (double r : {120.0, -120.0}) {
        const MotionInit init = Start(200);
        MotionModel circle(3, 0, &init), ellipse(3, 0, &init);
        for (MotionModel* m : {&circle, &ellipse}) {
            m->SetVel(0, 6);
            m->SetHeadRad(0, r);
        }
        // The second axis is given as a size, without the sign of r, so the sense of the turn has
        // to come from the heading radius.
        ellipse.SetEllipseAxis(0, std::fabs(r));
        // At 140 seconds the run is 840, or 7 rad on this circle, so the last sample lies past a
        // full lap.
        for (double t : {5.0, 33.0, 71.0, 140.0}) {
            double h1, h2;
            circle.GetMotionAttitude(t, &h1, nullptr, nullptr);
            ellipse.GetMotionAttitude(t, &h2, nullptr, nullptr);
            EXPECT_NEAR(circle.GetX(t), ellipse.GetX(t), 1e-9) << r << " " << t;
            EXPECT_NEAR(circle.GetY(t), ellipse.GetY(t), 1e-9) << r << " " << t;
            EXPECT_NEAR(h1, h2, 1e-9) << r << " " << t;
        }
        // The phase moves on with the path and is kept by an advance.
        ellipse.Advance(40);
        EXPECT_NEAR(std::fabs(ellipse.ellipsePhase), 240 / std::fabs(r), 1e-9);
        // A second advance to the same time covers no distance, so the phase must stay at 240 /
        // 120 = 2 rad and not be added again.
        ellipse.Advance(40);
        EXPECT_NEAR(std::fabs(ellipse.ellipsePhase), 240 / std::fabs(r), 1e-9);
    }
}

// By second 12 the turn has already swung the path by 48 / 300 = 0.16 rad. The bearing set there
// must replace that swing, and the read at the same instant must not add any of the turn that
// follows.
TEST(MotionKinematics, ReadsAtTheTimeOfASetterGiveTheSetValue)
{
    for (double bearing : {0.0, 17.25, 90.0, 180.0, 359.5}) {
        MotionModel m(3, 0, nullptr);
        m.SetVel(0, 4);
        m.SetHeadRad(0, 300);
        m.SetH(12, bearing);
        EXPECT_NEAR(m.GetHeading(12), bearing, 1e-9);
        double h;
        m.GetMotionAttitude(12, &h, nullptr, nullptr);
        EXPECT_NEAR(h, bearing, 1e-9);
    }
}

TEST(MotionKinematics, MotionPitchIsFoldedBelow180)
{
    MotionModel m(3, 0, nullptr);
    m.SetP(0, 350);
    double p;
    m.GetMotionAttitude(0, nullptr, &p, nullptr);
    EXPECT_NEAR(p, -10, 1e-9);
    // The fold applies to the motion attitude alone; the plain pitch is still given as it was set.
    EXPECT_NEAR(m.GetPitch(0), 350, 1e-9);
}

TEST(MotionKinematics, RotateVectorInverseRestoresTheVector)
{
    MotionModel m(3, 0, nullptr);
    const double angles[][3] = {{0.3, -0.2, 1.1}, {kPi, 0, 0}, {0, 0.5, 0}, {-2.0, 1.4, -0.7}};
    for (const auto& a : angles) {
        double x = 1.5, y = -2.25, z = 4;
        // The vector is rotated in place. Passing the same angles, in radians, with the last
        // argument true must undo the first call, whatever order the single turns are taken in.
        m.RotateVector(x, y, z, a[0], a[1], a[2], false);
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), std::sqrt(1.5 * 1.5 + 2.25 * 2.25 + 16), 1e-12);
        m.RotateVector(x, y, z, a[0], a[1], a[2], true);
        EXPECT_NEAR(x, 1.5, 1e-12);
        EXPECT_NEAR(y, -2.25, 1e-12);
        EXPECT_NEAR(z, 4, 1e-12);
    }
    // Forward pitched up by 90 degrees points up; a heading of pi/2 takes forward to east.
    double x = 0, y = 1, z = 0;
    m.RotateVector(x, y, z, 0, kPi / 2, 0, false);
    EXPECT_NEAR(z, 1, 1e-12);
    x = 0, y = 1, z = 0;
    m.RotateVector(x, y, z, kPi / 2, 0, 0, false);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
}

TEST(MotionKinematics, VelocityIsTurnedToWorldAxesWithoutTheDrift)
{
    const MotionInit init = Start(90, 30);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 10);
    m.SetAcc(0, 1);
    m.SetAbsVelY(0, 3);
    double v[4];
    m.GetVelocityVector(2, v);
    // The fourth element is the speed, 10 + 1 * 2 = 12; the first three are that speed split along
    // the world axes, without the 3 along y from SetAbsVelY.
    EXPECT_NEAR(v[3], 12, 1e-12);
    EXPECT_NEAR(v[0], 12 * std::cos(kPi / 6), 1e-9);
    EXPECT_NEAR(v[1], 0, 1e-9);
    EXPECT_NEAR(v[2], 6, 1e-9);
    // The drift still moves the body.
    EXPECT_NEAR(m.GetY(2), 6, 1e-9);
}

TEST(MotionKinematics, TurnRatesAreZeroWithoutARadius)
{
    MotionModel m(3, 0, nullptr);
    m.SetVel(0, 10);
    m.SetObjHeadRad(0, -100);
    // The outputs start at -1 so that a zero has to be written by the call and cannot be a value
    // left untouched.
    double h = -1, p = -1, r = -1;
    m.GetTurnRates(0, &h, &p, &r);
    // The rate takes the sign of the radius, 10 / -100 = -0.1 rad per second, although a negative
    // radius makes the bearing grow.
    EXPECT_NEAR(h, -0.1 * 180 / kPi, 1e-12);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(r, 0);
}

TEST(MotionKinematics, HelpersFollowTheirFormulas)
{
    MotionModel m(3, 0, nullptr);
    EXPECT_EQ(m.TurnSideOffset(5), -kPi / 2);
    EXPECT_EQ(m.TurnSideOffset(-5), kPi / 2);
    EXPECT_NEAR(m.ArcToAngle(0, 50, 25) - m.TurnSideOffset(50), 0.5, 1e-15);
    // The distance run in 2 seconds is 3 * 2 + 1 * 4 / 2 + 6 * 8 / 6 = 16, so the angle moves from
    // 1 by 16 / 10 to 2.6. With a radius of 0, as on the next line, the starting angle comes back
    // unchanged.
    EXPECT_NEAR(m.TurnAngleAt(2, 1, 10, 3, 1, 6), 1 + (6 + 2 + 8) / 10.0, 1e-12);
    EXPECT_EQ(m.TurnAngleAt(2, 1, 0, 3, 1, 6), 1);
    EXPECT_NEAR(m.EllipsePerimeter(10, 10), 20 * kPi, 1e-9);
    EXPECT_NEAR(m.EllipsePerimeter(-10, 5), 48.44224110273837, 1e-6);
    EXPECT_EQ(m.EllipsePerimeter(-5, -5), 0); // degenerate: no division by zero
    // Levelling off from 30 degrees nose down over a radius of 100 drops 100 (1 - cos 30) more.
    EXPECT_NEAR(m.ArcOffset(-kPi / 6, 0, 100, 1), -100 * (1 - std::cos(kPi / 6)), 1e-9);
    EXPECT_NEAR(m.ArcOffset(kPi / 6, 0, 100, 1), 100 * (1 - std::cos(kPi / 6)), 1e-9);
    EXPECT_EQ(m.ArcOffset(0.2, 0.2, 100, 1), 0);
    m.SetMass(0, 4);
    m.SetShapeFactors(0, 0.25, 0.5);
    m.SetVel(0, -3);
    // Speed -3 and radius -10 both count by their size, giving 3 + 10 = 13.
    EXPECT_NEAR(m.EffectiveTurnRadius(-10), 3 * 2 * 0.5 + 10, 1e-12);
}

// A run of 50 over a radius of 1e-300 would be an angle of 5e301 rad, finite but useless as a
// direction. Such a radius must count as no bend, so the run stays straight at y = 50.
TEST(MotionKinematics, TinyRadiusBendsNothing)
{
    const MotionInit init = Start(0);
    MotionModel m(3, 0, &init);
    m.SetVel(0, 10);
    m.SetHeadRad(0, 1e-300);
    m.SetPitchRad(0, -1e-300);
    m.SetObjRollRad(0, 1e-300);
    MotionState s;
    m.GetState(5, s);
    EXPECT_NEAR(s.y, 50, 1e-9);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.z) && std::isfinite(s.heading) && std::isfinite(s.roll));
}

} // namespace
