// Side relations: lookups, both-way and one-way edits, save and restore.
#include "simshared/SideRelation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"

namespace {

// A save stream over memory: reads fail past the end, like a truncated save.
class MemoryStream final : public SaveStreamInterface {
public:
    std::vector<uint8_t> bytes;
    size_t readPos = 0;
    int32_t Read(void* buffer, uint32_t n) override
    {
        // readPos moves only after this test passes and the tests never shrink bytes, so the
        // unsigned subtraction cannot wrap. A read that asks for too much copies nothing and
        // leaves readPos where it was.
        if (n > bytes.size() - readPos)
            return 0;
        std::memcpy(buffer, bytes.data() + readPos, n);
        readPos += n;
        return 1;
    }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return 1;
    }
};

} // namespace

TEST(SideRelationTable, Relations)
{
    SideRelationTable t;
    t.SetRow(2, 0); // side 2 not even friendly to itself
    t.SetFriendly(1, 3);
    // 1u << 4 is 0x10, bit 4 of side 1's row. Row 4 stays zero, which is why the pair reads
    // differently from its two ends.
    t.SetSecondRow(1, 1u << 4);
    struct Case {
        int a, b;
        bool useSecond;
        int expected;
    };
    const Case cases[] = {
        {8, -1, false, kRelationNeutral}, // the neutral side is tested first
        {-1, 8, true, kRelationNeutral},
        {-1, 0, false, kRelationUnknown},
        {0, -1, true, kRelationUnknown},
        {0, 0, false, kRelationFriendly},
        {2, 2, false, kRelationHostile},
        {3, 1, false, kRelationFriendly},
        {1, 3, false, kRelationFriendly},
        {1, 4, true, kRelationNeutral},
        {1, 4, false, kRelationHostile},
        {4, 1, true, kRelationHostile}, // the second row is one way
        {9, 0, false, kRelationUnknown}, // not a side at all
        {0, 100, true, kRelationUnknown},
        {-7, 2, false, kRelationUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.GetRelation(c.a, c.b, c.useSecond), c.expected) << c.a << "," << c.b << "," << c.useSecond;
}

TEST(SideRelationTable, Edits)
{
    SideRelationTable t;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.Row(i), 1u << i);
        EXPECT_EQ(t.SecondRow(i), 0);
    }
    t.SetFriendly(0, 5);
    EXPECT_EQ(t.Row(0), 0x21);
    EXPECT_EQ(t.Row(5), 0x21);
    // The sides are given the other way round from SetFriendly(0, 5), so the check covers both
    // directions: row 0 loses bit 5 and row 5 loses bit 0, and each side stays friendly to itself.
    t.ClearFriendly(5, 0);
    EXPECT_EQ(t.Row(0), 0x01);
    EXPECT_EQ(t.Row(5), 0x20);
    t.SetAllSecond(6);
    EXPECT_EQ(t.SecondRow(6), 0xFF);
    t.ClearSecond(6, 2);
    // 0xFF without bit 2 (0x04) is 0xFB.
    EXPECT_EQ(t.SecondRow(6), 0xFB);
    EXPECT_FALSE(t.TestSecond(6, 2));
    EXPECT_TRUE(t.TestSecond(6, 3));
    EXPECT_FALSE(t.TestSecond(2, 6)) << "one way only";
    // Made before Clear, so that there is a friendly pair to find afterwards.
    t.SetFriendly(2, 7);
    t.Clear();
    EXPECT_EQ(t.SecondRow(6), 0);
    EXPECT_EQ(t.GetRelation(7, 2, false), kRelationFriendly) << "Clear leaves the friendly rows";
    // Sides outside 0-7 change nothing.
    t.SetFriendly(8, 1);
    t.SetRow(-1, 0xFF);
    t.SetAllSecond(8);
    t.ClearSecond(9, 0);
    // Row 1 still holds just its own bit: SetFriendly(8, 1) must not write even the half that
    // belongs to the valid side.
    EXPECT_EQ(t.Row(1), 0x02);
    EXPECT_FALSE(t.TestSecond(8, 0));
}

TEST(SideRelationTable, SavesFriendlyRowsThenSecondRows)
{
    SideRelationTable t;
    t.SetFriendly(0, 1);
    t.SetSecondRow(7, 0x5A);
    MemoryStream stream;
    ASSERT_TRUE(t.Save(stream));
    // Rows 0 and 1 hold their own bit and each other's, 0x01 | 0x02 = 0x03; row i of the rest is 1
    // << i. The 0x5A of second row 7 must come out as the sixteenth byte.
    const std::vector<uint8_t> expected = {0x03, 0x03, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5A};
    EXPECT_EQ(stream.bytes, expected);
    SideRelationTable back;
    // Zeroed so that the 0x08 expected in row 3 can come from nowhere but the stream.
    back.SetRow(3, 0);
    ASSERT_TRUE(back.Restore(stream));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(back.Row(i), t.Row(i));
        EXPECT_EQ(back.SecondRow(i), t.SecondRow(i));
    }
}

TEST(SideRelationTable, TruncatedRestoreLeavesTheTable)
{
    // With 8 bytes the friendly table is complete and the second is missing, so a restore that
    // stored the first half before reading the second would leave 0xFF in row 0.
    for (size_t size : {0u, 7u, 8u, 15u}) {
        MemoryStream stream;
        stream.bytes.assign(size, 0xFF);
        SideRelationTable t;
        EXPECT_FALSE(t.Restore(stream)) << size;
        EXPECT_EQ(t.Row(0), 0x01);
        EXPECT_EQ(t.SecondRow(0), 0);
    }
}
