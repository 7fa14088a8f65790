// Sensor mounts: curves, mount position, beams, errors, masking and the detection tests.
#include "simshared/SensorBase.h"

#include <algorithm>
#include <cmath>

#include "Utils/FastMath.h"
#include "Utils/RandomGenerator.h"
#include "platform/ByteIO.h"
#include "platform/NumericCast.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/RecordWriter.h"

namespace {

// Computes what a mounted sensor picks up of a target or of another sensor's emissions, and saves
// and restores that sensor. Init fills the settings from a database record; UpdatePosition then
// turns the carrying platform's motion into the position, pointing angles and horizon range that
// Detect and InterceptEmitter read, so it has to run after each move and before those tests. Both
// tests reject on cheap geometry first, then weigh a level against noise, and write a measurement
// only on success. Piecewise linear curves supply reach and error sizes by range. Terrain and
// random numbers come from optional services, and each use copes with their absence.
constexpr double kTan60 = 1.7320508075688772;
constexpr double kTan30 = 0.5773502691896257;
constexpr double kSurfaceDepth = 166.0;
constexpr double kGroundClearance = 30.48;
// Centres and common half width of two bands of range in which Detect adds a bonus. The bonus is
// greatest at the centre and falls in a straight line to nothing 1000 either side.
constexpr double kZone1 = 54864.0, kZone2 = 109728.0, kZoneHalfWidth = 1000.0;

// Levels taken as bytes saturate rather than wrap; a level that is not a number is none.
int Byte(double v)
{
    // Written as !(v > 0) so that a NaN, which fails every comparison, takes the 0 branch and
    // never reaches the cast.
    return !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<int>(v);
}

// A logarithm of a term under 1 counts as of 1.
double Log10AtLeast1(double v)
{
    const int64_t t = platform::ToInt64(v);
    return t < 1 ? 0.0 : std::log10(static_cast<double>(t));
}

// Reverberation of a ring at the given reach: the share of the level inside the ring.
double Ring(double reach, double range, double level)
{
    // The ring peaks at reach * tan 60 and fades linearly to 0 at a distance w on either side.
    // With reach 100 and level 5 the peak is at 173.2 and w is 115.5, so a range of 115.5 gives
    // 2.5 and anything under 57.7 or over 288.7 gives 0. A reach of 0 makes w 0, and the strict d
    // < w then also keeps the division from running.
    const double a = reach * kTan60;
    const double w = a - reach * kTan30;
    const double d = std::fabs(range - a);
    return d < w ? (w - d) * level / w : 0.0;
}

} // namespace

void SensorCurve::AddPoint(uint32_t range, uint32_t value)
{
    // A full curve silently ignores further points, so the arrays are never written past their
    // end.
    if (count < 0 || count >= kMaxPoints)
        return;
    ranges[count] = range;
    values[count] = value;
    ++count;
}

// Stretches the curve along its range axis only; values stay. Ranges are cut to whole numbers, so
// repeated scaling loses a little each time. InterceptEmitter therefore scales a fresh copy.
void SensorCurve::ScaleRanges(double factor)
{
    for (int i = 0; i < count && i < kMaxPoints; ++i)
        ranges[i] = platform::ToUInt32(std::trunc(ranges[i] * factor));
}

// Reads the curve at x, taking the ranges to be in ascending order. An empty curve gives 0, which
// callers treat as no error at all. With points (10000, 3) and (15000, 5), 5000 gives 1, 12500
// gives 4 and 20000 gives 5.
int32_t SensorCurve::Lookup(double x) const
{
    const int n = std::clamp(count, 0, kMaxPoints);
    if (n == 0)
        return 0;
    if (x >= ranges[n - 1])
        return static_cast<int32_t>(values[n - 1]);
    // Below the first point the curve runs in a straight line from the origin, so 5000 against a
    // first point of (10000, 3) gives 1.5, cut to 1.
    if (x < ranges[0])
        return ranges[0] == 0 ? 0 : platform::ToInt32(std::trunc(x * values[0] / ranges[0]));
    for (int i = 0; i + 1 < n; ++i) {
        if (!(x < ranges[i + 1]))
            continue;
        const double r0 = ranges[i], r1 = ranges[i + 1];
        if (r1 == r0)
            return static_cast<int32_t>(values[i + 1]);
        // The values are unsigned; taking the difference as doubles lets a falling curve give a
        // negative slope instead of wrapping.
        const double v0 = values[i], v1 = values[i + 1];
        return platform::ToInt32(std::trunc((v1 - v0) * (x - r0) / (r1 - r0) + v0));
    }
    // Only an x that is not a number gets this far: any smaller than the last range has matched a
    // pair above.
    return static_cast<int32_t>(values[n - 1]);
}

void SensorCurve::Save(uint8_t out[kSaveBytes]) const
{
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            *out++ = static_cast<uint8_t>(v >> (8 * i));
    };
    // The count comes first, then every range slot, then every value slot, used or not, so the
    // block has the same size for any count. Restore reads in this order.
    put(static_cast<uint32_t>(count));
    for (uint32_t r : ranges)
        put(r);
    for (uint32_t v : values)
        put(v);
}

bool SensorCurve::Restore(const uint8_t in[kSaveBytes])
{
    platform::ByteReader r(in, kSaveBytes);
    const int32_t n = r.I32();
    // Checked before anything is assigned, so a bad count leaves the curve as it was.
    if (n < 0 || n > kMaxPoints)
        return false;
    count = n;
    for (uint32_t& v : ranges)
        v = r.U32();
    for (uint32_t& v : values)
        v = r.U32();
    return true;
}

void SensorBase::Init(int32_t idx, const SensorRecord* r)
{
    index = idx;
    for (double& v : mountOffset)
        v = 0;
    mountBearing = mountElevation = 0;
    on = damaged = 0;
    // Without a record only the index, the mount and the on and damaged states are reset; kind,
    // flags and curves keep what they held.
    if (!r)
        return;
    kind = r->kind;
    capabilityFlags = (r->flags >> 13) & 0x7F;
    // Record bits 3-12 move to their operating places; 0x008 and 0x020 never come from a record.
    static const uint32_t kMoves[][2] = {{0x8, kAspectLoss}, {0x10, 0x40},  {0x20, 0x80},    {0x40, kOwnNoise},
                                         {0x80, kTerrain},   {0x100, kHorizon}, {0x400, kFixedPosition},
                                         {0x800, 0x1000},    {0x1000, kMirroredArc}};
    // The lowest three bits keep their places. Plain assignment here drops flags left from an
    // earlier Init before the moved ones are added.
    operatingFlags = r->flags & 0x7;
    for (const auto& m : kMoves)
        if (r->flags & m[0])
            operatingFlags |= m[1];
    rangeCurve.Clear();
    for (int i = 0; i < SensorCurve::kMaxPoints; ++i)
        if (r->curveRanges[i] != 0 || r->curveValues[i] != 0)
            rangeCurve.AddPoint(static_cast<uint32_t>(r->curveRanges[i]), static_cast<uint32_t>(r->curveValues[i]));
    bearingErrorCurve.Clear();
    rangeErrorCurve.Clear();
    // Two points make each error curve. Class 1 gives bearing errors of 3 at 10000 and 5 at 15000,
    // and range errors of 400 and 1500 at the same ranges. Class 0 leaves both curves empty, so no
    // error is applied.
    if (const int v = r->accuracyClass; v != 0) {
        const auto b = static_cast<uint32_t>(v * 10000), c = static_cast<uint32_t>(v * 15000);
        bearingErrorCurve.AddPoint(b, static_cast<uint32_t>(4 - v));
        bearingErrorCurve.AddPoint(c, static_cast<uint32_t>(6 - v));
        rangeErrorCurve.AddPoint(b, static_cast<uint32_t>(v * 400));
        rangeErrorCurve.AddPoint(c, static_cast<uint32_t>(v * 1500));
    }
    interceptKind = r->interceptKind;
    maxTargetHeight = r->bandTop;
    minTargetHeight = r->bandBottom;
    lowFrequency = r->lowFrequency;
    highFrequency = r->highFrequency;
    arcHalfWidth = r->arcHalfWidth;
    // Beam and mount numbers that are not finite become 0. Otherwise they would spread into the
    // position, and Restore would refuse the saved sensor.
    beamWidth = std::isfinite(r->beamWidth) ? r->beamWidth : 0.0;
    beamStep = std::isfinite(r->secondBeam) ? r->secondBeam : 0.0;
    mountOffset[0] = std::isfinite(r->mountX) ? r->mountX : 0.0;
    mountOffset[1] = std::isfinite(r->mountY) ? r->mountY : 0.0;
    mountOffset[2] = std::isfinite(r->mountZ) ? r->mountZ : 0.0;
    mountBearing = r->mountBearing;
    maxOwnSpeed = r->maxOwnSpeed * kKnotsToMetresPerSecond;
    thresholdOffset = r->thresholdOffset;
}

void SensorBase::UpdatePosition(const MotionState& s)
{
    double x = mountOffset[0], y = mountOffset[1], z = mountOffset[2];
    RotatePoint(x, y, z, s.heading, s.pitch, 0.0, false);
    position[0] = s.x + x;
    position[1] = s.y + y;
    position[2] = s.z + z;
    // For a mirrored arc the mount angles are left out here, because Detect applies the mount
    // bearing itself, once to each side. Adding it here as well would count it twice.
    if (operatingFlags & kMirroredArc) {
        pointingAzimuth = s.heading;
        pointingElevation = s.pitch;
    } else {
        pointingAzimuth = mountBearing + s.heading;
        pointingElevation = mountElevation + s.pitch;
    }
    speed = s.speed;
    horizonRange = platform::ToInt32(HorizonRange(position[2]));
}

// Replaces an exact bearing by the middle of the beam it falls in, which limits how finely the
// sensor can tell directions. A beamStep equal to beamWidth means beams of equal width; any other
// positive beamStep selects beams that widen away from the mount.
double SensorBase::BeamBearing(double b) const
{
    const double w = beamWidth;
    if (!(w > 0) || !(beamStep > 0))
        return b; // no beams: all round
    const double rel = AngleDiff(mountBearing, b);
    double out;
    if (w == beamStep) {
        if (rel >= 0) {
            // With the mount at 0 and beams 10 wide, 47 loses its remainder 7 and gains half a
            // beam, giving 45. On the other side, -47 becomes -45 and is returned as 315.
            out = mountBearing + rel - std::fmod(rel, w) + w / 2;
            if (out >= 360)
                out -= 360;
        } else {
            out = mountBearing - std::fabs(rel) + std::fmod(std::fabs(rel), w) - w / 2;
            if (out < 0)
                out += 360;
        }
        return out;
    }
    // Widening beams, from the mount outward on the target's side.
    const double arc = arcHalfWidth > 0 ? arcHalfWidth : 180.0;
    double f = 0, c = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        // Each beam is wider the further out it starts, up to twice w at the edge of the arc. With
        // w 10 and arc 60 the first spans 0 to 10 and the second 10 to 21.67, so a target 12 off
        // the mount reads 15.83. The guard bounds the walk when w is tiny beside the arc.
        const double step = w + w * std::fabs(f) / arc;
        if (rel > 0) {
            c = f + step / 2;
            f += step;
        } else {
            c = f - step / 2;
            f -= step;
        }
        if (std::fabs(AngleDiff(c, rel)) <= step / 2 || std::fabs(f) >= arc)
            break;
    }
    c = std::clamp(c, -arc, arc);
    out = std::fmod(mountBearing + c, 360.0);
    return out < 0 ? out + 360 : out;
}

double SensorBase::Random(double x) const
{
    return services.random ? services.random->Uniform() * x : 0.0;
}

void SensorBase::ApplyBearingError(double* bearing, double* range) const
{
    if (bearing && range) {
        // The bearing error depends on range, so it is looked up before the range itself is
        // disturbed below. The shift is -e plus a draw scaled to 2e. Adding 360 before fmod keeps
        // small bearings positive: bearing 1 with e 3 and a draw of 0 becomes 358.
        const double e = bearingErrorCurve.Lookup(*range);
        if (e != 0) {
            const double b = std::fmod(*bearing - e + Random(2 * e) + 360, 360.0);
            *bearing = b < 0 ? b + 360 : b;
        }
    }
    if (range) {
        const double e = rangeErrorCurve.Lookup(*range);
        if (e != 0)
            *range += Random(2 * e) - e;
    }
}

// Walks from the first point towards the second in level steps of 400 and reports masking at the
// first sample where the line is below the ground. For points 1000 apart with heights 100 and 0,
// it samples heights 60 and 20 at 400 and 800. Points under 400 apart are never masked, and a
// sample without a terrain answer does not mask.
bool SensorBase::TerrainMasks(double x0, double y0, double z0, double x1, double y1, double z1) const
{
    const double d = Range2D(x0 - x1, y0 - y1);
    const double n = d * 0.0025;
    if (!services.terrain || !(n >= 1))
        return false;
    const double dz = (z1 - z0) * 400 / d;
    const double b = std::round(BearingTo(x1 - x0, y1 - y0));
    const double sx = TableSin(b) * 400, sy = TableCos(b) * 400;
    double x = x0, y = y0, z = z0;
    const int64_t steps = platform::ToInt64(n);
    for (int64_t i = 0; i < steps; ++i) {
        x += sx;
        y += sy;
        z += dz;
        double h;
        if (services.terrain->GetTerrainAtDefault(x, y, &h, 1) && z < h)
            return true;
    }
    return false;
}

// Sets the target's heading against the line from the target to this sensor, not the reverse.
double SensorBase::AspectAngle(const SensorTarget& t) const
{
    return AngleOffLine(position[0] - t.state.x, position[1] - t.state.y, t.state.heading);
}

double SensorBase::ElevationUnder(double x, double y) const
{
    double h = 0;
    if (!services.terrain || !services.terrain->GetTerrainAt(x, y, 1, &h, nullptr, nullptr, nullptr))
        return 0;
    return h;
}

// Tests run in the order box, horizon, arc, level against noise, then terrain. Every rejection
// comes before the first write to out and the first random draw, so a missed target leaves out
// untouched and does not advance the generator.
bool SensorBase::Detect(const SensorOcean& ocean, int ownNoise, const SensorTarget& target, bool wantStrength,
                        SensorMeasure& out) const
{
    const MotionState& t = target.state;
    const double dx = t.x - position[0], dy = t.y - position[1], dz = t.z - position[2];
    if (!rangeCurve.InRange(std::fabs(dx)) || !rangeCurve.InRange(std::fabs(dy)) || !rangeCurve.InRange(std::fabs(dz)))
        return false;
    const double R = Range3D(dx, dy, dz);
    if ((operatingFlags & kHorizon) && R > static_cast<double>(horizonRange) + target.horizon)
        return false;
    const double B = BearingTo(dx, dy);
    if (arcHalfWidth > 0) {
        const bool mirrored = operatingFlags & kMirroredArc;
        // A mirrored arc covers two sectors, one each side of the heading. With heading 350 and
        // mount bearing 30 the centres are 20 and 320, and the target needs to lie in just one of
        // them.
        double centre = mirrored ? std::fmod(mountBearing + pointingAzimuth + 360, 360.0) : pointingAzimuth;
        if (std::fabs(AngleDiff(centre, B)) > arcHalfWidth) {
            if (!mirrored)
                return false;
            centre = std::fmod(pointingAzimuth - mountBearing + 360, 360.0);
            if (std::fabs(AngleDiff(centre, B)) > arcHalfWidth)
                return false;
        }
        const double e = BearingTo(dz, R);
        const double up = mirrored ? std::fmod(mountElevation + pointingElevation + 360, 360.0) : pointingElevation;
        if (std::fabs(AngleDiff(up, e)) > arcHalfWidth)
            return false;
    }
    const int ambient = Byte(ocean.ambient), seaState = Byte(ocean.seaState);
    int a = ambient;
    if (operatingFlags & kSeaStateAmbient) {
        // Sea state counts in full at the surface, fades with the square of closeness to it, and
        // is gone at 166. With ambient 40 and sea state 4 the level is 60 at the surface and 45 at
        // 83.
        const double f = (kSurfaceDepth - std::min(std::fabs(position[2]), kSurfaceDepth)) / kSurfaceDepth;
        a = std::min(Byte(std::trunc(ambient + seaState * f * f * 5)), 100);
    }
    double N = 0;
    if (operatingFlags & kPropagation)
        N = a;
    if (operatingFlags & kOwnNoise)
        N = std::min(a + Byte(ownNoise), 100);
    if ((operatingFlags & kTerrain) && services.terrain) {
        double h = 0, ice = 0;
        if (services.terrain->GetTerrainAt(t.x, t.y, 1, &h, &ice, nullptr, nullptr)) {
            // Kind 1 gets noise added from two rings, one for the sensor's height over the bottom
            // and one for its distance from the surface. Other kinds instead lose a target less
            // than 30.48 above ground that is not below zero.
            if (kind == 1) {
                const double level = 8.0 - 2.0 * ocean.lossFactor;
                N = std::trunc(std::min(N + Ring(std::fabs(position[2] - h), R, level), 100.0));
                const double zs = std::fabs(position[2]);
                double ks;
                if (ice != 0) {
                    // Under ice the ring is twice as wide and twice as loud.
                    const double a2 = zs * kTan60, w2 = 2 * (a2 - zs * kTan30), d2 = std::fabs(R - a2);
                    ks = d2 < w2 ? 2 * (w2 - d2) * 5 / w2 : 0.0;
                } else {
                    ks = Ring(zs, R, 5.0);
                }
                N = std::trunc(std::min(N + ks, 100.0));
            } else if (h >= 0 && t.z - h < kGroundClearance) {
                return false;
            }
        }
    }
    int S0 = Byte(static_cast<double>(Byte(target.signature)) + Byte(target.noise));
    const double A = AspectAngle(target);
    int resultValue;
    if (operatingFlags & kPropagation) {
        const double hs = ElevationUnder(position[0], position[1]);
        const double L = ocean.layerDepth;
        double R2 = R;
        const double sz = position[2];
        // Range used for loss doubles when the layer lies between sensor and target, and again for
        // kind 1, so 5000 can count as 20000. R itself stays unchanged for the rings and error
        // curves.
        if ((sz > L && t.z < L) || (sz < L && t.z > L))
            R2 *= 2;
        if (kind == 1)
            R2 *= 2;
        double G = 0;
        if (operatingFlags & kAspectLoss)
            G = 10 * (1 - A / 90);
        else if (operatingFlags & kAspectLossFront)
            G = A < 90 ? 10 * (1 - A / 90) : 0;
        double P;
        // With the sensor above the layer, or a bottom nearer than the loss range, loss grows half
        // as fast with range. The depth used is the layer if the bottom lies below it, else the
        // bottom. A depth of 200 and range 10000 give 5 * (2 + 4) = 30, against 40 by the other
        // formula.
        if ((L != 0 && sz > L) || std::fabs(hs) < R2) {
            const double D = (L != 0 && sz > L && hs < L) ? L : hs;
            P = 5 * (Log10AtLeast1(std::fabs(D * 0.5)) + Log10AtLeast1(R2));
        } else {
            P = 10 * Log10AtLeast1(R2);
        }
        double Kbb = 0, At = 0, C1 = 0, C2 = 0;
        if (kind == 7 || kind == 1) {
            Kbb = Ring(std::fabs(sz - hs) + std::fabs(t.z - hs), R, 8.0 - 2.0 * ocean.lossFactor);
            if (ocean.propagationType == 1)
                At = std::min(ocean.lossFactor * R2 * 0.001, 30.0);
        }
        if (kind == 7 && ocean.propagationType == 2) {
            const double e1 = std::fabs(R - kZone1), e2 = std::fabs(R - kZone2);
            C1 = e1 < kZoneHalfWidth ? (kZoneHalfWidth - e1) * 0.02 : 0;
            C2 = e2 < kZoneHalfWidth ? (kZoneHalfWidth - e2) * 0.015 : 0;
        }
        const double T = N > -static_cast<double>(thresholdOffset) ? Byte(N + thresholdOffset) : 0;
        const double E = S0 - G - P - At + C2 + C1 + Kbb;
        // Either way the level must reach the threshold; the flag only selects what is reported. A
        // level of 62.7 against a threshold of 50 gives 62 with wantStrength and 12 without.
        if (wantStrength) {
            if (E < T)
                return false;
            resultValue = platform::ToInt32(std::trunc(E));
        } else {
            if (E - T < 0)
                return false;
            resultValue = platform::ToInt32(std::trunc(E - T));
        }
    } else {
        // Without propagation the aspect scales the level instead of being subtracted: 100 at
        // angle 30 becomes 50, held up by the 0.5 floor. The curve then gives the level needed at
        // this range.
        if (operatingFlags & kAspectLoss)
            S0 = platform::ToInt32(std::trunc(S0 * std::max(A / 90, 0.5)));
        else if ((operatingFlags & kAspectLossFront) && A < 90)
            S0 = platform::ToInt32(std::trunc(S0 * std::max(A / 90, 0.25)));
        const int64_t Lr = rangeCurve.Lookup(R);
        if (wantStrength) {
            if (S0 < Lr)
                return false;
            resultValue = static_cast<int32_t>(S0 - Lr);
        } else {
            if (S0 < Lr + N)
                return false;
            resultValue = platform::ToInt32(S0 - Lr - N);
        }
    }
    // Left until last because it may query the terrain once for every 400 of distance.
    if (TerrainMasks(position[0], position[1], position[2], t.x, t.y, t.z))
        return false;
    if (capabilityFlags & kBearing) {
        out.bearing = BeamBearing(B);
        if (const double e = bearingErrorCurve.Lookup(R); e != 0) {
            const double b = std::fmod(out.bearing - e + Random(2 * e) + 360, 360.0);
            out.bearing = b < 0 ? b + 360 : b;
        }
    }
    if (capabilityFlags & kRange) {
        // A sensor that also reports height gives the horizontal distance, others the slant range.
        // Offsets 3000, 4000 and 12000 give 5000 or 13000.
        out.range = (capabilityFlags & kHeight) ? Range2D(dx, dy) : R;
        if (const double e = rangeErrorCurve.Lookup(R); e != 0)
            out.range += Random(2 * e) - e;
    }
    if ((capabilityFlags & kHeight) && (capabilityFlags & kRange))
        out.height = t.z;
    // Without a measured course the target is reported as heading straight at the sensor: bearing
    // 270 gives course 90.
    out.course = (capabilityFlags & kCourse) ? t.heading : std::fmod(B + 180, 360.0);
    out.speed = (capabilityFlags & kSpeed) ? t.speed : 0.0;
    out.strength = resultValue;
    return true;
}

bool SensorBase::InterceptEmitter(const SensorBase& emitter, int sensitivity, const SensorOcean& ocean, int ownNoise,
                                  int emitterHorizon, SensorMeasure& out) const
{
    // The emitter's reach, scaled by this sensor's sensitivity; this sensor's own curve stays.
    SensorCurve reach = emitter.rangeCurve;
    reach.ScaleRanges(sensitivity * 0.01);
    const double dx = emitter.position[0] - position[0], dy = emitter.position[1] - position[1],
                 dz = emitter.position[2] - position[2];
    if (!reach.InRange(std::fabs(dx)) || !reach.InRange(std::fabs(dy)) || !reach.InRange(std::fabs(dz)))
        return false;
    const double R = Range3D(dx, dy, dz);
    if ((operatingFlags & kHorizon) && R > static_cast<double>(horizonRange) + emitterHorizon)
        return false;
    int a = Byte(ocean.ambient);
    if (operatingFlags & kSeaStateAmbient) {
        const double f = (kSurfaceDepth - std::min(std::fabs(position[2]), kSurfaceDepth)) / kSurfaceDepth;
        a = Byte(std::trunc(a + Byte(ocean.seaState) * f * f * 10));
    }
    int N = a;
    if (operatingFlags & kOwnNoise)
        N = std::min(a + Byte(ownNoise), 100);
    if ((operatingFlags & kTerrain) && services.terrain) {
        const double g = services.terrain->GetGroundHeight(emitter.position[0], emitter.position[1]);
        if (g >= 0 && emitter.position[2] - g < kGroundClearance)
            return false;
    }
    // The scaled curve is read as a loss from 100, so a lookup of 25 leaves 75. A layer between
    // the two sensors then halves that to 37.
    int S = Byte(100.0 - reach.Lookup(R));
    if (operatingFlags & kPropagation) {
        const double L = ocean.layerDepth, z0 = position[2], z1 = emitter.position[2];
        if ((L > z0 && L < z1) || (L < z0 && L > z1))
            S >>= 1;
    }
    if (S < N)
        return false;
    out.strength = std::min(S - N, 100);
    // Bearing is reduced to a beam, but neither error curve is applied here. Fields of out that
    // are not assigned keep the caller's values.
    if (capabilityFlags & kBearing)
        out.bearing = BeamBearing(BearingTo(dx, dy));
    if (capabilityFlags & kRange)
        out.range = (capabilityFlags & kHeight) ? Range2D(dx, dy) : R;
    return true;
}

// Writes a fixed layout of 190 bytes plus three curve blocks. The literal zeros hold places that
// Restore reads into its reserved variable, so the order, widths and gaps must change in both
// methods together.
bool SensorBase::Save(SaveStreamInterface& stream) const
{
    RecordWriter w(stream);
    w.I32(index);
    w.I32(kind);
    w.U32(capabilityFlags);
    w.U32(operatingFlags);
    for (const SensorCurve* c : {&rangeCurve, &bearingErrorCurve, &rangeErrorCurve}) {
        uint8_t block[SensorCurve::kSaveBytes];
        c->Save(block);
        w.Raw(block, sizeof block);
    }
    for (int32_t v : {interceptKind, maxTargetHeight, minTargetHeight, lowFrequency, highFrequency})
        w.I32(v);
    for (double v : {arcHalfWidth, beamWidth, beamStep, mountOffset[0], mountOffset[1], mountOffset[2], 0.0,
                     mountBearing, mountElevation, 0.0, maxOwnSpeed})
        w.F64(v);
    w.I32(thresholdOffset);
    w.U8(on);
    w.U8(damaged);
    for (double v : {position[0], position[1], position[2], speed, pointingAzimuth, pointingElevation, 0.0})
        w.F64(v);
    w.I32(horizonRange);
    return w.Flush();
}

bool SensorBase::Restore(SaveStreamInterface& stream)
{
    uint8_t image[kSaveBytes];
    if (stream.Read(image, kSaveBytes) != 1)
        return false;
    platform::ByteReader r(image, kSaveBytes);
    // Everything is read into a temporary sensor, so an image that is refused at any point leaves
    // this one unchanged, although the stream has already moved on.
    SensorBase b;
    b.index = r.I32();
    b.kind = r.I32();
    b.capabilityFlags = r.U32();
    b.operatingFlags = r.U32();
    for (SensorCurve* c : {&b.rangeCurve, &b.bearingErrorCurve, &b.rangeErrorCurve})
        if (!c->Restore(r.Take(SensorCurve::kSaveBytes)))
            return false;
    for (int32_t* v : {&b.interceptKind, &b.maxTargetHeight, &b.minTargetHeight, &b.lowFrequency, &b.highFrequency})
        *v = r.I32();
    double reserved;
    for (double* v : {&b.arcHalfWidth, &b.beamWidth, &b.beamStep, &b.mountOffset[0], &b.mountOffset[1],
                      &b.mountOffset[2], &reserved, &b.mountBearing, &b.mountElevation, &reserved, &b.maxOwnSpeed})
        if (!std::isfinite(*v = r.F64()))
            return false;
    b.thresholdOffset = r.I32();
    b.on = r.U8();
    b.damaged = r.U8();
    for (double* v : {&b.position[0], &b.position[1], &b.position[2], &b.speed, &b.pointingAzimuth,
                      &b.pointingElevation, &reserved})
        if (!std::isfinite(*v = r.F64()))
            return false;
    b.horizonRange = r.I32();
    if (!r.Ok())
        return false;
    // The services are not part of the image; without this line the assignment would replace the
    // live ones with those of the temporary.
    b.services = services;
    SensorBase::operator=(b);
    return true;
}

int RadiatedNoiseLevel(double speed, double quiet, bool cavitating, int a, int b, RandomGenerator* random)
{
    auto draw = [random](double x) { return random ? random->Uniform() * x : 0.0; };
    const int base = Byte(a) + Byte(b);
    double level = base;
    if (cavitating) {
        level = base + std::trunc(draw(10)) + 30;
    } else if (speed > quiet) {
        // The rise above the quiet speed reaches its full size at 25 over it. At 10 over, f is 0.4
        // and its square 0.16, so 2.4 plus a draw scaled to 0.8 is added before cutting to a whole
        // number. Cavitation takes precedence at any speed and adds at least 30.
        const double f = std::min((speed - quiet) * 0.04, 1.0);
        level = base + std::trunc(draw(5 * f * f) + 15 * f * f);
    }
    return Byte(level);
}
