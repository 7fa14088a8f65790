/*
 * Drives the fire-control model through its public calls, with fakes for the database, own ship,
 * settings and contact manager, and checks what the stations then hold. The platform keeps
 * pointers to the fakes, so a test changes a plain field such as the depth, the clock or a
 * contact's solution, and the next call sees it. Tests that designate from the list follow a fixed
 * order: set the contact list, build the target list, choose the preset station, assign by list
 * index, then read the station's target or its weapon's presets. Tests that need a launch or a
 * running sequence use the stepped platform from the testing header. The save test compares bytes
 * with a stored file and then with a second save made from the restored state.
 */
#include "stations/firecontrol/WeaponPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "stations/firecontrol/FireControlTesting.h"
#include "stations/testhost/FakeGameDatabase.h"

namespace {

// Weapons of the built-in load with made-up objects: entity number -> object with a target mask.
struct FireControlDatabase final : FakeGameDatabase {
    FireControlDatabase()
    {
        // The lowest mask bit stands for target class 1, the next for class 2 and so on: 0x05 lets
        // weapon 1396 go at classes 1 and 3 but not 2. The masks of 1505 and 1586 are set against
        // the answers the tests expect, nothing and everything, to show that the mask does not
        // decide for those weapons.
        const struct {
            int16_t number;
            uint16_t mask;
        } weapons[] = {{1396, 0x05}, {1505, 0x00}, {1534, 0x01}, {1540, 0x01}, {1586, 0xFF}, {1537, 0x04}, {1412, 0x00}};
        for (const auto& w : weapons) {
            EntityRecord e{};
            e.recordNumber = w.number;
            // The index is taken before the object is appended below, so it is the position that
            // object is about to get. Appending first would point each entity one past its own
            // object.
            e.objectIndex = static_cast<int16_t>(objects.size());
            entities.push_back(e);
            ObjectRecord o{};
            o.targetFlags = w.mask;
            // Heights are negative below the surface, so maxHeight is the shallow limit and
            // minHeight the deep one. In metres the minimum depth is 8.1 * 0.9144 = 7.4, which is
            // where the 7 in the depth expectations comes from.
            o.maxHeight = -5;     // yards: minimum depth 3.1 + 5 = 8.1 yd
            o.minHeight = -300;   // yards: maximum depth 300 yd
            o.maxRange = 10000;   // metres
            o.maxSpeed = 45;
            o.slowSpeed = 20;
            objects.push_back(o);
        }
    }
};

// A platform on the built-in load (a stream that is not there) with the database above.
struct BuiltInPlatform {
    // Of the four services only the random source can be given; the others stay null. Tests that
    // expect exact crew presets pass a constant source, so that the crew's error is the same on
    // each run.
    explicit BuiltInPlatform(int32_t (*random)() = nullptr) : platform(FireControlServices{nullptr, nullptr, random, nullptr})
    {
        // Feet and knots. The defaults are too deep and too fast for weapon 1534, so tests of a
        // SEAL launch must set both first.
        own.Depth = 60;
        own.Speed = 5;
        own.GameTimeRef = &now;
        platform.SetOwnShip(&own);
        platform.SetConfig(&settings);
        platform.SetDatabase(&database);
        // Loading comes last, when the ship, settings and database are in place; with no stream
        // and no saved game the inventory falls back to the built-in load the tests count on.
        platform.LoadWeaponState(nullptr, false);
    }
    double now = 0;
    FireControlDatabase database;
    FakeOwnShipForFireControl own;
    FakeSettingsForFireControl settings;
    // Declared last so that it is destroyed first: the platform holds the addresses of the members
    // above, and those must outlive it.
    WeaponPlatform platform;
};

// A contact whose answers are plain fields the test can change between calls. The calls that would
// alter a contact do nothing, so what a test reads back was put there by the test itself.
class FakeContact final : public ContactTrackInterface {
public:
    FakeContact(uint8_t letter, uint8_t number, int32_t type) : m_letter(letter), m_number(number), m_type(type) {}
    uint8_t Letter() const override { return m_letter; }
    uint8_t Number() const override { return m_number; }
    // The id is built from the number alone: S07 is 4007, and A07 would be 4007 too, so contacts
    // in one list need different numbers. A contact whose platform has gone answers with the
    // negative id, -4007, which is how the platform can tell without being sent a message.
    int32_t EntityId() const override { return gone ? -(4000 + m_number) : 4000 + m_number; }
    int32_t ExclusionWord() const override { return exclusion; }
    int32_t Alliance() const override { return 0; }
    int32_t PlatformType() const override { return m_type; }
    bool HasSolution() const override { return solved; }
    double FirstDetectionTime() const override { return 0; }
    void ClassifyAs(int32_t, int32_t, int32_t) override {}
    void MergeContact(ContactTrackInterface&) override {}
    void SetSolution(double, double, double, double, double, double, double, double) override {}
    void MarkEntity() override {}
    void Drop(double, bool) override {}
    void ReleaseChannels() override {}
    int16_t StationFlags() const override { return 0; }
    void SetStationFlags(int16_t) override {}
    ContactSolutionRecord Solution() const override { return solution; }
    int32_t MergedCount() const override { return static_cast<int32_t>(merged.size()); }
    // An index out of range gives 0, which is no contact's id here, since ids start at 4000.
    int32_t MergedEntityId(int32_t i) const override { return i >= 0 && i < MergedCount() ? merged[static_cast<size_t>(i)] : 0; }
    // Returns how many fixes the list has, even when fewer fit: with three fixes and room for two
    // it writes two and returns 3. A null buffer just counts. The order of the fixes field is
    // kept, so the caller gets the newest first only if the test entered them that way.
    int32_t Detections(int32_t list, ContactDetection* out, int32_t capacity) const override
    {
        int32_t n = 0;
        for (const auto& [l, d] : fixes)
            if (l == list) {
                if (out && n < capacity)
                    out[n] = d;
                ++n;
            }
        return n;
    }

    bool solved = false;
    bool gone = false;      // its platform left the game
    int32_t exclusion = 0;  // set aside: not listed
    std::vector<int32_t> merged; // the identities taken in, its own first
    ContactSolutionRecord solution;
    std::vector<std::pair<int32_t, ContactDetection>> fixes; // newest first within a list

private:
    uint8_t m_letter, m_number;
    int32_t m_type;
};

class FakeContactList final : public ContactListInterface {
public:
    int32_t ContactCount() const override { return static_cast<int32_t>(contacts.size()); }
    ContactTrackInterface* ContactAt(int32_t i) override { return i >= 0 && i < ContactCount() ? &contacts[i] : nullptr; }
    ContactTrackInterface* FindContact(uint8_t letter, uint8_t number) override
    {
        for (FakeContact& c : contacts)
            if (c.Letter() == letter && c.Number() == number)
                return &c;
        return nullptr;
    }
    // Held by value, and ContactAt and FindContact hand out addresses into this vector. Fill it
    // before the target list is built: adding a contact later may move the elements and leave the
    // platform with stale pointers.
    std::vector<FakeContact> contacts;
};

// The largest value the random source is expected to give, which pins the crew's error at one end
// of its range and makes the expected presets exact.
int32_t HighestRandom() { return 32767; }

} // namespace

// Two end reasons, 4 and 12, share reset reason 7. Reasons without a case of their own, here 0, 1
// and 99, fall back to 1, so an unknown reason still resets the station.
TEST(WeaponPlatformEnd, EndReasonsMapToResetReasons)
{
    const std::pair<int32_t, int32_t> cases[] = {{4, 7}, {12, 7}, {11, 6}, {13, 3}, {14, 8}, {15, 4}, {1, 1}, {0, 1}, {99, 1}};
    for (const auto& [end, reset] : cases)
        EXPECT_EQ(ResetReasonForEnd(end), reset) << end;
}

// Follows one launch to its end: aimed and flooding, tube 0 has weapon 7000 out by 16 seconds. An
// end message for 7001 matches no station and returns false. The one for 7000 resets the tube with
// reason 3, mapped from end reason 13, and clears the weapon id, so the same end could not be
// matched again.
TEST(WeaponPlatformEnd, TheRemovalMessageResetsTheTubeThatLaunchedTheWeapon)
{
    SteppedPlatform p;
    p.AimAt(0, 3000);
    p.platform.GetTube(0)->Flood(FloodingStatusAutoFlooding, 0);
    p.StepTo(16);
    ASSERT_EQ(p.platform.GetStation(0)->GetWeaponId(), 7000);
    EXPECT_FALSE(p.platform.WeaponEndedMessage(WeaponEndedWord(7001, 13)));
    EXPECT_TRUE(p.platform.WeaponEndedMessage(WeaponEndedWord(7000, 13)));
    EXPECT_DOUBLE_EQ(p.FirstTime(0, "reset 0 3"), 16.0);
    EXPECT_EQ(p.platform.GetStation(0)->GetWeaponId(), 0);
    // Platform ids above 32767 survive the word.
    const intptr_t word = WeaponEndedWord(1 << 20, 14);
    // The id 1 << 20 moved up 16 bits is 1 << 36, more than 32 bits can hold. Building the word in
    // 32-bit arithmetic would lose the id and leave just the reason.
    EXPECT_EQ(static_cast<uint64_t>(word) >> 16, 1u << 20);
    EXPECT_EQ(word & 0xFFFF, 14);
}

// The rescue vehicle back aboard: the last rescue station takes its first entry again, and a
// load it held meanwhile goes back to its stowage room, not overboard.
TEST(WeaponPlatformEnd, ARescueVehicleBackAboardReturnsTheStationsOldLoad)
{
    struct Case {
        const char* name;
        // Entry held before the call, -1 for an empty station, and the count expected in the
        // stowage room after it.
        int32_t heldBefore, roomAfter;
    };
    const Case cases[] = {{"empty after the launch", -1, 8}, {"holding a decoy", 0, 9}};
    for (const Case& c : cases) {
        SteppedPlatform p;
        WeaponInventory& inventory = *p.platform.GetInventory();
        // Station 17, the rescue station, shares the decoy launchers' list and room here.
        StationRecord& rescue = *inventory.GetStationRecord(17);
        rescue.typeList = 2;
        rescue.room = 1;
        // Written straight into the record, so nothing is drawn from the room and the count stays
        // at 8 for both cases. A returned decoy therefore shows as 9, while the empty station
        // leaves 8: the vehicle that comes back aboard is not taken from the room either.
        rescue.loadedEntry = c.heldBefore;
        ASSERT_EQ(p.platform.GetStation(17)->GetKind(), kDsrvStation);
        ASSERT_EQ(inventory.CountInRoom(1, 902), 8);
        p.platform.ReloadStationOfKind(kDsrvStation);
        EXPECT_EQ(p.platform.GetStation(17)->GetLoadedWeapon(), 0) << c.name;
        EXPECT_EQ(inventory.CountInRoom(1, 902), c.roomAfter) << c.name;
    }
}

TEST(WeaponPlatformTargets, CanAssignTargetByCategoryAndClass)
{
    BuiltInPlatform b;
    struct Case {
        int32_t weapon, targetClass, depth, speed;
        bool allowed;
    };
    // Each row varies one thing against a neighbour. Weapon 1534 goes at depth 0 and 3 knots but
    // not at 60 feet or at 4 knots; 1540, with the same mask, goes at 60 feet but not at the
    // surface. Weapon 4242 is not in the database and is refused. Class 0 is no free pass: 1396
    // may go, while 1537, whose mask lacks the lowest bit, may not.
    const Case cases[] = {
        {1396, 1, 60, 5, true},  {1396, 3, 60, 5, true},  {1396, 2, 60, 5, false}, {1396, 12, 60, 5, false},
        {1505, 12, 60, 5, true}, {1586, 1, 60, 5, false}, {1534, 1, 0, 3, true},   {1534, 1, 60, 3, false},
        {1534, 1, 0, 4, false},  {1540, 1, 60, 3, true},  {1540, 1, 0, 3, false},  {4242, 1, 60, 5, false},
        {1396, 0, 60, 5, true},  {1537, 0, 60, 5, false}, {1505, 0, 60, 5, false}, // class 0: not classified yet
    };
    for (const Case& c : cases) {
        // No reload is needed: the platform reads depth and speed from the own ship at the time of
        // the query.
        b.own.Depth = c.depth;
        b.own.Speed = c.speed;
        TargetQuery query;
        query.targetClass = c.targetClass;
        EXPECT_EQ(b.platform.CanAssignTarget(query, c.weapon), c.allowed) << c.weapon << " class " << c.targetClass;
    }
}

TEST(WeaponPlatformTargets, ASealOrRescueStationGoesOnlyWhereItsLoadCanRun)
{
    // The built-in load: station 16 a SEAL station holding 1534 (ships only), 17 an empty
    // rescue-vehicle station. A SEAL team goes out stopped at periscope depth or above.
    const struct {
        const char* name;
        int32_t station, depth, speed, targetClass;
        bool withTarget, can;
    } cases[] = {
        {"stopped shallow, at a ship", 16, 0, 3, 1, true, true},
        {"under way", 16, 0, 5, 1, true, false},
        {"too deep", 16, 60, 0, 1, true, false},
        {"at a submarine", 16, 0, 0, 2, true, false},
        {"no target", 16, 0, 0, 1, false, false},
        {"nothing aboard", 17, 0, 0, 1, true, false},
    };
    for (const auto& c : cases) {
        // A fresh platform for each case, so the ship's state and the station's load do not carry
        // over.
        BuiltInPlatform p;
        p.own.Depth = c.depth;
        p.own.Speed = c.speed;
        TargetRecord target;
        target.kind = 1;
        target.targetClass = c.targetClass;
        LaunchStation* s = p.platform.GetStation(c.station);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(p.platform.CanLaunchAt(s, c.withTarget ? &target : nullptr), c.can) << c.name;
    }
    BuiltInPlatform p;
    // Depth and speed are ones a SEAL team can leave at, and the target is acceptable too, so the
    // refusal can come only from the missing station.
    p.own.Depth = 0;
    p.own.Speed = 0;
    TargetRecord ship;
    ship.targetClass = 1;
    EXPECT_FALSE(p.platform.CanLaunchAt(nullptr, &ship));
}

// An engage-with entry hands the tube the target as the chart shows it now: where it is (no
// stamp: now), its class and, for a contact the crew holds, its designation.
TEST(WeaponPlatformTargets, AnEngageWithTargetIsAimedAtWhereItIsNowWhenTheLoadCanGoAtIt)
{
    const struct {
        const char* name;
        int32_t kind, targetClass;
        bool held; // a contact of the crew's list
        bool assigned;
        // Expected estimated range in metres; 0 where the record names no contact or nothing is
        // assigned.
        double estimate;
    } cases[] = {
        {"a contact the crew holds at a fix's range", 1, 1, true, true, 2800},
        {"a contact not classified yet", 1, 0, true, true, 2800},
        {"a platform of the truth view", 2, 3, false, true, 0},
        {"a contact the weapon cannot attack", 1, 2, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltInPlatform b;
        // Set well away from zero so that a record left without a stamp can be told from one
        // stamped with the present time.
        b.now = 600;
        FakeContactList contacts;
        contacts.contacts = {FakeContact('S', 7, c.targetClass)};
        ContactDetection fix;
        fix.latest = 590;
        // Differs on purpose from the 3000 m in the chosen record: an estimate of 2800 shows that
        // the range came from the crew's own fix and not from the position on the chart.
        fix.range = 2800;
        contacts.contacts[0].fixes = {{2, fix}};
        b.platform.SetContactList(&contacts);
        TargetRecord chosen;
        chosen.kind = c.kind;
        // A zero letter and number mean the record names no contact. The platform then has nothing
        // to look up, and both the contact id and the estimate stay 0.
        chosen.label[0] = c.held ? 'S' : 0;
        chosen.label[1] = c.held ? 7 : 0;
        chosen.y = 3000;
        chosen.course = 90;
        chosen.speed = 10;
        chosen.value = -1;
        chosen.targetClass = c.targetClass;
        LaunchStation* tube = b.platform.GetStation(0);
        ASSERT_EQ(tube->GetLoadedWeaponId(), 1396);
        EXPECT_EQ(b.platform.AssignTarget(tube, chosen), c.assigned);
        const TargetRecord* target = tube->GetTarget();
        ASSERT_EQ(target != nullptr, c.assigned);
        if (!target)
            continue;
        EXPECT_EQ(target->kind, c.kind);
        EXPECT_DOUBLE_EQ(target->stamp, 600);
        EXPECT_DOUBLE_EQ(target->estimatedRange, c.estimate);
        EXPECT_EQ(target->contactId, c.held ? 4007 : 0);
        // The gyro course leads the target from 3,000 m north, not from where it would be after
        // ten minutes' run from there.
        const int32_t speed = 40;
        // At 10 knots, about 5.08 m/s, 600 seconds of run would put the target some 3,050 m
        // further east and swing the bearing by about 45 degrees. The course computed for 3,000 m
        // due north shows that no such run was added.
        EXPECT_EQ(tube->GetWeaponType()->I16(TorpedoPreset::kSnapshotBearing),
                  static_cast<int16_t>(PursuitCourse(0, 3000, speed, 90, 10)));
    }
}

// Numbers are padded to two digits but not cut: 7 gives S07 and 123 gives S123. The five entries
// are the platform's name, the no-target text and three contacts. With the truth setting on, the
// contacts are left out and two entries remain.
TEST(WeaponPlatformTargets, ContactLabelsAboveNinetyNineKeepAllTheirDigits)
{
    SteppedPlatform p;
    FakeContactList contacts;
    contacts.contacts = {FakeContact('S', 7, 1), FakeContact('S', 123, 1), FakeContact('A', 255, 3)};
    p.platform.SetContactList(&contacts);
    ASSERT_EQ(p.platform.BuildTargetList(), 5);
    const std::vector<std::string> expected = {"-----", "", "S07", "S123", "A255"};
    EXPECT_EQ(p.platform.TargetLabels(), expected);
    p.settings.truth = true;
    EXPECT_EQ(p.platform.BuildTargetList(), 2);
}

TEST(WeaponPlatformTargets, AContactWhosePlatformIsGoneLeavesTheListAndItsDesignation)
{
    BuiltInPlatform b;
    FakeContactList contacts;
    contacts.contacts = {FakeContact('S', 7, 1), FakeContact('S', 12, 1), FakeContact('A', 30, 1)};
    b.platform.SetContactList(&contacts);
    ASSERT_EQ(b.platform.BuildTargetList(), 5);
    // Tubes 1 and 2 on S07, tube 3 on S12, as the list designates them.
    for (const auto& [tube, number] : {std::pair{0, 7}, std::pair{1, 7}, std::pair{2, 12}}) {
        TargetRecord record;
        record.kind = 1;
        record.label[0] = 'S';
        record.label[1] = static_cast<uint8_t>(number);
        // Must equal the id the fake contact answers with, because a departed platform is matched
        // to a station's target by this id.
        record.contactId = 4000 + number;
        LaunchStation* s = b.platform.GetStation(tube);
        s->AssignTargetRecord(&record);
        // Set again in the station's own slot, so that it counts as aimed at a contact whatever
        // kind the assignment left there.
        s->TargetSlot().kind = 1;
    }
    struct Case {
        intptr_t word;
        bool designationLost;
        std::vector<std::string> labels;
        std::vector<int32_t> aimedAt; // contact entity of tubes 1-3, 0 for none
    };
    // The rows run in order on one platform and build on each other: once 4007 is gone, S07 stays
    // off the list in the later rows. The repeated message returns false because tubes 1 and 2
    // have already lost their target. The last row removes a contact nobody aims at, so the list
    // shrinks but the answer is false.
    const Case cases[] = {
        {WeaponEndedWord(9999, 4), false, {"-----", "", "S07", "S12", "A30"}, {4007, 4007, 4012}}, // not a contact
        {WeaponEndedWord(4007, 4), true, {"-----", "", "S12", "A30"}, {0, 0, 4012}},
        {WeaponEndedWord(4007, 4), false, {"-----", "", "S12", "A30"}, {0, 0, 4012}}, // told twice
        {WeaponEndedWord(4030, 11), false, {"-----", "", "S12"}, {0, 0, 4012}},
    };
    for (const Case& c : cases) {
        // No weapon is in flight here, so the result tells just whether a station lost its
        // designation.
        EXPECT_EQ(b.platform.WeaponEndedMessage(c.word), c.designationLost) << (c.word >> 16);
        // The contact manager still lists every track: the list leaves out the gone ones.
        EXPECT_EQ(b.platform.BuildTargetList(), static_cast<int32_t>(c.labels.size()));
        EXPECT_EQ(b.platform.TargetLabels(), c.labels) << (c.word >> 16);
        for (int32_t tube = 0; tube < 3; ++tube) {
            const TargetRecord* t = b.platform.GetStation(tube)->GetTarget();
            EXPECT_EQ(t ? t->contactId : 0, c.aimedAt[tube]) << "tube " << tube + 1 << " after " << (c.word >> 16);
        }
    }
}

// Two contacts drop out without any message to the platform: one because its entity id has turned
// negative, the other because its exclusion word is not zero. The name, the no-target text and S12
// make the three entries.
TEST(WeaponPlatformTargets, OnlyLiveContactsAreListed)
{
    BuiltInPlatform b;
    FakeContactList contacts;
    contacts.contacts = {FakeContact('S', 7, 1), FakeContact('S', 12, 1), FakeContact('A', 30, 1)};
    contacts.contacts[0].gone = true;
    contacts.contacts[2].exclusion = 1;
    b.platform.SetContactList(&contacts);
    ASSERT_EQ(b.platform.BuildTargetList(), 3);
    EXPECT_EQ(b.platform.TargetLabels(), (std::vector<std::string>{"-----", "", "S12"}));
}

TEST(WeaponPlatformTargets, ADesignationFollowsItsTrackIntoTheContactThatMergedIt)
{
    BuiltInPlatform b;
    FakeContactList contacts;
    contacts.contacts = {FakeContact('S', 7, 1), FakeContact('A', 30, 1)};
    b.platform.SetContactList(&contacts);
    ASSERT_EQ(b.platform.BuildTargetList(), 4);
    // Tube 1 on S03, tube 2 on S05, tube 3 on A30: S03 has gone into S07, S05 into nothing.
    struct Aim {
        int32_t tube, number, letter;
    };
    for (const Aim& a : {Aim{0, 3, 'S'}, Aim{1, 5, 'S'}, Aim{2, 30, 'A'}}) {
        TargetRecord record;
        record.kind = 1;
        record.label[0] = static_cast<uint8_t>(a.letter);
        record.label[1] = static_cast<uint8_t>(a.number);
        std::snprintf(record.name, sizeof record.name, "%c%02d", a.letter, a.number);
        record.contactId = 4000 + a.number;
        LaunchStation* s = b.platform.GetStation(a.tube);
        s->AssignTargetRecord(&record);
        s->TargetSlot().kind = 1;
    }
    // S07 now carries its own identity first and then 4003, the id tube 1 is aimed at. Nothing
    // lists 4005, so tube 2 has no track to follow.
    contacts.contacts[0].merged = {4007, 4003};
    // Building the list is more than a query: this call also moves each designation to the contact
    // that took in its track, or drops it when no contact holds the track. The count stays at 4
    // since the contacts themselves are the same.
    ASSERT_EQ(b.platform.BuildTargetList(), 4);
    const TargetRecord* first = b.platform.GetStation(0)->GetTarget();
    ASSERT_NE(first, nullptr) << "S03 lives on in S07";
    EXPECT_EQ(first->label[0], 'S');
    EXPECT_EQ(first->label[1], 7);
    EXPECT_STREQ(first->name, "S07");
    EXPECT_EQ(first->contactId, 4007);
    EXPECT_EQ(b.platform.GetStation(1)->GetTarget(), nullptr) << "S05 is in no contact";
    ASSERT_NE(b.platform.GetStation(2)->GetTarget(), nullptr);
    EXPECT_EQ(b.platform.GetStation(2)->GetTarget()->contactId, 4030);
}

TEST(WeaponPlatformPresets, TorpedoPresetsWithAndWithoutTheCrew)
{
    for (const bool crew : {false, true}) {
        SCOPED_TRACE(crew ? "crew" : "no crew");
        BuiltInPlatform b(&HighestRandom);
        b.settings.crew = crew;
        b.settings.crewSkill = 50;
        LaunchStation* tube = b.platform.GetStation(0);
        ASSERT_EQ(tube->GetLoadedWeaponId(), 1396);
        TargetRecord target;
        target.kind = 3;
        std::snprintf(target.name, sizeof target.name, "T");
        target.y = 3000;
        target.course = 90;
        target.speed = 10;
        target.estimatedRange = 3000;
        tube->AssignTargetRecord(&target);
        // A copy, not a reference: ComputePresets writes into the station's entry in place, and a
        // reference would compare the entry with itself.
        const WeaponTypeEntry before = *tube->GetWeaponType();
        b.platform.ComputePresets(tube);
        const WeaponTypeEntry& e = *tube->GetWeaponType();
        using namespace TorpedoPreset;
        // With the crew the torpedo runs at the database's maximum of 45 knots, otherwise at 40.
        // The gyro course depends on it, because a faster torpedo needs less lead.
        const int32_t speed = crew ? 45 : 40;
        EXPECT_EQ(e.I16(kSnapshotBearing), static_cast<int16_t>(PursuitCourse(0, 3000, speed, 90, 10)));
        // Without the crew the gyro course is still computed, but the depth stays as the player
        // left it.
        if (!crew) {
            EXPECT_EQ(e.I16(kDepth), before.I16(kDepth));
            EXPECT_EQ(e.I32(kRunToEnable), 9144);
            continue;
        }
        // Depths start at the boat's 60 ft (18.288 m): the floor at 0.9 of it.
        EXPECT_EQ(e.I16(kDepth), 7);                // a named target: raised to the minimum depth, 8.1 yd
        EXPECT_EQ(e.I16(kCeiling), 7);
        EXPECT_EQ(e.I16(kFloor), 16);               // 0.9 * 18.288 + 0.5
        // 0.7 * 3000 is 2100; with the highest random value at skill 50 the crew sets it 300 m
        // short.
        EXPECT_EQ(e.I32(kRunToEnable), 1800);       // 0.7 R less the crew's error at skill 50
        EXPECT_EQ(e.I16(kSpeed), 45);
        WeaponTypeEntry shown;
        // The converted values go to the separate entry, and the station's own stays in metres.
        // Feet are rounded, not cut: 7 m is 22.97 ft and shows as 23, 16 m is 52.49 ft and shows
        // as 52.
        ASSERT_TRUE(b.platform.GetPresetsForDisplay(tube, &shown));
        EXPECT_EQ(shown.I16(kDepth), 23);           // feet
        EXPECT_EQ(shown.I16(kCeiling), 23);
        EXPECT_EQ(shown.I16(kFloor), 52);
        EXPECT_EQ(shown.I32(kRunToEnable), 1800);   // metres stay
    }
}

// The wire of an internal tube leaves on the torpedo's gyro course, or for a decoy along the
// boat's heading; an external tube has no wire to set, and other loads leave it alone.
TEST(WeaponPlatformPresets, TheShownPresetsSetAnInternalTubesWireBearing)
{
    const struct {
        const char* name;
        int32_t station, entry; // built-in load: 0-5 external, 6-13 internal
        int32_t expected;       // -1: left at 123
    } cases[] = {
        {"torpedo, internal", 6, 1, 77}, {"decoy, internal", 6, 8, 250}, {"torpedo, external", 0, -1, -1},
        {"missile, internal", 6, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltInPlatform b;
        b.own.Course = 250;
        // An entry of -1 keeps what the built-in load put in the tube.
        if (c.entry >= 0) {
            ASSERT_TRUE(b.platform.GetInventory()->SetLoadedEntry(c.station, c.entry));
        }
        Tube* tube = b.platform.GetTube(c.station);
        ASSERT_NE(tube, nullptr);
        // A marker that matches neither 77 nor 250, so a bearing left alone can be told from one
        // that was set. It has to be in place before the presets are asked for, since that call is
        // what sets the wire.
        tube->SetWireBearing(123);
        WeaponTypeEntry* type = tube->GetWeaponType();
        ASSERT_NE(type, nullptr);
        // The meaning of an entry's fields depends on its category, so the bearing is written only
        // into a torpedo's entry. The external torpedo gets 77 as well, which shows that its wire
        // is left alone because of the tube and not for want of a course.
        if (type->Category() == 2)
            type->SetI16(TorpedoPreset::kSnapshotBearing, 77);
        WeaponTypeEntry shown;
        ASSERT_TRUE(b.platform.GetPresetsForDisplay(tube, &shown));
        EXPECT_EQ(tube->GetWireBearing(), c.expected < 0 ? 123 : c.expected);
    }
}

TEST(WeaponPlatformPresets, DesignationTakesTheRangeTheCrewKnows)
{
    auto fix = [](double latest, double range) {
        ContactDetection d;
        d.latest = latest;
        d.range = range;
        return d;
    };
    struct Case {
        const char* name;
        int32_t type;
        bool solved;
        double solutionRange;
        std::vector<std::pair<int32_t, ContactDetection>> fixes;
        double expected;
    };
    // The range is taken from the solution if it has one, then from the newest fix that carries a
    // range, then from a default by class. In the second row the fix at 44 is the newest but has
    // no range, so the one at 39 gives 2800. Without any range the default is 18000 m, or 37000 m
    // for class 3.
    const Case cases[] = {
        {"a solution", 1, true, 3500, {{2, fix(40, 2000)}}, 3500},
        {"the newest fix with a range", 1, false, 0, {{1, fix(30, 4200)}, {2, fix(39, 2800)}, {4, fix(44, 0)}}, 2800},
        {"a solution not yet computed: the fix", 1, true, 0, {{3, fix(10, 5100)}}, 5100},
        {"bearings only: a guess", 1, false, 0, {{2, fix(39, 0)}}, 18000},
        {"an aircraft without a range", 3, false, 0, {}, 37000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltInPlatform p;
        FakeContactList list;
        list.contacts.emplace_back('M', 1, c.type);
        FakeContact& contact = list.contacts.back();
        contact.solved = c.solved;
        contact.solution.time = c.solved ? 20 : 0;
        contact.solution.range = c.solutionRange;
        contact.fixes = c.fixes;
        p.platform.SetContactList(&list);
        ASSERT_EQ(p.platform.BuildTargetList(), 3);
        p.platform.SetPresetStation(0);
        // Index 2 is the first contact, after the name and the no-target text. The target goes to
        // the preset station, so both the list and that station must be set before this call.
        ASSERT_TRUE(p.platform.AssignListTarget(2));
        ASSERT_NE(p.platform.GetStation(0)->GetTarget(), nullptr);
        EXPECT_DOUBLE_EQ(p.platform.GetStation(0)->GetTarget()->estimatedRange, c.expected);
    }
}

TEST(WeaponPlatformPresets, ADesignatedContactsPresetsFollowItsNewerSolution)
{
    // Designated on the motion analysis's first, poor solution (north-west bound at 18 knots,
    // 4900 m out); the later one has the target crossing east at 3 knots 3700 m north.
    const ContactSolutionRecord first{9, -600, 4860, 353, 4900, 308, 18};
    // The values are time, x, y, bearing, range, course and speed. The position agrees with the
    // polar values: 50 m east and 3700 m north is a bearing of about 0.8 degrees.
    const ContactSolutionRecord later{39, 50, 3700, 0.8, 3700, 90, 3};
    struct Case {
        const char* name;
        bool solved;
        ContactSolutionRecord solution;
        bool follows;
    };
    ContactSolutionRecord sameTime = later, noTime = later, noNumber = later;
    // Each copy spoils one thing about the later solution, so a row that must not follow has a
    // single cause. An equal time is not newer, and a position that is no number would otherwise
    // spread into the gyro course.
    sameTime.time = first.time;
    noTime.time = 1;
    noNumber.x = std::nan("");
    const Case cases[] = {
        {"a newer solution", true, later, true},
        {"one of the designation's time", true, sameTime, false},
        {"a time of 1 or less is none", true, noTime, false},
        {"a position that is no number", true, noNumber, false},
        {"the solution withdrawn", false, later, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltInPlatform b(&HighestRandom);
        b.settings.crew = true;
        FakeContactList list;
        list.contacts.emplace_back('M', 1, 1);
        FakeContact& contact = list.contacts.back();
        contact.solved = true;
        contact.solution = first;
        // One second after the first solution's time, as 40 below is one second after the later
        // one's.
        b.now = 10;
        b.platform.SetContactList(&list);
        ASSERT_EQ(b.platform.BuildTargetList(), 3);
        b.platform.SetPresetStation(0);
        ASSERT_TRUE(b.platform.AssignListTarget(2));
        LaunchStation* tube = b.platform.GetStation(0);
        // Kept by value before the update, which rewrites the entry in place.
        const int16_t designatedCourse = tube->GetWeaponType()->I16(TorpedoPreset::kSnapshotBearing);

        contact.solved = c.solved;
        contact.solution = c.solution;
        b.now = 40;
        // Neither the list nor the assignment is repeated: the step on the clock alone has to
        // notice the newer solution and compute the presets again.
        b.platform.UpdateStations(true);
        const TargetRecord* target = tube->GetTarget();
        ASSERT_NE(target, nullptr);
        const WeaponTypeEntry& e = *tube->GetWeaponType();
        using namespace TorpedoPreset;
        if (!c.follows) {
            EXPECT_DOUBLE_EQ(target->course, first.course);
            // A target that had followed would give 2590 here, so the value shows that both the
            // record and the presets were left alone.
            EXPECT_EQ(e.I32(kRunToEnable), 3430); // 0.7 of the designation's 4900 m
            continue;
        }
        EXPECT_DOUBLE_EQ(target->stamp, later.time);
        EXPECT_DOUBLE_EQ(target->course, later.course);
        EXPECT_DOUBLE_EQ(target->estimatedRange, later.range);
        // The gyro course leads the target from where the new solution has it now (one second
        // at 3 knots east of its fix), at the torpedo's 45 knots; the run to enable is 0.7 of
        // the new range.
        const double x = later.x + 3 * 2000 * 0.9144 / 3600, y = later.y;
        // A knot counts as 2000 yards an hour, about 0.508 m/s, so one second at 3 knots moves the
        // target from x = 50 to 51.5 m.
        EXPECT_EQ(e.I16(kSnapshotBearing), static_cast<int16_t>(PursuitCourse(BearingTo(x, y), Range2D(x, y), 45, 90, 3)));
        // Guards the check above: had both solutions led to the same course, it would pass even if
        // nothing had been updated.
        EXPECT_NE(e.I16(kSnapshotBearing), designatedCourse);
        EXPECT_EQ(e.I32(kRunToEnable), 2590);
    }
}

TEST(WeaponPlatformPresets, TheCrewSetsATorpedosDepthAtAContactByTheSeasLayer)
{
    struct Case {
        int32_t contactClass;
        bool profile;
        double layer; // metres, negative below the surface
        int16_t depth;
    } cases[] = {
        {kSubmarineClass, true, -60, 151}, // (243.84 + 60) / 2: under the layer
        {3, true, -60, 30},                 // no submarine: half the layer's depth
        {kSubmarineClass, true, 0, 121},
        {3, true, 0, 7},                    // raised to the minimum depth
        {kSubmarineClass, true, -400, 164}, // at most 0.9 of the boat's 600 ft
        {kSubmarineClass, false, -60, 7},   // no profile: the minimum depth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.contactClass) + " " + std::to_string(c.layer) + (c.profile ? "" : " no profile"));
        BuiltInPlatform b(&HighestRandom);
        b.settings.crew = true;
        // 600 ft is 182.88 m, and the crew goes no deeper than 0.9 of that, 164 m. At the
        // fixture's 60 ft this limit would be 16 m and would hide the effect of the layer in most
        // rows.
        b.own.Depth = 600;
        SoundSpeedProfileView profile;
        profile.LayerDepth = c.layer;
        b.platform.SetSoundSpeedProfile(c.profile ? &profile : nullptr);
        FakeContactList list;
        list.contacts.emplace_back('M', 1, c.contactClass);
        b.platform.SetContactList(&list);
        ASSERT_EQ(b.platform.BuildTargetList(), 3);
        b.platform.SetPresetStation(0);
        ASSERT_TRUE(b.platform.AssignListTarget(2));
        EXPECT_EQ(b.platform.GetStation(0)->GetWeaponType()->I16(TorpedoPreset::kDepth), c.depth);
    }
}

TEST(WeaponPlatformPresets, OtherCategoriesTakeTheirFields)
{
    BuiltInPlatform b(&HighestRandom);
    b.settings.crew = true;
    b.settings.crewSkill = 100;
    TargetRecord target;
    target.kind = 3;
    std::snprintf(target.name, sizeof target.name, "T");
    target.y = 3000;
    target.estimatedRange = 3000;
    target.contactId = 4321;
    // Station 10 holds weapon 1537 (category 5), station 16 weapon 1534 (category 8).
    LaunchStation* rangeWeapon = b.platform.GetStation(10);
    // The numeric offsets used below depend on the category, so a change in the built-in load has
    // to stop the test here and not fail later on an unrelated field.
    ASSERT_EQ(rangeWeapon->GetWeaponType()->Category(), 5);
    rangeWeapon->AssignTargetRecord(&target);
    b.platform.ComputePresets(rangeWeapon);
    EXPECT_EQ(rangeWeapon->GetWeaponType()->I32(12), 1); // 3000 m is 1.6 miles of 2000 yards, truncated
    LaunchStation* mine = b.platform.GetStation(16);
    ASSERT_EQ(mine->GetWeaponType()->Category(), 8);
    mine->AssignTargetRecord(&target);
    b.platform.ComputePresets(mine);
    // This category takes the contact's id and no geometry: 4321 comes straight from the target
    // record.
    EXPECT_EQ(mine->GetWeaponType()->I32(8), 4321);
    // The no-target entry computes nothing.
    target.kind = 4;
    mine->AssignTargetRecord(&target);
    // Written after the assignment, so that a change could come only from ComputePresets. The
    // record still holds contact 4321, which would appear here if the no-target kind were not
    // recognised.
    mine->GetWeaponType()->SetI32(8, -1);
    b.platform.ComputePresets(mine);
    EXPECT_EQ(mine->GetWeaponType()->I32(8), -1);
}

TEST(WeaponPlatformSave, SavedStateMatchesItsGoldenFileAndReadsBackEqual)
{
    // Puts the platform in a mixed state before saving: one station loading, one tube aimed and
    // flooding by itself, one just flooding, and a preset station chosen. Default values alone
    // would not show a field that is skipped or read in the wrong order.
    SteppedPlatform p;
    p.platform.GetStation(10)->SetLoadingWeapon(1, 0);
    p.AimAt(0, 3000);
    p.platform.GetTube(0)->Flood(FloodingStatusAutoFlooding, 0);
    p.platform.GetTube(7)->Flood(FloodingStatusFlooding, 0);
    p.platform.SetPresetStation(0);
    p.StepTo(10);
    MemoryStream saved;
    p.platform.SaveState(saved);
    const std::vector<uint8_t>& bytes = saved.Bytes();
    const char* golden = VELMORA_TEST_DIR "/WeaponPlatform_golden.bin";
    // With the variable set, the file is rewritten and then compared with itself, so such a run
    // proves nothing about the format. Use it when the format is changed on purpose, and run again
    // without it.
    if (std::getenv("VELMORA_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that cannot be opened reads as empty and fails the comparison, so a missing golden
    // file is not passed over. Binary mode keeps line-ending translation from changing the bytes.
    std::ifstream in(golden, std::ios::binary);
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, expected) << "golden " << golden;

    SteppedPlatform restored;
    saved.Rewind();
    // The selection bytes come first in the stream and must be read first; the inventory and the
    // stations then continue from where this call stops.
    ASSERT_TRUE(restored.platform.LoadSelection(saved));
    restored.platform.LoadWeaponState(&saved, true);
    MemoryStream again;
    restored.platform.SaveState(again);
    // Saving again and comparing bytes covers each saved field without naming it, but not state
    // that the save leaves out.
    EXPECT_EQ(again.Bytes(), bytes);
    EXPECT_EQ(restored.platform.GetPresetStation(), restored.platform.GetStation(0));
}
