// Route following: the waypoint tactic turns the first live route point into course, speed and
// height offers, tests arrival, performs the point's arrival action and advances the route
// (cyclic routes, station, random and buoy points, sub-routes).
#pragma once
#include <cstddef>

#include "Utils/CursorList.h"
#include "engine/platforms/Tactic.h"

class OrderRecord;
class PathGrid;

// Route point kinds.
enum RoutePointKind : int32_t {
    kPointRandom = 2,
    kPointStation = 4,
    kPointStationAlt = 7,
    kPointBuoyDrop = 8,
    kPointOnce = 9,
    kPointOnceBuilt = 11,
    kPointOnceAlt = 12,
};

class WaypointTactic : public Tactic {
public:
    static constexpr uint32_t kRemoveOnArrival = 0x04;
    static constexpr uint32_t kKeepStation = 0x400;
    static constexpr double kOrbitOffset = 9144.0;
    static constexpr size_t kWorldIndex = 3; // its place among the world's tactics

    WaypointTactic() : Tactic(1, "ExecuteWaypointTactic") {}
    // One step of route following for the platform's current orders.
    void Execute(SimPlatform& p, double stepTime);
    // The arrival action of a station point: cancelled when another station point follows;
    // otherwise a surface or underwater platform holds there and an aircraft orbits it.
    void Step(SimPlatform& p, OrderRecord& point);
    // Course, speed and vertical offers for the first entry of list.
    static void PlanLeg(Tactic& t, SimPlatform& p, CursorList<OrderRecord>& list);
    // Station keeping on the guide: close on the station when it lies ahead, else match the guide.
    static void FollowGuide(Tactic& t, SimPlatform& p, uint16_t guideId);
};

// Whether the order's owner has arrived at its point: within the distance it runs in
// arrivalFactor steps, or within its arrival radius (33 m at least); with a height ordered, also
// within that radius of the height.
bool IsReached(OrderRecord& order, double stepTime);
// The route moves on: the first entry goes to the back (cyclic routes); a guide-relative entry
// goes in front of the first entry that is not.
void AdvanceOrders(CursorList<OrderRecord>& list);

// Plans the way to an order's point round land and shallows at the platform's keel depth and
// puts the turning points in front of the order. False while the search is still running; a
// point that cannot be reached is cancelled.
bool SteerToWaypoint(SimPlatform& p, OrderRecord& order, CursorList<OrderRecord>& list, PathGrid& grid);

// The motion step's transit: the user orders' tactic when the platform has user orders (with the
// user commands), then the route's waypoint tactic on the current orders, with the time since
// the last transit.
void UpdateTransit(SimPlatform& p, double t);
// The update's leg planning round land: for the first user order, or else the first current
// order, of a platform with a route grid.
void SteerToFirstOrder(SimPlatform& p);
