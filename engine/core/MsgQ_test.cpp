// The ring buffer: capacity, wrap-around, the one-reservation and one-open-read rules, and a
// two-thread stream of a million messages.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "engine/MsgQ.h"

namespace {

bool Put(MsgQ& q, uint32_t value)
{
    // The value goes into the first four bytes, so queues used with Put and Take need slots of at
    // least four bytes.
    uint8_t* slot = q.ReserveWrite();
    if (!slot)
        return false;
    std::memcpy(slot, &value, sizeof value);
    return q.CommitWrite();
}

bool Take(MsgQ& q, uint32_t* value)
{
    const uint8_t* slot = q.PeekRead();
    if (!slot)
        return false;
    // Copied out before the release, because a released slot may be written again at once.
    std::memcpy(value, slot, sizeof *value);
    return q.ReleaseRead();
}

TEST(MsgQ, HoldsOneMessageLessThanItsSlots)
{
    // Two slots is the tightest ring, holding a single message. The 32-slot ring takes 31, and the
    // next reservation gets null.
    for (int32_t slots : {2, 3, 32, 256}) {
        MsgQ q(slots, 16, "q");
        for (int32_t i = 0; i < slots - 1; ++i)
            ASSERT_TRUE(Put(q, static_cast<uint32_t>(i))) << slots;
        EXPECT_EQ(q.ReserveWrite(), nullptr) << slots;
        uint32_t v = 99;
        ASSERT_TRUE(Take(q, &v));
        EXPECT_EQ(v, 0u);
        // Taking one message makes room for exactly one more, and the next reservation is refused
        // again.
        EXPECT_TRUE(Put(q, 1000)) << "a released slot is free again";
        EXPECT_EQ(q.ReserveWrite(), nullptr);
    }
}

TEST(MsgQ, EmptyQueueHasNothingToRead)
{
    MsgQ q(4, 8, nullptr);
    EXPECT_EQ(q.PeekRead(), nullptr);
    // Releasing without an open read must fail and leave the read index at 0.
    EXPECT_FALSE(q.ReleaseRead());
    EXPECT_EQ(q.Name(), nullptr);
    EXPECT_EQ(q.ReadIndex(), 0);
}

TEST(MsgQ, SecondReservationAndSecondPeekAreRefused)
{
    MsgQ q(4, 8, "q");
    EXPECT_FALSE(q.CommitWrite()) << "nothing reserved";
    EXPECT_EQ(q.WriteIndex(), 0);
    ASSERT_NE(q.ReserveWrite(), nullptr);
    // Three messages would fit and none is stored yet, so the null comes from the open reservation
    // and not from a full ring.
    EXPECT_EQ(q.ReserveWrite(), nullptr);
    EXPECT_TRUE(q.CommitWrite());
    EXPECT_FALSE(q.CommitWrite());
    EXPECT_EQ(q.WriteIndex(), 1);

    ASSERT_NE(q.PeekRead(), nullptr);
    // The message is still unreleased at this point, so this null shows the open read being
    // refused, not an empty queue.
    EXPECT_EQ(q.PeekRead(), nullptr);
    EXPECT_TRUE(q.ReleaseRead());
    EXPECT_FALSE(q.ReleaseRead());
    EXPECT_EQ(q.ReadIndex(), 1);
}

TEST(MsgQ, IndicesWrapAndSlotsFollowTheIndex)
{
    MsgQ q(3, 8, "q");
    uint8_t* first = nullptr;
    // Each message is taken before the next is put, so the ring never fills and ten rounds go
    // through three slots. Rounds 0, 3, 6 and 9 must land on the first one.
    for (uint32_t i = 0; i < 10; ++i) {
        uint8_t* slot = q.ReserveWrite();
        ASSERT_NE(slot, nullptr);
        if (i == 0)
            first = slot;
        if (i % 3 == 0) {
            EXPECT_EQ(slot, first) << "slot " << i << " is back at the start";
        }
        std::memcpy(slot, &i, sizeof i);
        ASSERT_TRUE(q.CommitWrite());
        // The index already points past the message just committed: after round 2 it is back at 0.
        EXPECT_EQ(q.WriteIndex(), static_cast<int32_t>((i + 1) % 3));
        uint32_t v = 0;
        ASSERT_TRUE(Take(q, &v));
        EXPECT_EQ(v, i);
    }
}

TEST(MsgQ, KeepsItsNameAndAStartingEnabledFlag)
{
    char name[] = "ToSimEngineMsgQ";
    MsgQ q(32, 128, name);
    // Changing the caller's buffer shows that the queue keeps its own copy of the name.
    name[0] = 'X';
    EXPECT_STREQ(q.Name(), "ToSimEngineMsgQ");
    EXPECT_EQ(q.Enabled(), 1);
    q.SetEnabled(0);
    EXPECT_EQ(q.Enabled(), 0);
    EXPECT_EQ(q.SlotCount(), 32);
    EXPECT_EQ(q.SlotSize(), 128);
    const uint8_t* slot = q.ReserveWrite();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(slot[i], 0) << "slots start zeroed";
}

TEST(MsgQ, DegenerateSizesStillFormARing)
{
    MsgQ q(0, 0, "tiny");
    // A request for zero slots of zero bytes is raised to two slots of one byte, the least that
    // can hold one message.
    EXPECT_EQ(q.SlotCount(), 2);
    EXPECT_EQ(q.SlotSize(), 1);
    uint8_t* slot = q.ReserveWrite();
    ASSERT_NE(slot, nullptr);
    *slot = 7;
    ASSERT_TRUE(q.CommitWrite());
    EXPECT_EQ(q.ReserveWrite(), nullptr);
    const uint8_t* read = q.PeekRead();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, 7);
}

// One writer and one reader thread; every message arrives once, in order, with its whole payload.
TEST(MsgQ, TwoThreadsPassAMillionMessages)
{
    constexpr uint32_t kCount = 1000000;
    MsgQ q(32, 128, "stress");
    std::thread writer([&q] {
        for (uint32_t i = 0; i < kCount;) {
            uint8_t* slot = q.ReserveWrite();
            if (!slot) {
                std::this_thread::yield();
                // Goes round without raising i, so a full ring delays a message but does not skip
                // it.
                continue;
            }
            // Four words at offsets 0, 32, 64 and 96 spread the payload over the slot. Message 5
            // carries 20 to 23, so a slot read half written, or out of turn, gives a word that
            // does not fit.
            for (int k = 0; k < 4; ++k) {
                uint32_t word = i * 4 + static_cast<uint32_t>(k);
                std::memcpy(slot + 32 * k, &word, sizeof word);
            }
            q.CommitWrite();
            ++i;
        }
    });
    uint32_t expected = 0;
    // Mismatches are gathered and checked after the join. A failing ASSERT inside the loop would
    // return with the writer still joinable, and destroying such a thread ends the program.
    bool torn = false;
    while (expected < kCount) {
        const uint8_t* slot = q.PeekRead();
        if (!slot) {
            std::this_thread::yield();
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            uint32_t word;
            std::memcpy(&word, slot + 32 * k, sizeof word);
            torn |= word != expected * 4 + static_cast<uint32_t>(k);
        }
        q.ReleaseRead();
        ++expected;
    }
    writer.join();
    EXPECT_FALSE(torn);
    // With the writer finished, an empty queue shows that nothing arrived beyond the expected
    // count.
    EXPECT_EQ(q.PeekRead(), nullptr);
}

} // namespace
