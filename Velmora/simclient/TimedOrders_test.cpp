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
        MemorySaveStream out;
        SaveOut o(out);
        o.I32(1);
        o.I32(c.kind);
        o.F64(c.due);
        o.I32(7);
        o.I32(3);
        o.Marker();
        o.Marker();
        MemorySaveStream in(out.Bytes().data(), out.Bytes().size());
        std::vector<TimedOrderRecord> records;
        std::string why;
        EXPECT_FALSE(ReadTimedOrders(in, records, &why)) << c.name;
    }
}

} // namespace
