// The world through the game's messages: platforms created, activated and announced, what the
// engine holds for the game's own platforms, orders, hits, transients and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "platform/DebugSink.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// One record taken off the engine's outgoing queue. It keeps its own copy of the bytes, header
// included, so it outlives the queue slot. Type and id are read out beforehand so that tests can
// filter without decoding.
struct Sent {
    uint8_t type;
    int32_t id;
    std::vector<uint8_t> bytes;
    // Decodes the kept bytes as Msg. The caller names the type, so the tests compare the type
    // member with the message they ask for before they use the result.
    template <typename Msg>
    Msg As() const
    {
        Msg m{};
        DecodeEngineMsg(bytes.data(), bytes.size(), m);
        return m;
    }
};

// An engine with a small database, its clock and the start-up messages sent.
struct World {
    // The entities go into the database before its addresses are sent, and the messages are
    // dispatched before the generator is seeded. A fixture that adds entities or sensors later has
    // to send db.Addresses() again, because the tables have grown by then.
    World()
    {
        frigate = db.AddFrigate("Kestrel");
        sub = db.AddSubmarine("Varg");
        aircraft = db.AddAircraft("Hawk");
        orphan = db.AddEntity("Nobody", -1);
        Send(MakeIni(1));
        Send(MakeTimeManagerMsg(&tm));
        Send(db.Addresses());
        Dispatch();
        engine.Random()->Seed(4711); // not from the calendar: the draws stay the same
    }
    // Queues a message without handling it; Dispatch or Run does that. A failed ASSERT_TRUE leaves
    // this helper alone and not the calling test, which goes on with its next step.
    template <typename Msg>
    void Send(const Msg& m)
    {
        ASSERT_TRUE(WriteEngineMsg(*engine.ToEngineQueue(), m));
    }
    // Handles what is queued without going through Run, where the clock is advanced. Tests use it
    // to look at the state a message leaves before time has passed.
    void Dispatch() { DispatchToEngineMessages(engine); }
    // The argument is a game time and not a duration: Start(1.0) followed by Run(3.0) ends at 3 s,
    // not at 4 s.
    void Start(double until = 0.5)
    {
        Send(MsgStartSim{});
        Run(until);
    }
    void Run(double until)
    {
        // The engine reports how many milliseconds it would wait, and the callback adds them to
        // the fake clock instead of sleeping: 250 ms become 0.25 s of game time. Without this the
        // clock would stand still and the given time would not be reached.
        engine.RunUntil(until, [this](int64_t ms) { tm.AddTime(static_cast<double>(ms) * 0.001); });
    }
    // Empties the outgoing queue and returns its records in the order they were sent. A second
    // call returns just what came after the first, so tests call it once to discard earlier
    // traffic and again to see the effect of one step.
    std::vector<Sent> Drain()
    {
        std::vector<Sent> out;
        MsgQ& q = *engine.FromEngineQueue();
        while (const uint8_t* slot = q.PeekRead()) {
            Sent s;
            s.type = slot[2];
            // In a record the type is byte 2 and the id starts at byte 4. The id is copied because
            // the slot is a plain byte buffer with no promise of alignment for an int32_t.
            std::memcpy(&s.id, slot + 4, 4);
            // The copy has to be made before ReleaseRead, which gives the slot back to the writer.
            // The record's own size is used, so unused bytes at the end of the slot are left out.
            s.bytes.assign(slot, slot + EngineMsgSize(slot, q.SlotSize()));
            out.push_back(std::move(s));
            q.ReleaseRead();
        }
        return out;
    }
    // Keeps the order of sending, so a test can compare whole sequences. Id 0 picks out messages
    // that belong to no platform, such as the answer to a save or restore.
    static std::vector<int> TypesOf(const std::vector<Sent>& sent, int32_t id)
    {
        std::vector<int> types;
        for (const Sent& s : sent)
            if (s.id == id)
                types.push_back(s.type);
        return types;
    }
    // A platform of side 1 at 12 knots on heading 90, which is east, so x grows as it moves. Tests
    // rely on these defaults: the search pattern test expects the 12 knots at its points, and the
    // restore test expects movement along x.
    MsgCreatePlatform Create(int32_t id, int16_t entity, int32_t flags, double x = 0, double y = 0)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.side = 1;
        m.flags = flags;
        m.x = x;
        m.y = y;
        m.speedKnots = 12;
        m.heading = 90;
        m.launchTimeOrGuide = -1;
        return m;
    }
    // The default kind, 11, is not a plain point, which is kind 7 in the filing test. The depth
    // stays 0, which orders no depth, while the 20 knots do order a speed.
    MsgAddOrder Order(int32_t id, int32_t number, double x, double y, int32_t kind = 11)
    {
        MsgAddOrder m{};
        m.header.id = id;
        m.orderNumber = number;
        m.x = x;
        m.y = y;
        m.kind = kind;
        m.speedKnots = 20;
        return m;
    }
    // A message with nothing but its platform id set; the other fields are zero until the test
    // fills them.
    template <typename Msg>
    Msg ForId(int32_t id)
    {
        Msg m{};
        m.header.id = id;
        return m;
    }

    // Members are destroyed in reverse order, so the engine goes first, while the database and the
    // clock whose addresses it was sent still exist. Keep the engine declared after them.
    GameDatabaseBuilder db;
    FakeTimeManager tm;
    SimEngine engine;
    // The orphan is an entity added with object record -1, so a platform cannot be created from
    // it.
    int16_t frigate = 0, sub = 0, aircraft = 0, orphan = 0;
};

TEST(PlatformMessages, ActivatedPlatformsAreAnnouncedThenMirrorTheirCommands)
{
    World w;
    w.Send(w.Create(1, w.frigate, kCreateSimulated | kCreateTrackedBySides, 0, 0));
    w.Send(w.Order(1, 100, 0, 5000)); // due north: the frigate heads for it from its activation
    w.Send(w.ForId<MsgActivatePlatform>(1));
    // Without kCreateSimulated this is a passive object: the game hears of it once and then no
    // more.
    MsgCreatePlatform passive = w.Create(2, w.sub, 0, 700, 800);
    passive.depthFeet = -60;
    w.Send(passive);
    w.Send(w.Create(3, w.frigate, kCreateSimulated | kCreateGameDriven));
    w.Send(w.ForId<MsgActivatePlatform>(3));
    // Dispatched before the start, so that platform 1 exists when the doctrine orders its course
    // below.
    w.Dispatch();
    ASSERT_NE(w.engine.World().FindPlatform(1), nullptr);
    // A doctrine turns it east: the turn reaches the game once the frigate is announced.
    DoctrineOrderCourse(*w.engine.World().FindPlatform(1), nullptr, 90);
    w.Start(1.0);
    const std::vector<Sent> sent = w.Drain();

    const std::vector<int> first = World::TypesOf(sent, 1);
    // Three records announce the platform; the fourth and later ones must be motion commands, and
    // the ordered turn east supplies at least one.
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 3), (std::vector<int>{25, 27, 23}));
    for (size_t i = 3; i < first.size(); ++i)
        EXPECT_EQ(first[i], kMsgMotionCommand);
    for (const Sent& s : sent)
        if (s.id == 1 && s.type == kMsgPlatformInfo) {
            const auto info = s.As<MsgPlatformInfo>();
            EXPECT_EQ(info.side, 1);
            EXPECT_EQ(info.entityIndex, w.frigate);
            EXPECT_EQ(info.flags, 0x20);
        }

    // The passive object once, as the game created it.
    EXPECT_EQ(World::TypesOf(sent, 2), (std::vector<int>{25, 27, 23}));
    for (const Sent& s : sent)
        if (s.id == 2 && s.type == kMsgMotionState) {
            const auto m = s.As<MsgMotionState>();
            EXPECT_EQ(m.x, 700);
            EXPECT_EQ(m.z, -60.0f) << "the depth value unconverted";
            // Create gave it 12 knots, but a passive object is reported at rest.
            EXPECT_EQ(m.speed, 0.0f);
        }
    // Nothing at all is sent about a platform the game drives, though the engine holds it, as the
    // next check shows.
    EXPECT_TRUE(World::TypesOf(sent, 3).empty()) << "the game drives it";
    EXPECT_NE(w.engine.World().FindPlatform(3), nullptr);

    w.Run(3.0);
    EXPECT_TRUE(World::TypesOf(w.Drain(), 2).empty()) << "reported once";
}

// The first Drain discards what the start itself sent, so that the list below begins with the
// announcement of platform 7.
TEST(PlatformMessages, PlatformAddedAfterTheStartIsAnnouncedAtOnce)
{
    World w;
    w.Start();
    w.Drain();
    w.Send(w.Create(7, w.sub, kCreateSimulated));
    w.Send(w.ForId<MsgActivatePlatform>(7));
    w.Run(1.0);
    const std::vector<int> types = World::TypesOf(w.Drain(), 7);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0], kMsgMotionState);
    EXPECT_EQ(types[2], kMsgPlatformInfo);
}

// A restore request that has been answered leaves the engine as before it: a platform marked
// for removal is no longer found, a new doctrine runs its creation run, and the start prepares
// and announces the platforms.
TEST(PlatformMessages, AnsweredRestoreLeavesTheEngineAsBefore)
{
    World w;
    w.Send(w.Create(1, w.frigate, kCreateSimulated));
    w.Send(w.ForId<MsgActivatePlatform>(1));
    w.Send(w.Create(2, w.frigate, kCreateSimulated));
    w.Send(w.ForId<MsgActivatePlatform>(2));
    RecordingStream stream;
    MsgSaveRestore restore{};
    restore.stream = &stream;
    // A save value of 0 asks for a restore and 1 for a save.
    restore.save = 0;
    w.Send(restore);
    w.Dispatch();
    EXPECT_EQ(World::TypesOf(w.Drain(), 0), (std::vector<int>{kMsgSaveRestoreDone}));
    EXPECT_FALSE(w.engine.Restoring());
    // Marked directly instead of through a message, to show that the lookup skips marked platforms
    // again once the restore has been answered.
    w.engine.World().FindPlatform(2)->SetRemoved(13);
    EXPECT_EQ(w.engine.World().FindPlatform(2), nullptr);
    w.Start(1.0);
    const std::vector<int> first = World::TypesOf(w.Drain(), 1);
    ASSERT_GE(first.size(), 3u) << "prepared and announced at the start";
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 3), (std::vector<int>{25, 27, 23}));
}

// After a restore the game's mirrors follow the restored world: a platform the game knows gets
// its restored state without a second platform record, one it never saw is announced, and one
// the restored world lacks is reported removed; all before the answer.
TEST(PlatformMessages, RestoredWorldIsAnnouncedToTheGameBeforeTheAnswer)
{
    World w;
    w.Send(w.Create(1, w.frigate, kCreateSimulated));
    w.Send(w.ForId<MsgActivatePlatform>(1));
    w.Send(w.Create(2, w.frigate, kCreateSimulated, 500, 500));
    w.Send(w.ForId<MsgActivatePlatform>(2));
    w.Start(1.0);
    w.Drain();
    MemorySaveStream saved;
    MsgSaveRestore save{};
    save.stream = &saved;
    save.save = 1;
    // The restore below carries the same tag as this save.
    save.sectionTag = 9696;
    w.Send(save);
    w.Dispatch();
    ASSERT_EQ(World::TypesOf(w.Drain(), 0), (std::vector<int>{kMsgSaveRestoreDone}));
    // Reads the position through GetState and dereferences the lookup unchecked, so the platform
    // has to exist.
    auto xOf = [&](int32_t id) {
        MotionState state;
        w.engine.World().FindPlatform(id)->GetState(state);
        return state.x;
    };
    // No time passes between the save and this reading, so this is the position the stream holds.
    const double savedX = xOf(1);

    // Since the save: platform 2 left by the game's order, platform 4 came.
    w.Send(w.ForId<MsgRemovePlatform>(2));
    w.Send(w.Create(4, w.frigate, kCreateSimulated, -500, 0));
    w.Send(w.ForId<MsgActivatePlatform>(4));
    // At 12 knots, about 6.2 m/s, the frigate covers some 117 m eastwards in these 19 s. That is
    // well over the 50 m required below, so a restore that left it in place could not pass for a
    // good one.
    w.Run(20.0);
    // Discards what was sent about platforms 2 and 4 since the save, so that the next list holds
    // nothing but the messages of the restore.
    w.Drain();
    ASSERT_GT(xOf(1), savedX + 50);

    MemorySaveStream reading(saved.Bytes());
    MsgSaveRestore restore{};
    restore.stream = &reading;
    restore.save = 0;
    restore.announce = 1;
    restore.sectionTag = 9696;
    w.Send(restore);
    w.Dispatch();
    const std::vector<Sent> sent = w.Drain();
    ASSERT_FALSE(sent.empty());
    // The answer has to come last: when the game reads it, its mirrors already match the restored
    // world.
    EXPECT_EQ(sent.back().type, kMsgSaveRestoreDone);
    EXPECT_EQ(sent.back().As<MsgSaveRestoreDone>().status, 0);
    const std::vector<int> known = World::TypesOf(sent, 1);
    ASSERT_GE(known.size(), 2u);
    EXPECT_EQ(std::vector<int>(known.begin(), known.begin() + 2), (std::vector<int>{25, 27}));
    EXPECT_EQ(std::count(known.begin(), known.end(), kMsgPlatformInfo), 0) << "the game has its mirror";
    for (const Sent& s : sent) {
        if (s.id == 1 && s.type == kMsgMotionState) {
            EXPECT_NEAR(s.As<MsgMotionState>().x, savedX, 1.0) << "where it was at the save";
        }
    }
    const std::vector<int> back = World::TypesOf(sent, 2);
    ASSERT_GE(back.size(), 3u);
    EXPECT_EQ(std::vector<int>(back.begin(), back.begin() + 3), (std::vector<int>{25, 27, 23})) << "new to the game again";
    // Platform 4 came after the save, so the restored world lacks it. The game gets the removal
    // and nothing else about it.
    EXPECT_EQ(World::TypesOf(sent, 4), (std::vector<int>{kMsgPlatformRemoved}));
    EXPECT_EQ(w.engine.World().FindPlatform(4), nullptr);

    // Announced once: the next passes send no second platform record.
    w.Run(25.0);
    const std::vector<int> later = World::TypesOf(w.Drain(), 2);
    EXPECT_EQ(std::count(later.begin(), later.end(), kMsgPlatformInfo), 0);
}

// The game's search orders are flown at the platform's speed and height at the time of the order.
TEST(PlatformMessages, SearchPatternsFlownAtThePresentSpeedAndHeight)
{
    // The same rectangle is given in two ways. The search message puts its points on the
    // platform's own route, while an order of kind 0 keeps them in its own sub-route.
    for (const bool asOrder : {false, true}) {
        World w;
        MsgCreatePlatform sub = w.Create(4, w.sub, kCreateSimulated, 1000, 1000);
        sub.depthFeet = -300;
        w.Send(sub);
        w.Dispatch();
        SimPlatform* p = w.engine.World().FindPlatform(4);
        ASSERT_NE(p, nullptr);
        // Read before the order is sent, because the points must carry the height the boat has at
        // that moment. The state's z is in metres, while the message gave the depth in feet.
        MotionState s;
        p->GetState(s);
        CursorList<OrderRecord>* points = &p->route;
        if (asOrder) {
            MsgAddOrder order = w.Order(4, 50, 5000, 5000, 0);
            order.x1 = 2000;
            order.y1 = 2000;
            order.x2 = 6000;
            order.y2 = 6000;
            w.Send(order);
            w.Dispatch();
            ASSERT_NE(p->FindOrderById(50), nullptr);
            points = &p->FindOrderById(50)->subRoute;
        } else {
            MsgSearchPattern m{};
            m.header.id = 4;
            m.patternType = 0;
            m.x1 = 2000;
            m.y1 = 2000;
            m.x2 = 6000;
            m.y2 = 6000;
            w.Send(m);
            w.Dispatch();
        }
        // Makes sure there are points to look at; the loop below would pass on an empty list.
        ASSERT_GT(points->Count(), 2) << asOrder;
        // Next continues from the list's cursor, so it is set back to the start before walking the
        // points.
        points->Rewind();
        while (OrderRecord* o = points->Next()) {
            // The order built by Order asks for 20 knots, yet its points carry the platform's
            // present 12.
            EXPECT_EQ(o->Speed(), 12) << asOrder;
            EXPECT_NEAR(o->Z(), s.z, 1e-9) << asOrder;
            EXPECT_EQ(o->flags & (OrderRecord::kSpeedOrdered | OrderRecord::kHeightOrdered),
                      OrderRecord::kSpeedOrdered | OrderRecord::kHeightOrdered)
                << asOrder;
        }
    }
}

// The game may send states for an id before the platform exists. They are held under that id, and
// the apply message then builds the platform out of them.
TEST(PlatformMessages, StatesHeldForTheGamesOwnPlatform)
{
    World w;
    w.Start();
    MsgSetMotionState state = w.ForId<MsgSetMotionState>(500);
    state.time = 0.5;
    state.x = 1000;
    state.y = 2000;
    state.z = -40;
    state.heading = 45;
    w.Send(state);
    // Components of 3 and 4 m/s make a speed of 5 m/s, which is checked below after converting the
    // ordered speed from knots.
    MsgSetVelocity velocity = w.ForId<MsgSetVelocity>(500);
    velocity.vx = 3;
    velocity.vy = 4;
    w.Send(velocity);
    MsgApplyRemoteState apply = w.ForId<MsgApplyRemoteState>(500);
    apply.entityIndex = w.sub;
    apply.flags = kCreateSimulated | kCreateGameDriven;
    apply.side = 2;
    w.Send(apply);
    // Without anything held, nothing is made.
    MsgApplyRemoteState lonely = apply;
    lonely.header.id = 501;
    w.Send(lonely);
    w.Run(0.6);

    SimWorld& world = w.engine.World();
    SimPlatform* p = world.FindPlatform(500);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->side, 2);
    EXPECT_TRUE(p->announced) << "the game knows its own platform";
    EXPECT_EQ(world.pending.count(500), 0u);
    MotionState s;
    // The world is set back to the time stamped on the state. At 5 m/s a tenth of a second moves
    // the platform by 0.5 m, far more than the tolerance of the position checks.
    world.now = 0.5;
    p->GetState(s);
    EXPECT_NEAR(s.x, 1000, 1e-6);
    EXPECT_NEAR(s.y, 2000, 1e-6);
    EXPECT_NEAR(p->Motion()->orderedSpeed * kKnotsToMetres, 5.0, 1e-9);
    EXPECT_EQ(world.FindPlatform(501), nullptr);
    EXPECT_TRUE(World::TypesOf(w.Drain(), 500).empty());

    // A weapon command for a platform that exists is not held.
    w.Send(w.ForId<MsgRemoteState>(500));
    w.Run(0.7);
    EXPECT_EQ(world.pending.count(500), 0u);
}

// Plain points are kind 7. The final message files its order before the first order that is not
// plain, or at the end if there is none; the ordinary message appends whatever is there.
TEST(PlatformMessages, OrdersFiledByKindAndMessage)
{
    struct Case {
        // The orders already there are numbered from 1 in this sequence, and the new one is 99.
        // With kinds 7, 11, 7 the first that is not plain is number 2, so the final order goes
        // before it: 1, 99, 2, 3.
        std::vector<int> route; // kinds already there
        bool final;
        std::vector<int> expectedNumbers;
    } cases[] = {
        {{}, true, {99}},
        {{7, 7}, true, {1, 2, 99}},       // all plain points: appended
        {{7, 11, 7}, true, {1, 99, 2, 3}}, // before the first that is not
        {{11}, true, {99, 1}},
        {{7, 11}, false, {1, 2, 99}},
    };
    for (const Case& c : cases) {
        World w;
        w.Send(w.Create(1, w.frigate, kCreateSimulated));
        int number = 1;
        for (int kind : c.route)
            w.Send(w.Order(1, number++, 100, 100, kind));
        if (c.final) {
            MsgAddOrderFinal f{};
            // Copies the fields through the layout both messages share, so that the one helper
            // serves for either.
            static_cast<MsgAddOrderLayout&>(f) = w.Order(1, 99, 5, 5);
            w.Send(f);
        } else {
            w.Send(w.Order(1, 99, 5, 5));
        }
        w.Dispatch();
        SimPlatform* p = w.engine.World().FindPlatform(1);
        ASSERT_NE(p, nullptr);
        std::vector<int> numbers;
        p->route.Rewind();
        while (OrderRecord* o = p->route.Next())
            numbers.push_back(o->number);
        EXPECT_EQ(numbers, c.expectedNumbers);
    }
}

TEST(PlatformMessages, OrderFromTheMessage)
{
    World w;
    w.Send(w.Create(1, w.sub, kCreateSimulated));
    MsgAddOrder m = w.Order(1, 5, 10, 20);
    m.depthFeet = -300;
    m.duration = 90;
    w.Send(m);
    MsgAddOrder plain = w.Order(1, 6, 30, 40);
    // Depth and speed are both 0 now, and zero means not ordered: neither flag may be set on this
    // order.
    plain.speedKnots = 0;
    w.Send(plain);
    w.Dispatch();
    SimPlatform* p = w.engine.World().FindPlatform(1);
    OrderRecord* o = p->FindOrderById(5);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->flags, 0x180u | OrderRecord::kHeightOrdered | OrderRecord::kSpeedOrdered);
    // With -300 feet this is -91.44 m, and 9 m of draught bring the ordered height to -82.44 m.
    EXPECT_NEAR(o->Z(), -300 * kFeetToMetres + 9.0, 1e-9) << "the submarine's draught added";
    EXPECT_EQ(o->Speed(), 20);
    EXPECT_EQ(o->DwellTime(), 90);
    OrderRecord* bare = p->FindOrderById(6);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->flags, 0x180u) << "no depth and no speed ordered";
}

// The add flag decides between adding and removing by transient id, and the duration is filled in
// for a transient that is neither persistent nor given one.
TEST(PlatformMessages, WorldTransients)
{
    World w;
    auto transient = [&](uint16_t id, double duration, int32_t flags) {
        MsgTransient m = w.ForId<MsgTransient>(0);
        m.transientId = id;
        m.duration = duration;
        m.flags = flags;
        m.x = 10;
        m.y = 20;
        w.Send(m);
        w.Dispatch();
    };
    auto& list = w.engine.World().transients;
    transient(4, 0.0, kTransientAdd);
    ASSERT_EQ(list.size(), 1u);
    // A duration of 0 without the persistent flag becomes 5 s.
    EXPECT_EQ(list[0].duration, 5.0);
    transient(4, 0.0, kTransientAdd | kTransientPersistent);
    EXPECT_EQ(list.back().duration, 0.0) << "a persistent one keeps its duration";
    transient(5, 12.0, kTransientAdd);
    EXPECT_EQ(list.back().duration, 12.0);
    // Without kTransientAdd the message removes what carries id 4. It was added twice, and nothing
    // of it may remain beside number 5.
    transient(4, 0.0, 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 5);
}

// A hit's level is the total damage in percent that the platform is brought to, not an amount to
// subtract. Level 40 on a full strength of 200 leaves 120; a later level 20 would mean 160, which
// is above that, so the strength stays at 120.
TEST(PlatformMessages, HitsBringThePlatformToTheLevel)
{
    World w;
    w.Start();
    w.Send(w.Create(1, w.frigate, kCreateSimulated));
    w.Send(w.Create(2, w.frigate, kCreateSimulated | kCreateGameDriven));
    w.Dispatch();
    auto hit = [&](int32_t id, int32_t level) {
        MsgHit m = w.ForId<MsgHit>(id);
        m.level = level;
        m.sourceId = 9;
        w.Send(m);
        w.Dispatch();
    };
    SimPlatform* ship = w.engine.World().FindPlatform(1);
    ASSERT_NE(ship, nullptr);
    const int full = ship->objectRecord->strength;
    ASSERT_EQ(ship->strength, full);
    hit(1, 40);
    EXPECT_EQ(ship->strength, full * 60 / 100);
    EXPECT_EQ(ship->lastHitSource, 9);
    hit(1, 20); // below the damage already taken: nothing, never a wrap-around
    EXPECT_EQ(ship->strength, full * 60 / 100);
    hit(1, 100);
    EXPECT_EQ(ship->strength, 0);
    EXPECT_TRUE(ship->flags & SimPlatform::kDead);

    SimPlatform* driven = w.engine.World().FindPlatform(2);
    hit(2, 50);
    // Half damage changes nothing here and schedules no update; at level 100 the engine marks the
    // platform dead and takes over updating it.
    EXPECT_EQ(driven->strength, full) << "a platform the game drives takes only a full hit";
    EXPECT_EQ(driven->updateEvent, nullptr);
    hit(2, 100);
    EXPECT_TRUE(driven->flags & SimPlatform::kDead);
    EXPECT_TRUE(driven->Motion()->Model().mirroring);
    ASSERT_NE(driven->updateEvent, nullptr) << "the engine updates it a second later";
    // The hit is handled by Dispatch alone, so the world's time has not moved and the event can be
    // compared exactly.
    EXPECT_EQ(driven->updateEvent->Time(), w.engine.World().now + 1.0);
}

// The removal came from the game, so the game is not told of it, unlike a platform that vanishes
// through a restore. The run after the message lets the platform leave the list as well as the
// lookup.
TEST(PlatformMessages, RemovalByTheGameIsNotReported)
{
    World w;
    w.Send(w.Create(1, w.frigate, kCreateSimulated));
    w.Send(w.ForId<MsgActivatePlatform>(1));
    w.Start();
    w.Drain();
    w.Send(w.ForId<MsgRemovePlatform>(1));
    w.Run(2.0);
    EXPECT_TRUE(w.Drain().empty());
    EXPECT_EQ(w.engine.World().FindPlatform(1), nullptr);
    EXPECT_EQ(w.engine.World().platforms.Count(), 0);
}

TEST(PlatformMessages, CreationRefusedWithADebugLine)
{
    World w;
    w.Send(w.Create(1, w.frigate, kCreateSimulated));
    w.Dispatch();
    struct Case {
        int32_t id;
        int16_t entity;
    } cases[] = {{1, 0}, {2, 999}, {3, -1}, {4, 3}};
    for (const Case& c : cases) {
        // A fresh capture for each case, so that the line of an earlier refusal cannot satisfy a
        // later check.
        platform::DebugCapture capture;
        w.Send(w.Create(c.id, c.entity == 3 ? w.orphan : c.entity, kCreateSimulated));
        w.Dispatch();
        EXPECT_NE(capture.Text().find("not created"), std::string::npos) << c.id;
        if (c.id != 1) {
            EXPECT_EQ(w.engine.World().FindPlatform(c.id), nullptr) << c.id;
        }
    }
    EXPECT_EQ(w.engine.World().FindPlatform(1)->entityIndex, w.frigate) << "the first keeps its id";
}

// The game's own boat carries an active sonar whose pings another side's intercept array hears;
// the frigate's array listens no deeper than 50 m, so only the pings give the boat away.
struct PingingBoat : World {
    PingingBoat()
    {
        pinger = db.AddSensor("Pinger", 1, 30000, 10);
        ear = db.AddSensor("Ear", 2, 20000, 5);
        for (int16_t s : {pinger, ear}) {
            SensorRecord& r = db.sensors[static_cast<size_t>(s)];
            std::fill(std::begin(r.curveValues), std::end(r.curveValues), int16_t(0));
        }
        db.sensors[static_cast<size_t>(pinger)].interceptKind = 2;
        db.sensors[static_cast<size_t>(pinger)].flags = 0x6003;
        // The boat lies at -300 feet, below -80 m even with its draught added, and so beneath this
        // limit of -50 m.
        db.sensors[static_cast<size_t>(ear)].bandBottom = -50;
        db.sensors[static_cast<size_t>(ear)].flags = 0x2001;
        const int16_t boatClass = db.AddSubmarine("Boat"), listenerClass = db.AddFrigate("Listener");
        // Clears the sensor slots of both classes, then gives the boat the pinger and the frigate
        // the ear. Any other sensor could produce a track that the pings did not cause.
        std::fill(std::begin(db.ObjectOf(boatClass)->sensors), std::end(db.ObjectOf(boatClass)->sensors), int16_t(-1));
        std::fill(std::begin(db.ObjectOf(listenerClass)->sensors), std::end(db.ObjectOf(listenerClass)->sensors), int16_t(-1));
        db.ObjectOf(boatClass)->sensors[0] = pinger;
        db.ObjectOf(listenerClass)->sensors[0] = ear;
        // The base constructor sent the addresses before these sensors and classes existed, so
        // they are sent again before a platform is created from them.
        Send(db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &sea;
        Send(world);
        MsgCreatePlatform b = Create(1, boatClass, kCreateSimulated | kCreateGameDriven, 0, 0);
        // Create puts platforms on side 1, where the listener stays; side 0 makes the boat a
        // stranger to it.
        b.side = 0;
        b.depthFeet = -300;
        b.speedKnots = 0;
        Send(b);
        Send(ForId<MsgActivatePlatform>(1));
        MsgCreatePlatform l = Create(2, listenerClass, kCreateSimulated, 0, 8000);
        l.speedKnots = 0;
        Send(l);
        Send(ForId<MsgActivatePlatform>(2));
        // Runs for 30 s with the pinger silent, so that the first check of the test means
        // something: the frigate has had time to hear the boat and has not.
        Start(30.0);
        boat = engine.World().FindPlatform(1);
        listener = engine.World().FindPlatform(2);
        // Fatal gtest assertions return from the function and cannot be used in a constructor, so
        // a failed setup throws and ends the test there.
        if (!boat || !listener || !boat->FindSensorByRecord(pinger))
            throw std::runtime_error("no boat or listener");
    }
    // A message to switch a sensor of the boat, stamped with the present time. A negative record
    // stands for the pinger, so tests name a record just to ask for one the boat lacks.
    MsgSensorControl Switch(bool on, float interval, int16_t record = -1)
    {
        MsgSensorControl m = ForId<MsgSensorControl>(1);
        m.sensorRecord = record < 0 ? pinger : record;
        m.time = engine.World().now;
        m.interval = interval;
        m.on = on ? 1 : 0;
        return m;
    }
    Sensor& Pinger() { return *boat->FindSensorByRecord(pinger); }
    // Looks for a track of platform 1 among the frigate's own, so the answer rests on what its own
    // array picked up.
    bool Heard() { return listener->FindOwnTrackOf(1) != nullptr; }
    DrawnSea sea;
    int16_t pinger = 0, ear = 0;
    SimPlatform* boat = nullptr;
    SimPlatform* listener = nullptr;
};

} // namespace

TEST(PlatformMessages, SensorSwitchedByTheGameIsHeardWhileItSweeps)
{
    PingingBoat w;
    EXPECT_FALSE(w.Heard()) << "silent, the boat is not heard";
    EXPECT_EQ(w.Pinger().sweepEvent, nullptr) << "the game drives the boat: its emitters start off";

    // Dispatched without a run, so the checks below see the switched state before any sweep.
    w.Send(w.Switch(true, 7));
    w.Dispatch();
    Sensor& s = w.Pinger();
    EXPECT_NE(s.sweepEvent, nullptr);
    EXPECT_EQ(s.on, 1);
    EXPECT_EQ(s.sweepInterval, 7.0);
    // The last sweep is dated one full interval back, 7 s before now, which makes the first sweep
    // due at once instead of 7 s later.
    EXPECT_NEAR(s.lastSweepAt, w.engine.World().now - 7.0, 1e-9);
    w.Run(40.0);
    EXPECT_TRUE(w.Heard()) << "the frigate's array hears the pings";

    w.Send(w.Switch(false, 7));
    w.Dispatch();
    EXPECT_EQ(s.sweepEvent, nullptr);
    EXPECT_EQ(s.on, 0);

    // One ping (interval 0), from a sonar put down at a place of its own: it sweeps once, then it
    // is off again.
    MsgSensorControl once = w.Switch(true, 0);
    once.x = 100;
    once.y = -200;
    once.z = -30;
    w.Send(once);
    w.Dispatch();
    EXPECT_NE(s.sweepEvent, nullptr);
    EXPECT_EQ(s.position[0], 100.0);
    EXPECT_EQ(s.position[1], -200.0);
    EXPECT_EQ(s.position[2], -30.0);
    w.Run(45.0);
    EXPECT_EQ(s.sweepEvent, nullptr);
    EXPECT_EQ(s.on, 0);

    // A record the boat does not carry, or a platform that does not exist: nothing changes.
    w.Send(w.Switch(true, 7, w.ear));
    MsgSensorControl nobody = w.Switch(true, 7);
    nobody.header.id = 99;
    w.Send(nobody);
    w.Dispatch();
    EXPECT_EQ(s.sweepEvent, nullptr);
}

// Checks the message table's verdict on encoded records, without an engine. An interval of 0 is
// valid because it asks for one sweep; negative and non-finite values are dropped, and so is a
// time that is not a number. NaN needs a test of its own, since it compares false with any bound.
TEST(PlatformMessages, SensorSwitchWithoutAUsableIntervalIsDropped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float interval;
        double time;
        MsgVerdict verdict;
    } cases[] = {{5, 10, MsgVerdict::Handle},   {0, 10, MsgVerdict::Handle}, {-1, 10, MsgVerdict::Drop},
                 {nan, 10, MsgVerdict::Drop},  {inf, 10, MsgVerdict::Drop}, {5, std::nan(""), MsgVerdict::Drop}};
    for (const Case& c : cases) {
        MsgSensorControl m{};
        m.header.id = 1;
        m.interval = c.interval;
        m.time = c.time;
        uint8_t slot[128] = {};
        ASSERT_TRUE(EncodeEngineMsg(m, slot, sizeof slot));
        EXPECT_EQ(CheckToEngineMessage(slot, sizeof slot, nullptr), c.verdict) << c.interval << " " << c.time;
    }
}

namespace {

// A weapon in flight from store 1 of the frigate's first mount, its record able to take targets.
struct WeaponInFlight : World {
    // Builds the state after a launch by hand, without firing: the weapon is created directly,
    // placed in the water and tied to its ship, mount and store.
    WeaponInFlight()
    {
        torpedo = db.AddTorpedo("Dart");
        // Set in the record before the addresses are sent and the weapon is created from it; the
        // target command of the test depends on it.
        db.ObjectOf(torpedo)->objectFlags |= 0x4000;
        Send(db.Addresses()); // the tables have grown
        Send(Create(1, frigate, kCreateSimulated));
        Send(Create(2, frigate, kCreateSimulated, 0, 4000));
        Dispatch();
        Start();
        ship = engine.World().FindPlatform(1);
        weapon = SimPlatform::Create(engine, torpedo, -1, false);
        if (!weapon || !ship || ship->mounts.empty())
            throw std::runtime_error("no weapon in flight");
        weapon->Motion()->InitMotion(0, 100, -20, 0, 0, 0);
        weapon->AttachToHost(ship);
        // Together with the host and the store index this identifies the weapon to a command. The
        // fields are set before the weapon joins the world.
        weapon->launchMountId = ship->mounts.at(0)->mountId;
        weapon->launchStoreIndex = 1;
        engine.World().AddPlatform(weapon, false);
    }
    // The message is addressed to the launching ship, not to the weapon. The launcher is given by
    // its mount number, whereas the weapon remembers the mount id, so the handler has to get from
    // one to the other. The command's code stands at offset 0 of its data.
    MsgWeaponCommand Command(int32_t code, uint16_t store)
    {
        MsgWeaponCommand m = ForId<MsgWeaponCommand>(1);
        m.launcher = ship->mounts.at(0)->mountNumber;
        m.weaponNumber = store;
        m.command.SetI32(0, code);
        return m;
    }
    int16_t torpedo = 0;
    SimPlatform* ship = nullptr;
    SimPlatform* weapon = nullptr;
};

} // namespace

TEST(PlatformMessages, WeaponCommandReachesTheWeaponOfThatLauncherAndStore)
{
    WeaponInFlight w;
    // Route points (code 3): the points not at (0, 0), the first flagged as needing no leg.
    MsgWeaponCommand route = w.Command(3, 1);
    // The points lie 32 bytes apart: x and y of one at 16 and 24, of the next at 48 and 56. The
    // places left at zero count as no point, which is why two points are expected.
    route.command.SetF64(16, 500.0);
    route.command.SetF64(24, 800.0);
    route.command.SetF64(48, 900.0);
    route.command.SetF64(56, 1200.0);
    w.Send(route);
    // Another store's weapon is not this one.
    MsgWeaponCommand other = w.Command(9, 0);
    // For code 9 the value at offset 8 is the id of the platform to track. This command names
    // store 0 while the weapon came from store 1, so its target list must stay empty.
    other.command.SetI32(8, 2);
    w.Send(other);
    w.Dispatch();
    ASSERT_EQ(w.weapon->route.Count(), 2);
    EXPECT_EQ(w.weapon->route.First()->X(), 500.0);
    EXPECT_TRUE(w.weapon->route.First()->flags & 0x10);
    EXPECT_EQ(w.weapon->targets.Count(), 0);
    // A target track on a platform (code 9), for the weapon of store 1.
    MsgWeaponCommand target = w.Command(9, 1);
    target.command.SetI32(8, 2);
    w.Send(target);
    w.Dispatch();
    ASSERT_EQ(w.weapon->targets.Count(), 1);
    // The track points at the very platform the world holds under id 2, not at a copy of it.
    EXPECT_EQ(w.weapon->targets.First()->tracked, w.engine.World().FindPlatform(2));
}
