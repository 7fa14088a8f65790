// The engine's motion controller of a platform (construction, accessors, first orders) and the
// model that mirrors its commands to the game.
#include "engine/platforms/PlatformMotion.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/MessagesToGame.h"
#include "simshared/RecordWriter.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/EngineServices.h"
#include "simshared/NavMath.h"
#include "platform/ByteIO.h"

namespace {
// Floor for the divisors below, and the size under which a host's height counts as zero.
constexpr double kSmall = 1e-10;
constexpr double kPi = 3.14159265358979323846;
} // namespace

EngineMotionModel::EngineMotionModel(SimPlatform& platform) : MotionModel(3, 0.0, nullptr), owner(platform) {}

bool EngineMotionModel::MirrorsNow() const
{
    return mirroring && owner.announced;
}

// The base model cancels first, so only a cancel that changed something is sent. The cancelled
// channel's number travels in the value argument, and -1.0 stands for no duration.
bool EngineMotionModel::CancelChannel(int channel, double t)
{
    const bool changed = MotionModel::CancelChannel(channel, t);
    if (changed && mirroring)
        SendMotionCommand(owner, t, -1.0, MotionChannel::Inval, channel);
    return changed;
}

// The send comes before the base model stores the command, so that the stored copy already carries
// its sent mark and ApplyCommands does not send it twice. A command that stays unsent raises the
// flag which makes ApplyCommands look for it later.
void EngineMotionModel::ScheduleCommand(double t, double duration, int channel, double value, bool sent)
{
    if (MirrorsNow()) {
        SendMotionCommand(owner, t, duration, channel, value);
        sent = true;
    }
    if (!sent)
        m_mayHoldUnsent = true;
    MotionModel::ScheduleCommand(t, duration, channel, value, sent);
}

// Commands scheduled before the game knew the platform are caught up here, on the first apply
// after MirrorsNow turns true. Without the flag each state read would walk all the channels.
void EngineMotionModel::ApplyCommands(double t)
{
    if (m_mayHoldUnsent && MirrorsNow()) {
        bool unsent = false;
        for (int channel = 0; channel < MotionChannel::kCount; ++channel) {
            bool mirrored = false;
            for (MotionCommand& c : commands[channel]) {
                if (c.done || c.sent)
                    continue;
                // A negative end marks an open command, which is sent with -1 again. Otherwise the
                // length is derived: a start of 10 and an end of 16 give 6.
                const double duration = c.end < 0 ? -1.0 : c.end - c.start;
                c.sent = SendMotionCommand(owner, c.start, duration, c.channel, c.value) ? 1 : 0;
                unsent = unsent || !c.sent;
                // Once sent, a command whose end has already been applied has nothing left to do.
                // It is marked done before the channel is compacted.
                if (c.sent && c.endApplied)
                    c.done = 1;
                mirrored = true;
            }
            if (mirrored)
                CompactCommands(channel);
        }
        // One failed send keeps the flag up, so the next apply tries that command again.
        m_mayHoldUnsent = unsent;
    }
    MotionModel::ApplyCommands(t);
}

// Needs a platform whose Object record is set, as it is read without a test. The order of steps
// matters: the weight, speed bands, areas and hull and drag factors must stand before PowerAt is
// used for the fuel rates.
PlatformMotion::PlatformMotion(SimPlatform& platform) : m_platform(platform), m_model(platform)
{
    const ObjectRecord& r = *platform.objectRecord;
    const int32_t category = r.category;
    const int32_t type = r.type;
    // The record's heights are scaled by 0.9144, metres to a yard, so a minHeight of -400 becomes
    // a floor of -365.76.
    ceilingHeight = r.maxHeight * 0.9144;
    floorHeight = r.minHeight * 0.9144;
    // Without a ceiling above zero the floor must lie below it, whatever sign the record uses:
    // both 300 and -300 end as -274.32.
    if (!(ceilingHeight > 0))
        floorHeight = -std::fabs(floorHeight);
    maxSpeed = r.maxSpeed;
    slowSpeed = r.slowSpeed;
    ComputeSpeedBands(category, slowSpeed, maxSpeed, &speedBandLow, &speedBandHigh);
    halfLength = r.length / 2;
    halfBeam = r.beam / 2;
    topHeight = (type == kTypeShip && r.heightAboveWater == 0.0f) ? 25.0f : r.heightAboveWater;
    SetWeight(r.weight);
    draught = r.draught;
    halfHeight = (r.draught + r.heightAboveWater) / 2;
    size = std::max({halfBeam, halfLength, halfHeight});
    responseTime = (type == kTypeTorpedo || type == kTypeMissile) ? 4 : (type == kTypePlane || type == kTypeHelo) ? 5 : 10;
    const double now = Now();
    m_model.referenceTime = now;
    // These two categories get their mass here, while SetWeight passes it on for planes and
    // helicopters only. The second shape factor is three times the first but at most 0.8: a
    // hullShape of 0.2 gives 0.6, and 0.3 gives 0.8.
    if (category == kCategorySub || category == kCategorySurf) {
        const double c = r.hullShape;
        m_model.SetShapeFactors(now, c, std::min(3 * c, 0.8));
        m_model.SetMass(now, weight);
    }
    // Areas of the propulsion model; a missing dimension gives a plain default.
    const double beam = r.beam, height = r.heightAboveWater, length = r.length, deep = r.draught;
    frontalArea = type == kTypeShip ? beam * deep : type == kTypePlane ? deep * 4 + beam : beam * (deep + height);
    // Replaces the area just computed when a dimension is missing, since an area of zero would
    // make every power zero.
    if (beam == 0 || deep + height == 0)
        frontalArea = 1.0;
    planArea = beam != 0 && length != 0 ? beam * length : 50;
    sideArea = (type == kTypeShip ? deep * length : (deep + height) * length);
    if (sideArea == 0)
        sideArea = 50;
    switch (category) {
    case kCategorySub: case kCategorySurf: case kCategoryLand: case kCategoryMine: case kCategoryWeapon:
        hullFactor = 1000;
        break;
    case kCategoryAir: case kCategoryHelo: case kCategoryMissile: case kCategoryDownedPilot:
        hullFactor = 1.2;
        break;
    default:
        break;
    }
    dragFactor = r.hullShape * frontalArea * 500;
    maxPitch = std::min<double>(r.maxPitch, 89);
    pitchLimit = turnLimit = r.maxPitch;
    // The game's fix-ups have run: a radius of 0 is left only where the type steers without one.
    turningRadius = r.turningRadius;
    // The seconds a full circle takes, from which turnRate follows in degrees per second. A
    // torpedo with radius 100 and 50 knots (25.4 m/s) needs 628.3 / 25.4 = 24.7 s, so it turns at
    // about 14.6. Planes and helicopters count at most 640 knots.
    double k;
    if (type == kTypeTorpedo || type == kTypeMissile) {
        k = turningRadius * 2 * kPi / std::max(maxSpeed * kKnotsToMetres, kSmall);
    } else if (type == kTypePlane || type == kTypeHelo) {
        k = turningRadius * 2 * kPi / std::max(std::min(maxSpeed, 640.0) * kKnotsToMetres, kSmall);
    } else {
        // Other types use a fixed factor instead of their own speed: the default radius of 1000
        // gives 412.3 s, or about 0.87 degrees per second.
        turnLimit = 30;
        if (turningRadius == 0)
            turningRadius = 1000;
        k = turningRadius * 0.41228251194390725;
    }
    // A radius of 0 leaves k at 0, and the rate is then 0 rather than a division by zero.
    turnRate = k > kSmall ? 360 / k : 0;
    fuelCapacity = r.fuelCapacity;
    // The game's fix-ups gave torpedoes and missiles their range; nothing is written back here.
    if (r.maxRange != 0 && type != kTypeDepthCharge) {
        if (fuelCapacity == 0)
            fuelCapacity = 1000;
        // The cruise rate is the capacity spread over the time that maxRange takes at the low
        // speed band. With 1000 units, 10000 yards (9144 m) and 10 knots (5.08 m/s) that is 1800
        // s, or 0.56 units a second.
        const double cruise = std::max(speedBandLow * kKnotsToMetres, kSmall);
        fuelRateCruise = fuelCapacity / std::max(r.maxRange * 0.9144 / cruise, kSmall);
        powerAtCruise = PowerAt(speedBandLow, type < 5 ? 0 : 1);
        powerAtMax = PowerAt(maxSpeed, type < 5 ? 0 : 1);
        // The slope is the extra rate at full power: with four times the cruise power and a cruise
        // rate of 0.5 it is 4 * 0.5 - 0.5 = 1.5. A slope of 0, as for missiles, makes
        // FuelRateForPower answer the cruise rate at any power.
        fuelRateSlope = type == kTypeMissile || powerAtCruise <= 0 ? 0 : (powerAtMax / powerAtCruise) * fuelRateCruise - fuelRateCruise;
    }
    fuel = fuelCapacity;
    lastStepTime = lastTransitTime = lastObservedTime = now;
    stepInterval = platform.engine.World().motionDefaults[0];
    m_model.SetMode(3);
    // The ground ahead: what the record asks for, then by type.
    SolutionManagerInterface* terrain = platform.engine.World().terrain;
    // Submarines, ships, planes and helicopters replace this one below, so it lasts only for the
    // remaining types.
    if (r.maxRange != 0 && type != kTypeDepthCharge && (r.objectFlags & 0x20))
        lookahead = std::make_unique<TerrainLookAhead>(terrain, 7, halfHeight + 100.0);
    if (type == kTypeSub)
        lookahead = std::make_unique<TerrainLookAhead>(terrain, static_cast<int32_t>(std::clamp(maxSpeed, 0.0, 10.0)),
                                                       draught + 10.0);
    else if (type == kTypeShip)
        lookahead = std::make_unique<TerrainLookAhead>(terrain, 10, draught + 10.0);
    else if (type == kTypePlane || type == kTypeHelo) {
        if (type == kTypePlane)
            m_model.HoldHeading(maxPitch, turningRadius / 2);
        lookahead = std::make_unique<TerrainLookAhead>(terrain, 7, halfHeight + 100.0);
        lookahead->groundThreshold = 0.0; // only land above the sea counts for aircraft
    }
    // Mirroring starts last. Until then MirrorsNow is false, so a command scheduled by the setup
    // above is kept as unsent and goes out through ApplyCommands later.
    m_model.StartMirroring();
}

double PlatformMotion::Now() const
{
    return m_platform.engine.World().now;
}

// Touches the model in steps of 64 bytes, from its start to cacheVelocity[2]. It is only a hint
// and changes no state, but its reach depends on the order of the model's fields.
void PlatformMotion::PrefetchModel() const
{
    const char* from = reinterpret_cast<const char*>(&m_model);
    const char* to = reinterpret_cast<const char*>(&m_model.cacheVelocity[2]);
    for (const char* at = from; at <= to; at += 64)
        __builtin_prefetch(at);
}

// A carried platform's model holds an offset from its host. The host is asked for its world
// position in turn, so a chain of carriers adds up. The offset is added along the world axes and
// is not turned with the host's heading.
double PlatformMotion::GetWorldX()
{
    double x = m_model.GetX(Now());
    if (SimPlatform* host = m_platform.CarryingHost())
        x += host->Motion()->GetWorldX();
    return x;
}

double PlatformMotion::GetWorldY()
{
    double y = m_model.GetY(Now());
    if (SimPlatform* host = m_platform.CarryingHost())
        y += host->Motion()->GetWorldY();
    return y;
}

double PlatformMotion::GetWorldZ()
{
    double z = m_model.GetZ(Now());
    if (SimPlatform* host = m_platform.CarryingHost()) {
        const double hz = host->Motion()->GetWorldZ();
        // A residue of up to 1e-10 in the host's height counts as exactly 0, so the carried
        // platform keeps its own height unchanged.
        z += std::fabs(hz) < kSmall ? 0.0 : hz;
    }
    return z;
}

double PlatformMotion::GetHeading()
{
    return m_model.GetHeading(Now());
}

double PlatformMotion::GetPitch()
{
    return m_model.GetPitch(Now());
}

double PlatformMotion::GetSpeedKnots()
{
    return m_model.GetSpeed(Now()) / kKnotsToMetres;
}

void PlatformMotion::GetVelocityVector(double out[4])
{
    m_model.GetVelocityVector(Now(), out);
}

// The last orders are set to the starting attitude as well. An order for the same whole degree
// straight afterwards therefore counts as a repeat and does nothing.
void PlatformMotion::InitMotion(double x, double y, double z, double heading, double pitch, double roll)
{
    MotionInit init;
    init.x = x;
    init.y = y;
    init.z = z;
    init.heading = heading;
    init.pitch = pitch;
    init.roll = roll;
    m_model.Init(Now(), init);
    orderedHeight = z;
    orderedHeading = heading;
    orderedPitch = pitch;
    orderedRoll = roll;
}

// Takes metres per second, x to the east and y to the north, and keeps the results in knots. The
// heading must already be set, because the drift from it is measured here. The model receives only
// the size of the velocity, not its direction.
void PlatformMotion::SetVelocity(double vx, double vy, double vz)
{
    courseOverGround = BearingTo(vx, vy);
    const double speed = Range3D(vx, vy, vz);
    climbAngle = BearingTo(vz, Range2D(vx, vy));
    orderedSpeed = speed / kKnotsToMetres;
    const double off = std::fabs(AngleDiff(courseOverGround, GetHeading()));
    // The part of the speed that lies along the bow: 10 knots at 60 degrees off the heading count
    // as 5. The turn radii of OrderCourseRudder and OrderHeadingRate are scaled by it.
    speedAlongHeading = std::cos(off * kPi / 180.0) * orderedSpeed;
    velocityKnots[0] = vx / kKnotsToMetres;
    velocityKnots[1] = vy / kKnotsToMetres;
    velocityKnots[2] = vz / kKnotsToMetres;
    m_model.SetVel(Now(), speed);
}

// Splits the speed along the present heading and pitch: 10 knots on heading 90 with no pitch
// become vx = 5.08 and the rest zero.
void PlatformMotion::SetSpeedKnots(double knots)
{
    const double v = knots * kKnotsToMetres;
    const double h = GetHeading() * kPi / 180.0;
    const double p = GetPitch() * kPi / 180.0;
    SetVelocity(v * std::cos(p) * std::sin(h), v * std::cos(p) * std::cos(h), v * std::sin(p));
}

// Keeps the value as given, even 0 or negative; PropulsionDivisor deals with those when power is
// computed. Without a record the type is -1 and the model's mass is left alone.
void PlatformMotion::SetWeight(double w)
{
    weight = w;
    const int32_t type = m_platform.objectRecord ? m_platform.objectRecord->type : -1;
    if (type == kTypePlane || type == kTypeHelo)
        m_model.SetMass(Now(), w);
}

// Bearings are compared by their whole part, so 45.9 after 45.2 is a repeat. A rudder of 0 leaves
// the choice to RudderFor.
bool PlatformMotion::OrderCourseRudder(double bearing, double rudder)
{
    if (std::trunc(bearing) == std::trunc(orderedHeading))
        return false;
    if (rudder == 0)
        rudder = RudderFor(bearing);
    double r = turningRadius / 2;
    // More rudder tightens the circle, and so does speed above the low band. With turningRadius
    // 800, rudder 30, a low band of 10 and 20 knots along the heading: 400 * 15 / 30 = 200, then
    // 10 * 200 / 20 = 100. The floors of 1 prevent a division by zero.
    if (m_platform.objectRecord->category < kCategoryLand)
        r = speedBandLow * (r * 15 / std::max(std::fabs(rudder), 1.0)) / std::max(speedAlongHeading, 1.0);
    m_model.TurnTo(Now(), bearing, r, r);
    orderedHeading = bearing;
    return true;
}

// Speed is in metres per second here, unlike OrderSpeed's knots. The answer is the seconds the
// change takes, three times accelTime and at least 3, which OrderSpeed uses to queue a second
// change behind the first.
double PlatformMotion::ScheduleSpeedTo(double t, double speed, double accelTime)
{
    const double f = std::max(accelTime, 1.0);
    double limit = maxSpeed * kKnotsToMetres;
    const ObjectRecord& r = *m_platform.objectRecord;
    if (r.category == kCategorySub)
        limit = ShallowSpeedLimit(GetWorldZ(), floorHeight, limit);
    // Damage lowers the limit in proportion: 50 of 200 strength left turns 10 m/s into 2.5. The
    // test for a strength above 0 protects the division.
    if (r.category < kCategoryLand && !(m_platform.flags & SimPlatform::kDead) && r.strength > 0)
        limit = limit * m_platform.strength / r.strength;
    currentMaxSpeed = limit;
    if (speed > limit)
        speed = limit;
    m_model.ScheduleSpeedChange(t, 1.5 * f, 3 * f, speed);
    return 3 * f + 1e-10;
}

bool PlatformMotion::OrderSpeed(double knots, double accelTime)
{
    if (stopped || std::trunc(knots) == std::trunc(orderedSpeed))
        return false;
    const double now = Now();
    const double v = m_model.GetSpeed(now);
    const double c = knots * kKnotsToMetres;
    // A change between ahead and astern goes through a stop. accelTime is divided by three because
    // ScheduleSpeedTo triples it: 30 gives 10, the stop takes 30 s, and the new speed is scheduled
    // 31 s from now.
    if (v != c && ((v > 0 && c < 0) || (v < 0 && c > 0))) {
        const double a = accelTime != 0 ? accelTime / 3 : responseTime;
        const double t = ScheduleSpeedTo(now, 0, a);
        ScheduleSpeedTo(now + t + 1, c, a);
    } else {
        ScheduleSpeedTo(now, c, responseTime);
    }
    orderedSpeed = knots;
    return false;
}

// Power grows with the square of the speed and falls with the weight, and the drag argument counts
// at most 0.8. For a torpedo the passed factor k is replaced, and e alone picks the new one; other
// types ignore e.
double PlatformMotion::PowerAtSpeed(double k, double d, double a, double knots, double e, double w) const
{
    if (m_platform.Type() == kTypeTorpedo)
        k = e > 0 ? 1.2 : 1000;
    // The weight is kept as the record has it; only here does it become a divisor.
    if (knots == 0)
        return 0;
    return k * std::min(d, 0.8) * a * knots * knots / PropulsionDivisor(w);
}

double PlatformMotion::PowerAt(double knots, double e) const
{
    return PowerAtSpeed(hullFactor, dragFactor, frontalArea, knots, e, weight);
}

// Linear in the power and exact at the cruise power, where the first term vanishes. With powers
// 100 and 400, a rate of 0.5 and a slope of 1.5, full power gives 300 * 1.5 / 400 + 0.5 = 1.625.
double PlatformMotion::FuelRateForPower(double p) const
{
    // A missing maximum power would divide by zero: the cruise rate then holds.
    if (powerAtMax <= 0)
        return fuelRateCruise;
    return (p - powerAtCruise) * fuelRateSlope / powerAtMax + fuelRateCruise;
}

// Metres left at the high speed band: 900 units at 0.5 a second last 1800 s, which at 20 knots
// (10.16 m/s) is 18288.
double PlatformMotion::EnduranceRange() const
{
    if (fuel <= 0)
        return 0;
    const double rate = FuelRateForPower(PowerAtSpeed(hullFactor, dragFactor, frontalArea, speedBandHigh, 1, weight));
    return rate > 0 ? fuel / rate * speedBandHigh * kKnotsToMetres : 0;
}

bool PlatformMotion::OrderHeadingRate(double rudder)
{
    if (std::trunc(rudder) == std::trunc(rudderOrder) || TurnRateFor(rudder) == 0)
        return false;
    // A signed radius, opposite in sign to the rudder: turningRadius 600, rudder 30, low band 10
    // and 20 knots give -300 * 10 / 20 = -150. Both channels below get the same value with no end
    // time.
    const double d = turningRadius * (-15.0) / rudder * speedBandLow / std::max(speedAlongHeading, 1.0);
    const double now = Now();
    m_model.ScheduleCommand(now, -1.0, MotionChannel::SetHeadRad, d);
    m_model.ScheduleCommand(now, -1.0, MotionChannel::SetObjHeadRad, d);
    rudderOrder = rudder;
    return true;
}

bool PlatformMotion::OrderDepth(double z)
{
    if (m_platform.flags & SimPlatform::kDead)
        return false;
    const int32_t category = m_platform.Category();
    const int32_t type = m_platform.Type();
    // Up to kCategoryMobileLand a target under the floor becomes the floor; categories beyond it
    // are held by the ceiling alone.
    double o = (z >= floorHeight || category > kCategoryMobileLand) ? std::min(z, ceilingHeight) : floorHeight;
    const double now = Now();
    MotionState s;
    m_model.GetState(now, s);
    // Clear of the ground ahead.
    if (lookahead) {
        double v[4] = {};
        m_model.GetVelocityVector(now, v);
        // Without horizontal motion there is no track to look along. The query may change the
        // target through its last argument, so the ceiling is applied again afterwards.
        if (v[0] != 0 || v[1] != 0) {
            lookahead->Query(s.x, s.y, s.z, v[0], v[1], s.heading, nullptr, &o);
            o = std::min(o, ceilingHeight);
        }
    }
    if (category == kCategorySub) {
        double ice = 0;
        SolutionManagerInterface* terrain = m_platform.engine.World().terrain;
        if (terrain && terrain->GetTerrainAt(s.x, s.y, 1, nullptr, &ice, nullptr, nullptr) && ice != 0) {
            if (s.z > 0 && draught > o)
                o = 0;
            else if (o + topHeight + 9.144 > -ice)
                o = -ice - topHeight - 9.144;
        }
    }
    // A repeat is dropped only when the platform is level; with some pitch left the order goes
    // through again. The comparison uses the adjusted target, which is also what orderedHeight
    // keeps.
    if (std::trunc(o) == std::trunc(orderedHeight) && m_model.GetPitch(now) == 0)
        return false;
    DepthRequest q;
    q.time = now;
    q.target = o;
    q.maxPitch = maxPitch;
    q.radius = turningRadius / 2;
    const double speed = m_model.GetSpeed(now);
    const double ceiling = ceilingHeight;
    auto band = [](double& upper, double& lower, double hi, double lo) {
        upper = hi;
        lower = lo;
    };
    // All three bands start with both ends at -3000, and each type then sets the ones it needs.
    // Helicopters, countermeasures, and submarines or mines slower than 1 m/s also get a vertical
    // rate.
    band(q.aUpper, q.aLower, -3000, -3000);
    band(q.bUpper, q.bLower, -3000, -3000);
    band(q.cUpper, q.cLower, -3000, -3000);
    if (type == kTypeHelo) {
        band(q.aUpper, q.aLower, ceiling, ceiling);
        band(q.bUpper, q.bLower, ceiling, ceiling);
        band(q.cUpper, q.cLower, ceiling, 0);
        q.verticalRate = 2.54;
    } else if (type == kTypeCountermeasure || ((type == kTypeSub || type == kTypeMine) && speed < 1.0)) {
        band(q.cUpper, q.cLower, 3000, -3000);
        q.verticalRate = 1.016;
    } else if (type == kTypeSub) {
        band(q.aUpper, q.aLower, ceiling - 33, -3000);
        band(q.bUpper, q.bLower, 3000, -33);
    } else {
        band(q.aUpper, q.aLower, ceiling, -3000);
    }
    m_model.ChangeDepth(q);
    orderedHeight = o;
    return true;
}

bool PlatformMotion::OrderPitch(double pitch)
{
    bool ordered = false;
    if (std::trunc(pitch) != std::trunc(orderedPitch)) {
        m_model.ChangePitch(Now(), pitch, turningRadius / 2);
        orderedPitch = pitch;
        ordered = true;
    }
    // Set even when the pitch is a repeat: a climb aims at the ceiling, anything else at the
    // floor. The next OrderDepth compares its target with this.
    orderedHeight = pitch > 0 ? ceilingHeight : floorHeight;
    return ordered;
}

bool PlatformMotion::OrderRoll(double roll)
{
    if (std::trunc(roll) == std::trunc(orderedRoll))
        return false;
    const double now = Now();
    m_model.StartTurn(now, m_model.GetRoll(now), roll, turningRadius / 2);
    return true;
}

bool PlatformMotion::Save(SaveStreamInterface& stream, uint16_t tag) const
{
    // The order and widths below are the record's layout, and Restore reads them back in the same
    // order. The zero runs fill bytes 104 to 120, 160 to 168 and 184 to 200, which Restore skips.
    // A changed field moves the byte ranges of its number check too.
    RecordWriter out(stream);
    for (double v : {power, powerTarget, planeAngle, planeTarget, rudderOrder, fuel})
        out.F64(v);
    for (double v : velocityKnots)
        out.F64(v);
    for (int32_t v : velocityValues)
        out.I32(v);
    out.Zeros(16);
    for (double v : {orderedHeight, orderedSpeed, orderedHeading, orderedPitch, orderedRoll})
        out.F64(v);
    out.Zeros(8);
    out.F64(courseOverGround);
    out.F64(climbAngle);
    out.Zeros(16);
    for (double v : {speedAlongHeading, horizonRange, lastStepTime, lastTransitTime, stepInterval, lastObservedTime})
        out.F64(v);
    out.U32((fixedStepping ? 1u : 0u) | (stopped ? 2u : 0u));
    out.U32(cavitationTransient);
    out.F64(hullNoiseTime);
    out.F64(weight);
    out.F64(lastHeight);
    // The writer must be flushed before the model and the look-ahead write to the stream
    // themselves, or the parts would land out of order.
    if (!out.Flush())
        return false;
    const_cast<EngineMotionModel&>(m_model).Save(stream);
    out.U16(tag);
    out.I32(lookahead ? 1 : -1);
    if (!out.Flush())
        return false;
    if (lookahead && !lookahead->Save(stream))
        return false;
    out.U16(tag);
    return out.Flush();
}

bool PlatformMotion::Restore(SaveStreamInterface& stream, uint16_t)
{
    uint8_t block[kBlockBytes];
    if (stream.Read(block, kBlockBytes) != 1)
        return false;
    // A plain model without an owner takes the image, so reading it cannot send commands to the
    // game or disturb the live model.
    MotionModel scratch(3, 0.0, nullptr);
    if (!scratch.Restore(stream))
        return false;
    uint8_t tail[2 + 4];
    if (stream.Read(tail, sizeof tail) != 1)
        return false;
    platform::ByteReader marker(tail + 2, 4);
    // The image goes into a copy of our own look-ahead: one this controller has not got, or of
    // another size, refuses the record.
    const bool hasImage = marker.I32() == 1;
    std::unique_ptr<TerrainLookAhead> restored;
    if (hasImage) {
        if (!lookahead)
            return false;
        restored = std::make_unique<TerrainLookAhead>(*lookahead);
        if (!restored->Restore(stream))
            return false;
    }
    uint8_t end[2];
    if (stream.Read(end, 2) != 1)
        return false;
    // A value that is not a number would reach the motion, the sensors' noise and integer casts:
    // the block's doubles (by their byte ranges; the gaps hold integers and reserved slots) are
    // checked before anything of the record is taken, so a refused one leaves the controller as it was.
    static_assert(kBlockBytes == 280);
    constexpr std::pair<size_t, size_t> kDoubles[] = {{0, 80}, {120, 160}, {168, 184}, {200, 248}, {256, 280}};
    for (auto [from, to] : kDoubles)
        for (size_t at = from; at < to; at += 8) {
            platform::ByteReader slot(block + at, 8);
            if (!std::isfinite(slot.F64()))
                return false;
        }
    // All reading and checking is done by now. Nothing below can refuse the record, which is what
    // keeps a failed restore free of effects.
    platform::ByteReader in(block, kBlockBytes);
    for (double* v : {&power, &powerTarget, &planeAngle, &planeTarget, &rudderOrder, &fuel})
        *v = in.F64();
    for (double& v : velocityKnots)
        v = in.F64();
    for (int32_t& v : velocityValues)
        v = in.I32();
    in.Skip(16);
    for (double* v : {&orderedHeight, &orderedSpeed, &orderedHeading, &orderedPitch, &orderedRoll})
        *v = in.F64();
    in.Skip(8);
    courseOverGround = in.F64();
    climbAngle = in.F64();
    in.Skip(16);
    for (double* v : {&speedAlongHeading, &horizonRange, &lastStepTime, &lastTransitTime, &stepInterval, &lastObservedTime})
        *v = in.F64();
    const uint32_t flags = in.U32();
    fixedStepping = flags & 1;
    stopped = flags & 2;
    cavitationTransient = in.U32();
    hullNoiseTime = in.F64();
    weight = in.F64();
    lastHeight = in.F64();
    // Copies the fields part alone, so the live model keeps its owner and its overrides.
    static_cast<MotionModelFields&>(m_model) = static_cast<const MotionModelFields&>(scratch);
    m_model.MarkUnsent();
    // A record without a look-ahead image leaves this pointer empty, and the controller then loses
    // the look-ahead it had.
    lookahead = std::move(restored);
    return true;
}
