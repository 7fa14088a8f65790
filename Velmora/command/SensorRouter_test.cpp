// The stations' sensor actions on an own ship of three mounts: displays, trackers, switching,
// pinging, and the profile; without an own ship every action answers null.
#include "Velmora/command/SensorRouter.h"
#include "Velmora/command/StationRouter.h"

#include <gtest/gtest.h>

#include <memory>

#include "Utils/RandomGenerator.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "Velmora/simclient/SweepModel.h"
#include "Velmora/simclient/TimeManager.h"
#include "simshared/GameDatabaseRecords.h"
#include "stations/StationPublic.h"

namespace {

// Builds an own ship with sensors on mounts 0, 2, 4 and 5, sends action codes through the routers
// and checks both the answer and the state of the sensor unit behind it. Route packs a code, a
// value and a record into an action, and Reply reads the answered value as a pointer. The entity
// table, the own ship and the timed event channel are process-wide, so SetUp makes them for each
// test and TearDown takes them down again. The two mark tests also make a contact manager, hook it
// into the sensor world and remove both before they end.
SensorRecord SensorOf(int32_t kind, int32_t interceptKind, int16_t interval, uint8_t letter, uint8_t group)
{
    SensorRecord r{};
    r.mastLink = -1;
    r.kind = kind;
    r.interceptKind = interceptKind;
    r.sweepInterval = interval;
    r.curveRanges[1] = 10000;
    r.curveValues[0] = 100;
    r.bandTop = 30000;
    r.bandBottom = -1000;
    // The narrowband display has to answer this very value as its highLimit, so a change here must
    // be made in the display test too.
    r.highFrequency = 8000;
    r.flags = 0x2001;
    r.idLetter = letter;
    r.trackerCount = 4;
    r.trackerGroup = group;
    return r;
}

class SensorActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel.totalTime = 1.0;
        SetTimedEventChannel(&channel);
        // The position in this list is what object.sensors stores. The last argument goes up by
        // the four trackers of a record (0, 4, 8, 12), so no two records share a group value.
        records = {SensorOf(7, 0, 5, 'S', 0), SensorOf(1, 2, 10, 'A', 4), SensorOf(8, 3, 4, 'R', 8), SensorOf(4, 0, 1, 'P', 12)};
        // The zeroed object would name records[0] on every mount, since 0 is a valid index; -1
        // leaves a mount empty.
        for (auto& s : object.sensors)
            s = -1;
        // The subscript is the mount and the value the index into records: mount 2 gets records[0]
        // with letter S, mount 0 gets A, mount 5 gets R. Mounts such as 3 and 9 stay without a
        // sensor, and tests rely on that.
        object.sensors[2] = 0;
        object.sensors[0] = 1;
        object.sensors[5] = 2;
        object.sensors[4] = 3; // the periscope
        CreateEntityTable();
        auto* e = new EntityMirror;
        e->id = 1;
        e->object = &object;
        ASSERT_TRUE(InsertEntity(e));
        SetOwnShipId(1);
        SetUpOwnShipWorld(&scenario);
        // An index outside the list answers null, so the -1 of an empty mount finds no record.
        GetSensorWorld().sensorRecord = [this](int32_t i) -> const SensorRecord* {
            return i >= 0 && i < static_cast<int32_t>(records.size()) ? &records[static_cast<size_t>(i)] : nullptr;
        };
        GetSensorWorld().sensorControl = nullptr;
        own = InitOS();
        own->AttachEntity(*e, scenario);
        // Comes last, since the mounts are read from the attached entity's object and their
        // records through the lookup set above.
        own->CreateMountUnits();
    }
    void TearDown() override
    {
        // The events go first, while the own ship and the channel still exist. The channel is
        // cleared last because it is a member of the fixture and dies with it.
        DeleteAllTimedEvents();
        DestroyOwnShip();
        DestroyEntityTable();
        SetOwnShipId(0);
        SetTimedEventChannel(nullptr);
    }
    // Returns the action after routing, so that a test can read the answer from its value; whether
    // the router took the action is left in handled, which the next call overwrites.
    _Action Route(int32_t code, intptr_t value, const void* record)
    {
        _Action a{};
        a.code = code;
        a.value = value;
        a.data = reinterpret_cast<intptr_t>(record);
        handled = RouteSensorAction(&a);
        return a;
    }
    template <typename T>
    T* Reply(const _Action& a)
    {
        // An answer of 0 becomes a null pointer, which is how the tests see that no reply was
        // made.
        return reinterpret_cast<T*>(a.value);
    }

    ClockChannel channel;
    // Has to be declared before scenario, which is built from it: members are initialised in the
    // order of their declaration.
    RandomGenerator random{5};
    GameScenario scenario{random};
    ObjectRecord object{};
    std::vector<SensorRecord> records;
    OwnShip* own = nullptr;
    int32_t handled = 0;
};

TEST_F(SensorActionTest, DisplaysComeAndGoByTheirReplysFirstWord)
{
    // Mount 2, band 0, a row each 5 seconds over 60 seconds: 60 / 5 gives the 12 rows expected
    // below.
    SweepRequestRecord broadband{2, 0, 5.0, 60.0};
    auto* passive = Reply<PassiveDisplayReply>(Route(11201, 0, &broadband));
    EXPECT_EQ(handled, 1);
    ASSERT_NE(passive, nullptr);
    EXPECT_EQ(*passive->rowCount, 12);
    EXPECT_EQ(passive->trackerCount, 4);
    SweepRequestRecord narrow{2, 3, 1.0, 30.0};
    auto* nb = Reply<NarrowbandDisplayReply>(Route(12031, 0, &narrow));
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->band, 3);
    EXPECT_EQ(nb->highLimit, 8000) << "the unit's own limits";
    SensorUnit* unit = own->FindSensor(2, 0);
    ASSERT_EQ(unit->Sweeps.size(), 2u);
    // The rows pointer, the first word of the reply, is the handle that picks the display. The
    // narrowband display on the same unit must stay.
    SweepRemoveRecord remove{2, 0, passive->rows};
    Route(13504, 0, &remove);
    ASSERT_EQ(unit->Sweeps.size(), 1u);
    EXPECT_EQ(unit->Sweeps.front()->ModelType(), SweepModel::kNarrowband);
}

// A station restarted on a saved block asks for its displays again: what it asks the same it
// takes back (the reply, the id and the place in the unit stay); the narrowband band is its
// choice of the moment. Another station's, or one no station takes back, goes.
TEST_F(SensorActionTest, ARestartedStationTakesBackTheDisplaysItAsksForAgain)
{
    // wide and slow differ in the interval alone (5 against 10), so a match that ignored it would
    // hand back the wrong display.
    SweepRequestRecord wide{2, 0, 5.0, 60.0}, slow{2, 0, 10.0, 60.0}, narrow{2, 3, 1.0, 30.0};
    SetActingStation(9040);
    auto* first = Reply<PassiveDisplayReply>(Route(11201, 0, &wide));
    auto* second = Reply<PassiveDisplayReply>(Route(11201, 0, &slow));
    auto* nb = Reply<NarrowbandDisplayReply>(Route(12031, 0, &narrow));
    // The same request as 9040's first one, but from another station: it gets a display of its
    // own, and the unit then holds four, with ids 0 to 3.
    SetActingStation(9050);
    auto* other = Reply<PassiveDisplayReply>(Route(11201, 0, &wide));
    SetActingStation(0);
    ASSERT_TRUE(first && second && nb && other);
    SensorUnit* unit = own->FindSensor(2, 0);
    ASSERT_EQ(unit->Sweeps.size(), 4u);

    ReleaseStationDisplays(9040);
    ReleaseStationDisplays(9050);
    // 9040 asks in another order, the narrowband at a new band, and no longer for the slow one;
    // 9050 asks for nothing (its display goes).
    SetActingStation(9040);
    SweepRequestRecord band{2, 5, 1.0, 30.0};
    // Band 5 against the released display's band 3 still matches; the old reply is kept and its
    // band rewritten.
    EXPECT_EQ(Reply<NarrowbandDisplayReply>(Route(12031, 0, &band)), nb);
    EXPECT_EQ(nb->band, 5);
    EXPECT_EQ(Reply<PassiveDisplayReply>(Route(11201, 0, &wide)), first);
    // A span of 90 instead of 60 matches no released display, so a new one is made although two
    // passive ones are still waiting.
    SweepRequestRecord longer{2, 0, 5.0, 90.0};
    auto* made = Reply<PassiveDisplayReply>(Route(11201, 0, &longer));
    SetActingStation(0);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, second);
    EXPECT_NE(made, other);
    // Has to follow the restarted stations' requests. It drops slow (id 1) and 9050's display (id
    // 3), which nobody took back.
    RemoveReleasedDisplays();

    std::vector<int32_t> ids;
    for (const auto& m : unit->Sweeps)
        ids.push_back(m->SweepId);
    // The order counts as well as the ids: the displays taken back stand where they stood,
    // although 9040 asked for the narrowband first, and the new one is at the end.
    EXPECT_EQ(ids, (std::vector<int32_t>{first->sweepId, nb->sweepId, made->sweepId}));
    EXPECT_EQ(first->sweepId, 0);
    EXPECT_EQ(nb->sweepId, 2);
    EXPECT_EQ(made->sweepId, 4) << "a display made after the restart numbers on";

    // A station that was not restarted asks for a new display, never a released one.
    ReleaseStationDisplays(9040);
    SetActingStation(9020);
    // The request equals that of 9040's released display, so the station alone keeps them apart.
    EXPECT_NE(Reply<PassiveDisplayReply>(Route(11201, 0, &wide)), first);
    SetActingStation(0);
    RemoveReleasedDisplays();
    ASSERT_EQ(unit->Sweeps.size(), 1u);
    EXPECT_EQ(unit->Sweeps.front()->StationId, 9020);
}

TEST_F(SensorActionTest, PingDisplayWithoutAnIntervalStillAnswers)
{
    SensorUnit* active = own->FindSensor(0, 0);
    active->SetActive(true);
    // The interval is range over speed: 20 / 2 = 10. A speed of 0 cannot be divided by, and a
    // negative range would give a negative interval; both have to end as 0 and still get a full
    // reply.
    const struct {
        double range, speed, interval;
    } cases[] = {{20, 2, 10}, {5, 0, 0}, {-5, 1, 0}};
    for (const auto& c : cases) {
        PingSweepRecord r{0, 0, 0, 0, c.range, 72, 8, c.speed, 0};
        auto* reply = Reply<PingDisplayReply>(Route(13219, 0, &r));
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(active->PingInterval, c.interval);
        EXPECT_FALSE(active->IsActive()) << "an active sonar is switched off first";
        EXPECT_EQ(*reply->pingState, SensorUnit::kIdle);
        EXPECT_EQ(*reply->rowCount, 8);
    }
    // Mount 9 has no unit, and the final 1 forbids making one, so the answer is null.
    PingSweepRecord missing{9, 0, 0, 0, 10, 72, 8, 1, 1};
    EXPECT_EQ(Route(13219, 0, &missing).value, 0) << "no unit made when forbidden";
}

TEST_F(SensorActionTest, PingDisplayKeepsTheLoadStateItFound)
{
    // All four pairs of load state and noCreate are run, so a handler that changes the flag while
    // it works must put back what it found, not a fixed value.
    for (const bool loading : {false, true}) {
        for (const uint8_t noCreate : {uint8_t{0}, uint8_t{1}}) {
            own->loadingSave = loading;
            PingSweepRecord r{0, 0, 0, 0, 20, 72, 8, 2, noCreate};
            Route(13219, 0, &r);
            EXPECT_EQ(own->loadingSave, loading) << "noCreate " << int(noCreate);
        }
    }
    // The last pass leaves the flag true; it is cleared so that teardown does not run in a load
    // state.
    own->loadingSave = false;
}

TEST_F(SensorActionTest, SwitchingPingingAndTrackers)
{
    SensorUnit* active = own->FindSensor(0, 0);
    EXPECT_FALSE(active->IsActive());
    // For the switching and pinging actions the value is the mount; 0 is the active sonar's.
    EXPECT_EQ(Route(13500, 0, nullptr).value, 20);
    EXPECT_TRUE(active->IsActive());
    Route(13238, 0, nullptr);
    EXPECT_EQ(active->PingState, SensorUnit::kOnePing);
    Route(13239, 0, nullptr);
    EXPECT_EQ(active->PingState, SensorUnit::kContinuous);
    EXPECT_EQ(Route(13503, 0, nullptr).value, 20);
    EXPECT_FALSE(active->IsActive());
    // Starts from the unit that 13503 has just switched off, so the check shows that this code
    // switches on by itself.
    Route(13210, 0, nullptr);
    EXPECT_TRUE(active->IsActive());

    // The last field is the mount, 2. Tracker 0 is set to bearing 120.
    TrackerAssignRecord assign{-1, 0, 120, 0, -1, 2};
    Route(2000, 0, &assign);
    SensorUnit* sonar = own->FindSensor(2, 0);
    EXPECT_EQ(sonar->Trackers[0]->Tracking, 1);
    EXPECT_EQ(sonar->Trackers[0]->TrackBearing, 120.0);
    TrackerSizeRecord size{2, 16};
    auto* table = Reply<TrackerTableReply>(Route(12120, 0, &size));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->trackerCount, 4);
    // The last of the four trackers is looked at, so the new ring size must have reached more than
    // the first.
    EXPECT_EQ(table->trackers[3]->SpeedRingSize, 16);
    // Addresses are compared, not values: the reply has to point into the shared profile, so that
    // a later change of the noise shows in it.
    EXPECT_EQ(table->ambientNoise, &GetSoundSpeedProfile().SoundSpeedProfileView::AmbientNoise);

    RadarSweepRecord radar{5, 10000, 100};
    EXPECT_NE(Reply<RotatingDisplayReply>(Route(13502, 0, &radar)), nullptr);
    auto* profile = Reply<SoundSpeedProfileView>(Route(13651, 0, nullptr));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->PointCount, 24);
    // A 0 is also what an unknown code leaves in the value, so handled has to tell the two apart:
    // 1 here, 0 for 4242 below.
    EXPECT_EQ(Route(2010, 0, nullptr).value, 0);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(Route(4242, 0, nullptr).value, 0);
    EXPECT_EQ(handled, 0) << "not a sensor action";
}

// The radar's and the radio's Mark make the sensor's detection of the platform a contact of the
// sensor's letter, and the detection keeps its number; a platform the sensor does not hold, or a
// mount without a sensor, makes none.
TEST_F(SensorActionTest, AMarkMakesTheSensorsDetectionAContact)
{
    CreateContactManager();
    GetSensorWorld().contacts = GetContactManager();
    SensorUnit* radar = own->FindSensor(5, 0);
    ASSERT_NE(radar, nullptr);
    SensorContact held{};
    held.ContactId = 77;
    held.Bearing = 45;
    held.Range = 5000;
    held.SignalLevel = 60;
    radar->Contacts.push_back(held);
    SensorUnit* sonar = own->FindSensor(0, 0);
    ASSERT_NE(sonar, nullptr);
    // The radar holds 77 and the active sonar 78, so a mark through the wrong mount finds nothing.
    held.ContactId = 78;
    sonar->Contacts.push_back(held);
    // The counts run on from case to case, since the manager is not emptied between them; the
    // order of the rows matters.
    const struct {
        const char* name;
        int32_t code, mount, platform;
        size_t contacts;
    } cases[] = {
        {"a platform the radar does not hold", 13501, 5, 78, 0},
        {"a mount without a sensor", 13601, 3, 77, 0},
        {"the radar's detection", 13501, 5, 77, 1},
        {"the same one again", 13501, 5, 77, 1},
        {"the active sonar's mark of a platform it does not hold", 13312, 0, 77, 1},
        {"the active sonar's detection", 13312, 0, 78, 2},
    };
    for (const auto& c : cases) {
        // A mark carries the platform's id itself in the data word, not a pointer to a record.
        Route(c.code, c.mount, reinterpret_cast<const void*>(static_cast<intptr_t>(c.platform)));
        EXPECT_EQ(handled, 1) << c.name;
        EXPECT_EQ(GetContactManager()->Contacts().size(), c.contacts) << c.name;
    }
    ContactTrack* track = GetContactManager()->FindTrackByEntity(77);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->letter, 'R');
    const SensorContact* record = radar->FindById(77);
    EXPECT_EQ(record->TrackSlot, 'R');
    EXPECT_EQ(record->TrackNumber, track->number);
    // Cleared before the manager is destroyed, or the sensor world would keep a pointer to a dead
    // object.
    GetSensorWorld().contacts = nullptr;
    DestroyContactManager();
}

// A periscope or stadimeter mark of a platform no sensor holds makes its contact, seen by the
// periscope's mount at full strength, and answers its number and letter; marking it again keeps
// up that contact; a mark of no platform makes none.
TEST_F(SensorActionTest, AMarkOfAPlatformMakesItsContactFromThePeriscopeMount)
{
    CreateContactManager();
    GetSensorWorld().contacts = GetContactManager();
    const struct {
        const char* name;
        int32_t id;
        double bearing, range;
        size_t contacts;
    } cases[] = {
        {"a platform no sensor holds", 77, 30, 0, 1},
        {"the same one again, with a range", 77, 31, 2500, 1},
        {"no platform", 0, 30, 0, 1},
    };
    for (const auto& c : cases) {
        ContactQuery query{c.id, c.bearing, c.range, {}};
        _Action a{};
        a.code = 13910;
        // Neither the letter P nor -1, so the check on the value below fails if the action comes
        // back untouched.
        a.value = 8;
        a.data = reinterpret_cast<intptr_t>(&query);
        EXPECT_EQ(RouteStationAction(nullptr, &a, 1), 0) << c.name << ": goes on down the chain";
        ASSERT_EQ(GetContactManager()->Contacts().size(), c.contacts) << c.name;
        ContactTrack* track = GetContactManager()->FindTrackByEntity(77);
        // The mark of no platform must leave the contact of the first row in place, so 77 is
        // looked up in every case.
        ASSERT_NE(track, nullptr) << c.name;
        EXPECT_EQ(track->letter, 'P') << c.name;
        EXPECT_EQ(a.target, c.id ? track->number : -1) << c.name;
        EXPECT_EQ(a.value, c.id ? intptr_t{'P'} : intptr_t{-1}) << c.name;
    }
    const ContactSample* sample = GetContactManager()->FindTrackByEntity(77)->NewestSample(nullptr);
    ASSERT_NE(sample, nullptr);
    // Mount 4 is where SetUp put the periscope.
    EXPECT_EQ(sample->mount, 4);
    EXPECT_EQ(sample->signal, 100);
    GetSensorWorld().contacts = nullptr;
    DestroyContactManager();
}

TEST_F(SensorActionTest, WithoutAnOwnShipEveryActionAnswersNull)
{
    // TearDown makes both calls again, so they have to bear being run twice.
    DeleteAllTimedEvents();
    DestroyOwnShip();
    SweepRequestRecord sweep{2, 0, 5, 60};
    TrackerAssignRecord assign{-1, 0, 1, 0, -1, 2};
    TrackerSizeRecord size{2, 4};
    PingSweepRecord ping{0, 0, 0, 0, 1, 36, 4, 1, 0};
    SweepRemoveRecord remove{2, 0, nullptr};
    RadarSweepRecord radar{5, 1000, 10};
    const struct {
        int32_t code;
        const void* record;
    } cases[] = {{2000, &assign}, {11201, &sweep}, {12031, &sweep}, {12120, &size}, {13219, &ping},
                 {13220, &remove}, {13502, &radar}, {13238, nullptr}, {11201, nullptr}, {13219, nullptr}};
    for (const auto& c : cases) {
        // Goes in with value 2, so an action that leaves the value alone comes back with 2 and one
        // that answers null with 0; any other value would be a pointer or a result made without a
        // ship. The last rows also send no record where one is expected.
        const _Action a = Route(c.code, 2, c.record);
        EXPECT_EQ(handled, 1) << c.code;
        EXPECT_EQ(a.value == 0 || a.value == 2, true) << c.code;
    }
}

} // namespace
