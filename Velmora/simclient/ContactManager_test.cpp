// Contact numbers per letter and mount, tracker channels and the numbering section.
#include <gtest/gtest.h>

#include "Velmora/simclient/ContactManager.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

TEST(ContactNumbers, RunOneTo99ThenOneAgainSkippingThoseInUse)
{
    ContactManager m;
    m.GetNumberTable('S');
    for (int n = 1; n <= 99; ++n)
        ASSERT_EQ(m.AssignNumber('S', 2, 1000 + n), n);
    // All taken: the circle ends where it started and that number is given again.
    EXPECT_EQ(m.AssignNumber('S', 2, 5000), 99);
    (*m.GetNumberTable('S'))[1] = 0;
    (*m.GetNumberTable('S'))[7] = 0;
    EXPECT_EQ(m.AssignNumber('S', 2, 6000), 1) << "after 99 comes 1, never 0";
    EXPECT_EQ(m.AssignNumber('S', 2, 6001), 7);
}

TEST(ContactNumbers, ASecondUnitOfTheLetterKeepsItsOwnNumbers)
{
    ContactManager m;
    m.GetNumberTable('T');
    EXPECT_EQ(m.MountTable('T'), nullptr);
    const uint8_t first = m.AssignNumber('T', 7, 42);
    EXPECT_EQ(m.FindNumber('T', 8, 42), first) << "one unit: no mount table, any mount finds it";
    m.GetNumberTable('T');
    ASSERT_NE(m.MountTable('T'), nullptr);
    const uint8_t viaSeven = m.AssignNumber('T', 7, 43);
    EXPECT_EQ(m.FindNumber('T', 7, 43), viaSeven);
    EXPECT_EQ(m.FindNumber('T', 8, 43), 0);
    EXPECT_NE(m.AssignNumber('T', 8, 43), viaSeven) << "the same platform, a second number";
}

TEST(ContactNumbers, ThePlatformsLowestNumberIsFound)
{
    ContactManager m;
    auto& table = *m.GetNumberTable('E');
    table[17] = 9;
    table[4] = 9;
    EXPECT_EQ(m.FindNumber('E', 3, 9), 4);
    EXPECT_EQ(m.FindNumber('E', 3, 10), 0);
    EXPECT_EQ(m.FindNumber('Q', 3, 9), 0) << "a letter without table";
}

TEST(ContactNumbers, ChannelsBeyondTheLastAreCut)
{
    ContactManager m;
    const struct {
        int32_t first, count, given;
    } cases[] = {{0, 4, 4}, {250, 10, 6}, {255, 1, 1}, {256, 4, 0}, {-1, 4, 0}, {10, 0, 0}, {10, -3, 0}};
    for (const auto& c : cases) {
        int32_t count = c.count;
        SensorTracker** t = m.AllocateChannels(c.first, count);
        EXPECT_EQ(count, c.given) << c.first << "+" << c.count;
        EXPECT_EQ(t != nullptr, c.given > 0);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(t[i]->TrackerNumber, c.first + i);
    }
    int32_t four = 4, again = 4;
    EXPECT_EQ(m.AllocateChannels(0, four)[0], m.AllocateChannels(0, again)[0]) << "shared, not made twice";
}

TEST(ContactNumbers, SectionReadsBackEqual)
{
    ContactManager m;
    m.GetNumberTable('S');
    m.GetNumberTable('S');
    m.AssignNumber('S', 2, 77);
    m.AssignNumber('T', 7, 78);
    int32_t n = 2;
    SensorTracker** t = m.AllocateChannels(8, n);
    t[0]->Assign(2, 10.0, 45, 0, -1);
    t[1]->SetSize(3);
    static_cast<ChannelTracker*>(t[1])->PushSpeed(11, 12.4);
    MemorySaveStream out;
    ASSERT_TRUE(m.Save(out));
    ContactManager back;
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(back.Load(in));
    MemorySaveStream again;
    ASSERT_TRUE(back.Save(again));
    EXPECT_EQ(again.Bytes(), out.Bytes());
    EXPECT_EQ(back.FindNumber('S', 2, 77), 1);
    for (size_t cut = 0; cut < out.Bytes().size(); cut += 97) {
        ContactManager c;
        MemorySaveStream part(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(cut)));
        EXPECT_FALSE(c.Load(part)) << cut;
    }
}

} // namespace
