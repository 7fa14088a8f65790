// The timed orders of a saved game: what is written reads back; a section cut anywhere, a kind no
// event has or a time that is not finite is refused.
#include "Velmora/simclient/TimedOrders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/TimedEvent.h"
#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

class TimedOrdersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel.totalTime = 1.0;
        SetTimedEventChannel(&channel);
    }
    void TearDown() override
    {
        DeleteAllTimedEvents();
        SetTimedEventChannel(nullptr);
    }
    ClockChannel channel;
};

std::vector<uint8_t> Written()
{
    MemorySaveStream out;
    EXPECT_TRUE(WriteTimedOrders(out));
    return out.Bytes();
}

// A section of one record: the count, the group (when there is one), the kind, the due time, two
// owner words and the markers.
std::vector<uint8_t> OneRecord(int32_t kind, double due, const int32_t* group = nullptr)
{
    MemorySaveStream out;
    SaveOut o(out);
    o.I32(1);
    if (group)
        o.I32(*group);
    o.I32(kind);
    o.F64(due);
    o.I32(7);
    o.I32(3);
    o.Marker();
    o.Marker();
    return out.Bytes();
}

TEST_F(TimedOrdersTest, TheOwnShipsTimersReadBackInTreeOrder)
{
    MakeTrackPointTimer(300.0, 300.0);
    MakeDamageTimer(42.5, 7, 3);
    MakeDamageTimer(42.5, 9, 1);
    const std::vector<uint8_t> bytes = Written();
    MemorySaveStream in(bytes.data(), bytes.size());
    std::vector<TimedOrderRecord> records;
    std::string why;
    ASSERT_TRUE(ReadTimedOrders(in, records, &why)) << why;
    EXPECT_EQ(in.Position(), bytes.size());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, kTrackPointTimer);
    EXPECT_EQ(records[0].due, 300.0);
    EXPECT_EQ(records[0].period, 300.0);
    // The later of two ties was inserted nearer the front: pre-order meets the first one first.
    EXPECT_EQ(records[1].kind, kDamageTimer);
    EXPECT_EQ(records[1].owner, 7);
    EXPECT_EQ(records[1].mount, 3);
    EXPECT_EQ(records[2].owner, 9);

    // Applied to a tree that has its own track timer: that one is taken, not doubled, and the
    // damage comes back due as saved.
    DeleteAllTimedEvents();
    MakeTrackPointTimer(900.0, 300.0);
    EXPECT_EQ(ApplyTimedOrders(records), 0);
    const std::vector<TimedEvent*> tree = TimedEventsInTreeOrder();
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0]->Kind(), kTrackPointTimer);
    EXPECT_EQ(tree[0]->DueTime(), 300.0);
    EXPECT_EQ(EarliestTimedEvent()->DueTime(), 42.5);
    EXPECT_EQ(Written(), bytes);
}

TEST_F(TimedOrdersTest, ASectionCutAnywhereIsRefused)
{
    MakeTrackPointTimer(300.0, 300.0);
    MakeDamageTimer(42.5, 7, 3);
    const std::vector<uint8_t> bytes = Written();
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        MemorySaveStream in(bytes.data(), cut);
        std::vector<TimedOrderRecord> records;
        std::string why;
        EXPECT_FALSE(ReadTimedOrders(in, records, &why)) << "cut at " << cut;
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(records.empty());
    }
}

TEST_F(TimedOrdersTest, AKindOrATimeNoEventHasIsRefused)
{
    struct Case {
        const char* name;
        int32_t kind;
        double due;
    };
    const Case cases[] = {
        {"kind 6", 6, 1.0},
        {"kind -1", -1, 1.0},
        {"infinite due", kDamageTimer, std::numeric_limits<double>::infinity()},
        {"not a number", kDamageTimer, std::nan("")},
    };
    for (const Case& c : cases) {
        MemorySaveStream in(OneRecord(c.kind, c.due));
        std::vector<TimedOrderRecord> records;
        std::string why;
        EXPECT_FALSE(ReadTimedOrders(in, records, &why)) << c.name;
    }
}

// Filed under their groups, the own ship's timers (group 2) and the others (group 0) read back
// as without; a record whose group is not its kind's, or a kind of no group, is refused where it
// stands, since its fields could not be read past.
TEST_F(TimedOrdersTest, GroupedRecordsReadBackAndAGroupOrKindNotTheGamesIsRefused)
{
    MakeTrackPointTimer(300.0, 300.0);
    MakeDamageTimer(42.5, 7, 3);
    MemorySaveStream grouped;
    ASSERT_TRUE(WriteTimedOrders(grouped, true));
    {
        SaveIn in(grouped);
        EXPECT_EQ(in.I32(), 2);
        EXPECT_EQ(in.I32(), 2);
        EXPECT_EQ(in.I32(), kTrackPointTimer);
        grouped.Rewind();
    }
    std::vector<TimedOrderRecord> records;
    std::string why;
    ASSERT_TRUE(ReadTimedOrders(grouped, records, &why, true)) << why;
    EXPECT_EQ(grouped.Position(), grouped.Bytes().size());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, kDamageTimer);
    EXPECT_EQ(records[1].owner, 7);

    struct Case {
        const char* name;
        int32_t group, kind;
    };
    const Case cases[] = {
        {"a mast check under the own ship's group", 2, kMastSpeedCheck},
        {"a damage timer under group 0", 0, kDamageTimer},
        {"group 1", 1, kPingTimer},
        {"group -1", -1, kMastSpeedCheck},
        {"kind 6 under group 0", 0, 6},
        {"kind 9 under group 2", 2, 9},
    };
    for (const Case& c : cases) {
        MemorySaveStream in(OneRecord(c.kind, 1.0, &c.group));
        records.clear();
        EXPECT_FALSE(ReadTimedOrders(in, records, &why, true)) << c.name;
        EXPECT_EQ(why, "a timed order of no group and kind the game has") << c.name;
        EXPECT_EQ(in.Position(), 12u) << c.name;
    }
}

} // namespace
