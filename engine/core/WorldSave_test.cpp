// The engine's save stream: a restored world continues as the saved one would, a second save is
// the same bytes, and a damaged stream is refused with the running world left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/WorldSave.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/AirStations.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PlatformEvents.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/TrackEngagement.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// An engine with a frigate and a submarine on routes, as the game sets one up.
struct SavedWorldRig {
    SavedWorldRig()
    {
        frigate = db.AddFrigate("Kestrel");
        sub = db.AddSubmarine("Varg");
        Send(MakeIni(0));
        Send(MakeTimeManagerMsg(&tm));
        Send(db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &terrain;
        Send(world);
        DispatchToEngineMessages(engine);
        engine.Random()->Seed(4711);
    }
    template <typename Msg>
    void Send(const Msg& m)
    {
        ASSERT_TRUE(WriteEngineMsg(*engine.ToEngineQueue(), m));
    }
    void AddFleet()
    {
        Send(Platform(1, frigate, 0, 0, 90));
        Send(Platform(2, sub, 3000, 2000, 200));
        Send(Order(1, 1, 8000, 1000));
        Send(Order(1, 2, 8000, 9000));
        Send(Order(2, 1, -4000, -6000));
        for (int32_t id : {1, 2}) {
            MsgActivatePlatform a{};
            a.header.id = id;
            Send(a);
        }
    }
    MsgCreatePlatform Platform(int32_t id, int16_t entity, double x, double y, uint16_t heading)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.side = static_cast<uint8_t>(id);
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        m.speedKnots = 12;
        m.heading = heading;
        m.launchTimeOrGuide = -1;
        return m;
    }
    MsgAddOrder Order(int32_t id, int32_t number, double x, double y)
    {
        MsgAddOrder m{};
        m.header.id = id;
        m.orderNumber = number;
        m.x = x;
        m.y = y;
        m.speedKnots = 15;
        m.kind = 11;
        return m;
    }
    void Start() { Send(MsgStartSim{}); }
    void Run(double until)
    {
        engine.RunUntil(until, [this](int64_t ms) { tm.AddTime(static_cast<double>(ms) * 0.001); });
    }
    std::vector<uint8_t> Save() { return WorldSave::SaveBytes(engine, 7); }
    WorldSave::Result Restore(const std::vector<uint8_t>& bytes)
    {
        MemorySaveStream stream(bytes);
        return WorldSave::Restore(engine, stream, 7);
    }

    GameDatabaseBuilder db;
    FakeTimeManager tm;
    DrawnSea terrain;
    SimEngine engine;
    int16_t frigate = -1, sub = -1;
};

// A fleet run for 40 s and saved.
std::vector<uint8_t> SavedFleet(double seconds = 40)
{
    SavedWorldRig rig;
    rig.AddFleet();
    rig.Start();
    rig.Run(seconds);
    return rig.Save();
}

TEST(WorldSave, ARestoredWorldContinuesAsTheUninterruptedOne)
{
    SavedWorldRig straight;
    straight.AddFleet();
    straight.Start();
    straight.Run(40);
    const std::vector<uint8_t> saved = straight.Save();
    straight.Run(160);

    SavedWorldRig restored;
    const WorldSave::Result r = restored.Restore(saved);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_EQ(r.bytes, saved.size());
    EXPECT_EQ(restored.Save(), saved) << "a save right after the restore is the same stream";
    const SimPlatform* a = straight.engine.World().FindPlatform(2);
    const SimPlatform* b = restored.engine.World().FindPlatform(2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->route.Count() > 0, a->route.Count() > 0);
}

// A delayed detonation saved before it is due comes back on its platform with its source, and
// destroys the platform at its time in the restored world as in the straight one.
TEST(WorldSave, ADelayedDetonationComesBackAndGoesOffOnTime)
{
    SavedWorldRig straight;
    straight.AddFleet();
    straight.Start();
    straight.Run(10);
    SimPlatform* target = straight.engine.World().FindPlatform(2);
    new DelayedDamageEvent(straight.engine.Events(), straight.engine.World().now + 5, *target, 1);
    const std::vector<uint8_t> saved = straight.Save();

    SavedWorldRig restored;
    const WorldSave::Result r = restored.Restore(saved);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_EQ(restored.Save(), saved) << "a save right after the restore is the same stream";
    // The restored world runs on from the saved time, as the game's clock does.
    restored.tm.SetTime(restored.engine.World().now);
    restored.Start();
    for (SavedWorldRig* rig : {&straight, &restored}) {
        SimPlatform* p = rig->engine.World().FindPlatform(2);
        ASSERT_NE(p, nullptr);
        rig->Run(14.5);
        EXPECT_FALSE(p->flags & SimPlatform::kDead);
        rig->Run(16);
        EXPECT_TRUE(p->flags & SimPlatform::kDead);
        EXPECT_EQ(p->lastHitSource, 1);
    }
}

TEST(WorldSave, AWorldWithoutEventsWritesACountOfZero)
{
    SavedWorldRig rig;
    const std::vector<uint8_t> bytes = rig.Save();
    // The event section is the last before the trailer: count 0, then the tag.
    const size_t end = bytes.size() - 12;
    ASSERT_GE(end, 6u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(end) - 6, bytes.begin() + static_cast<long>(end)),
              (std::vector<uint8_t>{0, 0, 0, 0, 7, 0}));
}

TEST(WorldSave, DeadOrdersAreNotWritten)
{
    SavedWorldRig rig;
    rig.AddFleet();
    rig.Start();
    rig.Run(5);
    SimPlatform* p = rig.engine.World().FindPlatform(1);
    ASSERT_TRUE(p && p->route.Count() >= 2);
    const int before = p->route.Count();
    p->route.Last()->flags |= OrderRecord::kDead;
    const std::vector<uint8_t> bytes = rig.Save();
    SavedWorldRig fresh;
    ASSERT_TRUE(fresh.Restore(bytes).Ok());
    EXPECT_EQ(fresh.engine.World().FindPlatform(1)->route.Count(), before - 1);
}

TEST(WorldSave, APlatformNotYetAnnouncedComesBackOutsideTheWorld)
{
    SavedWorldRig rig;
    rig.AddFleet();
    // Created but never activated: known by id, not in the world.
    rig.Send(rig.Platform(3, rig.frigate, 500, 500, 0));
    rig.Start();
    rig.Run(5);
    ASSERT_TRUE(rig.engine.World().platformsById.count(3));
    const std::vector<uint8_t> bytes = rig.Save();
    SavedWorldRig fresh;
    ASSERT_TRUE(fresh.Restore(bytes).Ok());
    SimWorld& w = fresh.engine.World();
    ASSERT_TRUE(w.platformsById.count(3));
    EXPECT_FALSE(w.platforms.Contains(w.platformsById[3]));
    EXPECT_TRUE(w.platforms.Contains(w.platformsById[1]));
}

TEST(WorldSave, ATrailThatDoesNotFillItsRingIsRefused)
{
    // The trail ring is read modulo its length: a stream with fewer points would be read past them.
    struct Case {
        int32_t length, points, oldest;
        bool ok;
    };
    for (const Case& c : {Case{8, 8, 3, true}, Case{8, 0, 0, true}, Case{100, 5, 0, false}, Case{4, 8, 0, false}, Case{8, 8, 8, false}}) {
        SavedWorldRig rig;
        rig.AddFleet();
        rig.Start();
        rig.Run(5);
        SimPlatform* p = rig.engine.World().FindPlatform(1);
        ASSERT_NE(p, nullptr);
        p->trailLength = c.length;
        p->trailSpan = 600;
        p->trail.assign(static_cast<size_t>(c.points), SimPlatform::TrailPoint{});
        p->trailOldest = c.oldest;
        p->trailNewest = c.points > 0 ? 0 : -1;
        const std::vector<uint8_t> bytes = rig.Save();
        SavedWorldRig fresh;
        EXPECT_EQ(fresh.Restore(bytes).Ok(), c.ok) << c.length << " long, " << c.points << " points, oldest " << c.oldest;
    }
}

// The frigate's own track of the submarine, as its sensors would hold one.
Track* GiveFrigateATrack(SavedWorldRig& rig)
{
    SimWorld& w = rig.engine.World();
    SimPlatform* p = w.FindPlatform(1);
    auto* track = new Track(w.FindPlatform(2), w.now);
    p->Link(track, 1);
    p->targets.Append(track);
    return track;
}

Track* TrackWithId(SimPlatform& p, int32_t id)
{
    Track* found = nullptr;
    p.targets.PushCursor();
    p.targets.Rewind();
    while (Track* t = p.targets.Next())
        if (t->trackId == id)
            found = t;
    p.targets.PopCursor();
    return found;
}

TEST(WorldSave, AnOrdersTrackTargetComesBackLinked)
{
    SavedWorldRig rig;
    rig.AddFleet();
    rig.Start();
    rig.Run(5);
    Track* track = GiveFrigateATrack(rig);
    SimPlatform* p = rig.engine.World().FindPlatform(1);
    auto* order = new OrderRecord(p);
    order->command = 3;
    order->target = track;
    order->Link(track);
    p->userOrders.Append(order);
    const std::vector<uint8_t> bytes = rig.Save();
    SavedWorldRig fresh;
    const WorldSave::Result r = fresh.Restore(bytes);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    SimPlatform* q = fresh.engine.World().FindPlatform(1);
    Track* back = TrackWithId(*q, track->trackId);
    ASSERT_TRUE(back);
    ASSERT_TRUE(q->userOrders.First());
    EXPECT_EQ(q->userOrders.First()->target, back);
    EXPECT_TRUE(q->userOrders.First()->IsLinked(back)) << "the track's end must still cancel the order";
    EXPECT_EQ(fresh.Save(), bytes);
}

// A platform's private copy of its side's track comes back copied from the side's restored track,
// which the weapons launched on the copy are counted on.
TEST(WorldSave, APrivateCopyComesBackLinkedToItsSidesTrack)
{
    SavedWorldRig rig;
    rig.AddFleet();
    rig.Start();
    rig.Run(5);
    SimWorld& w = rig.engine.World();
    SimPlatform* frigate = w.FindPlatform(1);
    // Of a platform no sensor tracks, so that no other track of the side answers to the same names.
    auto* shared = new Track(frigate, w.now);
    shared->owner = frigate;
    shared->Link(frigate);
    w.sideTracks[frigate->side].AddTrack(shared);
    auto* copy = new Track(*shared);
    frigate->Link(copy, 1);
    frigate->targets.Append(copy);
    const std::vector<uint8_t> bytes = rig.Save();

    SavedWorldRig fresh;
    const WorldSave::Result r = fresh.Restore(bytes);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    SimWorld& v = fresh.engine.World();
    Track* back = TrackWithId(*v.FindPlatform(1), copy->trackId);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->parent) << "the copy lost the side's track it was copied from";
    EXPECT_EQ(back->parent->trackId, shared->trackId);
    EXPECT_TRUE(v.sideTracks[frigate->side].Holds(back->parent));
    EXPECT_TRUE(back->IsLinked(back->parent)) << "the side's track's end must still reach the copy";
    EXPECT_EQ(fresh.Save(), bytes);
}

// The tactic of the restored world (or platform) that holds the restored track of that key.
TEST(WorldSave, ATacticsTrackTargetComesBackLinked)
{
    struct Case {
        const char* holder;
        bool world;
    };
    for (const Case& c : {Case{"the world's tactic", true}, Case{"a platform's tactic", false}}) {
        SavedWorldRig rig;
        rig.AddFleet();
        rig.Start();
        rig.Run(5);
        Track* track = GiveFrigateATrack(rig);
        SimWorld& w = rig.engine.World();
        SimPlatform* p = w.FindPlatform(1);
        // A kind no evaluation re-arms between the save and the look below.
        Tactic& kind = *w.tactics[5];
        kind.Activate(p, track, 0);
        if (!c.world) {
            p->tacticList.Append(kind.CopyFrom());
            kind.Activate(p, nullptr, 0);
        }
        const std::vector<uint8_t> bytes = rig.Save();
        SavedWorldRig fresh;
        const WorldSave::Result r = fresh.Restore(bytes);
        ASSERT_TRUE(r.Ok()) << c.holder << ": " << r.reason << " at " << r.offset;
        SimWorld& v = fresh.engine.World();
        SimPlatform* q = v.FindPlatform(1);
        Track* back = TrackWithId(*q, track->trackId);
        ASSERT_TRUE(back) << c.holder;
        const Tactic* held = c.world ? v.tactics[5].get() : q->tacticList.Last();
        ASSERT_TRUE(held) << c.holder;
        EXPECT_EQ(held->target, back) << c.holder;
        EXPECT_TRUE(held->IsLinked(back)) << c.holder << ": the track's end must still reach the tactic";
        EXPECT_EQ(fresh.Save(), bytes) << c.holder;
    }
}

TEST(WorldSave, ARestoreOverPlatformsLeavesOnlyTheRestoredOnesInTheSpatialRegistry)
{
    const std::vector<uint8_t> saved = SavedFleet(15);
    SavedWorldRig rig;
    rig.AddFleet();
    rig.Send(rig.Platform(3, rig.frigate, -2000, 500, 0));
    MsgActivatePlatform a{};
    a.header.id = 3;
    rig.Send(a);
    rig.Start();
    rig.Run(10);
    ASSERT_EQ(rig.engine.World().registry.ItemCount(), 3u);
    const WorldSave::Result r = rig.Restore(saved);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_EQ(rig.engine.World().registry.ItemCount(), 2u) << "the platforms that went must leave the registry";
    // The sweeps read every registered item: none of them may be one that went.
    rig.Run(60);
    EXPECT_EQ(rig.engine.World().registry.ItemCount(), 2u);
}

TEST(WorldSave, AnEngagementKeepsItsSalvoCountsAndItsWeapons)
{
    SavedWorldRig rig;
    rig.AddFleet();
    rig.Start();
    rig.Run(5);
    Track* track = GiveFrigateATrack(rig);
    SimWorld& w = rig.engine.World();
    auto& e = track->engagements[1];
    e = std::make_unique<TrackEngagement>();
    e->platformId = 1;
    e->priority = 40;
    e->force = 2;
    e->launched = 1;
    e->saturated = 1;
    track->Link(w.FindPlatform(1));
    // The submarine stands in for a weapon in flight that the record counts.
    e->Link(w.FindPlatform(2));
    const std::vector<uint8_t> bytes = rig.Save();
    SavedWorldRig fresh;
    const WorldSave::Result r = fresh.Restore(bytes);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    SimWorld& v = fresh.engine.World();
    Track* back = TrackWithId(*v.FindPlatform(1), track->trackId);
    ASSERT_TRUE(back && back->engagements.count(1));
    const TrackEngagement& f = *back->engagements[1];
    EXPECT_EQ(f.priority, 40);
    EXPECT_EQ(f.force, 2);
    EXPECT_EQ(f.launched, 1);
    EXPECT_EQ(f.saturated, 1);
    EXPECT_TRUE(f.IsLinked(v.FindPlatform(2))) << "the weapon's end must still count down";
    EXPECT_EQ(fresh.Save(), bytes);
}

// A fleet running for 20 s and its world's hash: what a refused stream must leave as it was.
struct RunningFleet {
    RunningFleet()
    {
        rig.AddFleet();
        rig.Start();
        rig.Run(20);
        hash = WorldSave::Hash(rig.engine);
    }
    SavedWorldRig rig;
    uint64_t hash = 0;
};

TEST(WorldSave, DamagedStreamsAreRefusedAndTheWorldStays)
{
    const std::vector<uint8_t> saved = SavedFleet();
    RunningFleet fleet;
    SavedWorldRig& rig = fleet.rig;
    const uint64_t before = fleet.hash;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t status;
    };
    std::vector<Case> cases;
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = saved;
        b[at] = value;
        return b;
    };
    cases.push_back({"empty", {}, WorldSave::kUnreadable});
    cases.push_back({"wrong magic", with(0, 'X'), WorldSave::kUnreadable});
    // The version before the airstrips joined, and one not written yet.
    cases.push_back({"version 1", with(4, 1), WorldSave::kUnknownVersion});
    cases.push_back({"version 5", with(4, 5), WorldSave::kUnknownVersion});
    cases.push_back({"other tag", with(8, 8), WorldSave::kDamaged});
    // The platform count, right after the six doubles and a tag: far beyond its bound.
    cases.push_back({"huge count", with(10 + 48 + 2 + 3, 0x7F), WorldSave::kDamaged});
    cases.push_back({"check value", with(saved.size() - 1, static_cast<uint8_t>(saved.back() ^ 1)), WorldSave::kDamaged});
    cases.push_back({"length", with(saved.size() - 12, static_cast<uint8_t>(saved[saved.size() - 12] ^ 1)),
                     WorldSave::kDamaged});
    for (const Case& c : cases) {
        const WorldSave::Result r = rig.Restore(c.bytes);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.reason << " at " << r.offset;
        EXPECT_FALSE(r.reason.empty()) << c.name;
        EXPECT_EQ(WorldSave::Hash(rig.engine), before) << c.name;
    }
}

// The stream with the 32-bit field at at set to value and its check value made good again: a
// stream whose only fault is what the field names.
std::vector<uint8_t> WithField(std::vector<uint8_t> b, size_t at, int32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    const size_t body = b.size() - 12;
    const uint32_t crc = WorldSave::Crc32(b.data(), body);
    for (size_t i = 0; i < 4; ++i)
        b[body + 8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return b;
}

int32_t FieldAt(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// The stream with its clock and world time (the first two doubles after the header) set and its
// check value made good again.
std::vector<uint8_t> WithClocks(std::vector<uint8_t> b, double clock, double now)
{
    for (auto [at, v] : {std::pair{size_t(10), clock}, std::pair{size_t(18), now}})
        std::memcpy(b.data() + at, &v, 8);
    const int32_t magic = FieldAt(b, 0);
    return WithField(std::move(b), 0, magic);
}

double DoubleAt(const std::vector<uint8_t>& b, size_t at)
{
    double v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// A save whose clocks are absurd, each checked value made good, is refused with the running world
// left as it was: a clock apart from the world's time, or far past the earliest event, would make
// the engine replay every beat of every event in between, and no mission's clock runs before its
// start. A clock a few seconds on still reads.
TEST(WorldSave, AClockApartFromTheWorldsTimeOrPastItsEventsIsRefused)
{
    const std::vector<uint8_t> saved = SavedFleet();
    const double clock = DoubleAt(saved, 10), now = DoubleAt(saved, 18);
    ASSERT_NEAR(clock, 40.0, 0.1);
    struct Case {
        const char* what;
        double clock, now;
        bool read;
    } cases[] = {
        {"as saved", clock, now, true},
        {"a few seconds on", clock + 5, now + 5, true},
        {"both a billion seconds on", 1e9, 1e9, false},
        {"the clock far out alone", 5.8e293, now, false},
        {"the world's time far out alone", clock, 1e9, false},
        {"the clock behind the world's time", clock - 20, now, false},
        {"both before the start", -1e9, -1e9, false},
    };
    for (const Case& c : cases) {
        RunningFleet fleet;
        const WorldSave::Result r = fleet.rig.Restore(WithClocks(saved, c.clock, c.now));
        EXPECT_EQ(r.Ok(), c.read) << c.what << ": " << r.reason << " at " << r.offset;
        if (!c.read) {
            EXPECT_EQ(r.status, WorldSave::kDamaged) << c.what;
            EXPECT_EQ(WorldSave::Hash(fleet.rig.engine), fleet.hash) << c.what;
        }
    }
}

// A refused stream is read into a world of its own that then goes: the running world, its
// events, its generator, its trace and the id counters run on as if nothing had been tried (as
// the same world restored from its own save runs on), and a good stream is taken afterwards.
// The damage lies late, where the whole world has been read.
TEST(WorldSave, ALateRefusalLeavesTheRunningWorldRunningOnAsBefore)
{
    const std::vector<uint8_t> other = SavedFleet(30);
    std::vector<std::string> lines; // before the fleet, whose teardown traces
    RunningFleet fleet;
    SavedWorldRig& rig = fleet.rig;
    const std::vector<uint8_t> at20 = rig.Save();
    const double clockAt20 = rig.tm.GameTime();
    rig.engine.World().trace = [&](const char* line) { lines.push_back(line); };
    const size_t body = other.size() - 12;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut before the trailer", std::vector<uint8_t>(other.begin(), other.begin() + static_cast<long>(body))});
    std::vector<uint8_t> crc = other;
    crc.back() ^= 0x40;
    cases.push_back({"check value", crc});
    // The last tag, after the events: every record read, the stream's own fault at its end.
    cases.push_back({"last tag", WithField(other, body - 4, FieldAt(other, body - 4) ^ 0x10000)});
    MsgQ& toGame = *rig.engine.FromEngineQueue();
    while (toGame.PeekRead())
        toGame.ReleaseRead();
    for (const Case& c : cases) {
        const WorldSave::Result r = rig.Restore(c.bytes);
        ASSERT_FALSE(r.Ok()) << c.name;
        EXPECT_EQ(r.status, WorldSave::kDamaged) << c.name << ": " << r.reason;
        EXPECT_EQ(WorldSave::Hash(rig.engine), fleet.hash) << c.name;
    }
    EXPECT_TRUE(lines.empty()) << "a refused stream traces nothing";
    EXPECT_EQ(toGame.PeekRead(), nullptr) << "nor tells the game anything";
    rig.Run(90);
    const std::vector<uint8_t> ranOn = rig.Save();
    const std::vector<std::string> ranOnLines = std::move(lines);
    ASSERT_FALSE(ranOnLines.empty()) << "the fleet's detections are traced";

    // The same world from its own save, with the game's clock back there too; then the other
    // stream.
    lines.clear();
    rig.tm.SetTime(clockAt20);
    ASSERT_TRUE(rig.Restore(at20).Ok());
    EXPECT_TRUE(lines.empty()) << "the replaced world's teardown traces nothing";
    rig.Run(90);
    EXPECT_EQ(rig.Save(), ranOn);
    EXPECT_EQ(lines, ranOnLines);
    const WorldSave::Result r = rig.Restore(other);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_EQ(rig.Save(), other);
}

TEST(WorldSave, ATextWithoutItsTerminatingZeroIsRefusedAndTheWorldStays)
{
    const std::vector<uint8_t> saved = SavedFleet();
    RunningFleet fleet;
    SavedWorldRig& rig = fleet.rig;
    const uint64_t before = fleet.hash;
    // A platform without doctrine scripts: two absent markers, then its two doctrine names, each
    // empty (a count of 1 and the zero), between the record's tags.
    const std::vector<uint8_t> names = {7, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 7, 0};
    const auto found = std::search(saved.begin(), saved.end(), names.begin(), names.end());
    ASSERT_NE(found, saved.end());
    const size_t zero = static_cast<size_t>(found - saved.begin()) + 14;
    // The first name's zero becomes a letter (with the next count's three low bytes unchanged).
    const WorldSave::Result r = rig.Restore(WithField(saved, zero, 0x00000178));
    EXPECT_EQ(r.status, WorldSave::kDamaged);
    EXPECT_EQ(r.reason, "a text without its terminating zero");
    EXPECT_EQ(WorldSave::Hash(rig.engine), before);
}

TEST(WorldSave, AMountIdGivenTwiceIsRefusedAndTheWorldStays)
{
    RunningFleet fleet;
    SavedWorldRig& rig = fleet.rig;
    const std::vector<uint8_t> saved = rig.Save();
    const uint64_t before = fleet.hash;
    // Where the first mount of each platform has its id in the stream: after the tag, the count
    // of mounts and the launcher index, before its number.
    struct Mount {
        size_t at;
        int32_t id;
    };
    std::vector<Mount> mounts;
    for (const auto& [platformId, p] : rig.engine.World().platformsById) {
        if (p->mounts.empty())
            continue;
        const WeaponMount& m = *p->mounts.front();
        std::vector<uint8_t> pattern;
        auto put = [&pattern](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                pattern.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(7, 2);
        put(static_cast<uint32_t>(p->mounts.size()), 4);
        put(static_cast<uint16_t>(m.launcherIndex), 2);
        put(static_cast<uint32_t>(m.mountId), 4);
        put(static_cast<uint16_t>(m.mountNumber), 2);
        const auto found = std::search(saved.begin(), saved.end(), pattern.begin(), pattern.end());
        ASSERT_NE(found, saved.end()) << "platform " << platformId;
        mounts.push_back({static_cast<size_t>(found - saved.begin()) + 8, m.mountId});
    }
    ASSERT_GE(mounts.size(), 2u);
    // A later mount with an earlier one's id, and an earlier one with a later one's (then the
    // later one repeats it): both in the stream's order of mounts.
    std::sort(mounts.begin(), mounts.end(), [](const Mount& a, const Mount& b) { return a.at < b.at; });
    const Mount& first = mounts.front();
    const Mount& last = mounts.back();
    for (const auto& [changed, id] : {std::pair{last.at, first.id}, std::pair{first.at, last.id}}) {
        const WorldSave::Result r = rig.Restore(WithField(saved, changed, id));
        EXPECT_EQ(r.status, WorldSave::kDamaged) << changed << " " << id;
        EXPECT_EQ(r.reason, "a mount id given twice") << changed << " " << id;
        EXPECT_EQ(WorldSave::Hash(rig.engine), before) << changed << " " << id;
    }
    EXPECT_TRUE(rig.Restore(saved).Ok()) << "the stream itself restores";
}

TEST(WorldSave, ATargetThatDoesNotExistIsRefusedAndTheWorldStays)
{
    // An order of the frigate's aimed at one thing and then another: the two streams differ in
    // the target's field alone, which then names something the stream does not hold.
    SavedWorldRig rig;
    rig.AddFleet();
    rig.Start();
    rig.Run(5);
    SimWorld& w = rig.engine.World();
    SimPlatform* p = w.FindPlatform(1);
    Track* first = GiveFrigateATrack(rig);
    Track* second = GiveFrigateATrack(rig);
    auto* order = new OrderRecord(p);
    order->command = 3;
    p->userOrders.Append(order);
    // Two stations the frigate leads: an order's station travels as 0x40000000 + its id.
    FlightRecord* near = FlightRecord::Create(*p, false);
    FlightRecord* far = FlightRecord::Create(*p, false);
    near->offsetX = near->offsetY = near->offsetZ = 0;
    far->offsetX = far->offsetY = far->offsetZ = 100;
    struct Case {
        const char* name;
        SimObject* a;
        SimObject* b;
        int32_t savedA;
        int32_t missing;
    };
    const Case cases[] = {
        {"a platform id", w.FindPlatform(2), p, 2, 999},
        {"a track key", first, second, -2 - first->trackId, -2 - 99999},
        {"a station id", near, far, 0x40000000 + near->recordId, 0x40000000 + 0x3FFFFFF0},
    };
    SavedWorldRig fresh;
    for (const Case& c : cases) {
        order->target = c.a;
        const std::vector<uint8_t> a = rig.Save();
        order->target = c.b;
        const std::vector<uint8_t> b = rig.Save();
        ASSERT_EQ(a.size(), b.size()) << c.name;
        size_t at = 0;
        while (at < a.size() && a[at] == b[at])
            ++at;
        ASSERT_LT(at + 4, a.size()) << c.name;
        ASSERT_EQ(FieldAt(a, at), c.savedA) << c.name << ": the field found is the target's";
        // Rewritten with its own value the stream is good; naming what is not there, it is not,
        // and the world stays the good stream's.
        ASSERT_TRUE(fresh.Restore(WithField(a, at, c.savedA)).Ok()) << c.name;
        const uint64_t good = WorldSave::Hash(fresh.engine);
        const WorldSave::Result r = fresh.Restore(WithField(a, at, c.missing));
        EXPECT_EQ(r.status, WorldSave::kDamaged) << c.name;
        EXPECT_NE(r.reason.find("does not exist"), std::string::npos) << c.name << ": " << r.reason;
        EXPECT_EQ(WorldSave::Hash(fresh.engine), good) << c.name;
    }
    order->target = nullptr;
}

// The first byte at which a and b differ.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

TEST(WorldSave, AVersion3StreamWithoutStationsStillReads)
{
    // A version-3 stream is today's without the station section and the station counter: made
    // from today's stream of a world without stations (a submarine alone: no deck) by taking
    // both out.
    SavedWorldRig rig;
    rig.Send(rig.Platform(2, rig.sub, 3000, 2000, 200));
    rig.Send(rig.Order(2, 1, -4000, -6000));
    MsgActivatePlatform activate{};
    activate.header.id = 2;
    rig.Send(activate);
    rig.Start();
    rig.Run(20);
    const std::vector<uint8_t> today = rig.Save();
    const int32_t counter = FlightRecord::Counter();
    FlightRecord::SetCounter(counter ^ 1);
    const size_t counterAt = FirstDifference(today, rig.Save());
    FlightRecord::SetCounter(counter);
    FlightRecord::Create(*rig.engine.World().FindPlatform(2), false);
    const size_t stationsAt = FirstDifference(today, rig.Save());
    ASSERT_LT(stationsAt, counterAt);
    ASSERT_EQ(FieldAt(today, stationsAt), 0) << "no station leaders";
    ASSERT_EQ(FieldAt(today, counterAt), counter);

    std::vector<uint8_t> old = today;
    old.erase(old.begin() + static_cast<long>(counterAt), old.begin() + static_cast<long>(counterAt + 4));
    old.erase(old.begin() + static_cast<long>(stationsAt), old.begin() + static_cast<long>(stationsAt + 6));
    old[4] = 3;
    const size_t body = old.size() - 12;
    for (size_t i = 0; i < 8; ++i)
        old[body + i] = static_cast<uint8_t>(static_cast<uint64_t>(body) >> (8 * i));
    old = WithField(old, body + 4, 0); // the length's high half, and the check value made good

    FlightRecord::SetCounter(counter);
    SavedWorldRig fresh;
    const WorldSave::Result r = fresh.Restore(old);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_EQ(FlightRecord::Counter(), counter) << "a stream without the counter leaves it";
    EXPECT_TRUE(fresh.Save() == today) << "the same world, saved in today's form";
    // The same bytes as a version-4 stream lack what that version holds.
    std::vector<uint8_t> mislabelled = old;
    mislabelled[4] = 4;
    EXPECT_FALSE(fresh.Restore(WithField(mislabelled, body + 4, 0)).Ok());
}

TEST(WorldSave, APlatformRestoredUnannouncedEntersTheWorldWhenAnnounced)
{
    SavedWorldRig rig;
    rig.AddFleet();
    rig.Send(rig.Platform(3, rig.frigate, 500, 500, 0));
    rig.Start();
    rig.Run(5);
    SavedWorldRig fresh;
    ASSERT_TRUE(fresh.Restore(rig.Save()).Ok());
    SimWorld& w = fresh.engine.World();
    ASSERT_TRUE(w.platformsById.count(3));
    SimPlatform* p = w.platformsById[3];
    ASSERT_FALSE(w.platforms.Contains(p));
    MsgActivatePlatform a{};
    a.header.id = 3;
    fresh.Send(a);
    fresh.tm.SetTime(w.clockTime);
    fresh.Send(MsgStartSim{});
    fresh.Run(w.clockTime + 5);
    EXPECT_TRUE(w.platforms.Contains(p)) << "announced after the restore, it enters";
    EXPECT_EQ(w.FindPlatform(3), p);
}

TEST(WorldSave, EveryTruncationAndEveryFlippedByteIsRefused)
{
    const std::vector<uint8_t> saved = SavedFleet(15);
    SavedWorldRig rig;
    const uint64_t before = WorldSave::Hash(rig.engine);
    // Every cut in the header and the first records, then a spread through the rest.
    for (size_t cut = 0; cut < saved.size(); cut += cut < 400 ? 1 : 53) {
        const std::vector<uint8_t> head(saved.begin(), saved.begin() + static_cast<long>(cut));
        const WorldSave::Result r = rig.Restore(head);
        ASSERT_FALSE(r.Ok()) << "cut at " << cut;
        ASSERT_LE(r.offset, cut);
    }
    for (size_t at = 0; at < saved.size(); at += 29) {
        std::vector<uint8_t> b = saved;
        b[at] ^= 0x10;
        ASSERT_FALSE(rig.Restore(b).Ok()) << "flip at " << at;
    }
    EXPECT_EQ(WorldSave::Hash(rig.engine), before);
}

TEST(WorldSave, TheRandomGeneratorContinuesItsDraws)
{
    RandomGenerator a(12345);
    for (int i = 0; i < 50; ++i)
        a.NextUniform();
    uint8_t state[RandomGenerator::kStateBytes];
    a.SaveState(state);
    RandomGenerator b(1);
    ASSERT_TRUE(b.RestoreState(state));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(a.NextUniform(), b.NextUniform()) << i;
    // Counters outside the table would index past it.
    for (int field : {0, 1}) {
        uint8_t bad[RandomGenerator::kStateBytes];
        std::memcpy(bad, state, sizeof bad);
        const size_t at = 98 * 4 + 3 * 4 + 4 * static_cast<size_t>(field);
        bad[at] = 98;
        bad[at + 1] = bad[at + 2] = bad[at + 3] = 0;
        EXPECT_FALSE(b.RestoreState(bad)) << field;
    }
}

// A carrier with a jet of its own, tracing the engine's lines.
struct DeckRig {
    DeckRig()
    {
        const int16_t deckIndex = db.AddAirstrip(0x1 | 0x2 | 0x8);
        AirstripRecord& deck = db.airstrips[static_cast<size_t>(deckIndex)];
        const float pts[6][3] = {{20, -100, 20}, {20, -90, 20}, {20, -80, 20}, {10, -60, 20}, {10, -60, 20}, {10, 40, 20}};
        std::memcpy(deck.points, pts, sizeof pts);
        carrier = db.AddFrigate("Keel");
        db.ObjectOf(carrier)->airstrips[0] = deckIndex;
        jet = db.AddAircraft("Jet");
        ObjectRecord& j = *db.ObjectOf(jet);
        j.slowSpeed = 120;
        j.maxHeight = 10000;
        j.maxPitch = 20;
        j.turningRadius = 1500;
        StartEngineOnTerrain(engine, db, clock, sea);
        engine.Random()->Seed(7);
        engine.World().trace = [this](const char* line) {
            char at[32];
            std::snprintf(at, sizeof at, "%.3f ", engine.World().now);
            lines.push_back(at + std::string(line));
        };
    }
    ~DeckRig() { engine.World().trace = nullptr; }
    SimPlatform* Add(int32_t id, int16_t entity, double x, double y, int host = -1)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        m.launchTimeOrGuide = -1;
        if (host >= 0) {
            m.startMode = 2;
            m.launchTimeOrGuide = 10;
            m.hostOrLaunchesLeft = static_cast<int16_t>(host);
        }
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgActivatePlatform a{};
        a.header.id = id;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }

    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    SimEngine engine;
    EngineClockRun run{engine, clock};
    std::vector<std::string> lines;
    int16_t carrier = 0, jet = 0;
};

TEST(WorldSave, AQueueEntryWhoseOrderIsDeadComesBackWithItInItsPlace)
{
    DeckRig s;
    SimPlatform* host = s.Add(1, s.carrier, 50000, 50000);
    SimPlatform* a = s.Add(11, s.jet, 0, 0, 1);
    s.run.Start();
    s.run.RunTo(150.0);
    a->Motion()->fuel = a->Motion()->fuelCapacity / 2.0;
    a->ReleaseOrderLinks();
    s.run.RunTo(300.0);
    Airstrip& strip = *host->airstrips[0];
    ASSERT_EQ(strip.entries.size(), 1u);
    OrderRecord* order = strip.entries[0]->order;
    ASSERT_TRUE(order) << "in the pattern";
    ASSERT_EQ(a->missionOrders.First(), order);
    // Killed in place, as an arrival or a cancel leaves it: still the entry's, still first.
    CancelOrder(*a, a->missionOrders, order);
    ASSERT_TRUE(order->flags & OrderRecord::kDead);
    const int32_t ordersAtSave = a->missionOrders.Count();
    const std::vector<uint8_t> saved = WorldSave::SaveBytes(s.engine, 7);
    const double savedAt = s.clock.GameTime();
    const size_t before = s.lines.size();
    s.run.RunTo(900.0);
    ASSERT_GT(s.lines.size(), before) << "the straight run goes on tracing";

    DeckRig t;
    MemorySaveStream in(saved);
    const WorldSave::Result r = WorldSave::Restore(t.engine, in, 7);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_EQ(WorldSave::SaveBytes(t.engine, 7), saved) << "save, restore, save: the same stream";
    SimPlatform* b = t.engine.World().FindPlatform(11);
    Airstrip& back = *t.engine.World().FindPlatform(1)->airstrips[0];
    ASSERT_TRUE(b);
    ASSERT_EQ(back.entries.size(), 1u);
    const OrderRecord* dead = back.entries[0]->order;
    ASSERT_TRUE(dead) << "the entry keeps its order";
    EXPECT_TRUE(dead->flags & OrderRecord::kDead);
    EXPECT_EQ(dead->owner, b);
    EXPECT_EQ(b->missionOrders.First(), dead) << "in its place before the live orders";
    EXPECT_EQ(b->missionOrders.Count(), ordersAtSave);
    EXPECT_TRUE(back.IsLinked(dead)) << "the airstrip still hears of its end";
    t.clock.SetTime(savedAt);
    t.run.Start();
    const size_t restoredFrom = t.lines.size();
    t.run.RunTo(900.0);
    EXPECT_EQ(std::vector<std::string>(t.lines.begin() + static_cast<std::ptrdiff_t>(restoredFrom), t.lines.end()),
              std::vector<std::string>(s.lines.begin() + static_cast<std::ptrdiff_t>(before), s.lines.end()));
}

// The first route order of p that is not dead.
OrderRecord* FirstLiveRouteOrder(SimPlatform& p)
{
    OrderRecord* found = nullptr;
    p.route.PushCursor();
    p.route.Rewind();
    while (OrderRecord* o = p.route.Next())
        if (!(o->flags & OrderRecord::kDead) && !found)
            found = o;
    p.route.PopCursor();
    return found;
}

// A carrier whose jet flies its patrol station, and a flight of two jets on a station of their
// own beside it, the second jet following the first.
struct StationRig : DeckRig {
    StationRig()
    {
        carrierPlatform = Add(1, carrier, 50000, 50000);
        Add(11, jet, 0, 0, 1);
        MsgAddPlatformPart m{};
        m.header.id = 1;
        m.x = 56000;
        m.y = 53000;
        m.firstEntityIndex = jet;
        m.secondEntityIndex = jet;
        m.firstRole = 3;
        m.secondRole = 1;
        flight = AddFlight(engine.World(), m);
    }
    SimPlatform* carrierPlatform = nullptr;
    FlightRecord* flight = nullptr;
};

TEST(WorldSave, AStationFlownByTwoJetsComesBackWithItsPlacesOrdersAndRun)
{
    StationRig s;
    ASSERT_TRUE(s.flight);
    ASSERT_EQ(s.flight->members.size(), 2u);
    s.run.Start();
    s.run.RunTo(120.0);
    const std::vector<FlightRecord*> records = FlightRecordsOf(*s.carrierPlatform);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0]->own);
    ASSERT_EQ(records[0]->FilledPlaces(), 1) << "the launched jet took the patrol station";
    ASSERT_EQ(records[1], s.flight);
    const std::vector<uint8_t> saved = WorldSave::SaveBytes(s.engine, 7);
    const double savedAt = s.clock.GameTime();
    const int32_t counterAtSave = FlightRecord::Counter();
    const size_t before = s.lines.size();
    s.run.RunTo(600.0);
    const std::vector<uint8_t> straightEnd = WorldSave::SaveBytes(s.engine, 7);

    DeckRig t;
    MemorySaveStream in(saved);
    const WorldSave::Result r = WorldSave::Restore(t.engine, in, 7);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_TRUE(WorldSave::SaveBytes(t.engine, 7) == saved) << "save, restore, save: the same stream";
    EXPECT_EQ(FlightRecord::Counter(), counterAtSave);
    SimWorld& w = t.engine.World();
    SimPlatform* leader = w.FindPlatform(1);
    ASSERT_TRUE(leader);
    const std::vector<FlightRecord*> back = FlightRecordsOf(*leader);
    ASSERT_EQ(back.size(), records.size());
    EXPECT_EQ(OwnFlightRecord(*leader), back[0]) << "the own record stays first";
    for (size_t k = 0; k < back.size(); ++k) {
        const FlightRecord& was = *records[k];
        const FlightRecord& now = *back[k];
        EXPECT_EQ(now.recordId, was.recordId) << k;
        EXPECT_EQ(now.leader, leader) << k;
        EXPECT_EQ(now.own, was.own) << k;
        EXPECT_EQ(now.frozen, was.frozen) << k;
        EXPECT_EQ(now.offsetX, was.offsetX) << k;
        EXPECT_EQ(now.offsetY, was.offsetY) << k;
        EXPECT_EQ(now.offsetZ, was.offsetZ) << k;
        EXPECT_EQ(now.memberTypes, was.memberTypes) << k;
        ASSERT_EQ(now.members.size(), was.members.size()) << k;
        for (size_t i = 0; i < now.members.size(); ++i) {
            SimPlatform* m = now.members[i];
            ASSERT_TRUE(m) << k << " place " << i;
            EXPECT_EQ(m->engineId, was.members[i]->engineId) << k << " place " << i;
            EXPECT_TRUE(now.IsLinked(m)) << "a member that goes must empty its place";
            // Its station order names the restored station and follows the leader, as before.
            OrderRecord* o = FirstLiveRouteOrder(*m);
            ASSERT_TRUE(o) << k << " place " << i;
            EXPECT_EQ(o->target, &now) << k << " place " << i;
            EXPECT_EQ(o->guide, leader) << k << " place " << i;
            EXPECT_TRUE(now.IsLinked(o)) << k << " place " << i;
        }
    }
    SimPlatform* second = back[1]->members[1];
    EXPECT_EQ(second->formationGuide, back[1]->members[0]->engineId) << "the second jet still follows the first";

    t.clock.SetTime(savedAt);
    t.run.Start();
    const size_t restoredFrom = t.lines.size();
    t.run.RunTo(600.0);
    EXPECT_EQ(std::vector<std::string>(t.lines.begin() + static_cast<std::ptrdiff_t>(restoredFrom), t.lines.end()),
              std::vector<std::string>(s.lines.begin() + static_cast<std::ptrdiff_t>(before), s.lines.end()));
    EXPECT_TRUE(WorldSave::SaveBytes(t.engine, 7) == straightEnd) << "the continued run is the straight one";
}

TEST(WorldSave, AStationStreamCutOrFlippedIsRefused)
{
    StationRig s;
    s.run.Start();
    s.run.RunTo(60.0);
    const std::vector<uint8_t> saved = WorldSave::SaveBytes(s.engine, 7);
    DeckRig t;
    const uint64_t before = WorldSave::Hash(t.engine);
    for (size_t cut = 0; cut < saved.size(); cut += 37) {
        MemorySaveStream in(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<long>(cut)));
        ASSERT_FALSE(WorldSave::Restore(t.engine, in, 7).Ok()) << "cut at " << cut;
    }
    for (size_t at = 0; at < saved.size(); at += 31) {
        std::vector<uint8_t> b = saved;
        b[at] ^= 0x04;
        MemorySaveStream in(b);
        ASSERT_FALSE(WorldSave::Restore(t.engine, in, 7).Ok()) << "flip at " << at;
    }
    EXPECT_EQ(WorldSave::Hash(t.engine), before);
}

TEST(WorldSave, AStationCounterBelowAStationsIdIsRefused)
{
    // New stations take the ids after the counter: one below a restored station's id would hand
    // that id out again.
    StationRig s;
    s.run.Start();
    s.run.RunTo(20.0);
    const std::vector<uint8_t> saved = WorldSave::SaveBytes(s.engine, 7);
    const int32_t counter = FlightRecord::Counter();
    FlightRecord::SetCounter(counter ^ 1);
    const size_t at = FirstDifference(saved, WorldSave::SaveBytes(s.engine, 7));
    FlightRecord::SetCounter(counter);
    ASSERT_EQ(FieldAt(saved, at), counter);
    const int32_t highest = s.flight->recordId;
    ASSERT_EQ(highest, counter) << "the flight is the last station made";
    struct Case {
        int32_t value;
        bool ok;
    } const cases[] = {{highest, true}, {highest + 50, true}, {highest - 1, false}, {0, false}, {-7, false}};
    for (const Case& c : cases) {
        DeckRig t;
        MemorySaveStream in(WithField(saved, at, c.value));
        const WorldSave::Result r = WorldSave::Restore(t.engine, in, 7);
        EXPECT_EQ(r.Ok(), c.ok) << c.value << ": " << r.reason;
        if (r.Ok()) {
            EXPECT_EQ(FlightRecord::Counter(), c.value);
        }
    }
    FlightRecord::SetCounter(counter);
}

TEST(WorldSave, Crc32AndFnvMatchTheirPublishedValues)
{
    const char* text = "123456789";
    EXPECT_EQ(WorldSave::Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    EXPECT_EQ(WorldSave::Fnv1a64(reinterpret_cast<const uint8_t*>("a"), 1), 0xAF63DC4C8601EC8Cull);
}

// The check value a bit at a time, the plainest form of it.
uint32_t BitwiseCrc32(const uint8_t* data, size_t size, uint32_t crc)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

TEST(WorldSave, Crc32OfEveryLengthAndStartMatchesTheBitwiseValue)
{
    std::vector<uint8_t> bytes(5000);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    // Every length around the 16- and 64-byte steps of the fast paths, from odd starts, and the
    // running value carried from one piece to the next as the reader does.
    for (size_t start : {0, 1, 7, 15}) {
        for (size_t n = 0; n <= 300; ++n) {
            const uint8_t* p = bytes.data() + start;
            ASSERT_EQ(WorldSave::Crc32(p, n), BitwiseCrc32(p, n, 0)) << start << " " << n;
            ASSERT_EQ(WorldSave::Crc32Tables(p, n), BitwiseCrc32(p, n, 0)) << start << " " << n;
        }
    }
    for (size_t n : {4096, 4097, 4999}) {
        const uint32_t whole = BitwiseCrc32(bytes.data(), n, 0);
        EXPECT_EQ(WorldSave::Crc32(bytes.data(), n), whole) << n;
        for (size_t cut : {1, 63, 64, 100, 2000}) {
            const uint32_t first = WorldSave::Crc32(bytes.data(), cut);
            EXPECT_EQ(WorldSave::Crc32(bytes.data() + cut, n - cut, first), whole) << n << " " << cut;
        }
    }
    // All ones and all zeros: the folding's lanes carry no mistake a random pattern could hide.
    for (uint8_t fill : {0x00, 0xFF}) {
        const std::vector<uint8_t> same(1000, fill);
        EXPECT_EQ(WorldSave::Crc32(same.data(), same.size()), BitwiseCrc32(same.data(), same.size(), 0)) << int(fill);
    }
}

} // namespace
