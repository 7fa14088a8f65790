// The queue between the network thread and the window thread: whole events in each writer's
// order while another thread reads, and a full queue that says so instead of dropping quietly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/SessionRecords.h"

namespace {

TEST(MPMsgQ, TwoWritersAndAReaderKeepEveryRecordInItsWritersOrder)
{
    MPMsgQ q;
    constexpr int kEach = 2000;
    std::atomic<bool> done{false};
    auto writer = [&](int32_t from) {
        for (int i = 0; i < kEach;) {
            const RecordBytes r = EncodeGameState(i);
            if (q.PostRecord(from, r.data(), r.size()))
                ++i;
            else
                q.TakeOverflow(); // the reader catches up; this test keeps every record
        }
    };
    std::vector<int32_t> next(4, 0);
    int seen = 0;
    std::thread a(writer, 2), b(writer, 3);
    std::thread reader([&] {
        MPEvent e;
        while (seen < 2 * kEach) {
            if (!q.Pop(e)) {
                std::this_thread::yield();
                continue;
            }
            int32_t code = -1;
            ASSERT_TRUE(DecodeGameState(e.bytes.data(), e.bytes.size(), code, nullptr));
            ASSERT_EQ(code, next[static_cast<size_t>(e.from)]) << "writer " << e.from;
            ++next[static_cast<size_t>(e.from)];
            ++seen;
        }
        done = true;
    });
    a.join();
    b.join();
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(next[2], kEach);
    EXPECT_EQ(next[3], kEach);
}

TEST(MPMsgQ, AFullQueueMarksItselfOverflowedOnce)
{
    MPMsgQ q(2);
    EXPECT_TRUE(q.PostSessionLost(1));
    EXPECT_TRUE(q.PostPlayerAdded(2, "Brisk"));
    EXPECT_FALSE(q.PostPlayerRemoved(2));
    EXPECT_EQ(q.Size(), 2u);
    EXPECT_TRUE(q.TakeOverflow());
    EXPECT_FALSE(q.TakeOverflow());
    MPEvent e;
    ASSERT_TRUE(q.Pop(e));
    EXPECT_EQ(e.kind, MPEvent::kSessionLost);
    EXPECT_EQ(e.value, 1);
    ASSERT_TRUE(q.Pop(e));
    EXPECT_EQ(e.kind, MPEvent::kPlayerAdded);
    EXPECT_EQ(e.name, "Brisk");
    EXPECT_FALSE(q.Pop(e));
}

// What each sender has waiting, as the network thread reads it to bound one peer's share.
TEST(MPMsgQ, CountsEachSendersRecordsUntilTheyArePopped)
{
    MPMsgQ q;
    const RecordBytes r = EncodeGameState(1);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(q.PostRecord(2, r.data(), r.size()));
    ASSERT_TRUE(q.PostRecord(3, r.data(), r.size()));
    ASSERT_TRUE(q.PostPlayerRemoved(2)) << "not a record: not counted";
    EXPECT_EQ(q.PendingFrom(2), 3u);
    EXPECT_EQ(q.PendingFrom(3), 1u);
    EXPECT_EQ(q.PendingFrom(4), 0u);
    MPEvent e;
    ASSERT_TRUE(q.Pop(e));
    ASSERT_TRUE(q.Pop(e));
    EXPECT_EQ(q.PendingFrom(2), 1u);
    q.Clear();
    EXPECT_EQ(q.PendingFrom(2), 0u);
    EXPECT_EQ(q.PendingFrom(3), 0u);
}

} // namespace
