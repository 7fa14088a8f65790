/*
 * Runs formations, order lists and refuelling on real engines, each filled from a small database
 * built in memory. Fleet serves the tests of links and orders, Refuelling those of fuel, which
 * need their own settings at the start. The tests place platforms by hand, set the follower links
 * themselves, make one call and compare links, stations, orders or fuel with values worked out
 * from the positions. A fresh fixture for each table case keeps one case from touching the next.
 */
#include "engine/platforms/Formation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"

namespace {

struct Fleet {
    Fleet()
    {
        ship = db.AddFrigate("Kestrel");
        plane = db.AddAircraft("Gannet");
        StartEngineWith(engine, db);
    }
    // The id given here is the engine id that the follower and guide links name, so tests can
    // write links as plain numbers.
    SimPlatform* Make(int16_t entity, int32_t id, double x, double y, double z, double heading = 0)
    {
        SimPlatform* p = SimPlatform::Create(engine, entity, id, false);
        p->Motion()->InitMotion(x, y, z, heading, 0, 0);
        return p;
    }
    OrderRecord* Order(SimPlatform& p, CursorList<OrderRecord>& list, int32_t number, uint32_t extraFlags = 0)
    {
        auto* o = new OrderRecord(&p);
        o->number = number;
        // Added to the flags that the constructor set, not put in their place.
        o->flags |= extraFlags;
        list.Append(o);
        return o;
    }
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t ship = 0, plane = 0;
};

// Also checks the owner of each order, so an order that changed lists without changing its owner
// fails here. It rewinds the list and leaves its cursor at the end.
std::vector<int32_t> Numbers(CursorList<OrderRecord>& list, SimPlatform* owner)
{
    std::vector<int32_t> n;
    list.Rewind();
    while (OrderRecord* o = list.Next()) {
        n.push_back(o->number);
        EXPECT_EQ(o->owner, owner) << o->number;
    }
    return n;
}

TEST(Formation, JoiningTakesThePresentStationForEveryMemberBehind)
{
    Fleet f;
    SimPlatform* lead = f.Make(f.ship, 1, 0, 0, 0);
    SimPlatform* b = f.Make(f.ship, 2, 1000, 0, 0);
    SimPlatform* c = f.Make(f.ship, 3, 0, -2000, -10);
    // The only link set by hand: one call for b must reach c through it.
    b->formationFollower = 3;
    JoinFormationOn(*b, *lead);
    EXPECT_EQ(b->formationGuide, 1);
    EXPECT_EQ(c->formationGuide, 1);
    EXPECT_NEAR(b->stationBearing, 90, 1e-9);
    EXPECT_NEAR(b->stationRange, 1000, 1e-6);
    // x runs east and y north, so c at (0, -2000) bears 180 from the leader at the origin.
    EXPECT_NEAR(c->stationBearing, 180, 1e-9);
    EXPECT_NEAR(c->stationRange, 2000, 1e-6);
    EXPECT_NEAR(c->stationHeight, -10, 1e-9);

    // An aircraft's station bearing is taken from the guide's heading.
    SimPlatform* wing = f.Make(f.plane, 4, 1000, 1000, 3000);
    SimPlatform* tanker = f.Make(f.plane, 5, 0, 0, 3000, 90);
    JoinFormationOn(*wing, *tanker);
    // The tanker heads 90 and the wing bears 45 from it, which leaves -45.
    EXPECT_NEAR(wing->stationBearing, -45, 1e-9);
}

TEST(Formation, FollowerChainThatLoopsEnds)
{
    Fleet f;
    SimPlatform* lead = f.Make(f.ship, 1, 0, 0, 0);
    SimPlatform* b = f.Make(f.ship, 2, 100, 0, 0);
    SimPlatform* c = f.Make(f.ship, 3, 200, 0, 0);
    b->formationFollower = 3;
    c->formationFollower = 2; // mission data naming each other
    // The walk goes b, c and then b again, where it must stop; without that the call would not
    // return.
    JoinFormationOn(*b, *lead);
    EXPECT_EQ(b->formationGuide, 1);
    EXPECT_EQ(c->formationGuide, 1);
    // A chain through the guide itself stops at the guide.
    c->formationFollower = 1;
    // The chain now runs b, c, lead. The leader must not be made its own guide, so its guide id
    // stays 0.
    lead->formationFollower = 2;
    JoinFormationOn(*b, *lead);
    EXPECT_EQ(lead->formationGuide, 0);
}

TEST(Formation, LeavingLeaderHandsItsOrdersToItsFollower)
{
    Fleet f;
    SimPlatform* lead = f.Make(f.ship, 1, 0, 0, 0);
    SimPlatform* b = f.Make(f.ship, 2, 1000, 0, 0);
    SimPlatform* c = f.Make(f.ship, 3, 0, 1000, 0);
    lead->formationFollower = 2;
    b->formationFollower = 3;
    JoinFormationOn(*b, *lead);
    f.Order(*lead, lead->route, 11);
    // Relative to the guide, so it must stay behind when 11 and 13 move.
    f.Order(*lead, lead->route, 12, OrderRecord::kRelativeToGuide);
    f.Order(*lead, lead->route, 13);
    f.Order(*lead, lead->userOrders, 21);
    f.Order(*b, b->route, 5);

    LeaveFormation(*lead);
    EXPECT_EQ(lead->formationFollower, 0);
    EXPECT_EQ(b->formationGuide, 0);
    // The follower's own order 5 stays in front, and the moved ones keep their order behind it.
    EXPECT_EQ(Numbers(b->route, b), (std::vector<int32_t>{5, 11, 13}));
    EXPECT_EQ(Numbers(b->userOrders, b), (std::vector<int32_t>{21}));
    EXPECT_EQ(Numbers(lead->route, lead), (std::vector<int32_t>{12}));
    // c was stationed on the old leader and must now have b as its guide.
    EXPECT_EQ(c->formationGuide, 2);
    // Measured from the new leader: from b at (1000, 0) to c at (0, 1000) is as far west as north,
    // hence 315.
    EXPECT_NEAR(c->stationBearing, 315, 1e-9);
}

TEST(Formation, LeavingMemberClosesTheChain)
{
    Fleet f;
    SimPlatform* lead = f.Make(f.ship, 1, 0, 0, 0);
    SimPlatform* b = f.Make(f.ship, 2, 1000, 0, 0);
    SimPlatform* c = f.Make(f.ship, 3, 0, 1000, 0);
    lead->formationFollower = 2;
    b->formationFollower = 3;
    JoinFormationOn(*b, *lead);
    f.Order(*lead, lead->route, 11);

    LeaveFormation(*b);
    EXPECT_EQ(b->formationGuide, 0);
    EXPECT_EQ(b->formationFollower, 0);
    // The leader's link skips the member that left and names the one behind it.
    EXPECT_EQ(lead->formationFollower, 3);
    EXPECT_EQ(c->formationGuide, 1);
    EXPECT_NEAR(c->stationBearing, 0, 1e-9);
    // The lead has not changed hands, so its order stays where it was.
    EXPECT_EQ(Numbers(lead->route, lead), (std::vector<int32_t>{11}));
}

TEST(OrderLists, CancelMarksPurgeRemoves)
{
    Fleet f;
    SimPlatform* p = f.Make(f.ship, 1, 0, 0, 0);
    OrderRecord* a = f.Order(*p, p->route, 1);
    f.Order(*p, p->route, 2);
    a->guide = p;
    // With no order named, the first live one is taken.
    EXPECT_EQ(CancelOrder(*p, p->route, nullptr), a);
    EXPECT_TRUE(a->flags & OrderRecord::kDead);
    EXPECT_EQ(a->guide, nullptr);
    EXPECT_TRUE(p->replanRoute);
    // Cancelling only marks: both orders are still in the list until the purge.
    EXPECT_EQ(p->route.Count(), 2);
    // The first order is still listed but dead, so the search passes on to the second.
    OrderRecord* second = CancelOrder(*p, p->route, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->number, 2);

    // Every order dead: null, and only the flag is set.
    PurgeDeadOrders(*p, p->route);
    EXPECT_FALSE(p->replanRoute);
    EXPECT_EQ(p->route.Count(), 0);
    OrderRecord* u = f.Order(*p, p->userOrders, 7);
    CancelAllOrders(*p, p->userOrders);
    EXPECT_TRUE(p->replanUserOrders);
    // Kept to show that a cancel that finds no live order leaves the dead one as it was.
    const uint32_t flags = u->flags;
    EXPECT_EQ(CancelOrder(*p, p->userOrders, nullptr), nullptr);
    EXPECT_EQ(u->flags, flags);
    // Each list has its own flag: the route's was lowered by its purge, and cancelling user orders
    // raises neither of the other two.
    EXPECT_FALSE(p->replanRoute);
    EXPECT_FALSE(p->replanMissionOrders);
}

} // namespace

namespace {

// A tanker leading a fighter; the fighter's tanks hold 1000, the flow is 10 a second.
struct Refuelling {
    Refuelling()
    {
        tankerEntity = db.AddAircraft("Tanker");
        // The bit by which KeepStation knows a tanker.
        db.ObjectOf(tankerEntity)->objectFlags |= 0x10;
        fighterEntity = db.AddAircraft("Fighter");
        MsgIni ini = MakeIni(0);
        ini.settings.refuelFlowRate = 10;
        ini.settings.airFuelHeavy = 1; // an aircraft's fuel weighs
        // The settings go into the queue ahead of the database, and one dispatch takes in both
        // before any platform is made.
        WriteEngineMsg(*engine.ToEngineQueue(), ini);
        WriteEngineMsg(*engine.ToEngineQueue(), db.Addresses());
        DispatchToEngineMessages(engine);
        tanker = SimPlatform::Create(engine, tankerEntity, 1, false);
        fighter = SimPlatform::Create(engine, fighterEntity, 2, false);
        tanker->Motion()->InitMotion(0, 0, 5000, 90, 0, 0);
        tanker->Motion()->fuel = 500;
        fighter->Motion()->InitMotion(-500, 0, 5000, 90, 0, 0);
        fighter->Motion()->fuel = 100;
        fighter->Motion()->fuelCapacity = 1000;
        // Joining sets the fighter's guide but not the tanker's follower, and without that link no
        // fuel flows.
        tanker->formationFollower = 2;
        JoinFormationOn(*fighter, *tanker);
    }
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t tankerEntity = 0, fighterEntity = 0;
    SimPlatform* tanker = nullptr;
    SimPlatform* fighter = nullptr;
};

TEST(Formation, TankerFeedsOnlyItsOwnCloseFollower)
{
    // Fuel is given before and after one step of 1 second, in which the flow is 10. The second
    // case stands exactly on the 2000 m limit, which is already too far; the fourth has just the
    // 10 that would be needed, which is not enough.
    struct Case {
        const char* what;
        double fighterX;
        uint16_t tankerFollower;
        double tankerFuel, fighterFuel;
        double tankerAfter, fighterAfter;
        bool staysInFormation;
    } cases[] = {
        {"close follower", -500, 2, 500, 100, 490, 110, true},
        {"2000 m off", -2000, 2, 500, 100, 500, 100, true},
        {"not the tanker's follower", -500, 0, 500, 100, 500, 100, true},
        {"tanker cannot give a step's worth", -500, 2, 10, 100, 10, 100, false},
        {"fighter full", -500, 2, 500, 995, 490, 1000, false},
    };
    for (const Case& c : cases) {
        Refuelling r;
        r.fighter->Motion()->InitMotion(c.fighterX, 0, 5000, 90, 0, 0);
        // With 0 only the tanker's side of the link is cut, so the fighter gets no fuel but still
        // has its guide.
        r.tanker->formationFollower = c.tankerFollower;
        r.tanker->Motion()->fuel = c.tankerFuel;
        r.fighter->Motion()->fuel = c.fighterFuel;
        KeepStation(*r.fighter, 1, 1.0);
        // Exact comparison holds because all the amounts are whole numbers, which a double carries
        // without rounding.
        EXPECT_EQ(r.tanker->Motion()->fuel, c.tankerAfter) << c.what;
        EXPECT_EQ(r.fighter->Motion()->fuel, c.fighterAfter) << c.what;
        EXPECT_EQ(r.fighter->formationGuide == 1, c.staysInFormation) << c.what;
        // The station keeping offer is made whatever the fuel.
        EXPECT_EQ(r.fighter->heightRequest.priority, 100) << c.what;
    }
}

// With the game's heavy-fuel switch an aircraft's fuel weighs: burnt in flight, refuelled by
// doctrine or taken on from a tanker, the weight follows the fuel at once.
TEST(Formation, FuelWeighsAsItIsBurntRefuelledAndTakenOn)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("velmora_refuel_" + std::to_string(::getpid()));
    fs::create_directories(root / "Doctrine");
    std::ofstream(root / "Doctrine" / "fill.txt") << "Refuel 0.5\n";
    enum Way { Burn, Refuel, Tanker };
    for (const Way way : {Burn, Refuel, Tanker}) {
        Refuelling r;
        // Lets the script named fill be found in the Doctrine folder written above.
        r.engine.World().databaseFolder = root.string();
        PlatformMotion& m = *r.fighter->Motion();
        // The fixture set the fuel without touching the weight, so the two are brought into step
        // first; otherwise the difference below would include that change too.
        r.fighter->UpdateWeight();
        const double fuelBefore = m.fuel, weightBefore = m.weight;
        if (way == Burn) {
            m.orderedSpeed = 300;
            m.UpdateBeforeStep(60);
        } else if (way == Refuel) {
            // Declaring the script is enough to run it.
            DoctrineScript run(*r.fighter, "fill", nullptr);
        } else {
            KeepStation(*r.fighter, 1, 1.0);
        }
        // If the fuel had not changed, the check below would compare 0 with 0 and prove nothing.
        ASSERT_NE(m.fuel, fuelBefore) << way;
        // Each unit of fuel weighs 0.0005, so the 10 units from the tanker add 0.005.
        EXPECT_NEAR(m.weight - weightBefore, (m.fuel - fuelBefore) * 0.0005, 1e-9) << way;
    }
    fs::remove_all(root);
}

} // namespace

namespace {

// p becomes the order's owner, but the point goes into list, which may be the sub-route of another
// point.
OrderRecord* RoutePoint(Fleet& f, SimPlatform& p, CursorList<OrderRecord>& list, int32_t number, int32_t kind,
                        double x, double y, double z, double speed)
{
    OrderRecord* o = f.Order(p, list, number);
    o->kind = kind;
    o->X() = x;
    o->Y() = y;
    o->Z() = z;
    o->Speed() = speed;
    return o;
}

TEST(OrderLists, ActivationReadiesTheRoute)
{
    Fleet f;
    // Deep water with a shoal 5 m down east of x = 4000.
    DrawnSea sea;
    // Only b, at x = 5000, lies over the shoal; a and its sub-route are in deep water, so their
    // heights of -100 and -30 stand.
    sea.ground = [](double x, double) { return x > 4000 ? -5.0 : -200.0; };
    f.engine.World().terrain = &sea;
    SimPlatform* p = f.Make(f.ship, 1, 0, 0, 0, 0);
    p->Motion()->SetSpeedKnots(12);
    p->routeOrderKind = 5;
    p->routeOrderParam = 7;
    p->routeOrderMode = 9;
    OrderRecord* a = RoutePoint(f, *p, p->route, 1, 6, 1000, 0, -100, 20);
    a->values[0] = 1;
    a->values[1] = 2;
    OrderRecord* s = RoutePoint(f, *p, a->subRoute, 11, 4, 1000, 500, -30, 6);
    OrderRecord* b = RoutePoint(f, *p, p->route, 2, 3, 5000, 0, -100, 25);

    p->PrepareOrders();

    // The creation message's kind and values; a sub-route takes those its point had.
    EXPECT_EQ(a->kind, 5);
    EXPECT_EQ(a->values[0], 7);
    EXPECT_EQ(a->values[1], 9);
    EXPECT_EQ(b->kind, 5);
    // The sub-route point was made with kind 4 and takes 6, which a had before the route's 5
    // replaced it.
    EXPECT_EQ(s->kind, 6);
    EXPECT_EQ(s->values[0], 1);
    EXPECT_EQ(s->values[1], 2);
    // Headed for the first point at the speed it had.
    MotionState st;
    p->GetState(st);
    // The ship was made heading 0, and its first point lies due east.
    EXPECT_NEAR(st.heading, 90, 1e-9);
    EXPECT_NEAR(st.speed, 12, 1e-6);
    // Routes of kinds 5, 6 and 10 end where they began: the route at the platform, the
    // sub-route at its point.
    EXPECT_EQ(Numbers(p->route, p), (std::vector<int32_t>{1, 2, 0}));
    OrderRecord* back = p->route.Last();
    EXPECT_EQ(back->kind, 5);
    EXPECT_EQ(back->X(), 0);
    EXPECT_EQ(back->Y(), 0);
    ASSERT_EQ(a->subRoute.Count(), 2);
    EXPECT_EQ(a->subRoute.Last()->X(), 1000);
    EXPECT_EQ(a->subRoute.Last()->Y(), 0);
    // Speeds and heights hold from their point on: each point flies with those of the one
    // before it, the first with the platform's own; the shoal lifted b's height to its top.
    const struct {
        // Given speeds are 20 for a, 25 for b and 6 for s. The ship's 12 goes to a, a's 20 to both
        // b and s, b's 25 to the route's return point and s's 6 to that of the sub-route. Heights
        // move the same way.
        OrderRecord* o;
        double speed, z;
    } shifted[] = {{a, 12, 0}, {b, 20, -100}, {back, 25, -5}, {s, 20, -100}, {a->subRoute.Last(), 6, -30}};
    for (const auto& e : shifted) {
        EXPECT_EQ(e.o->Speed(), e.speed) << e.o->number;
        EXPECT_EQ(e.o->Z(), e.z) << e.o->number;
    }
    // The sea is declared after the fleet and so destroyed before it; the engine must not keep a
    // pointer to it while it shuts down.
    f.engine.World().terrain = nullptr;
}

TEST(OrderLists, AnAircraftAtRestOrAboardFliesItsFirstLegAsItsFirstPointSays)
{
    // An aircraft waiting on a deck (speed 0, at the deck's height) would otherwise keep that
    // speed and height for its first leg and never leave.
    struct Case {
        const char* what;
        bool plane;
        double speed, z;
        // A host id other than 0 is enough for the platform to count as aboard; no platform 7 is
        // made.
        uint16_t host;
        double firstSpeed, firstZ; // of the first leg
    } const cases[] = {
        {"aircraft at rest", true, 0, 0, 0, 200, 1500},
        {"aircraft aboard its host", true, 0, 20, 7, 200, 1500},
        {"aircraft under way keeps its own", true, 300, 1000, 0, 300, 1000},
        {"ship at rest keeps its own", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Fleet f;
        SimPlatform* p = f.Make(c.plane ? f.plane : f.ship, 1, 0, 0, c.z);
        p->Motion()->SetSpeedKnots(c.speed);
        p->hostId = c.host;
        // Kind 11 gets no return point, so the route keeps just these two orders.
        OrderRecord* a = RoutePoint(f, *p, p->route, 1, 11, 0, 5000, c.plane ? 1500 : 0, 200);
        // The ship's first point has an ordered speed too, yet the last case expects 0: only
        // aircraft take their first leg from it.
        a->flags |= OrderRecord::kSpeedOrdered | (c.plane ? OrderRecord::kHeightOrdered : 0);
        OrderRecord* b = RoutePoint(f, *p, p->route, 2, 11, 5000, 5000, c.plane ? 800 : 0, 100);
        b->flags |= OrderRecord::kSpeedOrdered;
        p->PrepareOrders();
        EXPECT_EQ(a->Speed(), c.firstSpeed) << c.what;
        EXPECT_EQ(a->Z(), c.firstZ) << c.what;
        // The second leg takes the 200 given with the first point, whatever speed the first leg
        // itself was given; b's own 100 would hold only after b.
        EXPECT_EQ(b->Speed(), 200) << c.what << ": the next leg as ever";
        EXPECT_EQ(b->Z(), c.plane ? 1500 : 0) << c.what;
    }
}

} // namespace
