#include "engine/platforms/WaypointTactic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PathGrid.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/EngineServices.h"
#include "simshared/NavMath.h"

namespace {

struct Fleet {
    Fleet()
    {
        ship = db.AddFrigate("Kestrel");
        plane = db.AddAircraft("Gannet");
        WriteEngineMsg(*engine.ToEngineQueue(), MakeIni(0));
        WriteEngineMsg(*engine.ToEngineQueue(), db.Addresses());
        DispatchToEngineMessages(engine);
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

} // namespace

namespace {

// A round island 4 km across at (10000, 0) in a sea 200 m deep.
class IslandSea final : public SolutionManagerInterface {
public:
    static double Height(double x, double y) { return std::hypot(x - 10000, y) < 2000 ? 30.0 : -200.0; }
    bool GetTerrainAt(double x, double y, int, double* e, double* i, int32_t*, double*) override
    {
        if (e)
            *e = Height(x, y);
        if (i)
            *i = 0;
        return true;
    }
    bool GetTerrainAtDefault(double x, double y, double* e, int) override
    {
        if (e)
            *e = Height(x, y);
        return true;
    }
    double GetGroundHeight(double x, double y) override { return Height(x, y); }
    void GetGridBounds(double* x, double* y) override { *x = *y = 1e6; }
};

TEST(Waypoint, LegAcrossLandIsPlannedRoundIt)
{
    Fleet f;
    IslandSea sea;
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
