/*
 * Moves a platform along its list of orders, one transit step at a time. The step picks the tactic
 * by which lists hold orders; the route tactic then takes the first live point, turns it into
 * course, speed and vertical offers, and tests arrival afterwards. Arrival may rotate the list,
 * cancel the point, replace it or open its sub-route. currentOrders and dwellUntil on the platform
 * carry that sub-route state between steps, so they must change together. Planning round land runs
 * separately and puts turning points into the same lists ahead of the order.
 */
#include "engine/platforms/WaypointTactic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PathGrid.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/TacticKinds.h"
#include "engine/platforms/UserCommand.h"
#include "platform/NumericCast.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

constexpr double kMinArrivalRadius = 33.0;
// A knot counts as 1828.8 m an hour, or 0.508 m/s, so 20 knots cover 10.16 m in a second.
constexpr double kKnotMetresPerSecond = 1828.8 / 3600.0;

SimPlatform* GuideOf(const OrderRecord& o)
{
    // Null when the point is not guide-relative and also when its guide is not a platform; callers
    // then take the coordinates as they stand.
    return (o.flags & OrderRecord::kRelativeToGuide) ? dynamic_cast<SimPlatform*>(o.guide) : nullptr;
}

// The order's point, moved with its guide for a guide-relative point.
void PointOf(const OrderRecord& o, double& x, double& y, double& z)
{
    x = o.X();
    y = o.Y();
    z = o.Z();
    // A guide-relative point is an offset along the map axes, not turned by the guide's heading:
    // offset (500, 0) from a guide at (2000, 3000) gives (2500, 3000).
    if (SimPlatform* g = GuideOf(o)) {
        MotionState s;
        g->GetState(s);
        x += s.x;
        y += s.y;
        z += s.z;
    }
}

OrderRecord* FirstLive(CursorList<OrderRecord>& list)
{
    // This moves the list's own cursor without saving it, so a caller in the middle of walking the
    // same list would lose its place.
    list.Rewind();
    while (OrderRecord* o = list.Next())
        if (!(o->flags & OrderRecord::kDead))
            return o;
    return nullptr;
}

// Where the point whose sub-route opened keeps the dwell end of the list it stands in.
constexpr int kSavedDwellSlot = 3;

// The list in the tree of list that holds the point whose sub-route is sub; null when none.
CursorList<OrderRecord>* FindOpener(CursorList<OrderRecord>& list, const CursorList<OrderRecord>* sub,
                                    OrderRecord*& opener)
{
    // Sub-routes are matched by address, depth first. If point A's sub-route holds B and B's
    // sub-route is sub, the result is A's sub-route with B as opener. The loop breaks instead of
    // returning so that the pushed cursor is popped at every level.
    CursorList<OrderRecord>* found = nullptr;
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* o = list.Next()) {
        if (&o->subRoute == sub) {
            opener = o;
            found = &list;
            break;
        }
        if ((found = FindOpener(o->subRoute, sub, opener)))
            break;
    }
    list.PopCursor();
    return found;
}

// A buoy drop point: a passive buoy of the class's first fixed-position passive sonar, and an
// active one of its first fixed-position active sonar, which listens only when the platform's own
// of that record is on and working or no passive buoy was made.
void DropRouteBuoys(SimPlatform& p)
{
    if (p.buoysLeft <= 0 || !p.objectRecord)
        return;
    constexpr uint32_t kFixedPositionRecord = 0x400;
    const auto table = p.engine.World().SensorTable();
    auto fixedOfKind = [&](int32_t kind) -> int32_t {
        // The first matching slot wins; negative entries are empty slots and are skipped.
        for (int16_t index : p.objectRecord->sensors)
            if (const SensorRecord* r = index >= 0 ? table.At(index) : nullptr;
                r && r->kind == kind && (r->flags & kFixedPositionRecord))
                return index;
        return -1;
    };
    MotionState s;
    p.GetState(s);
    const int32_t passive = fixedOfKind(Sensor::kPassiveSonar);
    if (passive >= 0) {
        auto* buoy = new Sensor(p, passive);
        buoy->DropAt(s.x, s.y);
        buoy->SetEnabled(true);
    }
    const int32_t active = fixedOfKind(Sensor::kActiveSonar);
    if (active >= 0) {
        // The platform's own comes first in its list, before any buoy of the record it dropped.
        bool ownListens = false;
        // The search comes before the new buoy is made, so that buoy cannot be the match.
        p.sensors.PushCursor();
        p.sensors.Rewind();
        while (const Sensor* own = p.sensors.Next())
            if (own->recordIndex == active) {
                ownListens = own->on && !own->damaged;
                break;
            }
        p.sensors.PopCursor();
        auto* buoy = new Sensor(p, active);
        buoy->DropAt(s.x, s.y);
        // If a passive buoy was made and the platform's own set is off or damaged, the active buoy
        // is still dropped but not switched on here.
        if (ownListens || passive < 0)
            buoy->SetEnabled(true);
    }
    // The pair counts as one buoy, and nothing is charged when neither class was found.
    if (passive >= 0 || active >= 0)
        --p.buoysLeft;
}

bool IsStationKind(int32_t kind)
{
    return kind == kPointStation || kind == kPointStationAlt;
}

// These points leave the list once flown, either on arrival or when their sub-route's dwell ends.
bool IsOnceKind(int32_t kind)
{
    return kind == kPointOnce || kind == kPointOnceBuilt || kind == kPointOnceAlt;
}

} // namespace

bool IsReached(OrderRecord& order, double stepTime)
{
    SimPlatform* owner = order.owner;
    if (!owner || (owner->flags & SimPlatform::kRemoved))
        return false;
    double x, y, z;
    PointOf(order, x, y, z);
    MotionState s;
    owner->GetState(s);
    const double d = Range2D(x - s.x, y - s.y);
    const double radius = std::max<double>(owner->Motion() ? owner->Motion()->size : 0.0, kMinArrivalRadius);
    // The first test keeps a fast platform from stepping over the point: at 400 knots, a 1 s step
    // and a factor of 1 it reaches 203.2 m. At 20 knots that is 10.16 m, so the radius decides. A
    // platform at rest can arrive by the radius alone.
    const bool near = d < s.speed * kKnotMetresPerSecond * order.ArrivalFactor() * stepTime || d < radius;
    if (!near)
        return false;
    return !(order.flags & OrderRecord::kHeightOrdered) || std::fabs(s.z - z) < radius;
}

void AdvanceOrders(CursorList<OrderRecord>& list)
{
    // A lone entry stays where it is, so the platform goes on steering for it.
    if (list.Count() < 2)
        return;
    OrderRecord* e = list.First();
    // The entry is taken out but must stay alive, since it is put back below.
    list.Remove(e, false);
    // Guide-relative entries at the front rotate among themselves and hold back the fixed ones:
    // G1, G2, A becomes G2, G1, A, while G1, A, B stays as it is. If the rest are guide-relative
    // too, the entry goes to the end.
    if (e->flags & OrderRecord::kRelativeToGuide) {
        OrderRecord* before = nullptr;
        OrderRecord* previous = nullptr;
        list.Rewind();
        while (OrderRecord* o = list.Next()) {
            if (!(o->flags & OrderRecord::kRelativeToGuide)) {
                before = o;
                break;
            }
            previous = o;
        }
        if (!before)
            list.Append(e);
        else if (!previous)
            list.Prepend(e);
        else
            list.InsertAfter(e, previous);
        return;
    }
    list.Append(e);
}

void WaypointTactic::Step(SimPlatform& p, OrderRecord& point)
{
    CursorList<OrderRecord>& list = *p.currentOrders;
    OrderRecord* next = nullptr;
    bool past = false;
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* o = list.Next()) {
        if (o == &point) {
            past = true;
            continue;
        }
        if (past && !(o->flags & OrderRecord::kDead)) {
            next = o;
            break;
        }
    }
    list.PopCursor();
    // The kinds must be equal, so a kPointStationAlt after a kPointStation does not release the
    // platform.
    if ((next && next->kind == point.kind) || (point.flags & kRemoveOnArrival)) {
        CancelOrder(p, list, &point);
        return;
    }
    if (p.Category() != kCategoryAir) {
        if (p.Motion())
            p.Motion()->OrderSpeed(0, 0);
        // The stop is written into the point as well, or the next leg planned from it would offer
        // its old speed again.
        point.Speed() = 0;
        point.flags |= OrderRecord::kSpeedOrdered;
        return;
    }
    // The corners run clockwise from upper right, 9144 out on both axes. A point at (10000, 20000)
    // gives (19144, 29144), (19144, 10856), (856, 10856) and (856, 29144).
    const double corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (const auto& c : corners) {
        OrderRecord* corner = point.CopyFrom();
        corner->X() = point.X() + c[0] * kOrbitOffset;
        corner->Y() = point.Y() + c[1] * kOrbitOffset;
        list.Append(corner);
    }
    // Cancelled last, because the corners are copied from it.
    CancelOrder(p, list, &point);
}

void WaypointTactic::PlanLeg(Tactic& t, SimPlatform& p, CursorList<OrderRecord>& list)
{
    // The world's tactic object serves many platforms, so offers left from an earlier one must be
    // cleared first.
    t.requestFlags = 0;
    // A point reached and cancelled waits for the update to take it away: the leg goes on to
    // the next live one.
    OrderRecord* e = FirstLive(list);
    if (!e)
        return;
    if ((e->flags & kKeepStation) && p.formationGuide) {
        FollowGuide(t, p, p.formationGuide);
    } else {
        if (e->flags & OrderRecord::kSpeedOrdered) {
            t.speedValue = static_cast<uint16_t>(std::clamp(std::trunc(e->Speed()), 0.0, 65535.0));
            t.requestFlags |= kOffersSpeed;
        }
        MotionState s;
        p.GetState(s);
        double x, y, unusedZ; // the height is flown as ordered, relative to the host when there is one
        PointOf(*e, x, y, unusedZ);
        const double r = Range2D(x - s.x, y - s.y);
        const double b = BearingTo(x - s.x, y - s.y);
        PlatformMotion* m = p.Motion();
        if ((e->flags & OrderRecord::kPointOrdered) && m) {
            if (!(e->flags & OrderRecord::kRelativeToGuide)) {
                const double turn = std::round(m->RudderToPoint(x, y));
                if (turn != 0) {
                    // Turn and bearing share one integer: the bearing fits below 1024, and adding
                    // 90 keeps turns down to -90 from going negative. Turn 5 and bearing 36 give
                    // 95 * 1024 + 36 = 97316. A turn that rounds to 0 offers no course.
                    t.courseValue = static_cast<int32_t>((turn + 90) * 1024 + std::trunc(b));
                    t.requestFlags |= kOffersCourse;
                }
            } else if (SimPlatform* g = GuideOf(*e); g && r > 3.048) {
                MotionState gs;
                g->GetState(gs);
                if (p.Type() == kTypeShip) {
                    // A ship joins its station in 300 s: the course to where the station will
                    // be, at the speed that gets it there.
                    double course, speed;
                    // One knot held for 300 s covers 152.4 m, the scale that turns distance into
                    // speed here. The result replaces a speed ordered above and is capped at the
                    // ship's maximum.
                    ProjectedBearingRange(300 * kKnotMetresPerSecond, b, r, gs.heading, gs.speed, course, speed);
                    t.courseValue = static_cast<int32_t>(course);
                    t.speedValue = static_cast<uint16_t>(std::clamp(std::min(m->maxSpeed, speed), 0.0, 65535.0));
                    t.requestFlags |= kOffersSpeed;
                } else {
                    t.courseValue = static_cast<int32_t>(InterceptCourse(b, s.speed, gs.heading, gs.speed));
                }
                t.requestFlags |= kOffersCourse;
            }
        }
        if (e->flags & OrderRecord::kHeightOrdered) {
            if ((e->flags & OrderRecord::kHeightAsHeight) || !(e->flags & OrderRecord::kPointOrdered) ||
                p.Type() == kTypeHelo) {
                t.verticalValue = platform::ToInt32(e->Z());
            } else {
                // With the height difference as the first argument and the range as the second,
                // the bearing is the angle from level. A point 1000 m up and 1000 m ahead gives
                // 45; 1000 m down gives 315, which becomes -45.
                double a = BearingTo(e->Z() - s.z, r);
                if (a > 180)
                    a -= 360;
                t.verticalValue = platform::ToInt32(a);
                t.requestFlags |= kClimbAngle;
            }
            if ((e->flags & OrderRecord::kRelativeToGuide) && p.host) {
                MotionState hs;
                p.host->GetState(hs);
                t.verticalValue = platform::ToInt32(t.verticalValue + hs.z);
            }
            t.requestFlags |= kOffersVertical;
        }
    }
    if (t.requestFlags & (kOffersCourse | kOffersSpeed | kOffersVertical))
        t.action = kActionSteer;
}

void WaypointTactic::Execute(SimPlatform& p, double stepTime)
{
    SimWorld& world = p.engine.World();
    // A dwellUntil of 0 or less means that no sub-route is being timed.
    if (p.dwellUntil > 0 && world.now > p.dwellUntil) {
        p.dwellUntil = -1.0;
        // Back to the list that holds the point whose sub-route ends, with its own dwell.
        OrderRecord* opener = nullptr;
        CursorList<OrderRecord>* back = nullptr;
        for (CursorList<OrderRecord>* top : {&p.route, &p.userOrders, &p.missionOrders})
            if (!back)
                back = FindOpener(*top, p.currentOrders, opener);
        p.currentOrders = back ? back : &p.route;
        // The outer dwell may have run out meanwhile. If it ended at 500 and the inner one at 540,
        // the next step closes the outer one too.
        if (opener)
            p.dwellUntil = opener->point[kSavedDwellSlot];
        // The arrival action held back while the sub-route was flown is done now. Step works on
        // currentOrders, so the list must be switched back first.
        if (OrderRecord* e = p.currentOrders->First()) {
            if (IsStationKind(e->kind))
                Step(p, *e);
            else if (IsOnceKind(e->kind))
                CancelOrder(p, *p.currentOrders, e);
            else if (e->kind != kPointRandom && e->kind != kPointBuoyDrop)
                AdvanceOrders(*p.currentOrders);
        }
    }
    Activate(&p, nullptr, 0);
    CursorList<OrderRecord>& list = *p.currentOrders;
    OrderRecord* e = FirstLive(list);
    if (!e)
        return;
    // Station and one-time points of a side the computer plays outrank its side's tactics.
    if ((e->kind == kPointStationAlt || e->kind == kPointOnce) && p.SideIsComputerPlayed())
        activePriority = 225;
    // The guide replaces the route for steering, but arrival is still tested against the route's
    // point below.
    if (p.formationGuide) {
        activePriority = 225;
        FollowGuide(*this, p, p.formationGuide);
    } else {
        PlanLeg(*this, p, list);
    }
    Complete(p);
    if (!IsReached(*e, stepTime))
        return;
    switch (e->kind) {
    case kPointStation:
    case kPointStationAlt:
    case kPointOnce:
    case kPointOnceBuilt:
    case kPointOnceAlt:
        // Here the flag takes away the platform itself, not just the point, so nothing more is
        // done with its orders.
        if (e->flags & kRemoveOnArrival) {
            p.SetRemoved(6);
            return;
        }
        if (e->subRoute.Count() == 0) {
            if (IsStationKind(e->kind))
                Step(p, *e);
            else
                CancelOrder(p, list, e);
        }
        break;
    case kPointRandom: {
        RandomGenerator* random = p.engine.Random();
        const double* a = p.searchArea;
        // searchArea holds the low x and y, then the high x and y. The point gets a new place
        // inside and stays at its position in the list, so the search goes on; without a generator
        // it falls on the low corner.
        e->X() = a[0] + (random ? RandomScaled(*random, a[2] - a[0]) : 0.0);
        e->Y() = a[1] + (random ? RandomScaled(*random, a[3] - a[1]) : 0.0);
        if (p.Type() == kTypeHelo && p.doctrine)
            p.doctrine->SetVariable("WaypointReached", 1.0);
        break;
    }
    case kPointBuoyDrop:
        // Made a plain point before the drop, so that a cyclic route coming round again does not
        // drop here twice.
        e->kind = 1;
        DropRouteBuoys(p);
        [[fallthrough]];
    default:
        if (e->subRoute.Count() == 0 && list.Count() > 1)
            AdvanceOrders(list);
        break;
    }
    if (e->subRoute.Count() != 0) {
        // The points at this one are flown for its dwell time, then the route goes on.
        e->point[kSavedDwellSlot] = p.dwellUntil;
        p.currentOrders = &e->subRoute;
        p.dwellUntil = world.now + e->DwellTime();
    }
}

bool SteerToWaypoint(SimPlatform& p, OrderRecord& order, CursorList<OrderRecord>& list, PathGrid& grid)
{
    // A nonzero pathId marks an order already planned or a turning point made by a plan, so
    // neither is searched again.
    if (order.pathId != 0 || !(order.flags & OrderRecord::kPointOrdered) || !p.Motion())
        return true;
    MotionState s;
    p.GetState(s);
    // Heights are negative below the surface: a draught of 5 gives -8.048, the keel plus a margin
    // of 3.048.
    const double depth = -p.Motion()->draught - 3.048;
    // The grid keeps the search between calls: an idle grid starts a plan, a busy one gets another
    // share of work.
    if (grid.GetState() == PathGrid::kIdle) {
        double x, y, z;
        PointOf(order, x, y, z);
        // The motion's radius: the record's, or what the record's missing one stands for.
        const double turning = p.Motion()->turningRadius;
        // The cell grows with the turning radius but not below the default; the upper bound keeps
        // a huge radius out of the integer cast.
        const int32_t cell = turning >= PathGrid::kDefaultCellSize && turning < 1e9 ? static_cast<int32_t>(turning)
                                                                                     : PathGrid::kDefaultCellSize;
        grid.Plan(s.x, s.y, x, y, depth, cell);
    } else {
        grid.Search();
    }
    switch (grid.GetState()) {
    case PathGrid::kSearching:
        return false;
    case PathGrid::kFound:
    case PathGrid::kNodeLimit: {
        // The turning points go in front of the order, in the order they are flown.
        OrderRecord* previous = nullptr;
        list.PushCursor();
        list.Rewind();
        for (OrderRecord* o = list.Next(); o && o != &order; o = list.Next())
            previous = o;
        list.PopCursor();
        // The chain starts at the corner of the platform's own cell, which may lie behind it and
        // too close to turn to: the platform steers from where it is to the next turning point.
        if (!grid.IsDone())
            grid.Advance();
        for (; !grid.IsDone(); grid.Advance()) {
            // A fresh record is a one-time point: it leaves the route once reached.
            auto* point = new OrderRecord(&p);
            point->flags = (point->flags | 0x02) & ~OrderRecord::kDead;
            point->command = order.command;
            point->X() = grid.CurrentX();
            point->Y() = grid.CurrentY();
            point->Z() = depth;
            point->pathId = grid.SearchId();
            // Linking behind the last one inserted keeps the flying order: A, order with turning
            // points c1 and c2 becomes A, c1, c2, order.
            if (previous)
                list.InsertAfter(point, previous);
            else
                list.Prepend(point);
            previous = point;
        }
        // A search stopped by the node limit leaves the order at 0, so it is planned afresh once
        // the turning points are flown.
        order.pathId = grid.GetState() == PathGrid::kFound ? grid.SearchId() : 0;
        grid.Clear();
        return true;
    }
    default:
        CancelOrder(p, list, &order);
        grid.Clear();
        return true;
    }
}

void WaypointTactic::FollowGuide(Tactic& t, SimPlatform& p, uint16_t guideId)
{
    SimPlatform* guide = p.engine.World().FindPlatform(guideId);
    if (!guide || !p.Motion() || !guide->Motion())
        return;
    t.requestFlags = 0;
    MotionState g, s;
    guide->GetState(g);
    p.GetState(s);
    const PlatformMotion& m = *p.Motion();
    const int type = p.Type();
    // An aircraft's station turns with the guide, other platforms keep a compass bearing. With the
    // guide heading 90 and a station bearing of 45, a plane goes to 135 and a ship to 45.
    const double bearing = type == kTypePlane || type == kTypeHelo ? g.heading + p.stationBearing : p.stationBearing;
    double sx, sy;
    ProjectPoint(g.x, g.y, bearing, p.stationRange, sx, sy);
    const double d = Range2D(sx - s.x, sy - s.y);
    const double toStation = BearingTo(sx - s.x, sy - s.y);
    // The part of the distance that lies along the platform's own heading: 1000 m at 60 degrees
    // off gives 500, abeam gives 0 and astern is negative.
    const double ahead = d * std::cos(std::trunc(AngleDiff(s.heading, toStation)) * M_PI / 180);
    // The limit is a tenth of the station range, at most 100 m: 50 m for a range of 500. Nearer
    // than that, or with the station astern, the platform matches the guide.
    if (ahead > std::min(0.1 * p.stationRange, 100.0)) {
        const double acceleration = m.responseTime > 0 ? m.maxSpeed * kKnotMetresPerSecond / m.responseTime : 0.0;
        const double closing = std::fabs(s.speed - g.speed);
        // The constants turn metres a second into knots, about 1.968 for one. With a maximum of 30
        // knots, a response time of 60 s, the guide at 10, the platform at 15 and 150 m ahead,
        // this gives about 25 knots. Equal speeds would divide by zero, so they take the maximum.
        double v = closing > 0 && acceleration > 0 ? g.speed + ahead / (closing / acceleration) * 1.0936 * 0.0005 * 3600
                                                   : m.maxSpeed;
        // The inner min keeps the lower bound from passing the upper one, which std::clamp
        // requires.
        v = std::clamp(v, std::min(m.slowSpeed, m.maxSpeed), m.maxSpeed);
        t.speedValue = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
        t.courseValue = static_cast<int32_t>(InterceptCourse(toStation, v, g.heading, g.speed));
    } else {
        t.courseValue = static_cast<int32_t>(g.heading);
        // The guide's ordered speed is used, so the platform follows a speed change before the
        // guide has finished it.
        t.speedValue = static_cast<uint16_t>(std::clamp(guide->Motion()->orderedSpeed, 0.0, 65535.0));
    }
    t.verticalValue = platform::ToInt32(g.z + p.stationHeight);
    t.requestFlags |= kOffersCourse | kOffersSpeed | kOffersVertical;
}

void UpdateTransit(SimPlatform& p, double t)
{
    PlatformMotion* m = p.Motion();
    if (!m)
        return;
    const double dt = t - m->lastTransitTime;
    SimWorld& world = p.engine.World();
    const bool carried = (p.flags & SimPlatform::kCarried) != 0;
    // Mission orders belong to the airstrip commands.
    if (p.missionOrders.Count() != 0 && !carried) {
        if (auto* air = dynamic_cast<AirstripCommandTactic*>(world.tactics[kTacticAirstripCommand].get()))
            air->Execute(p, dt);
    } else {
        if (p.userOrders.Count() != 0)
            if (auto* user = dynamic_cast<UserCommandTactic*>(world.tactics[kTacticUserCommand].get()))
                user->Execute(p, dt);
        // Read after the user orders have run, so a change they make to currentOrders counts in
        // this same step.
        if (p.currentOrders && p.currentOrders->Count() != 0)
            if (auto* route = dynamic_cast<WaypointTactic*>(world.tactics[WaypointTactic::kWorldIndex].get()))
                route->Execute(p, dt);
    }
    // Set even when no tactic ran, so that idle time does not swell the next step and its arrival
    // distance.
    m->lastTransitTime = t;
}

void SteerToFirstOrder(SimPlatform& p)
{
    if (!p.pathGrid)
        return;
    constexpr uint32_t kNoPlanning = 0x10;
    // A user order with this bit does not block planning: the first current order is tried
    // instead. The result is ignored because an unfinished search stays in the grid for the next
    // call.
    if (OrderRecord* o = p.userOrders.First(); o && !(o->flags & kNoPlanning))
        SteerToWaypoint(p, *o, p.userOrders, *p.pathGrid);
    else if (OrderRecord* c = p.currentOrders ? p.currentOrders->First() : nullptr; c && !(c->flags & kNoPlanning))
        SteerToWaypoint(p, *c, *p.currentOrders, *p.pathGrid);
}
