// Navigation math: bearings, ranges, intercepts, closest approach, terrain walk, speed limits.
#include "simshared/NavMath.h"

#include <cmath>

#include "simshared/EngineServices.h"

namespace {
double SinDeg(double degrees) { return std::sin(degrees * kNavDegToRad); }
double CosDeg(double degrees) { return std::cos(degrees * kNavDegToRad); }

// A walk of more steps than this is a caller's mistake (a step far too short for the range);
// the step is lengthened so the walk still reaches point 2 in bounded time.
constexpr double kMaxTerrainSteps = 1000000.0;
} // namespace

double BearingTo(double dx, double dy)
{
    // Catches signed zeros too: atan2(0, -0.0) is pi and would turn no displacement into a bearing
    // of 180.
    if (dx == 0.0 && dy == 0.0)
        return 0.0;
    // The arguments are swapped from the usual atan2(y, x), which puts zero on +y and makes the
    // angle grow clockwise: (1, 0) gives 90.
    double b = std::atan2(dx, dy) * kNavRadToDeg;
    if (b < 0.0)
        b += 360.0;
    // A tiny negative angle, as from (-1e-300, 1), rounds to exactly 360 when 360 is added, which
    // would break the half-open range.
    if (b == 360.0)
        b = 0.0;
    return b;
}

double Range2D(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        return 0.0;
    return std::sqrt(dx * dx + dy * dy);
}

double Range3D(double dx, double dy, double dz) { return std::sqrt(dx * dx + dy * dy + dz * dz); }

double AngleDiff(double from, double to)
{
    // From 350 to 10 the raw -340 folds to 20. Exactly half a turn is not folded, so 0 to 180
    // gives 180 and 180 to 0 gives -180.
    const double d = to - from;
    if (d < -180.0)
        return d + 360.0;
    if (d > 180.0)
        return d - 360.0;
    return d;
}

double AngleOffLine(double dx, double dy, double heading)
{
    const double x = std::fabs(AngleDiff(BearingTo(dx, dy), heading));
    return x > 90.0 ? 180.0 - x : x;
}

void ProjectPoint(double x, double y, double bearing, double range, double& outX, double& outY)
{
    // x and y arrive by value, so the outputs may be the same variables as the inputs;
    // ProjectedBearingRange relies on that.
    outX = x + range * SinDeg(bearing);
    outY = y + range * CosDeg(bearing);
}

double AddAngles(double a, double b)
{
    double s = a + b;
    if (!std::isfinite(s))
        return 0.0;
    // This must come before the upper test: a sum of -360 becomes exactly 360 here and is brought
    // to 0 below.
    if (s < 0.0)
        s = std::fmod(s, 360.0) + 360.0; // the same as adding 360 until positive, in one step
    if (s >= 360.0)
        s = std::fmod(s, 360.0);
    return s;
}

double InterceptCourse(double bearing, double ownSpeed, double targetCourse, double targetSpeed)
{
    // Law of sines: on the right course both cover the same distance across the bearing. Bearing
    // 0, own speed 10 and a target on 90 at speed 5 give r = 0.5, a lead of 30 degrees. A zero own
    // speed gives an infinite r that the clamps bring to 1 or -1, since asin yields NaN outside
    // that range.
    double r = SinDeg(AngleDiff(bearing, targetCourse)) * targetSpeed / ownSpeed;
    if (std::isnan(r)) // a stopped chaser with a target dead ahead or astern
        r = 0.0;
    if (r > 1.0)
        r = 1.0;
    if (r < -1.0)
        r = -1.0;
    // Adding a turn before fmod keeps the result from going negative: bearing 0 with a lead of -30
    // gives 330.
    return std::fmod(bearing + std::asin(r) * kNavRadToDeg + 360.0, 360.0);
}

double RangeAfterRun(double range, double speedA, double speedB)
{
    const double vA = speedA * kKnotsToMetresPerSecond;
    const double vB = speedB * kKnotsToMetresPerSecond;
    if (vA == 0.0) // A never covers the range: nothing of it is left behind B
        return range;
    // At 1000 m with A at 20 knots and B at 10, B covers 500 m and 500 remain. A faster B makes
    // the result negative.
    return range - range / vA * vB;
}

bool ClosingIntercept(double x1, double y1, double course1, double speed1, double x2, double y2, double course2,
                      double speed2, double* time, double* distance)
{
    const double b = BearingTo(x2 - x1, y2 - y1);
    // Each speed is resolved along the line from point 1 to point 2, and motion across it does not
    // count. Head-on at 10 knots each gives 10 - (-10) = 20.
    const double closing = speed1 * CosDeg(AngleDiff(b, course1)) - speed2 * CosDeg(AngleDiff(b, course2));
    const double range = Range2D(x2 - x1, y2 - y1);
    // Not closing at all (negative, or zero while apart) never meets.
    if (!(closing > 0.0) && !(closing == 0.0 && range == 0.0))
        return false;
    const double t = range == 0.0 ? 0.0 : range / (closing * kKnotsToMetresPerSecond);
    double px = 0.0, py = 0.0;
    ProjectPoint(x1, y1, course1, speed1 * kKnotsToMetresPerSecond * t, px, py);
    if (time)
        *time = t;
    if (distance)
        *distance = Range2D(px - x1, py - y1);
    return true;
}

void TrackVelocity(double course, double speed, double& vx, double& vy)
{
    // Turns a compass course into the counterclockwise angle from +x that cos and sin expect:
    // course 0 becomes 90, and course 90 becomes 360, which folds to 0.
    const double a = std::fmod(450.0 - course, 360.0) * kNavDegToRad;
    vx = std::cos(a) * speed;
    vy = std::sin(a) * speed;
}

void ClosestApproach(double x1, double y1, double course1, double speed1, double x2, double y2, double course2,
                     double speed2, double* time, double* bearing, double* range)
{
    double v1x = 0.0, v1y = 0.0, v2x = 0.0, v2y = 0.0;
    TrackVelocity(course1, speed1, v1x, v1y);
    TrackVelocity(course2, speed2, v2x, v2y);
    ClosestApproachRelative(x2 - x1, y2 - y1, v2x - v1x, v2y - v1y, time, bearing, range);
}

void ClosestApproachRelative(double dx, double dy, double vx, double vy, double* time, double* bearing,
                             double* range)
{
    // Both nudges keep the slopes finite: vx divides here and again in the time below, and m
    // divides in -1 / m.
    if (vx == 0.0)
        vx = 1e-06;
    double m = vy / vx;
    if (m == 0.0)
        m = 1e-06;
    double fx = 0.0, fy = 0.0;
    // The nearest point of the relative track is the foot of the perpendicular from point 1,
    // placed at the origin. Offset (-10, 5) with velocity (1, 0) has its foot near (0, 5), so the
    // time is about 10 and the range about 5.
    LineIntersection(0.0, 0.0, -1.0 / m, dx, dy, m, fx, fy);
    const double t = (fx - dx) / vx;
    const double rx = dx + vx * t, ry = dy + vy * t;
    if (time)
        *time = t;
    if (bearing)
        *bearing = BearingTo(rx, ry);
    if (range)
        *range = Range2D(rx, ry);
}

bool MayComeWithin(double dx, double dy, double speed1, double speed2, double radius, double horizon)
{
    // The answer's point is the offset carried along the relative velocity for its time, and that
    // velocity is at most the two speeds together (plus the nudge a zero component gets): so the
    // offset is at most radius + horizon * (speed1 + speed2). The slack covers the rounding.
    const double reach = (radius + horizon * (std::fabs(speed1) + std::fabs(speed2) + 1e-6)) * (1.0 + 1e-9) + 1e-3;
    // The negated comparison lets a NaN through as true, so bad input is not ruled out. With
    // radius 200, horizon 120 and two speeds of 15, the reach is just over 3800. The speeds must
    // be in distance units per unit of horizon.
    return !(dx * dx + dy * dy > reach * reach);
}

void ProjectedBearingRange(double divisor, double bearing, double range, double course, double speed,
                           double& outBearing, double& outRange)
{
    double x = 0.0, y = 0.0;
    ProjectPoint(0.0, 0.0, bearing, range, x, y);
    // At 10 knots, 300 s adds 1524 m along the course.
    ProjectPoint(x, y, course, speed * kKnotsToMetresPerSecond * 300.0, x, y);
    outBearing = BearingTo(x, y);
    const double r = Range2D(x, y);
    outRange = divisor != 0.0 ? r / divisor : r; // a zero divisor would give infinity
}

double PursuitCourse(double bearing, double range, double ownSpeed, double targetCourse, double targetSpeed)
{
    if (range >= 45720.0)
        return bearing;
    const double ic = InterceptCourse(bearing, ownSpeed, targetCourse, targetSpeed);
    // The fixed lead below applies only when the intercept course is within 10 degrees of the
    // target's course and the bearing is clear of north by more than 10.
    if (std::fabs(AngleDiff(targetCourse, ic)) >= 10.0 || bearing <= 10.0 || bearing >= 350.0)
        return ic;
    // For a target on course 45, bearing 60 gives d = -15 and a course of 30, while bearing 30
    // gives d = 15 and a course of 60.
    const double d = AngleDiff(bearing, targetCourse);
    if (d < -10.0)
        return std::fmod(bearing - 30.0 + 360.0, 360.0);
    if (d > 10.0)
        return std::fmod(bearing + 30.0, 360.0);
    return bearing;
}

double RangeRate(double ownCourse, double ownSpeed, double bearing, double targetCourse, double targetSpeed)
{
    // sin(90 - |d|) equals cos(d), so this is the target's speed along the bearing minus own speed
    // along it. Both heading down the bearing at 10 and 5 gives 5.
    return targetSpeed * SinDeg(90.0 - std::fabs(AngleDiff(targetCourse, bearing))) -
           ownSpeed * SinDeg(90.0 - std::fabs(AngleDiff(ownCourse, bearing)));
}

void LineIntersection(double x0, double y0, double m0, double x1, double y1, double m1, double& x, double& y)
{
    // Equal slopes would divide by zero below; the nudge gives a distant crossing instead.
    if (m0 == m1)
        m0 += 0.0001;
    x = (m0 * x0 - y0 - m1 * x1 + y1) / (m0 - m1);
    y = y0 + m0 * (x - x0);
}

bool TerrainBlocksPath(SolutionManagerInterface* terrain, double x1, double y1, double z1, double x2, double y2,
                       double z2, double step)
{
    if (!terrain || !(step > 0.0))
        return false;
    const double horizontal = Range2D(x1 - x2, y1 - y2);
    double n = horizontal / step;
    // A path shorter than one step has no sample to test. This also turns away a zero horizontal
    // distance, which divides below when the slope is worked out.
    if (!(n >= 1.0) || !std::isfinite(n))
        return false;
    // For 1e6 m at a step of 1e-9 the count falls from 1e15 to 1e6 and the step becomes 1 m. The
    // step must be changed before dz, sx and sy are derived from it.
    if (n > kMaxTerrainSteps) {
        n = kMaxTerrainSteps;
        step = horizontal / n;
    }
    const double dz = step * (z2 - z1) / horizontal;
    const double b = BearingTo(x2 - x1, y2 - y1);
    const double sx = step * SinDeg(b), sy = step * CosDeg(b);
    double x = x1, y = y1, z = z1;
    // The count is cut to whole steps and the first sample lies one step out, so 1005 m at step 10
    // is sampled from 10 to 1000 m.
    const long steps = static_cast<long>(n);
    for (long i = 0; i < steps; ++i) {
        x += sx;
        y += sy;
        z += dz;
        const double ground = terrain->GetGroundHeight(x, y);
        double elevation = 0.0, ice = 0.0;
        if (!terrain->GetTerrainAt(x, y, 1, &elevation, &ice, nullptr, nullptr))
            continue;
        if (z < ground)
            return true;
        // Ice fills the layer from the surface down to its thickness: with 10 m of ice, z = -5 is
        // blocked and z = -20 passes beneath.
        if (ice != 0.0 && z <= 0.0 && z >= -std::fabs(ice))
            return true;
    }
    return false;
}

bool IsCavitating(int platformType, double depth, double rateA, double rateB, double rateLimit, double speedA,
                  double speedB, double speedShallow, double speedAt33, double speedAt166)
{
    const double z = depth;
    if (z < -166.0)
        return false;
    double c;
    if (z <= -33.0) {
        // Interpolates between the two band speeds over 133 m: with 8 and 20, depth -99.5 is
        // halfway and gives 14.
        c = speedAt33 + std::fabs((z + 33.0) / 133.0) * (speedAt166 - speedAt33);
    } else {
        const double zz = z > 0.0 ? 0.0 : z;
        const double base = platformType == 1 ? speedAt33 : speedShallow;
        c = base + std::fabs(zz / 33.0) * 5.0;
    }
    // Equal start values make m > t false unless the branch below runs, so the rates matter only
    // once speedB exceeds speedAt33.
    double m = rateLimit, t = rateLimit;
    if (speedB > speedAt33) {
        m = (std::fabs(rateA) + std::fabs(rateB)) * 0.5;
        // The allowed rate drops by 20 across the band: limit 3, speedB 9 and bands 8 and 20 leave
        // about 1.33, which a mean rate of 1.5 exceeds.
        t = rateLimit - (speedB - speedAt33) * 20.0 / (speedAt166 - speedAt33);
        if (!(t >= 0.0)) // also a NaN from equal band speeds
            t = 0.0;
    }
    const double slower = std::fmin(std::fabs(speedA), std::fabs(speedB));
    return slower > c || m > t;
}

double ShallowSpeedLimit(double z, double zLimit, double fullSpeed)
{
    const double tenth = zLimit * 0.1;
    if (z <= tenth)
        return fullSpeed;
    if (tenth == 0.0) // no band to fall across: the surface value
        return fullSpeed * 0.5;
    // Falls linearly from full speed at a tenth of zLimit to half at the surface: zLimit -100, z
    // -5 and full speed 20 give 15.
    return (z * fullSpeed / tenth + fullSpeed) * 0.5;
}

void ComputeSpeedBands(int category, double givenSpeed, double maxSpeed, double* low, double* high)
{
    double lo, hi;
    // A nonzero given speed overrides both category and maxSpeed: 4 gives bands of 6 and 12.
    if (givenSpeed != 0.0) {
        lo = 1.5 * givenSpeed;
        hi = 3.0 * givenSpeed;
    } else if (category == 1) {
        lo = 0.165 * maxSpeed;
        hi = 0.33 * maxSpeed;
    } else if (category == 9) {
        lo = hi = maxSpeed;
    } else if (category == 8) {
        lo = hi = 0.8 * maxSpeed;
    } else {
        lo = 0.33 * maxSpeed;
        hi = 0.66 * maxSpeed;
    }
    if (low)
        *low = lo;
    if (high)
        *high = hi;
}

double HorizonRange(double height)
{
    // Metres become feet through 1.0936 yards per metre. 1.23 times the root gives miles of 2000
    // yards, then metres: 30.48 m is about 100 feet, 12.3 miles and 22494 m.
    const double feet = std::fabs(height) * 1.0936 * 3.0;
    return 1.23 * std::sqrt(feet) * 2000.0 * 0.9144;
}
