// The ship-control logic against a fake own ship, motion model and terrain: orders, the motion
// watch and the helm panel's array, route and crew sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "stations/Drovask/DrovaskFakes.h"

namespace {

// A crew report together with the game time at which it came, so that tests can check the timing
// as well as the words.
struct Voice {
    double t;
    int32_t role, message;
};
// The host services are plain function pointers with no context argument, so what the fakes record
// has to live in globals. SetUp clears them, or one test would see another's calls.
std::vector<Voice> g_voices;
std::vector<std::string> g_sounds;
std::vector<int32_t> g_removed;
std::vector<int32_t> g_sentCodes;
SoundEndCallback g_soundEnd = nullptr;
double g_now = 0;
int32_t g_pixel[2] = {-1, -1}; // when set, every point maps to this pixel

void CrewVoice(int32_t role, int32_t message, int32_t, int32_t) { g_voices.push_back({g_now, role, message}); }
intptr_t SoundPlay(const char* name, int32_t, int32_t, int32_t, SoundEndCallback end, intptr_t, int32_t)
{
    g_sounds.push_back(name);
    // Sounds played without an end callback leave the last one in place, so a test can still end
    // the earlier sound by calling it.
    if (end)
        g_soundEnd = end;
    // The running count serves as the handle, which makes the first one 1 and keeps 0 free to mean
    // no sound.
    return static_cast<intptr_t>(g_sounds.size());
}
void SoundRelease(intptr_t) {}
int32_t SendActions(int32_t, _Action* a, int32_t)
{
    // Records the first action's code and ignores the count, which is enough for the single orders
    // tested here.
    g_sentCodes.push_back(a->code);
    return 0;
}
void WorldToMap(double x, double y, int32_t* mx, int32_t* my)
{
    // One pixel per 10 m, y down the screen.
    *mx = g_pixel[0] >= 0 ? g_pixel[0] : static_cast<int32_t>(x / 10) + 500;
    *my = g_pixel[0] >= 0 ? g_pixel[1] : 500 - static_cast<int32_t>(y / 10);
}
RouteRecord* g_route = nullptr;
// As the game's chart does it: the remaining waypoints go to the helm in a new record, inside the
// removal, and the old record is freed; with none left the helm is told there is no route.
struct ResentRoute {
    std::vector<RouteWaypoint> points;
    // The record points into the vector beside it, so the two must live and die together. Holding
    // them through a unique_ptr keeps the addresses fixed when ownership moves.
    RouteRecord record{};
};
ShipControl* g_resendTo = nullptr;
std::unique_ptr<ResentRoute> g_sent;
// Has two ways of answering a removal. With g_resendTo set it builds a fresh record and calls back
// into the helm before returning; otherwise it shortens the current record in place.
void RemoveMapObject(int32_t id)
{
    g_removed.push_back(id);
    if (g_resendTo && g_route) {
        auto next = std::make_unique<ResentRoute>();
        for (int32_t i = 0; i < g_route->count; ++i)
            if (g_route->waypoints[i].id != id)
                next->points.push_back(g_route->waypoints[i]);
        // The first record goes out in mode 1, which starts the following; the ones sent after a
        // removal carry mode 3.
        next->record = {3, static_cast<int32_t>(next->points.size()), next->points.data()};
        g_route = next->points.empty() ? nullptr : &next->record;
        // The helm gets its new record while the old one still exists, and the assignment below
        // then frees the old one. Code that called the removal must therefore not touch its former
        // record afterwards.
        g_resendTo->SetRoute(g_route);
        g_sent = std::move(next); // the record the helm held before is freed here
        return;
    }
    // The host drops the waypoint with its map object.
    if (g_route && g_route->count > 0) {
        // Drops the first waypoint without looking at the id, so it relies on waypoints being
        // passed in order.
        for (int32_t i = 1; i < g_route->count; ++i)
            g_route->waypoints[i - 1] = g_route->waypoints[i];
        --g_route->count;
    }
}

// The helm follows a route that the host resends at each removal.
void FollowResentRoute(ShipControl& c, std::vector<RouteWaypoint> points)
{
    auto first = std::make_unique<ResentRoute>();
    first->points = std::move(points);
    first->record = {1, static_cast<int32_t>(first->points.size()), first->points.data()};
    g_route = &first->record;
    g_resendTo = &c;
    // Moving the pointer does not move the record, so g_route stays valid.
    g_sent = std::move(first);
    c.SetRoute(g_route);
}

// Sets up a boat at time 100, 50 m down and heading 090, with course and speed orders that already
// agree with it. A test then changes just what it is about.
class ShipControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_voices.clear();
        g_sounds.clear();
        g_removed.clear();
        g_sentCodes.clear();
        g_soundEnd = nullptr;
        g_pixel[0] = g_pixel[1] = -1;
        g_route = nullptr;
        g_resendTo = nullptr;
        g_sent.reset();
        g_now = 100;
        // The boat reads its clock through the address of g_now, so advancing that variable
        // advances game time for the logic under test.
        MakeTestBoat(object, own, motion, &g_now);
        motion.state.z = -50;
        motion.state.heading = 90;
        // The object is shared by the whole program, so it is put back to defaults before each
        // test and its pointers are filled in again.
        c = ShipControl{};
        c.own = &own;
        c.terrain = &terrain;
        c.host.crewVoice = &CrewVoice;
        c.host.soundPlay = &SoundPlay;
        c.host.soundRelease = &SoundRelease;
        c.host.sendActions = &SendActions;
        c.host.worldToMap = &WorldToMap;
        c.host.removeMapObject = &RemoveMapObject;
        c.orderedCourse = 90;
        c.orderedSpeed = 0;
        c.orderedDepth = 150;
    }
    // A watch tick at t after one that sets the clock at t - dt.
    void TickAt(double t)
    {
        g_now = t;
        c.MotionWatchTick();
    }
    ObjectRecord object{};
    FakeMotion motion;
    FakeOwnShip own;
    FakeTerrain terrain;
    // A reference to the station-wide object and not a local one, because the sound end callback
    // has no argument naming a ShipControl and must reach the same state.
    ShipControl& c = TheShipControl();
};

TEST(BellForSpeed, KnotsGiveTheEngineOrder)
{
    // Both ends of a band are included, so the table pins the steps between 5 and 6, 10 and 11, 15
    // and 16, and 20 and 21 knots.
    struct Case {
        double from, to;
        int32_t bell;
    } cases[] = {{0, 0, 4},     {1, 5, 5},       {6, 10, 6},     {11, 15, 7},   {16, 20, 8},  {21, 40, 9},
                 {-5, -1, 2},  {-10, -6, 1},   {-20, -11, 0},  {-40, -21, -1}};
    for (const Case& k : cases)
        for (double v = k.from; v <= k.to; v += 1)
            EXPECT_EQ(BellForSpeed(v), k.bell) << v << " kt";
}

TEST_F(ShipControlTest, EachBellHasItsSpeed)
{
    // Indexed by bell: four knots per step astern of all stop at index 4, five per step ahead of
    // it.
    const int32_t expected[] = {-16, -12, -8, -4, 0, 5, 10, 15, 20, 25};
    for (int32_t b = 0; b <= 9; ++b)
        EXPECT_EQ(c.SpeedForBell(b), expected[b]) << "bell " << b;
}

TEST_F(ShipControlTest, SpeedAboveTheMaximumStoresTheMaximumAndFlank)
{
    c.orderedSpeed = 30;
    c.ApplySpeedOrder(false);
    EXPECT_EQ(c.orderedSpeed, 25);
    EXPECT_EQ(c.bell, 9);
    ASSERT_FALSE(motion.speedChanges.empty());
    EXPECT_GT(motion.speedChanges.back().target, 0);
}

TEST_F(ShipControlTest, ReversingStopsFirstThenRunsAstern)
{
    motion.state.speed = 5;
    c.orderedSpeed = -8;
    c.ApplySpeedOrder(false);
    ASSERT_EQ(motion.speedChanges.size(), 2u);
    EXPECT_EQ(motion.speedChanges[0].target, 0);
    EXPECT_LT(motion.speedChanges[1].target, 0);
    // The astern change must start after the first one has run its full time, or the two would
    // overlap on the speed.
    EXPECT_GT(motion.speedChanges[1].t, motion.speedChanges[0].t + motion.speedChanges[0].t2);
}

TEST_F(ShipControlTest, ABoatWithoutMaximumSpeedSchedulesNoNaN)
{
    // Both values are divisors: maxSpeed in the speed ramp and length in the planes indication.
    // Zero in either could otherwise send NaN or infinity into the motion model.
    object.maxSpeed = 0;
    object.length = 0;
    motion.state.speed = 3;
    c.orderedSpeed = 10;
    c.ApplySpeedOrder(false);
    // Setting the clock back by hand gives dt of 1 on the first tick, so a single call does the
    // work.
    c.lastTick = 99;
    c.MotionWatchTick();
    for (const auto& s : motion.speedChanges) {
        EXPECT_TRUE(std::isfinite(s.t1) && std::isfinite(s.t2) && std::isfinite(s.target));
    }
    EXPECT_EQ(own.SternPlanes, 0);
}

TEST_F(ShipControlTest, TheCurrentCourseAgainChangesNothing)
{
    c.SetOrderedCourse(90);
    EXPECT_TRUE(motion.turns.empty());
    EXPECT_FALSE(c.manualRudder);
    c.SetRudderOrder(10);
    EXPECT_TRUE(c.manualRudder);
    // Ordering the course already held starts no turn but still has to take the helm back from
    // manual rudder.
    c.SetOrderedCourse(90);
    EXPECT_FALSE(c.manualRudder);
    EXPECT_TRUE(motion.turns.empty());
}

TEST_F(ShipControlTest, CourseOrdersTurnWithARadiusFromTheDifference)
{
    c.orderedCourse = 0; // differs from the order below, the heading is already there
    c.SetOrderedCourse(90);
    ASSERT_EQ(motion.turns.size(), 1u);
    // A new order whose heading is already reached still schedules a turn, with both amounts zero.
    EXPECT_EQ(motion.turns[0].course, 0);
    EXPECT_EQ(motion.turns[0].heading, 0);
    c.SetOrderedCourse(180);
    ASSERT_EQ(motion.turns.size(), 2u);
    EXPECT_GT(motion.turns[1].course, 0);
    EXPECT_EQ(own.Rudder, 30);
}

TEST_F(ShipControlTest, RudderOrdersSteerBothHeadingChannelsUntilCountermanded)
{
    c.SetRudderOrder(15);
    ASSERT_EQ(motion.commands.size(), 2u);
    EXPECT_EQ(motion.commands[0].channel, MotionChannel::SetHeadRad);
    EXPECT_EQ(motion.commands[1].channel, MotionChannel::SetObjHeadRad);
    // A duration of -1 leaves the turn rate in force until another rudder order replaces it. Each
    // order adds a pair of commands, so indices 2 and 4 below are the first of the second and
    // third pairs.
    EXPECT_EQ(motion.commands[0].duration, -1);
    EXPECT_EQ(motion.commands[0].value, motion.commands[1].value);
    EXPECT_LT(motion.commands[0].value, 0); // right rudder
    c.SetRudderOrder(-15);
    EXPECT_GT(motion.commands[2].value, 0);
    c.SetRudderOrder(0);
    EXPECT_EQ(motion.commands[4].value, 0);
}

TEST_F(ShipControlTest, TheHelmReportsOnceTheBoatSteadies)
{
    own.Course = 80;
    c.ReportSteadyCourse(90);
    EXPECT_TRUE(g_voices.empty());
    own.Course = 90;
    c.ReportSteadyCourse(90);
    // The repeated call shows that staying on the course does not bring the report again.
    c.ReportSteadyCourse(90);
    ASSERT_EQ(g_voices.size(), 1u);
    EXPECT_EQ(g_voices[0].role, 1);
    EXPECT_EQ(g_voices[0].message, 28);
}

TEST_F(ShipControlTest, ShallowDepthOrdersBecomeTheSurfaceDepth)
{
    c.orderedDepth = 10;
    c.ApplyDepthOrder();
    // An order shallower than 30 feet is raised to 30, which for this boat's 9.144 m draught means
    // floating at the surface.
    EXPECT_EQ(c.orderedDepth, 30);
    ASSERT_EQ(motion.depthChanges.size(), 1u);
    EXPECT_LE(motion.depthChanges[0].target, 0);
    c.orderedDepth = 300;
    c.ApplyDepthOrder();
    EXPECT_EQ(c.orderedDepth, 300);
    // Depth orders are keel depths in feet, while the model takes the height of the boat: 300 feet
    // is 91.44 m, less the draught, so the target is -82.296.
    EXPECT_NEAR(motion.depthChanges[1].target, 9.144 - 300 * 0.3048, 1e-6);
}

TEST_F(ShipControlTest, ChargingWithoutVentilationAddsAtMostTenPoints)
{
    own.AirBank = 50;
    c.charge = true;
    // Runs 1000 s of charging in half-second steps, far longer than the gain needs. It stops ten
    // points above the starting 50, with less than one point of overshoot from the last step.
    for (int i = 0; i < 2000; ++i) {
        g_now += 0.5;
        c.UpdateAirBank();
    }
    EXPECT_GE(own.AirBank, 60);
    EXPECT_LT(own.AirBank, 61);
    // One step with ventilation resets the count of points gained, which lets the charge go on
    // from there once it is turned off again.
    c.ventilate = true;
    g_now += 0.5;
    c.UpdateAirBank();
    EXPECT_EQ(own.AirCharged, 0);
    c.ventilate = false;
    const double before = own.AirBank;
    for (int i = 0; i < 40; ++i) {
        g_now += 0.5;
        c.UpdateAirBank();
    }
    EXPECT_GT(own.AirBank, before);
}

TEST_F(ShipControlTest, EmergencyBlowNearTheSurfaceOnlySetsTheFlag)
{
    motion.state.z = -2;
    c.SetEmergencyBlow(true);
    EXPECT_TRUE(c.IsEmergencyBlowing());
    EXPECT_EQ(motion.Calls(), 0u);
    // During a blow the orders are stored but send nothing to the motion model, so the surfacing
    // is not overridden. The depth of 200 is kept as given.
    c.orderedSpeed = 10;
    c.ApplySpeedOrder(false);
    c.orderedDepth = 200;
    c.ApplyDepthOrder();
    EXPECT_EQ(motion.Calls(), 0u);
    EXPECT_EQ(c.orderedDepth, 200);
}

TEST_F(ShipControlTest, EmergencyBlowDeepSchedulesTheSurfacing)
{
    own.AirBank = 80;
    c.SetEmergencyBlow(true);
    ASSERT_EQ(motion.speedChanges.size(), 1u);
    ASSERT_EQ(motion.depthChanges.size(), 1u);
    EXPECT_EQ(motion.depthChanges[0].target, 0);
    EXPECT_EQ(c.blowStartLevel, 80);
    EXPECT_EQ(c.surfacingEnd, 100 + 100 - 5);
}

TEST_F(ShipControlTest, ASecondTickAtOneTimeDoesNothing)
{
    motion.state.speed = 5;
    c.orderedSpeed = 25;
    // This tick sets the clock and the one at 101 does the work. The snapshots are taken after
    // that, and the third call at the same time must leave them unchanged.
    TickAt(100);
    TickAt(101);
    const size_t calls = motion.Calls();
    const auto voices = g_voices.size();
    const double stress = c.crushStress;
    const double rudder = c.rudderIndication;
    c.rudderOrder = 10;
    TickAt(101);
    EXPECT_EQ(motion.Calls(), calls);
    EXPECT_EQ(g_voices.size(), voices);
    EXPECT_EQ(c.crushStress, stress);
    EXPECT_EQ(c.rudderIndication, rudder);
}

TEST_F(ShipControlTest, CrushDamageComesOnceWhenStressPassesThreeHundred)
{
    own.CrushDepth = -300;
    // The boat is 30 m past the limit, a tenth of CrushDepth, which gives the highest-weighted
    // term its full value of 29.
    motion.state.z = -330; // k = 1: 30 per second
    TickAt(100);
    TickAt(110);
    // Ten seconds at 30 per second reach 300 exactly, which does not yet count as passing it. The
    // next half second makes it 315 and brings the damage.
    EXPECT_DOUBLE_EQ(c.crushStress, 300);
    EXPECT_TRUE(own.damage.empty());
    TickAt(110.5);
    ASSERT_EQ(own.damage.size(), 1u);
    EXPECT_EQ(own.damage[0].amount, 77);
    EXPECT_EQ(own.damage[0].cause, 4);
    TickAt(111);
    // Stress is already above 300 before this tick, so no second damage follows.
    EXPECT_EQ(own.damage.size(), 1u);
}

TEST_F(ShipControlTest, ABoatOnTheBottomIsHeldThereWithoutFurtherDamage)
{
    terrain.ground = [](double, double) { return -100.0; };
    const double dk = 9.144f - 1;
    // With dk of 8.144 the boat sits at -92.356, half a metre too deep. The speed of 2 makes the
    // first touch an impact.
    motion.state.z = -100 + dk - 0.5; // keel in the bottom
    motion.state.speed = 2;
    TickAt(100);
    TickAt(100.5);
    ASSERT_EQ(own.damage.size(), 1u);
    EXPECT_EQ(own.damage[0].cause, 2);
    // The fake does not carry out the commands, so the keel stays in the floor and each tick has
    // to order the height of -91.856 again.
    motion.state.speed = 0;
    for (double t = 101; t < 105; t += 0.5) {
        // Emptied before each tick so that a command from an earlier one cannot satisfy the check.
        motion.commands.clear();
        TickAt(t);
        bool held = false;
        for (const auto& k : motion.commands)
            held = held || (k.channel == MotionChannel::SetZ && std::fabs(k.value - (-100 + dk)) < 1e-9);
        EXPECT_TRUE(held) << t;
    }
    EXPECT_EQ(own.damage.size(), 1u);
    EXPECT_TRUE(c.contact);
}

TEST_F(ShipControlTest, TheLeadingEndMeetsTheBottom)
{
    // Shallow ground only astern (south of the boat heading north).
    struct Case {
        double speed;
        bool grounded;
    } cases[] = {{-3, true}, {3, false}};
    for (const Case& k : cases) {
        // Starts each case with a fresh ShipControl; contact left over from the first case would
        // suppress the damage in the next.
        SetUp();
        own.damage.clear();
        // The boat is at y = 0 with its keel near -58, well clear of the -200 floor below it.
        // Contact can come just from an end that reaches south of -30, which is the one tested
        // when going astern.
        terrain.ground = [](double, double y) { return y < -30 ? -20.0 : -200.0; };
        motion.state.heading = 0;
        motion.state.speed = k.speed;
        TickAt(100);
        TickAt(100.5);
        EXPECT_EQ(!own.damage.empty(), k.grounded) << k.speed;
        EXPECT_EQ(c.contact, k.grounded) << k.speed;
    }
}

TEST_F(ShipControlTest, ThickIceIsReportedAtMostOncePerMinute)
{
    own.SailTop[2] = 5;
    // The sail top stands at +1 and the keel is below the surface, so ice of 3 m counts as contact
    // and is thick enough for the voice report.
    motion.state.z = -4;
    motion.state.speed = 1;
    auto reports = [] {
        int n = 0;
        for (const auto& v : g_voices)
            n += v.role == 8 && v.message == 13;
        return n;
    };
    TickAt(100);
    terrain.ice = 3;
    TickAt(100.5);
    EXPECT_EQ(reports(), 1);
    TickAt(101);
    EXPECT_EQ(reports(), 1);
    // Removing the ice for a tick clears contact, which makes the next ice a new touch.
    terrain.ice = 0;
    TickAt(120);
    EXPECT_FALSE(c.contact);
    terrain.ice = 3;
    TickAt(130);
    // A new touch, but 29.5 s after the report at 100.5, so the minute is not over and the voice
    // stays silent.
    EXPECT_EQ(reports(), 1);
    terrain.ice = 0;
    TickAt(150);
    terrain.ice = 3;
    TickAt(161);
    // At 161 it is 60.5 s since the first report, and the contact is new again.
    EXPECT_EQ(reports(), 2);
}

TEST_F(ShipControlTest, TheSurfacingEndReappliesTheBell)
{
    c.emergencyBlow = true;
    // The end time has already passed, so the first working tick, at 100, finishes the surfacing.
    // The speed then comes from bell 6, which stands for 10 knots.
    c.surfacingEnd = 50;
    c.bell = 6;
    TickAt(99);
    TickAt(100);
    EXPECT_EQ(c.surfacingEnd, -1);
    EXPECT_FALSE(c.emergencyBlow);
    EXPECT_EQ(c.orderedSpeed, 10);
    EXPECT_FALSE(motion.speedChanges.empty());
}

TEST_F(ShipControlTest, StopWhileStowedOrDeployedKeepsTheState)
{
    FakeArray array;
    c.starboardArray = &array;
    // A stop has no effect at either end of the array's travel; it turns into the stopped state
    // just when the array is moving, as shown below.
    for (int32_t state : {kArrayStowed, kArrayDeployed}) {
        c.arrayState = state;
        c.lastArrayTime = 1;
        c.OrderArray(kArrayStop);
        c.UpdateTowedArray();
        EXPECT_EQ(c.arrayState, state);
    }
    c.arrayState = kArrayDeploying;
    c.OrderArray(kArrayStop);
    g_now = 101;
    c.UpdateTowedArray();
    EXPECT_EQ(c.arrayState, kArrayStopped);
}

TEST_F(ShipControlTest, DeployingStartsTheArrayAndTellsTheCrew)
{
    FakeArray array;
    c.starboardArray = &array;
    c.displayed = true;
    c.lastArrayTime = 1;
    c.OrderArray(kArrayDeploy);
    c.UpdateTowedArray();
    EXPECT_EQ(c.arrayState, kArrayDeploying);
    ASSERT_EQ(array.orders.size(), 1u);
    EXPECT_EQ(array.orders[0], kArrayDeploy);
    EXPECT_EQ(g_sentCodes, std::vector<int32_t>{13745});
    EXPECT_EQ(g_sounds, std::vector<std::string>{"SHP_CTRL_TA_GO.wav"});
    // Deploying again while fully out is no order.
    c.arrayState = kArrayDeployed;
    c.OrderArray(kArrayDeploy);
    EXPECT_FALSE(c.arrayPending);
}

TEST_F(ShipControlTest, AnUnavailableArrayIsOrderedIn)
{
    FakeArray array;
    array.state = 2;
    c.starboardArray = &array;
    c.lastArrayTime = 1;
    c.arrayState = kArrayDeploying;
    // A made-up handle for a sound already playing, to show that the read-outs let go of it once
    // the array has stopped.
    c.goingSound = 5;
    c.OrderArray(kArrayDeploy);
    EXPECT_TRUE(c.arrayPending);
    c.UpdateTowedArray();
    ASSERT_FALSE(array.orders.empty());
    // The deploy order stays pending, yet the array itself is told to retrieve because it is not
    // available.
    EXPECT_EQ(array.orders[0], kArrayRetrieve);
    std::vector<_Action> out;
    c.BuildHelmReadouts(out);
    EXPECT_EQ(c.goingSound, 0);
    EXPECT_EQ(c.arrayState, kArrayStopped);
}

TEST_F(ShipControlTest, RouteModesAboveThreeAreIgnored)
{
    RouteWaypoint points[] = {{1, 0, 5000}};
    RouteRecord route{4, 1, points};
    c.SetRoute(&route);
    EXPECT_EQ(c.route, nullptr);
    EXPECT_FALSE(c.routeFollowing);
    route.mode = 2;
    c.SetRoute(&route);
    EXPECT_EQ(c.route, &route);
    EXPECT_FALSE(c.routeFollowing);
    route.mode = 1;
    c.SetRoute(&route);
    EXPECT_TRUE(c.routeFollowing);
}

TEST_F(ShipControlTest, AWaypointIsPassedCloseByOrWhenTheRangeOpens)
{
    // Capture radius 400 x 0.5 x 0.9144 = 182.88 m.
    RouteWaypoint points[] = {{7, 0, 92}, {8, 0, 150}, {9, 3000, 3000}};
    RouteRecord route{1, 3, points};
    g_route = &route;
    c.SetRoute(&route);
    // The waypoint at 92 m is passed on the first call. The next, at 150 m, is also inside the
    // capture radius but is kept until its range has closed and then opened.
    c.FollowRoute();
    EXPECT_EQ(g_removed, std::vector<int32_t>{7});
    ASSERT_EQ(route.count, 2);
    c.FollowRoute(); // 150 m: remembered
    motion.state.y = 10;
    c.FollowRoute(); // 140 m: closer
    EXPECT_EQ(g_removed.size(), 1u);
    motion.state.y = 5;
    c.FollowRoute(); // 145 m: opening
    EXPECT_EQ(g_removed, (std::vector<int32_t>{7, 8}));
    // Steering for the last one, north-east on the map.
    EXPECT_NEAR(c.orderedCourse, 45, 1);
}

TEST_F(ShipControlTest, ARouteResentByTheHostIsFollowedToItsEnd)
{
    // Three waypoints north of the boat; the host frees each record it replaces, so a read of the
    // old one after the removal is a use after free (the sanitizer build sees it).
    FollowResentRoute(c, {{21, 0, 1000}, {22, 0, 2000}, {23, 0, 3000}});
    // The boat is put on each waypoint in turn and then beyond the last, with the record replaced
    // after each removal.
    for (double y : {1000.0, 2000.0, 3000.0, 3500.0}) {
        motion.state.y = y;
        c.FollowRoute();
    }
    EXPECT_EQ(g_removed, (std::vector<int32_t>{21, 22, 23}));
    EXPECT_EQ(c.route, nullptr);
    EXPECT_EQ(g_route, nullptr);
    // The boat keeps the course it had for the last leg, north.
    EXPECT_NEAR(c.orderedCourse, 0, 1);
    c.FollowRoute(); // nothing left to follow
    EXPECT_EQ(g_removed.size(), 3u);
}

TEST_F(ShipControlTest, ARouteEndsOnItsLastLegsCourseNotTheTurnBack)
{
    // East along y = 0 through two waypoints. Just past the last one (100 m on, inside the capture
    // radius) its bearing is west, and only when the range opens is it passed: the boat then holds
    // the leg's 090, whatever the tick before ordered.
    FollowResentRoute(c, {{31, 1000, 0}, {32, 2000, 0}});
    for (double x : {0.0, 1000.0, 1500.0, 2100.0}) {
        motion.state.x = x;
        c.FollowRoute();
    }
    // The range to the last waypoint was 500 m at x = 1500 and is 100 m here, still the smallest
    // seen, so it is not yet passed.
    EXPECT_EQ(g_removed, std::vector<int32_t>{31});
    // 150 m is more than the 100 m before, so the range is opening.
    motion.state.x = 2150;
    c.FollowRoute(); // range opening: passed, and no route left
    EXPECT_EQ(g_removed, (std::vector<int32_t>{31, 32}));
    EXPECT_EQ(c.route, nullptr);
    EXPECT_EQ(c.orderedCourse, 90);
}

TEST_F(ShipControlTest, BothPointsOnOnePixelGiveNoCourse)
{
    RouteWaypoint points[] = {{1, 300, 300}};
    RouteRecord route{1, 1, points};
    c.SetRoute(&route);
    // With both points on one pixel there is no direction to steer by, so the order of 090 must
    // stand and no turn may be scheduled.
    g_pixel[0] = g_pixel[1] = 200;
    c.FollowRoute();
    EXPECT_TRUE(motion.turns.empty());
    EXPECT_EQ(c.orderedCourse, 90);
}

TEST_F(ShipControlTest, DiveAndSurfaceReportsComeAtTheirTimes)
{
    motion.state.z = 0;
    c.orderedDepth = 200;
    c.ArmDepthSequences();
    EXPECT_EQ(c.diveStep, 1);
    std::vector<_Action> out;
    auto runAt = [&](double t) {
        g_now = t;
        c.RunDepthSequences(out);
    };
    // Calls one second before the due times at 105 and 148 show that nothing comes early. The
    // first report is due 5 s after arming at 100.
    runAt(104);
    EXPECT_TRUE(g_voices.empty());
    runAt(105);
    runAt(116);
    runAt(117); // vents shown working
    // The boat goes under before the call at 118, and the last report follows 30 s after that one.
    motion.state.z = -10;
    runAt(118);
    runAt(147);
    runAt(148);
    ASSERT_EQ(g_voices.size(), 3u);
    EXPECT_EQ(g_voices[0].message, 5);
    EXPECT_EQ(g_voices[0].t, 105);
    EXPECT_EQ(g_voices[1].message, 1);
    EXPECT_EQ(g_voices[1].t, 118);
    EXPECT_EQ(g_voices[2].message, 0);
    EXPECT_EQ(g_voices[2].t, 148);
    EXPECT_EQ(c.diveStep, 0);

    g_voices.clear();
    motion.state.z = -100;
    c.orderedDepth = 30;
    c.ArmDepthSequences();
    EXPECT_EQ(c.surfaceStep, 1);
    runAt(149);
    // At -100 the boat is still deep, so this call is silent; the second report waits for the
    // height and not just for the time.
    runAt(155);
    motion.state.z = -5; // above periscope depth + 3 ft
    runAt(156);
    ASSERT_EQ(g_voices.size(), 2u);
    EXPECT_EQ(g_voices[0].message, 23);
    EXPECT_EQ(g_voices[0].t, 149);
    EXPECT_EQ(g_voices[1].message, 2);
    EXPECT_EQ(g_voices[1].t, 156);
}

TEST_F(ShipControlTest, TheVentsWaitForTheirSound)
{
    c.ToggleVents();
    EXPECT_TRUE(c.ventsOpen);
    ASSERT_EQ(g_sounds.size(), 1u);
    c.ToggleVents();
    EXPECT_TRUE(c.ventsOpen);
    EXPECT_EQ(g_sounds.size(), 1u);
    ASSERT_NE(g_soundEnd, nullptr);
    // Plays the end of the sound by hand. Until then a second toggle is ignored, so the vents
    // cannot change state while their sound runs.
    g_soundEnd(0);
    c.ToggleVents();
    EXPECT_FALSE(c.ventsOpen);
}

TEST_F(ShipControlTest, ReadOutsCarryTheOrdersAndTheBoat)
{
    // A course of 87 against an ordered 90 tells the two needles of the gauge apart.
    own.Course = 87;
    own.Depth = 300;
    c.bell = 7;
    std::vector<_Action> out;
    c.BuildHelmReadouts(out);
    auto find = [&](int32_t id, intptr_t needle) -> const _Action* {
        for (const _Action& a : out)
            if (a.target == id && a.code == DLLACTION_WIDGETSETTING && a.value == needle)
                return &a;
        return nullptr;
    };
    const _Action* group = find(13760, 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->data, 7);
    const _Action* heading = find(13732, 1);
    ASSERT_NE(heading, nullptr);
    // This needle's value is an int32 while needle 0 is a double; reading either through the other
    // type would give nonsense.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(heading->pointer), 87);
    const _Action* ordered = find(13732, 0); // needle 0 of a gauge is read as a double
    ASSERT_NE(ordered, nullptr);
    EXPECT_EQ(*reinterpret_cast<const double*>(ordered->pointer), 90.0);
    const _Action* depth = find(13728, 0);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(depth->pointer), 150);
    // Deep: no ventilating, no venting.
    bool ventilateOff = false, ventsOff = false;
    for (const _Action& a : out) {
        ventilateOff = ventilateOff || (a.code == DLLACTION_ENABLE && a.target == 13701 && a.value == 0);
        ventsOff = ventsOff || (a.code == DLLACTION_ENABLE && a.target == 13702 && a.value == 0);
    }
    EXPECT_TRUE(ventilateOff);
    EXPECT_TRUE(ventsOff);
    // Unchanged orders are not sent again.
    out.clear();
    c.BuildHelmReadouts(out);
    // The ordered depth was sent by the first build and has not changed, so the second leaves it
    // out.
    EXPECT_EQ(find(13728, 0), nullptr);
}

} // namespace
