// Motion model kinematics: closed-form motion over pitch arcs, turn circles and elliptic paths,
// the setters the channels call and the getters the rest of the system reads.
#include "simshared/motion/MotionModel.h"

#include <bit>
#include <cmath>

namespace {

// Computes where a platform is at a given time from one reference state, without stepping.
// StateAfter extrapolates position and angles from referenceTime in one go, and Advance uses it to
// move the reference state itself to a new time. The setters go through Advance first, so the old
// values govern the motion up to t and the new ones after it. The getters call ApplyCommands
// before they extrapolate, unless t equals cacheTime and the cache can answer. Headings are kept
// in radians, counter-clockwise from +x, and leave as bearings in degrees.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
constexpr double kRad = kPi / 180.0;

// Snaps values closer to zero than 1e-10 to +0.0, -0.0 included; a NaN fails both comparisons and
// passes through.
double Small(double v) { return (v > -1e-10 && v < 1e-10) ? 0.0 : v; }
// std::fmod(v, m) for m > 0, to the bit: below 2m the remainder is v itself or v - m, and that
// subtraction is exact (its operands lie within a factor of two); fmod's call costs more than
// the whole of it in the per-frame state queries.
double FastFmod(double v, double m)
{
    if (v >= 0 && v < m)
        return v;
    if (v >= m && v < 2 * m)
        return v - m;
    return std::fmod(v, m);
}
// A radius this small bends nothing: it would only turn the arithmetic into infinities.
bool NoRadius(double r) { return !(std::fabs(r) >= 1e-10); }

double CubicAfter(double x0, double v, double a, double j, double dt)
{
    // A zero term over a finite time adds a zero, which changes at most the sign of a zero sum
    // (and Small makes that +0): most platforms run without jerk, and its division is the
    // slowest step of every query.
    double sum = x0 + v * dt;
    // Zero times an infinite dt is NaN, not zero, so the shortcut holds only for a finite dt.
    const bool finite = std::isfinite(dt);
    if (a != 0 || !finite)
        sum = sum + a * dt * dt / 2;
    if (j != 0 || !finite)
        sum = sum + j * dt * dt * dt / 6;
    return Small(sum);
}

// Turned angle of a radius over an arc of length s (0 for no radius).
double TurnedAngle(MotionModel& m, double r, double s)
{
    if (NoRadius(r))
        return 0.0;
    return m.ArcToAngle(0, r, s) - m.TurnSideOffset(r);
}

// Turns clockwise for positive h: (0, 1) with h = pi/2 becomes (1, 0). nx is held back because y
// still needs the old x.
void RotateHeading(double& x, double& y, double h)
{
    const double c = std::cos(h), s = std::sin(h);
    const double nx = x * c + y * s;
    y = -x * s + y * c;
    x = nx;
}

void RotatePitch(double& y, double& z, double p)
{
    const double c = std::cos(p), s = std::sin(p);
    const double ny = y * c - z * s;
    z = y * s + z * c;
    y = ny;
}

void RotateRoll(double& x, double& z, double r)
{
    const double c = std::cos(r), s = std::sin(r);
    const double nx = x * c - z * s;
    z = x * s + z * c;
    x = nx;
}

} // namespace

// Sets position and angles without calling Advance, so the motion before t is dropped. Velocities,
// accelerations and radii keep their values.
void MotionModel::Init(double t, const MotionInit& init)
{
    state.x = init.x;
    state.y = init.y;
    state.z = init.z;
    state.pathHeading = state.bodyHeading = BearingToMotionAngle(init.heading);
    state.pathPitch = state.bodyPitch = init.pitch * kRad;
    state.pathRoll = state.bodyRoll = init.roll * kRad;
    referenceTime = t;
    FillCache(t, state, bodyVelocity);
}

// Returns the state dt after referenceTime without changing state itself; ellipsePhaseNow is
// written as a by-product. Of the body motion only component 1 drives the path. The displacement
// is built in the path frame, bent by the pitch radius and then the heading radius, and turned
// into the world by the start heading; world velocity and acceleration are added unrotated.
MotionStateBlock MotionModel::StateAfter(double dt, double* phaseOut)
{
    if (phaseOut)
        *phaseOut = ellipsePhase;
    // Keeps repeated setter calls at one time exact: adding and removing 2 * kPi further down
    // could already change the last bits of a heading.
    if (dt == 0)
        return state;
    MotionStateBlock s = state;
    const double P = state.pathPitch, H = state.pathHeading;

    const double run = CubicAfter(0, bodyVelocity[1], bodyAcceleration[1], bodyJerk[1], dt);

    // Displacement in the path frame (lateral, forward, up), first over the pitch arc.
    double dx = 0, dy = run, dz = 0, dp = 0, d = run;
    const double rp = pathPitchRadius;
    if (!NoRadius(rp)) {
        // With rp = 100 and run = 157.08, dp is pi/2 and a is 0, so dy = 100 and dz = 100. With rp
        // = -100 the same run gives dy = 100 and dz = -100.
        dp = run / rp;
        const double a = ArcToAngle(0, rp, run);
        dy = std::fabs(rp) * std::cos(a);
        dz = rp + std::fabs(rp) * std::sin(a);
        // Horizontal length of the arc, the integral of cos(pitch) along it; the heading turn
        // below takes it as its distance.
        d = rp * (std::sin(P + dp) - std::sin(P));
    }
    if (P != 0)
        RotateVector(dx, dy, dz, 0, P, 0, false);

    double dh = 0;
    const double rh = pathHeadingRadius;
    const double b = ellipseAxis;
    if (!NoRadius(rh)) {
        const double L = b != 0 ? EllipsePerimeter(rh, b) : 0.0;
        if (b == 0 || !(L > 1e-10)) {
            // A positive radius turns left: rh = 100 and d = 157.08 give dx = -100, dy = 100 and
            // dh = pi/2.
            const double a = ArcToAngle(0, rh, d);
            dx = -rh - std::fabs(rh) * std::sin(a);
            dy = std::fabs(rh) * std::cos(a);
            dh = d / rh;
            // Through phaseOut this makes Advance store 0 in ellipsePhase, so a phase set earlier
            // does not outlast a stretch of circular motion.
            ellipsePhaseNow = 0;
        } else {
            const double f0 = ellipsePhase;
            double f1, g, dd;
            // dd is the distance counted from phase pi/2 for a negative radius and from -pi/2
            // otherwise, and the phase moves evenly with it. With rh > 0, f0 = 0 and d = L/4, dd
            // is L/2 and f1 is pi/2.
            if (rh < 0) {
                dd = d + (kPi / 2 - f0) * L / (2 * kPi);
                f1 = kPi / 2 - 2 * kPi * dd / L;
                g = f0 - kPi / 2;
            } else {
                dd = d + (kPi / 2 + f0) * L / (2 * kPi);
                f1 = 2 * kPi * dd / L - kPi / 2;
                g = f0 + kPi / 2;
            }
            // Offset between two points of the ellipse, turned by g so that the path leaves
            // forward: at f0 = 0 with rh > 0 it sets off towards -x, and g = pi/2 brings that to
            // +y.
            dx = std::fabs(rh) * (std::sin(f0) - std::sin(f1));
            dy = b * (std::cos(f1) - std::cos(f0));
            RotateVector(dx, dy, dz, g, 0, 0, false);
            dh = EllipseAngleAfter(0, rh, b, dd) - f0;
            ellipsePhaseNow = f1;
        }
        if (phaseOut)
            *phaseOut = ellipsePhaseNow;
    }

    // What RotateVector does for a heading alone.
    if (const double turn = kPi / 2 - H; turn != 0)
        RotateHeadingKept(dx, dy, turn);
    s.x = Small(s.x + dx + worldVelocity[0] * dt + worldAcceleration[0] * dt * dt / 2);
    s.y = Small(s.y + dy + worldVelocity[1] * dt + worldAcceleration[1] * dt * dt / 2);
    s.z = Small(s.z + dz + worldVelocity[2] * dt + worldAcceleration[2] * dt * dt / 2);

    s.pathPitch = P + dp;
    // The added full circle keeps a small right turn positive: H = 0.1 and dh = -0.3 give 6.083,
    // not -0.2.
    s.pathHeading = FastFmod(2 * kPi + H + dh, 2 * kPi);

    // The body angles follow the same run with their own radii, so a platform can point elsewhere
    // than it travels.
    const double rbp = bodyPitchRadius;
    double dbp = 0, db = run;
    if (!NoRadius(rbp)) {
        dbp = run / rbp;
        db = rbp * (std::sin(state.bodyPitch + dbp) - std::sin(state.bodyPitch));
    }
    const double dbh = TurnedAngle(*this, bodyHeadingRadius, db);
    const double dbr = TurnedAngle(*this, bodyRollRadius, db);
    s.bodyPitch = state.bodyPitch + dbp;
    s.bodyHeading = FastFmod(2 * kPi + state.bodyHeading + dbh, 2 * kPi);
    s.bodyRoll = FastFmod(2 * kPi + state.bodyRoll + dbr, 2 * kPi);
    return s;
}

// Remembers the sine and cosine of the last angle, keyed by its bit pattern, so a steady heading
// does not pay for them again. The key and both values must change together.
void MotionModel::RotateHeadingKept(double& x, double& y, double h)
{
    const uint64_t key = std::bit_cast<uint64_t>(h);
    if (key != m_turnKey) {
        m_turnCos = std::cos(h);
        m_turnSin = std::sin(h);
        m_turnKey = key;
    }
    const double c = m_turnCos, s = m_turnSin;
    const double nx = x * c + y * s;
    y = -x * s + y * c;
    x = nx;
}

double MotionModel::KeptBearing(double angle)
{
    const uint64_t key = std::bit_cast<uint64_t>(angle);
    if (key != m_bearingKey) {
        m_bearing = MotionAngleToBearing(angle);
        m_bearingKey = key;
    }
    return m_bearing;
}

// Same formula as in Advance, so a query at t and an Advance to t agree on the velocity.
void MotionModel::ExtrapolatedVelocity(double dt, double out[3]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = Small(bodyVelocity[i] + bodyAcceleration[i] * dt + bodyJerk[i] * dt * dt / 2);
}

// cacheTime vouches for all the other cache fields, so they are written together. Angles go in as
// degrees, ready for the getters, and the velocity is that of the body.
void MotionModel::FillCache(double t, const MotionStateBlock& s, const double velocity[3])
{
    cacheTime = t;
    cacheX = s.x;
    cacheY = s.y;
    cacheZ = s.z;
    cachePitch = s.bodyPitch * kDeg;
    cacheRoll = s.bodyRoll * kDeg;
    cacheHeading = KeptBearing(s.bodyHeading);
    for (int i = 0; i < 3; ++i)
        cacheVelocity[i] = velocity[i];
}

// The order matters: StateAfter needs the old velocities and each velocity needs the old
// acceleration, so position comes first and acceleration after velocity. With v = 2, a = 1 and dt
// = 4 the run is 16 and the new v is 6. Commands are not replayed here.
void MotionModel::Advance(double t)
{
    const double dt = t - referenceTime;
    double phase = ellipsePhase;
    state = StateAfter(dt, &phase);
    ellipsePhase = phase;
    for (int i = 0; i < 3; ++i) {
        bodyVelocity[i] =
            Small(bodyVelocity[i] + bodyAcceleration[i] * dt + bodyJerk[i] * dt * dt / 2);
        bodyAcceleration[i] = Small(bodyAcceleration[i] + bodyJerk[i] * dt);
        worldVelocity[i] = Small(worldVelocity[i] + worldAcceleration[i] * dt);
    }
    referenceTime = t;
    FillCache(t, state, bodyVelocity);
}

// Writes the cache as well as the state, because Advance has just set cacheTime to t and a query
// at t would otherwise return the old position. Other setters of cached values do the same.
void MotionModel::SetPosition(double t, double x, double y, double z)
{
    Advance(t);
    cacheX = state.x = x;
    cacheY = state.y = y;
    cacheZ = state.z = z;
}

// Turns the body and leaves the path direction alone. Pitch and roll are cached as given, so they
// read back at t without conversion error.
void MotionModel::SetObjAttitude(double t, double heading, double pitch, double roll)
{
    Advance(t);
    state.bodyHeading = BearingToMotionAngle(heading);
    state.bodyPitch = pitch * kRad;
    state.bodyRoll = roll * kRad;
    cacheHeading = MotionAngleToBearing(state.bodyHeading);
    cachePitch = pitch;
    cacheRoll = roll;
}

// Needs no cache writes: the cache holds body angles only, and GetMotionAttitude extrapolates on
// every call.
void MotionModel::SetMotionAttitude(double t, double heading, double pitch, double roll)
{
    Advance(t);
    state.pathHeading = BearingToMotionAngle(heading);
    state.pathPitch = pitch * kRad;
    state.pathRoll = roll * kRad;
}

void MotionModel::SetX(double t, double v)
{
    Advance(t);
    cacheX = state.x = v;
}

void MotionModel::SetY(double t, double v)
{
    Advance(t);
    cacheY = state.y = v;
}

void MotionModel::SetZ(double t, double v)
{
    Advance(t);
    cacheZ = state.z = v;
}

void MotionModel::SetH(double t, double bearing)
{
    Advance(t);
    state.pathHeading = state.bodyHeading = BearingToMotionAngle(bearing);
    cacheHeading = MotionAngleToBearing(state.bodyHeading);
}

void MotionModel::SetP(double t, double degrees)
{
    Advance(t);
    state.pathPitch = state.bodyPitch = degrees * kRad;
    cachePitch = degrees;
}

void MotionModel::SetObjP(double t, double degrees)
{
    Advance(t);
    state.bodyPitch = degrees * kRad;
    cachePitch = degrees;
}

void MotionModel::SetR(double t, double degrees)
{
    Advance(t);
    state.pathRoll = state.bodyRoll = degrees * kRad;
    cacheRoll = degrees;
}

void MotionModel::GetState(double t, MotionState& out)
{
    if (t != cacheTime) {
        // Must run before referenceTime is read: a command applied through a setter moves it by
        // way of Advance.
        ApplyCommands(t);
        const MotionStateBlock s = StateAfter(t - referenceTime);
        double v[3];
        ExtrapolatedVelocity(t - referenceTime, v);
        FillCache(t, s, v);
        // The values just cached, from the registers: reading the cache back in pairs right
        // after its stores one by one stalls each pass's first query of every platform.
        out.x = s.x;
        out.y = s.y;
        out.z = s.z;
        out.speed = v[1];
        out.heading = cacheHeading;
        out.pitch = s.bodyPitch * kDeg;
        out.roll = s.bodyRoll * kDeg;
        return;
    }
    out.x = cacheX;
    out.y = cacheY;
    out.z = cacheZ;
    out.speed = cacheVelocity[1];
    out.heading = cacheHeading;
    out.pitch = cachePitch;
    out.roll = cacheRoll;
}

// On a miss the result is returned without being cached, unlike in GetState. Null outputs are
// skipped.
void MotionModel::GetPosition(double t, double* x, double* y, double* z)
{
    double px = cacheX, py = cacheY, pz = cacheZ;
    if (t != cacheTime) {
        ApplyCommands(t);
        const MotionStateBlock s = StateAfter(t - referenceTime);
        px = s.x;
        py = s.y;
        pz = s.z;
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
    if (z)
        *z = pz;
}

void MotionModel::GetObjAttitude(double t, double* heading, double* pitch, double* roll)
{
    double h = cacheHeading, p = cachePitch, r = cacheRoll;
    if (t != cacheTime) {
        ApplyCommands(t);
        const MotionStateBlock s = StateAfter(t - referenceTime);
        h = MotionAngleToBearing(s.bodyHeading);
        p = s.bodyPitch * kDeg;
        r = s.bodyRoll * kDeg;
    }
    if (heading)
        *heading = h;
    if (pitch)
        *pitch = p;
    if (roll)
        *roll = r;
}

void MotionModel::GetMotionAttitude(double t, double* heading, double* pitch, double* roll)
{
    ApplyCommands(t);
    const MotionStateBlock s = StateAfter(t - referenceTime);
    if (heading)
        *heading = MotionAngleToBearing(s.pathHeading);
    if (pitch) {
        double p = s.pathPitch * kDeg;
        // StateAfter does not wrap pathPitch, so a long arc can pass half a circle; 350 is
        // reported as -10.
        if (p > 180)
            p -= 360;
        *pitch = p;
    }
    if (roll)
        *roll = s.pathRoll * kDeg;
}

double MotionModel::GetX(double t)
{
    double v;
    GetPosition(t, &v, nullptr, nullptr);
    return v;
}

double MotionModel::GetY(double t)
{
    double v;
    GetPosition(t, nullptr, &v, nullptr);
    return v;
}

double MotionModel::GetZ(double t)
{
    double v;
    GetPosition(t, nullptr, nullptr, &v);
    return v;
}

double MotionModel::GetHeading(double t)
{
    double v;
    GetObjAttitude(t, &v, nullptr, nullptr);
    return v;
}

double MotionModel::GetPitch(double t)
{
    double v;
    GetObjAttitude(t, nullptr, &v, nullptr);
    return v;
}

double MotionModel::GetRoll(double t)
{
    double v;
    GetObjAttitude(t, nullptr, nullptr, &v);
    return v;
}

double MotionModel::GetSpeed(double t)
{
    if (t == cacheTime)
        return cacheVelocity[1];
    ApplyCommands(t);
    double v[3];
    ExtrapolatedVelocity(t - referenceTime, v);
    return v[1];
}

void MotionModel::GetVelocityVector(double t, double out[4])
{
    ApplyCommands(t);
    const double dt = t - referenceTime;
    const MotionStateBlock s = StateAfter(dt);
    double v[3];
    ExtrapolatedVelocity(dt, v);
    // Taken before RotateVector overwrites v in place. out needs room for four values.
    out[3] = v[1];
    RotateVector(v[0], v[1], v[2], kPi / 2 - s.pathHeading, s.pathPitch, s.pathRoll, false);
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

void MotionModel::GetVelocity(double t, double* vx, double* vy, double* vz)
{
    double v[4];
    GetVelocityVector(t, v);
    if (vx)
        *vx = v[0];
    if (vy)
        *vy = v[1];
    if (vz)
        *vz = v[2];
}

void MotionModel::GetTurnRates(double t, double* heading, double* pitch, double* roll)
{
    // Comes first because it may replay commands that change the radii read below. A speed of 10
    // on a radius of 100 gives 0.1 radians, about 5.73 degrees, per unit of time.
    const double speed = GetSpeed(t);
    auto rate = [speed](double r) { return NoRadius(r) ? 0.0 : speed / r * kDeg; };
    if (heading)
        *heading = rate(bodyHeadingRadius);
    if (pitch)
        *pitch = rate(bodyPitchRadius);
    if (roll)
        *roll = rate(bodyRollRadius);
}

void MotionModel::SetBodyVelocity(double t, const double v[3])
{
    Advance(t);
    for (int i = 0; i < 3; ++i)
        cacheVelocity[i] = bodyVelocity[i] = v[i];
}

void MotionModel::SetVelX(double t, double v)
{
    Advance(t);
    worldVelocity[0] = v;
}

void MotionModel::SetVelY(double t, double v)
{
    Advance(t);
    worldVelocity[1] = v;
}

void MotionModel::SetVelZ(double t, double v)
{
    Advance(t);
    worldVelocity[2] = v;
}

void MotionModel::SetAbsVelX(double t, double v) { SetVelX(t, v); }
void MotionModel::SetAbsVelY(double t, double v) { SetVelY(t, v); }
void MotionModel::SetAbsVelZ(double t, double v) { SetVelZ(t, v); }

void MotionModel::SetAbsAccX(double t, double v)
{
    Advance(t);
    worldAcceleration[0] = v;
}

void MotionModel::SetAbsAccY(double t, double v)
{
    Advance(t);
    worldAcceleration[1] = v;
}

void MotionModel::SetAbsAccZ(double t, double v)
{
    Advance(t);
    worldAcceleration[2] = v;
}

void MotionModel::SetVel(double t, double v)
{
    Advance(t);
    cacheVelocity[1] = bodyVelocity[1] = v;
}

// The cached velocity stays right, as the new acceleration changes it only after t.
void MotionModel::SetAcc(double t, double v)
{
    Advance(t);
    bodyAcceleration[1] = v;
}

void MotionModel::SetAcc2(double t, double v)
{
    Advance(t);
    bodyJerk[1] = v;
}

// Adds the distance run in dt, divided by r, to a0: v = 5, dt = 4 and r = 10 turn by 2 radians.
// The result is not wrapped.
double MotionModel::TurnAngleAt(double dt, double a0, double r, double v, double a, double j)
{
    if (NoRadius(r) || dt == 0)
        return a0;
    return a0 + (v * dt + a * dt * dt / 2 + j * dt * dt * dt / 6) / r;
}

// Angle on the circle after an arc s. For r = 100 it starts at -pi/2, where the sine and cosine
// formulas in StateAfter give zero displacement.
double MotionModel::ArcToAngle(double, double r, double s)
{
    if (NoRadius(r))
        return TurnSideOffset(r);
    return s / r + TurnSideOffset(r);
}

double MotionModel::TurnSideOffset(double r) { return r >= 0 ? -kPi / 2 : kPi / 2; }

// Widens the radius with speed and mass: speed 5, mass 900, shapeFactorB 0.75 and r = 100 give 5 *
// 30 * 0.25 + 100 = 137.5. The speed is the one at referenceTime, not extrapolated.
double MotionModel::EffectiveTurnRadius(double r)
{
    const double m = mass > 0 ? mass : 0.0;
    return std::fabs(bodyVelocity[1]) * std::sqrt(m) * (1 - shapeFactorB) + std::fabs(r);
}

// Ramanujan's approximation, exact for a circle, where h is 0. Half axes 3 and 1 give h = 0.25 and
// about 13.365.
double MotionModel::EllipsePerimeter(double a, double b)
{
    const double sum = std::fabs(a) + b;
    if (NoRadius(sum))
        return 0.0;
    const double c = (std::fabs(a) - b) / sum;
    const double h = c * c;
    const double root = 4 - 3 * h;
    return kPi * sum * (1 + 3 * h / (10 + std::sqrt(root > 0 ? root : 0.0)));
}

// Phase after a distance d counted from the start phase, so a quarter of the perimeter gives 0 for
// either sign of r. A vanishing perimeter returns the start phase.
double MotionModel::EllipseAngleAfter(double, double r, double b, double d)
{
    const double P = EllipsePerimeter(r, b);
    if (!(P > 1e-10))
        return r >= 0 ? -kPi / 2 : kPi / 2;
    return r >= 0 ? 2 * kPi * d / P - kPi / 2 : kPi / 2 - 2 * kPi * d / P;
}

void MotionModel::SetEllipseAxis(double t, double v)
{
    Advance(t);
    ellipseAxis = v;
}

double MotionModel::GetEllipseAxis(double t)
{
    ApplyCommands(t);
    return ellipseAxis;
}

// The phase is stored in radians as given, and the next stretch of an elliptic path starts from
// it.
void MotionModel::SetEllipseOrient(double t, double v)
{
    Advance(t);
    ellipsePhase = v;
}

// Bends the path travelled, while SetObjHeadRad turns only the body. A radius of 0 means straight
// on.
void MotionModel::SetHeadRad(double t, double v)
{
    Advance(t);
    pathHeadingRadius = v;
}

void MotionModel::SetObjHeadRad(double t, double v)
{
    Advance(t);
    bodyHeadingRadius = v;
}

void MotionModel::SetPitchRad(double t, double v)
{
    Advance(t);
    pathPitchRadius = v;
}

void MotionModel::SetObjPitchRad(double t, double v)
{
    Advance(t);
    bodyPitchRadius = v;
}

void MotionModel::SetRollRad(double t, double v)
{
    Advance(t);
    pathRollRadius = v;
}

void MotionModel::SetObjRollRad(double t, double v)
{
    Advance(t);
    bodyRollRadius = v;
}

// Applies roll, pitch and heading in that order. The inverse takes the negated angles in reverse
// order, as rotations about different axes do not commute, and so undoes a forward call with the
// same angles.
void MotionModel::RotateVector(double& x, double& y, double& z, double heading, double pitch, double roll,
                               bool inverse)
{
    if (!inverse) {
        if (roll != 0)
            RotateRoll(x, z, roll);
        if (pitch != 0)
            RotatePitch(y, z, pitch);
        if (heading != 0)
            RotateHeading(x, y, heading);
    } else {
        if (heading != 0)
            RotateHeading(x, y, -heading);
        if (pitch != 0)
            RotatePitch(y, z, -pitch);
        if (roll != 0)
            RotateRoll(x, z, -roll);
    }
}

double MotionModel::ArcOffset(double a0, double a1, double r, double direction)
{
    if (a0 == a1)
        return 0.0;
    // The sign of r picks the side offset, and with it the sign of the result. With r = 100 and
    // direction 1, going from 0 to pi/2 or back gives 100; with direction -1, going from 0 to pi/2
    // gives -100.
    if ((a0 > a1 && direction >= 0) || (a0 < a1 && direction < 0))
        r = -r;
    const double o = TurnSideOffset(r);
    return std::fabs(r) * (std::sin(a1 + o) - std::sin(a0 + o));
}
