// Entities recorded as the engine's news reaches the mirror, then played: every entity where the
// mirror had it, made, carried and removed at its time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/ReplayEntities.h"
#include "Velmora/simclient/ReplayPlayer.h"
#include "platform/FileIO.h"

namespace replay_entities_test {

using namespace replay;

// 23400 s. A start other than 0 makes a record that lacks the day offset show up at the wrong
// time.
constexpr double kDayStart = 6 * 3600 + 1800; // 06:30

// The shorter way round between two angles in degrees: 359 and 1 differ by 358, which gives 2.
double AngleApart(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

class ReplayEntitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (std::filesystem::current_path() / "replay_entities.dat").string();
        ASSERT_TRUE(recorder.Open(path));
        recorder.WriteHeader({});
        // Set before the first line is fed, because the offset is added as a record is built and
        // earlier records would not be shifted.
        recorder.dayStart = kDayStart;
        SetRecorder(&recorder);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so the global pointer must go before it does.
        // Clearing it first also keeps the clean-up below out of the file.
        SetRecorder(nullptr);
        DeleteAllEntities();
    }
    void Feed(const char* line)
    {
        std::string out, error;
        ASSERT_TRUE(feed.Line(line, out, &error)) << line << ": " << error;
    }
    // Can read the file while the recorder still has it open, because the recorder flushes after
    // each write.
    void Play(Player& p)
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
        std::string why;
        ASSERT_TRUE(p.Open(bytes, &why)) << why;
    }
    MirrorFeed feed;
    Recorder recorder;
    std::string path;
};

// What the mirror showed at game time t; the day start is added when the player is sent there.
struct Seen {
    double t, x, y, heading, speed;
};

// The looks fall at 10 and 25 s, while the order runs from 1 to 31 s, at 45 s once it is done, and
// at 65 and 85 s after the new state.
TEST_F(ReplayEntitiesTest, PlayedEntitiesStandWhereTheMirrorHadThem)
{
    Feed("23 id=900 side=2");
    Feed("25 id=900 t=0 x=1000 y=2000 z=-50 speed=5 heading=90");
    // The replay knows objects by serial, not by the engine's id 900.
    const int32_t serial = FindEntity(900)->Serial();
    std::vector<Seen> seen;
    auto look = [&] {
        const MotionState s = FindEntity(900)->StateAt(feed.Time());
        seen.push_back({feed.Time(), s.x, s.y, s.heading, s.speed});
    };
    // Slows to 2 m/s over 30 s from 1 s, then a new state heading south at 60 s.
    Feed("29 id=900 start=1 duration=30 value=2 channel=14");
    for (const char* step : {"advance 10", "advance 15", "advance 20"}) {
        Feed(step);
        look();
    }
    Feed("advance 15");
    Feed("25 id=900 t=60 x=1200 y=2100 z=-50 speed=4 heading=180");
    // Gives 6 m/s where the state line before it said 4, so the replay must follow the later
    // speed.
    Feed("27 id=900 t=60 vx=0 vy=-6");
    for (const char* step : {"advance 5", "advance 20"}) {
        Feed(step);
        look();
    }
    ASSERT_EQ(seen.size(), 5u);
    // Checks the mirror itself first: had it stayed at 4, mirror and replay could agree without
    // the new speed being tested.
    EXPECT_NEAR(seen.back().speed, 6, 1e-3) << "the mirror did not take the new speed";

    Player p;
    // A failed ASSERT inside Play leaves Play alone; this wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(Play(p));
    EXPECT_EQ(p.Start(), kDayStart);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.t);
        p.GoTo(kDayStart + s.t);
        ASSERT_EQ(p.Objects().count(serial), 1u);
        const Placement at = p.Place(p.Objects().at(serial));
        EXPECT_LT(std::hypot(at.x - s.x, at.y - s.y), 1.0) << at.x << " " << at.y << " against " << s.x << " " << s.y;
        EXPECT_LT(AngleApart(at.course, s.heading), 0.5);
        EXPECT_NEAR(at.knots * 0.508, s.speed, 0.01);
    }
}

TEST_F(ReplayEntitiesTest, CarriedAndRemovedEntitiesFollowTheirRecords)
{
    Feed("23 id=900 side=2");
    Feed("25 id=900 t=0 x=0 y=0 speed=0 heading=0");
    Feed("23 id=901 side=2");
    const int32_t host = FindEntity(900)->Serial(), rider = FindEntity(901)->Serial();
    Feed("advance 5");
    Feed("43 id=901 host=900 carried=1");
    Feed("advance 5");
    Feed("31 id=901 reason=4");
    Feed("advance 1");
    SetRecorder(nullptr); // what happens once the mission's recorder is gone is not recorded
    Feed("31 id=900 reason=4");

    Player p;
    ASSERT_NO_FATAL_FAILURE(Play(p));
    // Carrying starts at 5 s and the removal comes at 10 s. The last case goes back to 3 s, where
    // both must be undone. The count stays 2 after the removal, since a removed object is flagged
    // and not dropped.
    const struct {
        double t;
        size_t objects;
        bool carried, removed;
    } kCases[] = {{0, 2, false, false}, {4.9, 2, false, false}, {5.1, 2, true, false}, {10.2, 2, true, true}, {3, 2, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        p.GoTo(kDayStart + c.t);
        ASSERT_EQ(p.Objects().size(), c.objects);
        EXPECT_EQ(p.Objects().at(rider).carried, c.carried);
        EXPECT_EQ(p.Objects().at(rider).removed, c.removed);
        // Holds at all the times tried, because the host's removal came after the recorder was
        // taken away.
        EXPECT_FALSE(p.Objects().at(host).removed);
    }
}

// A platform carried by another (a towed array, a boat on deck) moves with its host.
TEST_F(ReplayEntitiesTest, CarriedEntitiesRideOnTheirHost)
{
    Feed("23 id=900 side=2");
    Feed("25 id=900 t=0 x=1000 y=2000 z=-50 speed=5 heading=90");
    // The host is made first: the creation record looks it up to get its serial and would hold -1
    // for a host not yet in the table.
    Feed("23 id=901 host=900 side=2 flags=256");
    Feed("25 id=901 t=0 x=0 y=-60 z=0 speed=0 heading=0");
    const int32_t rider = FindEntity(901)->Serial();
    std::vector<Seen> seen;
    for (const char* step : {"advance 10", "advance 10"}) {
        Feed(step);
        const MotionState s = FindEntity(901)->StateAt(feed.Time());
        seen.push_back({feed.Time(), s.x, s.y, s.heading, s.speed});
    }
    // Over the 10 s between the two looks a host at 5 m/s covers 50 m, so 40 leaves some room. A
    // rider that stood still would make the comparison below prove nothing.
    EXPECT_GT(seen.back().x - seen.front().x, 40) << "the mirror's rider does not move with its host";
    Player p;
    ASSERT_NO_FATAL_FAILURE(Play(p));
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.t);
        p.GoTo(kDayStart + s.t);
        const Placement at = p.Place(p.Objects().at(rider));
        EXPECT_LT(std::hypot(at.x - s.x, at.y - s.y), 1.0) << at.x << " " << at.y << " against " << s.x << " " << s.y;
        EXPECT_LT(AngleApart(at.course, s.heading), 0.5);
    }
}

// A symbol change goes in as the look before and after, so the replay shows each at its time.
TEST_F(ReplayEntitiesTest, SymbolChangesShowFromTheirTimeOnAndNotBefore)
{
    Feed("23 id=900 side=2");
    Feed("25 id=900 t=0 x=0 y=0 speed=0 heading=0");
    EntityMirror* e = FindEntity(900);
    const int32_t serial = e->Serial(), plain = e->Colour();
    Feed("advance 5");
    e->UpdateSymbol(); // nothing changed: no record
    e->SetHighlight(true);
    e->UpdateSymbol();
    const int32_t highlighted = e->Colour();
    // With equal colours the checks below could not tell the two looks apart.
    ASSERT_NE(plain, highlighted);
    Feed("advance 5");
    SetRecorder(nullptr);
    e->SetHighlight(false);
    e->UpdateSymbol(); // no recorder: not recorded

    Player p;
    ASSERT_NO_FATAL_FAILURE(Play(p));
    const struct {
        double t;
        // The change counts from 5 s itself. Going from 9 back to 4.9 must bring the old look
        // back, which the first record of the pair supplies.
        int32_t colour, kind;
    } kCases[] = {{1, plain, 3}, {5, highlighted, 4}, {9, highlighted, 4}, {4.9, plain, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        p.GoTo(kDayStart + c.t);
        EXPECT_EQ(p.Objects().at(serial).look.colour, c.colour);
        EXPECT_EQ(p.Objects().at(serial).look.objectKind, c.kind);
    }
    size_t changes = 0;
    Record r;
    // The step is the payload plus the two 4-byte kinds around it, 376 + 8 = 384 for a symbol
    // change.
    for (size_t at = kHeaderSize; ReadRecord(p.Bytes().data(), p.Bytes().size(), at, r, nullptr) == ReadResult::kRecord;
         at += PayloadSize(r.kind) + 8)
        changes += r.kind == kSymbolChange;
    // One pair for the highlight; the update without a change and the one without a recorder add
    // nothing.
    EXPECT_EQ(changes, 2u);
}

} // namespace replay_entities_test
