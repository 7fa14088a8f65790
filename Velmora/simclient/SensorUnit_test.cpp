// Sensor units on a small world of hand-placed platforms: passes, contacts, trackers, the towed
// array on its mast, and the display sweeps' ring and painting edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/simclient/GoldenFileTesting.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SweepModel.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/FileIO.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Builds a passive sonar whose curve falls from 100 at range 0 to 0 at maxRange in five equal
// steps. With 20000 the points lie at 0, 4000, 8000, 12000, 16000 and 20000. A mast of -1 leaves
// the sensor on the hull, and a mast index of 0 or more also gives it tracker group 4.
SensorRecord PassiveRecord(int maxRange, int16_t mast)
{
    // The braces clear every field, so interceptKind stays 0 and the record emits nothing unless a
    // test sets it.
    SensorRecord r{};
    r.mastLink = mast;
    r.kind = 7;
    r.sweepInterval = 5;
    // 2 * maxRange / 5 multiplies before it divides, so the steps stay even in whole metres: 35000
    // gives 7000, 14000, 21000, 28000 and 35000.
    const int32_t ranges[6] = {0, maxRange / 5, 2 * maxRange / 5, 3 * maxRange / 5, 4 * maxRange / 5, maxRange};
    const int16_t values[6] = {100, 90, 70, 45, 20, 0};
    for (int i = 0; i < 6; ++i) {
        r.curveRanges[i] = ranges[i];
        r.curveValues[i] = values[i];
    }
    // Heights are negative below the surface, so the tests' usual targets at -50 lie well inside
    // this band.
    r.bandTop = 0;
    r.bandBottom = -1000;
    r.lowFrequency = 10;
    r.highFrequency = 2000;
    r.flags = 0x2001; // can operate, measures bearings
    r.idLetter = 'S';
    r.trackerCount = 4;
    r.trackerGroup = mast >= 0 ? 4 : 0;
    r.beamWidth = 2;
    r.secondBeam = 2;
    return r;
}

// A world with the own ship at the origin, heading north, and whatever platforms a test adds.
// Tests change records and sensor slots first, add platforms, make units with Unit() and then run
// the passes by hand with a time of their choice.
class SensorWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same 1.0 as now, so the timed events and the world's gameTime start from one time.
        channel.totalTime = 1.0;
        SetTimedEventChannel(&channel);
        // Record 0 is the bow sonar on no mast, record 1 the towed array on mast 0. The lookup
        // below hands out addresses into this vector, which a push_back may move, so tests append
        // their records before they make a unit.
        records = {PassiveRecord(20000, -1), PassiveRecord(35000, 0)};
        mastRecord.kind = Mast::kTowed;
        mastRecord.raiseTime = 120;
        // 2400 feet are about 731 m, the distance astern that the towed array test expects.
        mastRecord.lengthFeet = 2400;
        mastRecord.segmentLength = 50;
        mastRecord.baseY = -40;
        // A slot of -1 holds no sensor. Left at zero, each slot would name record 0 and put a bow
        // sonar on every mount of both objects.
        for (ObjectRecord* o : {&shipObject, &targetObject}) {
            for (auto& s : o->sensors)
                s = -1;
            for (auto& g : o->signatures)
                g = 100;
            o->draught = 8;
            o->heightAboveWater = 0;
        }
        // The slot's position is the mount number passed to Unit(), its value the index into
        // records.
        shipObject.sensors[0] = 0; // bow sonar
        shipObject.sensors[7] = 1; // towed array
        SensorWorld& w = GetSensorWorld();
        // Starts from a world with no callbacks set, so nothing an earlier test installed is
        // carried over. A test that needs another callback sets it after this.
        w = SensorWorld{};
        w.forEachEntity = [this](const std::function<void(EntityMirror&)>& visit) {
            for (auto& e : entities)
                visit(*e);
        };
        // Null stands for a platform that is gone, which the data link test relies on for id 99.
        w.findEntity = [this](int32_t id) -> EntityMirror* {
            for (auto& e : entities)
                if (e->id == id)
                    return e.get();
            return nullptr;
        };
        w.gameTime = [this] { return now; };
        // Indexes outside the table, -1 among them, give no record instead of reading past the
        // vector.
        w.sensorRecord = [this](int32_t i) -> const SensorRecord* {
            return i >= 0 && i < static_cast<int32_t>(records.size()) ? &records[static_cast<size_t>(i)] : nullptr;
        };
        w.contacts = &contacts;
        w.ownId = 1;
        // Reads the front of the list at the time of the call, so the own ship has to be the first
        // platform added and has to stay first.
        mastWorld.ownState = [this](double t, MotionState& out) {
            out = entities.front()->StateAt(t);
            return true;
        };
        mastWorld.gameTime = [this] { return now; };
        // There is one mast in this world and it is given for whatever id is asked.
        w.findMast = [this](int32_t) { return towedMast.get(); };
        towedMast = std::make_unique<Mast>(0, &mastRecord, mastWorld);
        Add(1, shipObject, 0, 0, -30);
    }
    // Units go first because they point at platforms, the mast and the contacts. Timed events that
    // remain are deleted while the channel still exists. The world is emptied last, as its
    // functions capture this fixture and must not outlive it.
    void TearDown() override
    {
        units.clear();
        towedMast.reset();
        DeleteAllTimedEvents();
        SetTimedEventChannel(nullptr);
        GetSensorWorld() = SensorWorld{};
    }
    // The platform keeps the address of its Object record, so platforms made from the same record
    // share it; a test that needs differing fields gives each platform its own. The returned
    // reference stays good when the list grows, because each platform is allocated on its own.
    EntityMirror& Add(int32_t id, ObjectRecord& object, double x, double y, double z)
    {
        auto e = std::make_unique<EntityMirror>();
        e->id = id;
        e->object = &object;
        // Place and attitudes are set at now, the time of the first pass. Both headings are 0, so
        // a new platform points north.
        e->motion->SetPosition(now, x, y, z);
        e->motion->SetObjAttitude(now, 0, 0, 0);
        e->motion->SetMotionAttitude(now, 0, 0, 0);
        entities.push_back(std::move(e));
        return *entities.back();
    }
    // Puts a unit on the own ship's given mount. It is not made as loading, so it takes its
    // settings from the records at this point: later changes to shipObject.sensors would come too
    // late.
    SensorUnit& Unit(int32_t mount)
    {
        units.push_back(std::make_unique<SensorUnit>(entities.front().get(), mount));
        return *units.back();
    }

    ClockChannel channel;
    // No test moves this. Later passes are handed now + 5 and so on, while gameTime goes on giving
    // 1.0.
    double now = 1.0;
    std::vector<SensorRecord> records;
    MastRecord mastRecord{};
    MastWorld mastWorld;
    std::unique_ptr<Mast> towedMast;
    ObjectRecord shipObject{}, targetObject{};
    ContactManager contacts;
    std::vector<std::unique_ptr<EntityMirror>> entities;
    std::vector<std::unique_ptr<SensorUnit>> units;
};

TEST_F(SensorWorldTest, ContactsCarryTheMeasuredTrueBearing)
{
    // x is east and y north, with bearings clockwise from north. For the last case the angle is
    // atan(100 / 9000), about 0.6 degrees west of north, hence 359.4; it checks the side just
    // short of the wrap.
    const struct {
        double x, y, bearing;
    } cases[] = {{0, 5000, 0}, {5000, 0, 90}, {-3000, -3000, 225}, {-100, 9000, 359.4}};
    int32_t id = 10;
    for (const auto& c : cases)
        Add(id++, targetObject, c.x, c.y, -50);
    SensorUnit& bow = Unit(0);
    ASSERT_TRUE(bow.IsActive()) << "a sensor that emits nothing starts on";
    EXPECT_TRUE(bow.DetectionPass(now));
    // Four and not five: the pass visits the own ship as well, and the bow sonar must not hold it.
    ASSERT_EQ(bow.Contacts.size(), 4u);
    id = 10;
    for (const auto& c : cases) {
        const SensorContact* contact = bow.FindById(id++);
        ASSERT_NE(contact, nullptr);
        // The difference is folded into -180 to 180 so that bearings on both sides of north
        // compare as close. A measured 0.2 against 359.4 gives -359.2 + 540 = 180.8, less 180 is
        // 0.8 degrees.
        const double off = std::fabs(std::fmod(contact->Bearing - c.bearing + 540, 360.0) - 180);
        EXPECT_LE(off, 1.0) << c.bearing;
        EXPECT_EQ(contact->Range, -1.0) << "a passive sonar gives no range";
        EXPECT_EQ(contact->HeldTime, 1.0);
    }
}

TEST_F(SensorWorldTest, TheActiveInterceptArrayHearsPingsAndNeverAHullsNoise)
{
    // The listener differs from a passive sonar in its kind alone. That is enough to change how it
    // gets contacts: its pass takes nothing from hull noise, and they come through
    // InterceptEmission.
    SensorRecord intercept = PassiveRecord(20000, -1);
    intercept.kind = SensorUnit::kActiveInterceptKind;
    SensorRecord sonar = PassiveRecord(20000, -1);
    sonar.kind = 1;
    // An emitter names here the kind of receiver that can hear it; it has to equal the listener's
    // kind.
    sonar.interceptKind = SensorUnit::kActiveInterceptKind;
    records.push_back(intercept); // 2
    records.push_back(sonar);     // 3
    shipObject.sensors[1] = 2;
    EntityMirror& pinger = Add(10, targetObject, 5000, 0, -50);
    Add(11, targetObject, 0, 5000, -50); // a loud hull that never pings
    SensorUnit& array = Unit(1);
    ASSERT_TRUE(array.IsActive());
    array.DetectionPass(now);
    EXPECT_TRUE(array.Contacts.empty()) << "a hull's noise is no intercept";
    // The pinger's sonar goes on: its emission is heard on its bearing.
    RemoteSensorState state;
    // This is the index of the emitter's Sensor record, not a mount number: 3 is the sonar pushed
    // above, while the listener on mount 1 uses record 2.
    state.sensorIndex = 3;
    state.interceptKind = SensorUnit::kActiveInterceptKind;
    array.InterceptEmission(now, pinger, state);
    ASSERT_EQ(array.Contacts.size(), 1u);
    const SensorContact* heard = array.FindById(10);
    ASSERT_NE(heard, nullptr);
    EXPECT_LE(std::fabs(std::fmod(heard->Bearing - 90 + 540, 360.0) - 180), 3.0);
    EXPECT_EQ(array.FindById(11), nullptr);
}

// A check of x and y against the last range would let the first target through, as 15000 is below
// 20000 on both axes. Its true range is 15000 x 1.414, about 21213 m, so the range itself must
// decide.
TEST_F(SensorWorldTest, NothingBeyondTheCurvesLastRange)
{
    Add(10, targetObject, 15000, 15000, -50); // inside the curve's box, 21 km away
    // Between the curve's last two points, 16000 and 20000, where there is still something to
    // hear.
    Add(11, targetObject, 0, 19000, -50);
    SensorUnit& bow = Unit(0);
    bow.DetectionPass(now);
    EXPECT_EQ(bow.FindById(10), nullptr);
    EXPECT_NE(bow.FindById(11), nullptr);
}

// Switching an emitting sensor tells the engine; a fixed one also tells it where it lies, one that
// moves with its carrier sends no place.
TEST_F(SensorWorldTest, SwitchingAnEmitterTellsTheEngineWhereAFixedOneLies)
{
    struct Sent {
        bool on;
        int32_t x, y, z;
    };
    std::vector<Sent> sent;
    // Records each message in order. The time, interval and ids are left out since this test
    // compares the switch state and the place.
    GetSensorWorld().sensorControl = [&](bool on, double, double, int32_t, int32_t, int32_t x, int32_t y, int32_t z) {
        sent.push_back({on, x, y, z});
    };
    const struct {
        const char* name;
        bool fixed;
        int32_t x, y, z;
    } cases[] = {{"a fixed emitter", true, 1200, -3400, -61}, {"an emitter on its carrier", false, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Units of both cases live until the fixture ends, but each case counts its own messages.
        sent.clear();
        SensorUnit& emitter = Unit(0);
        // The record describes a sensor that emits nothing, so the unit is turned into an emitter
        // after it is made. The two SetActive calls below must then account for exactly two
        // messages.
        emitter.interceptKind = 2;
        emitter.operatingFlags = c.fixed ? static_cast<uint32_t>(SensorBase::kFixedPosition) : 0u;
        // Places are cut toward zero to whole metres: 1200.7 becomes 1200, -3400.2 becomes -3400
        // and -61.9 becomes -61. Rounding would give 1201 and -62, and taking the floor -3401 and
        // -62, so these values tell the three apart.
        emitter.position[0] = 1200.7;
        emitter.position[1] = -3400.2;
        emitter.position[2] = -61.9;
        emitter.SetActive(true);
        emitter.SetActive(false);
        ASSERT_EQ(sent.size(), 2u);
        for (const Sent& m : sent) {
            EXPECT_EQ(m.x, c.x);
            EXPECT_EQ(m.y, c.y);
            EXPECT_EQ(m.z, c.z);
        }
        EXPECT_TRUE(sent[0].on);
        EXPECT_FALSE(sent[1].on);
    }
}

TEST_F(SensorWorldTest, OnePingRunsOnePassThenTheUnitSwitchesOff)
{
    Add(10, targetObject, 0, 5000, -50);
    SensorUnit& bow = Unit(0);
    // A new unit is in the continuous state, so this is a change of state and not just a setting.
    bow.SetPingState(SensorUnit::kOnePing);
    EXPECT_FALSE(bow.IsActive()) << "leaving continuous switches the unit off";
    // Switching on must keep the chosen state; falling back to continuous would make the unit ping
    // without end.
    bow.SetActive(true);
    EXPECT_EQ(bow.PingState, SensorUnit::kOnePing);
    // The pass spends the one ping: it counts it, detects as usual and leaves the unit idle, so
    // the next pass returns false and counts nothing.
    EXPECT_TRUE(bow.DetectionPass(now));
    EXPECT_EQ(bow.PingCount, 1);
    EXPECT_EQ(bow.Contacts.size(), 1u);
    EXPECT_EQ(bow.PingState, SensorUnit::kIdle);
    EXPECT_FALSE(bow.DetectionPass(now + 5)) << "idle: the unit switches itself off";
    EXPECT_EQ(bow.PingCount, 1);
}

TEST_F(SensorWorldTest, AMissedContactKeepsItsRecordThenGoes120sAfterLastSeen)
{
    EntityMirror& target = Add(10, targetObject, 0, 5000, -50);
    SensorUnit& bow = Unit(0);
    // The test drives this display by hand, one SweepTick after each pass, in the order pass then
    // sweep.
    PassiveDisplayReply* reply = bow.AddPassiveSweep(360, 5, 60);
    ASSERT_NE(reply, nullptr);
    bow.DetectionPass(now);
    // 50 km is far beyond the curve's 20 km, so each later pass misses the target while its record
    // ages.
    target.motion->SetPosition(now, 0, 50000, -50);
    // Runs up to and including now + 120. The target was last seen at now, so an age of exactly
    // 120 s still keeps the record, and the pass at 125 s is the first past the limit.
    for (double t = now + 5; t <= now + 120; t += 5) {
        bow.DetectionPass(t);
        bow.SweepTick(*bow.Sweeps.front(), t);
    }
    ASSERT_EQ(bow.Contacts.size(), 1u);
    // A detection sets this to 1, as the bearing test shows; a miss puts it back to 0 although the
    // record itself stays.
    EXPECT_EQ(bow.Contacts.front().HeldTime, 0.0);
    bow.DetectionPass(now + 125);
    bow.SweepTick(*bow.Sweeps.front(), now + 125);
    EXPECT_TRUE(bow.Contacts.empty());
}

TEST_F(SensorWorldTest, OnlyATowedArrayOnItsMastHearsItsOwnShip)
{
    // Puts the cable out at once; through SetState the move would take the mast's raise time of
    // 120 s.
    towedMast->SetStateNow(now, Mast::kRaised, false);
    SensorUnit& bow = Unit(0);
    SensorUnit& towed = Unit(7);
    ASSERT_EQ(towed.MountMast, towedMast.get());
    bow.DetectionPass(now);
    towed.DetectionPass(now);
    EXPECT_EQ(bow.FindById(1), nullptr);
    ASSERT_NE(towed.FindById(1), nullptr);
    // The ship lies at the origin heading north, so astern is negative y. 2400 feet of cable are
    // about 731 m, with 60 m allowed either way.
    EXPECT_NEAR(towed.position[1], -731, 60) << "the array trails its cable astern";
    towedMast->SetState(now, Mast::kLower, false);
    towedMast->EndTime = now; // stowed at once
    // A missed contact keeps its record for 120 s, so the old one has to be removed for an empty
    // list to prove that the stowed array heard nothing.
    towed.Contacts.clear();
    towed.DetectionPass(now + 5);
    EXPECT_TRUE(towed.Contacts.empty()) << "a stowed array hears nothing";
}

TEST_F(SensorWorldTest, TrackerTakesTheContactAtItsBearingAndTheContactItsNumber)
{
    Add(10, targetObject, 5000, 0, -50);
    SensorUnit& bow = Unit(0);
    ASSERT_EQ(bow.TrackerCount, 4);
    // Index -1 leaves the choice of tracker to the unit. The tracker is put on bearing 90 before
    // the pass, and it is the pass that matches it with the target lying due east.
    bow.AssignTracker(-1, now, 90, 0, -1);
    EXPECT_EQ(bow.Trackers[0]->Tracking, 1) << "the first idle tracker";
    bow.DetectionPass(now);
    EXPECT_EQ(bow.Trackers[0]->Held, 1);
    EXPECT_EQ(bow.Trackers[0]->HeldContact, 10);
    EXPECT_EQ(bow.FindById(10)->TrackNumber, 1);
    // The pass also reported the detection under the record's letter, and the contact manager
    // holds platform 10 by the same number that the unit's record carries.
    EXPECT_EQ(contacts.FindNumber('S', 0, 10), 1);
}

// A tracker holding a platform gets the propulsion bytes of the platform's own profile (the DEMON
// display draws its lines from them); a weapon, a platform without a profile or one whose profile
// index is outside the table gives none.
TEST_F(SensorWorldTest, TrackersGetThePropulsionBytesOfTheHeldPlatformsProfile)
{
    // The three profiles get the pairs 7 and 2, 8 and 3, 9 and 4. As no pair repeats, the bytes
    // found in a tracker show which profile they came from.
    std::vector<ProfileRecord> profiles(3);
    for (size_t i = 0; i < profiles.size(); ++i) {
        profiles[i] = ProfileRecord{};
        profiles[i].bladeFigure = static_cast<uint8_t>(7 + i);
        profiles[i].harmonics = static_cast<uint8_t>(2 + i);
        profiles[i].reserved34[0] = 0xEE; // not a propulsion byte
    }
    GetSensorWorld().profileRecord = [&](int32_t i) -> const ProfileRecord* {
        return i >= 0 && i < static_cast<int32_t>(profiles.size()) ? &profiles[static_cast<size_t>(i)] : nullptr;
    };
    struct Case {
        int32_t category;
        int16_t profile;
        double x, y; // east, north of the boat
        int classA, classB;
    };
    // The platforms lie on bearings 90, 180, 270 and about 37, far enough apart that each tracker
    // can take only its own. The last names profile 3, one past the end of a table of three.
    const Case cases[] = {
        {2, 2, 5000, 0, 9, 4},  // a merchant: profile 2
        {1, 0, 0, -5000, 7, 2}, // a submarine: profile 0
        {8, 1, -5000, 0, 0, 0}, // a torpedo has no hull profile
        {2, 3, 3000, 4000, 0, 0}, // past the table
    };
    // Made at full size before the loop, because each platform keeps the address of its record and
    // a growing vector would move them.
    std::vector<ObjectRecord> objects(std::size(cases), targetObject);
    SensorUnit& bow = Unit(0);
    ASSERT_EQ(bow.TrackerCount, 4);
    for (size_t i = 0; i < std::size(cases); ++i) {
        objects[i].category = cases[i].category;
        objects[i].type = cases[i].category == 8 ? 2 : 1;
        objects[i].profile = cases[i].profile;
        Add(static_cast<int32_t>(10 + i), objects[i], cases[i].x, cases[i].y, -50);
        // Tracker i is aimed at platform 10 + i. All four are set before the one pass that fills
        // them.
        bow.AssignTracker(static_cast<int32_t>(i), now, BearingTo(cases[i].x, cases[i].y), 0, -1);
    }
    bow.DetectionPass(now);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SensorTracker& t = *bow.Trackers[i];
        ASSERT_EQ(t.Held, 1) << "case " << i;
        EXPECT_EQ(t.HeldContact, static_cast<int16_t>(10 + i)) << "case " << i;
        EXPECT_EQ(t.ClassA, cases[i].classA) << "case " << i;
        EXPECT_EQ(t.ClassB, cases[i].classB) << "case " << i;
    }
}

// The DEMON rows of a tracker hold the held platform's speed through the water, rounded, though
// the passive array measures no speed; a platform stopped gives rows of 0 (no lines).
TEST_F(SensorWorldTest, SweepRowsPushTheHeldPlatformsTrueSpeed)
{
    // 4.4 and 7.6 lie on either side of a half, so both cutting off and rounding up would fail one
    // of them.
    const struct {
        double knots;
        int row;
    } cases[] = {{12.0, 12}, {4.4, 4}, {7.6, 8}, {0.0, 0}};
    for (const auto& c : cases) {
        // Units point at platforms, so they go before the list is cut back. The resize keeps the
        // first platform, the own ship, and drops the last case's target.
        units.clear();
        entities.resize(1);
        EntityMirror& target = Add(10, targetObject, 5000, 0, -50);
        target.motion->SetMotionAttitude(now, 200, 0, 0);
        // Velocities are in metres per second, so the knots are converted going in and must come
        // out as knots again in the row.
        target.motion->SetVel(now, c.knots / kMetresPerSecondToKnots);
        SensorUnit& bow = Unit(0);
        ASSERT_EQ(bow.Contacts.size(), 0u);
        // The display has to exist because its sweep tick, not the detection pass, pushes the
        // speed into the tracker's ring.
        ASSERT_NE(bow.AddPassiveSweep(360, 5, 60), nullptr);
        bow.AssignTracker(0, now, 90, 0, -1);
        SensorTracker& t = *bow.Trackers[0];
        // Gives the ring four rows; a ring of size 0 would take no speed at all.
        t.SetSize(4);
        bow.DetectionPass(now);
        ASSERT_EQ(t.Held, 1) << c.knots << " kn";
        EXPECT_EQ(bow.FindById(10)->TargetSpeed, 0.0) << "the array measures no speed";
        bow.SweepTick(*bow.Sweeps.front(), now);
        EXPECT_EQ(t.SpeedRing[t.SpeedNewest], c.row) << c.knots << " kn";
    }
}

// Switching the data link off drops the numbers of platforms that are gone or stopped reporting,
// and their contact tracks with them; a platform still reporting keeps its number.
TEST_F(SensorWorldTest, DataLinkOffDropsWhatNoLongerReports)
{
    EntityMirror& reporting = Add(2, targetObject, 1000, 0, 0);
    // This flag makes the difference between platforms 2 and 3, which otherwise both still exist
    // in the world.
    reporting.reportToContacts = 1;
    EntityMirror& silent = Add(3, targetObject, 2000, 0, 0);
    silent.reportToContacts = 0;
    std::vector<std::pair<int, int>> dropped;
    GetSensorWorld().dropTrack = [&](uint8_t letter, uint8_t number) { dropped.emplace_back(letter, number); };
    units.push_back(std::make_unique<ExtraSensorUnit>(entities.front().get()));
    SensorUnit& link = *units.back();
    // The table is indexed by contact number and holds platform ids, with 0 for a free number.
    // Number 3 is given to platform 2, number 4 to platform 3 and number 5 to an id that
    // findEntity does not know.
    ASSERT_NE(link.IdTable, nullptr);
    (*link.IdTable)[3] = 2;
    (*link.IdTable)[4] = 3;
    (*link.IdTable)[5] = 99; // gone
    link.SetActive(true);
    EXPECT_TRUE(dropped.empty());
    link.SetActive(false);
    // 76 is the letter L as a character code. Numbers 4 and 5 are dropped in rising order, and
    // their entries are cleared as well, so that they can be told from numbers still in use.
    EXPECT_EQ(dropped, (std::vector<std::pair<int, int>>{{76, 4}, {76, 5}}));
    EXPECT_EQ((*link.IdTable)[3], 2);
    EXPECT_EQ((*link.IdTable)[4], 0);
    EXPECT_EQ((*link.IdTable)[5], 0);
}

TEST_F(SensorWorldTest, FindBestAnyGivesTheFirstContact)
{
    Add(10, targetObject, 5000, 0, -50);
    Add(11, targetObject, 0, 5000, -50);
    SensorUnit& bow = Unit(0);
    bow.DetectionPass(now);
    // A negative bearing matches whatever comes first in the list, here platform 10, since the
    // pass visits platforms in the order they were added.
    EXPECT_EQ(bow.GetContactId(-1.0, 0, 0, 0, 0, 0), 10);
    // With a bearing of 1 and a tolerance of 3 degrees, platform 10 at 90 is passed over and
    // platform 11 at 0 matches. Nothing lies near 180, and an id of 0 reports that.
    EXPECT_EQ(bow.GetContactId(1.0, 0, 0, 0, 3, 0), 11);
    EXPECT_EQ(bow.GetContactId(180.0, 0, 0, 0, 3, 0), 0);
}

// ---- Sweeps ------------------------------------------------------------------------------

TEST(SweepRows, BinsOfBearings)
{
    // The bin is the whole part of bearing x n / 360: 90 in 180 bins is 45. A bearing of exactly
    // 360 gives 360, one past the last bin, so the code that paints has to wrap it, as a later
    // test checks.
    const struct {
        int32_t n;
        double bearing;
        int32_t bin;
    } cases[] = {{360, 0, 0}, {360, 359.9, 359}, {360, 360.0, 360}, {180, 90, 45}, {1, 359, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(BearingBinOf(c.n, c.bearing), c.bin) << c.n << " " << c.bearing;
}

// Displays on a unit without a platform. No detection pass runs here; tests set the unit's fields
// directly and feed noise and contacts to the sweep models themselves.
class SweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel.totalTime = 1.0;
        SetTimedEventChannel(&channel);
        // An empty world: a test that wants a callback, such as random, installs its own.
        GetSensorWorld() = SensorWorld{};
        unit = std::make_unique<SensorUnit>(nullptr, 0);
    }
    void TearDown() override
    {
        unit.reset();
        DeleteAllTimedEvents();
        SetTimedEventChannel(nullptr);
        // The narrowband test installs its own source of tonal lines, which must not reach the
        // tests after it.
        SetTonalLinesSource(nullptr);
    }
    ClockChannel channel;
    std::unique_ptr<SensorUnit> unit;
};

TEST_F(SweepTest, DegenerateSizesStillGiveOneRow)
{
    // Sizes that would otherwise divide by zero, go negative or ask for enormous buffers. Whatever
    // is asked, there must be at least one row, with between 1 and 3600 bins.
    const struct {
        double bins, period, history;
    } cases[] = {{360, 0, 0}, {0, 5, 60}, {360, 5, 0}, {-4, -1, 1e300}, {1e9, 1, 10}};
    for (const auto& c : cases) {
        PassiveDisplayReply* r = unit->AddPassiveSweep(c.bins, c.period, c.history);
        ASSERT_NE(r, nullptr);
        EXPECT_GE(*r->rowCount, 1);
        EXPECT_GE(r->rows[0].bins.size(), 1u);
        EXPECT_LE(r->rows[0].bins.size(), 3600u);
    }
    // With a single row, advancing has nowhere to go: newest, previous and oldest must all stay at
    // 0 instead of stepping past the end of the rows.
    PassiveDisplayReply* one = unit->AddPassiveSweep(360, 0, 0);
    auto& model = *unit->Sweeps.back();
    for (int i = 1; i <= 3; ++i) {
        model.AdvanceRow(i);
        EXPECT_EQ(*one->previous, 0);
        EXPECT_EQ(model.Newest, 0);
        EXPECT_EQ(*one->oldest, 0);
    }
}

TEST_F(SweepTest, AContactAt360PaintsBinZero)
{
    PassiveDisplayReply* r = unit->AddPassiveSweep(360, 5, 60);
    SensorContact c;
    c.Level = 50;
    unit->kind = 4; // the detection level is the peak
    // Bearing 360 works out as bin 360 of 360, so it must be painted in bin 0, and its spread to
    // the left must reach bin 359. The range of -1 means that none was measured.
    unit->Sweeps.back()->AddContact(1, c, 360.0, -1);
    const auto& bins = r->rows[0].bins;
    EXPECT_EQ(bins[0], 50);
    EXPECT_GT(bins[359], 0) << "the spread wraps";
}

TEST_F(SweepTest, PingEchoAtMaxRangeIsDrawnAtZeroNot)
{
    // An echo's range follows from the time since this ping at 100 m per second: 0 m at time 10,
    // 1000 m at 20 and 1050 m at 20.5.
    unit->LastPingTime = 10;
    PingDisplayReply* r = unit->AddPingSweep(1000, 100, 36, 4);
    ASSERT_NE(r, nullptr);
    SweepModel& model = *unit->Sweeps.back();
    model.AddNoise(10.0, 0, 50, 7); // the ping instant: range 0
    // Range 0 leaves no mark: the row keeps its time of 0 and no sample is counted.
    EXPECT_EQ(r->rows[0].time, 0.0);
    EXPECT_EQ(model.SampleCount, 0);
    model.AddNoise(20.0, 0, 50, 7); // exactly 1000 m
    EXPECT_EQ(r->rows[model.Newest].echoRange, 1000);
    EXPECT_EQ(r->rows[model.Newest].time, 20.0);
    model.AddNoise(20.5, 0, 50, 7); // beyond
    // The call past the maximum range must leave the last drawn row as it was, so its time is
    // still 20.
    EXPECT_EQ(r->rows[model.Newest].time, 20.0);
}

TEST_F(SweepTest, TheRadarPaintsWhatRisesAboveItsNoiseSoAnEchoStandsOnADarkScope)
{
    unit->PingInterval = 4; // the beam starts north
    struct Case {
        double randomShare; // of its range that the game's random value gives
        int32_t innerBin;   // the bin next to the boat
    } cases[] = {{0.0, 0}, {0.999, 7}}; // 40 x 1.2 less 40, at most
    for (const Case& c : cases) {
        // The game's random values stay below x, so the shares 0 and 0.999 stand for the lowest
        // and nearly the highest noise it can give.
        GetSensorWorld().random = [&c](double x) { return c.randomShare * x; };
        RotatingDisplayReply* r = unit->AddRotatingSweep(10000, 100);
        ASSERT_NE(r, nullptr);
        SweepModel& model = *unit->Sweeps.back();
        model.AddNoise(0.0, 0, 40, 8);
        const std::vector<uint8_t>& bins = r->rows[model.Newest].bins;
        // With more than 10 bins, a sixth of them is at least 1, so the innermost bin checked
        // above stays out of the far range checked below.
        ASSERT_GT(bins.size(), 10u);
        EXPECT_EQ(bins[0], c.innerBin) << c.randomShare;
        // Beyond a sixth of the range the noise never rises above itself.
        for (size_t i = bins.size() / 6; i < bins.size(); ++i)
            ASSERT_EQ(bins[i], 0) << c.randomShare << " bin " << i;
        SensorContact ship;
        ship.ContactId = 7;
        ship.Level = 60;
        // 5000 m is half of the display's 10000, well outside the noisy inner sixth. The time is
        // 0, when the beam points north, the contact's bearing.
        model.AddContact(0.0, ship, 0.0, 5000);
        // bins refers to the reply's own row, so it shows what AddContact has just painted. The
        // peak must be the contact's level of 60 itself, with no noise added to it.
        EXPECT_EQ(*std::max_element(bins.begin() + bins.size() / 6, bins.end()), 60) << "the echo";
    }
}

TEST_F(SweepTest, NoRotatingDisplayWithoutAnInterval)
{
    // A beam's turn takes one ping interval, so without an interval there is no time for a row and
    // the request gives null. Setting one on the same unit is enough for the next request to
    // succeed.
    unit->PingInterval = 0;
    EXPECT_EQ(unit->AddRotatingSweep(10000, 100), nullptr);
    unit->PingInterval = 4;
    RotatingDisplayReply* r = unit->AddRotatingSweep(10000, 100);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(unit->Sweeps.back()->RowPeriod, 0);
}

// Gives one tonal line, at 100, whichever object record is asked for. The table is static because
// its address is handed out and must stay good after the return.
const TonalLines* OneTonal(int32_t)
{
    static const TonalLines lines = [] {
        TonalLines l;
        l.tables[0] = {100};
        return l;
    }();
    return &lines;
}

TEST_F(SweepTest, NarrowbandBeamEdgeIsNotDrawn)
{
    SetTonalLinesSource(&OneTonal);
    // The tonal at 100 has to lie inside the unit's frequency limits for this display.
    unit->lowFrequency = 10;
    unit->highFrequency = 2000;
    NarrowbandDisplayReply* r = unit->AddNarrowbandSweep(1, 10, 0);
    ASSERT_NE(r, nullptr);
    SweepModel& model = *unit->Sweeps.back();
    SensorContact c;
    c.ContactId = 5;
    c.TargetIdentity.objectRecord = 0;
    c.TonalLevels[0] = 60;
    // The first call opens the row, the contact is added into it, and the noise at 2.0 closes it;
    // the lookups below read a completed row.
    model.AddNoise(1.0, 0, 0, 7);
    model.AddContact(1.0, c, 100.0, -1);
    model.AddNoise(2.0, 0, 0, 7); // the row is complete
    const double L = 100;         // min(4 x 60, 100)
    int32_t id = 0, f = 0;
    // The beam reaches 0.07 x 100 = 7 degrees plus a margin of 1, with the limit itself left out:
    // bearing 107 finds the tonal and bearing 108 does not.
    EXPECT_TRUE(r->FindTonal(100.0 + 0.07 * L, &id, &f));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(f, 100);
    EXPECT_FALSE(r->FindTonal(100.0 + 0.07 * L + 1, &id, &f)) << "exactly at the edge";
    uint8_t cells[40] = {};
    // The drawing has to agree with the lookup, so the same bearing of 108 must leave all cells
    // dark.
    r->RenderLevels(100.0 + 0.07 * L + 1, 0, 2000, cells, 40);
    for (uint8_t cell : cells)
        EXPECT_EQ(cell, 0);
    r->RenderLevels(100.0, 0, 2000, cells, 40);
    // 2000 spread over 40 cells is 50 a cell, so the tonal at 100 falls in cell 2.
    EXPECT_GT(cells[2], 0);
}

TEST_F(SweepTest, SpeedRingsOfSizeZeroAndOne)
{
    ChannelTracker t;
    // A ring without rows must ignore the speed instead of writing to an element that does not
    // exist.
    t.PushSpeed(1, 12.4); // nowhere to go
    EXPECT_EQ(t.SpeedRingSize, 0);
    t.SetSize(1);
    t.PushSpeed(1, 12.4);
    t.PushSpeed(2, 15.6);
    // In a ring of one, the second push replaces the first: 15.6 is rounded to 16, and the newest
    // and oldest places are the same.
    EXPECT_EQ(t.SpeedRing[t.SpeedNewest], 16);
    EXPECT_EQ(t.SpeedNewest, t.SpeedOldest);
}

// One model of each type, small, with painted rows and a narrowband line, saved one after the
// other as the unit saves them.
TEST_F(SweepTest, ModelSectionsMatchTheGoldenFile)
{
    // Needed for the rotating display, which is refused without an interval.
    unit->PingInterval = 4;
    unit->lowFrequency = 20;
    unit->highFrequency = 300;
    // The four displays are added in the order of their model types, 0 to 3, which the reading
    // loop below counts on.
    unit->AddPassiveSweep(8, 5, 10);
    auto* narrow = static_cast<NarrowbandSweep*>(unit->AddNarrowbandSweep(2, 4, 0));
    unit->AddRotatingSweep(8000, 3);
    unit->AddPingSweep(1000, 100, 3, 2);
    for (auto& m : unit->Sweeps)
        m->AddNoise(6.0, 45, 40, 7);
    NarrowbandLine line;
    line.contactId = 901;
    line.objectIndex = 12;
    line.bearings = {10.5, 11.25};
    // The ten level bytes run from 1 to 10 without a repeat, so a swapped row or band would show
    // in the saved bytes.
    for (size_t k = 0; k < 5; ++k)
        line.levels[k] = {static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k + 6)};
    line.frequencyIndex = {3, 4};
    NarrowbandLine bare;
    bare.contactId = 902;
    bare.bearings = {0, 0};
    for (auto& l : bare.levels)
        l = {0, 0};
    bare.frequencyIndex = {0, 0};
    // 4 s of history in rows of 2 s make two rows. The lines put in below carry two values per
    // list to match.
    ASSERT_EQ(narrow->RowCount, 2);
    narrow->Lines = {line, bare};
    MemorySaveStream out;
    for (auto& m : unit->Sweeps)
        m->Save(out);
    ExpectGoldenFile(out.Bytes(), "SweepModels_golden.bin");

    MemorySaveStream in(out.Bytes());
    MemorySaveStream again;
    for (int i = 0; i < 4; ++i) {
        // The sections follow each other directly, so each load has to stop exactly at its own end
        // for the next type to be read correctly. Saving the loaded model again shows whether a
        // field was lost on the way.
        std::unique_ptr<SweepModel> back = LoadSweepModel(*unit, in);
        ASSERT_NE(back, nullptr) << i;
        EXPECT_EQ(back->ModelType(), i);
        back->Save(again);
    }
    EXPECT_EQ(in.Position(), out.Bytes().size());
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST_F(SweepTest, ModelsReadBackEqualAndUnknownTypesFail)
{
    unit->PingInterval = 4;
    unit->AddPassiveSweep(90, 5, 30);
    unit->AddPingSweep(1000, 100, 36, 4);
    unit->AddRotatingSweep(8000, 50);
    for (auto& m : unit->Sweeps) {
        m->AddNoise(6.0, 45, 40, 7);
        MemorySaveStream out;
        m->Save(out);
        MemorySaveStream in(out.Bytes());
        std::unique_ptr<SweepModel> back = LoadSweepModel(*unit, in);
        ASSERT_NE(back, nullptr) << m->ModelType();
        MemorySaveStream again;
        back->Save(again);
        EXPECT_EQ(again.Bytes(), out.Bytes()) << m->ModelType();
        EXPECT_EQ(in.Position(), out.Bytes().size());
    }
    // The section starts with its type as four bytes, lowest first. This one says 7, outside the
    // types 0 to 3, and must give null.
    MemorySaveStream bad(std::vector<uint8_t>{7, 0, 0, 0, 1, 2, 3});
    EXPECT_EQ(LoadSweepModel(*unit, bad), nullptr);
}

// The running save carries the display ids: a unit with as many displays takes them in the saved
// order and numbers on from the saved counter; one with other displays keeps its own. A unit
// saved before the ids still reads; ids the counter never gave are refused.
TEST_F(SweepTest, TheRunningSaveCarriesTheDisplayIds)
{
    for (int i = 0; i < 3; ++i)
        unit->AddPassiveSweep(360, 5, 30);
    // Ids 0, 1 and 2 were given out. Removing the first display leaves 1 and 2 with the counter at
    // 3, so saved ids differ from those a new unit gives itself.
    unit->RemoveSweeps(unit->Sweeps.front()->Handle());
    MemorySaveStream out;
    ASSERT_TRUE(unit->SaveRunning(out));
    const std::vector<uint8_t> saved = out.Bytes();
    // The length of the ids' part at the end of the save, 22 bytes, of which 2 x 4 are the two
    // ids. Cutting it off leaves a unit as it was saved before the ids.
    const size_t idsBytes = 4 + 4 + 4 + 2 * 4 + 2;

    auto idsOf = [](SensorUnit& u) {
        std::vector<int32_t> ids;
        for (auto& m : u.Sweeps)
            ids.push_back(m->SweepId);
        return ids;
    };
    const struct {
        int displays;
        size_t cut;
        bool reads;
        std::vector<int32_t> ids;
    } cases[] = {
        {2, 0, true, {1, 2, 3}},         // the saved ids, then the counter's next
        {3, 0, true, {0, 1, 2, 3}},      // other displays keep theirs
        {2, idsBytes, true, {0, 1, 2}},  // saved before the ids: numbered as made
        {2, 3, false, {0, 1, 2}},        // the ids cut short
    };
    for (const auto& c : cases) {
        SensorUnit target(nullptr, 0);
        std::vector<PassiveDisplayReply*> replies;
        for (int i = 0; i < c.displays; ++i)
            replies.push_back(target.AddPassiveSweep(360, 5, 30));
        std::vector<uint8_t> bytes(saved.begin(), saved.end() - static_cast<std::ptrdiff_t>(c.cut));
        MemorySaveStream in(bytes);
        EXPECT_EQ(target.RestoreRunning(in), c.reads) << c.displays << " " << c.cut;
        // One display more after the restore makes the counter visible: it gets 3 when the saved
        // counter was taken, and otherwise the number after the unit's own displays.
        target.AddPassiveSweep(360, 5, 30);
        EXPECT_EQ(idsOf(target), c.ids) << c.displays << " " << c.cut;
        // These replies were handed out before the restore, so the new ids must reach the objects
        // that stations already hold, not just the models.
        for (size_t i = 0; i < replies.size(); ++i)
            EXPECT_EQ(replies[i]->sweepId, c.ids[i]) << "the reply a station saves from";
    }
    // An id at or past the saved counter, and bytes after the unit that are not the ids.
    for (const size_t at : {saved.size() - 6, saved.size() - idsBytes}) {
        std::vector<uint8_t> bytes = saved;
        // The last id starts 6 bytes from the end, with 2 bytes after it; 9 there is past the
        // counter of 3. The other place is the first byte of the ids' part. Both must be refused
        // without touching the ids that the target already has.
        bytes[at] = 9;
        SensorUnit target(nullptr, 0);
        target.AddPassiveSweep(360, 5, 30);
        target.AddPassiveSweep(360, 5, 30);
        MemorySaveStream in(bytes);
        EXPECT_FALSE(target.RestoreRunning(in)) << at;
        EXPECT_EQ(idsOf(target), (std::vector<int32_t>{0, 1})) << at;
    }
}

} // namespace

namespace {

// An intercepted ping sounds by its emitter's kind, at full volume on top of the listener and at
// nothing from the end of its curve on.
TEST(PingSound, NameAndVolumeByKindAndRange)
{
    // The volume falls evenly with range: half of 20000 gives half of 70, which is 35. Just inside
    // the end it is still 1, and at the end 0. A curve range of 0 or a range that is not a number
    // gives silence, and an unlisted type keeps the plain name.
    const struct {
        int32_t type;
        double range;
        uint32_t curveRange;
        const char* name;
        int32_t volume;
    } cases[] = {
        {8, 0, 20000, "fx_torpping", 70},   {2, 10000, 20000, "fx_surfping", 35}, {1, 19999.9, 20000, "fx_subping", 1},
        {1, 20000, 20000, "fx_subping", 0}, {5, 50000, 20000, "ping", 0},         {8, 100, 0, "fx_torpping", 0},
        {2, std::nan(""), 20000, "fx_surfping", 0},
    };
    for (const auto& c : cases) {
        const PingSound p = PingSoundOf(c.type, c.range, c.curveRange, 70);
        EXPECT_STREQ(p.name, c.name) << c.type << " " << c.range;
        EXPECT_EQ(p.volume, c.volume) << c.type << " " << c.range;
    }
}

} // namespace

TEST_F(SensorWorldTest, ContactsReplacedFromOutsideAreFoundAsTheNewRecords)
{
    Add(10, targetObject, 0, 5000, -50);
    Add(11, targetObject, 5000, 0, -50);
    SensorUnit& bow = Unit(0);
    bow.DetectionPass(now);
    // This lookup also makes sure that the index by id is built on the old records before they are
    // replaced.
    ASSERT_NE(bow.FindById(10), nullptr);
    ASSERT_EQ(bow.Contacts.size(), 2u);
    // As many records as before, none of them the old ones.
    bow.Contacts.clear();
    // The list is back at two records, so its size looks unchanged; only the generation tells the
    // index that it points at records that are gone.
    for (int32_t id : {20, 21}) {
        SensorContact c;
        c.ContactId = id;
        bow.Contacts.push_back(c);
    }
    EXPECT_EQ(bow.FindById(10), nullptr);
    EXPECT_EQ(bow.FindById(11), nullptr);
    ASSERT_NE(bow.FindById(20), nullptr);
    EXPECT_EQ(bow.FindById(20), &bow.Contacts.front());
    ASSERT_NE(bow.FindById(21), nullptr);
    EXPECT_EQ(bow.FindById(21)->ContactId, 21);
    bow.DetectionPass(now + 5);
    // The two records put in by hand plus a new one for each platform heard.
    EXPECT_EQ(bow.Contacts.size(), 4u) << "both platforms heard again, as new records";
    ASSERT_NE(bow.FindById(10), nullptr);
    EXPECT_EQ(bow.FindById(10)->FirstSeen, now + 5);
}

TEST_F(SensorWorldTest, AContactForgottenAndHeardAgainIsFoundAsItsNewRecord)
{
    Add(10, targetObject, 0, 5000, -50);
    Add(11, targetObject, 5000, 0, -50);
    SensorUnit& bow = Unit(0);
    bow.DetectionPass(now);
    ASSERT_NE(bow.FindById(10), nullptr);
    bow.ForgetTarget(10);
    EXPECT_EQ(bow.FindById(10), nullptr);
    // Removing one contact must not hide the other: in an open-addressed table, a slot simply
    // emptied could cut off the search for an entry stored behind it.
    ASSERT_NE(bow.FindById(11), nullptr);
    EXPECT_EQ(bow.FindById(11)->ContactId, 11);
    bow.DetectionPass(now + 5);
    const SensorContact* again = bow.FindById(10);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, &bow.Contacts.back()) << "the new record, not the forgotten one";
    EXPECT_EQ(again->FirstSeen, now + 5);
    EXPECT_EQ(bow.Contacts.size(), 2u);
}

// An intercept receiver on mount 3 hears an active sonar 5 km north only inside that sonar's
// beam, and an emitter on a hull mast as high as the mast stands.
TEST_F(SensorWorldTest, AnInterceptHearsAPingInsideItsBeamAndAMastsEmitterAtItsHeight)
{
    SensorRecord listener = PassiveRecord(20000, -1);
    listener.kind = 2;
    // The listener's band starts at 5 m depth, which decides the height cases: an emitter at -12
    // is inside it, but raised 9 m by a hull mast it stands at -3 and is outside. From -30 the
    // same mast brings it to -21, still inside.
    listener.bandTop = -5;
    SensorRecord sonar = PassiveRecord(20000, -1);
    sonar.kind = 1;
    sonar.interceptKind = 2;
    // The listener is due south of the emitters, at 180 from them. A heading of 160 is 20 degrees
    // off and inside the beam; 140 is 40 degrees off and outside.
    sonar.arcHalfWidth = 30;
    records.push_back(listener); // 2
    records.push_back(sonar);    // 3: on no mast
    // push_back stored copies, so changing this record affects just the ones added after it.
    sonar.mastLink = 0;
    records.push_back(sonar);    // 4: on the hull mast
    sonar.mastLink = 1;
    records.push_back(sonar);    // 5: on a towed cable
    MastRecord masts[2] = {};
    masts[0].kind = Mast::kHull;
    masts[0].lengthFeet = 30; // 9 m
    // The fixture's towed cable does not lift the emitter, so the case at -12 with sensor 5 is
    // still heard.
    masts[1] = mastRecord;
    GetSensorWorld().mastRecord = [&masts](int32_t i) { return i >= 0 && i < 2 ? &masts[i] : nullptr; };
    shipObject.sensors[3] = 2;
    SensorUnit& esm = Unit(3);
    const struct {
        double heading, z;
        int32_t sensorIndex;
        bool heard;
    } cases[] = {
        {180, -50, 3, true}, {160, -50, 3, true}, {140, -50, 3, false}, {0, -50, 3, false}, {90, -50, 3, false},
        {180, -12, 3, true}, {180, -12, 4, false}, {180, -30, 4, true}, {180, -12, 5, true},
    };
    // A fresh id for each case, so that a contact kept from an earlier case cannot pass for one
    // heard now.
    int32_t id = 40;
    for (const auto& c : cases) {
        EntityMirror& emitter = Add(id, targetObject, 0, 5000, c.z);
        emitter.motion->SetObjAttitude(now, c.heading, 0, 0);
        emitter.motion->SetMotionAttitude(now, c.heading, 0, 0);
        RemoteSensorState state;
        state.sensorIndex = c.sensorIndex;
        state.interceptKind = 2;
        esm.InterceptEmission(now, emitter, state);
        EXPECT_EQ(esm.FindById(id) != nullptr, c.heard) << "heading " << c.heading << " z " << c.z << " sensor "
                                                         << c.sensorIndex;
        ++id;
    }
}

// The towed array's unit with its mast, trackers, two contacts (one without a known Object
// record) and a display, against its golden file.
TEST_F(SensorWorldTest, UnitSectionMatchesTheGoldenFile)
{
    SensorUnit& towedUnit = Unit(7);
    ASSERT_NE(towedUnit.MountMast, nullptr);
    ASSERT_NE(towedUnit.Trackers, nullptr);
    towedUnit.PingCount = 3;
    // The fields get differing values, so that two of them swapped in the save would change the
    // bytes.
    SensorContact c;
    c.LastSeen = 40.5;
    c.FirstSeen = 10.25;
    c.HeldTime = 7;
    c.ContactId = 901;
    c.TargetMark = 0x11;
    c.TrackSlot = 2;
    c.TrackNumber = 5;
    c.TargetIdentity = {901, 77, 6, 9, 2, 1};
    c.Bearing = 123.5;
    c.Range = 6400;
    c.Course = 303.5;
    c.TargetSpeed = 7.25;
    c.Classification = 3;
    c.Frequency = 150;
    c.Level = 60;
    c.SignalLevel = 44;
    for (uint8_t k = 0; k < 5; ++k)
        c.TonalLevels[k] = static_cast<uint8_t>(30 + k);
    c.Reserved120 = -1;
    towedUnit.Contacts.push_back(c);
    // A second record with a negative id, no range and -1 in its identity, to take signed and
    // absent values through the save.
    SensorContact mirror = c;
    mirror.ContactId = -902;
    mirror.TargetIdentity = {902, 0, -1, -1, 1, 0};
    mirror.Range = -1;
    towedUnit.Contacts.push_back(mirror);
    towedUnit.AddPassiveSweep(4, 5, 10);
    MemorySaveStream out;
    ASSERT_TRUE(towedUnit.SaveUnit(out));
    ExpectGoldenFile(out.Bytes(), "SensorUnitSection_golden.bin");

    // Made as loading, so it starts no timer and reads no records: what it saves again below has
    // to have come from the stream.
    SensorUnit back(entities.front().get(), 7, true);
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(back.LoadUnit(in));
    EXPECT_EQ(in.Position(), out.Bytes().size());
    ASSERT_EQ(back.Contacts.size(), 2u);
    // An address cannot be stored, so the unit must find its mast again through the world and end
    // up with the same object.
    EXPECT_EQ(back.MountMast, towedMast.get());
    MemorySaveStream again;
    ASSERT_TRUE(back.SaveUnit(again));
    EXPECT_EQ(again.Bytes(), out.Bytes());
}
