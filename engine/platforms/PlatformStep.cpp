// The platform motion step: ground contact, the winning requests turned into orders, steering
// clear of other hulls, and the next step interval; and the update's motion duties (fuel,
// cavitation).
#include <algorithm>
#include <cmath>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/WaypointTactic.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "platform/NumericCast.h"

namespace {

// Speeds and heights smaller than this count as zero, so that rounding residue does not start a
// stop or a correction; FuelLow also takes it as its smallest divisor.
constexpr double kSmall = 1e-10;
// Radians per degree. It agrees with pi/180 in the first fourteen decimals, and the table
// functions and the keel geometry below share it so that they stay consistent.
constexpr double kDegrees = 0.017453292519944444;
// Metres per second to knots by way of yards: 1.0936 * 0.0005 * 3600 = 1.96848. StepOrders writes
// the same number out as its speed tolerance.
constexpr double kMetresToKnots = 1.0936 * 0.0005 * 3600;

// The sine of an angle rounded to whole degrees, as the engine's table gives it.
double TableSin(double degrees)
{
    // The half added with the angle's own sign makes the truncation round halves away from zero:
    // 7.4 becomes 7, 7.5 becomes 8 and -7.5 becomes -8.
    return std::sin(std::trunc(degrees + 0.5 * (degrees < 0 ? -1 : 1)) * kDegrees);
}

double TableCos(double degrees)
{
    return std::cos(std::trunc(degrees + 0.5 * (degrees < 0 ? -1 : 1)) * kDegrees);
}

// Due: held at t and not outranked by a rival that still holds.
bool Due(const TacticRequest& mine, const TacticRequest& rival, double t)
{
    // Priority 0 means nothing is requested and expiry 0 means no time limit. A request whose
    // expiry equals t has already lapsed.
    if (mine.priority == 0 || !(mine.expiry == 0.0 || mine.expiry > t))
        return false;
    // Two held requests of equal priority block each other, so neither is due. The comparison is
    // strict, so a stronger rival whose expiry equals t still blocks for that moment.
    return rival.priority < mine.priority || (rival.expiry != 0.0 && rival.expiry < t);
}

double Ground(SimPlatform& p, double x, double y)
{
    return GroundHeight(p.engine.World().terrain, x, y);
}

// The first order of a list, the list's own walk left where it was.
OrderRecord* FirstOf(CursorList<OrderRecord>& list)
{
    list.PushCursor();
    OrderRecord* first = list.First();
    list.PopCursor();
    return first;
}

bool Live(const OrderRecord* order)
{
    // A null order counts as not live, so the first order of an empty list can be passed in
    // unchecked.
    return order && !(order->flags & OrderRecord::kDead);
}

// An airstrip order's approach state is its first value.
int32_t ApproachState(const OrderRecord* order)
{
    // Reads through the pointer, so callers test it for null first.
    return order->firstValue;
}

} // namespace

bool PlatformMotion::CourseOrderDue(double t) const
{
    // At most one of the two course requests is due at a time, because each must outrank the other
    // while both are held. StepOrders can therefore test them one after the other.
    return Due(m_platform.courseRequest, m_platform.altCourseRequest, t);
}

bool PlatformMotion::AltCourseOrderDue(double t) const
{
    return Due(m_platform.altCourseRequest, m_platform.courseRequest, t);
}

bool PlatformMotion::HeightOrderDue(double t) const
{
    // Height and pitch compete in the same way as the two course requests: 100 against 50 makes
    // the 100 due, and 100 against 100 leaves neither due.
    return Due(m_platform.heightRequest, m_platform.pitchRequest, t);
}

bool PlatformMotion::PitchOrderDue(double t) const
{
    return Due(m_platform.pitchRequest, m_platform.heightRequest, t);
}

// Gives the rudder, positive to starboard, that brings the platform round to a bearing. A live
// mission order in a state other than 8 steers by heading with the plain error as rudder;
// otherwise the course over ground is steered, so that drift is corrected too.
double PlatformMotion::RudderFor(double bearing)
{
    const OrderRecord* mission = FirstOf(m_platform.missionOrders);
    const double heading = m_model.GetHeading(Now());
    if (Live(mission) && ApproachState(mission) != 8)
        return std::clamp(AngleDiff(heading, bearing), -30.0, 30.0);
    // A negative course over ground stands for none, and then the heading takes its place.
    double c = AngleDiff(courseOverGround < 0 ? heading : courseOverGround, bearing);
    // With the course already right, the remaining error of the heading is steered out instead.
    if (c == 0)
        c = AngleDiff(heading, bearing);
    const double d = c / 3;
    // The two quadratic parts cancel, leaving a third of the error: for 90 degrees d is 30, and 30
    // * 30 / 60 + 90 * 30 / 180 = 15 + 15 = 30. A ship thus reaches its limit of 45 at an error of
    // 135 degrees, other types theirs of 30 at 90.
    const double rudder = d * (60 - std::fabs(d)) / 60 + c * std::fabs(d) / 180;
    const double limit = m_platform.Type() == kTypeShip ? 45 : 30;
    return std::clamp(rudder, -limit, limit);
}

double PlatformMotion::TurnRateFor(double rudder)
{
    // Leaves before the divisions below.
    if (rudder == 0)
        return 0;
    switch (m_platform.Type()) {
    case kTypeTorpedo:
    case kTypePlane:
    case kTypeMissile: {
        // A weapon or aircraft without a fast band has no turn rate to scale.
        if (!(speedBandHigh > 0))
            return 0;
        const OrderRecord* mission = FirstOf(m_platform.missionOrders);
        // In the early states of a mission order the rate is scaled by the slow speed, or the low
        // band if there is none, and not by the speed ordered.
        if (Live(mission) && ApproachState(mission) < 5)
            return rudder * turnRate * (slowSpeed != 0 ? slowSpeed : speedBandLow) / 15 / speedBandHigh;
        // A rudder of 15 with speedBandHigh ordered gives exactly turnRate; half the rudder or
        // half the ordered speed gives half of it.
        double rate = rudder * turnRate * orderedSpeed / 15 / speedBandHigh;
        const double v = m_model.GetSpeed(Now()) / kKnotsToMetres;
        // Above its fast band a plane turns more slowly by the square of the excess: at twice
        // speedBandHigh the rate falls to a quarter.
        if (m_platform.Type() == kTypePlane && v > speedBandHigh)
            rate *= (speedBandHigh / v) * (speedBandHigh / v);
        return rate;
    }
    case kTypeHelo:
        // A helicopter's rate does not depend on its speed, so it can turn while hovering.
        return rudder * turnRate / 15;
    default:
        // Hulls need way on to turn: turnRate is reached at a rudder of 15 and 15 knots along the
        // heading (15 * 15 = 225), and at rest the rate is zero.
        return rudder * turnRate * speedAlongHeading / 225;
    }
}

// Finds the rudder whose turning circle passes through the point, positive to starboard. Zero
// means no turn: the point lies dead ahead, the platform has no turning circle or rudder limit, or
// the circle is too tight.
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
    // Keeps the slope dy / dx finite when the course runs due north or south of east-west
    // symmetry, that is when the perpendicular has no east part; ny below is nudged for the same
    // reason.
    if (dx == 0)
        dx = 0.001;
    double ny = y - s.y;
    if (ny == 0)
        ny = 0.001;
    double cx, cy;
    // For a platform at the origin heading north and a point at (1500, 1500), the perpendicular is
    // the line y = 0 and the bisector runs through (750, 750) with slope -1. They meet at (1500,
    // 0), so R is 1500.
    LineIntersection(s.x, s.y, dy / dx, (s.x + x) / 2, (s.y + y) / 2, (s.x - x) / ny, cx, cy);
    double R = Range2D(cx - s.x, cy - s.y);
    const double v = std::max(speedAlongHeading, 1.0);
    // The tightest circle at full rudder and the present speed, with a tenth to spare. The negated
    // comparison also refuses a radius that is not a number.
    if (!(R >= c * 7.5 / turnLimit * speedBandLow / v * 1.1))
        return 0; // too tight
    const int32_t type = m_platform.Type();
    const OrderRecord* mission = FirstOf(m_platform.missionOrders);
    if (type == kTypeSub || type == kTypeShip || type == kTypeTorpedo) {
        // A hull far from needing its full turn does not follow the wide circle but turns on half
        // its turning radius. At exactly 45 degrees neither case applies and the circle itself is
        // kept.
        if ((std::fabs(f) > 45 && R > 2 * c) || (std::fabs(f) < 45 && R > 10 * c))
            R = c / 2;
    } else if (type == kTypePlane && mission && !(mission->flags & OrderRecord::kDead) && mission->firstValue <= 7) {
        // On these states of its mission order a plane turns no wider than its turning radius; the
        // remaining cases below may go half as wide again.
        R = std::min(R, c);
    } else {
        R = std::min(R, 1.5 * c);
    }
    // The rudder shrinks as the radius or the speed grows. One more degree is then added, so c =
    // 1000, R = 1500 and v equal to the low band give 5 + 1 = 6.
    double w = c * 7.5 / R * speedBandLow / v;
    w += w > 0 ? 1 : w < 0 ? -1 : 0;
    // The circle passed the radius test, but the extra degree or the narrowed radius may still ask
    // for more than the rudder limit.
    if (!(std::fabs(w) <= turnLimit))
        return 0;
    return f < 0 ? -std::fabs(w) : std::fabs(w);
}

// Brings the platform to rest once; the stopped flag makes later calls do nothing until
// GroundContact clears it, so damage is not dealt again at each step of the same contact.
void PlatformMotion::Stopping(double t, double speedKnots, int damage)
{
    if (stopped)
        return;
    if (std::fabs(speedKnots) > kSmall) {
        // The time to stop grows with the square root of the speed and is at least a second. A
        // divisor of 10000 at 10 knots gives 0.2 * sqrt(100 * 10) = 6.3 s.
        const double T = std::max(0.2 * std::sqrt(std::sqrt(PropulsionDivisor(weight)) * std::fabs(speedKnots)), 1.0);
        m_model.ScheduleSpeedChange(t, T / 2, T, 0);
    }
    if (damage > 0)
        m_platform.TakeDamage(damage, 0, true, 0, 0);
    stopped = true;
}

// Dispatches by type. True ends the step at once, before orders are carried out and the next
// interval is set; false lets the step go on, even where the platform was just removed or stopped.
bool PlatformMotion::GroundContact(double t, const MotionState& s)
{
    SimPlatform& p = m_platform;
    // Without the game's terrain there is no ground to meet.
    if (!p.engine.World().terrain)
        return false;
    const int32_t type = p.Type();
    const double qL = halfLength / 2.0;
    const double keel = s.z - draught;
    // Height of the lower end, whichever way the platform is pitched. With the keel at -55, a
    // pitch of 10 degrees and qL of 20 it is -55 - 0.174 * 20 = -58.5.
    const double allowance = keel - std::fabs(TableSin(s.pitch)) * qL;
    double ax, ay;
    ProjectPoint(s.x, s.y, s.heading, qL, ax, ay);
    // A float is measured against the ground beneath it, the other types against the ground qL
    // ahead, so that rising ground is met before the middle reaches it.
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
        // A mine below the ground is ordered up until its keel rests on it. Clearing the speed
        // request matters because StepOrders runs next and would otherwise give the old speed
        // again.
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
        return FlightGroundContact(t, s, g, allowance);
    case kTypeFloat:
        FloatGroundContact(t, s, g, allowance);
        return false;
    case kTypeSub:
    case kTypeShip:
        break;
    default:
        return false;
    }
    // A submarine breaking surface nose up settles level.
    if (type == kTypeSub && allowance > 0 && g < 0 && qL != 0 && s.z < 0) {
        m_model.ScheduleCommand(t, 0, MotionChannel::SetP, s.pitch);
        m_model.ScheduleCommand(t, 0, MotionChannel::SetP, std::asin(std::min(std::fabs(s.z) / qL, 1.0)) / kDegrees);
        OrderPitch(0);
    }
    // Submarines and ships: the bottom, the bank ahead (astern when backing) and the ice.
    const double g0 = Ground(p, s.x, s.y);
    double ice = 0;
    if (SolutionManagerInterface* terrain = p.engine.World().terrain)
        terrain->GetTerrainAt(s.x, s.y, 1, nullptr, &ice, nullptr, nullptr);
    double v[4] = {};
    m_model.GetVelocityVector(t, v);
    const double vz = v[2];
    // Ice holds a hull when it is thicker than 0.3048 m, the hull's top reaches above the ice's
    // underside and the keel is not above the water. Under 5 m of ice the top must pass -5.
    const bool stuck = ice > 0.3048 && s.z + p.objectRecord->heightAboveWater > -ice && keel <= 0;
    const double halfL = p.objectRecord->length / 2.0;
    const double sinPitch = std::sin(s.pitch * kDegrees);
    double px, py, kp;
    // Going astern, the stern meets the bank first, so the probe moves to the other end and the
    // pitch counts the other way. A hull sinking nose down is still probed at the bow.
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
        // Two heights are set for the same moment, the present one and then the one with the keel
        // on the ground. The tolerance keeps a hull that already rests there from being set again
        // at each step.
        if (keel < g0 - kSmall) {
            m_model.ScheduleCommand(t, 0, MotionChannel::SetZ, s.z);
            m_model.ScheduleCommand(t, 0, MotionChannel::SetZ, g0 + draught);
            m_model.depthPending = 0;
        }
        if (kp < gp) {
            // The pitch that lays the hull along the bank: a rise of 10 over a half length of 60
            // gives 9.5 degrees. A falling slope comes back as 350.5 and is brought to -9.5 below.
            double slope = BearingTo(gp - (s.z - draught), halfL);
            if (slope > 180)
                slope -= 360;
            m_model.ScheduleCommand(t, 0, MotionChannel::SetP, s.pitch);
            m_model.ScheduleCommand(t, 0, MotionChannel::SetP, slope);
        }
    }
    // Noise and stopping happen once per contact. Where both apply, grounding decides the noise,
    // yet the damage still comes from the ice; grounding alone does none.
    if ((aground || stuck) && !stopped) {
        const uint8_t level = aground ? 20 : 30;
        p.StartTransient(aground ? 8 : 10, level, 40.0, false, true);
        p.StartTransient(13, level, 40.0, false, false);
        // Astern speeds count as nothing rather than wrapping the 16-bit damage.
        const int damage = stuck ? platform::ToInt32(std::max(0.0, (std::fabs(vz) + s.speed) * 4.0 / 3.0)) : 0;
        Stopping(t, s.speed, damage);
    } else if (!aground && !stuck && stopped) {
        // Free again: the ordered speed and height start from the actual ones, so that later
        // orders are measured against where the hull now is.
        stopped = false;
        orderedSpeed = s.speed;
        orderedHeight = s.z;
    }
    return false;
}

// Ground, ice and sea contact in flight. lastHeight is stored at the end alone, so after an early
// return it keeps the height of the last step that ran through.
bool PlatformMotion::FlightGroundContact(double t, const MotionState& s, double g, double allowance)
{
    SimPlatform& p = m_platform;
    const double keel = s.z - draught;
    const int32_t type = p.Type();
    const bool dead = (p.flags & SimPlatform::kDead) != 0;
    if (type == kTypePlane || type == kTypeHelo) {
        // Into the ground outside an airstrip's approach: gone.
        const OrderRecord* mission = FirstOf(p.missionOrders);
        // Outside states up to 4 an aircraft below the ground is removed without an explosion.
        // Within them it falls through to the common test below, which explodes it if it is still
        // alive.
        if (g > keel && (!mission || ApproachState(mission) > 4)) {
            p.SetRemoved(4);
            return true;
        }
        if (dead) {
            double v[4] = {};
            m_model.GetVelocityVector(t, v);
            // A dead aircraft is removed slightly before it touches, by a margin that grows with
            // its vertical speed and the step interval, as the next step might come too late.
            if (allowance < std::max(g, 0.0) + std::fabs(v[2]) * kKnotsToMetres * stepInterval)
                p.SetRemoved(4);
            return true;
        }
    }
    if (g > keel) {
        if (p.flags & SimPlatform::kRemoved)
            return true;
        if (dead)
            p.SetRemoved(4);
        else
            p.Explode(nullptr, true, 0);
        return true;
    }
    // Coming up through thick ice is fatal too.
    if (s.z > 0 && lastHeight < 0) {
        double ice = 0;
        p.engine.World().terrain->GetTerrainAt(s.x, s.y, 1, nullptr, &ice, nullptr, nullptr);
        if (ice > 0.3048) {
            p.Explode(nullptr, true, 0);
            return true;
        }
    }
    // The flag remembers that the platform has been above the sea. One launched from below is
    // therefore not removed while it rises, but one that dips back is.
    if (allowance > 0)
        p.flags |= SimPlatform::kClearOfSea;
    if (allowance < 0 && (p.flags & SimPlatform::kClearOfSea)) {
        p.SetRemoved(4);
        p.SetPendingDoctrine(nullptr);
        p.ApplyPendingDoctrine();
    }
    // Dead aircraft returned earlier, so this fall is for missiles.
    if (allowance > 0 && dead)
        m_model.ScheduleCommand(t, -1.0, MotionChannel::VelZ, -9.8);
    lastHeight = s.z;
    return false;
}

void PlatformMotion::FloatGroundContact(double t, const MotionState& s, double g, double allowance)
{
    SimPlatform& p = m_platform;
    // At exactly zero over water nothing happens, so a float lifted to the surface below is left
    // alone at later steps.
    if (!(s.z < 0 || s.z < g))
        return;
    const bool pilot = p.Category() == kCategoryDownedPilot;
    if (pilot) {
        constexpr uint32_t kBoth = SimPlatform::kDownedPilot | SimPlatform::kPilotSecond;
        if (!(p.flags & kBoth)) {
            // Down without a parachute.
            p.TakeDamage(p.strength, 0, true, 2, 0);
        } else {
            const uint32_t before = p.flags;
            // In the water a pilot holds both flags; on the ground the second alone remains.
            if (allowance > g)
                p.flags |= kBoth;
            else
                p.flags = (p.flags | SimPlatform::kPilotSecond) & ~SimPlatform::kDownedPilot;
            // Reports a change and not each step, which would send the same state again and again.
            if (p.flags != before)
                SendPilotState(p);
        }
    }
    if (!stopped) {
        m_model.ScheduleCommand(t, -1.0, MotionChannel::VelZ, 0);
        // Rests on whichever is higher, the sea at 0 or the ground: over a bank of 5 the float
        // comes to 5.
        m_model.ScheduleCommand(t, -1.0, MotionChannel::SetZ, std::max(g, 0.0));
    }
    // A raft in the water is not stopped and may drift on; one on the ground and a pilot anywhere
    // are.
    if (s.z < g || pilot)
        Stopping(t, s.speed, 0);
}

// First lets route, airstrip and formation act, then carries out the requests in the order course,
// speed, height or pitch. The shallow-water limit comes last, so that it can override the speed
// just ordered.
void PlatformMotion::StepOrders(double t, const MotionState& s)
{
    SimPlatform& p = m_platform;
    // The airstrip's pattern for a live mission order, else the route; then station keeping in
    // a formation.
    const OrderRecord* mission = p.missionOrders.First();
    if (!mission || (mission->flags & OrderRecord::kDead)) {
        UpdateTransit(p, t);
    } else if (mission->target && mission->target->Kind() == Airstrip::kKind) {
        static_cast<Airstrip*>(mission->target)->commandTactic.Execute(p, t - lastTransitTime);
        lastTransitTime = t;
    }
    if (p.formationGuide)
        KeepStation(p, p.formationGuide, t - lastStepTime);
    // Tested again although Step did so, because the calls above may have put the platform aboard
    // another.
    if (p.flags & SimPlatform::kCarried)
        return;
    if (CourseOrderDue(t)) {
        int32_t value = p.courseRequest.value;
        double rudder = 0;
        // A value above 1024 packs a rudder with the course: 91 * 1024 + 270 is course 270 with a
        // rudder of 91 - 90 = 1.
        if (value > 1024) {
            rudder = value / 1024 - 90;
            value %= 1024;
        }
        double c = value;
        const TacticRequest& blended = p.blendedCourseRequest;
        if (!p.courseRequest.noBlend && blended.priority && t < blended.expiry) {
            // The second request pulls the course towards itself by its share of the priorities:
            // 90 at priority 100 with 120 at priority 50 gives 90 + 30 * 50 / 150 = 100.
            c += AngleDiff(c, blended.value) * blended.priority / (p.courseRequest.priority + blended.priority);
            c = std::fmod(std::fmod(c, 360.0) + 360.0, 360.0);
        }
        const int32_t type = p.Type();
        if (type == kTypeSub || type == kTypeShip) {
            SimWorld& w = p.engine.World();
            // The registry's entry is refreshed first, so that the search below starts from where
            // the hull is now.
            if (SimWorld::Registered(p.Category()))
                w.registry.UpdateItem(&p.spatialItem);
            if (p.EngineControlled()) {
                // Steer clear of every hull on a collision course within two minutes. Nothing in
                // the loop asks the registry again, so its list needs no copy.
                constexpr double kLookAhead = 120;
                const std::vector<SpatialItem*>& near = w.registry.FindNearby(&p.spatialItem);
                double ownVx = 0, ownVy = 0;
                TrackVelocity(s.heading, s.speed, ownVx, ownVy);
                // The hulls lie scattered in memory, and reading one's state follows a chain of
                // cache misses (item, platform, model): asked for link by link of all the hulls
                // at once, the misses of a link overlap instead of following one another.
                for (SpatialItem* item : near)
                    __builtin_prefetch(item);
                for (int step = 0; step < 2; ++step)
                    for (SpatialItem* item : near)
                        item->PrefetchState(step);
                for (SpatialItem* item : near) {
                    // The state is read even of a hull too far to matter: reading it brings the
                    // hull's due motion commands in now, as it always has.
                    MotionState o;
                    item->GetState(o);
                    const double dx = o.x - s.x, dy = o.y - s.y;
                    const double reach = p.spatialItem.radius + item->radius;
                    // A cheap test on distance and speeds drops far hulls before the closest
                    // approach is worked out.
                    if (!MayComeWithin(dx, dy, s.speed, o.speed, reach, kLookAhead))
                        continue;
                    double vx = 0, vy = 0;
                    TrackVelocity(o.heading, o.speed, vx, vy);
                    double range = 0, time = 0;
                    ClosestApproachRelative(dx, dy, vx - ownVx, vy - ownVy, &time, nullptr, &range);
                    if (!(range < reach && time > 0 && time < kLookAhead))
                        continue;
                    if (auto* other = dynamic_cast<PlatformSpatialItem*>(item)) {
                        PlatformMotion* om = other->platform.Motion();
                        // Hulls whose depths leave room between the keel of one and the top of the
                        // other pass freely. An item that is no platform gets no such test.
                        if (s.z - o.z > om->topHeight + draught || o.z - s.z > om->draught + topHeight)
                            continue;
                    }
                    // A hull to starboard of the course turns this one 45 degrees to port, one
                    // ahead or to port 45 to starboard. The altered course is what the next hull
                    // is judged against, so several hulls add up.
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
    // The speed request has no rival and its expiry is not looked at here; a priority other than 0
    // is enough.
    if (p.speedRequest.priority)
        OrderSpeed(p.speedRequest.value, 0);
    if (HeightOrderDue(t))
        OrderDepth(p.heightRequest.value);
    else if (PitchOrderDue(t))
        OrderPitch(p.pitchRequest.value);
    if (p.Category() == kCategorySub) {
        const double limit = ShallowSpeedLimit(s.z, floorHeight, maxSpeed);
        // Acts when the actual speed is over 1.96848 knots, or 1 m/s, away from the limit and more
        // than the limit is ordered.
        if (std::fabs(limit - s.speed) > 1.96848 && orderedSpeed > limit)
            OrderSpeed(limit, 0);
    }
}

// Velocity and the values drawn from it come first, since ground contact and orders use them. A
// step ended by ground contact leaves lastStepTime and stepInterval as they were.
void PlatformMotion::Step(double t)
{
    SimPlatform& p = m_platform;
    // Only a platform the engine drives is stepped (a dead one the game drove is the engine's
    // from its death on); its mounts keep time in their own launch passes.
    double v[4] = {};
    m_model.GetVelocityVector(t, v);
    for (int i = 0; i < 4; ++i)
        velocityKnots[i] = v[i];
    courseOverGround = BearingTo(v[0], v[1]);
    const double s3 = Range3D(v[0], v[1], v[2]);
    // The climb as an angle: 3 up for 4 along gives 36.9 degrees. A descent comes back above 180
    // and is made negative below.
    climbAngle = BearingTo(v[2], Range2D(v[0], v[1]));
    if (climbAngle > 180)
        climbAngle -= 360;
    MotionState s;
    p.GetState(s);
    // Keeps rounding residue from placing a surfaced hull above or below the sea in the sign tests
    // that follow.
    if (std::fabs(s.z) < kSmall)
        s.z = 0;
    // Speed times the cosine of the drift angle: a drift of 60 gives 90 - 60 + 270 = 300, whose
    // cosine is 0.5, and moving straight astern gives 180 and a negative speed.
    speedAlongHeading = s3 * kMetresToKnots * TableCos(AngleDiff(std::fabs(AngleDiff(courseOverGround, s.heading)), 90) + 270);
    const bool carried = (p.flags & SimPlatform::kCarried) != 0;
    if (!carried && m_model.mirroring && GroundContact(t, s))
        return;
    if (!(p.flags & SimPlatform::kDead) && !carried)
        StepOrders(t, s);
    // The interval is 4 s over the root of the speed: 16 m/s gives 1 s. Below 1 m/s it stays at 4
    // s, or about 15 s on land, and flagged classes step at 1/15 s.
    double r = std::sqrt(s3);
    if (r < 1)
        r = p.Category() == kCategoryLand ? 0.267 : 1;
    if (r > 60 || (p.objectRecord->objectFlags & 0x80))
        r = 60;
    horizonRange = HorizonRange(topHeight + s.z);
    lastStepTime = t;
    stepInterval = 4 / r;
}

// Burns by the speed ordered, not the speed reached. A capacity of 0 stands for a platform that
// needs no fuel.
void PlatformMotion::BurnFuel(double dt)
{
    SimPlatform& p = m_platform;
    if (fuelCapacity == 0 || orderedSpeed == 0 || (p.flags & SimPlatform::kDead))
        return;
    // An aircraft flying its airstrip's approach burns nothing until it is on its way.
    const OrderRecord* mission = FirstOf(p.missionOrders);
    if (Live(mission) && ApproachState(mission) <= 4)
        return;
    const bool hadFuel = fuel > 0;
    const double z = m_model.GetZ(Now());
    double used = FuelRateForPower(PowerAtSpeed(hullFactor, dragFactor, frontalArea, orderedSpeed, z, weight)) * dt;
    // Takes no more than is left, so the fuel ends at exactly 0, and a negative rate cannot fill
    // the tank.
    used = std::clamp(used, 0.0, std::max(fuel, 0.0));
    fuel -= used;
    if (fuel <= 0) {
        // Death comes in the update that empties the tank; the removal test below is repeated as
        // long as it is empty.
        if (hadFuel)
            p.Die();
        const double wz = GetWorldZ();
        const bool flown = (p.flags & SimPlatform::kClearOfSea) != 0;
        // Removes what is under water, except a missile that has not yet left the sea, and a
        // missile in the air. A ship at height 0 dies but stays.
        if ((wz < 0 && !(p.Type() == kTypeMissile && !flown)) || (wz > 0 && p.Type() == kTypeMissile))
            p.SetRemoved(11);
    }
    // An aircraft that must turn for home drops what it was told to do.
    const int32_t type = p.Type();
    if ((type == kTypePlane || type == kTypeHelo) && p.host && !(p.flags & SimPlatform::kUserCommandRuns) && FuelLow()) {
        p.userOrders.PushCursor();
        p.userOrders.Rewind();
        while (OrderRecord* o = p.userOrders.Next()) {
            // The orders are marked dead, not deleted, and the cursor is saved around the loop,
            // because a walk of the same list may be under way.
            o->flags |= OrderRecord::kDead;
            o->target = nullptr;
            o->guide = nullptr;
        }
        p.userOrders.PopCursor();
        p.replanUserOrders = true;
        p.flags |= SimPlatform::kReturning;
        p.ReleaseOrderLinks();
    }
}

bool PlatformMotion::FuelLow()
{
    SimPlatform* host = m_platform.host;
    if (!host)
        return false;
    MotionState own, base;
    m_platform.GetState(own);
    host->GetState(base);
    const double d = Range2D(base.x - own.x, base.y - own.y);
    const double q = FuelRateForPower(PowerAtSpeed(hullFactor, dragFactor, frontalArea, speedBandHigh, 1, weight));
    const double fast = std::max(speedBandHigh * kKnotsToMetres, kSmall);
    // Fuel to reach the host at the fast speed, 300 s more and a tenth of the tank. For 10000 m at
    // 500 knots, or 254 m/s, that is 39 + 300 = 339 s of fuel plus the tenth.
    return fuel < q * (d / fast + 300) + fuelCapacity * 0.1;
}

void PlatformMotion::UpdatePower(double dt)
{
    SimPlatform& p = m_platform;
    if (p.flags & SimPlatform::kDead)
        return;
    MotionState s;
    p.GetState(s);
    if ((fuel > 0 || fuelCapacity == 0) && !(p.flags & SimPlatform::kEngineOff)) {
        // A platform without a ceiling above the sea that finds itself in the air keeps its power
        // value, but its nose goes down.
        if (!(ceilingHeight > 0 || s.z <= 0)) {
            planeAngle = -1;
            return;
        }
        double target = powerTarget;
        const int32_t category = p.Category();
        const int32_t full = p.objectRecord->strength;
        // Damage lowers the target in proportion to the strength left, though not below the power
        // at cruise. Weapons and missiles keep their full target.
        if (category != kCategoryWeapon && category != kCategoryMissile && full > 0 && p.strength < full)
            target = std::max(target * p.strength / full, powerAtCruise);
        if (p.Type() == kTypePlane && s.speed < slowSpeed)
            target += slowSpeed - s.speed;
        if (target != power) {
            // The gap closes at a rate of gap / responseTime but at least responseTime per second,
            // so it does close in the end: with 10, a gap of 400 moves 40 per second and a gap of
            // 50 moves 10.
            const double step = dt * std::max(std::fabs(target - power) / responseTime, responseTime);
            power = target > power ? std::min(power + step, target) : std::max(power - step, target);
        }
        planeAngle = 0;
        return;
    }
    power = 0;
    // Without propulsion an aircraft glides, nose down the more the slower it goes.
    if (slowSpeed != 0 && slowSpeed > s.speed)
        planeAngle = std::fabs(TableCos(s.pitch)) * s.speed / slowSpeed - 1;
    else
        slowSpeed = maxSpeed / 4;
}

// Fuel is burnt first, so that UpdatePower cuts the power in the same update in which the tank
// runs dry.
void PlatformMotion::UpdateBeforeStep(double dt)
{
    SimPlatform& p = m_platform;
    BurnFuel(dt);
    p.UpdateWeight();
    UpdatePower(dt);
    // Legs round land are planned before they are flown; with fixed stepping (a weapon's end
    // run) the first contact's observer doctrine steers instead.
    if (!(p.flags & SimPlatform::kDead)) {
        if (Track* first = fixedStepping ? p.targets.First() : nullptr)
            first->RunObserverDoctrine(p);
        else
            SteerToFirstOrder(p);
    }
    MotionState s;
    m_model.GetState(Now(), s);
    const bool cavitating = IsCavitating(p.Type(), s.z, rudderOrder, 0, pitchLimit, orderedSpeed, speedAlongHeading,
                                         speedBandLow, speedBandHigh, maxSpeed);
    // The transient's id doubles as the flag that cavitation is sounding; it starts at the onset
    // and must be cleared when stopped, or the next onset would be silent.
    if (cavitating && !cavitationTransient) {
        cavitationTransient = p.StartTransient(1, 20, 0, true, true);
    } else if (!cavitating && cavitationTransient) {
        p.StopTransient(static_cast<uint16_t>(cavitationTransient));
        cavitationTransient = 0;
    }
    // A submarine steeply pitched deep down now and then makes its hull creak.
    RandomGenerator* random = p.engine.Random();
    // The random draw stands last, so numbers are used up only when the other conditions hold.
    // Comparing it with dt makes a creak likelier in a longer update.
    if (p.Type() == kTypeSub && random && std::fabs(s.pitch) >= 7 && s.z < p.objectRecord->minHeight / 2 &&
        Now() - hullNoiseTime > 60 && RandomScaled(*random, 10) < dt) {
        hullNoiseTime = Now();
        p.StartTransient(9, static_cast<uint8_t>(std::trunc(RandomScaled(*random, 5) + 2)), 6.0, false, true);
    }
}
