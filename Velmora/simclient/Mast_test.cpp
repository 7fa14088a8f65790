// Masts and cables against a boat whose speed, depth and pitch the test sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/simclient/GoldenFileTesting.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/simclient/TimedEvent.h"
#include "platform/FileIO.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Drives single masts and whole mast managers through orders, frame updates, timed checks and
// saves, against a world whose boat is a plain struct that the test edits. Time is passed in by
// hand: orders and updates take their own t, and a delayed check runs only when a test fires the
// timed events up to a given time. The fixture supplies a hull and a towed record that tests may
// alter before building masts from them. The later tests turn managers into bytes and back, where
// the order in which masts are first looked up decides the order in the list and so in the save.
constexpr double kKnots = 2000.0 * 0.9144 / 3600.0;

class MastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel.totalTime = 1.0;
        SetTimedEventChannel(&channel);
        hull.kind = Mast::kHull;
        hull.raiseTime = 20;
        hull.maxSpeed = 10;
        hull.lengthFeet = 30; // 9 m
        towed.kind = Mast::kTowed;
        towed.raiseTime = 120;
        towed.maxSpeed = 18;
        // Feet become whole metres with the fraction dropped: 2400 ft is 731.52 m and counts as
        // 731. With 50 m segments that gives 731 / 50 + 1 = 15 cable points.
        towed.lengthFeet = 2400; // 731 m
        towed.segmentLength = 50;
        // The boat is copied out on every call, so a changed speed or heading counts from the
        // mast's next read without rebuilding anything.
        world.ownState = [this](double, MotionState& s) {
            s = boat;
            return true;
        };
        world.gameTime = [this] { return now; };
        // Role and message are packed into one number, so role 4 with message 18 is recorded as
        // 418.
        world.crewVoice = [this](int role, int message) { voices.push_back(role * 100 + message); };
        boat.z = -20;
    }
    void TearDown() override
    {
        // Pending checks are dropped while the channel is still set; the channel is a fixture
        // member, so the global pointer must be cleared before the fixture goes.
        DeleteAllTimedEvents();
        SetTimedEventChannel(nullptr);
    }
    ClockChannel channel;
    MastRecord hull{}, towed{};
    // A mast keeps only a reference to this, so it must outlive every mast built on it. Callbacks
    // not set in SetUp stay empty, and calling an empty std::function throws, so a mast has to
    // test each one before use.
    MastWorld world;
    MotionState boat;
    double now = 0;
    std::vector<int> voices;
};

TEST_F(MastTest, RaiseLowerAndStopTimes)
{
    Mast m(0, &hull, world);
    EXPECT_EQ(m.Length, 9);
    EXPECT_EQ(m.SetState(100, Mast::kRaise, false), 20.0) << "from fully lowered";
    EXPECT_EQ(m.SetState(120, Mast::kRaise, false), 0.0) << "already up";
    EXPECT_EQ(m.SetState(130, Mast::kLower, false), 20.0);
    EXPECT_EQ(m.SetState(140, Mast::kLower, false), 10.0) << "lowering, half-way";
    // The lowering began at 130 and takes 20 s, so at 140 half the way is left in either
    // direction; reversing costs only the part already travelled.
    EXPECT_EQ(m.SetState(140, Mast::kRaise, false), 10.0) << "raising from half-way";
    // Stop at a quarter of a raise from the bottom.
    Mast s(0, &hull, world);
    s.SetState(200, Mast::kRaise, false);
    EXPECT_EQ(s.SetState(205, Mast::kStop, false), 0.0);
    double left = -1;
    EXPECT_EQ(s.GetState(230, &left), Mast::kRaised);
    EXPECT_EQ(left, 0.0);
    // Stopped 5 s into a 20 s raise, the mast stays at 2.25 m even at 230, past the 220 at which
    // the raise would have ended.
    EXPECT_DOUBLE_EQ(s.GetExtension(230), 9 * 0.25);
    // A lowering mast stopped counts as raised, held.
    s.SetState(240, Mast::kLower, false);
    s.SetState(241, Mast::kStop, false);
    EXPECT_EQ(s.GetState(250, &left), Mast::kRaised);
    // One second of lowering takes off 9 / 20 = 0.45 m, leaving 1.8 m.
    EXPECT_DOUBLE_EQ(s.GetExtension(250), 9 * 0.25 - 9.0 / 20);
}

// A hull mast out of the water is an object the engine sees: launched once as it goes up, taken
// back as it comes down or breaks. A towed cable streams and stows the array instead.
TEST_F(MastTest, ARaisedHullMastShowsItselfToTheEngine)
{
    std::vector<std::string> log;
    int32_t nextId = 1000;
    world.launch = [&](int32_t launcher, int32_t kind, bool flag0, bool flag2) {
        log.push_back("launch " + std::to_string(launcher) + " " + std::to_string(kind) + " " + std::to_string(flag0) +
                      std::to_string(flag2) + " -> " + std::to_string(nextId));
        return nextId++;
    };
    world.recover = [&](int32_t id) { log.push_back("recover " + std::to_string(id)); };
    world.towedArray = [&](bool deploy) { log.push_back(deploy ? "stream" : "stow"); };
    Mast m(0, &hull, world);
    m.SetState(0, Mast::kRaise, false);
    m.SetState(5, Mast::kStop, false);
    // Resuming after a stop must not launch again: the object from the first raise is still out,
    // so the id stays 1000.
    m.SetState(10, Mast::kRaise, false);
    EXPECT_EQ(m.ExposureLaunchId, 1000);
    m.SetState(30, Mast::kLower, false);
    // The repeated order checks that the object is taken back once only; the log holds a single
    // recover for 1000.
    m.SetState(60, Mast::kLower, false);
    EXPECT_EQ(m.ExposureLaunchId, 0);
    m.SetStateNow(70, Mast::kRaised, false);
    m.SetState(80, Mast::kDamage, false);
    EXPECT_EQ(m.ExposureLaunchId, 0);
    Mast cable(1, &towed, world);
    cable.SetState(100, Mast::kRaise, false);
    cable.SetState(200, Mast::kLower, false);
    EXPECT_EQ(cable.ExposureLaunchId, 0);
    // The digits before the arrow are launcher 0, kind 5, then flag0 set and flag2 clear.
    const std::vector<std::string> expected = {"launch 0 5 10 -> 1000", "recover 1000", "launch 0 5 10 -> 1001",
                                               "recover 1001", "stream", "stow"};
    EXPECT_EQ(log, expected);
}

TEST_F(MastTest, ADamagedMastAnswersNothing)
{
    Mast m(0, &hull, world);
    m.SetState(0, Mast::kRaise, false);
    m.SetState(5, Mast::kDamage, false);
    // Damage is final: no command, not even a second damage, starts a movement, and the extension
    // reads 0 although the mast was a quarter up when it broke.
    for (int c : {0, 1, 2, 3})
        EXPECT_EQ(m.SetState(10, c, false), 0.0);
    EXPECT_EQ(m.GetState(10, nullptr), Mast::kDamaged);
    EXPECT_EQ(m.GetExtension(10), 0.0);
}

// Zero travel time, segment length or mast length must not end in a division by zero; the movement
// is simply over at once and the full length is out.
TEST_F(MastTest, DegenerateRecordsMoveAtOnce)
{
    MastRecord r = towed;
    r.raiseTime = 0;
    r.segmentLength = 0;
    Mast m(0, &r, world);
    EXPECT_TRUE(m.CablePoints.empty()) << "no segments, no points";
    EXPECT_EQ(m.SegmentCount(0), 0);
    EXPECT_EQ(m.SetState(0, Mast::kRaise, false), 0.0);
    EXPECT_EQ(m.GetExtension(0), 731.0);
    MastRecord empty{};
    Mast z(0, &empty, world);
    EXPECT_EQ(z.SetState(0, Mast::kRaise, false), 0.0) << "a mast of length 0";
    Mast none(-1, nullptr, world);
    EXPECT_EQ(none.MastId, -1);
    none.Update(1);
    none.UpdateCable(1);
}

TEST_F(MastTest, OverspeedBreaksUnlessTheBoatSlows)
{
    const struct {
        double speedAfter5s;
        int state;
    } cases[] = {{11, Mast::kDamaged}, {9, Mast::kRaised}};
    for (const auto& c : cases) {
        Mast m(0, &hull, world);
        m.SetState(0, Mast::kRaise, false);
        boat.speed = 12 * kKnots;
        now = 1;
        m.Update(1);
        EXPECT_EQ(m.SpeedCheckPending, 1);
        // Only the speed changes here, with no further update, so the verdict must come from the
        // speed the check reads when it falls due at 1 + 10 = 11 s, not from the one that started
        // it.
        boat.speed = c.speedAfter5s * kKnots;
        FireTimedEvents(10.9);
        EXPECT_NE(m.GetState(11, nullptr), Mast::kDamaged) << "not before 10 s";
        FireTimedEvents(11.0);
        // The surviving mast is still on its 20 s way up at 11 s; a mast going up already reports
        // kRaised.
        EXPECT_EQ(m.GetState(11, nullptr), c.state) << c.speedAfter5s;
    }
}

TEST_F(MastTest, WarningBelowTheLimitAtMostEvery7200s)
{
    Mast m(0, &hull, world);
    m.SetState(0, Mast::kRaise, false);
    boat.speed = 8 * kKnots;
    // The first call warns. At 7000 only 6999 s have passed, at 7202.5 it is 7201.5 s and the
    // second warning comes, and 7203 is too soon again. The game clock stays at 0 throughout, so
    // the spacing has to follow the t passed in.
    for (double t : {1.0, 2.0, 7000.0, 7202.5, 7203.0})
        m.Update(t);
    EXPECT_EQ(voices, (std::vector<int>{418, 418})) << "first, then after more than 7200 s of quiet";
}

TEST_F(MastTest, ACablePaysOutAtTheBoatsSpeed)
{
    const double speeds[] = {4.0, 0.0};
    for (double v : speeds) {
        Mast m(0, &towed, world);
        boat.speed = v;
        m.SetState(0, Mast::kRaise, false);
        m.Update(0);
        // Speed is in metres per second with a floor of 0.01, which keeps the travel time finite
        // for a boat at rest. At 4 m/s the 731 m take 182.75 s, at rest 73100 s; the record's 120
        // s plays no part.
        const double rate = v > 0.01 ? v : 0.01;
        EXPECT_NEAR(m.GetExtension(100), 100 * rate, 1e-6) << v;
        EXPECT_NEAR(m.TravelTime, 731 / rate, 1e-6);
    }
    // Ordered out between frames: the first update already finds it at the boat's pace.
    for (double v : speeds) {
        Mast m(0, &towed, world);
        boat.speed = v;
        const double rate = v > 0.01 ? v : 0.01;
        EXPECT_NEAR(m.SetState(10, Mast::kRaise, false), 731 / rate, 1e-6) << v;
        for (double t : {11.0, 12.0, 30.0}) {
            // Read before and between updates, so an update that restarted or rescaled the
            // movement would show as a jump; at 4 m/s the cable is 80 m out at 30 s.
            EXPECT_NEAR(m.GetExtension(t), (t - 10) * rate, 1e-6) << v << " at " << t;
            m.Update(t);
        }
    }
    Mast back(0, &towed, world);
    back.SetState(0, Mast::kRaise, false);
    boat.speed = -1;
    back.Update(1);
    EXPECT_EQ(back.GetState(1, nullptr), Mast::kDamaged) << "backing down breaks a towed cable";
}

TEST_F(MastTest, StreamedCableTrailsAstern)
{
    Mast m(0, &towed, world);
    boat.heading = 90;
    m.SetStateNow(0, Mast::kRaised, false);
    SensorPosition p{};
    m.CorrectPosition(0, p);
    // Heading 90 points along +x, so the free end lies at negative x. The 60 m of tolerance covers
    // an end counted in whole segments, 14 * 50 = 700 m, as well as the full 731 m.
    EXPECT_NEAR(p.x, -731, 60);
    EXPECT_NEAR(p.y, 0, 1);
    EXPECT_NEAR(p.heading, 270, 1);
}

TEST_F(MastTest, ManagerReadsBackInReverseOrder)
{
    MastManager manager(world);
    std::vector<MastRecord> records = {hull, towed};
    manager.record = [&](int32_t id) { return id >= 0 && id < 2 ? &records[static_cast<size_t>(id)] : nullptr; };
    EXPECT_EQ(manager.FindMast(5), nullptr) << "no record, no mast";
    Mast* a = manager.FindMast(0);
    Mast* b = manager.FindMast(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(manager.FindMast(0), a);
    b->SetStateNow(3, Mast::kRaised, false);
    a->SetState(3, Mast::kRaise, false);
    MemorySaveStream out;
    ASSERT_TRUE(manager.Save(out));
    MastManager loaded(world);
    loaded.record = manager.record;
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(loaded.Load(in));
    ASSERT_EQ(loaded.Masts().size(), 2u);
    // New masts go to the front, so the list is 1, 0 and is saved that way; loading puts each at
    // the front again and gives 0, 1. Mast 1 is therefore at the back and is compared with b
    // below.
    EXPECT_EQ(loaded.Masts().front()->MastId, 0) << "the save's first mast comes last";
    MemorySaveStream again;
    ASSERT_TRUE(loaded.Masts().back()->Save(again));
    MemorySaveStream original;
    ASSERT_TRUE(b->Save(original));
    EXPECT_EQ(again.Bytes(), original.Bytes());
    // Every cut of the section fails cleanly.
    for (size_t n = 0; n < out.Bytes().size(); n += 7) {
        MastManager cut(world);
        MemorySaveStream part(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(n)));
        EXPECT_FALSE(cut.Load(part)) << n;
    }
}

// A hull mast going up and a short cable with its points set by hand (182 m in 50 m segments:
// three points saved), each field a value of its own.
TEST_F(MastTest, ManagerSectionMatchesTheGoldenFile)
{
    towed.lengthFeet = 600;
    MastManager manager(world);
    std::vector<MastRecord> records = {hull, towed};
    manager.record = [&](int32_t id) { return id >= 0 && id < 2 ? &records[static_cast<size_t>(id)] : nullptr; };
    Mast* cable = manager.FindMast(1);
    Mast* mast = manager.FindMast(0);
    ASSERT_TRUE(cable && mast);
    ASSERT_EQ(cable->CablePoints.size(), 4u);
    mast->SetState(3, Mast::kRaise, false);
    mast->ExposureLaunchId = 1007;
    cable->StateValue = Mast::kRaised;
    // 150.25 m covers three whole 50 m segments, hence three of the four points in the save. The
    // values set here are exact in binary, so the bytes hold no rounding.
    cable->Extension = 150.25;
    cable->EndTime = 40.5;
    cable->TravelTime = 30.75;
    cable->OnBottom = 1;
    cable->SpeedCheckPending = 1;
    cable->CableUpdateTime = 41.125;
    for (size_t i = 0; i < cable->CablePoints.size(); ++i)
        cable->CablePoints[i] = {-50.0 * static_cast<double>(i), 2.5 + static_cast<double>(i), -20.0 - static_cast<double>(i), 0, 0};
    MemorySaveStream out;
    ASSERT_TRUE(manager.Save(out));
    ExpectGoldenFile(out.Bytes(), "MastSection_golden.bin");

    MastManager loaded(world);
    loaded.record = manager.record;
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(loaded.Load(in));
    // Loading must consume exactly what saving wrote, or whatever follows in the same stream would
    // be read from the wrong place.
    EXPECT_EQ(in.Position(), out.Bytes().size());
    ASSERT_EQ(loaded.Masts().size(), 2u);
    EXPECT_EQ(loaded.Masts().front()->MastId, 1) << "the save's first mast comes last";
    const Mast& back = *loaded.Masts().front();
    EXPECT_EQ(back.CablePoints.size(), 4u);
    EXPECT_EQ(back.CablePoints[2].z, -22.0);
    // Saved again, the list runs the other way round but each mast's bytes are the same.
    for (const Mast* m : {mast, cable}) {
        MemorySaveStream a, b;
        ASSERT_TRUE(m->Save(a));
        ASSERT_TRUE(loaded.FindMast(m->MastId)->Save(b));
        EXPECT_EQ(a.Bytes(), b.Bytes()) << m->MastId;
    }
}

// A loaded game's masts take the save's state in place: the mission's own mast objects stay, the
// list takes the save's order (so a later save is the saved run's), a mast the save lacks goes,
// one the start lacks is made; a damaged section changes nothing.
TEST_F(MastTest, RestoreTakesTheSavedMastsInPlaceAndInTheSavedOrder)
{
    std::vector<MastRecord> records = {hull, towed, hull};
    auto lookup = [&](int32_t id) { return id >= 0 && id < 3 ? &records[static_cast<size_t>(id)] : nullptr; };
    // The saved run: masts 1 then 0 made, 1 raised.
    MastManager saved(world);
    saved.record = lookup;
    // && runs left to right, so mast 1 is made first and mast 0 ends up in front; the saved order
    // is 0, 1.
    ASSERT_TRUE(saved.FindMast(1) && saved.FindMast(0));
    saved.FindMast(1)->SetStateNow(3, Mast::kRaised, false);
    saved.FindMast(0)->ExposureLaunchId = 1007;
    MemorySaveStream section;
    ASSERT_TRUE(saved.Save(section));
    const std::vector<uint8_t> bytes = section.Bytes();
    // The fresh start of the load: masts 0 then 2, none raised.
    MastManager running(world);
    running.record = lookup;
    Mast* kept = running.FindMast(0);
    ASSERT_TRUE(kept && running.FindMast(2));
    const auto written = [&] {
        MemorySaveStream out;
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // lambda returns the bytes.
        EXPECT_TRUE(running.Save(out));
        return out.Bytes();
    };
    const std::vector<uint8_t> before = written();
    // The last cut lacks a single byte, which would expose a restore that changed masts while
    // still reading.
    for (size_t cut : {size_t(1), size_t(8), bytes.size() / 2, bytes.size() - 1}) {
        EXPECT_FALSE(running.Restore(bytes.data(), cut)) << cut;
        EXPECT_EQ(written(), before) << cut << ": nothing changed";
    }
    ASSERT_TRUE(running.Restore(bytes.data(), bytes.size()));
    // Unlike Load, which reverses the list, Restore keeps the save's order, so saving again gives
    // identical bytes.
    EXPECT_EQ(written(), bytes);
    EXPECT_EQ(running.FindMast(0), kept) << "the start's mast object stays";
    EXPECT_EQ(kept->ExposureLaunchId, 1007);
    EXPECT_EQ(running.Masts().size(), 2u) << "mast 2 goes";
    // Record 2 exists, so without this flag the lookup would make mast 2 anew and hide whether it
    // had gone.
    running.loading = true;
    EXPECT_EQ(running.FindMast(2), nullptr);
    ASSERT_NE(running.FindMast(1), nullptr);
    EXPECT_EQ(running.FindMast(1)->StateValue, Mast::kRaised);
}

} // namespace
