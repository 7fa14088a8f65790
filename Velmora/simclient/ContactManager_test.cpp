// Contact numbers per letter and mount, tracker channels and the numbering section.
#include <gtest/gtest.h>

#include "Velmora/simclient/ContactManager.h"

#include <string>

#include "Velmora/simclient/ContactTrack.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Exercises number handing per letter, the mount tables, the shared tracker channels, the save
// section and the renumbering of tracks. Each test builds its own manager with the default
// constructor and shares nothing with the others. Tables are reached through GetNumberTable, whose
// second request for a letter adds the mount table, so how often a test calls it matters. Some
// tests write platform ids straight into a table, where 0 means a free number.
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
    // Numbers 2 to 6 are still held, so the search steps from 1 over them to 7.
    EXPECT_EQ(m.AssignNumber('S', 2, 6001), 7);
}

// Asking for the letter's table twice is what stands for two units here: the first request leaves
// one shared set of numbers, the second splits them by mount.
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
    // The number was recorded against mount 7, so mount 8 gets 0 for the same platform.
    EXPECT_EQ(m.FindNumber('T', 8, 43), 0);
    EXPECT_NE(m.AssignNumber('T', 8, 43), viaSeven) << "the same platform, a second number";
}

TEST(ContactNumbers, ThePlatformsLowestNumberIsFound)
{
    ContactManager m;
    auto& table = *m.GetNumberTable('E');
    // The higher number is written first, so the result must come from the search order and not
    // from the order of entry.
    table[17] = 9;
    table[4] = 9;
    EXPECT_EQ(m.FindNumber('E', 3, 9), 4);
    EXPECT_EQ(m.FindNumber('E', 3, 10), 0);
    EXPECT_EQ(m.FindNumber('Q', 3, 9), 0) << "a letter without table";
}

// The count goes in as a wish and comes back as what was given: 250 + 10 is cut to the 6 channels
// 250 to 255. A negative start gives nothing at all, and the pointer is null whenever the count
// comes back 0.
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
    // The second request makes a mount table, so the section under test holds one for S.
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
    // Comparing the bytes of a second save covers the whole section without naming each field.
    EXPECT_EQ(again.Bytes(), out.Bytes());
    EXPECT_EQ(back.FindNumber('S', 2, 77), 1);
    // Every shortened stream must fail to load, from the empty one at cut 0 onwards in steps of 97
    // bytes. The full length is left out because it would succeed.
    for (size_t cut = 0; cut < out.Bytes().size(); cut += 97) {
        ContactManager c;
        MemorySaveStream part(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(cut)));
        EXPECT_FALSE(c.Load(part)) << cut;
    }
}

} // namespace

namespace {

// The motion-analysis station merges two tracks in turn, each under the next free merged number.
TEST(ContactNumbers, ARenumberedTrackTakesItsNumberAndFreesTheOld)
{
    ContactManager m;
    const uint8_t s1 = m.AssignNumber('S', 2, 150), s2 = m.AssignNumber('S', 2, 110);
    // The manager takes the track in AddTrack, so the raw pointers are only borrowed and nothing
    // here deletes them.
    auto track = [&m](uint8_t number, int32_t entity) {
        auto* t = new ContactTrack(&m);
        t->letter = 'S';
        t->number = number;
        t->entityId = entity;
        m.AddTrack(t);
        return t;
    };
    ContactTrack* first = track(s1, 150);
    ContactTrack* second = track(s2, 110);
    const uint8_t m1 = m.NextMergedNumber();
    first->Rekey(ContactManager::kMergedLetter, m1);
    const uint8_t m2 = m.NextMergedNumber();
    EXPECT_NE(m2, m1) << "the first merge's number is taken";
    second->Rekey(ContactManager::kMergedLetter, m2);
    EXPECT_EQ(m.FindTrack(ContactManager::kMergedLetter, m1), first);
    EXPECT_EQ(m.FindTrack(ContactManager::kMergedLetter, m2), second);
    EXPECT_EQ(m.FindTrack('S', s1), nullptr) << "not found under its old key";
    EXPECT_EQ((*m.GetNumberTable('S'))[s1], 0) << "the old number is free again";
    EXPECT_EQ(std::string(first->GetLabel()).substr(0, 3), "M0" + std::to_string(m1));
    ContactTrack* third = track(m.AssignNumber('S', 2, 120), 120);
    // The refused request must leave both sides alone: the third track keeps its letter, and the
    // first keeps both its key and its table entry.
    third->Rekey(ContactManager::kMergedLetter, m1);
    EXPECT_EQ(third->letter, 'S') << "a designation another track holds is refused";
    EXPECT_EQ(m.FindTrack(ContactManager::kMergedLetter, m1), first);
    EXPECT_NE((*m.GetNumberTable(ContactManager::kMergedLetter))[m1], 0);
}

} // namespace
