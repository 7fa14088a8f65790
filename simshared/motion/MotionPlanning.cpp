// Motion model manoeuvre planning: course, heading, pitch, roll, depth and speed changes planned
// whole as timed commands, with durations from the scheduled speed profile.
#include "simshared/motion/MotionModel.h"

#include <cmath>

namespace {

// Turns requests for a new course, heading, pitch, roll, depth or speed into timed commands. For
// an arc, the angle to turn times a signed radius gives a path length, TimeToCover turns that
// length into a duration under the speed commands already scheduled, and ScheduleCommand stores
// the radius for that duration. All but the speed request are also kept in the model's records,
// from which ContinueManeuvers plans them again at a later time. Durations hold only for the speed
// profile known while planning, so a speed change scheduled afterwards calls for such a new plan.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr double kEps = 1e-10;

// Snaps rounding residue to exact zero, so that what is left after a subtraction does not count as
// distance, speed or pitch.
double Small(double v) { return (v > -kEps && v < kEps) ? 0.0 : v; }

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
// first.
double SignedCbrt(double v) { return v < 0 ? -std::pow(-v, 1.0 / 3.0) : std::pow(v, 1.0 / 3.0); }

// Keeps the first candidate unless it is negative beyond the tolerance, or the next one is
// acceptable and smaller.
double PickRoot(double first, double next)
{
    if (first < -kEps || (next > -kEps && next < first))
        return next;
    return first;
}

// Takes a root as a time from now: a tiny negative one counts as 0, and a clearly negative one is
// refused with root left unchanged.
bool AcceptRoot(double x, double& root)
{
    if (x >= 0) {
        root = x;
        return true;
    }
    if (x > -kEps) {
        root = 0;
        return true;
    }
    return false;
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A band contains z when lower <= z <= upper; the vertical band only tests the lower bound.
bool BandPresent(double upper, double lower) { return upper != lower; }
bool InBand(double z, double upper, double lower) { return BandPresent(upper, lower) && lower <= z && z <= upper; }

// The target, or just outside the band on the target's side when the target lies beyond it.
double ClampOutside(double target, double upper, double lower)
{
    if (target > upper)
        return upper + kEps;
    if (target < lower)
        return lower - kEps;
    return target;
}

} // namespace

// Finds a non-negative x with a*x^3 + b*x^2 + c*x + d = 0, dropping to the quadratic or linear
// case when the leading coefficients are within kEps of zero. Where several real roots are
// compared, the smallest acceptable one wins, because callers want the first time a distance is
// reached.
bool MotionModel::SolveCubic(double a, double b, double c, double d, double& root)
{
    if (std::fabs(a) > kEps) {
        // Substituting x = y - b/(3a) removes the square term and leaves y^3 + p*y + q = 0. The
        // sign of D then tells three real roots (negative) from the other cases.
        double p = (c - b * b / (3 * a)) / a;
        if (p == 0)
            p = kEps;
        const double q = (d + 2 * b * b * b / (27 * a * a) - b * c / (3 * a)) / a;
        const double w = -q;
        const double D = 4.0 / 27.0 * p * p * p + w * w;
        const double m = b / (3 * a);
        if (D < 0) {
            const double A = -p / 3;
            // Rounding can push the quotient just past 1, where acos would return NaN.
            const double cosArg = Clamp(w / std::sqrt(4 * A * A * A), -1.0, 1.0);
            const double angle = std::acos(cosArg) / 3;
            const double B = std::sqrt(A);
            double x = 2 * B * std::cos(angle) - m;
            x = PickRoot(x, 2 * B * std::cos(2 * kPi / 3 - angle) - m);
            x = PickRoot(x, 2 * B * std::cos(angle + 2 * kPi / 3) - m);
            return AcceptRoot(x, root);
        }
        const double u = (-w - std::sqrt(D)) / 2;
        const double A = SignedCbrt(u);
        // For x^3 - 8 = 0, w is 8, u is -8 and A is -2, which gives 2. For x^3 + 8 = 0, w is -8
        // and u cancels to 0, so dividing by A is impossible and the sum of two cube roots below
        // is used instead.
        if (A != 0)
            return AcceptRoot(p / (3 * A) - A - m, root);
        const double B = b / a;
        const double C = ((c / a) * B - 3 * d / a) / 6 - B * B * B / 27;
        const double inner = c / (3 * a) - B * B / 9;
        const double under = C * C + inner * inner * inner;
        const double D2 = std::sqrt(under > 0 ? under : 0.0);
        return AcceptRoot(SignedCbrt(C - D2) + SignedCbrt(C + D2) - B / 3, root);
    }
    if (std::fabs(b) > kEps) {
        const double disc = c * c - 4 * b * d;
        if (disc < 0)
            return false;
        const double s = std::sqrt(disc);
        return AcceptRoot(PickRoot((s - c) / (2 * b), (-c - s) / (2 * b)), root);
    }
    // TimeToCover passes six times the speed as c, so without acceleration or jerk a body slower
    // than about 0.00017 m/s counts as standing still and covers no distance.
    if (std::fabs(c) > 0.001)
        return AcceptRoot(-d / c, root);
    if (std::fabs(d) <= kEps) {
        root = kEps;
        return true;
    }
    return false;
}

void MotionModel::Snapshot(double& time, double& jerk, double& acc, double& speed) const
{
    time = referenceTime;
    // Index 1 is the forward component. Planners carry these copies ahead in time, which leaves
    // the model's own speed state alone.
    jerk = bodyJerk[1];
    acc = bodyAcceleration[1];
    speed = bodyVelocity[1];
}

bool MotionModel::MovingForward() const
{
    // The small weights let acceleration and jerk decide only near zero speed: a body at rest with
    // acceleration -1 counts as moving backward, one with no motion at all as moving forward.
    return bodyVelocity[1] + 5e-5 * bodyAcceleration[1] + 1.6666666666666665e-7 * bodyJerk[1] >= 0;
}

// Steps from one scheduled speed event to the next until the remaining distance is covered before
// another event. At 2 m/s with 10 m to go and a command setting 4 m/s after 3 s, the first step
// covers 6 m, the other 4 m take 1 s, and duration is 4. Distance carries the sign of the motion,
// so moving backward needs a negative one. On return the speed state is that of the last event
// taken, not of the arrival.
bool MotionModel::TimeToCover(double t, double distance, double& time, double& jerk, double& acc, double& speed,
                              double& duration)
{
    duration = 0;
    // One stamp serves the whole search: events are marked with it when reported, so one lying
    // exactly at the new start time is not taken twice.
    const uint8_t stamp = NextQueryStamp();
    if (t != time) {
        ProjectSpeed(t, time, jerk, acc, speed);
        time = t;
    }
    for (;;) {
        double root = 0;
        // This is distance = speed*x + acc*x^2/2 + jerk*x^3/6, multiplied by 6.
        const bool ok = SolveCubic(jerk, 3 * acc, 6 * speed, -6 * distance, root);
        // If the distance is out of reach under the present profile, look ahead to where the speed
        // would reach zero; an event before then may still change the outcome. If none does, the
        // result is false and duration holds the time looked ahead.
        if (!ok && !SolveCubic(0, jerk, 2 * acc, 2 * speed, root))
            root = 0; // the speed never reaches zero either: look no further ahead than now
        MotionCommand cmd;
        bool isStart = false;
        if (!FindNextEvent(stamp, time, time + root, cmd, isStart)) {
            duration += root;
            return ok;
        }
        const double e = isStart ? cmd.start : cmd.end;
        const double dt = e - time;
        if (dt != 0) {
            distance -= Small(speed * dt + acc * dt * dt / 2 + jerk * dt * dt * dt / 6);
            speed = Small(speed + acc * dt + jerk * dt * dt / 2);
            acc = Small(acc + jerk * dt);
        }
        TakeSpeedEvent(cmd, isStart, jerk, acc, speed);
        time = e;
        duration += dt;
    }
}

// Plans one arc from the present angle to the bearing by the shorter way round. The record becomes
// pending only at the end, so a body already on the bearing leaves nothing to continue.
double MotionModel::PlanTurnChange(PendingTurn& record, double t, double bearing, double radius, bool body)
{
    record.pending = 0;
    double current = 0;
    if (body)
        current = GetHeading(t);
    else
        GetMotionAttitude(t, &current, nullptr, nullptr);
    if (current == bearing)
        return 0;
    record.time = t;
    record.target = bearing;
    record.radius = radius;
    double time, jerk, acc, speed;
    // Taken after the angle is read, since the getters apply due commands first and those can
    // change the speed state.
    Snapshot(time, jerk, acc, speed);

    double u = BearingToMotionAngle(bearing) - BearingToMotionAngle(current);
    if (std::fabs(u) <= kEps)
        return 0;
    // Mathematical angles of 10 and 350 degrees differ by 340, which becomes a turn of -20.
    if (u < -kPi)
        u += 2 * kPi;
    else if (u > kPi)
        u -= 2 * kPi;
    double r = radius;
    // The radius takes the sign of the turn, so r * u is a positive length when moving forward and
    // a negative one when moving backward. A 90 degree turn to the right at radius 2000 gives r =
    // -2000 and about 3142 m, or 524 s at a steady 6 m/s.
    if (u < 0)
        r = -r;
    if (!MovingForward())
        r = -r;
    double T = 0;
    TimeToCover(t, r * u, time, jerk, acc, speed, T);
    if (T > kEps)
        ScheduleCommand(t, T, body ? MotionChannel::SetObjHeadRad : MotionChannel::SetHeadRad, r, false);
    record.pending = 1;
    return T;
}

double MotionModel::ChangeCourse(double t, double bearing, double radius)
{
    return PlanTurnChange(courseChange, t, bearing, radius, false);
}

double MotionModel::ChangeHeading(double t, double bearing, double radius)
{
    return PlanTurnChange(headingChange, t, bearing, radius, true);
}

void MotionModel::TurnTo(double t, double bearing, double courseRadius, double headingRadius)
{
    ChangeCourse(t, bearing, courseRadius);
    ChangeHeading(t, bearing, headingRadius);
}

// Schedules the same signed radius on each given channel for the time the arc takes, and moves t
// to its end so that calls can be chained. Angles are in radians, and t may lie ahead of the
// reference time because TimeToCover carries the speed state there.
bool MotionModel::PlanSingleArc(double& t, double from, double to, double radius, const int channels[2], int count)
{
    double r = radius;
    if (from > to)
        r = -r;
    if (!MovingForward())
        r = -r;
    double time, jerk, acc, speed, T = 0;
    Snapshot(time, jerk, acc, speed);
    const bool ok = TimeToCover(t, (to - from) * r, time, jerk, acc, speed, T);
    if (T > kEps) {
        for (int i = 0; i < count; ++i)
            ScheduleCommand(t, T, channels[i], r, false);
        t += T;
    }
    return ok;
}

bool MotionModel::PlanPitchChange(double& t, double from, double to, double radius, bool path, bool body)
{
    if (std::fabs(from - to) <= kEps)
        return true;
    int channels[2];
    int n = 0;
    if (path)
        channels[n++] = MotionChannel::SetPitchRad;
    if (body)
        channels[n++] = MotionChannel::SetObjPitchRad;
    return PlanSingleArc(t, from, to, radius, channels, n);
}

// Plans an arc of body roll, despite the name; angles are in radians.
bool MotionModel::PlanTurn(double& t, double from, double to, double radius)
{
    if (from == to)
        return true;
    const int channels[2] = {MotionChannel::SetObjRollRad, 0};
    return PlanSingleArc(t, from, to, radius, channels, 1);
}

double MotionModel::ChangePitch(double t, double pitch, double radius)
{
    pitchChange.pending = 0;
    const double current = GetPitch(t);
    if (current == pitch)
        return 0;
    pitchChange.time = t;
    pitchChange.target = pitch;
    pitchChange.radius = radius;
    pitchChange.pending = 1;
    double after = t;
    // The arc is measured from the body's pitch and given to the path as well, so both change by
    // the same angle.
    PlanPitchChange(after, current * kRad, pitch * kRad, radius, true, true);
    return after - t;
}

// Plans a change of height that ends level: an arc to pitch q, a straight stretch if the pitch
// limit cuts q short, and an arc back to zero. v, a and j must be the speed state at the reference
// time, and maxPitch is in degrees while p0 is in radians. A false return leaves commands
// scheduled up to that point in place.
bool MotionModel::PlanVerticalArc(double& t, double z0, double z1, double p0, double maxPitch, double R, double v,
                                  double a, double j, bool path, bool body)
{
    if (z0 == z1 && p0 == 0)
        return true;
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(std::fabs(R) >= kEps))
        return false; // no arc without a radius
    // g is the height where levelling out at once would end. If the target lies further on in the
    // direction already pitched, g becomes the height where the present arc would have begun
    // level, and the part already flown counts towards the manoeuvre.
    double g = z0 + ArcOffset(p0, 0, R, v);
    const bool toward = (p0 < 0 && (v >= 0 ? z1 < g : z1 > g)) || (p0 > 0 && (v >= 0 ? z1 > g : z1 < g));
    if (toward)
        g = z0 - ArcOffset(0, p0, R, v);
    double side;
    if (z1 < g)
        side = kPi / 2;
    else if (z1 > g)
        side = -kPi / 2;
    else
        side = z1 > z0 ? kPi / 2 : -kPi / 2;
    const double dz = std::fabs(z1 - g);
    if (dz < kEps)
        return PlanPitchChange(t, p0, 0, R, path, body);

    const double centre = z1 < g ? g - R : g + R;
    // Two equal arcs meet at half the height, so cos(q) = 1 - dz / (2R). Going down 100 m at R =
    // 1000, e is 950, w is about 71.8 degrees and q about -18.2. The clamp keeps asin in range
    // when the height is too large for two arcs.
    const double e = Clamp((g + z1) / 2 - centre, -R, R);
    double w = std::asin(e / R);
    const bool forwardMotion = MovingForward();
    if (!forwardMotion) {
        // Moving backward, the body must pitch up to go down, so the mirrored angle flips the sign
        // of q.
        if (w > 0)
            w = kPi - w;
        else if (w < 0)
            w = -kPi - w;
    }
    double q = w - side;
    const double limit = maxPitch * kRad;
    bool straight = false;
    if (q > limit) {
        q = limit;
        straight = true;
    } else if (q < -limit) {
        q = -limit;
        straight = true;
    }
    if (!PlanPitchChange(t, p0, q, R, path, body))
        return false;
    if (straight) {
        const double sinMax = std::sin(limit);
        if (!(std::fabs(sinMax) >= kEps))
            return false; // a level limit never gets anywhere
        // The two arcs together use 2R(1 - cos(limit)) of the height, and the rest is covered at
        // the pitch limit. With R = 1000, dz = 500 and a 10 degree limit, the arcs take about 30.4
        // m and the straight about 2704 m. It needs no command, only time before the arc back.
        double L = (dz - 2 * (R - std::fabs(R * std::sin(q + side)))) / sinMax;
        if (!forwardMotion)
            L = -L;
        double time = referenceTime, jerk = j, acc = a, speed = v, T = 0;
        const bool ok = TimeToCover(t, L, time, jerk, acc, speed, T);
        t += T;
        if (!ok)
            return false;
    }
    return PlanPitchChange(t, q, 0, R, path, body);
}

// Reads the rate from depthRequest, so ChangeDepth must store the request first. 30 m at a rate of
// 0.5 takes 60 s; without a rate, t and z stay as they are.
void MotionModel::VerticalMove(double& t, double& z, double target)
{
    const double rate = depthRequest.verticalRate;
    if (!(std::fabs(rate) >= kEps))
        return; // no rate, no vertical move
    const double T = std::fabs(target - z) / std::fabs(rate);
    ScheduleCommand(t, T, MotionChannel::SetAbsVelZ, target > z ? std::fabs(rate) : -std::fabs(rate), false);
    t += T;
    z = target;
}

// Replaces the depth plan with a chain of moves through the bands, each starting at the time,
// height and pitch where the previous one ended, and returns the total duration. A body already
// level at the target returns 0 and leaves nothing pending.
double MotionModel::ChangeDepth(const DepthRequest& request)
{
    depthPending = 0;
    depthRequest = request;
    const DepthRequest& q = depthRequest;
    double t = q.time;
    // Commands left from an earlier plan on these channels would otherwise act together with the
    // new ones.
    CancelChannel(MotionChannel::SetPitchRad, t);
    CancelChannel(MotionChannel::SetObjPitchRad, t);
    CancelChannel(MotionChannel::SetAbsVelZ, t);

    double Z = GetZ(t);
    const double T = q.target;
    double pp = 0;
    GetMotionAttitude(t, nullptr, &pp, nullptr);
    pp *= kRad;
    double bp = GetPitch(t) * kRad;
    if (std::fabs(Z - T) < kEps && std::fabs(pp) < kEps && std::fabs(bp) < kEps && pathPitchRadius == 0)
        return 0;
    pp = Small(pp);
    bp = Small(bp);

    const bool cPresent = BandPresent(q.cUpper, q.cLower);
    // Level the body at once; the instant pair is undone again when the model is wound back.
    if (pp != 0 || bp != 0) {
        if (cPresent && Z >= q.cLower) {
            const int channel = pp != 0 ? MotionChannel::SetP : MotionChannel::SetObjP;
            ScheduleCommand(t, 0, channel, (pp != 0 ? pp : bp) / kRad, false);
            ScheduleCommand(t, 0, channel, 0, false);
            pp = 0;
        } else if (bp != 0 && InBand(Z, q.bUpper, q.bLower)) {
            // Only the body is levelled here; the path pitch stays in pp because the arc planned
            // next has to start from it.
            ScheduleCommand(t, 0, MotionChannel::SetObjP, bp / kRad, false);
            ScheduleCommand(t, 0, MotionChannel::SetObjP, 0, false);
        }
    }

    double speed = bodyVelocity[1], acc = bodyAcceleration[1], jerk = bodyJerk[1];
    auto arcs = [&](double upper, double lower, bool body) {
        const double Zt = ClampOutside(T, upper, lower);
        const bool ok = PlanVerticalArc(t, Z, Zt, pp, q.maxPitch, q.radius, speed, acc, jerk, true, body);
        pp = 0;
        Z = Zt;
        return ok;
    };

    // One pass serves both directions. With C down to -20, B to -50 and A below, a dive from -10
    // to -100 uses C, B, then A, and the climb back uses A, the second B step, then the last C
    // step. ClampOutside stops just past each boundary, so the next band's test accepts the new
    // height.
    bool ok = true;
    if (Z != T && cPresent && Z >= q.cLower)
        VerticalMove(t, Z, ClampOutside(T, q.cUpper, q.cLower));
    if (ok && Z != T && InBand(Z, q.bUpper, q.bLower))
        ok = arcs(q.bUpper, q.bLower, false);
    // A remaining path pitch needs an arc even at the target height, to level out.
    if (ok && (Z != T || pp != 0) && InBand(Z, q.aUpper, q.aLower))
        ok = arcs(q.aUpper, q.aLower, true);
    if (ok && Z != T && InBand(Z, q.bUpper, q.bLower))
        ok = arcs(q.bUpper, q.bLower, false);
    // Arriving in the vertical band from the arcs: the rest of the way straight up or down.
    if (ok && Z != T && cPresent && Z >= q.cLower)
        VerticalMove(t, Z, ClampOutside(T, q.cUpper, q.cLower));

    depthPending = 1;
    return t - q.time;
}

void MotionModel::HoldHeading(double angle, double radius)
{
    roll.active = 1;
    roll.headingHold = 1;
    roll.radius = radius;
    roll.target = angle * kRad;
}

// Starts a plain roll in degrees and ends any heading hold. The target stays in degrees because
// ContinueManeuvers passes it back in as an argument.
double MotionModel::StartTurn(double t, double from, double to, double radius)
{
    roll.active = 0;
    roll.headingHold = 0;
    if (from == to)
        return 0;
    roll.time = t;
    roll.target = to;
    roll.radius = radius;
    roll.active = 1;
    double after = t;
    PlanTurn(after, from * kRad, to * kRad, radius);
    return after - t;
}

// Banks the body while a heading change is running and schedules the return to level. Without a
// pending change or a running heading arc it only updates the time.
void MotionModel::UpdateHeadingHold(double t)
{
    if (!roll.active || !roll.headingHold)
        return;
    roll.time = t;
    if (!headingChange.pending || bodyHeadingRadius == 0)
        return;
    double error = std::fmod(GetHeading(t) - headingChange.target, 360.0);
    if (error > 180)
        error -= 360;
    else if (error < -180)
        error += 360;

    double time, jerk, acc, speed, T2 = 0;
    Snapshot(time, jerk, acc, speed);
    if (!TimeToCover(t, std::fabs(error * kRad * bodyHeadingRadius), time, jerk, acc, speed, T2))
        return;
    // One degree of bank for three of heading error, limited to 30: an error of 45 gives 15, and
    // from 90 on it stays at 30.
    const double bank = Clamp(error * 60 / 180, -30.0, 30.0);
    double current = GetRoll(t) * kRad;
    // A roll of 350 degrees becomes -10, so the arc takes the short way to the bank angle.
    if (current > kPi)
        current -= 2 * kPi;
    double after = t;
    if (!PlanTurn(after, current, bank * kRad, roll.radius))
        return;
    const double T1 = after - t;
    // Rolling out begins when the heading turn ends, but not before the bank is reached: with 8 s
    // to bank, a 60 s turn rolls out at 60 s and a 5 s turn at 16 s.
    double rollOut = T2 > T1 ? t + T2 : t + 2 * T1;
    PlanTurn(rollOut, bank * kRad, 0, roll.radius);
}

void MotionModel::ContinueManeuvers(double t)
{
    if (depthPending) {
        // A copy, so that the start time can be replaced before ChangeDepth stores the request
        // again.
        DepthRequest request = depthRequest;
        request.time = t;
        ChangeDepth(request);
    }
    if (headingChange.pending)
        ChangeHeading(t, headingChange.target, headingChange.radius);
    if (courseChange.pending)
        ChangeCourse(t, courseChange.target, courseChange.radius);
    if (pitchChange.pending)
        ChangePitch(t, pitchChange.target, pitchChange.radius);
    // Comes after the heading change, because the heading hold reads that record and the turn must
    // already be planned anew.
    if (roll.active) {
        if (roll.headingHold)
            UpdateHeadingHold(t);
        else
            StartTurn(t, GetRoll(t), roll.target, roll.radius);
    }
}

// Reaches targetSpeed at t + t2 with two phases of constant jerk, each making half the change.
// From 6 to 9 with t1 = 10 and t2 = 20, the first jerk is 0.03, giving speed 7.5 and acceleration
// 0.3; the second is -0.03 and ends at 9 with no acceleration left.
void MotionModel::ScheduleSpeedChange(double t, double t1, double t2, double targetSpeed)
{
    const double second = t2 - t1;
    if (!(t1 > kEps) || !(second > kEps))
        return; // both jerk phases need a length
    NextQueryStamp();
    double time, jerk, acc, speed;
    Snapshot(time, jerk, acc, speed);
    ProjectSpeed(t, time, jerk, acc, speed);
    // The start of this zero-length command sets the acceleration to the value it already has, and
    // its end sets it to 0, so the jerk phases begin without any.
    if (acc != 0)
        ScheduleCommand(t, 0, MotionChannel::SetAcc, acc, false);
    const double j1 = (targetSpeed - speed) / (t1 * t1);
    ScheduleCommand(t, t1, MotionChannel::SetAcc2, j1, false);
    const double a1 = j1 * t1;
    const double j2 = 2 * ((targetSpeed - speed) / 2 - second * a1) / (second * second);
    ScheduleCommand(t + t1, second, MotionChannel::SetAcc2, j2, false);
    // Unequal phases leave some acceleration over: t2 = 30 in the same case gives -0.15, which
    // another zero-length command clears.
    const double a2 = j2 * second + a1;
    if (a2 != 0)
        ScheduleCommand(t + t2, 0, MotionChannel::SetAcc, a2, false);
}

// Gives each mirroring body a horizontal push that fades out. False can also mean that only this
// body was pushed, since the other is checked afterwards.
bool MotionModel::ApplyCollision(double t, MotionModel* other)
{
    if (!mirroring || !other)
        return false;
    double va[3], vb[3];
    // Both velocities are read before either push is scheduled, so each body reacts to the other's
    // speed before the impact.
    GetVelocity(t, &va[0], &va[1], &va[2]);
    other->GetVelocity(t, &vb[0], &vb[1], &vb[2]);
    const double ma = mass, mb = other->mass;
    auto kick = [t](MotionModel& m, double w1, const double* v1, double w2, const double* v2) {
        const double total = w1 + 2 * w2;
        if (!(std::fabs(total) >= kEps))
            return; // no mass, no momentum to share
        for (int i = 0; i < 2; ++i) {
            // With equal masses at 6 and 0 m/s, the first changes by -4 and the second by +4.
            const double dv = (w1 * v1[i] + 2 * w2 * v2[i]) / total - v1[i];
            m.ScheduleCommand(t, -1.0, MotionChannel::SetAbsVelX + i, dv, false);
            // The opposite acceleration takes the whole change back over 15 s. Adding i relies on
            // the X and Y channels being numbered one after the other.
            m.ScheduleCommand(t, 15.0, MotionChannel::SetAbsAccX + i, -dv / 15.0, false);
        }
    };
    kick(*this, ma, va, mb, vb);
    if (!other->mirroring)
        return false;
    kick(*other, mb, vb, ma, va);
    return true;
}
