/*
 * Keeps the formation links and order lists of platforms. Members are linked by engine id, 0 for
 * none, and looked up in the world when needed; joining walks the follower chain and measures each
 * member's station from the guide, and leaving uses the same walk to station those left behind.
 * Orders end in two stages: cancelling marks them and raises the list's replan flag, purging
 * deletes them and lowers it. PrepareOrders readies the list to be flown, and its steps build on
 * one another in their order.
 */
#include "engine/platforms/Formation.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/EngineUtilities.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/WaypointTactic.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Lists are told apart by address. A list that is none of the three, such as a sub-route, has no
// flag, so callers test for null.
bool* ReplanFlag(SimPlatform& p, CursorList<OrderRecord>& list)
{
    if (&list == &p.route)
        return &p.replanRoute;
    if (&list == &p.userOrders)
        return &p.replanUserOrders;
    if (&list == &p.missionOrders)
        return &p.replanMissionOrders;
    return nullptr;
}

void Kill(OrderRecord& o)
{
    o.flags |= OrderRecord::kDead;
    o.target = nullptr;
    o.guide = nullptr;
}

// Moves the orders of from that are not relative to the guide to the end of to.
void MoveOrders(CursorList<OrderRecord>& from, CursorList<OrderRecord>& to, SimPlatform& newOwner)
{
    // Collected first and moved after the walk, so that from is not changed under its own cursor.
    std::vector<OrderRecord*> moving;
    from.PushCursor();
    from.Rewind();
    while (OrderRecord* o = from.Next())
        if (!(o->flags & OrderRecord::kRelativeToGuide))
            moving.push_back(o);
    from.PopCursor();
    for (OrderRecord* o : moving) {
        // The false takes the order off without deleting it, since it lives on in the other list.
        from.Remove(o, false);
        o->owner = &newOwner;
        to.Append(o);
    }
}

// The creation message's route kind and values for every order of list; an order with a
// sub-route hands its own down first.
void ApplyRouteDefaults(CursorList<OrderRecord>& list, int32_t kind, int32_t value1, int32_t value2)
{
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* o = list.Next()) {
        // Must come before the writes below, which overwrite what is handed down. In a route of 5,
        // 7, 9 a point of kind 6 with values 1 and 2 gives its sub-route 6, 1, 2 and only then
        // becomes 5, 7, 9 itself.
        if (o->subRoute.Count() != 0)
            ApplyRouteDefaults(o->subRoute, o->kind, o->values[0], o->values[1]);
        o->kind = kind;
        o->values[0] = value1;
        o->values[1] = value2;
    }
    list.PopCursor();
}

// A route that starts with a point of kinds 5, 6 or 10 ends back where it began.
void AddReturnPoints(SimPlatform& p, CursorList<OrderRecord>& list, double x, double y)
{
    const OrderRecord* first = list.First();
    if (first && (first->kind == 5 || first->kind == 6 || first->kind == 10)) {
        auto* back = new OrderRecord(&p);
        back->kind = first->kind;
        back->X() = x;
        back->Y() = y;
        back->orderValues[8] = back->orderValues[9] = 0;
        list.Append(back);
    }
    // Sub-routes are looked at whatever the kind of this list, each by its own first point, and
    // close at the position of the order that holds them.
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* o = list.Next())
        if (o->subRoute.Count() != 0)
            AddReturnPoints(p, o->subRoute, o->X(), o->Y());
    list.PopCursor();
}

// The speed and height given with a point hold from that point on: each order takes those of
// the order before it, the first the platform's present ones.
void ShiftSpeedAndHeight(CursorList<OrderRecord>& list, double speed, double z)
{
    std::vector<OrderRecord*> orders;
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* o = list.Next())
        orders.push_back(o);
    list.PopCursor();
    // Runs from the end so that each order still reads the values given with the one before it.
    // Speeds 20 and 25 with a present speed of 12 become 12 and 20; run forwards, both would
    // become 12.
    for (size_t i = orders.size(); i-- > 0;) {
        OrderRecord& o = *orders[i];
        // Done while o still has its own values: the sub-route starts from o's point, so its first
        // order takes the speed and height given there.
        if (o.subRoute.Count() != 0)
            ShiftSpeedAndHeight(o.subRoute, o.Speed(), o.Z());
        if (i > 0) {
            o.Speed() = orders[i - 1]->Speed();
            o.Z() = orders[i - 1]->Z();
        } else {
            o.Speed() = speed;
            o.Z() = z;
        }
    }
}

// Whether list is o's sub-route or lies inside it.
bool HoldsList(OrderRecord& o, const CursorList<OrderRecord>* list)
{
    if (&o.subRoute == list)
        return true;
    bool found = false;
    o.subRoute.PushCursor();
    o.subRoute.Rewind();
    while (OrderRecord* s = o.subRoute.Next())
        if (HoldsList(*s, list)) {
            found = true;
            break;
        }
    // The early break comes here too, so every push of the cursor has its pop.
    o.subRoute.PopCursor();
    return found;
}

} // namespace

// Meant for one run per activation: a second run would append return points again and shift the
// speeds and heights one order further. The defaults go to route even when another list is being
// flown or the platform has no motion; the rest works on currentOrders.
void SimPlatform::PrepareOrders()
{
    ApplyRouteDefaults(route, routeOrderKind, routeOrderParam, routeOrderMode);
    if (!currentOrders || currentOrders->Count() == 0 || !Motion())
        return;
    PlatformMotion& m = *Motion();
    SolutionManagerInterface* terrain = engine.World().terrain;
    currentOrders->PushCursor();
    currentOrders->Rewind();
    // Raises heights that lie below the ground plus the floor height and lowers none. It comes
    // before the shift, so a lifted height is passed on to the next leg: with a floor height of 0,
    // -100 over ground at -5 becomes -5.
    while (OrderRecord* o = currentOrders->Next())
        o->Z() = std::max(o->Z(), GroundHeight(terrain, o->X(), o->Y()) + m.floorHeight);
    currentOrders->PopCursor();
    MotionState s;
    GetState(s);
    // The platform is pointed at its first order at once, without flying a turn, and is then given
    // the speed read before the change.
    if (EngineControlled()) {
        const OrderRecord& first = *currentOrders->First();
        const double bearing = BearingTo(first.X() - s.x, first.Y() - s.y);
        const double now = engine.World().now;
        m.Model().SetObjAttitude(now, bearing, 0, 0);
        m.Model().SetMotionAttitude(now, bearing, 0, 0);
        // Later course orders compare with the heading it now has.
        m.orderedHeading = bearing;
        m.SetSpeedKnots(s.speed);
    }
    // Must come before the shift, so that a return point takes the speed and height of the last
    // point given.
    AddReturnPoints(*this, *currentOrders, m.GetWorldX(), m.GetWorldY());
    double speed = s.speed, z = std::fabs(s.z) < 1e-10 ? 0.0 : s.z;
    // An aircraft at rest or waiting aboard its host has no cruise of its own to keep: its first
    // leg is flown at the speed and height given with its first point.
    const bool aircraft = Type() == kTypePlane || Type() == kTypeHelo;
    if (aircraft && (s.speed == 0 || launchTime != 0 || hostId != 0)) {
        // Each value is taken only if its flag says it was ordered; otherwise the platform's
        // present one stays.
        const OrderRecord& first = *currentOrders->First();
        if (first.flags & OrderRecord::kSpeedOrdered)
            speed = first.Speed();
        if (first.flags & OrderRecord::kHeightOrdered)
            z = first.Z();
    }
    ShiftSpeedAndHeight(*currentOrders, speed, z);
}

void JoinFormationOn(SimPlatform& p, SimPlatform& guide)
{
    SimWorld& world = p.engine.World();
    std::set<const SimPlatform*> met;
    MotionState g;
    guide.GetState(g);
    // Ends at the guide, at a member already met or at an id that finds no platform. The guide's
    // own formationFollower is not set here; that is the caller's part.
    for (SimPlatform* member = &p; member && member != &guide && met.insert(member).second;
         member = member->formationFollower ? world.FindPlatform(member->formationFollower) : nullptr) {
        MotionState s;
        member->GetState(s);
        member->formationGuide = guide.engineId;
        double bearing = BearingBetween(guide, *member);
        const int type = member->Type();
        // Ships keep the true bearing from the guide, while aircraft keep it relative to the
        // guide's heading: a true bearing of 45 from a guide heading 90 gives -45.
        if (type == kTypePlane || type == kTypeHelo)
            bearing = AngleDiff(g.heading, bearing);
        member->stationBearing = bearing;
        member->stationHeight = (std::fabs(s.z) < 1e-10 ? 0.0 : s.z) - (std::fabs(g.z) < 1e-10 ? 0.0 : g.z);
        member->stationRange = RangeBetween(guide, *member);
    }
}

void TakeLeadersHeadingAndSpeed(SimPlatform& p, SimPlatform& leader)
{
    if (!p.Motion())
        return;
    MotionState s;
    leader.GetState(s);
    const double now = p.engine.World().now;
    EngineMotionModel& model = p.Motion()->Model();
    model.ScheduleCommand(now, -1.0, MotionChannel::SetH, s.heading);
    // Knots to metres per second, with the nautical mile taken as 2000 yards of 0.9144 m: 10 knots
    // give 5.08.
    model.ScheduleCommand(now, -1.0, MotionChannel::SetVel, s.speed * 2000 * 0.9144 / 3600);
}

void LeaveFormation(SimPlatform& p)
{
    SimWorld& world = p.engine.World();
    SimPlatform* follower = p.formationFollower ? world.FindPlatform(p.formationFollower) : nullptr;
    // A guide id makes p a member; without one, p counts as a leader if its follower can be found.
    // A platform with neither link passes through unchanged.
    if (p.formationGuide) {
        if (SimPlatform* guide = world.FindPlatform(p.formationGuide)) {
            guide->formationFollower = p.formationFollower;
            // Stations the follower and all that its chain reaches afresh, from where they are
            // now.
            if (follower)
                JoinFormationOn(*follower, *guide);
            p.formationFollower = 0;
        }
        p.formationGuide = 0;
    } else if (follower) {
        HandOverLead(*follower, p);
        p.formationFollower = 0;
    }
}

void HandOverLead(SimPlatform& f, SimPlatform& leader)
{
    f.formationGuide = 0;
    // Moved orders go behind the follower's own: a leader's 11, 12, 13 with 12 relative to the
    // guide turn a follower's 5 into 5, 11, 13, and 12 stays with the leader.
    MoveOrders(*leader.currentOrders, *f.currentOrders, f);
    // If the leader was flying its user orders, the move above has taken them already.
    if (leader.currentOrders != &leader.userOrders && f.currentOrders != &f.userOrders)
        MoveOrders(leader.userOrders, f.userOrders, f);
    if (f.formationFollower)
        if (SimPlatform* next = f.engine.World().FindPlatform(f.formationFollower); next && next != &f)
            JoinFormationOn(*next, f);
}

OrderRecord* CancelOrder(SimPlatform& p, CursorList<OrderRecord>& list, OrderRecord* order)
{
    // Raised even if no live order is found below.
    if (bool* flag = ReplanFlag(p, list))
        *flag = true;
    // A given order is not looked up in list, so the caller must name the list that holds it.
    if (order) {
        Kill(*order);
        return order;
    }
    list.PushCursor();
    list.Rewind();
    OrderRecord* found = nullptr;
    // Orders already dead are passed over, so repeated calls without an order cancel one after
    // another until null comes back.
    while (OrderRecord* o = list.Next())
        if (!(o->flags & OrderRecord::kDead)) {
            Kill(*o);
            found = o;
            break;
        }
    list.PopCursor();
    return found;
}

void CancelAllOrders(SimPlatform& p, CursorList<OrderRecord>& list)
{
    if (bool* flag = ReplanFlag(p, list))
        *flag = true;
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* o = list.Next())
        Kill(*o);
    list.PopCursor();
}

void PurgeDeadOrders(SimPlatform& p, CursorList<OrderRecord>& list)
{
    // Taken off in one walk (a search per dead order made a route that many rebuilds of a full
    // station had filled quadratic), deleted after it, since a deletion tells the order's links.
    std::vector<OrderRecord*> dead;
    list.PushCursor();
    list.Rewind();
    while (OrderRecord* o = list.Next())
        if (o->flags & OrderRecord::kDead) {
            // The platform may be flying a sub-route of the order that goes: it goes back to its route.
            if (p.currentOrders != &p.route && HoldsList(*o, p.currentOrders)) {
                // Must be settled before the order is deleted, since its sub-route is part of it
                // and currentOrders would be left pointing into freed memory.
                p.currentOrders = &p.route;
                p.dwellUntil = -1.0;
            }
            list.RemoveCurrent(false);
            dead.push_back(o);
        }
    list.PopCursor();
    for (OrderRecord* o : dead)
        delete o;
    if (bool* flag = ReplanFlag(p, list))
        *flag = false;
}

void KeepStation(SimPlatform& p, uint16_t guideId, double stepTime)
{
    SimWorld& world = p.engine.World();
    // The offer comes before the fuel checks, so it is made whatever they decide.
    if (world.tactics.size() > 22) {
        Tactic& t = *world.tactics[22];
        t.priority = t.activePriority = 100;
        t.Activate(&p, nullptr, 0);
        WaypointTactic::FollowGuide(t, p, guideId);
        t.Complete(p);
    }
    SimPlatform* guide = world.FindPlatform(guideId);
    constexpr uint16_t kTanker = 0x10;
    // Fuel goes only to an aircraft that is no tanker itself and is directly behind the tanker; a
    // member further down the chain has the same guide but gets none.
    if (!guide || !guide->objectRecord || !p.objectRecord || !guide->Motion() || !p.Motion() ||
        !(guide->objectRecord->objectFlags & kTanker) || p.Category() != kCategoryAir ||
        (p.objectRecord->objectFlags & kTanker) || guide->formationFollower != p.engineId)
        return;
    MotionState a, b;
    p.GetState(a);
    guide->GetState(b);
    // Height does not count, and at exactly 2000 m no fuel flows.
    if (Range2D(a.x - b.x, a.y - b.y) >= 2000)
        return;
    const double flow = p.engine.Settings().refuelFlowRate * stepTime;
    PlatformMotion& tanker = *guide->Motion();
    PlatformMotion& own = *p.Motion();
    // The tanker must hold more than one step's flow: with 10 left and a flow of 10 it gives
    // nothing and p leaves.
    if (flow >= tanker.fuel) {
        LeaveFormation(p);
        return;
    }
    tanker.fuel -= flow;
    own.fuel += flow;
    // What does not fit is lost, as the tanker has already paid the whole flow: 995 plus 10 in
    // tanks of 1000 ends at 1000, and the tanker is down by 10.
    if (own.fuel > own.fuelCapacity) {
        own.fuel = own.fuelCapacity;
        LeaveFormation(p);
    }
    // Reached after a full aircraft has left as well, so its weight counts the last fuel taken.
    p.UpdateWeight();
}
