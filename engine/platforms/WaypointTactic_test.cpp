#include "engine/platforms/WaypointTactic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PathGrid.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/EngineServices.h"
#include "simshared/NavMath.h"

namespace {

struct Fleet {
    Fleet()
    {
        ship = db.AddFrigate("Kestrel");
        plane = db.AddAircraft("Gannet");
        StartEngineWith(engine, db);
    }
    SimPlatform* Make(int16_t entity, double x, double y, double z, double knots)
    {
        SimPlatform* p = SimPlatform::Create(engine, entity, -1, false);
        p->Motion()->InitMotion(x, y, z, 0, 0, 0);
        p->Motion()->SetSpeedKnots(knots);
        p->Motion()->size = 0;
        return p;
    }
    OrderRecord* Point(SimPlatform& p, int32_t kind, double x, double y, double z = 0, uint32_t extra = 0)
    {
        auto* o = new OrderRecord(&p);
        o->kind = kind;
        o->X() = x;
        o->Y() = y;
        o->Z() = z;
        o->flags |= extra;
        p.route.Append(o);
        return o;
    }
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t ship = 0, plane = 0;
};

TEST(Waypoint, ArrivalWithinARunOfStepsOrTheRadius)
{
    struct Case {
        const char* what;
        double knots, distance, height, radius;
        uint32_t flags;
        bool reached;
    } cases[] = {
        {"10 kn, eight 1 s steps", 10, 40.5, 0, 0, 0, true},
        {"10 kn, just beyond", 10, 40.7, 0, 0, 0, false},
        {"slow, inside 33 m", 1, 32.9, 0, 0, 0, true},
        {"slow, outside 33 m", 1, 33.1, 0, 0, 0, false},
        {"slow, inside a larger radius", 1, 49, 0, 50, 0, true},
        {"above the point, height not ordered", 1, 0, 500, 0, 0, true},
        {"above the point, height ordered", 1, 0, 500, 0, OrderRecord::kHeightOrdered, false},
        {"near the height", 1, 0, 30, 0, OrderRecord::kHeightOrdered, true},
    };
    for (const Case& c : cases) {
        Fleet f;
        SimPlatform* p = f.Make(f.plane, 1000, 1000, 1000 + c.height, c.knots);
        p->Motion()->size = static_cast<float>(c.radius);
        OrderRecord* o = f.Point(*p, 3, 1000 + c.distance, 1000, 1000, c.flags);
        o->ArrivalFactor() = 8;
        EXPECT_EQ(IsReached(*o, 1.0), c.reached) << c.what;
    }
}

TEST(Waypoint, OrdinaryPointsCycleAndALoneOneStays)
{
    Fleet f;
    SimPlatform* p = f.Make(f.ship, 0, 0, 0, 0);
    OrderRecord* a = f.Point(*p, 3, 10, 0);
    WaypointTactic tactic;
    tactic.Execute(*p, 1.0);
    EXPECT_EQ(p->route.First(), a);
    EXPECT_FALSE(a->flags & OrderRecord::kDead);

    OrderRecord* b = f.Point(*p, 5, 5000, 0);
    OrderRecord* c = f.Point(*p, 6, 9000, 0);
    tactic.Execute(*p, 1.0);
    std::vector<OrderRecord*> order;
    p->route.Rewind();
    while (OrderRecord* o = p->route.Next())
        order.push_back(o);
    EXPECT_EQ(order, (std::vector<OrderRecord*>{b, c, a}));
}

TEST(Waypoint, StationPoints)
{
    {
        // Another station point follows: this one is cancelled and the route goes on.
        Fleet f;
        SimPlatform* p = f.Make(f.ship, 0, 0, 0, 0);
        OrderRecord* s1 = f.Point(*p, kPointStation, 0, 0);
        f.Point(*p, kPointStation, 5000, 0);
        WaypointTactic().Execute(*p, 1.0);
        EXPECT_TRUE(s1->flags & OrderRecord::kDead);
    }
    {
        // A ship holds at the point.
        Fleet f;
        SimPlatform* p = f.Make(f.ship, 0, 0, 0, 0);
        OrderRecord* s1 = f.Point(*p, kPointStation, 0, 0);
        f.Point(*p, 3, 5000, 0);
        WaypointTactic().Execute(*p, 1.0);
        EXPECT_FALSE(s1->flags & OrderRecord::kDead);
        EXPECT_EQ(s1->Speed(), 0);
        EXPECT_TRUE(s1->flags & OrderRecord::kSpeedOrdered);
    }
    {
        // An aircraft flies a square orbit of 18288 m sides round it.
        Fleet f;
        SimPlatform* p = f.Make(f.plane, 20000, 30000, 3000, 0);
        OrderRecord* s1 = f.Point(*p, kPointStationAlt, 20000, 30000, 3000);
        WaypointTactic().Execute(*p, 1.0);
        EXPECT_TRUE(s1->flags & OrderRecord::kDead);
        const double expected[4][2] = {{29144, 39144}, {29144, 20856}, {10856, 20856}, {10856, 39144}};
        p->route.Rewind();
        p->route.Next();
        for (const auto& e : expected) {
            OrderRecord* o = p->route.Next();
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->X(), e[0]);
            EXPECT_EQ(o->Y(), e[1]);
            EXPECT_EQ(o->kind, kPointStationAlt);
        }
    }
}

TEST(Waypoint, RandomAndBuoyPoints)
{
    Fleet f;
    SimPlatform* p = f.Make(f.ship, 100, 100, 0, 0);
    OrderRecord* r = f.Point(*p, kPointRandom, 100, 100);
    WaypointTactic().Execute(*p, 1.0);
    EXPECT_EQ(r->X(), 0);
    EXPECT_EQ(r->Y(), 0);

    SimPlatform* q = f.Make(f.ship, 0, 0, 0, 0);
    q->buoysLeft = 0;
    OrderRecord* b = f.Point(*q, kPointBuoyDrop, 0, 0);
    WaypointTactic().Execute(*q, 1.0);
    EXPECT_EQ(b->kind, 1);
}

// A buoy drop point puts the class's fixed-position sonars in the water under the platform, 10 m
// down: the passive one listening, the active one only when the platform's own of that record is
// on or no passive buoy was made; one of the platform's buoys goes for the pair.
TEST(Waypoint, BuoyPointsDropTheClasssFixedSonars)
{
    struct Case {
        const char* what;
        bool fixedPassive, fixedActive, ownActiveOn;
        int32_t buoys;
        int passiveMade, activeMade;
        bool activeListens;
        int32_t buoysAfter;
    } cases[] = {
        {"both, own active on", true, true, true, 3, 1, 1, true, 2},
        {"both, own active off", true, true, false, 3, 1, 1, false, 2},
        {"active only: it listens", false, true, false, 3, 0, 1, true, 2},
        {"no fixed sonars: nothing, none spent", false, false, true, 3, 0, 0, false, 3},
        {"no buoys left", true, true, true, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        GameDatabaseBuilder db;
        const int16_t ship = db.AddFrigate("Tern");
        const int16_t passive = db.AddSensor("Tow", Sensor::kPassiveSonar, 20000, 5);
        const int16_t active = db.AddSensor("Dip", Sensor::kActiveSonar, 8000, 5);
        db.sensors[static_cast<size_t>(passive)].flags |= c.fixedPassive ? 0x400 : 0;
        db.sensors[static_cast<size_t>(active)].flags |= c.fixedActive ? 0x400 : 0;
        db.ObjectOf(ship)->sensors[1] = passive;
        db.ObjectOf(ship)->sensors[2] = active;
        SimEngine engine;
        StartEngineWith(engine, db);
        SimPlatform* p = SimPlatform::Create(engine, ship, -1, false);
        p->Motion()->InitMotion(700, 900, 0, 0, 0, 0);
        p->buoysLeft = c.buoys;
        std::vector<Sensor*> own;
        p->sensors.Rewind();
        while (Sensor* x = p->sensors.Next())
            own.push_back(x);
        for (Sensor* x : own)
            if (x->recordIndex == active)
                x->SetEnabled(c.ownActiveOn);
        auto* o = new OrderRecord(p);
        o->kind = kPointBuoyDrop;
        o->X() = 700;
        o->Y() = 900;
        p->route.Append(o);
        WaypointTactic().Execute(*p, 1.0);
        EXPECT_EQ(o->kind, 1) << c.what;
        int passiveMade = 0, activeMade = 0;
        bool activeListens = false;
        p->sensors.Rewind();
        while (Sensor* x = p->sensors.Next()) {
            if (std::find(own.begin(), own.end(), x) != own.end())
                continue;
            EXPECT_TRUE(x->operatingFlags & SensorBase::kFixedPosition) << c.what;
            EXPECT_EQ(x->position[0], 700) << c.what;
            EXPECT_EQ(x->position[1], 900) << c.what;
            EXPECT_EQ(x->position[2], -10.0) << c.what;
            if (x->recordIndex == passive) {
                ++passiveMade;
                EXPECT_TRUE(x->on) << c.what << ": a passive buoy listens";
            } else if (x->recordIndex == active) {
                ++activeMade;
                activeListens = x->on;
            }
        }
        EXPECT_EQ(passiveMade, c.passiveMade) << c.what;
        EXPECT_EQ(activeMade, c.activeMade) << c.what;
        EXPECT_EQ(activeListens, c.activeListens) << c.what;
        EXPECT_EQ(p->buoysLeft, c.buoysAfter) << c.what;
    }
}

// A station point (kind 7) or a one-time point (kind 9) of a side the computer plays is flown at
// 225, above any side tactic; other kinds, and the game's side, at the tactic's own priority.
TEST(Waypoint, StationAndOneTimePointsOfTheComputersSideOutrankItsTactics)
{
    struct Case {
        int32_t kind;
        bool computer;
        int32_t priority;
    } cases[] = {{kPointStationAlt, true, 225}, {kPointOnce, true, 225}, {kPointStationAlt, false, 1},
                 {kPointOnce, false, 1},        {kPointStation, true, 1}, {3, true, 1}};
    for (const Case& c : cases) {
        Fleet f;
        f.engine.World().Side(0)->computerPlayer = c.computer ? 1 : 0;
        SimPlatform* p = f.Make(f.ship, 0, 0, 0, 10);
        p->side = 0;
        OrderRecord* o = f.Point(*p, c.kind, 0, 20000, 0, OrderRecord::kSpeedOrdered);
        o->Speed() = 12;
        // A side tactic holds the speed at 75.
        Tactic side(75, "side");
        side.activePriority = 75;
        side.holdTime = 0;
        p->speedRequest.Offer(20, side, f.engine.World().now);
        WaypointTactic tactic;
        tactic.Execute(*p, 1.0);
        EXPECT_EQ(tactic.activePriority, c.priority) << c.kind << " " << c.computer;
        EXPECT_EQ(p->speedRequest.value, c.priority > 75 ? 12 : 20) << c.kind << " " << c.computer;
    }
}

} // namespace

namespace {

// A round island 4 km across at (10000, 0) in a sea 200 m deep.
double IslandHeight(double x, double y)
{
    return std::hypot(x - 10000, y) < 2000 ? 30.0 : -200.0;
}

TEST(Waypoint, LegAcrossLandIsPlannedRoundIt)
{
    Fleet f;
    DrawnSea sea;
    sea.ground = IslandHeight;
    f.engine.World().terrain = &sea;
    SimPlatform* p = f.Make(f.ship, 4000, 100, 0, 10);
    OrderRecord* goal = f.Point(*p, 3, 16000, 100);
    PathGrid grid(&sea);
    grid.SetSliceNodes(3);
    int calls = 1;
    while (!SteerToWaypoint(*p, *goal, p->route, grid))
        ++calls;
    EXPECT_GT(calls, 1);
    EXPECT_EQ(grid.GetState(), PathGrid::kIdle);
    EXPECT_NE(goal->pathId, 0);
    std::vector<OrderRecord*> points;
    p->route.Rewind();
    while (OrderRecord* o = p->route.Next())
        points.push_back(o);
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.back(), goal);
    // Not the corner of its own cell, which may lie behind it: the first point leads on.
    EXPECT_GT(Range2D(points.front()->X() - 4000, points.front()->Y() - 100), grid.CellSize() * 1.5);
    const double depth = -p->Motion()->draught - 3.048;
    double x = 4000, y = 100;
    for (OrderRecord* o : points) {
        if (o != goal) {
            EXPECT_TRUE(o->flags & 0x02);
            EXPECT_EQ(o->pathId, goal->pathId);
            EXPECT_EQ(o->Z(), depth);
            EXPECT_EQ(o->kind, kPointOnceBuilt);
        }
        EXPECT_FALSE(TerrainBlocksPath(&sea, x, y, depth, o->X(), o->Y(), depth, 50)) << o->X() << " " << o->Y();
        x = o->X();
        y = o->Y();
    }
    // Planned once: the order is not planned again.
    EXPECT_TRUE(SteerToWaypoint(*p, *goal, p->route, grid));
    EXPECT_EQ(static_cast<size_t>(p->route.Count()), points.size());

    // A point on the island cannot be reached: the order is cancelled.
    OrderRecord* ashore = f.Point(*p, 3, 10000, 0);
    EXPECT_TRUE(SteerToWaypoint(*p, *ashore, p->route, grid));
    EXPECT_TRUE(ashore->flags & OrderRecord::kDead);
    f.engine.World().terrain = nullptr;
}

} // namespace

namespace {

// A platform of the fleet at (x, y) on heading at knots.
SimPlatform* Moving(Fleet& f, int16_t entity, double x, double y, double heading, double knots)
{
    SimPlatform* p = f.Make(entity, x, y, 0, 0);
    p->Motion()->InitMotion(x, y, 0, heading, 0, 0);
    p->Motion()->SetSpeedKnots(knots);
    return p;
}

TEST(Waypoint, LegTurnsThroughThePointWithTheSideItLies)
{
    struct Case {
        const char* what;
        double x, y;
        int side; // 0: no course offered
    } cases[] = {
        {"dead ahead", 0, 5000, 0},
        {"ahead to starboard", 4000, 3000, 1},
        {"ahead to port", -4000, 3000, -1},
        {"abeam far off", 9000, 0, 1},
        {"too close to turn to", 40, 30, 0},
    };
    for (const Case& c : cases) {
        Fleet f;
        SimPlatform* p = Moving(f, f.ship, 0, 0, 0, 15);
        f.Point(*p, 3, c.x, c.y);
        WaypointTactic t;
        WaypointTactic::PlanLeg(t, *p, p->route);
        if (c.side == 0) {
            EXPECT_FALSE(t.requestFlags & Tactic::kOffersCourse) << c.what;
            continue;
        }
        ASSERT_TRUE(t.requestFlags & Tactic::kOffersCourse) << c.what;
        // The motion step reads the course and the rudder back out of one value.
        EXPECT_EQ(t.courseValue % 1024, static_cast<int32_t>(BearingTo(c.x, c.y))) << c.what;
        const int32_t rudder = t.courseValue / 1024 - 90;
        EXPECT_EQ(rudder > 0 ? 1 : -1, c.side) << c.what;
        EXPECT_LE(std::abs(rudder), 30) << c.what;
        EXPECT_EQ(t.action, Tactic::kActionSteer);
    }
}

TEST(Waypoint, PointsKeptOnAGuide)
{
    Fleet f;
    SimPlatform* guide = Moving(f, f.ship, 0, 0, 90, 10);
    {
        // A ship joins in 300 s: from (0, -3000) to where (0, -1000) off the guide will be then,
        // 1543 m further east: 2526 m away on 037.6, 16.4 kn.
        SimPlatform* p = Moving(f, f.ship, 0, -3000, 0, 5);
        OrderRecord* o = f.Point(*p, 3, 0, -1000, 0, OrderRecord::kRelativeToGuide);
        o->guide = guide;
        WaypointTactic t;
        WaypointTactic::PlanLeg(t, *p, p->route);
        EXPECT_EQ(t.courseValue, 37);
        EXPECT_EQ(t.speedValue, 16);
        EXPECT_EQ(t.requestFlags & (Tactic::kOffersCourse | Tactic::kOffersSpeed),
                  Tactic::kOffersCourse | Tactic::kOffersSpeed);
        // Within 3.048 m of its place there is nothing to steer for.
        o->Y() = -3001;
        WaypointTactic::PlanLeg(t, *p, p->route);
        EXPECT_FALSE(t.requestFlags & Tactic::kOffersCourse);
    }
    {
        // Any other type intercepts the place as it moves.
        SimPlatform* p = Moving(f, f.plane, 0, -3000, 0, 200);
        OrderRecord* o = f.Point(*p, 3, 0, -1000, 0, OrderRecord::kRelativeToGuide);
        o->guide = guide;
        WaypointTactic t;
        WaypointTactic::PlanLeg(t, *p, p->route);
        EXPECT_EQ(t.courseValue, static_cast<int32_t>(InterceptCourse(0, 200, 90, 10)));
        EXPECT_FALSE(t.requestFlags & Tactic::kOffersSpeed);
    }
    {
        // A point that asks for station keeping follows the formation guide instead.
        SimPlatform* p = Moving(f, f.ship, -500, -500, 0, 5);
        p->formationGuide = guide->engineId;
        p->stationBearing = 225;
        p->stationRange = 707;
        p->stationHeight = 0;
        f.Point(*p, 3, 50000, 50000, 0, WaypointTactic::kKeepStation);
        WaypointTactic t;
        WaypointTactic::PlanLeg(t, *p, p->route);
        EXPECT_EQ(t.courseValue, 90) << "on station: the guide's course";
        EXPECT_EQ(t.speedValue, 10);
    }
}

TEST(Waypoint, SubRouteIsFlownForItsDwellThenTheRouteGoesOn)
{
    Fleet f;
    SimWorld& w = f.engine.World();
    SimPlatform* p = f.Make(f.ship, 0, 0, 0, 0);
    OrderRecord* a = f.Point(*p, 3, 0, 0);
    OrderRecord* b = f.Point(*p, 3, 9000, 0);
    a->DwellTime() = 100;
    auto* s1 = new OrderRecord(p);
    s1->kind = 3;
    s1->X() = 10;
    s1->DwellTime() = 10;
    auto* s2 = new OrderRecord(p);
    s2->kind = 3;
    s2->X() = 7000;
    a->subRoute.Append(s1);
    a->subRoute.Append(s2);
    auto* inner = new OrderRecord(p);
    inner->kind = 3;
    inner->X() = 5000;
    s1->subRoute.Append(inner);

    WaypointTactic tactic;
    w.now = 1;
    tactic.Execute(*p, 1.0); // at a: its points are flown for 100 s
    EXPECT_EQ(p->currentOrders, &a->subRoute);
    EXPECT_EQ(p->dwellUntil, 101);
    w.now = 2;
    tactic.Execute(*p, 1.0); // at s1, inside a's: its own points for 10 s
    EXPECT_EQ(p->currentOrders, &s1->subRoute);
    EXPECT_EQ(p->dwellUntil, 12);
    w.now = 13;
    tactic.Execute(*p, 1.0); // back in a's points with a's dwell; s1 went to the back
    EXPECT_EQ(p->currentOrders, &a->subRoute);
    EXPECT_EQ(p->dwellUntil, 101);
    EXPECT_EQ(a->subRoute.First(), s2);
    w.now = 102;
    tactic.Execute(*p, 1.0); // a's time is up: the route goes on from b
    EXPECT_EQ(p->currentOrders, &p->route);
    EXPECT_EQ(p->dwellUntil, -1.0);
    EXPECT_EQ(p->route.First(), b);
}

TEST(Waypoint, ClearCourseBendsAwayFromLandAhead)
{
    Fleet f;
    DrawnSea sea;
    sea.ground = IslandHeight;
    f.engine.World().terrain = &sea;
    // Heading east for the island 5 km off: the way ahead on the answered course misses it.
    SimPlatform* ship = Moving(f, f.ship, 5000, 0, 90, 15);
    const double course = ship->ClearCourse(90);
    EXPECT_NE(course, 90);
    for (double s = 0; s <= 3600; s += 50) {
        double x, y;
        ProjectPoint(5000, 0, course, s, x, y);
        EXPECT_LT(IslandHeight(x, y), 0) << course << " at " << s;
    }
    // Open water ahead, or no route grid (an aircraft): the course stands.
    EXPECT_EQ(Moving(f, f.ship, -5000, 0, 270, 15)->ClearCourse(270), 270);
    EXPECT_EQ(Moving(f, f.plane, 5000, 0, 90, 300)->ClearCourse(90), 90);
    f.engine.World().terrain = nullptr;
}

} // namespace

namespace {

TEST(Waypoint, TransitFliesTheRouteUnlessMissionOrdersRule)
{
    for (const bool mission : {false, true}) {
        Fleet f;
        f.engine.World().now = 2;
        SimPlatform* p = Moving(f, f.ship, 0, 0, 0, 15);
        f.Point(*p, 3, 4000, 3000);
        if (mission)
            p->missionOrders.Append(new OrderRecord(p));
        p->Motion()->lastTransitTime = 0;
        UpdateTransit(*p, 2.0);
        // The route's course goes to the course request; the airstrip's commands own a platform
        // with mission orders.
        EXPECT_EQ(p->courseRequest.priority != 0, !mission) << mission;
        EXPECT_EQ(p->Motion()->lastTransitTime, 2.0) << mission;
    }
}

} // namespace
