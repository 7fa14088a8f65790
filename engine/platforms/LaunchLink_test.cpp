// A gun's round in the world save: a world saved while a round flies restores with the round
// still in flight, and it falls as it would have; a record naming what the world does not hold
// is refused and the running world stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/core/WorldSave.h"
#include "engine/platforms/LaunchLink.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Checks that a round in flight survives a world save. A GunRig is a whole engine world with its
// own database, clock and sea; a test runs one, saves it while a round is pending, restores the
// bytes into a second rig and compares the two. Run turns damage and splash messages into text
// lines, so both worlds can be compared line by line. The rigs are built from the same records,
// but ships are added just to the one that is saved, since the other gets them from the stream.
// Saving and restoring use the same tag.
constexpr uint16_t kTag = 7;

// A gunboat (id 1) with one deck gun and a frigate (id 2) 3 km off, both at rest, as the game
// sets them up.
struct GunRig {
    explicit GunRig(uint8_t reliability)
    {
        const int16_t shellObject = db.AddObject("Shell", kCategoryProjectile, 12);
        ObjectRecord& r = *db.ObjectOf(db.AddEntity("Shell", shellObject));
        r.strength = 40;
        r.maxSpeed = 1500;
        r.maxRange = 10000;
        r.reliability = reliability;
        // A divisor of 1 leaves the chance equal to the reliability: 100 is a sure hit, 50 an even
        // chance, and 0 misses unless the draw is exactly 0.
        r.roles[1] = 1;
        r.targetFlags = 0x02;
        // This entity shares the shell's object, so a round fired with it finds the strength of 40
        // and the reliability set above.
        shell = db.AddEntity("Shell Round", shellObject);
        LauncherRecord l{};
        l.storeCount = 1;
        l.arcHalfWidth = 180;
        l.reloadTime = 5;
        l.rateOfFire = 20;
        l.rows = 1;
        l.columns = 1;
        l.stockCounts[0] = 10;
        // The weapon slots are emptied before the shell goes into the first one, leaving the
        // launcher a single weapon. The gunboat's launcher slots below are treated the same way,
        // which makes its mounts[0] the deck gun.
        for (auto& e : l.weaponEntities)
            e = -1;
        l.weaponEntities[0] = shell;
        gunboat = db.AddFrigate("Gunboat");
        ObjectRecord* o = db.ObjectOf(gunboat);
        for (auto& slot : o->launchers)
            slot = -1;
        o->launchers[0] = db.AddLauncher(l);
        target = db.AddFrigate("Mark");
        Send(MakeIni(0));
        Send(MakeTimeManagerMsg(&tm));
        Send(db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &sea;
        Send(world);
        // The messages above just wait in the queue until this call, so the database and sea reach
        // the engine here, before any ship is created.
        DispatchToEngineMessages(engine);
        // A fixed seed makes the draws of a rig the same from one test run to the next.
        engine.Random()->Seed(4711);
    }
    template <typename Msg>
    void Send(const Msg& m)
    {
        // ASSERT_TRUE returns from the function when it fails, which is why Send has to return
        // void.
        ASSERT_TRUE(WriteEngineMsg(*engine.ToEngineQueue(), m));
    }
    void AddShips()
    {
        // The id serves as the side too, so the two ships are on different sides, 3000 apart along
        // y.
        for (auto [id, entity, y] : {std::tuple{1, gunboat, 0.0}, std::tuple{2, target, 3000.0}}) {
            MsgCreatePlatform m{};
            m.header.id = id;
            m.entityIndex = entity;
            m.side = static_cast<uint8_t>(id);
            m.flags = kCreateSimulated;
            m.y = y;
            m.launchTimeOrGuide = -1;
            Send(m);
            MsgActivatePlatform a{};
            a.header.id = id;
            Send(a);
        }
        Send(MsgStartSim{});
    }
    // Runs in quarter seconds, noting each damage report and splash with the time it came.
    void Run(double until)
    {
        while (engine.World().clockTime < until) {
            // The last step is cut short to end at until: from 5.9 a run to 6 takes a step of 0.1.
            const double next = std::min(until, engine.World().clockTime + 0.25);
            // The callback moves the fake clock on by the milliseconds it is given, 250 becoming
            // 0.25 seconds. A false return ends the run early.
            if (!engine.RunUntil(next, [this](int64_t ms) { tm.AddTime(static_cast<double>(ms) * 0.001); }))
                break;
            MsgQ& q = *engine.FromEngineQueue();
            while (const uint8_t* slot = q.PeekRead()) {
                MsgDamage d;
                MsgWeaponEvent w;
                char line[160];
                // An empty line marks a message that is not noted.
                line[0] = 0;
                // The line opens with the time because After reads it back from there.
                if (DecodeEngineMsg(slot, q.SlotSize(), d))
                    std::snprintf(line, sizeof line, "%.2f damage id=%d percent=%d damage=%d", engine.World().now,
                                  d.header.id, d.percent, d.damage);
                else if (DecodeEngineMsg(slot, q.SlotSize(), w) && (w.kind == 3 || w.kind == 11))
                    std::snprintf(line, sizeof line, "%.2f splash kind=%d x=%.3f y=%.3f", engine.World().now, w.kind,
                                  w.values[0], w.values[1]);
                if (line[0])
                    seen.push_back(line);
                // Messages that are not noted are released as well; otherwise PeekRead would give
                // the same slot again and the loop would not end.
                q.ReleaseRead();
            }
        }
    }
    // A track of the frigate in the gunboat's list, where the save finds it.
    Track* GiveTrack()
    {
        SimWorld& w = engine.World();
        SimPlatform* p = w.FindPlatform(1);
        // Made by hand, so a test has a track of the frigate whether or not the radar has found
        // it.
        auto* track = new Track(w.FindPlatform(2), w.now);
        p->Link(track, 1);
        p->targets.Append(track);
        return track;
    }
    // The track of that key in the gunboat's list or in a side's picture (the data link moves
    // it there), if it still exists.
    Track* TrackWithId(int32_t id) { return FindTrack([id](const Track& t) { return t.trackId == id; }); }
    // The radar's track of the frigate, the same way.
    Track* TrackOfFrigate()
    {
        return FindTrack([](const Track& t) { return t.tracked && t.tracked->engineId == 2; });
    }
    template <typename Match>
    Track* FindTrack(Match match)
    {
        Track* found = nullptr;
        auto search = [&found, &match](CursorList<Track>& list) {
            // The list has one current position that other code may be using, so it is put aside
            // for the search and brought back afterwards.
            list.PushCursor();
            list.Rewind();
            // The walk goes on to the end of the list, but the test on found keeps the first
            // match.
            while (Track* t = list.Next())
                if (!found && match(*t))
                    found = t;
            list.PopCursor();
        };
        // The gunboat's own list is searched first, so a match there wins over one in a side's
        // picture.
        search(engine.World().FindPlatform(1)->targets);
        for (auto& side : engine.World().sideTracks)
            search(side.tracks);
        return found;
    }
    LaunchLinkEvent* Round()
    {
        LaunchLinkEvent* found = nullptr;
        // Looks through the pending events for the round's type. The result is null once the round
        // has fallen, because its event deletes itself.
        engine.Events().ForEachInSaveOrder([&found](ScheduledEvent& e) {
            if (e.Type() == LaunchLinkEvent::kType)
                found = static_cast<LaunchLinkEvent*>(&e);
        });
        return found;
    }
    std::vector<uint8_t> Save() { return WorldSave::SaveBytes(engine, kTag); }
    WorldSave::Result Restore(const std::vector<uint8_t>& bytes)
    {
        MemorySaveStream stream(bytes);
        const WorldSave::Result r = WorldSave::Restore(engine, stream, kTag);
        // A refused restore leaves the clock alone, so the world that was running can go on at its
        // own time.
        if (r.Ok()) {
            // The game's clock goes on from the restored time.
            tm.SetTime(engine.World().clockTime);
            Send(MsgStartSim{});
        }
        return r;
    }

    GameDatabaseBuilder db;
    FakeTimeManager tm;
    DrawnSea sea;
    // Declared after the database, clock and sea whose addresses it was sent, so it is destroyed
    // while they still exist.
    SimEngine engine;
    int16_t shell = -1, gunboat = -1, target = -1;
    std::vector<std::string> seen;
};

std::vector<std::string> After(const std::vector<std::string>& lines, double t)
{
    std::vector<std::string> out;
    // Strictly later than t, reading the number at the start of the line: with t at 6, "6.00
    // damage" is left out and "9.50 damage" is kept.
    for (const std::string& l : lines)
        if (std::stod(l) > t)
            out.push_back(l);
    return out;
}

// The round is fired at about 5 seconds with a delay of 4.5, the world is saved at 6, and both
// worlds run on to 15, so the fall at about 9.5 happens once in each.
TEST(LaunchLinkRestore, ARoundSavedInFlightFallsAsInTheUninterruptedRun)
{
    struct Case {
        const char* what;
        uint8_t reliability;
        // The two counts differ in the first two cases, so a restore that read the launch turns
        // afresh from the track would give 0 and be caught. A count of 0 at the fall makes Resolve
        // draw for the hit.
        uint16_t turnsAtLaunch, turnsAtFall; // the shooter's ranging count of the track
        const char* expect;                  // what the fall brings
    };
    const Case cases[] = {
        {"ranged in by the fall: a hit", 100, 2, 0, "damage id=2"},
        {"a sure miss: a splash drawn at the fall", 0, 1, 0, "splash kind=3"},
        {"a coin toss drawn at the fall", 50, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GunRig straight(c.reliability);
        straight.AddShips();
        straight.Run(5);
        SimWorld& w = straight.engine.World();
        Track* track = straight.TrackOfFrigate();
        ASSERT_TRUE(track) << "the gunboat's radar has the frigate";
        // Set before the launch, because the link's constructor copies the count.
        track->GetObserverRecord(*w.FindPlatform(1)).turnCount = c.turnsAtLaunch;
        LaunchRound(*w.FindPlatform(1)->mounts[0], *track, kCategoryProjectile, straight.shell, 4.5);
        // The key is kept and the track looked up again after the run, since the pointer may not
        // outlive it.
        const int32_t key = track->trackId;
        straight.Run(6);
        track = straight.TrackWithId(key);
        ASSERT_TRUE(track) << "the gunboat still holds its track";
        track->GetObserverRecord(*w.FindPlatform(1)).turnCount = c.turnsAtFall;
        const std::vector<uint8_t> saved = straight.Save();
        const LaunchLinkEvent* round = straight.Round();
        ASSERT_TRUE(round);
        // Taken now, because running on to 15 executes the event and deletes it.
        const double falls = round->Time();

        GunRig restored(c.reliability);
        const WorldSave::Result r = restored.Restore(saved);
        ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
        const LaunchLinkEvent* back = restored.Round();
        ASSERT_TRUE(back) << "the round is still in flight";
        EXPECT_EQ(back->Time(), falls);
        const LaunchLink& link = back->Link();
        SimWorld& v = restored.engine.World();
        EXPECT_EQ(link.mount, v.FindPlatform(1)->mounts[0].get());
        ASSERT_TRUE(link.target);
        EXPECT_EQ(link.target->trackId, track->trackId);
        EXPECT_EQ(link.target->tracked, v.FindPlatform(2));
        EXPECT_EQ(link.launcherId, 1);
        EXPECT_EQ(link.launchTurns, c.turnsAtLaunch) << "the turns at the launch, not at the restore";
        EXPECT_EQ(link.weaponStrength, 40);
        // Compared before either world runs on, so a field lost or changed by the restore shows up
        // as a difference in the bytes.
        EXPECT_EQ(restored.Save(), saved) << "a save right after the restore is the same stream";

        straight.Run(15);
        restored.Run(15);
        // The restored rig has no lines from before the save, so the first rig's lines up to 6 are
        // left out of the comparison.
        const std::vector<std::string> expected = After(straight.seen, 6);
        // Also guards the call to front below, which needs at least one line.
        ASSERT_FALSE(expected.empty() && c.expect[0]) << "the uninterrupted round fell on nothing";
        if (c.expect[0]) {
            EXPECT_NE(expected.front().find(c.expect), std::string::npos) << expected.front();
        }
        EXPECT_EQ(After(restored.seen, 6), expected);
        // Compares the damage done to the frigate, beyond what the text lines say.
        EXPECT_EQ(v.FindPlatform(2)->strength, w.FindPlatform(2)->strength);
        EXPECT_FALSE(restored.Round()) << "the round is gone once it fell";
    }
}

// Reliability is 100, so a target that was wrongly kept would be hit and show up both in the
// frigate's strength and in the noted lines.
TEST(LaunchLinkRestore, ARoundWhoseTrackWentComesBackWithoutATargetAndFallsOnNothing)
{
    GunRig rig(100);
    rig.AddShips();
    rig.Run(5);
    SimWorld& w = rig.engine.World();
    Track* track = rig.GiveTrack();
    LaunchRound(*w.FindPlatform(1)->mounts[0], *track, kCategoryProjectile, rig.shell, 4.5);
    // Taken off the list before it is deleted, so the list does not keep a pointer to freed
    // memory. The delete then clears the link's target, and the save writes the marker for no
    // target.
    w.FindPlatform(1)->targets.Remove(track);
    delete track;
    const std::vector<uint8_t> saved = rig.Save();
    GunRig fresh(100);
    const WorldSave::Result r = fresh.Restore(saved);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    ASSERT_TRUE(fresh.Round());
    EXPECT_FALSE(fresh.Round()->Link().target);
    const uint16_t before = fresh.engine.World().FindPlatform(2)->strength;
    fresh.Run(15);
    EXPECT_EQ(fresh.engine.World().FindPlatform(2)->strength, before);
    // Not even a splash is noted, because Resolve returns before the hit draw when there is no
    // target.
    EXPECT_TRUE(fresh.seen.empty());
}

// The stream with the 32-bit field at at set to value and its check value made good again.
std::vector<uint8_t> WithField(std::vector<uint8_t> b, size_t at, int32_t value)
{
    // Lowest byte first, as the stream stores its numbers: 9999 is written as 0F 27 00 00.
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    // The last 12 bytes are left out of the check value, which itself fills the final 4 of them.
    // If it were not renewed, the restore could refuse the stream for a wrong check value before
    // it reached the changed field.
    const size_t body = b.size() - 12;
    const uint32_t crc = WorldSave::Crc32(b.data(), body);
    for (size_t i = 0; i < 4; ++i)
        b[body + 8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return b;
}

TEST(LaunchLinkRestore, ARoundNamingWhatTheWorldDoesNotHoldIsRefusedAndTheWorldStays)
{
    GunRig rig(100);
    rig.AddShips();
    rig.Run(5);
    SimWorld& w = rig.engine.World();
    Track* track = rig.GiveTrack();
    LaunchLinkEvent* round =
        LaunchRound(*w.FindPlatform(1)->mounts[0], *track, kCategoryProjectile, rig.shell, 4.5);
    const std::vector<uint8_t> saved = rig.Save();
    // The link's record lies once in the stream.
    const std::vector<uint8_t> record = round->Link().Record(kTag);
    auto found = std::search(saved.begin(), saved.end(), record.begin(), record.end());
    ASSERT_NE(found, saved.end());
    const size_t at = static_cast<size_t>(found - saved.begin());
    // Offsets in the record: entity 20, mount id 30, target marker 36, track key 40, the launch
    // turns and launcher id share 48..55.
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
        const char* reason;
    };
    // The field at 52 holds a 16-bit launcher id followed by the 16-bit tag, and WithField
    // overwrites both. 9 with 7 shifted up by 16 is 0x00070009, which changes the launcher to 9
    // and keeps the tag valid.
    const int32_t launcherAndTag = static_cast<int32_t>(9u | static_cast<uint32_t>(kTag) << 16);
    const Case cases[] = {
        {"a weapon entity past the table", 20, 9999, "weapon entity that does not exist"},
        {"a weapon entity below the table", 20, -5, "weapon entity that does not exist"},
        {"a mount no platform has", 30, 4242, "mount that does not exist"},
        {"the older target form", 36, 1, "older form"},
        {"a target marker of nothing", 36, 7, "target marker"},
        {"a track key nobody holds", 40, 99999, "target track key that does not exist"},
        {"a launcher other than the mount's platform", 52, launcherAndTag, "launcher is not its mount's"},
    };
    GunRig fresh(100);
    // The unchanged stream has to restore first; that shows the refusals below come from the
    // changed field, and gives the rig a running world with a round to protect.
    ASSERT_TRUE(fresh.Restore(saved).Ok());
    const uint64_t good = WorldSave::Hash(fresh.engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // WithField works on its own copy, so saved stays whole and each case differs from it in
        // one field besides the check value.
        const WorldSave::Result r = fresh.Restore(WithField(saved, at + c.offset, c.value));
        EXPECT_EQ(r.status, WorldSave::kDamaged);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        // The hash from before the loop has to hold after each refusal, so the cases can share one
        // rig. A restore that changed the world before it had checked the record would fail here.
        EXPECT_EQ(WorldSave::Hash(fresh.engine), good);
        EXPECT_TRUE(fresh.Round()) << "the running world's round is still there";
    }
}

} // namespace
