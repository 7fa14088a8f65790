// Playing a replay: time stamps forwards, single steps, going back over changes, the rates, the
// motion of entities and the fixes of contacts, and files that end inside a record.
#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/simclient/ReplayPlayer.h"
#include "Velmora/simclient/ReplayTesting.h"

namespace replay_player_test {

using namespace replay;

Record Entity(double t, int32_t id)
{
    Record r;
    r.kind = kEntityCreated;
    r.time = t;
    r.stateTime = t;
    r.id = id;
    r.look.label = std::to_string(id);
    return r;
}

Record State(double t, int32_t id, double x, double y, double heading)
{
    Record r;
    r.kind = kEntityState;
    r.time = t;
    r.stateTime = t;
    r.id = id;
    r.x = x;
    r.y = y;
    r.heading = heading;
    return r;
}

Record Speed(double t, int32_t id, double metresPerSecond)
{
    Record r;
    r.kind = kMotionValue;
    r.time = t;
    r.stateTime = t;
    r.id = id;
    r.value = metresPerSecond;
    return r;
}

Record Contact(double t, int32_t id, double x, double y)
{
    Record r;
    r.kind = kContactCreated;
    r.time = t;
    r.id = id;
    r.fix.x = x;
    r.fix.y = y;
    r.fix.solutionTime = t;
    return r;
}

Record Solution(double t, int32_t id, double x, double y, double course, double knots)
{
    Record r;
    r.kind = kContactSolution;
    r.time = t;
    r.id = id;
    r.fix = {x, y, 0, knots, course, false, 0, 0, 0, -1, t};
    return r;
}

Record Removed(double t, int32_t id)
{
    Record r;
    r.kind = kRemoved;
    r.time = t;
    r.id = id;
    return r;
}

Record End(double t)
{
    Record r;
    r.kind = kMissionEnd;
    r.time = t;
    return r;
}

TEST(ReplayPlayer, OpeningPlaysTheFirstTimeStampOnly)
{
    FileBuilder f;
    f.Add(Entity(100, 1)).Add(Entity(100, 2)).Add(Entity(101, 3));
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    EXPECT_EQ(p.Start(), 100);
    EXPECT_EQ(p.Clock(), 100);
    EXPECT_EQ(p.Objects().size(), 2u);
    EXPECT_EQ(p.PlayUntil(0), 101);
    EXPECT_EQ(p.Objects().size(), 3u);
    EXPECT_EQ(p.PlayUntil(0), -1);
    EXPECT_TRUE(p.AtEnd());
}

// A jump forwards applies every record up to the time and none after it, even the next one.
TEST(ReplayPlayer, PlayingUntilATimeStopsBeforeLaterRecords)
{
    FileBuilder f;
    f.Add(Entity(100, 1)).Add(Entity(150, 2)).Add(Removed(160, 1)).Add(Entity(500, 3));
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    const struct {
        double until;
        size_t objects;
        bool firstRemoved;
    } kCases[] = {{120, 1, false}, {150, 2, false}, {159.9, 2, false}, {160, 2, true}, {499, 2, true}, {500, 3, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.until);
        p.PlayUntil(c.until);
        EXPECT_EQ(p.Objects().size(), c.objects);
        EXPECT_EQ(p.Objects().at(1).removed, c.firstRemoved);
    }
}

TEST(ReplayPlayer, EntitiesMoveByTheirRecordedMotion)
{
    FileBuilder f;
    f.Add(Entity(100, 7)).Add(State(100, 7, 1000, 2000, 90)).Add(Speed(100, 7, 10)).Add(End(200));
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    p.Do(Player::kPlay);
    p.Advance(10);
    EXPECT_EQ(p.Clock(), 110);
    const Placement at = p.Place(p.Objects().at(7));
    EXPECT_NEAR(at.x, 1100, 1.0); // heading 90: east at 10 m/s for 10 s
    EXPECT_NEAR(at.y, 2000, 1.0);
    EXPECT_NEAR(at.course, 90, 0.5);
    EXPECT_NEAR(at.knots, 10 / 0.508, 0.1);
}

// Solutions change as before-and-after pairs; going back over a change shows the solution
// before it, dead-reckoned to the clock.
TEST(ReplayPlayer, BackOverASolutionChangeRestoresTheEarlierSolution)
{
    FileBuilder f;
    f.Add(Contact(100, 5, 0, 0))
        .Add(Solution(100, 5, 0, 0, 0, 0))
        .Add(Solution(101, 5, 0, 0, 0, 0))
        .Add(Solution(101, 5, 500, 500, 90, 10))
        .Add(End(110));
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    p.PlayUntil(105);
    p.Advance(0); // not playing: nothing moves
    const Object& contact = p.Objects().at(5);
    EXPECT_EQ(contact.fix.x, 500);
    p.RewindTo(102);
    EXPECT_EQ(p.Clock(), 102);
    const Placement moving = p.Place(p.Objects().at(5));
    EXPECT_NEAR(moving.x, 500 + 10 * 0.508, 0.01);
    EXPECT_NEAR(moving.y, 500, 1e-6);
    p.Do(Player::kBack); // 2 s back: 100, before the change
    EXPECT_EQ(p.Clock(), 100);
    EXPECT_EQ(p.Objects().at(5).fix.x, 0);
    EXPECT_EQ(p.Objects().at(5).fix.course, 0);
}

TEST(ReplayPlayer, BackOverARemovalBringsTheObjectBack)
{
    FileBuilder f;
    f.Add(Entity(100, 1)).Add(Entity(103, 2)).Add(Removed(104, 1)).Add(End(120));
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    p.RewindTo(106);
    EXPECT_TRUE(p.Objects().at(1).removed);
    p.SeekBack(0); // back to the clock itself: nothing changes
    EXPECT_EQ(p.Clock(), 106);
    EXPECT_TRUE(p.Objects().at(1).removed);
    EXPECT_EQ(p.Objects().at(1).look.objectKind, 5);
    EXPECT_EQ(p.Objects().at(1).previousKind, 3);
    p.SeekBack(3); // 103: created, not yet removed
    EXPECT_EQ(p.Clock(), 103);
    EXPECT_FALSE(p.Objects().at(1).removed);
    EXPECT_EQ(p.Objects().at(1).look.objectKind, 3);
    EXPECT_EQ(p.Objects().size(), 2u);
    p.SeekBack(10); // before the start: back to the first stamp
    EXPECT_EQ(p.Clock(), 100);
    EXPECT_EQ(p.Objects().size(), 1u);
}

TEST(ReplayPlayer, CommandsKeepTheRateInRangeAndStepOneStampAtATime)
{
    FileBuilder f;
    f.Add(Entity(100, 1)).Add(Entity(100.5, 2)).Add(Entity(100.5, 3)).Add(Entity(140, 4));
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    for (int i = 0; i < 8; ++i)
        p.Do(Player::kFaster);
    EXPECT_EQ(p.Rate(), 5);
    for (int i = 0; i < 8; ++i)
        p.Do(Player::kSlower);
    EXPECT_EQ(p.Rate(), 1);
    p.Do(Player::kStep);
    EXPECT_EQ(p.Objects().size(), 3u);
    EXPECT_EQ(p.Clock(), 100.5);
    EXPECT_FALSE(p.Playing());
    p.Do(Player::kPlay);
    p.Do(Player::kFaster);
    p.Advance(10); // rate 2: 20 s of replay
    EXPECT_EQ(p.Clock(), 120.5);
    EXPECT_EQ(p.Objects().size(), 3u);
    p.Do(Player::kRestart);
    EXPECT_EQ(p.Clock(), 100);
    EXPECT_EQ(p.Objects().size(), 1u);
    EXPECT_TRUE(p.Playing());
    p.Advance(30);
    EXPECT_EQ(p.Objects().size(), 4u);
    EXPECT_FALSE(p.Playing()); // the file's end stops it
    p.Do(Player::kPlay);
    EXPECT_FALSE(p.Playing());
}

// A burst runs half a second at 25 times and, started from a stop, stops again.
TEST(ReplayPlayer, BurstRunsHalfASecondFastThenStops)
{
    FileBuilder f;
    f.Add(Entity(100, 1)).Add(End(400));
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    p.Do(Player::kBurst);
    EXPECT_TRUE(p.Playing());
    p.Advance(0.25);
    EXPECT_DOUBLE_EQ(p.Clock(), 106.25);
    p.Advance(1);
    EXPECT_DOUBLE_EQ(p.Clock(), 112.5);
    EXPECT_FALSE(p.Playing());
}

TEST(ReplayPlayer, FileEndingInsideARecordPlaysUpToIt)
{
    FileBuilder f;
    f.Add(Entity(100, 1)).Add(Entity(101, 2));
    f.bytes.resize(f.bytes.size() - 10);
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    EXPECT_EQ(p.PlayUntil(0), -1);
    EXPECT_TRUE(p.AtEnd());
    EXPECT_EQ(p.ErrorOffset(), kHeaderSize + 424);
    EXPECT_EQ(p.Error(), "record cut short");
    EXPECT_EQ(p.Objects().size(), 1u);
    p.Do(Player::kRestart);
    p.Do(Player::kStep);
    EXPECT_EQ(p.Objects().size(), 1u);

    Player none;
    EXPECT_FALSE(none.Open({1, 0, 0}));
    std::vector<uint8_t> headerOnly = WriteHeader({});
    ASSERT_TRUE(none.Open(headerOnly));
    EXPECT_EQ(none.Start(), 0);
    none.Do(Player::kBack);
    none.Do(Player::kStep);
    EXPECT_TRUE(none.Objects().empty());
}

// A creation record under an id the player holds makes no second object: the first stays, with
// its look and place.
TEST(ReplayPlayer, ASecondCreationUnderAHeldIdLeavesTheFirst)
{
    FileBuilder f;
    Record first = Entity(100, 7);
    first.look.name = "First";
    f.Add(first).Add(State(100, 7, 500, 600, 90)).Add(Contact(110, 7, 1000, 0));
    Record third = Entity(120, 7);
    third.look.name = "Third";
    f.Add(third);
    Player p;
    ASSERT_TRUE(p.Open(f.bytes));
    p.GoTo(130);
    ASSERT_EQ(p.Objects().size(), 1u);
    const Object& o = p.Objects().at(7);
    EXPECT_FALSE(o.contact);
    EXPECT_EQ(o.look.name, "First");
    EXPECT_NEAR(p.Place(o).x, 500, 1e-6);
}

} // namespace replay_player_test
