// The motion step: the game's copy of a manoeuvring submarine follows the engine's, the step
// interval by speed, the turn indicator of a route course, ships that run onto a bank or meet
// head on, depth limits, shallow water and fuel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "Utils/RandomGenerator.h"
#include "engine/platforms/Tactic.h"
#include "platform/DebugSink.h"
#include "simshared/NavMath.h"

namespace {

// Sea of one depth; ground at 'bankHeight' north of bankY.
class Seabed final : public SolutionManagerInterface {
public:
    double depth = 1000, bankY = 1e12, bankHeight = 5;
    double ice = 0;
    double Height(double, double y) const { return y >= bankY ? bankHeight : -depth; }
    bool GetTerrainAt(double x, double y, int, double* e, double* i, int32_t* t, double* h) override
    {
        if (e)
            *e = Height(x, y);
        if (i)
            *i = ice;
        if (t)
            *t = 0;
        if (h)
            *h = 0;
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

// The engine's generator would seed itself from the calendar: tests fix the draws.
int32_t SeedForTests()
{
    const char* seed = std::getenv("VELMORA_ENGINE_SEED");
    return seed ? std::atoi(seed) : 4711;
}

struct Sea {
    Sea()
    {
        frigate = db.AddFrigate("Kestrel");
        sub = db.AddSubmarine("Varg");
        site = db.AddEntity("Site", db.AddObject("Site", kCategoryLand, kTypeRock));
        torpedo = db.AddTorpedo("Mk9");
        fast = db.AddEntity("Fast", db.AddObject("Fast", kCategorySurf, kTypeShip));
        db.objects[db.entities[fast].objectIndex].objectFlags = 0x80;
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(0));
        WriteEngineMsg(q, MakeTimeManagerMsg(&clock));
        WriteEngineMsg(q, db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &seabed;
        WriteEngineMsg(q, world);
        DispatchToEngineMessages(engine);
        engine.Random()->Seed(SeedForTests());
    }
    SimPlatform* Add(int32_t id, int16_t entity, double x, double y, double depthFeet, int speed, int heading)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        m.depthFeet = static_cast<int32_t>(depthFeet);
        m.speedKnots = static_cast<uint16_t>(speed);
        m.heading = static_cast<uint16_t>(heading);
        m.launchTimeOrGuide = -1;
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgActivatePlatform a{};
        a.header.id = id;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }
    void Start()
    {
        WriteEngineMsg(*engine.ToEngineQueue(), MsgStartSim{});
        RunTo(0.0);
    }
    void RunTo(double t)
    {
        engine.RunUntil(t, [this](int64_t ms) {
            Drain();
            clock.AddTime(static_cast<double>(ms) * 0.001);
        });
        Drain();
    }
    void Drain()
    {
        MsgQ& q = *engine.FromEngineQueue();
        while (const uint8_t* slot = q.PeekRead()) {
            sent.emplace_back(slot, slot + EngineMsgSize(slot, q.SlotSize()));
            q.ReleaseRead();
        }
    }
    template <typename Msg>
    std::vector<Msg> Sent(int32_t id) const
    {
        std::vector<Msg> out;
        for (const auto& bytes : sent) {
            Msg m;
            if (DecodeEngineMsg(bytes.data(), bytes.size(), m) && m.header.id == id)
                out.push_back(m);
        }
        return out;
    }

    GameDatabaseBuilder db;
    Seabed seabed;
    FakeTimeManager clock;
    SimEngine engine;
    std::vector<std::vector<uint8_t>> sent;
    int16_t frigate = 0, sub = 0, site = 0, fast = 0, torpedo = 0;
};

TEST(PlatformStep, TheGamesCopyFollowsAManoeuvringSubmarine)
{
    Sea r;
    SimPlatform* sub = r.Add(5, r.sub, 0, 0, -150, 6, 0);
    ASSERT_NE(sub, nullptr);
    r.Start();
    r.RunTo(10.0);
    DoctrineOrderCourse(*sub, nullptr, 90);
    DoctrineOrderSpeed(*sub, nullptr, 12);
    DoctrineOrderAltitude(*sub, nullptr, -100);

    // The game's model: the first state, the velocity, then every command as it comes.
    std::unique_ptr<MotionModel> mirror;
    size_t taken = 0;
    auto feed = [&]() {
        for (; taken < r.sent.size(); ++taken) {
            const auto& b = r.sent[taken];
            MsgMotionState s;
            MsgMotionVelocity v;
            MsgMotionCommand c;
            if (DecodeEngineMsg(b.data(), b.size(), s) && s.header.id == 5) {
                mirror = std::make_unique<MotionModel>(3, s.time, nullptr);
                MotionInit init;
                init.x = s.x;
                init.y = s.y;
                init.z = s.z;
                init.heading = s.heading;
                mirror->Init(s.time, init);
            } else if (DecodeEngineMsg(b.data(), b.size(), v) && v.header.id == 5 && mirror) {
                mirror->SetVel(v.time, v.speed);
            } else if (DecodeEngineMsg(b.data(), b.size(), c) && c.header.id == 5 && mirror) {
                if (c.channel == 0)
                    mirror->CancelChannel(static_cast<int>(c.value), c.startTime);
                else
                    mirror->ScheduleCommand(c.startTime, c.duration, c.channel, c.value, true);
            }
        }
    };
    for (double t = 20; t <= 400; t += 20) {
        r.RunTo(t);
        feed();
        ASSERT_NE(mirror, nullptr);
        const double now = r.engine.World().now;
        MotionState engineState, gameState;
        sub->Motion()->Model().GetState(now, engineState);
        mirror->ApplyCommands(now);
        mirror->GetState(now, gameState);
        EXPECT_NEAR(gameState.x, engineState.x, 0.01) << t;
        EXPECT_NEAR(gameState.y, engineState.y, 0.01) << t;
        EXPECT_NEAR(gameState.z, engineState.z, 0.01) << t;
    }
    MotionState end;
    sub->GetState(end);
    EXPECT_NEAR(end.heading, 90, 0.01);
    EXPECT_NEAR(end.z, -100, 0.01);
    EXPECT_NEAR(end.speed, 12, 0.01);
}

TEST(PlatformStep, StepIntervalFollowsTheSpeed)
{
    struct Case {
        const char* what;
        bool land, fastFlag;
        double speed; // m/s
        double interval;
    } cases[] = {
        {"16 m/s", false, false, 16, 1.0},
        {"4 m/s", false, false, 4, 2.0},
        {"1 m/s", false, false, 1, 4.0},
        {"at rest", false, false, 0, 4.0},
        {"land at rest", true, false, 0, 4.0 / 0.267},
        {"fast stepping", false, true, 3, 1.0 / 15},
    };
    for (const Case& c : cases) {
        Sea r;
        SimPlatform* p = SimPlatform::Create(r.engine, c.land ? r.site : c.fastFlag ? r.fast : r.frigate, 1, false);
        ASSERT_NE(p, nullptr);
        p->Motion()->InitMotion(0, 0, 0, 0, 0, 0);
        p->Motion()->SetVelocity(0, c.speed, 0);
        p->Motion()->Step(0.0);
        EXPECT_NEAR(p->Motion()->stepInterval, c.interval, 1e-9) << c.what;
    }
}

TEST(PlatformStep, RouteCourseCarriesItsTurnIndicator)
{
    Sea r;
    SimPlatform* ship = r.Add(1, r.frigate, 0, 0, 0, 15, 0);
    r.Start();
    SimWorld& w = r.engine.World();
    ship->courseRequest.value = 91 * 1024 + 270;
    ship->courseRequest.priority = 100;
    ship->courseRequest.expiry = 0.0;
    ship->Motion()->Step(w.now);
    EXPECT_EQ(ship->Motion()->orderedHeading, 270);
    // A rudder of 1 turns on a circle fifteen times wider than the full rudder's.
    const PlatformMotion& m = *ship->Motion();
    const double expected = m.speedBandLow * (m.turningRadius / 2 * 15 / 1) / std::max(m.speedAlongHeading, 1.0);
    r.Drain();
    bool found = false;
    for (const MsgMotionCommand& c : r.Sent<MsgMotionCommand>(1))
        if (c.channel == 19) {
            EXPECT_NEAR(std::fabs(c.value), expected, 1e-6);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(PlatformStep, ShipRunningOntoABankStopsWithoutDamage)
{
    Sea r;
    r.seabed.bankY = 400;
    SimPlatform* ship = r.Add(1, r.frigate, 0, 0, 0, 10, 0);
    r.Start();
    r.RunTo(80.0);
    MotionState at80;
    ship->GetState(at80);
    r.RunTo(120.0);
    MotionState s;
    ship->GetState(s);
    // Its bow rides up the bank, the speed falls to nothing, and it stays where it came to rest.
    EXPECT_LT(s.y, 400 - ship->objectRecord->length / 2 + 20);
    EXPECT_NEAR(s.speed, 0.0, 1e-6);
    EXPECT_NEAR(s.y, at80.y, 1e-6);
    EXPECT_EQ(ship->strength, ship->objectRecord->strength);
    std::map<int, int> levelByValue;
    for (const MsgTransientReport& t : r.Sent<MsgTransientReport>(1))
        levelByValue[t.value] = t.level;
    EXPECT_EQ(levelByValue[8], 20);
    EXPECT_EQ(levelByValue[13], 20);
    EXPECT_TRUE(r.Sent<MsgDamage>(1).empty());
}

TEST(PlatformStep, ShipsHeadOnTurnAwayToStarboard)
{
    Sea r;
    SimPlatform* a = r.Add(1, r.frigate, 0, 0, 0, 15, 0);
    SimPlatform* b = r.Add(2, r.frigate, 0, 1500, 0, 15, 180);
    SimPlatform* c = r.Add(3, r.frigate, 20000, 0, 0, 15, 90); // far off: keeps its course
    // Both step at the same moment, each seeing the other still on its course.
    SimWorld& w = r.engine.World();
    w.now = 1.0;
    DoctrineOrderCourse(*a, nullptr, 0);
    DoctrineOrderCourse(*b, nullptr, 180);
    DoctrineOrderCourse(*c, nullptr, 100);
    a->Motion()->Step(1.0);
    b->Motion()->Step(1.0);
    c->Motion()->Step(1.0);
    // The other lies dead ahead, not to starboard of the course: each turns 45 degrees to starboard.
    EXPECT_EQ(a->Motion()->orderedHeading, 45);
    EXPECT_EQ(b->Motion()->orderedHeading, 225);
    EXPECT_EQ(c->Motion()->orderedHeading, 100);
}

TEST(PlatformStep, DepthOrdersKeepFloorCeilingAndIce)
{
    Sea r;
    SimPlatform* sub = r.Add(5, r.sub, 0, 0, -150, 6, 0);
    r.Start();
    PlatformMotion& m = *sub->Motion();
    struct Case {
        double ice, ordered, expected;
    } cases[] = {
        {0, -2000, m.floorHeight},
        {0, 50, 0},
        {0, -120, -120},
        {4, -5, -4 - m.topHeight - 9.144},
        {4, -200, -200},
    };
    for (const Case& c : cases) {
        r.seabed.ice = c.ice;
        m.orderedHeight = 12345;
        m.OrderDepth(c.ordered);
        EXPECT_NEAR(m.orderedHeight, c.expected, 1e-9) << c.ordered << " under " << c.ice;
    }
}

TEST(PlatformStep, SubmarineInShallowWaterSlowsToItsLimit)
{
    Sea r;
    r.seabed.depth = 60;
    SimPlatform* sub = r.Add(5, r.sub, 0, 0, -30, 25, 0);
    r.Start();
    DoctrineOrderSpeed(*sub, nullptr, 25);
    r.RunTo(5.0);
    MotionState s;
    sub->GetState(s);
    const double limit = ShallowSpeedLimit(s.z, sub->Motion()->floorHeight, sub->Motion()->maxSpeed);
    EXPECT_LT(limit, 25);
    EXPECT_NEAR(sub->Motion()->orderedSpeed, limit, 1.0);
}

TEST(PlatformStep, FuelRunningOutUnderWaterRemoves)
{
    Sea r;
    SimPlatform* sub = r.Add(5, r.sub, 0, 0, -150, 10, 0);
    r.Start();
    PlatformMotion& m = *sub->Motion();
    ASSERT_GT(m.fuelCapacity, 0u);
    m.fuel = 1e-6;
    m.UpdateBeforeStep(10.0);
    EXPECT_EQ(m.fuel, 0);
    EXPECT_TRUE(sub->flags & SimPlatform::kDead);
    EXPECT_TRUE(sub->flags & SimPlatform::kRemoved);
    EXPECT_EQ(sub->removalReason, 11);
}

} // namespace

namespace {

TEST(PlatformUpdate, StartHeightOnOrAboveTheGround)
{
    struct Case {
        const char* what;
        bool ship;
        double seaDepth;
        double startFeet;
        double expected;
    } cases[] = {
        {"submarine over an 80 m floor", false, 80, -400, -80 + 0.0},
        {"submarine over a 300 m floor", false, 300, -1500, -300 + 15.24},
        {"submarine starting in the air", false, 300, 100, 0},
        {"submarine well above its floor", false, 300, -150, -150 * kFeetToMetres + 9.0},
        {"ship", true, 300, 0, 0},
    };
    for (const Case& c : cases) {
        Sea r;
        r.seabed.depth = c.seaDepth;
        SimPlatform* p = r.Add(1, c.ship ? r.frigate : r.sub, 0, 0, c.startFeet, 0, 0);
        ASSERT_NE(p, nullptr);
        r.Start();
        MotionState s;
        p->GetState(s);
        EXPECT_NEAR(s.z, c.expected, 1e-9) << c.what;
    }
}

TEST(PlatformUpdate, TransientLevels)
{
    Sea r;
    SimPlatform* p = r.Add(1, r.frigate, 0, 0, 0, 0, 0);
    SimWorld& w = r.engine.World();
    w.now = 10;
    p->AddTransient(1, 0, 10, 100, 20, false, true, false, false);
    p->AddTransient(2, 0, 10, 100, 30, true, true, false, false);
    p->AddTransient(3, 0, 10, 100, 20, false, true, true, false);
    p->AddTransient(4, 0, 10, 100, 30, false, true, true, false);
    EXPECT_EQ(p->TransientLevel(10.5, false), 19) << "5 ln(50), just after the start";
    EXPECT_EQ(p->TransientLevel(10.5, true), 29) << "the strongest emission, decayed a little";
    // A zero duration lasts 5 s; halfway its level is half.
    p->AddTransient(5, 0, 100, 0, 40, false, true, true, false);
    EXPECT_EQ(p->TransientLevel(102.5, true), 20);
    EXPECT_EQ(p->TransientLevel(105.5, true), 1) << "only the older emission, nearly done";
    EXPECT_EQ(p->TransientLevel(110.5, true), 0);
    // The world's transients: heard at half level 25 km away, not at all from 50 km.
    Transient far;
    far.startTime = 0;
    far.duration = 1000;
    far.persistent = true;
    far.level = 100;
    far.x = 25000;
    w.transients.push_back(far);
    EXPECT_EQ(p->WorldTransientLevel(1.0), static_cast<int>(5 * std::log(50.0)));
    w.transients.back().x = 50000;
    EXPECT_EQ(p->WorldTransientLevel(1.0), 0);
}

TEST(PlatformUpdate, TransientIdsWrapTo1000)
{
    Sea r;
    SimWorld& w = r.engine.World();
    EXPECT_EQ(w.NextTransientId(), 1000);
    uint16_t id = 0;
    for (int i = 0; i < 65535 - 1000; ++i)
        id = w.NextTransientId();
    EXPECT_EQ(id, 65535);
    EXPECT_EQ(w.NextTransientId(), 1000);
}

TEST(PlatformUpdate, OneTrailPointEveryTwelveSeconds)
{
    Sea r;
    SimPlatform* ship = r.Add(1, r.frigate, 0, 0, 0, 10, 0);
    r.Start();
    SimWorld& w = r.engine.World();
    int points = 0;
    for (double t = 0; t < 120; t += 1.0) {
        w.now = t;
        const int32_t before = ship->trailNewest;
        ship->RecordTrail();
        points += ship->trailNewest != before ? 1 : 0;
    }
    EXPECT_EQ(points, 10);
    EXPECT_EQ(ship->trailLength, 150);
}

} // namespace

namespace {

TEST(PlatformUpdate, ContactsTimeOut)
{
    struct Case {
        const char* what;
        bool torpedoObserver;
        bool subContact;
        bool identified;
        uint32_t platformFlags;
        double age;
        bool gone;
        bool logged;
    } cases[] = {
        {"unidentified at 119.9 s", false, false, false, 0, 119.9, false, false},
        {"unidentified at exactly 120 s", false, false, false, 0, 120.0, true, false},
        {"identified at 299 s", false, false, true, 0, 299.0, false, false},
        {"identified at 300 s", false, false, true, 0, 300.0, true, false},
        {"a submarine at 1200 s", false, true, true, 0, 1200.0, false, false},
        {"a submarine at 1200.5 s", false, true, true, 0, 1200.5, true, true},
        {"a torpedo's contact at 61 s", true, false, true, 0, 61.0, true, false},
        {"every side knows it", false, false, false, SimPlatform::kTrackedBySides, 5000.0, false, false},
    };
    for (const Case& c : cases) {
        Sea r;
        SimPlatform* observer = SimPlatform::Create(r.engine, c.torpedoObserver ? r.torpedo : r.frigate, 1, false);
        SimPlatform* contact = SimPlatform::Create(r.engine, c.subContact ? r.sub : r.frigate, 2, false);
        ASSERT_TRUE(observer && contact);
        observer->Motion()->InitMotion(0, 0, 0, 0, 0, 0);
        contact->Motion()->InitMotion(1000, 0, 0, 0, 0, 0);
        contact->flags |= c.platformFlags;
        auto* t = new Track(contact, 10.0);
        if (c.identified)
            t->identifiedSide = 1;
        ASSERT_TRUE(observer->AddTargetTrack(t));
        auto second = std::make_unique<Track>(contact, 10.0);
        EXPECT_FALSE(observer->AddTargetTrack(second.get())) << "one entry per tracked platform";
        r.engine.World().now = 10.0 + c.age;
        WriteEngineMsg(*r.engine.ToEngineQueue(), MakeIni(1)); // the engine's debug lines on
        DispatchToEngineMessages(r.engine);
        platform::DebugCapture capture;
        observer->TimeOutContacts();
        EXPECT_EQ(observer->targets.Count() == 0, c.gone) << c.what;
        EXPECT_EQ(capture.Text().find("assigned contact timed out!") != std::string::npos, c.logged) << c.what;
    }
}

TEST(PlatformUpdate, TargetsNearestFirstAndDecoysBehind)
{
    Sea r;
    SimPlatform* observer = SimPlatform::Create(r.engine, r.frigate, 1, false);
    observer->Motion()->InitMotion(0, 0, 0, 0, 0, 0);
    std::vector<double> ranges = {5000, 1000, 3000, 2000};
    for (size_t i = 0; i < ranges.size(); ++i) {
        SimPlatform* p = SimPlatform::Create(r.engine, r.frigate, static_cast<int32_t>(10 + i), false);
        p->Motion()->InitMotion(ranges[i], 0, 0, 0, 0, 0);
        auto* t = new Track(p, 0.0);
        if (i == 1)
            t->flags |= Track::kSeenThrough;
        observer->AddTargetTrack(t);
    }
    observer->SortTargets();
    std::vector<int> order;
    observer->targets.Rewind();
    while (Track* t = observer->targets.Next())
        order.push_back(t->tracked->engineId);
    EXPECT_EQ(order, (std::vector<int>{13, 12, 10, 11})) << "the decoy at 1000 m goes last";
}

} // namespace

namespace {

TEST(PlatformUpdate, RouteHeightsAreKeptInReachAtTheStart)
{
    struct Case {
        bool ship;
        double z, expected;
    } cases[] = {
        {false, -1000, -300 + 15.24}, {false, -100, -100}, {false, 50, 0}, {true, -40, 0}, {true, 30, 0},
    };
    for (const Case& c : cases) {
        Sea r;
        r.seabed.depth = 300;
        SimPlatform* p = r.Add(1, c.ship ? r.frigate : r.sub, 0, 0, 0, 5, 0);
        auto* o = new OrderRecord(p);
        o->X() = 100;
        o->Y() = 100;
        o->Z() = c.z;
        p->route.Append(o);
        r.Start();
        EXPECT_NEAR(o->Z(), c.expected, 1e-9) << c.z;
    }
}

} // namespace
