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
#include "engine/platforms/PathGrid.h"
#include "engine/platforms/AirStations.h"
#include "engine/platforms/PlatformMotion.h"
#include "Utils/RandomGenerator.h"
#include "engine/platforms/Tactic.h"
#include "platform/DebugSink.h"
#include "simshared/NavMath.h"

namespace {

// Sea of one depth; ground at 'bankHeight' north of bankY.
struct Seabed : DrawnSea {
    // The default bank lies so far north that no test reaches it. The height function reads these
    // members at each call, so a test may change them after the sea has been handed to the engine.
    double depth = 1000, bankY = 1e12, bankHeight = 5;
    Seabed()
    {
        ground = [this](double, double y) { return y >= bankY ? bankHeight : -depth; };
    }
    // The height function holds a pointer to its own object; a copy would go on reading the depth
    // and bank of the original.
    Seabed(const Seabed&) = delete;
    Seabed& operator=(const Seabed&) = delete;
};

// The engine's generator would seed itself from the calendar: tests fix the draws.
int32_t SeedForTests()
{
    const char* seed = std::getenv("VELMORA_ENGINE_SEED");
    // Without the variable the seed is 4711. A value that is no number gives 0, as atoi does.
    return seed ? std::atoi(seed) : 4711;
}

// A complete engine on a drawn sea, with a small database of classes, a clock the tests move by
// hand and a record of the messages sent to the game. Tests either let it run through RunTo or set
// the world's time and call single steps.
struct Sea {
    Sea()
    {
        frigate = db.AddFrigate("Kestrel");
        sub = db.AddSubmarine("Varg");
        site = db.AddEntity("Site", db.AddObject("Site", kCategoryLand, kTypeRock));
        torpedo = db.AddTorpedo("Mk9");
        fast = db.AddEntity("Fast", db.AddObject("Fast", kCategorySurf, kTypeShip));
        // The flag that makes Step use its shortest interval, whatever the speed.
        db.objects[db.entities[fast].objectIndex].objectFlags = 0x80;
        plane = db.AddAircraft("Harrow");
        missile = Add(db, "Spear", kCategoryMissile, kTypeMissile, 150, 500);
        raft = Add(db, "Raft", kCategoryUnknown, kTypeFloat, 10, 0);
        pilot = Add(db, "Pilot", kCategoryDownedPilot, kTypeFloat, 1, 0);
        mine = Add(db, "Limpet", kCategoryMine, kTypeMine, 50, 0);
        sweeper = db.AddFrigate("Broom");
        // The one difference from the plain frigate; the blast test relies on it to find this hull
        // unharmed beside one that is hit.
        db.objects[db.entities[sweeper].objectIndex].roles[6] = 1;
        // Classes without a speed, which nothing may divide by.
        const int32_t slowTypes[][2] = {{kCategoryWeapon, kTypeTorpedo}, {kCategoryAir, kTypePlane},
                                        {kCategoryHelo, kTypeHelo}, {kCategoryMissile, kTypeMissile}};
        for (const auto& t : slowTypes) {
            // Speed, slow speed, range and pitch limit are given so that a division by a class
            // value would show up as a result that is not finite.
            const int16_t e = Add(db, "Still", t[0], t[1], 10, 0);
            db.objects[db.entities[e].objectIndex].slowSpeed = 0;
            db.objects[db.entities[e].objectIndex].maxRange = 1000;
            db.objects[db.entities[e].objectIndex].maxPitch = 0;
            still.push_back(e);
        }
        // The engine learns its settings, clock, database and world through its queue, as it would
        // from the game. They are handled before a test adds platforms, which need the database.
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(0));
        WriteEngineMsg(q, MakeTimeManagerMsg(&clock));
        WriteEngineMsg(q, db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &seabed;
        WriteEngineMsg(q, world);
        DispatchToEngineMessages(engine);
        // Seeding follows the dispatch, so the draws of a test begin from a known state however
        // the setup went.
        engine.Random()->Seed(SeedForTests());
    }
    static int16_t Add(GameDatabaseBuilder& db, const char* name, int32_t category, int32_t type, int32_t strength,
                       int16_t maxSpeed)
    {
        const int16_t o = db.AddObject(name, category, type);
        // Small hulls of 4 by 1 with the given strength and top speed; the remaining fields stay
        // as AddObject leaves them.
        db.objects[o].strength = strength;
        db.objects[o].maxSpeed = maxSpeed;
        db.objects[o].length = 4;
        db.objects[o].beam = 1;
        return db.AddEntity(name, o);
    }
    // Creates and activates a platform through the queue, so it is in the world on return; the
    // result is what the world finds under the id. Depth is in feet, negative below the surface,
    // and the speed cannot be astern because it is sent unsigned.
    SimPlatform* Add(int32_t id, int16_t entity, double x, double y, double depthFeet, int speed, int heading)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        // Cut to whole feet: -98.4 is sent as -98, so a height given in metres comes out slightly
        // off.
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
    // A platform at the origin that the game knows, the world running one second.
    SimPlatform* AddKnown(int32_t id, int16_t entity, double depthFeet, int speed)
    {
        // The second of running lets the messages of the platform's creation go out, so that a
        // test can count later ones.
        SimPlatform* p = Add(id, entity, 0, 0, depthFeet, speed, 0);
        Start();
        RunTo(1.0);
        return p;
    }
    void Start() { run.Start(); }
    void RunTo(double t) { run.RunTo(t); }
    void Drain() { run.Drain(); }
    template <typename Msg>
    std::vector<Msg> Sent(int32_t id) const
    {
        // Picks the messages of one type and id from what has been collected. Orders given since
        // the last run need a Drain first, or they are missing here.
        std::vector<Msg> out;
        for (const auto& bytes : sent) {
            Msg m;
            if (DecodeEngineMsg(bytes.data(), bytes.size(), m) && m.header.id == id)
                out.push_back(m);
        }
        return out;
    }

    GameDatabaseBuilder db;
    // Declared before the engine, which holds its address, so that it is destroyed after it; the
    // clock stands before the engine for the same reason.
    Seabed seabed;
    FakeTimeManager clock;
    SimEngine engine;
    std::vector<std::vector<uint8_t>> sent;
    // Copies each message's bytes, and holds references to the engine and the clock, so it must
    // come after both.
    EngineClockRun run{engine, clock, [this](const uint8_t* r, size_t n) { sent.emplace_back(r, r + n); }};
    int16_t frigate = 0, sub = 0, site = 0, fast = 0, torpedo = 0;
    int16_t plane = 0, missile = 0, raft = 0, pilot = 0, mine = 0, sweeper = 0;
    std::vector<int16_t> still;
};

// A second motion model is fed with nothing but the messages sent to the game and must stay within
// a centimetre of the engine's while the submarine turns, speeds up and climbs.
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
    // Remembers how far the messages have been read, so that each call of feed takes the new ones
    // and applies none twice.
    size_t taken = 0;
    auto feed = [&]() {
        for (; taken < r.sent.size(); ++taken) {
            const auto& b = r.sent[taken];
            MsgMotionState s;
            MsgMotionVelocity v;
            MsgMotionCommand c;
            if (DecodeEngineMsg(b.data(), b.size(), s) && s.header.id == 5) {
                // A state message starts a new model, while velocities and commands that come
                // before the first state are passed over, as there is nothing to apply them to.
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
                // Channel 0 is not a channel of its own: it cancels the one named in the value.
                if (c.channel == 0)
                    mirror->CancelChannel(static_cast<int>(c.value), c.startTime);
                else
                    mirror->ScheduleCommand(c.startTime, c.duration, c.channel, c.value, true);
            }
        }
    };
    // Checked each 20 s through the manoeuvre and not just at its end, since two models could
    // arrive at the same state by different paths.
    for (double t = 20; t <= 400; t += 20) {
        r.RunTo(t);
        feed();
        ASSERT_NE(mirror, nullptr);
        const double now = r.engine.World().now;
        MotionState engineState, gameState;
        sub->Motion()->Model().GetState(now, engineState);
        // Commands due by now must be taken in before the state is read, as the engine's own model
        // has done in running.
        mirror->ApplyCommands(now);
        mirror->GetState(now, gameState);
        EXPECT_NEAR(gameState.x, engineState.x, 0.01) << t;
        EXPECT_NEAR(gameState.y, engineState.y, 0.01) << t;
        EXPECT_NEAR(gameState.z, engineState.z, 0.01) << t;
    }
    MotionState end;
    sub->GetState(end);
    // By 400 s the manoeuvre is long over, so the ordered values themselves are expected; this
    // also shows that the submarine did move and the comparison above was not of two models at
    // rest.
    EXPECT_NEAR(end.heading, 90, 0.01);
    EXPECT_NEAR(end.z, -100, 0.01);
    EXPECT_NEAR(end.speed, 12, 0.01);
}

// Checks the interval of 4 over the square root of the speed: 4 m/s has root 2 and gives 2 s.
// Speeds below 1 m/s are held at 4 s, land at 4 / 0.267, and the flagged class at 4 / 60.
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
        // The platform is made directly and stepped once by hand, so the interval comes from the
        // given velocity and not from a speed that orders have changed.
        SimPlatform* p = SimPlatform::Create(r.engine, c.land ? r.site : c.fastFlag ? r.fast : r.frigate, 1, false);
        ASSERT_NE(p, nullptr);
        p->Motion()->InitMotion(0, 0, 0, 0, 0, 0);
        // The velocity is set after InitMotion, which starts the platform at rest.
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
    // The route's packed form: 93454 / 1024 is 91, hence a rudder of 91 - 90 = 1, and the
    // remainder is course 270.
    ship->courseRequest.value = 91 * 1024 + 270;
    ship->courseRequest.priority = 100;
    // No expiry, so the request is due at whatever time the step runs.
    ship->courseRequest.expiry = 0.0;
    ship->Motion()->Step(w.now);
    EXPECT_EQ(ship->Motion()->orderedHeading, 270);
    // A rudder of 1 turns on a circle fifteen times wider than the full rudder's.
    const PlatformMotion& m = *ship->Motion();
    // Half the turning radius belongs to the full rudder of 15, so a rudder of 1 takes fifteen
    // times that; the speed is held to at least 1, as in the engine.
    const double expected = m.speedBandLow * (m.turningRadius / 2 * 15 / 1) / std::max(m.speedAlongHeading, 1.0);
    r.Drain();
    bool found = false;
    // The value's sign gives the side, which is not checked here, and found guards against passing
    // without such a command.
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
    // At 10 knots, or 5.08 m/s, the middle would need about 79 s to the bank at 400 m. The bow
    // arrives earlier, so by 80 s the ship has touched.
    r.seabed.bankY = 400;
    SimPlatform* ship = r.Add(1, r.frigate, 0, 0, 0, 10, 0);
    r.Start();
    r.RunTo(80.0);
    MotionState at80;
    ship->GetState(at80);
    // Another 40 s would carry a moving ship about 200 m on; the equal positions below show that
    // it lies still.
    r.RunTo(120.0);
    MotionState s;
    ship->GetState(s);
    // Its bow rides up the bank, the speed falls to nothing, and it stays where it came to rest.
    EXPECT_LT(s.y, 400 - ship->objectRecord->length / 2 + 20);
    EXPECT_NEAR(s.speed, 0.0, 1e-6);
    EXPECT_NEAR(s.y, at80.y, 1e-6);
    EXPECT_EQ(ship->strength, ship->objectRecord->strength);
    // Reading a missing key of the map gives 0, so a transient that was not sent fails the level
    // checks below.
    std::map<int, int> levelByValue;
    for (const MsgTransientReport& t : r.Sent<MsgTransientReport>(1))
        levelByValue[t.value] = t.level;
    EXPECT_EQ(levelByValue[8], 20);
    EXPECT_EQ(levelByValue[13], 20);
    // A grounding alone deals no damage, so no damage message may go out either.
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
    // The time is set by hand and nothing runs in between, so the second ship still finds the
    // first on its old heading.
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
    // The third ship shows that a plain order of 100 passes through unaltered when no hull is
    // near.
    EXPECT_EQ(c->Motion()->orderedHeading, 100);
}

// Heights ordered outside the submarine's reach are brought to the nearest allowed one: its floor,
// the surface, or a distance below the ice.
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
        // An impossible value, so that an order which is ignored cannot pass by leaving the result
        // of the case before.
        m.orderedHeight = 12345;
        m.OrderDepth(c.ordered);
        EXPECT_NEAR(m.orderedHeight, c.expected, 1e-9) << c.ordered << " under " << c.ice;
    }
}

TEST(PlatformStep, SubmarineInShallowWaterSlowsToItsLimit)
{
    Sea r;
    // The submarine is told to make 25 knots in 60 m of water. Each step repeats that order and
    // then lowers it again, because the limit is applied after the speed request.
    r.seabed.depth = 60;
    SimPlatform* sub = r.Add(5, r.sub, 0, 0, -30, 25, 0);
    r.Start();
    DoctrineOrderSpeed(*sub, nullptr, 25);
    r.RunTo(5.0);
    MotionState s;
    sub->GetState(s);
    // The limit is worked out anew from the present depth. The engine's came from its last step,
    // which is why a knot of difference is allowed.
    const double limit = ShallowSpeedLimit(s.z, sub->Motion()->floorHeight, sub->Motion()->maxSpeed);
    // Makes sure that the limit really binds here; otherwise the comparison below would say
    // nothing.
    EXPECT_LT(limit, 25);
    EXPECT_NEAR(sub->Motion()->orderedSpeed, limit, 1.0);
}

// An empty tank kills, and under water it also removes, with reason 11.
TEST(PlatformStep, FuelRunningOutUnderWaterRemoves)
{
    Sea r;
    SimPlatform* sub = r.Add(5, r.sub, 0, 0, -150, 10, 0);
    r.Start();
    PlatformMotion& m = *sub->Motion();
    ASSERT_GT(m.fuelCapacity, 0u);
    // Far less than ten seconds of running need. The use is cut to what is left, so the tank ends
    // at exactly 0 and not below.
    m.fuel = 1e-6;
    m.UpdateBeforeStep(10.0);
    EXPECT_EQ(m.fuel, 0);
    EXPECT_TRUE(sub->flags & SimPlatform::kDead);
    EXPECT_TRUE(sub->flags & SimPlatform::kRemoved);
    EXPECT_EQ(sub->removalReason, 11);
}

} // namespace

namespace {

// The start height is corrected as the world starts: up from below the floor, down from the air. A
// depth of -1500 feet over 300 m comes to -300 + 15.24 = -284.76, while over 80 m the submarine is
// placed at the floor itself.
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

// Transients fall into two groups by their flags. Those of the first add up and give a logarithmic
// level; of the second, the strongest counts with its decay.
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
    // The levels 20 and 30 make 50, and 5 ln(50) = 19.56 is cut to 19.
    EXPECT_EQ(p->TransientLevel(10.5, false), 19) << "5 ln(50), just after the start";
    // After 0.5 s of 100 the level of 30 has fallen to 29.85, cut to 29.
    EXPECT_EQ(p->TransientLevel(10.5, true), 29) << "the strongest emission, decayed a little";
    // A zero duration lasts 5 s; halfway its level is half.
    p->AddTransient(5, 0, 100, 0, 40, false, true, true, false);
    // The new one has 40 * 0.5 = 20 left, against 30 * 0.075 = 2.25 of the older.
    EXPECT_EQ(p->TransientLevel(102.5, true), 20);
    // At 105.5 the older one has 4.5 s of 100 to go: 30 * 0.045 = 1.35, cut to 1.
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
    // Half of level 100 is 50, so the result is 5 ln(50) again, cut to 19.
    EXPECT_EQ(p->WorldTransientLevel(1.0), static_cast<int>(5 * std::log(50.0)));
    w.transients.back().x = 50000;
    EXPECT_EQ(p->WorldTransientLevel(1.0), 0);
}

// Ids run from 1000 to 65535 and then begin at 1000 again, so that the sixteen-bit counter does
// not pass through 0 and the low numbers.
TEST(PlatformUpdate, TransientIdsWrapTo1000)
{
    Sea r;
    SimWorld& w = r.engine.World();
    EXPECT_EQ(w.NextTransientId(), 1000);
    uint16_t id = 0;
    // The first call gave 1000; 64535 more end exactly at 65535.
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
    // The loop covers the seconds 0 to 119, so points fall at 0, 12, 24 and so on to 108, ten in
    // all.
    for (double t = 0; t < 120; t += 1.0) {
        w.now = t;
        const int32_t before = ship->trailNewest;
        ship->RecordTrail();
        points += ship->trailNewest != before ? 1 : 0;
    }
    EXPECT_EQ(points, 10);
    // The trail's length is fixed and does not follow the number of points laid.
    EXPECT_EQ(ship->trailLength, 150);
}

// A point's time is the whole second it was laid in, and the next comes twelve seconds after
// that whole second.
TEST(PlatformUpdate, TrailPointsCountFromTheWholeSecond)
{
    Sea r;
    SimPlatform* ship = r.Add(1, r.frigate, 0, 0, 0, 10, 0);
    r.Start();
    SimWorld& w = r.engine.World();
    // The pair 0.7 and 12.5 tells the two ways of counting apart: from the whole second the next
    // point is due at 12, but counted from 0.7 itself it would not come until 12.7.
    struct Step {
        double now;
        int32_t laidAt; // -1: no point
    } steps[] = {{0.7, 0}, {5.0, -1}, {11.9, -1}, {12.5, 12}, {23.9, -1}, {24.2, 24}, {35.9, -1}, {36.0, 36}, {36.5, -1}};
    for (const Step& step : steps) {
        w.now = step.now;
        const int32_t before = ship->trailNewest;
        ship->RecordTrail();
        if (step.laidAt < 0) {
            // No point was due, so the newest index must stand still.
            EXPECT_EQ(ship->trailNewest, before) << step.now;
            continue;
        }
        ASSERT_NE(ship->trailNewest, before) << step.now;
        // The index is compared first because a point's time could be right in a slot that was not
        // written now.
        EXPECT_EQ(ship->trail[static_cast<size_t>(ship->trailNewest)].time, step.laidAt) << step.now;
    }
}

} // namespace

namespace {

// Between sensor reports each update brings every contact up to date: held tactics lapse and the
// estimate runs on, even for a platform whose sensors hear nothing.
TEST(PlatformUpdate, EveryUpdateBringsItsContactsUpToDate)
{
    // One contact and no sensor report: whatever changes in the track comes from the observer's
    // own updates.
    Sea r;
    SimPlatform* observer = SimPlatform::Create(r.engine, r.frigate, 1, false);
    SimPlatform* contact = SimPlatform::Create(r.engine, r.frigate, 2, false);
    ASSERT_TRUE(observer && contact);
    observer->Motion()->InitMotion(0, 0, 0, 0, 0, 0);
    contact->Motion()->InitMotion(1000, 0, 0, 0, 0, 0);
    auto* t = new Track(contact, 10.0);
    t->identifiedSide = 1;
    t->speed = 10;
    t->course = 0;
    t->x = 1000;
    t->y = 0;
    t->lastUpdateAt = 10.0;
    // The hold ends at 25, between the two updates at 20 and 30, so one sees it held and the other
    // lapsed.
    t->holdUntil = 25.0;
    ASSERT_TRUE(observer->AddTargetTrack(t));
    r.engine.World().now = 20.0;
    observer->Update();
    EXPECT_EQ(t->lastUpdateAt, 20.0);
    // 10 knots are 5.08 m/s, which makes 50.8 m in the 10 s since the last update.
    EXPECT_NEAR(t->y, 10 * kKnotsToMetres * 10, 0.5) << "dead-reckoned north for 10 s at 10 knots";
    EXPECT_EQ(t->holdUntil, 25.0);
    r.engine.World().now = 30.0;
    observer->Update();
    EXPECT_EQ(t->lastUpdateAt, 30.0);
    EXPECT_EQ(t->holdUntil, -1.0) << "a hold lapses once its time has passed";
}

// Each limit is tried from both sides where it matters. 120 s and 300 s already end the contact,
// while a submarine's 1200 s must be passed.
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
        // A refused track is not taken over by the observer, so the test keeps it in its own
        // pointer; the accepted one above is left to the list.
        auto second = std::make_unique<Track>(contact, 10.0);
        EXPECT_FALSE(observer->AddTargetTrack(second.get())) << "one entry per tracked platform";
        r.engine.World().now = 10.0 + c.age;
        // The debug lines are turned on after the setup and before the capture, so that the
        // capture holds what TimeOutContacts itself writes.
        WriteEngineMsg(*r.engine.ToEngineQueue(), MakeIni(1)); // the engine's debug lines on
        DispatchToEngineMessages(r.engine);
        platform::DebugCapture capture;
        observer->TimeOutContacts();
        EXPECT_EQ(observer->targets.Count() == 0, c.gone) << c.what;
        // The line is expected for the submarine alone; the other contacts that time out go
        // without one.
        EXPECT_EQ(capture.Text().find("assigned contact timed out!") != std::string::npos, c.logged) << c.what;
    }
}

// One pass from the tail per update: the nearest contact is first at once, the others settle over
// the following updates; contacts seen through stay behind the rest and the head never flips.
TEST(PlatformUpdate, TargetsNearestFirstAndDecoysBehind)
{
    // In the mixed case the pass starts at id 13 with 2000 m, which moves past 12, the decoy 11
    // and 10 to the front. The next pass carries 12 past 11 and 10, giving 13, 12, 10, 11, with
    // the decoy last though it is nearest.
    struct Case {
        const char* what;
        std::vector<double> ranges; // engine ids 10, 11, ... in list order
        int seenThrough;            // index of the decoy, -1 none
        bool guidedMissile;
        std::vector<int> afterOnePass;
        std::vector<int> settled;
    } cases[] = {
        {"mixed", {5000, 1000, 3000, 2000}, 1, false, {13, 10, 11, 12}, {13, 12, 10, 11}},
        {"already in order", {1000, 2000, 3000}, -1, false, {10, 11, 12}, {10, 11, 12}},
        {"nearest last", {2000, 3000, 4000, 1000}, -1, false, {13, 10, 11, 12}, {13, 10, 11, 12}},
        {"decoy nearer than the only contact", {5000, 100}, 1, false, {10, 11}, {10, 11}},
        {"a guided missile keeps its list", {5000, 1000}, -1, true, {10, 11}, {10, 11}},
    };
    for (const Case& c : cases) {
        Sea r;
        SimPlatform* observer = SimPlatform::Create(r.engine, c.guidedMissile ? r.missile : r.frigate, 1, false);
        observer->Motion()->InitMotion(0, 0, 0, 0, 0, 0);
        if (c.guidedMissile)
            observer->flags |= SimPlatform::kGuided;
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            SimPlatform* p = SimPlatform::Create(r.engine, r.frigate, static_cast<int32_t>(10 + i), false);
            p->Motion()->InitMotion(c.ranges[i], 0, 0, 0, 0, 0);
            // The track is made for each contact in list order, so the ids tell afterwards where
            // each one went.
            auto* t = new Track(p, 0.0);
            if (static_cast<int>(i) == c.seenThrough)
                t->flags |= Track::kSeenThrough;
            observer->AddTargetTrack(t);
        }
        auto order = [&] {
            std::vector<int> ids;
            observer->targets.Rewind();
            while (Track* t = observer->targets.Next())
                ids.push_back(t->tracked->engineId);
            return ids;
        };
        observer->SortTargets();
        EXPECT_EQ(order(), c.afterOnePass) << c.what;
        // As many passes as there are contacts are enough for the list to settle, since a pass
        // moves at least one more contact into place.
        for (size_t pass = 0; pass < c.ranges.size(); ++pass)
            observer->SortTargets();
        EXPECT_EQ(order(), c.settled) << c.what;
    }
}

// A timed tactic waits out its time over the updates, then makes its offer once and goes.
TEST(PlatformUpdate, TimedTacticOffersWhenItsTimeIsUp)
{
    // The tactic is set up by hand with 5 s to wait; the updates at 3 s and 5.5 s lie on either
    // side of its time.
    Sea r;
    SimPlatform* p = r.AddKnown(1, r.frigate, 0, 10);
    ASSERT_NE(p, nullptr);
    auto tactic = std::make_unique<Tactic>(0, "BreakAway");
    tactic->requestFlags = Tactic::kOffersCourse;
    tactic->action = Tactic::kActionSteer;
    tactic->activePriority = 100;
    tactic->courseValue = 135;
    p->timedTactic = std::move(tactic);
    p->timedTacticRemaining = 5.0;
    SimWorld& w = r.engine.World();
    const double start = w.now;
    // The wait is counted down by the time since the last update, so this must start at the same
    // moment for the first update to take exactly 3 s.
    p->lastUpdateTime = start;
    w.now = start + 3.0;
    p->Update();
    EXPECT_NE(p->timedTactic, nullptr) << "2 s still to go";
    EXPECT_NEAR(p->timedTacticRemaining, 2.0, 1e-9);
    // The offer must not show early: a request made at once and held back would be caught here.
    EXPECT_NE(p->courseRequest.value, 135);
    w.now = start + 5.5;
    p->Update();
    EXPECT_EQ(p->timedTactic, nullptr);
    // The overshoot of half a second is dropped; the remaining time ends at 0 and not at -0.5.
    EXPECT_EQ(p->timedTacticRemaining, 0.0);
    EXPECT_EQ(p->courseRequest.value, 135);
    EXPECT_EQ(p->courseRequest.priority, 100);
}

} // namespace

namespace {

// Route points get the same limits as the platform itself: -1000 over 300 m becomes -284.76 and 50
// becomes 0. For a ship each height becomes 0.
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
        // The point is appended before the start, since it is the start that corrects the heights.
        p->route.Append(o);
        r.Start();
        EXPECT_NEAR(o->Z(), c.expected, 1e-9) << c.z;
    }
}

// At the start a route platform plans the leg to its first point; members join their leaders:
// ships keep the station they have, the others take the leader's heading and speed. Later a
// ship with a guide but no station joins it at zero range: attached, the guide's course taken.
TEST(PlatformUpdate, StartPlansTheFirstLegAndMembersJoinTheirLeaders)
{
    // The leader heads 45 at 12 knots, and the members begin with other headings and speeds, so
    // that what they take over from it can be told from what they had.
    Sea r;
    SimPlatform* lead = r.Add(1, r.frigate, 0, 0, 0, 12, 45);
    SimPlatform* ship = r.Add(2, r.frigate, -600, 0, 0, 5, 0);
    SimPlatform* sub = r.Add(3, r.sub, 0, -800, -100, 3, 200);
    SimPlatform* router = r.Add(4, r.frigate, 5000, 5000, 0, 10, 0);
    SimPlatform* late = r.Add(5, r.frigate, 0, 600, 0, 5, 300);
    ASSERT_TRUE(lead && ship && sub && router && late);
    // Guides are given by engine id, here the leader's 1, before the start; the late ship gets its
    // guide after it and so takes the other path.
    ship->formationGuide = sub->formationGuide = 1;
    auto* leg = new OrderRecord(router);
    leg->flags |= OrderRecord::kPointOrdered;
    leg->X() = 20000;
    leg->Y() = 5000;
    router->route.Append(leg);
    r.Start();
    // The planning may be finished, which leaves a path id, or still be running in the grid;
    // either shows that it was begun.
    EXPECT_TRUE(leg->pathId != 0 || router->pathGrid->GetState() != PathGrid::kIdle) << "the first leg is planned";
    EXPECT_EQ(ship->formationGuide, 1);
    // The ship lies 600 m due west of its leader, which is a bearing of 270.
    EXPECT_NEAR(ship->stationRange, 600, 1e-6);
    EXPECT_NEAR(ship->stationBearing, 270, 1e-6);
    EXPECT_EQ(lead->formationFollower, 2);
    MotionState l, s;
    lead->GetState(l);
    sub->GetState(s);
    EXPECT_NEAR(s.heading, l.heading, 1e-6) << "the submarine takes the leader's heading";
    EXPECT_NEAR(s.speed, l.speed, 0.05) << "and its speed";
    late->formationGuide = 1;
    r.RunTo(30.0);
    lead->GetState(l);
    MotionState t;
    late->GetState(t);
    // Having joined, the ship is no longer in formation but aboard the leader, which is now its
    // host.
    EXPECT_EQ(late->formationGuide, 0);
    EXPECT_EQ(late->host, lead);
    EXPECT_NEAR(t.heading, l.heading, 1e-6);
    // Docked through a record of the guide's that holds it at its offset, level with the guide.
    const FlightRecord* docked = nullptr;
    // The leader also has records of its own; the one made for the docked ship is told apart by
    // its own flag.
    for (const FlightRecord* f : FlightRecordsOf(*lead))
        if (!f->own)
            docked = f;
    ASSERT_NE(docked, nullptr);
    const FlightRecord& dock = *docked;
    ASSERT_EQ(dock.members.size(), 1u);
    EXPECT_EQ(dock.members[0], late);
    EXPECT_EQ(dock.memberTypes[0], late->entityIndex);
    // The offset was fixed at the moment of joining, and both ships have moved since, so some
    // metres of difference are allowed.
    EXPECT_NEAR(dock.offsetX, t.x - l.x, 20);
    EXPECT_NEAR(dock.offsetY, t.y - l.y, 20);
    EXPECT_EQ(dock.offsetZ, 0);
    r.RunTo(300.0);
    lead->GetState(l);
    late->GetState(t);
    // After more than four minutes under way the distance from the leader must still be the
    // offset, within 50 m.
    EXPECT_NEAR(Range2D(t.x - l.x - dock.offsetX, t.y - l.y - dock.offsetY), 0, 50) << "it keeps its place";
}

} // namespace

namespace {

// An engine-driven platform at x, y, z outside the world's list.
SimPlatform* Make(Sea& r, int16_t entity, int32_t id, double x, double y, double z, double heading = 0)
{
    // Skips the queue, so no activation takes place, and FindPlatform is not the way to reach the
    // platform. Orders and steps are called on it directly.
    SimPlatform* p = SimPlatform::Create(r.engine, entity, id, false);
    if (p)
        p->Motion()->InitMotion(x, y, z, heading, 0, 0);
    return p;
}

// Orders are compared as whole numbers cut off, not rounded: 90.2 and 90.9 are both 90, where
// rounding would make the second 91 and send it again.
TEST(PlatformMotion, RepeatedOrdersAsWholeNumbersSendNothing)
{
    Sea r;
    SimPlatform* sub = r.AddKnown(5, r.sub, -150, 6);
    PlatformMotion& m = *sub->Motion();
    EXPECT_TRUE(m.OrderCourseRudder(90.2, 0));
    m.OrderSpeed(12.1, 0);
    EXPECT_TRUE(m.OrderPitch(10.3));
    r.Drain();
    // The first round must have sent something, or an unchanged count would prove nothing.
    const size_t sent = r.Sent<MsgMotionCommand>(5).size();
    ASSERT_GT(sent, 0u);
    EXPECT_FALSE(m.OrderCourseRudder(90.9, 0));
    m.OrderSpeed(12.8, 0);
    EXPECT_FALSE(m.OrderPitch(10.7));
    // Cut to 0, which equals the roll at the start, so the first order of a roll is a repeat as
    // well.
    EXPECT_FALSE(m.OrderRoll(0.6)) << "the roll it started with";
    r.Drain();
    EXPECT_EQ(r.Sent<MsgMotionCommand>(5).size(), sent);
}

// A ship going ahead does not pass straight to astern: it slows for T, lies still for a second,
// then gathers way astern for another T.
TEST(PlatformMotion, AsternWhileAheadComesToRestFirst)
{
    Sea r;
    SimPlatform* ship = r.AddKnown(1, r.frigate, 0, 10);
    PlatformMotion& m = *ship->Motion();
    const double now = r.engine.World().now;
    m.OrderSpeed(-5, 0);
    // T is three response times, and the checks below are placed by it: half way down, at rest,
    // still at rest a second later, and moving astern after that.
    const double T = 3 * m.responseTime;
    EngineMotionModel& model = m.Model();
    EXPECT_GT(model.GetSpeed(now + T / 2), 0.1);
    EXPECT_NEAR(model.GetSpeed(now + T), 0.0, 1e-6);
    EXPECT_NEAR(model.GetSpeed(now + T + 1), 0.0, 1e-6) << "a second at rest";
    EXPECT_LT(model.GetSpeed(now + T + 2), 0.0);
    // The whole takes 2 * T + 1 s; half a second later the ordered 5 knots astern are reached.
    EXPECT_NEAR(model.GetSpeed(now + 2 * T + 1.5) / kKnotsToMetres, -5, 1e-6);
}

// This is the form of a cancellation that the game's copy depends on: channel 0, the cancelled
// channel as the value and a duration of -1.
TEST(PlatformMotion, CancelledChannelReachesTheGameAsChannelZero)
{
    Sea r;
    SimPlatform* ship = r.AddKnown(1, r.frigate, 0, 10);
    PlatformMotion& m = *ship->Motion();
    // The course order is what puts a command on channel 19; without one there would be nothing to
    // cancel.
    ASSERT_TRUE(m.OrderCourseRudder(90, 0));
    ASSERT_TRUE(m.Model().CancelChannel(19, r.engine.World().now));
    r.Drain();
    const MsgMotionCommand last = r.Sent<MsgMotionCommand>(1).back();
    EXPECT_EQ(last.channel, 0);
    EXPECT_EQ(last.value, 19);
    EXPECT_EQ(last.duration, -1.0);
}

TEST(PlatformMotion, FindPlatformSkipsOneMarkedForRemoval)
{
    Sea r;
    SimPlatform* ship = r.Add(1, r.frigate, 0, 0, 0, 10, 0);
    ASSERT_EQ(r.engine.World().FindPlatform(1), ship);
    // The platform is hidden from the search as soon as it is marked, without waiting for an
    // update to take it out of the world.
    ship->SetRemoved(4);
    EXPECT_EQ(r.engine.World().FindPlatform(1), nullptr);
}

// With the other 50 m to the side, its bearing is about 1.9 degrees to starboard of the course, so
// each ship turns to port: 0 becomes 315 and 180 becomes 135.
TEST(PlatformStep, ShipOffToStarboardMakesBothTurnToPort)
{
    Sea r;
    SimPlatform* a = r.Add(1, r.frigate, 0, 0, 0, 15, 0);
    SimPlatform* b = r.Add(2, r.frigate, 50, 1500, 0, 15, 180);
    r.engine.World().now = 1.0;
    DoctrineOrderCourse(*a, nullptr, 0);
    DoctrineOrderCourse(*b, nullptr, 180);
    a->Motion()->Step(1.0);
    b->Motion()->Step(1.0);
    EXPECT_EQ(a->Motion()->orderedHeading, 315);
    EXPECT_EQ(b->Motion()->orderedHeading, 135);
}

TEST(PlatformStep, AHullTurnsAwayOnlyWhenItsApproachFallsWithinTwoMinutes)
{
    // The approach's time is the range over the closing speed in knots: head on at 15 knots each
    // the limit lies at 3600 m, with the other at rest at 1800 m, ranges taken after the first
    // second's run of 7.62 m a hull. The pairs straddle cell borders too.
    struct Case {
        double y, otherY;
        int otherSpeed, otherHeading;
        bool turns;
    };
    // The first two cases work out as 3605 - 15.24 = 3589.76 over 30, which is 119.7 and turns,
    // and 3625 - 15.24 = 3609.76 over 30, which is 120.3 and does not.
    const Case cases[] = {
        {0, 3605, 15, 180, true},      {0, 3625, 15, 180, false},          {4000, 7605, 15, 180, true},
        {4000, 7625, 15, 180, false},  {0, 1795, 0, 180, true},            {0, 1815, 0, 180, false},
        {-2000, 1605, 15, 180, true},  {-2000, 1625, 15, 180, false},
    };
    for (const Case& c : cases) {
        Sea r;
        // A fresh world for each case, so that the turn and the position of one do not carry over.
        SimPlatform* a = r.Add(1, r.frigate, 0, c.y, 0, 15, 0);
        r.Add(2, r.frigate, 0, c.otherY, 0, c.otherSpeed, c.otherHeading);
        r.engine.World().now = 1.0;
        DoctrineOrderCourse(*a, nullptr, 0);
        a->Motion()->Step(1.0);
        EXPECT_EQ(a->Motion()->orderedHeading, c.turns ? 45 : 0) << c.y << " " << c.otherY;
    }
}

// Damage by ice is four thirds of the speed: 6 knots give 8. Going astern would give a negative
// number and counts as 0, yet the hull is stopped in each case.
TEST(PlatformStep, StuckInIceOnlyAheadwayDamages)
{
    struct Case {
        double knots;
        int damage;
    } cases[] = {{6, 8}, {-5, 0}, {0, 0}};
    for (const Case& c : cases) {
        Sea r;
        r.seabed.ice = 5;
        r.engine.World().now = 1.0;
        // At -3 m under 5 m of ice the hull's top is already in the ice, while the seabed at 1000
        // m is far too deep to count as grounding.
        SimPlatform* sub = Make(r, r.sub, 5, 0, 0, -3);
        sub->Motion()->Model().SetVel(1.0, c.knots * kKnotsToMetres);
        sub->Motion()->Step(1.0);
        EXPECT_TRUE(sub->Motion()->stopped) << c.knots;
        EXPECT_EQ(sub->strength, sub->objectRecord->strength - c.damage) << c.knots;
        std::map<int, int> levelByValue;
        r.Drain();
        for (const MsgTransientReport& t : r.Sent<MsgTransientReport>(5))
            levelByValue[t.value] = t.level;
        // Level 30 and kind 10 mark the ice; a grounding would have sent kind 8 at level 20.
        EXPECT_EQ(levelByValue[10], 30);
        EXPECT_EQ(levelByValue[13], 30);
    }
}

// Three levels of 200 make 600, which does not fit into a byte; the sum must be kept wider to give
// 5 ln(600) = 31.98, cut to 31.
TEST(PlatformUpdate, NoiseLevelsAddUpPast255)
{
    Sea r;
    SimPlatform* p = Make(r, r.frigate, 1, 0, 0, 0);
    for (uint16_t id = 1; id <= 3; ++id)
        p->AddTransient(id, 0, 0, 100, 200, true, true, false, false);
    EXPECT_EQ(p->TransientLevel(1.0, false), static_cast<int>(5 * std::log(600.0)));
}

// The turn indicator is checked against circles worked out by hand, with one degree added as the
// engine does.
TEST(PlatformStep, RudderToPointFollowsTheCircleThroughThePoint)
{
    Sea r;
    r.engine.World().now = 1.0;
    SimPlatform* ship = Make(r, r.frigate, 1, 0, 0, 0);
    PlatformMotion& m = *ship->Motion();
    m.SetSpeedKnots(15);
    // The step works out speedAlongHeading, which RudderToPoint needs; without it the speed would
    // be taken as 1 knot.
    m.Step(1.0);
    // The expected values below are written out for this radius.
    ASSERT_EQ(m.turningRadius, 1000);
    // (1500, 1500) lies on the circle of radius 1500 about (1500, 0); a point abaft the beam
    // is reached by the tightest turn, on half the turning radius.
    const double onCircle = 1000 * 7.5 / 1500 * m.speedBandLow / m.speedAlongHeading + 1;
    // At (3000, -3000) the circle would have a radius of 3000, more than twice the turning radius
    // and 135 degrees off the course, so half the turning radius, 500, is used instead.
    const double tightest = 1000 * 7.5 / 500 * m.speedBandLow / m.speedAlongHeading + 1;
    struct Case {
        double x, y, rudder;
    } cases[] = {
        {1500, 1500, onCircle},
        {-1500, 1500, -onCircle},
        {0, 5000, 0},  // dead ahead: no turn
        {40, 40, 0},   // tighter than the hull turns
        {3000, -3000, tightest},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(m.RudderToPoint(c.x, c.y), c.rudder, 1e-6) << c.x << " " << c.y;
        // CanTurnToPoint must agree with the rudder: a rudder of 0 means that the point cannot be
        // reached by a turn.
        EXPECT_EQ(m.CanTurnToPoint(c.x, c.y), c.rudder != 0);
    }
}

// Classes without speed, range or pitch limit go through the motion calculations, and each result
// must be a finite number.
TEST(PlatformMotion, NoSpeedNorTurningCircleGivesFiniteValues)
{
    Sea r;
    r.engine.World().now = 1.0;
    int32_t id = 1;
    for (int16_t entity : r.still) {
        SimPlatform* p = Make(r, entity, id++, 0, 0, 100);
        ASSERT_NE(p, nullptr);
        PlatformMotion& m = *p->Motion();
        // Speed 0 on top of a class maximum of 0 brings the divisors to zero at once.
        m.SetSpeedKnots(0);
        m.Step(1.0);
        for (double v : {m.turnRate, m.speedBandLow, m.speedBandHigh, m.fuelRateCruise, m.fuelRateSlope, m.powerAtCruise,
                         m.powerAtMax, m.FuelRateForPower(m.PowerAt(10, 1)), m.EnduranceRange(), m.TurnRateFor(10),
                         m.RudderToPoint(100, 100), m.RudderFor(90)})
            EXPECT_TRUE(std::isfinite(v)) << p->Type();
        // Orders are tried too, as they work out turning circles and times of their own, and the
        // state is read 29 s on, when a bad command would have spoilt it.
        m.OrderHeadingRate(10);
        m.OrderCourseRudder(90, 0);
        m.OrderSpeed(5, 0);
        MotionState s;
        m.Model().GetState(30.0, s);
        for (double v : {s.x, s.y, s.z, s.heading, s.speed})
            EXPECT_TRUE(std::isfinite(v)) << p->Type();
    }
}

// Target, start and expected values are multiples of the power at cruise, so the table holds for
// whatever power the class has.
TEST(PlatformStep, PowerFollowsItsTargetAtTheResponseRate)
{
    struct Case {
        const char* what;
        double target, start; // shares of the power at cruise
        double dt;
        int strengthPercent;
        bool noFuel, engineOff;
        double expected;
    } cases[] = {
        {"up at the response rate", 4, 0, 1, 100, false, false, 0.4},
        {"never past the target", 4, 3.9, 100, 100, false, false, 4},
        {"down alike", 0, 4, 1, 100, false, false, 3.6},
        {"half strength halves the target", 4, 0, 100, 50, false, false, 2},
        {"never below cruise when damaged", 1.5, 0, 100, 25, false, false, 1},
        {"without fuel", 4, 3, 1, 100, true, false, 0},
        {"engine off", 4, 3, 1, 100, false, true, 0},
    };
    for (const Case& c : cases) {
        Sea r;
        SimPlatform* ship = Make(r, r.frigate, 1, 0, 0, 0);
        PlatformMotion& m = *ship->Motion();
        const double P = m.powerAtCruise;
        ASSERT_GT(P, 0);
        m.responseTime = 10;
        // UpdatePower moves at no less than responseTime per second. This makes sure that a tenth
        // of the gap is the larger rate, so that the first case gives 4 * 0.1 = 0.4 in a second.
        ASSERT_GE(P * 0.1, 10) << "the rate is a tenth of the gap here";
        m.powerTarget = c.target * P;
        m.power = c.start * P;
        // At half strength 4 becomes 2; at a quarter 1.5 becomes 0.375, which is raised to cruise,
        // hence 1. The long dt lets the power arrive at the target.
        ship->strength = static_cast<uint16_t>(ship->objectRecord->strength * c.strengthPercent / 100);
        if (c.noFuel)
            m.fuel = 0;
        if (c.engineOff)
            ship->flags |= SimPlatform::kEngineOff;
        m.UpdatePower(c.dt);
        EXPECT_NEAR(m.power / P, c.expected, 1e-9) << c.what;
    }
}

// States up to 4 of a live mission order burn nothing, 5 does, and a dead order is ignored even in
// state 3. The rule goes by the order and not by the type, so a frigate serves here.
TEST(PlatformStep, FuelBurnsUnlessOnAnAirstripApproach)
{
    struct Case {
        bool mission;
        int32_t approachState;
        bool deadOrder;
        bool burns;
    } cases[] = {{false, 0, false, true}, {true, 3, false, false}, {true, 4, false, false},
                 {true, 5, false, true},  {true, 3, true, true}};
    for (const Case& c : cases) {
        Sea r;
        SimPlatform* ship = Make(r, r.frigate, 1, 0, 0, 0);
        PlatformMotion& m = *ship->Motion();
        // Without an ordered speed nothing burns, and the cases could not be told apart.
        m.orderedSpeed = 20;
        if (c.mission) {
            auto* o = new OrderRecord(ship);
            o->firstValue = c.approachState;
            if (c.deadOrder)
                o->flags |= OrderRecord::kDead;
            ship->missionOrders.Append(o);
        }
        const double before = m.fuel;
        m.BurnFuel(10);
        EXPECT_EQ(m.fuel < before, c.burns) << c.approachState << " " << c.deadOrder;
    }
}

TEST(PlatformStep, AircraftShortOfFuelForHomeDropsItsOrders)
{
    // A twentieth of the tank lies below the fixed reserve of a tenth, so the range does not
    // matter there; in the last case the way home is so long that half a tank falls short.
    struct Case {
        double range;
        double fuelShare;
        bool returns;
    } cases[] = {{10000, 1.0, false}, {10000, 0.05, true}, {1e8, 0.5, true}};
    for (const Case& c : cases) {
        Sea r;
        SimPlatform* carrier = Make(r, r.frigate, 1, 0, 0, 0);
        SimPlatform* plane = Make(r, r.plane, 2, c.range, 0, 3000);
        // FuelLow answers false for a platform without a host, since it has no home to reach.
        plane->AttachToHost(carrier);
        PlatformMotion& m = *plane->Motion();
        m.orderedSpeed = 300;
        m.fuel = m.fuelCapacity * c.fuelShare;
        auto* o = new OrderRecord(plane);
        plane->userOrders.Append(o);
        m.BurnFuel(1);
        // The order stays in the list, marked dead, which is why it can still be read here.
        EXPECT_EQ((o->flags & OrderRecord::kDead) != 0, c.returns) << c.range << " " << c.fuelShare;
        EXPECT_EQ((plane->flags & SimPlatform::kReturning) != 0, c.returns);
        EXPECT_EQ(plane->replanUserOrders, c.returns);
    }
}

TEST(PlatformStep, MissilesAndAircraftMeetingTheGround)
{
    // Reason 12 comes from an explosion, 4 from contact with ground or sea, and 1 stands for a
    // platform not removed. The blast column separately says whether an explosion was reported to
    // the game.
    struct Case {
        const char* what;
        bool missile;
        double y, z, lastHeight, ice;
        int approachState; // -1: no mission order
        uint32_t flags;
        bool removed;
        int reason;
        bool blast;
    } cases[] = {
        {"missile into a hill explodes", true, 500, 2, 2, 0, -1, 0, true, 12, true},
        {"plane into a hill outside an approach", false, 500, 2, 2, 0, -1, 0, true, 4, false},
        {"plane into a hill on its approach explodes", false, 500, 2, 2, 0, 3, 0, true, 12, false},
        {"missile through thick ice", true, 0, 2, -1, 1.0, -1, 0, true, 12, true},
        {"missile through thin ice flies on", true, 0, 2, -1, 0.2, -1, 0, false, 1, false},
        {"missile that has flown dips into the sea", true, 0, -1, 2, 0, -1, SimPlatform::kClearOfSea, true, 4, false},
        {"missile not yet clear of the sea", true, 0, -1, -2, 0, -1, 0, false, 1, false},
        {"dead missile falls", true, 0, 1000, 1000, 0, -1, SimPlatform::kDead, false, 1, false},
        {"dead plane at the sea", false, 0, -0.5, 2, 0, -1, SimPlatform::kDead, true, 4, false},
        {"dead plane aloft glides on", false, 0, 1000, 1000, 0, -1, SimPlatform::kDead, false, 1, false},
    };
    for (const Case& c : cases) {
        Sea r;
        // The bank rises to 5 m, so a platform at y 500 and height 2 is already below the ground
        // there; those at y 0 have the sea beneath them.
        r.seabed.bankY = 400;
        r.seabed.ice = c.ice;
        r.engine.World().now = 1.0;
        SimPlatform* p = Make(r, c.missile ? r.missile : r.plane, 7, 0, c.y, c.z);
        p->flags |= c.flags;
        // Coming up through the ice is seen by comparing with the height of the step before, which
        // has to be given since a single step is made.
        p->Motion()->lastHeight = c.lastHeight;
        if (c.approachState >= 0) {
            auto* o = new OrderRecord(p);
            // State 3 takes the plane past the plain removal and on to the test that explodes it.
            o->firstValue = c.approachState;
            p->missionOrders.Append(o);
        }
        p->Motion()->Step(1.0);
        EXPECT_EQ((p->flags & SimPlatform::kRemoved) != 0, c.removed) << c.what;
        EXPECT_EQ(p->removalReason, c.reason) << c.what;
        r.Drain();
        // Blast reports carry -1 in place of a platform's id.
        const std::vector<MsgWeaponEvent> blasts = r.Sent<MsgWeaponEvent>(-1);
        EXPECT_EQ(blasts.size(), c.blast ? 1u : 0u) << c.what;
        if (c.blast && !blasts.empty()) {
            // The missile's whole strength of 150 goes into its blast.
            EXPECT_EQ(blasts[0].values[6], 150);
        }
        if (c.missile && (c.flags & SimPlatform::kDead)) {
            // The fall is looked up among the model's commands, because after a single step the
            // height has not yet changed enough to show it.
            bool falls = false;
            for (const MotionCommand& cmd : p->Motion()->Model().commands[MotionChannel::VelZ])
                falls = falls || cmd.value == -9.8;
            EXPECT_TRUE(falls) << c.what;
        }
    }
}

// Floats below sea or ground are brought to whichever is higher. A raft on the water may still
// drift and is not stopped, unlike one on land or a pilot.
TEST(PlatformStep, FloatsAndDownedPilotsComeToRest)
{
    struct Case {
        const char* what;
        bool pilot;
        uint32_t pilotFlags;
        double y, z;
        bool stopped, dead;
        uint32_t flagsAfter;
    } cases[] = {
        {"raft in the water", false, 0, 0, -1, false, false, 0},
        {"raft below the ground", false, 0, 500, 2, true, false, 0},
        {"raft afloat", false, 0, 0, 0, false, false, 0},
        {"pilot without a parachute", true, 0, 0, -1, true, true, 0},
        {"pilot in the water", true, SimPlatform::kDownedPilot, 0, -1, true, false,
         SimPlatform::kDownedPilot | SimPlatform::kPilotSecond},
    };
    for (const Case& c : cases) {
        Sea r;
        r.seabed.bankY = 400;
        r.engine.World().now = 1.0;
        SimPlatform* p = Make(r, c.pilot ? r.pilot : r.raft, 7, 0, c.y, c.z);
        constexpr uint32_t kBoth = SimPlatform::kDownedPilot | SimPlatform::kPilotSecond;
        // Clears both flags before setting those of the case, so that flags given at creation do
        // not decide it.
        p->flags = (p->flags & ~kBoth) | c.pilotFlags;
        p->Motion()->Step(1.0);
        EXPECT_EQ(p->Motion()->stopped, c.stopped) << c.what;
        EXPECT_EQ((p->flags & SimPlatform::kDead) != 0, c.dead) << c.what;
        if (c.pilot && !c.dead) {
            EXPECT_EQ(p->flags & kBoth, c.flagsAfter) << c.what;
        }
        MotionState s;
        // Read 4 s after the step, when the commanded height must have been reached and kept: 5 on
        // the bank, 0 on the water.
        p->Motion()->Model().GetState(5.0, s);
        if (c.z < 0 || c.y > 400) {
            EXPECT_NEAR(s.z, c.y > 400 ? 5.0 : 0.0, 1e-9) << c.what;
        }
    }
}

// Two groups lie 5000 m apart, one about the mine and one about the torpedo, so that neither
// explosion touches the other's platforms.
TEST(PlatformDamage, BlastReachesItsOwnSideOfTheSurface)
{
    Sea r;
    SimPlatform* mine = r.Add(1, r.mine, 0, 0, 0, 0, 0);
    SimPlatform* near = r.Add(2, r.frigate, 200, 0, 0, 0, 0);
    SimPlatform* sweeper = r.Add(3, r.sweeper, 0, 200, 0, 0, 0);
    SimPlatform* far = r.Add(4, r.frigate, 500, 0, 0, 0, 0);
    // Add takes feet, so heights meant in metres are divided first; the torpedo ends about 30 m
    // down and the plane 500 m up.
    SimPlatform* torpedo = r.Add(5, r.torpedo, 5000, 0, -30 / kFeetToMetres, 0, 0);
    SimPlatform* ship = r.Add(6, r.frigate, 5300, 0, 0, 0, 0);
    SimPlatform* plane = r.Add(7, r.plane, 5000, 0, 500 / kFeetToMetres, 0, 0);
    r.Start();
    ASSERT_EQ(mine->warhead, 50);
    mine->Explode(nullptr, true, 0);
    // At 200 m the mine costs this frigate 6 points and at 500 m the other nothing; the sweeper at
    // the same 200 m is spared by its role.
    EXPECT_EQ(near->strength, near->objectRecord->strength - 6);
    EXPECT_EQ(sweeper->strength, sweeper->objectRecord->strength);
    EXPECT_EQ(far->strength, far->objectRecord->strength);
    EXPECT_EQ(mine->removalReason, 12);
    r.Drain();
    const std::vector<MsgDamage> hit = r.Sent<MsgDamage>(2);
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0].hitKind, 3) << "a mine's hits are of their own kind";

    // A heavier warhead than the class has brings the ship at 300 m well within reach.
    torpedo->warhead = 150;
    torpedo->Explode(nullptr, true, 0);
    EXPECT_LT(ship->strength, ship->objectRecord->strength);
    EXPECT_EQ(plane->strength, plane->objectRecord->strength) << "in reach, but in the air";
    // Against one target the whole warhead hits.
    SimPlatform* spear = r.Add(8, r.missile, 0, 0, 0, 0, 0);
    const int before = ship->strength;
    spear->Explode(ship, false, 0);
    // A target given by name takes the full 150 without loss over distance, and its strength stops
    // at 0.
    EXPECT_EQ(ship->strength, std::max(before - 150, 0));
    EXPECT_EQ(spear->removalReason, 12);
}

} // namespace

namespace {

// A submarine is on the link down to -3 m and off it at -4; for a ship a mission order alone is
// enough to take it off.
TEST(PlatformUpdate, DataLinkByDepthAndAirstripOrders)
{
    struct Case {
        const char* what;
        bool sub;
        double z;
        bool missionOrder;
        bool on;
    } cases[] = {
        {"submarine awash", true, -3, false, true},
        {"submarine just below", true, -4, false, false},
        {"submarine deep", true, -100, false, false},
        {"ship", false, 0, false, true},
        {"ship on an airstrip's orders", false, 0, true, false},
    };
    for (const Case& c : cases) {
        Sea r;
        SimPlatform* p = Make(r, c.sub ? r.sub : r.frigate, 1, 0, 0, c.z);
        p->flags ^= SimPlatform::kOnDataLink; // the update sets it either way
        if (c.missionOrder)
            p->missionOrders.Append(new OrderRecord(p));
        p->UpdateDataLink();
        EXPECT_EQ((p->flags & SimPlatform::kOnDataLink) != 0, c.on) << c.what;
    }
}

// A target that comes with an offered tactic is added to the contacts either way. On the data link
// the offer list is then emptied, off it the offer stays.
TEST(PlatformUpdate, OffersTargetsBecomeContactsAndTheLinkForgetsTheOffers)
{
    for (bool onLink : {true, false}) {
        Sea r;
        SimPlatform* ship = Make(r, r.frigate, 1, 0, 0, 0);
        SimPlatform* other = Make(r, r.sub, 2, 3000, 0, -50);
        ship->SetSide(0);
        ship->flags = onLink ? ship->flags | SimPlatform::kOnDataLink : ship->flags & ~SimPlatform::kOnDataLink;
        auto* track = new Track(other, 0.0);
        // Declared after the sea, so the descriptor goes first, while the platform and the track
        // it points to still exist.
        DoctrineCommandTactic t;
        t.Activate(ship, track, 0);
        t.action = Tactic::kActionEngage;
        ship->OfferTactic(t);
        ASSERT_EQ(ship->tacticList.Count(), 1);
        ship->RunTacticList();
        EXPECT_TRUE(ship->targets.Contains(track)) << onLink;
        EXPECT_EQ(ship->tacticList.Count(), onLink ? 0 : 1);
        // Run again because the offer that stays in the list names the same target, which must not
        // be added a second time.
        ship->RunTacticList();
        EXPECT_EQ(ship->targets.Count(), 1) << "held once";
        t.Activate(nullptr, nullptr, 0); // the descriptor lets go of the track before it goes
    }
}

// Death ends steering and orders but not the tidying: the order marked dead leaves the route and
// the wish to replan is withdrawn.
TEST(PlatformUpdate, DeadPlatformStillPurgesItsDeadOrders)
{
    Sea r;
    SimPlatform* ship = r.Add(1, r.frigate, 0, 0, 0, 10, 0);
    r.Start();
    auto* gone = new OrderRecord(ship);
    gone->flags |= OrderRecord::kDead;
    ship->route.Append(gone);
    // Set so that the update has something to clear; otherwise the last check would pass by
    // itself.
    ship->replanRoute = true;
    ship->Die();
    ship->Update();
    EXPECT_EQ(ship->route.Count(), 0);
    EXPECT_FALSE(ship->replanRoute);
}

} // namespace

namespace {

// Entering the world with the flag gives one platform of each other side a ready track, with side,
// identity and position filled in.
TEST(PlatformUpdate, PlatformEverySideKnowsIsAContactOfEachOtherSide)
{
    Sea r;
    SimPlatform* a = r.Add(1, r.frigate, 0, 0, 0, 0, 0);
    // The two platforms of side 1 show that the first to be added holds the contact for its side.
    SimPlatform* b = r.Add(2, r.sub, 1000, 0, -100, 0, 0);
    SimPlatform* c = r.Add(3, r.frigate, 2000, 0, 0, 0, 0);
    a->SetSide(0);
    b->SetSide(1);
    c->SetSide(1);
    // Side 0 is made friendly to side 3 and side 1 is not, which accounts for the identities 5 and
    // 4 below.
    r.engine.World().sideRelations.SetFriendly(0, 3);
    SimPlatform* known = Make(r, r.frigate, 4, 5000, 0, 0);
    known->SetSide(3);
    known->flags |= SimPlatform::kTrackedBySides;
    known->EnterWorld();
    ASSERT_EQ(a->targets.Count(), 1);
    ASSERT_EQ(b->targets.Count(), 1);
    EXPECT_EQ(c->targets.Count(), 0) << "only the first platform of a side";
    EXPECT_EQ(known->targets.Count(), 0);
    const Track* seenByA = a->targets.First();
    EXPECT_EQ(seenByA->tracked, known);
    EXPECT_EQ(seenByA->identifiedSide, 3);
    EXPECT_EQ(seenByA->identity, 5) << "a friend";
    EXPECT_EQ(b->targets.First()->identity, 4) << "an enemy";
    EXPECT_EQ(seenByA->x, 5000);
    // Entering once more must find the track already there and not add a second.
    known->EnterWorld();
    EXPECT_EQ(a->targets.Count(), 1) << "held once";
}

} // namespace

namespace {

// A guided weapon depends on two others. Losing the target makes it detonate, unless the launcher
// is near, when it dies unexploded; losing the launcher removes it for a reason of its own.
TEST(PlatformUpdate, GuidedWeaponLosingItsTargetOrItsLauncher)
{
    struct Case {
        const char* what;
        double launcherRange; // -1: no launcher
        bool launcherGoes;
        bool dead;
        int reason; // 1: not removed
    } cases[] = {
        {"target lost far from the launcher: it detonates", 5000, false, false, 12},
        {"target lost close to the launcher: made safe", 100, false, true, 1},
        {"target lost with no launcher", -1, false, false, 12},
        {"launcher gone", 5000, true, false, 13},
    };
    for (const Case& c : cases) {
        Sea r;
        SimPlatform* spear = Make(r, r.missile, 1, 0, 0, 50);
        SimPlatform* target = Make(r, r.frigate, 2, 20000, 0, 0);
        SimPlatform* launcher = c.launcherRange >= 0 ? Make(r, r.frigate, 3, c.launcherRange, 0, 0) : nullptr;
        // The flag comes before the track and the launcher are gone, since it is what makes the
        // weapon react to their loss.
        spear->flags |= SimPlatform::kGuided;
        if (launcher)
            spear->AttachToHost(launcher);
        auto* track = new Track(target, 0.0);
        ASSERT_TRUE(spear->AddTargetTrack(track));
        // Deleting the track stands for the loss of the target; the weapon learns of it from the
        // track itself, which also leaves its list. The launcher is taken out through the world,
        // which clears the weapon's host.
        if (c.launcherGoes)
            r.engine.World().DeletePlatform(launcher);
        else
            delete track;
        EXPECT_EQ((spear->flags & SimPlatform::kDead) != 0, c.dead) << c.what;
        EXPECT_EQ(spear->removalReason, c.reason) << c.what;
        if (c.launcherGoes)
            EXPECT_EQ(spear->host, nullptr);
        else
            EXPECT_EQ(spear->targets.Count(), 0);
    }
}

} // namespace
