// Contact tracks and their routing: samples and their windows, merge and split, labels, numbers,
// drops and the contacts' save section.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Velmora/simclient/ContactManager.h"
#include "platform/FileIO.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// A small world: the own ship at the origin with a passive array 'S' on mount 2, a second 'S'
// array on mount 7, a radar 'R' on mount 5, ESM 'E' on mount 3; platforms 900-999 exist.
struct ContactsFixture {
    // The clock that gameTime reads through the captured pointer, so setting it moves the
    // manager's present at once. A dead-reckoned position depends on it, as when the solution test
    // sets 160 before it asks for GetX.
    double now = 0;
    // Station messages in the order sent. The tests expect 15626 once for each new contact, and
    // 15627 when one is dropped or when a platform's contacts turn to a gone id.
    std::vector<int32_t> messages;
    // Just the last argument of crewVoice is kept, which the tests expect to be the new contact's
    // number.
    std::vector<int32_t> voices;
    // Labels are stored as string copies, so they can be compared after the object itself has left
    // the manager.
    std::vector<std::string> removed;
    std::set<int32_t> sunk; // platforms whose damage reached 100
    // The callbacks capture this fixture by pointer and read its fields at the time of the call.
    // The fixture must therefore outlive the manager built on this world and must stay at the same
    // address.
    ContactWorld World()
    {
        ContactWorld w;
        // Mounts 2 and 7 share the letter S, which lets a test report one platform from two arrays
        // of one letter. Mounts not listed return false, and the tests use 9, 15 and -1 as mounts
        // without a sensor.
        w.sensor = [](int32_t mount, int32_t, double, ContactSensorInfo& out) {
            switch (mount) {
            case 2: out = {'S', 7, 0, 0, -50, 0, "Bow array"}; return true;
            case 7: out = {'S', 7, 0, -40, -50, 0, "Flank array"}; return true;
            case 5: out = {'R', 8, 0, 0, 10, 0, "Radar"}; return true;
            case 3: out = {'E', 3, 0, 0, 10, 0, "ESM"}; return true;
            default: return false;
            }
        };
        w.entity = [this](int32_t id, double, ContactEntityInfo& out) {
            // An id outside the range leaves the output untouched and returns false. Ids such as
            // 5001, which fill the number tables below, are thus no platforms of this world.
            if (id < 900 || id > 999)
                return false;
            out.identity.entityId = id;
            // Looked up again on each call, so inserting an id into the set changes the very next
            // answer about that platform.
            out.gone = sunk.count(id) != 0;
            out.identity.side = 1;
            out.identity.state = 0;
            out.x = 1000;
            out.y = 1000;
            return true;
        };
        w.gameTime = [this] { return now; };
        w.stationMessage = [this](int32_t m) { messages.push_back(m); };
        w.crewVoice = [this](int, int, int32_t, int32_t n) { voices.push_back(n); };
        w.objectRemoved = [this](TacticalObject& o) { removed.push_back(o.GetLabel()); };
        return w;
    }
};

// Signal, course and speed are fixed since the tests built on this vary only time, mount,
// platform, bearing and range. The letter stays S even for the radar mount when the caller gives
// none, yet the contact is then found under R: the letter that numbers a contact comes from the
// world's sensor, not from the report.
DetectionReport ContactDetection(double t, int32_t mount, int32_t id, double bearing, double range = 0, uint8_t letter = 'S')
{
    DetectionReport d;
    d.time = t;
    d.mount = mount;
    d.contactId = id;
    d.signal = 40;
    d.bearing = bearing;
    d.range = range;
    d.course = 90;
    d.speed = 12;
    d.letter = letter;
    return d;
}

class ContactTest : public ::testing::Test, public ContactsFixture {
protected:
    // The fixture base is built before this member and destroyed after it, so the pointer captured
    // in the callbacks refers to a live clock and live lists for as long as the manager exists.
    ContactManager m{World()};
    // Moves the clock to the detection's time, reports it, and finds the contact by the number
    // written back into n. The lookup knows only the letters R (mount 5) and S (the rest), so a
    // detection on the ESM mount has to be reported directly, as the sunk platform test does.
    ContactTrack* Report(double t, int32_t mount, int32_t id, double bearing, double range = 0)
    {
        uint8_t n = 0;
        now = t;
        m.ReportDetection(ContactDetection(t, mount, id, bearing, range), n);
        return m.FindTrack(mount == 5 ? 'R' : 'S', n);
    }
};

// Windows start at multiples of 120 s, not at the first detection: 250 falls into the window from
// 240 to 360. That is why 359 still folds in, although a window counted from 250 would have run on
// to 370 and taken 360 as well.
TEST_F(ContactTest, APassiveSampleCoversItsTwoMinuteWindow)
{
    ContactTrack* c = Report(250, 2, 901, 40);
    ASSERT_NE(c, nullptr);
    // A reference to the contact's list for mount 2, so the sizes read below follow the later
    // reports without another lookup.
    const auto& slot = c->slots[2];
    ASSERT_EQ(slot.size(), 1u);
    EXPECT_EQ(slot.front().windowStart, 240);
    EXPECT_EQ(slot.front().passive, 1);
    Report(359, 2, 901, 42);
    ASSERT_EQ(slot.size(), 1u) << "119 s after the window opened: folded in";
    // The count holds the detections folded in after the first one, so two detections give 1, and
    // the bearing is their mean: (40 + 42) / 2 = 41.
    EXPECT_EQ(slot.front().count, 1);
    EXPECT_DOUBLE_EQ(slot.front().bearing, 41);
    EXPECT_EQ(slot.front().time, 359);
    Report(360, 2, 901, 44);
    ASSERT_EQ(slot.size(), 2u) << "120 s: a new sample, in front";
    EXPECT_EQ(slot.front().windowStart, 360);
    // The contact keeps the time of the first detection itself, not the 240 at which its window
    // starts.
    EXPECT_EQ(c->firstDetection, 250);
}

// The detection must look through the samples of the slot for an open window, and not only at the
// front one. At 1000 the front sample's window, which opened at 120, is long closed, while the one
// at the back runs from 960 to 1080.
TEST_F(ContactTest, AWindowStillOpenBehindClosedOnesTakesTheDetection)
{
    ContactTrack* c = Report(0, 2, 901, 40);
    Report(200, 2, 901, 40);
    ASSERT_NE(c, nullptr);
    auto& slot = c->slots[2];
    ASSERT_EQ(slot.size(), 2u);
    // Put at the back, as a merge may: the slot's newest window is no longer its first sample's.
    ContactSample open;
    // The sample is filled in by hand as a detection at 970 would leave it: the window start is
    // 960 (8 times 120), and the number is the contact's own.
    open.time = 970;
    open.windowStart = 960;
    open.number = c->number;
    open.bearing = 50;
    open.passive = 1;
    slot.push_back(open);
    // The detection is 40 s into the window that opened at 960, so it folds in at the back: (50 +
    // 60) / 2 = 55.
    Report(1000, 2, 901, 60);
    ASSERT_EQ(slot.size(), 3u) << "folded into the open window, not a sample of its own";
    EXPECT_EQ(slot.back().count, 1);
    EXPECT_DOUBLE_EQ(slot.back().bearing, 55);
    // 1080 is exactly 960 + 120. The end of a window does not belong to it, so a new sample goes
    // in front.
    Report(1080, 2, 901, 60);
    EXPECT_EQ(slot.size(), 4u) << "that window closed at 1080";
    EXPECT_EQ(slot.front().windowStart, 1080);
}

// For the radar the window start is the detection time itself, 11 and not 0, so two detections a
// second apart stay two samples.
TEST_F(ContactTest, AnOtherSensorStartsASamplePerDetection)
{
    ContactTrack* c = Report(10, 5, 902, 100, 5000);
    Report(11, 5, 902, 101, 5000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->slots[5].size(), 2u);
    EXPECT_EQ(c->slots[5].front().windowStart, 11);
    EXPECT_EQ(c->slots[5].front().passive, 0);
}

// A plain mean of 350 and 10 would be 180, the opposite direction. The fold has to take the middle
// of the shorter arc: 340 and 30 lie 50 degrees apart across north, so the mean is 340 + 25 = 365,
// which is 5. The check is near 0, so a result close to 360 would fail as well.
TEST_F(ContactTest, BearingsAverageAcrossNorth)
{
    const struct {
        double first, second, mean;
    } cases[] = {{350, 10, 0}, {10, 350, 0}, {340, 30, 5}, {90, 270, 180}, {100, 120, 110}, {359, 1, 0}};
    // A platform keeps its contact, and the cases use the same times, so reusing one id would fold
    // the second case into the first one's sample. Each case therefore gets a new platform.
    int32_t id = 910;
    for (const auto& c : cases) {
        // 1000 and 1001 both lie in the window that opened at 960, so the pair folds into one
        // sample.
        ContactTrack* t = Report(1000, 2, id, c.first);
        Report(1001, 2, id, c.second);
        ASSERT_EQ(t->slots[2].size(), 1u);
        EXPECT_NEAR(t->slots[2].front().bearing, c.mean, 1e-9) << c.first << " and " << c.second;
        ++id;
    }
}

// A range of 0 stands for a detection without range. It must neither pull the mean towards zero
// nor move the point computed from an earlier range.
TEST_F(ContactTest, ADetectionWithoutRangeKeepsTheSamplesRangeAndPoint)
{
    ContactTrack* c = Report(0, 2, 903, 90, 2000);
    // The three detections fall into the window from 0 to 120, so this reference goes on showing
    // the one sample as they are folded in. The point lies due east of the own ship: bearing 90 at
    // 2000 gives x = 2000 and y = 0.
    const ContactSample& s = c->slots[2].front();
    EXPECT_NEAR(s.pointX, 2000, 1e-6);
    EXPECT_NEAR(s.pointY, 0, 1e-6);
    Report(5, 2, 903, 90, 0);
    EXPECT_EQ(s.range, 2000);
    EXPECT_NEAR(s.pointX, 2000, 1e-6);
    Report(6, 2, 903, 90, 4000);
    // The new range is weighted against the two detections before it, including the one that
    // brought no range: (4000 + 2 * 2000) / 3 is about 2666.7.
    EXPECT_EQ(s.range, (4000 + 2 * 2000) / 3.0);
}

// Four hours are 14400 s. At 14400.5 the sample from 0 is 14400.5 s old and past the limit, while
// the one from 1 is 14399.5 s old and stays, which leaves it and the new one.
TEST_F(ContactTest, SamplesOlderThanFourHoursGoOnePerDetection)
{
    Report(0, 5, 904, 10, 100);
    Report(1, 5, 904, 10, 100);
    ContactTrack* c = Report(14400.5, 5, 904, 10, 100);
    EXPECT_EQ(c->slots[5].size(), 2u) << "the oldest of three went";
}

// Numbers move forward from a counter for the letter, not to the lowest free number. After S01 is
// dropped its number is free, yet the same platform comes back as S03, so a freed label is not
// handed straight to another contact.
TEST_F(ContactTest, NumbersLabelsAndMessages)
{
    ContactTrack* a = Report(0, 2, 920, 10);
    ContactTrack* b = Report(0, 2, 921, 20);
    EXPECT_STREQ(a->GetLabel(), "S01");
    EXPECT_STREQ(b->GetLabel(), "S02");
    EXPECT_EQ(Report(1, 2, 920, 11), a) << "the platform keeps its contact";
    EXPECT_EQ(m.Contacts().size(), 2u);
    // Two messages for three reports: the repeated detection of 920 folded into its contact and
    // sent none.
    EXPECT_EQ(messages, (std::vector<int32_t>{15626, 15626}));
    EXPECT_EQ(voices, (std::vector<int32_t>{1, 2})) << "passive sonar reports each new contact";
    EXPECT_EQ(a->MapKind(), TacticalObject::kContact);
    // The number goes free with the contact; the next number still moves on.
    m.DropTrack(*a);
    // The removal callback still sees the old label while the contact is being dropped.
    EXPECT_EQ(removed, std::vector<std::string>{"S01"});
    EXPECT_EQ(messages.back(), 15627);
    // 0 is the answer for a platform that holds no number, so numbers start at 1.
    EXPECT_EQ(m.FindNumber('S', 2, 920), 0);
    EXPECT_STREQ(Report(2, 2, 920, 12)->GetLabel(), "S03");

    // A contact without a manager can still build its label, with the number padded to two digits.
    ContactTrack r(nullptr);
    r.letter = 'R';
    r.number = 7;
    EXPECT_STREQ(r.GetLabel(), "R07");
}

// The counter is brought to 99 by handing out 1 to 98, and the table entries are then cleared.
// With the low numbers free, S99 shows that the counter decides, and S01 shows it wrapping round,
// since labels have two digits.
TEST_F(ContactTest, NumberNinetyNineIsFollowedByOne)
{
    m.GetNumberTable('S');
    for (int n = 1; n <= 98; ++n)
        m.AssignNumber('S', 2, 5000 + n);
    // The table is indexed by number and holds the platform id; 0 marks a free number.
    for (int n = 1; n <= 98; ++n)
        (*m.GetNumberTable('S'))[static_cast<size_t>(n)] = 0;
    EXPECT_STREQ(Report(0, 2, 930, 1)->GetLabel(), "S99");
    EXPECT_STREQ(Report(0, 2, 931, 1)->GetLabel(), "S01");
}

// The higher entry is written first, so the result rests on the search running upwards from the
// low numbers and not on the order of writing. No contact exists for the number yet; the report
// makes it under the number found.
TEST_F(ContactTest, APlatformHoldingTwoNumbersIsFoundByTheLower)
{
    auto& table = *m.GetNumberTable('S');
    table[17] = 940;
    table[4] = 940;
    ContactTrack* c = Report(0, 2, 940, 1);
    EXPECT_STREQ(c->GetLabel(), "S04");
}

// A number belongs to a platform together with a mount. The mount table, indexed by the same
// number, tells the bow array's contact of platform 950 from the flank array's.
TEST_F(ContactTest, TwoMountsOfOneLetterNumberTheSamePlatformTwice)
{
    m.GetNumberTable('S');
    m.GetNumberTable('S');
    ASSERT_NE(m.MountTable('S'), nullptr);
    ContactTrack* bow = Report(0, 2, 950, 1);
    ContactTrack* flank = Report(0, 7, 950, 1);
    EXPECT_NE(bow, flank);
    EXPECT_EQ((*m.MountTable('S'))[bow->number], 2);
    EXPECT_EQ((*m.MountTable('S'))[flank->number], 7);
}

// Filler platforms take 1, 2 and 4 to 10, so 960 becomes S03 and 961 becomes S11. The gap makes a
// mix-up of numbers and list positions show. The detections at 100, 130, 400 and 600 fall into the
// windows of 0, 120, 360 and 600, which gives each contact two samples.
TEST_F(ContactTest, MergeThenSplitGivesBackBothContacts)
{
    m.GetNumberTable('S')->at(3) = 0;
    for (int n = 1; n <= 2; ++n)
        m.AssignNumber('S', 2, 5000 + n);
    ContactTrack* s03 = Report(100, 2, 960, 30);
    for (int n = 4; n <= 10; ++n)
        m.AssignNumber('S', 2, 5000 + n);
    ContactTrack* s11 = Report(130, 2, 961, 31);
    Report(400, 2, 961, 33);
    Report(600, 2, 960, 32);
    ASSERT_STREQ(s03->GetLabel(), "S03");
    ASSERT_STREQ(s11->GetLabel(), "S11");
    // As the motion-analysis station merges: into one, then letter M and a number of its own.
    s03->Merge(*s11);
    // The new letter and number are set after the merge, when the identities already hold S03 and
    // S11. Set before it, the contact's own identity could no longer be trusted to be S03, which
    // the split needs to restore it.
    s03->letter = 'M';
    s03->number = m.NextMergedNumber();
    m.DropTrack(*s11, true);
    // Two samples of its own and two taken over from S11, all in the slot of mount 2.
    EXPECT_EQ(s03->slots[2].size(), 4u);
    ASSERT_EQ(s03->identities.size(), 2u);
    EXPECT_EQ(m.FindTrack('S', 11), s03) << "found through its identities";
    EXPECT_EQ(m.FindTrackByEntity(961), s03);

    m.SplitTrack(*s03);
    ASSERT_EQ(m.Contacts().size(), 2u);
    // Both contacts are looked up afresh after the split: s11 was dropped earlier, and the merged
    // contact M01 is no longer to be found.
    ContactTrack* a = m.FindTrack('S', 3);
    ContactTrack* b = m.FindTrack('S', 11);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(m.FindTrack('M', 1), nullptr);
    EXPECT_EQ(a->entityId, 960);
    EXPECT_EQ(b->entityId, 961);
    // The samples go back to the contact that heard them: 100 and 600 to S03, 130 and 400 to S11.
    ASSERT_EQ(a->slots[2].size(), 2u);
    ASSERT_EQ(b->slots[2].size(), 2u);
    EXPECT_EQ(a->slots[2].front().time, 600) << "newest first";
    EXPECT_EQ(b->slots[2].front().time, 400);
}

// A sinking platform stays on the map but is no target: its contacts hold its id negative, and
// detections of her while she sinks neither bring her back nor make a listed contact.
TEST_F(ContactTest, ASunkPlatformsContactsHoldItsIdNegative)
{
    // Contacts a and r are of the same platform under the letters S and R, while b is a live
    // bystander that must not change.
    ContactTrack* a = Report(0, 2, 920, 10);
    ContactTrack* b = Report(0, 2, 921, 20);
    ContactTrack* r = Report(0, 5, 920, 12, 3000);
    ASSERT_TRUE(a && b && r);
    ASSERT_NE(a, r);
    messages.clear();
    // Two steps are needed here: the set makes the world answer that the platform is gone, which
    // later detections look up, and MarkPlatformGone turns the ids in the contacts that exist
    // already.
    sunk.insert(920);
    m.MarkPlatformGone(920);
    EXPECT_EQ(a->EntityId(), -920);
    EXPECT_EQ(r->EntityId(), -920) << "every sensor's contact of her";
    EXPECT_EQ(b->EntityId(), 921);
    EXPECT_EQ(messages, std::vector<int32_t>{15627}) << "the stations rebuild their lists once";
    // A platform already marked, the id 0 and a negative id must all do nothing. In particular
    // -921 must not be taken for 921, whose contact is alive.
    m.MarkPlatformGone(920);
    m.MarkPlatformGone(0);
    m.MarkPlatformGone(-921);
    EXPECT_EQ(messages, std::vector<int32_t>{15627}) << "nothing more changed";
    EXPECT_EQ(b->EntityId(), 921);

    // Either sign of a gone platform's id finds its contact. Two contacts hold her, and the one
    // made first is returned.
    EXPECT_EQ(m.FindTrackByEntity(920), a) << "a mark on her finds her contact";
    EXPECT_EQ(m.FindTrackByEntity(-920), a);
    EXPECT_EQ(m.FindTrackByEntity(-921), nullptr) << "only a gone platform's contact answers a negative id";
    EXPECT_EQ(Report(5, 2, 920, 11), a) << "heard again: the same contact";
    EXPECT_EQ(a->EntityId(), -920);
    EXPECT_EQ(m.Contacts().size(), 3u);
    // A sensor that had no contact of her makes one, already gone.
    uint8_t n = 0;
    // Reported directly because the helper would look for the ESM's contact under S.
    now = 6;
    m.ReportDetection(ContactDetection(6, 3, 920, 10, 0, 'E'), n);
    ContactTrack* e = m.FindTrack('E', n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->EntityId(), -920);
    EXPECT_EQ(Report(7, 2, 922, 40)->EntityId(), 922) << "others are made as before";
}

// The gone mark applies to one identity of a merged contact at a time. The contact's own id turns
// negative only when the platform it follows goes; the set of sunk platforms stays empty here, so
// the change comes from MarkPlatformGone alone.
TEST_F(ContactTest, ASunkPlatformMergedIntoAContactGoesOnlyFromItsIdentity)
{
    ContactTrack* s1 = Report(0, 2, 960, 30);
    ContactTrack* s2 = Report(0, 2, 961, 31);
    s1->Merge(*s2);
    m.NoteIdentities();
    m.DropTrack(*s2, true);
    messages.clear();
    m.MarkPlatformGone(961);
    EXPECT_EQ(s1->EntityId(), 960) << "the contact still follows a live platform";
    ASSERT_EQ(s1->MergedCount(), 2);
    // The contact's own identity comes first and the merged one after it.
    EXPECT_EQ(s1->MergedEntityId(0), 960);
    EXPECT_EQ(s1->MergedEntityId(1), -961);
    EXPECT_EQ(m.FindTrackByEntity(961), s1) << "still the contact of her";
    EXPECT_EQ(messages, std::vector<int32_t>{15627});
    m.MarkPlatformGone(960);
    EXPECT_EQ(s1->EntityId(), -960);
    EXPECT_EQ(s1->MergedEntityId(0), -960);
}

// The source has nothing left in its radar slot, so the merge finds no samples to move there, but
// its identity must still come over. Slot 15 is left out of the merge: its sample stays with the
// source.
TEST_F(ContactTest, MergingWithoutSamplesMovesOnlyIdentitiesAndTheLinkSlotStays)
{
    ContactTrack* a = Report(0, 2, 970, 1);
    ContactTrack* b = Report(0, 5, 971, 1, 100);
    b->slots[15].push_back(ContactSample{});
    b->slots[5].clear();
    a->Merge(*b);
    EXPECT_EQ(a->identities.size(), 2u);
    EXPECT_EQ(b->slots[15].size(), 1u);
    EXPECT_TRUE(a->slots[15].empty());
    EXPECT_EQ(a->slots[2].size(), 1u);
}

// A contact that has only bearings counts as deleted until SetSolution gives it a position.
TEST_F(ContactTest, AContactWithoutSolutionIsDeletedAndDeadReckonsWithOne)
{
    ContactTrack* c = Report(0, 2, 980, 1);
    EXPECT_TRUE(c->IsDeleted());
    // The solution holds for time 100, with course 90 and speed 10 knots as the last two
    // arguments.
    c->SetSolution(100, 1000, 2000, -50, 0, 0, 90, 10);
    EXPECT_FALSE(c->IsDeleted());
    now = 160;
    // A knot is taken as 2000 yards an hour, which is 1828.8 / 3600 = 0.508 m/s. In 60 s at 10
    // knots the contact runs 304.8 m east, to x = 1304.8, and y stays as it was.
    EXPECT_NEAR(c->GetX(), 1000 + 60 * 10 * 2000 * 0.9144 / 3600, 1e-6);
    EXPECT_NEAR(c->GetY(), 2000, 1e-6);
    int newest = -1;
    EXPECT_EQ(c->NewestSample(&newest), &c->slots[2].front());
    EXPECT_EQ(newest, 2);
}

// Cells are 16 units wide and high. The alliance picks the column and the type the row, and
// several values may share a cell line: alliances 0 and 4 both use column 2, types 2 and 14 both
// use row 2.
TEST_F(ContactTest, SymbolCellsByTypeAndAlliance)
{
    ContactTrack c(&m);
    const struct {
        int32_t type, alliance, column, row;
    } cases[] = {{0, 3, 3, 10}, {1, 1, 0, 0}, {2, 2, 1, 2}, {3, 0, 2, 1}, {8, 4, 2, 9}, {14, 3, 3, 2}};
    for (const auto& k : cases) {
        c.platformType = k.type;
        c.alliance = k.alliance;
        c.UpdateSymbol();
        EXPECT_EQ(c.SymbolColumn(), k.column * 16) << k.type << "/" << k.alliance;
        EXPECT_EQ(c.SymbolRow(), k.row * 16) << k.type << "/" << k.alliance;
    }
}

// Platform 990 exists in this world, so the missing sensor on mount 9 is the one reason for the
// refusal. The caller's number stays 0.
TEST_F(ContactTest, NoSensorOnTheMountMakesNothing)
{
    uint8_t n = 0;
    m.ReportDetection(ContactDetection(0, 9, 990, 1), n);
    EXPECT_TRUE(m.Contacts().empty());
    EXPECT_EQ(n, 0);
}

// The localisation at 31 s falls into the same window as the detection at 30 s, so it folds into
// that sample.
TEST_F(ContactTest, ALocalisationGivesTheTrackersContactItsRange)
{
    now = 30;
    Report(30, 2, 905, 40);
    uint8_t number = 0, letter = 0;
    ASSERT_TRUE(m.Localise(31, 2, &number, &letter, 905, 41, 6000));
    EXPECT_EQ(letter, 'S');
    ContactTrack* c = m.FindTrack('S', number);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(m.Contacts().size(), 1u) << "the contact the platform already had";
    int slot = -1;
    const ContactSample* newest = c->NewestSample(&slot);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(slot, 2);
    // The first detection had no range, so 6000 is taken as it is. A mean with the missing range
    // counted as 0 would give 3000.
    EXPECT_DOUBLE_EQ(newest->range, 6000);
    // A platform without a contact yet gets one, numbered into the tracker's bytes.
    uint8_t fresh = 0, freshLetter = 0;
    // The bytes start at 0 and receive the new contact's number, which must differ from the one
    // platform 905 holds.
    ASSERT_TRUE(m.Localise(32, 2, &fresh, &freshLetter, 906, 300, 4500));
    EXPECT_NE(fresh, number);
    ASSERT_NE(m.FindTrack('S', fresh), nullptr);
    EXPECT_EQ(m.FindTrack('S', fresh)->entityId, 906);
}

// Refused are platform 0, a range that is zero, negative, infinite or not a number, a bearing that
// is not a number, and a mount without a sensor. Infinity has a case of its own because it would
// pass a plain test for a range above zero.
TEST_F(ContactTest, ALocalisationWithoutPlatformRangeOrSensorFoldsNothingIn)
{
    const struct {
        int32_t mount, key;
        double bearing, range;
    } cases[] = {{2, 0, 40, 5000},   {2, 905, 40, 0},        {2, 905, 40, -1},        {2, 905, NAN, 5000},
                 {2, 905, 40, NAN},  {2, 905, 40, INFINITY}, {9, 905, 40, 5000},      {15, 905, 40, 5000},
                 {-1, 905, 40, 5000}};
    for (const auto& c : cases) {
        uint8_t number = 0, letter = 0;
        EXPECT_FALSE(m.Localise(10, c.mount, &number, &letter, c.key, c.bearing, c.range))
            << c.mount << " " << c.key << " " << c.bearing << " " << c.range;
        // A refusal leaves the tracker's number byte as it was.
        EXPECT_EQ(number, 0);
    }
    EXPECT_TRUE(m.Contacts().empty());
    // The remaining arguments are good ones, so the null pointers alone cause this refusal.
    EXPECT_FALSE(m.Localise(10, 2, nullptr, nullptr, 905, 40, 5000));
}

// The read-out's figures: the samples against the solution, the bearing's drift as the own
// ship and the contact run on, and the sensors by name.
class ContactFiguresTest : public ::testing::Test, public ContactsFixture {
protected:
    // Read by the position callback at the time of the call, so a test can change the own ship's
    // speed between cases on the same manager.
    double ownEast = 0; // the own ship runs east from the origin at this many m/s
    // The base world has no own position. It is added here before the world is handed to the
    // manager, and the manager is declared after the speed that the callback reads.
    ContactManager m{[this] {
        ContactWorld w = World();
        w.ownPosition = [this](double t, double& x, double& y) {
            x = ownEast * t;
            y = 0;
            return true;
        };
        return w;
    }()};
    ContactTrack* Heard(double t, int32_t id, double bearing)
    {
        uint8_t n = 0;
        now = t;
        m.ReportDetection(ContactDetection(t, 2, id, bearing), n);
        return m.FindTrack('S', n);
    }
};

// The expected figures are the mean signed miss as a percentage of 180 degrees, cut to a whole
// number. For 50 degrees that is 27.8, so 27; for 350 against 10 the miss is 20 across north,
// 11.1, so 11. Misses of 15 to either side cancel. Against the fixed point, 45 and 26.57 average
// 35.78, which is 19.9, so 19.
TEST_F(ContactFiguresTest, SolutionErrorAveragesTheSamplesOffTheSolution)
{
    // A speed of east10 / 4 on course 270 is 2.5 m/s westward. From x = 0 at 400 the contact runs
    // back to x = 500 at 200 and x = 1000 at 0, which gives exactly the bearings 26.57 and 45 of
    // the samples.
    const double east10 = 10 / kKnotsToMetresPerSecond; // knots for 10 m/s
    const double kHalf = std::atan(0.5) * kNavRadToDeg;  // (500, 1000) from the origin
    const struct {
        std::vector<double> bearings; // samples 200 s apart from t = 0, the sensor at the origin
        double x, y, course, speed;   // the solution at t = 400
        int32_t error;
    } cases[] = {
        {{45, 45}, 1000, 1000, 0, 0, 0},
        {{40, 40, 40}, 1000, 0, 0, 0, 27},          // 50 degrees off
        {{30, 60}, 1000, 1000, 0, 0, 0},            // off both ways: the mean cancels
        {{350}, 1000 * std::sin(10 * kNavDegToRad), 1000 * std::cos(10 * kNavDegToRad), 0, 0, 11},
        {{45, kHalf}, 0, 1000, 270, east10 / 4, 0}, // dead-reckoned back to each sample
        {{45, kHalf}, 0, 1000, 0, 0, 19},           // the same bearings against a fixed point
        {{}, 1000, 0, 0, 0, 0},                     // no samples, no error
    };
    int32_t id = 900;
    for (const auto& c : cases) {
        ContactTrack* t = nullptr;
        // The detections lie 200 s apart, more than a window, so each keeps a sample of its own
        // instead of being averaged into the one before.
        for (size_t i = 0; i < c.bearings.size(); ++i)
            t = Heard(200.0 * static_cast<double>(i), id, c.bearings[i]);
        // A contact comes only from a detection, so the case without samples makes one and then
        // empties its slot. The error must then be 0 and not the result of a division by no
        // samples.
        if (!t) {
            t = Heard(0, id, 1);
            t->slots[2].clear();
        }
        ASSERT_NE(t, nullptr);
        t->SetSolution(400, c.x, c.y, -50, 0, 0, c.course, c.speed);
        EXPECT_EQ(t->SolutionError(), c.error) << "case of contact " << id;
        ++id;
    }
}

TEST_F(ContactFiguresTest, BearingRateFollowsTheGeometryInDegreesAMinute)
{
    const double kn10 = 10 / kKnotsToMetresPerSecond;
    const double crossing = std::atan(0.01) * kNavRadToDeg * 60; // 10 m/s across 1000 m
    const struct {
        double ownEast, course, speed, rate;
    } cases[] = {
        {0, 90, kn10, crossing},   // drawing right
        {0, 270, kn10, -crossing}, // drawing left
        {0, 0, 0, 0},              // still
        {10, 90, kn10, 0},         // running beside us
        {0, 0, kn10, 0},           // opening along the bearing
    };
    for (const auto& c : cases) {
        ownEast = c.ownEast;
        ContactTrack* t = Heard(100, 901, 0);
        // The x puts the contact due north of the own ship in every case: at 100 s a ship running
        // at 10 m/s is at 1000, and so is the contact. The solution time equals the clock, so no
        // dead reckoning comes in between.
        t->SetSolution(100, 100 * c.ownEast, 1000, -50, 0, 1000, c.course, c.speed);
        EXPECT_NEAR(t->BearingRate(), c.rate, 1e-6) << c.ownEast << " " << c.course << " " << c.speed;
    }
}

TEST_F(ContactFiguresTest, SensorsAreNamedInMountOrderAndTheLinkByName)
{
    // Starts with other text to show that the description replaces what is there, also when no
    // sensor is left to name.
    std::string text = "stale";
    ContactTrack* t = Heard(0, 902, 10);
    uint8_t n = 0;
    m.ReportDetection(ContactDetection(1, 5, 902, 10, 3000, 'R'), n);
    t->DescribeSensors(text);
    EXPECT_EQ(text, "Bow array");
    ContactTrack* both = m.FindTrack('R', n);
    // The radar's contact takes over the bow array's samples. The names still come in the order of
    // the slots, 2 before 5, and not in the order of arrival.
    both->Merge(*t);
    both->slots[15].push_back(ContactSample{});
    both->DescribeSensors(text);
    // The world has no sensor on mount 15, so the name Link does not come from the sensor
    // callback.
    EXPECT_EQ(text, "Bow array, Radar, Link");
    both->slots[2].clear();
    both->slots[5].clear();
    both->slots[15].clear();
    both->DescribeSensors(text);
    EXPECT_EQ(text, "");
}

// A classification picks a database platform: its class names the contact and its object
// type draws the symbol; the source sets the confidence.
class ContactClassifyTest : public ::testing::Test, public ContactsFixture {
protected:
    // The arrays must be declared before the manager, whose initialiser fills the entities.
    // Members are built in the order of declaration, so placed after it they would be zeroed
    // again.
    EntityRecord entities[4] = {};
    ObjectRecord objects[2] = {};
    std::vector<int32_t> marked;
    std::array<ChannelTracker, 4> channels;
    ContactManager m{[this] {
        for (int16_t i = 0; i < 4; ++i) {
            entities[i].recordNumber = static_cast<int16_t>(100 + i);
            // Records 0 and 1 share class 0 but have objects of different types, as do 2 and 3 in
            // class 1. A test can thus tell by the type whether the record or just its class was
            // used.
            entities[i].classLink = static_cast<int16_t>(i / 2); // classes 0, 0, 1, 1
            entities[i].objectIndex = static_cast<int16_t>(i % 2);
        }
        ContactWorld w = World();
        w.entityAt = [this](int32_t i) { return i >= 0 && i < 4 ? &entities[i] : nullptr; };
        w.firstOfClass = [this](int32_t c) -> const EntityRecord* {
            for (const EntityRecord& e : entities)
                if (e.classLink == c)
                    return &e;
            return nullptr;
        };
        w.objectOf = [this](const EntityRecord* e) { return &objects[e->objectIndex]; };
        w.objectType = [this](const ObjectRecord* o) { return o == &objects[0] ? 2 : 1; }; // ship, submarine
        w.className = [](const EntityRecord* e) { return e->classLink == 0 ? "frigate" : "attack boat"; };
        w.markEntity = [this](int32_t id) { marked.push_back(id); };
        // The visitor gets the fixture's own channels by reference, so what it clears can be read
        // back in the test.
        w.forEachChannel = [this](const std::function<void(SensorTracker&)>& visit) {
            for (ChannelTracker& c : channels)
                visit(c);
        };
        return w;
    }()};
};

TEST_F(ContactClassifyTest, ClassifyingSetsClassSymbolAndConfidence)
{
    // The cases run in order on one contact. The last two name no record that exists, so they must
    // keep the frigate set by the third case and change just the confidence and the source. Source
    // 1 gives confidence 2, sources 2 and 3 give 1, and 4 and 5 give 0.
    const struct {
        int32_t entity, cls, source;
        const char* name;
        int32_t type, row, confidence;
        uint16_t platformFlags; // the classified record's, which the engage-with entries carry
    } cases[] = {
        {2, -1, 1, "attack boat", 2, 2, 2, 0x41}, // the record by index (an object of type 2)
        {-1, 1, 3, "attack boat", 2, 2, 1, 0x41}, // the first of class 1 is record 2
        {1, 0, 2, "frigate", 1, 0, 1, 0x2},       // the index wins over the class
        {-1, -1, 5, "frigate", 1, 0, 0, 0x2},     // nothing named: only the confidence
        {9, -1, 4, "frigate", 1, 0, 0, 0x2},      // no such record
    };
    // Set after the manager was built, which works because the flags are read through the
    // classified record's object when needed.
    objects[0].objectFlags = 0x41;
    objects[1].objectFlags = 0x2;
    uint8_t n = 0;
    m.ReportDetection(ContactDetection(0, 2, 910, 10), n);
    ContactTrack* t = m.FindTrack('S', n);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetPlatformName(), "Unknown");
    EXPECT_EQ(t->GetPlatformFlags(), 0) << "not classified";
    for (const auto& c : cases) {
        t->ClassifyAs(c.entity, c.cls, c.source);
        EXPECT_STREQ(t->GetPlatformName(), c.name) << c.entity << "/" << c.cls;
        EXPECT_EQ(t->GetPlatformType(), c.type) << c.entity << "/" << c.cls;
        EXPECT_EQ(t->GetPlatformFlags(), c.platformFlags) << c.entity << "/" << c.cls;
        EXPECT_EQ(t->SymbolRow(), c.row * 16) << c.entity << "/" << c.cls;
        EXPECT_EQ(t->confidence, c.confidence) << c.entity << "/" << c.cls;
        EXPECT_EQ(t->classificationSource, c.source);
    }
}

// Each contact stands in the 3D world as a marker on its position block: a sphere at first, the
// classified platform's models later, a platform type's own when the classification names no
// platform; a new world gets the markers anew, and a contact that goes takes its marker along.
TEST_F(ContactClassifyTest, EveryContactHasAMarkerThatFollowsItsClassification)
{
    NullWorld first, second;
    SceneWorld* world = &first;
    // The callback captures the pointer variable by reference, so assigning to it later gives the
    // manager another world, or none.
    m.World().scene = [&world] { return world; };
    m.World().objectModels = [this](const ObjectRecord* o) {
        return o == &objects[0] ? std::array<std::string, 3>{"ship.j3d", "", "ship_far.j3d"} : std::array<std::string, 3>{};
    };
    m.World().objectLength = [](const ObjectRecord*) { return 120.0; };
    uint8_t n = 0;
    m.ReportDetection(ContactDetection(0, 2, 910, 10), n);
    ContactTrack* t = m.FindTrack('S', n);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(first.markers.empty()) << "made as the contacts move, not on a detection";
    m.UpdateMarkers();
    ASSERT_EQ(first.markers.size(), 1u);
    // These are references into the first world's entry, so the checks on the marker's state
    // further down see the values of the later updates.
    const auto& [handle, marker] = *first.markers.begin();
    EXPECT_EQ(t->sceneObject, handle) << "a camera that follows the contact follows its marker";
    EXPECT_EQ(marker.look, FirstMarkerLook());
    EXPECT_EQ(marker.block, t->markerBlock);
    ASSERT_NE(marker.state, nullptr);

    t->SetAlliance(1);
    t->SetConfidence(2);
    t->ClassifyAs(0, -1, 1); // a ship: its record's models
    m.UpdateMarkers();
    ASSERT_EQ(first.markers.size(), 1u);
    EXPECT_EQ(marker.state->alliance, 1);
    EXPECT_EQ(marker.state->confidence, 2);
    const MarkerLook ship = ClassifiedMarkerLook({"ship.j3d", "", "ship_far.j3d"}, 120, 2, false);
    EXPECT_EQ(first.markers.begin()->second.look, ship);
    m.UpdateMarkers();
    // The update before this one changed nothing, so the call must still appear just once in the
    // world's list.
    EXPECT_EQ(std::count(first.calls.begin(), first.calls.end(), "SetMarkerLook " + std::to_string(handle) + " ship.j3d"), 1)
        << "an unchanged look is not given again";

    // Taking the record's object away leaves the platform type 2 set by the classification, and
    // the look falls back to that type's default.
    t->SetObjectType(nullptr); // the player's platform type alone
    m.UpdateMarkers();
    EXPECT_EQ(first.markers.begin()->second.look, DefaultMarkerLook(2));

    world = &second;
    m.UpdateMarkers();
    ASSERT_EQ(second.markers.size(), 1u);
    EXPECT_EQ(t->sceneObject, second.markers.begin()->first);
    EXPECT_EQ(second.markers.begin()->second.look, DefaultMarkerLook(2));
    // Without a world the contact must let go of its handle, since a handle means something only
    // in the world that gave it.
    world = nullptr;
    m.UpdateMarkers();
    EXPECT_EQ(t->sceneObject, 0);
    world = &second;
    m.UpdateMarkers();
    // The second world still holds the marker from before it was taken away, and the update after
    // its return made another. The drop removes the newer one, whose handle the contact holds, so
    // one marker remains.
    t->Drop(1, false);
    EXPECT_EQ(second.markers.size(), 1u) << "the marker the contact stands in now goes with it";
    EXPECT_TRUE(second.calls.back().rfind("RemoveObject", 0) == 0);
}

// A contact without a solution stands in the 3D world where the chart draws it, at the far end
// of its bearing line, not at the line's start on the own sensor; a solution takes over.
TEST_F(ContactClassifyTest, AMarkerWithoutASolutionStandsAtTheFarEndOfTheBearingLine)
{
    uint8_t n = 0;
    m.ReportDetection(ContactDetection(0, 2, 910, 10), n);
    ContactTrack* t = m.FindTrack('S', n);
    ASSERT_NE(t, nullptr);
    BearingLine line;
    // The line runs 12000 due east from (1000, 2000), so its far end is at (13000, 2000). The two
    // ends differ in x, which shows which one the marker takes.
    line.originX = 1000;
    line.originY = 2000;
    line.bearing = 90;
    line.length = 12000;
    line.endX = 13000;
    line.endY = 2000;
    uint8_t record[TacticalObject::kExtraRecordSize];
    PackBearingLine(line, record);
    t->SetExtraRecord(record);
    m.UpdateMarkers();
    EXPECT_DOUBLE_EQ(t->markerBlock[0], 13000);
    EXPECT_DOUBLE_EQ(t->markerBlock[1], 2000);
    // The speed is 0, so the solution's position reaches the marker without any dead reckoning.
    t->SetSolution(0, 5000, 6000, 0, 45, 1000, 90, 0);
    m.UpdateMarkers();
    EXPECT_DOUBLE_EQ(t->markerBlock[0], 5000);
    EXPECT_DOUBLE_EQ(t->markerBlock[1], 6000);
}

TEST(ContactMarkers, LooksByPlatformTypeAndClassification)
{
    // The models are listed far to near, the reverse of the order in which ClassifiedMarkerLook
    // takes them, so the names of the first classified case appear turned round.
    struct Case {
        MarkerLook look;
        std::array<std::string, 3> models; // far, middle, near
        double size, secondSize, distance, pitch;
        int32_t group;
    };
    // A classified look takes half the object's length for both sizes: 70 gives 35 and 35. The
    // looks by type have a second size of twice the first. A length that is not a number gives 0,
    // so it does not reach the marker. With just a near model named, the farther two stay empty.
    const Case cases[] = {
        {FirstMarkerLook(), {"sphere.j3d", "sphere.j3d", "sphere.j3d"}, 25, 50, 150, -10, 16},
        {DefaultMarkerLook(1), {"sub_L.j3d", "sub_L.j3d", "sub_L.j3d"}, 80, 160, 150, -10, 16},
        {DefaultMarkerLook(3), {"3dplane.j3d", "3dplane.j3d", "3dplane.j3d"}, 9, 18, 150, -10, 16},
        {DefaultMarkerLook(5), {"", "", ""}, 25, 50, 150, -10, 16},
        // Near: the first name there is; middle: the second or the third; far: the third.
        {ClassifiedMarkerLook({"k7v.j3d", "k7v_m.j3d", "k7v_f.j3d"}, 70, 1, true), {"k7v_f.j3d", "k7v_m.j3d", "k7v.j3d"}, 35, 35, 30, 10, 32},
        {ClassifiedMarkerLook({"", "", "far.j3d"}, 100, 2, false), {"far.j3d", "far.j3d", "far.j3d"}, 50, 50, 150, -10, 16},
        {ClassifiedMarkerLook({"jet.j3d", "", ""}, 18, 3, false), {"", "", "jet.j3d"}, 9, 9, 150, -10, 4},
        {ClassifiedMarkerLook({"a.j3d", "", ""}, NAN, 20, false), {"", "", "a.j3d"}, 0, 0, 150, -10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.look.models, c.models) << c.models[2];
        EXPECT_EQ(c.look.size, c.size) << c.models[2];
        EXPECT_EQ(c.look.secondSize, c.secondSize) << c.models[2];
        EXPECT_EQ(c.look.offsets[0], c.distance) << c.models[2];
        EXPECT_EQ(c.look.offsets[1], c.pitch) << c.models[2];
        EXPECT_EQ(c.look.group, c.group) << c.models[2];
        EXPECT_EQ(c.look.layer, 1);
    }
}

TEST_F(ContactClassifyTest, ReleasingFreesTheChannelsOfTheKeyAndItsIdentities)
{
    auto heard = [&](int32_t id, double bearing) {
        uint8_t n = 0;
        m.ReportDetection(ContactDetection(0, 2, id, bearing), n);
        return m.FindTrack('S', n);
    };
    ContactTrack* a = heard(911, 10);
    ContactTrack* b = heard(912, 20);
    ContactTrack* other = heard(913, 30);
    ASSERT_TRUE(a && b && other);
    ASSERT_TRUE(a != b && b != other && a != other);
    a->Merge(*b);
    // The first two keys are the contact's own and that of the merged identity. The third is
    // another contact, and the fourth has the right number under another letter, so a match on the
    // number alone would free it wrongly.
    const uint8_t keys[4][2] = {{'S', a->number}, {'S', b->number}, {'S', other->number}, {'R', a->number}};
    for (size_t i = 0; i < 4; ++i) {
        channels[i].TrackSlot = keys[i][0];
        channels[i].TrackNumber = keys[i][1];
        channels[i].Held = 1;
        channels[i].Tracking = 1;
    }
    a->ReleaseChannels();
    const bool freed[4] = {true, true, false, false};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(channels[i].Held == 0, freed[i]) << i;
        EXPECT_EQ(channels[i].Tracking == 0, freed[i]) << i;
    }
}

// After the platform is gone the contact holds -914, but the mark must still go out with the
// positive id, the one the world knows.
TEST_F(ContactClassifyTest, MarkingFindsTheEntityAlsoWhenItIsGone)
{
    uint8_t n = 0;
    m.ReportDetection(ContactDetection(0, 2, 914, 10), n);
    ContactTrack* t = m.FindTrack('S', n);
    t->MarkEntity();
    sunk.insert(914);
    m.MarkPlatformGone(914);
    t->MarkEntity();
    EXPECT_EQ(marked, (std::vector<int32_t>{914, 914}));
}

// The data link reports a platform of the own side: a contact of letter L on mount 15 at its true
// bearing and range, classified as the platform is and of its side.
TEST(ContactLink, AFriendlyPlatformsReportMakesAndKeepsItsLinkContact)
{
    // The world's callbacks capture these locals by reference, so changing the friend's alliance
    // or its gone flag below alters the next report without rebuilding the world.
    EntityRecord record{};
    ObjectRecord object{};
    ContactEntityInfo friendInfo;
    friendInfo.identity.entityId = 905;
    friendInfo.identity.entity = &record;
    friendInfo.identity.object = &object;
    friendInfo.x = 3000;
    friendInfo.y = -4000;
    friendInfo.course = 270;
    friendInfo.speed = 12;
    friendInfo.alliance = 0;
    ContactWorld w;
    w.sensor = [](int32_t mount, int32_t, double, ContactSensorInfo& out) {
        if (mount != 15)
            return false;
        out = {'L', 0, 0, 0, 0, 0, ""};
        return true;
    };
    w.entity = [&](int32_t id, double, ContactEntityInfo& out) {
        // The output is filled for an unknown id too, so the report of 906 comes to nothing only
        // if the return value is heeded.
        out = friendInfo;
        return id == 905;
    };
    w.ownPosition = [](double, double& x, double& y) {
        x = 0;
        y = 0;
        return true;
    };
    double now = 10;
    w.gameTime = [&] { return now; };
    w.objectType = [](const ObjectRecord*) { return 2; };
    ContactManager m{w};
    m.ReportFriendlyPosition(905);
    ASSERT_EQ(m.Contacts().size(), 1u);
    ContactTrack* link = m.FindTrack('L', 1);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->EntityId(), 905);
    ASSERT_EQ(link->slots[15].size(), 1u);
    const ContactSample& s = link->slots[15].front();
    // The platform lies south-east of the own ship at the origin. atan2(3000, 4000) is 36.87
    // degrees off south, so the bearing is 143.13, and the range is the 3-4-5 triangle's 5000.
    EXPECT_NEAR(s.bearing, 180 - std::atan2(3000, 4000) * kNavRadToDeg, 1e-9);
    EXPECT_NEAR(s.range, 5000, 1e-9);
    EXPECT_NEAR(s.pointX, 3000, 1e-6);
    EXPECT_NEAR(s.pointY, -4000, 1e-6);
    EXPECT_EQ(s.value1, 270);
    EXPECT_EQ(s.value2, 12);
    EXPECT_EQ(link->classifiedEntity, &record);
    EXPECT_EQ(link->classifiedObject, &object);
    EXPECT_EQ(link->GetPlatformType(), 2);
    EXPECT_EQ(link->GetAlliance(), 0);

    now = 20;
    friendInfo.alliance = 2;
    m.ReportFriendlyPosition(905);
    EXPECT_EQ(m.Contacts().size(), 1u) << "the same contact";
    // The reports come 10 s apart and still make two samples: the link slot does not fold them
    // into a window as the passive arrays do.
    EXPECT_EQ(link->slots[15].size(), 2u);
    EXPECT_EQ(link->GetAlliance(), 2) << "the side follows the platform";
    friendInfo.gone = true;
    m.ReportFriendlyPosition(905);
    m.ReportFriendlyPosition(906);
    EXPECT_EQ(link->slots[15].size(), 2u) << "nothing of a platform gone or unknown";
    EXPECT_EQ(m.Contacts().size(), 1u);
}

// A fixed set of contacts: samples, a merge, a solution.
void BuildContactSection(ContactManager& m, ContactsFixture& f)
{
    // A fixed start for the serial numbers keeps the saved bytes the same from run to run and
    // whatever tests ran before, as the comparison with the golden file requires.
    SetTacticalSerialCounter(100);
    auto report = [&](double t, int32_t mount, int32_t id, double bearing, double range) {
        uint8_t n = 0;
        f.now = t;
        m.ReportDetection(ContactDetection(t, mount, id, bearing, range), n);
    };
    // The detections at 10 and 20 fold into one sample of S01, 902 becomes R01 and 903 becomes
    // S02. After the merge two contacts remain, M01 with two samples and R01. Changing a value or
    // the order here changes the saved bytes and calls for a new golden file.
    report(10, 2, 901, 45, 0);
    report(20, 2, 901, 47, 0);
    report(30, 5, 902, 120, 6000);
    report(40, 2, 903, 300, 0);
    ContactTrack* a = m.FindTrack('S', 1);
    ContactTrack* b = m.FindTrack('S', 2);
    a->Merge(*b);
    a->letter = 'M';
    a->number = m.NextMergedNumber();
    m.DropTrack(*b, true);
    a->SetSolution(50, 3000, 4000, -80, 37, 5000, 270, 8);
    a->SetConfidence(1);
}

std::vector<uint8_t> ReadContactGolden(const char* name)
{
    // A file that cannot be opened yields an empty vector, so a missing golden file shows up as a
    // failed comparison.
    std::ifstream in(std::string(VELMORA_TEST_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ContactSection, ReadsBackEqualAndMatchesTheGoldenFile)
{
    ContactsFixture f;
    ContactManager m(f.World());
    BuildContactSection(m, f);
    MemorySaveStream out;
    ASSERT_TRUE(m.Save(out));
    // With this variable set the file is written before it is read for the comparison, so such a
    // run compares the section with itself. Only a run without it checks the format against the
    // stored bytes.
    if (std::getenv("VELMORA_WRITE_GOLDEN"))
        platform::WriteWholeFileAtomic(std::string(VELMORA_TEST_DIR) + "/ContactSection_golden.bin", out.Bytes().data(),
                                       out.Bytes().size());
    EXPECT_EQ(out.Bytes(), ReadContactGolden("ContactSection_golden.bin"));

    ContactsFixture g;
    ContactManager back(g.World());
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(back.Load(in));
    ASSERT_EQ(back.Contacts().size(), 2u);
    // The merged contact now has the letter M. It is found under S02 through its identities, which
    // shows that they were saved and read back.
    ContactTrack* merged = back.FindTrack('S', 2);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->identities.size(), 2u);
    EXPECT_EQ(merged->slots[2].size(), 2u);
    EXPECT_EQ(merged->solutionX, 3000);
    EXPECT_EQ(merged->confidence, 1);
    MemorySaveStream again;
    ASSERT_TRUE(back.Save(again));
    // Saving what was loaded must give the same bytes, which covers the fields that the checks
    // above do not name.
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(ContactSection, ADamagedSectionFailsAndLeavesTheContactsAsTheyWere)
{
    ContactsFixture f;
    ContactManager m(f.World());
    BuildContactSection(m, f);
    MemorySaveStream out;
    ASSERT_TRUE(m.Save(out));
    const std::vector<uint8_t> bytes = out.Bytes();
    // Each shortened copy, from the empty one upwards in steps of 61 bytes, must be refused as a
    // whole. The contacts stay empty even when the cut comes after some of them could have been
    // read.
    for (size_t cut = 0; cut < bytes.size(); cut += 61) {
        ContactManager c;
        MemorySaveStream part(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(c.Load(part)) << cut;
        EXPECT_TRUE(c.Contacts().empty()) << cut;
    }
    // A next number of 100 and a contact count past what the stream holds fail.
    std::vector<uint8_t> badNext = bytes;
    // The next number for a letter is stored at the offset of its character code, 83 for S.
    // Numbers end at 99, so 100 must be refused.
    badNext[static_cast<size_t>('S')] = 100;
    ContactManager c1;
    MemorySaveStream s1(badNext);
    EXPECT_FALSE(c1.Load(s1));
    ContactManager empty;
    MemorySaveStream none;
    ASSERT_TRUE(empty.Save(none));
    std::vector<uint8_t> many = none.Bytes();
    // In a section saved without contacts the count stands six bytes before the end. Raising it
    // promises contacts for which the stream has no bytes left.
    const size_t count = many.size() - 6;
    many[count] = 0x40;
    many[count + 1] = 0x42;
    ContactManager c2;
    MemorySaveStream s2(many);
    EXPECT_FALSE(c2.Load(s2));
}

} // namespace
