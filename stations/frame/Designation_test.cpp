// Contact designations as the stations show them, and which one a sonar tracker's read-out takes.
#include <gtest/gtest.h>

#include <vector>

#include "stations/frame/Designation.h"

namespace {

// The number is padded to two digits but not cut when longer, so 9 gives "09" and 123456 keeps all
// six digits. The letter is printed as it comes: the character after Z is "[".
TEST(ContactDesignation, ALetterAndAtLeastTwoDigits)
{
    struct Case {
        int32_t letter, number;
        const char* shown;
    } cases[] = {{'S', 0, "S00"}, {'S', 9, "S09"}, {'S', 10, "S10"}, {'M', 99, "M99"}, {'M', 100, "M100"},
                 {'Z' + 1, 7, "[07"}, {'A', 123456, "A123456"}};
    for (const Case& c : cases)
        EXPECT_EQ(ContactDesignation(c.letter, c.number), c.shown) << c.letter << " " << c.number;
}

// A contact list of one contact or none. It does not own the track, which must outlive it.
struct OneContact final : ContactListInterface {
    ContactTrackInterface* track = nullptr;
    int32_t ContactCount() const override { return track ? 1 : 0; }
    ContactTrackInterface* ContactAt(int32_t index) override { return index == 0 ? track : nullptr; }
    ContactTrackInterface* FindContact(uint8_t letter, uint8_t number) override
    {
        // The contact is filed under S 4 but calls itself M 12, so the result tells whether the
        // key or the contact's own designation was used.
        return track && letter == 'S' && number == 4 ? track : nullptr;
    }
};

struct Renumbered final : ContactTrackInterface {
    uint8_t Letter() const override { return 'M'; }
    uint8_t Number() const override { return 12; }
    int32_t EntityId() const override { return 0; }
    int32_t Alliance() const override { return 0; }
    int32_t PlatformType() const override { return 0; }
    bool HasSolution() const override { return false; }
    double FirstDetectionTime() const override { return 0; }
    void ClassifyAs(int32_t, int32_t, int32_t) override {}
    void MergeContact(ContactTrackInterface&) override {}
    void SetSolution(double, double, double, double, double, double, double, double) override {}
    void MarkEntity() override {}
    void Drop(double, bool) override {}
    void ReleaseChannels() override {}
    int16_t StationFlags() const override { return 0; }
    void SetStationFlags(int16_t) override {}
};

// The overrides do nothing, since TrackerDesignation reads only the tracker's fields.
struct Tracker final : SensorTracker {
    void Assign(int32_t, double, double, double, int32_t) override {}
    void SetSize(int32_t) override {}
};

// The rows follow the order of the choices: a contact found by the key, the key itself, then the
// tracker's number. For the last, 27 % 26 is 1 and gives B. For -1 the remainder is -1, and adding
// 26 makes 25, which is Z; the number keeps its sign, and "-1" already fills two places.
TEST(TrackerDesignation, TheContactsOwnElseTheKeyElseTheTrackers)
{
    Renumbered merged;
    OneContact contacts;
    contacts.track = &merged;
    struct Case {
        uint8_t slot, number;
        int32_t trackerNumber;
        bool withContacts;
        const char* shown;
    } cases[] = {
        {'S', 4, 3, true, "M12"},   // the contacts know the key: their designation
        {'S', 4, 3, false, "S04"},  // no contacts: the key
        {'S', 5, 3, true, "S05"},   // a key the contacts do not know
        {0, 0, 3, true, "D03"},     // no key: the tracker's own letter and number
        {0, 0, 27, true, "B27"},
        {0, 0, -1, true, "Z-1"},
    };
    for (const Case& c : cases) {
        Tracker t;
        t.TrackSlot = c.slot;
        t.TrackNumber = c.number;
        t.TrackerNumber = c.trackerNumber;
        EXPECT_EQ(TrackerDesignation(t, c.withContacts ? &contacts : nullptr), c.shown) << c.shown;
    }
}

} // namespace
