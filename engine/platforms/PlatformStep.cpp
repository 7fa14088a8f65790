// The platform motion step: ground contact, the winning requests turned into orders, steering
// clear of other hulls, and the next step interval; and the update's motion duties (fuel,
// cavitation).
#include <algorithm>
#include <cmath>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/WaypointTactic.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "platform/NumericCast.h"

namespace {

constexpr double kSmall = 1e-10;
constexpr double kDegrees = 0.017453292519944444;
constexpr double kMetresToKnots = 1.0936 * 0.0005 * 3600;

// The sine of an angle rounded to whole degrees, as the engine's table gives it.
double TableSin(double degrees)
{
    return std::sin(std::trunc(degrees + 0.5 * (degrees < 0 ? -1 : 1)) * kDegrees);
}

double TableCos(double degrees)
{
    return std::cos(std::trunc(degrees + 0.5 * (degrees < 0 ? -1 : 1)) * kDegrees);
}

// Due: held at t and not outranked by a rival that still holds.
bool Due(const TacticRequest& mine, const TacticRequest& rival, double t)
{
    if (mine.priority == 0 || !(mine.expiry == 0.0 || mine.expiry > t))
        return false;
    return rival.priority < mine.priority || (rival.expiry != 0.0 && rival.expiry < t);
}

double Ground(SimPlatform& p, double x, double y)
{
    return GroundHeight(p.engine.World().terrain, x, y);
}

} // namespace

bool PlatformMotion::CourseOrderDue(double t) const
{
    return Due(m_platform.courseRequest, m_platform.altCourseRequest, t);
}

bool PlatformMotion::AltCourseOrderDue(double t) const
{
    return Due(m_platform.altCourseRequest, m_platform.courseRequest, t);
}

bool PlatformMotion::HeightOrderDue(double t) const
{
    return Due(m_platform.heightRequest, m_platform.pitchRequest, t);
}

bool PlatformMotion::PitchOrderDue(double t) const
{
    return Due(m_platform.pitchRequest, m_platform.heightRequest, t);
}

double PlatformMotion::RudderFor(double bearing) const
{
    double c = AngleDiff(courseOverGround < 0 ? orderedHeading : courseOverGround, bearing);
    if (c == 0)
        c = AngleDiff(orderedHeading, bearing);
    const double d = c / 3;
    const double rudder = d * (60 - std::fabs(d)) / 60 + c * std::fabs(d) / 180;
    const double limit = m_platform.Type() == kTypeShip ? 45 : 30;
    return std::clamp(rudder, -limit, limit);
}

double PlatformMotion::TurnRateFor(double rudder) const
{
    if (rudder == 0)
        return 0;
    switch (m_platform.Type()) {
    case kTypeTorpedo:
    case kTypePlane:
    case kTypeMissile:
        return speedBandHigh > 0 ? rudder * turnRate * orderedSpeed / 15 / speedBandHigh : 0;
    case kTypeHelo:
        return rudder * turnRate / 15;
    default:
        return rudder * turnRate * speedAlongHeading / 225;
    }
}

double PlatformMotion::RudderToPoint(double x, double y)
{
    MotionState s;
    m_model.GetState(Now(), s);
    const double cog = courseOverGround < 0 ? orderedHeading : courseOverGround;
    const double f = AngleDiff(cog, BearingTo(x - s.x, y - s.y));
    const double c = turningRadius;
    if (f == 0 || !(c > 0) || !(turnLimit > 0))
        return 0;
    // The circle tangent to the course at the platform through the point: its centre lies on the
    // perpendicular to the course and on the perpendicular bisector of platform and point.
    double dx, dy;
    ProjectPoint(0, 0, cog + 90, 1000, dx, dy);
    if (dx == 0)
        dx = 0.001;
    double ny = y - s.y;
    if (ny == 0)
        ny = 0.001;
    double cx, cy;
    LineIntersection(s.x, s.y, dy / dx, (s.x + x) / 2, (s.y + y) / 2, (s.x - x) / ny, cx, cy);
    double R = Range2D(cx - s.x, cy - s.y);
    const double v = std::max(speedAlongHeading, 1.0);
    if (!(R >= c * 7.5 / turnLimit * speedBandLow / v * 1.1))
        return 0; // too tight
    const int32_t type = m_platform.Type();
    const OrderRecord* mission = m_platform.missionOrders.First();
    if (type == kTypeSub || type == kTypeShip || type == kTypeTorpedo) {
        if ((std::fabs(f) > 45 && R > 2 * c) || (std::fabs(f) < 45 && R > 10 * c))
            R = c / 2;
    } else if (type == kTypePlane && mission && !(mission->flags & OrderRecord::kDead) && mission->firstValue <= 7) {
        R = std::min(R, c);
    } else {
        R = std::min(R, 1.5 * c);
    }
    double w = c * 7.5 / R * speedBandLow / v;
    w += w > 0 ? 1 : w < 0 ? -1 : 0;
    if (!(std::fabs(w) <= turnLimit))
        return 0;
    return f < 0 ? -std::fabs(w) : std::fabs(w);
}

void PlatformMotion::Stopping(double t, double speedKnots, int damage)
{
    if (stopped)
        return;
    if (std::fabs(speedKnots) > kSmall) {
        const double T = std::max(0.2 * std::sqrt(std::sqrt(std::max(weight, 0.0)) * std::fabs(speedKnots)), 1.0);
        m_model.ScheduleSpeedChange(t, T / 2, T, 0);
    }
    if (damage > 0)
        m_platform.TakeDamage(damage, 0, true, 0, 0);
    stopped = true;
}

bool PlatformMotion::GroundContact(double t, const MotionState& s)
{
    SimPlatform& p = m_platform;
    // Without the game's terrain there is no ground to meet.
    if (!p.engine.World().terrain)
        return false;
    const int32_t type = p.Type();
    const double qL = halfLength / 2.0;
    const double keel = s.z - draught;
    const double allowance = keel - std::fabs(TableSin(s.pitch)) * qL;
    double ax, ay;
    ProjectPoint(s.x, s.y, s.heading, qL, ax, ay);
    const double g = type == kTypeFloat ? Ground(p, s.x, s.y) : Ground(p, ax, ay);
    switch (type) {
    case kTypeTorpedo:
        if (allowance < g) {
            p.SetRemoved(4);
            p.SetPendingDoctrine(nullptr);
            p.ApplyPendingDoctrine();
        }
        return false;
    case kTypeMine: {
        const double g0 = Ground(p, s.x, s.y);
        if (keel < g0) {
            OrderDepth(g0 + draught);
            p.speedRequest.priority = 0;
            OrderSpeed(0, 1);
        }
        return false;
    }
    case kTypePlane:
    case kTypeHelo:
    case kTypeMissile:
        // Hitting the ground or the sea ends the flight; the explosion comes with the damage work.
        if (g > keel) {
            if (!(p.flags & SimPlatform::kRemoved))
                p.SetRemoved(4);
            return true;
        }
        if (allowance > 0)
            p.flags |= SimPlatform::kClearOfSea;
        if (allowance < 0 && (p.flags & SimPlatform::kClearOfSea)) {
            p.SetRemoved(4);
            p.SetPendingDoctrine(nullptr);
            p.ApplyPendingDoctrine();
        }
        lastHeight = s.z;
        return false;
    case kTypeSub:
    case kTypeShip:
        break;
    default:
        return false;
    }
    // Submarines and ships: the bottom, the bank ahead (astern when backing) and the ice.
    const double g0 = Ground(p, s.x, s.y);
    double ice = 0;
    if (SolutionManagerInterface* terrain = p.engine.World().terrain)
        terrain->GetTerrainAt(s.x, s.y, 1, nullptr, &ice, nullptr, nullptr);
    double v[4] = {};
    m_model.GetVelocityVector(t, v);
    const double vz = v[2];
    const bool stuck = ice > 0.3048 && s.z + p.objectRecord->heightAboveWater > -ice && keel <= 0;
    const double halfL = p.objectRecord->length / 2.0;
    const double sinPitch = std::sin(s.pitch * kDegrees);
    double px, py, kp;
    if (s.speed < -kSmall && !(vz < 0 && s.pitch < 0)) {
        ProjectPoint(s.x, s.y, std::fmod(s.heading + 180, 360), halfL, px, py);
        kp = s.z - halfL * sinPitch - draught;
    } else {
        ProjectPoint(s.x, s.y, s.heading, halfL, px, py);
        kp = s.z + halfL * sinPitch - draught;
    }
    const double gp = Ground(p, px, py);
    const bool aground = kp < gp || keel < g0;
    if (aground && !stuck) {
        if (keel < g0 - kSmall) {
            m_model.ScheduleCommand(t, 0, MotionChannel::SetZ, s.z);
            m_model.ScheduleCommand(t, 0, MotionChannel::SetZ, g0 + draught);
            m_model.depthPending = 0;
        }
        if (kp < gp) {
            double slope = BearingTo(gp - (s.z - draught), halfL);
            if (slope > 180)
                slope -= 360;
            m_model.ScheduleCommand(t, 0, MotionChannel::SetP, s.pitch);
            m_model.ScheduleCommand(t, 0, MotionChannel::SetP, slope);
        }
    }
    if ((aground || stuck) && !stopped) {
        const uint8_t level = aground ? 20 : 30;
        p.StartTransient(aground ? 8 : 10, level, 40.0, false, true);
        p.StartTransient(13, level, 40.0, false, false);
        // Astern speeds count as nothing rather than wrapping the 16-bit damage.
        const int damage = stuck ? platform::ToInt32(std::max(0.0, (std::fabs(vz) + s.speed) * 4.0 / 3.0)) : 0;
        Stopping(t, s.speed, damage);
    } else if (!aground && !stuck && stopped) {
        stopped = false;
        orderedSpeed = s.speed;
        orderedHeight = s.z;
    }
    return false;
}

void PlatformMotion::StepOrders(double t, const MotionState& s)
{
    SimPlatform& p = m_platform;
    // The route (the airstrip's commands for mission orders come with the air operations), then
    // station keeping in a formation.
    const OrderRecord* mission = p.missionOrders.First();
    if (!mission || (mission->flags & OrderRecord::kDead))
        UpdateTransit(p, t);
    if (p.formationGuide)
        KeepStation(p, p.formationGuide, t - lastStepTime);
    if (p.flags & SimPlatform::kCarried)
        return;
    if (CourseOrderDue(t)) {
        int32_t value = p.courseRequest.value;
        double rudder = 0;
        if (value > 1024) {
            rudder = value / 1024 - 90;
            value %= 1024;
        }
        double c = value;
        const TacticRequest& blended = p.blendedCourseRequest;
        if (!p.courseRequest.noBlend && blended.priority && t < blended.expiry) {
            c += AngleDiff(c, blended.value) * blended.priority / (p.courseRequest.priority + blended.priority);
            c = std::fmod(std::fmod(c, 360.0) + 360.0, 360.0);
        }
        const int32_t type = p.Type();
        if (type == kTypeSub || type == kTypeShip) {
            SimWorld& w = p.engine.World();
            if (SimWorld::Registered(p.Category()))
                w.registry.UpdateItem(&p.spatialItem);
            if (p.EngineControlled()) {
                // Steer clear of every hull on a collision course within two minutes.
                const std::vector<SpatialItem*> near = w.registry.FindNearby(&p.spatialItem);
                for (SpatialItem* item : near) {
                    MotionState o;
                    item->GetState(o);
                    double range = 0, time = 0, bearing = 0;
                    ClosestApproach(s.x, s.y, s.heading, s.speed, o.x, o.y, o.heading, o.speed, &time, &bearing, &range);
                    if (!(range < p.spatialItem.radius + item->radius && time > 0 && time < 120))
                        continue;
                    if (auto* other = dynamic_cast<PlatformSpatialItem*>(item)) {
                        PlatformMotion* om = other->platform.Motion();
                        if (s.z - o.z > om->topHeight + draught || o.z - s.z > om->draught + topHeight)
                            continue;
                    }
                    if (AngleDiff(c, BearingTo(o.x - s.x, o.y - s.y)) > 0) {
                        c = std::fmod(c + 315, 360);
                        rudder = -turnLimit;
                    } else {
                        c = std::fmod(c + 45, 360);
                        rudder = turnLimit;
                    }
                }
            }
        }
        OrderCourseRudder(c, rudder);
    } else if (AltCourseOrderDue(t)) {
        OrderHeadingRate(p.altCourseRequest.value);
    }
    if (p.speedRequest.priority)
        OrderSpeed(p.speedRequest.value, 0);
    if (HeightOrderDue(t))
        OrderDepth(p.heightRequest.value);
    else if (PitchOrderDue(t))
        OrderPitch(p.pitchRequest.value);
    if (p.Category() == kCategorySub) {
        const double limit = ShallowSpeedLimit(s.z, floorHeight, maxSpeed);
        if (std::fabs(limit - s.speed) > 1.96848 && orderedSpeed > limit)
            OrderSpeed(limit, 0);
    }
}

void PlatformMotion::Step(double t)
{
    SimPlatform& p = m_platform;
    double v[4] = {};
    m_model.GetVelocityVector(t, v);
    for (int i = 0; i < 4; ++i)
        velocityKnots[i] = v[i];
    courseOverGround = BearingTo(v[0], v[1]);
    const double s3 = Range3D(v[0], v[1], v[2]);
    climbAngle = BearingTo(v[2], Range2D(v[0], v[1]));
    if (climbAngle > 180)
        climbAngle -= 360;
    MotionState s;
    p.GetState(s);
    if (std::fabs(s.z) < kSmall)
        s.z = 0;
    speedAlongHeading = s3 * kMetresToKnots * TableCos(AngleDiff(std::fabs(AngleDiff(courseOverGround, s.heading)), 90) + 270);
    const bool carried = (p.flags & SimPlatform::kCarried) != 0;
    if (!carried && m_model.mirroring && GroundContact(t, s))
        return;
    if (!(p.flags & SimPlatform::kDead) && !carried)
        StepOrders(t, s);
    double r = std::sqrt(s3);
    if (r < 1)
        r = p.Category() == kCategoryLand ? 0.267 : 1;
    if (r > 60 || (p.objectRecord->objectFlags & 0x80))
        r = 60;
    horizonRange = HorizonRange(topHeight + s.z);
    lastStepTime = t;
    stepInterval = 4 / r;
}

void PlatformMotion::BurnFuel(double dt)
{
    SimPlatform& p = m_platform;
    if (fuelCapacity == 0 || orderedSpeed == 0 || (p.flags & SimPlatform::kDead) || fuel <= 0)
        return;
    const double z = m_model.GetZ(Now());
    double used = FuelRateForPower(PowerAtSpeed(hullFactor, dragFactor, frontalArea, orderedSpeed, z, weight)) * dt;
    used = std::clamp(used, 0.0, fuel);
    fuel -= used;
    if (fuel > 0)
        return;
    p.Die();
    const double wz = GetWorldZ();
    const bool flown = (p.flags & SimPlatform::kClearOfSea) != 0;
    if ((wz < 0 && !(p.Type() == kTypeMissile && !flown)) || (wz > 0 && p.Type() == kTypeMissile))
        p.SetRemoved(11);
}

void PlatformMotion::UpdateBeforeStep(double dt)
{
    SimPlatform& p = m_platform;
    BurnFuel(dt);
    // Legs round land are planned before they are flown.
    if (!(p.flags & SimPlatform::kDead) && !fixedStepping)
        SteerToFirstOrder(p);
    MotionState s;
    m_model.GetState(Now(), s);
    const bool cavitating = IsCavitating(p.Type(), s.z, rudderOrder, 0, pitchLimit, orderedSpeed, speedAlongHeading,
                                         speedBandLow, speedBandHigh, maxSpeed);
    if (cavitating && !cavitationTransient) {
        cavitationTransient = p.StartTransient(1, 20, 0, true, true);
    } else if (!cavitating && cavitationTransient) {
        p.StopTransient(static_cast<uint16_t>(cavitationTransient));
        cavitationTransient = 0;
    }
    // A submarine steeply pitched deep down now and then makes its hull creak.
    RandomGenerator* random = p.engine.Random();
    if (p.Type() == kTypeSub && random && std::fabs(s.pitch) >= 7 && s.z < p.objectRecord->minHeight / 2 &&
        Now() - hullNoiseTime > 60 && RandomScaled(*random, 10) < dt) {
        hullNoiseTime = Now();
        p.StartTransient(9, static_cast<uint8_t>(std::trunc(RandomScaled(*random, 5) + 2)), 6.0, false, true);
    }
}
