// The own ship's launches: the record the engine gets, the launch ids and the towed array; its
// save section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Velmora/simclient/GoldenFileTesting.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/simclient/TimedEvent.h"
#include "Utils/RandomGenerator.h"
#include "platform/FileIO.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

TEST(OwnShipLaunch, RecordFields)
{
    const struct {
        const char* what;
        int32_t launcher, kind, a, b;
        bool launch, flag0, flag2;
        int32_t flags;
    } cases[] = {
        {"raised mast", 0, 5, 0, 0, true, true, false, 0x3},
        {"towed array", 1, 20, 0, 0, true, true, true, 0x7},
        {"taken back", 0, 0, 0, 0, false, false, false, 0x0},
        {"values a and b", 2, 7, 0x01020304, -2, true, false, false, 0x2},
    };
    for (const auto& c : cases) {
        const TransientLayout m = MakeLaunchRecord(77, 123.5, 1042, c.launcher, c.kind, c.a, c.b, c.launch, c.flag0, c.flag2);
        EXPECT_EQ(m.header.id, 77) << c.what;
        EXPECT_EQ(m.startTime, 123.5) << c.what;
        EXPECT_EQ(m.transientId, 1042) << c.what;
        EXPECT_EQ(m.value, c.launcher) << c.what;
        EXPECT_EQ(m.level, c.kind) << c.what;
        EXPECT_EQ(m.flags, c.flags) << c.what;
        uint8_t ab[8];
        std::memcpy(ab, &m.duration, 8);
        int32_t a = 0, b = 0;
        for (int i = 3; i >= 0; --i) {
            a = static_cast<int32_t>(static_cast<uint32_t>(a) << 8 | ab[i]);
            b = static_cast<int32_t>(static_cast<uint32_t>(b) << 8 | ab[4 + i]);
        }
        EXPECT_EQ(a, c.a) << c.what;
        EXPECT_EQ(b, c.b) << c.what;
    }
}

TEST(OwnShipLaunch, IdsWrapFrom65535To1000)
{
    OwnShip own;
    EXPECT_EQ(own.NextLaunchId(), 1000);
    EXPECT_EQ(own.NextLaunchId(), 1001);
    uint16_t id = 0;
    for (int i = 1002; i <= 65535; ++i)
        id = own.NextLaunchId();
    EXPECT_EQ(id, 65535);
    EXPECT_EQ(own.NextLaunchId(), 1000);
}

// Streaming launches the array once with the crew's report; stowing takes it back once.
TEST(OwnShipLaunch, TowedArrayStreamsAndStowsOnce)
{
    std::vector<int> voices;
    GetMirrorHooks().playCrewVoice = [&](int role, int message, int32_t, int32_t) { voices.push_back(role * 100 + message); };
    OwnShip own;
    own.DeployTowedArray(false);
    EXPECT_EQ(own.TowedArrayLaunchId, 0);
    own.DeployTowedArray(true);
    const int32_t id = own.TowedArrayLaunchId;
    EXPECT_EQ(id, 1000);
    own.DeployTowedArray(true);
    EXPECT_EQ(own.TowedArrayLaunchId, id);
    own.DeployTowedArray(false);
    EXPECT_EQ(own.TowedArrayLaunchId, 0);
    own.DeployTowedArray(false);
    GetMirrorHooks().playCrewVoice = nullptr;
    EXPECT_EQ(voices, (std::vector<int>{516, 517}));
}

// The own ship on a table of three platforms: itself (1), a vehicle it launched (2) and a
// platform launched by another (3).
class OwnShipStationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        channel.totalTime = 1.0;
        SetTimedEventChannel(&channel);
        for (ObjectRecord* o : {&boatObject, &vehicleObject})
            for (auto& slot : o->sensors)
                slot = -1;
        vehicleObject.strength = 200;
        vehicleObject.sensors[4] = 0;
        CreateEntityTable();
        for (int32_t id : {1, 2, 3}) {
            auto* e = new EntityMirror;
            e->id = id;
            e->object = id == 1 ? &boatObject : &vehicleObject;
            e->hostId = id == 2 ? 1 : id == 3 ? 5 : -1;
            e->damage = id == 1 ? 0 : 10;
            ASSERT_TRUE(InsertEntity(e));
        }
        SetOwnShipId(1);
        SetUpOwnShipWorld(&scenario);
        own = InitOS();
        own->AttachEntity(*FindEntity(1), scenario);
    }
    void TearDown() override
    {
        GetMirrorHooks() = MirrorHooks{};
        DeleteAllTimedEvents();
        DestroyOwnShip();
        DestroyEntityTable();
        SetOwnShipId(0);
        SetTimedEventChannel(nullptr);
    }
    const NoiseEvent* Noise(uint16_t id)
    {
        for (const NoiseEvent& n : FindEntity(1)->noises)
            if (n.id == id)
                return &n;
        return nullptr;
    }

    ClockChannel channel;
    RandomGenerator random{5};
    GameScenario scenario{random};
    ObjectRecord boatObject{}, vehicleObject{};
    OwnShip* own = nullptr;
};

// A station's launch request is a transient of the boat the engine hears: its source, level and
// duration as asked, until the station takes it back.
TEST_F(OwnShipStationTest, LaunchRequestsBecomeTheBoatsTransientsUntilCancelled)
{
    const struct {
        int32_t source, level;
        double duration;
        int32_t persistent;
        double heard; // the transient's duration
        uint8_t constant;
    } cases[] = {
        {2, 3, 0.0, 0, 5.0, 0}, // a flooding tube: the default few seconds
        {3, 5, 1.0, 0, 1.0, 0},
        {12, 2, 0.0, 1, 0.0, 1}, // open until cancelled
        {9, 4, 6.0, 0, 6.0, 0},
    };
    for (const auto& c : cases) {
        const int32_t id = own->RequestLaunch(c.source, c.level, c.duration, c.persistent, 0);
        ASSERT_GE(id, 1000) << c.source;
        const NoiseEvent* n = Noise(static_cast<uint16_t>(id));
        ASSERT_NE(n, nullptr) << c.source;
        EXPECT_EQ(n->sound, c.source);
        EXPECT_EQ(n->level, c.level);
        EXPECT_EQ(n->duration, c.heard) << c.source;
        EXPECT_EQ(n->constant, c.constant) << c.source;
        own->CancelLaunch(id);
        EXPECT_EQ(Noise(static_cast<uint16_t>(id)), nullptr) << "taken back";
    }
    own->CancelLaunch(0);
    own->CancelLaunch(70000);
    EXPECT_TRUE(FindEntity(1)->noises.empty());
}

// Running aground costs the vehicles the boat launched (only while it carries one), with the
// grounding's sound at the boat.
TEST_F(OwnShipStationTest, GroundingDamagesWhatTheBoatLaunchedOnce)
{
    std::vector<std::string> sounds;
    GetMirrorHooks().playPositionedSound = [&](int32_t kind, const char* name, double, double, double) {
        sounds.push_back(std::to_string(kind) + " " + name);
    };
    own->AgroundEffect(50, 5);
    EXPECT_EQ(FindEntity(2)->damage, 10) << "nothing carried: nothing lost";
    own->SetCarriedObject(7);
    own->AgroundEffect(50, 5);
    EXPECT_EQ(FindEntity(2)->damage, 50);
    EXPECT_EQ(FindEntity(3)->damage, 10) << "not the boat's";
    EXPECT_EQ(FindEntity(1)->damage, 0);
    EXPECT_EQ(sounds, std::vector<std::string>{"105 fx_aground1"});
    EXPECT_FALSE(own->CarriesObject(7));
    own->AgroundEffect(100, 5);
    EXPECT_EQ(FindEntity(2)->damage, 50) << "once";
}

// A launched vehicle whose object has sensors of its own brings their mounts to the own ship.
TEST_F(OwnShipStationTest, ALaunchedVehiclesSensorsJoinTheBoats)
{
    ASSERT_TRUE(GetMirrorHooks().registerLaunchedSensors);
    GetMirrorHooks().registerLaunchedSensors(*FindEntity(2));
    int32_t units = 0;
    for (const auto& u : own->Sensors())
        if (u->EntityId() == 2) {
            EXPECT_EQ(u->MountIndex, 4);
            ++units;
        }
    EXPECT_EQ(units, 1);
}

// With a selected mast (restored from a save), the boat's choice of mast sensor raises it the
// first time and picks the first unit on it.
TEST_F(OwnShipStationTest, TheSelectedMastsFirstUnitBecomesTheSelectedSensor)
{
    MastRecord record{};
    record.kind = Mast::kHull;
    record.raiseTime = 10;
    record.lengthFeet = 30;
    const MastWorld world; // a mast keeps a reference to its world
    Mast mast(3, &record, world);
    SensorUnit* unit = own->FindSensor(6, 0);
    ASSERT_NE(unit, nullptr);
    own->SelectTowedArray(1);
    EXPECT_EQ(own->SelectedMastSensor, -1) << "no mast selected";
    unit->MountMast = &mast;
    own->SelectedMast = &mast;
    own->SelectTowedArray(1);
    EXPECT_EQ(own->SelectedMastSensor, 6);
    EXPECT_EQ(mast.GetState(GameClockTime(), nullptr), Mast::kRaised);
    mast.SetStateNow(GameClockTime(), Mast::kLowered, false);
    own->SelectTowedArray(1);
    EXPECT_EQ(mast.GetState(GameClockTime(), nullptr), Mast::kLowered) << "raised only by the first choice";
    own->SelectedMast = nullptr;
}

// A mission that starts with the towed array out streams the boat's first towed array and
// records it as the array in use, with its mount, for the stations; a swap the ship-control
// station makes moves the record with it.
TEST_F(OwnShipStationTest, TheStreamedTowedArrayIsRecordedAsTheOneInUse)
{
    MastRecord record{};
    record.kind = Mast::kTowed;
    record.raiseTime = 120;
    record.lengthFeet = 2400;
    record.segmentLength = 50;
    const MastWorld world;
    Mast port(1, &record, world), starboard(2, &record, world);
    SensorUnit* portUnit = own->FindSensor(7, 0);
    SensorUnit* starboardUnit = own->FindSensor(8, 0);
    ASSERT_TRUE(portUnit && starboardUnit);
    portUnit->MountMast = &port;
    starboardUnit->MountMast = &starboard;
    EXPECT_EQ(own->TowedArrayMount, -1) << "none in use before the start";
    own->StartFlag = 1;
    own->CreateMountUnits();
    EXPECT_EQ(port.GetState(GameClockTime(), nullptr), Mast::kRaised);
    EXPECT_EQ(starboard.GetState(GameClockTime(), nullptr), Mast::kLowered);
    EXPECT_EQ(own->ActiveTowedArray, &port);
    EXPECT_EQ(own->TowedArrayMount, 7);
    own->ActiveTowedArray = &starboard;
    own->SelectTowedArray(1);
    EXPECT_EQ(own->TowedArrayMount, 8);
    own->ActiveTowedArray = nullptr;
    own->SelectTowedArray(1);
    EXPECT_EQ(own->TowedArrayMount, 8) << "kept while no array is named";
    portUnit->MountMast = starboardUnit->MountMast = nullptr;
}

// A saved selected mast comes back as one of the boat's masts; a number none of them has (a
// stale or damaged save) selects nothing and adds no mast, even where the database has one.
TEST_F(OwnShipStationTest, ASavedSelectedMastIsFoundNeverMade)
{
    static MastRecord record{};
    record.kind = Mast::kHull;
    GetMastManager()->record = [](int32_t id) { return id >= 0 && id < 10 ? &record : nullptr; };
    Mast* kept = GetMastManager()->FindMast(3);
    ASSERT_NE(kept, nullptr);
    const MastWorld world;
    const struct {
        int32_t saved;
        bool found;
    } cases[] = {{3, true}, {5, false}, {-7, false}, {1 << 30, false}};
    for (const auto& c : cases) {
        Mast saved(c.saved, &record, world);
        saved.MastId = c.saved;
        OwnShip section;
        section.SelectedMast = &saved;
        MemorySaveStream out;
        ASSERT_TRUE(section.Save(out));
        own->loadingSave = true;
        MemorySaveStream in(out.Bytes());
        ASSERT_TRUE(own->Load(in)) << c.saved;
        own->loadingSave = false;
        EXPECT_EQ(own->SelectedMast, c.found ? kept : nullptr) << c.saved;
        EXPECT_EQ(GetMastManager()->Masts().size(), 1u) << c.saved;
        EXPECT_FALSE(GetMastManager()->loading) << c.saved;
    }
    own->SelectedMast = nullptr;
}

// A platform the engine removes leaves the own ship's sensors; one that sinks is still heard.
TEST_F(OwnShipStationTest, SensorsForgetARemovedPlatformButNotASinkingOne)
{
    SensorUnit* unit = own->FindSensor(6, 0);
    ASSERT_NE(unit, nullptr);
    for (int32_t id : {2, 3}) {
        SensorContact c;
        c.ContactId = id;
        unit->Contacts.push_back(c);
    }
    ASSERT_TRUE(GetMirrorHooks().onTacticalObjectRemoved);
    GetMirrorHooks().onTacticalObjectRemoved(*FindEntity(2)); // sinking: still in the table
    EntityMirror* removed = FindEntity(3);
    RemoveEntity(removed);
    GetMirrorHooks().onTacticalObjectRemoved(*removed);
    EXPECT_NE(unit->FindById(2), nullptr);
    EXPECT_EQ(unit->FindById(3), nullptr);
    delete removed;
}

// The own ship's fields, each a value of its own, without an entity or units (the units'
// sections have their own golden file).
// The boat's speed adds what the model moves it by in the world to its own way through the water,
// turned to her heading; a sideways slip counts, a vertical one of the hull does not.
TEST(OwnShipSpeed, WorldAndBodyVelocitiesAdd)
{
    struct Case {
        double heading;
        double body[3];  // lateral, forward, up (m/s)
        double world[3]; // east, north, up (m/s)
        int32_t knots;
    };
    const Case cases[] = {
        {90, {0, 5, 0}, {0, 0, 0}, 10},    // 5 m/s ahead: 9.84 kn
        {90, {0, 5, 0}, {0, 2, 0}, 11},    // a northward drift across her way: 5.39 m/s
        {0, {0, 5, 0}, {0, 2, 0}, 14},     // the same drift along her way: 7 m/s
        {0, {0, 5, 0}, {0, -5, 0}, 0},     // held in place
        {45, {3, 4, 0}, {0, 0, 0}, 10},    // slipping sideways: 5 m/s
        {45, {0, 4, 3}, {0, 0, 0}, 8},     // rising through the water: only her 4 m/s of way
        {45, {0, 4, 0}, {0, 0, 3}, 10},    // lifted by the world: 5 m/s
    };
    for (const Case& c : cases) {
        MotionInit init;
        init.heading = c.heading;
        MotionModel m(0, 0, &init);
        for (int i = 0; i < 3; ++i) {
            m.bodyVelocity[i] = c.body[i];
            m.worldVelocity[i] = c.world[i];
        }
        EXPECT_EQ(OwnShipSpeedKnots(m, 0), c.knots) << c.heading << " " << c.body[1] << " " << c.world[1];
    }
}

TEST(OwnShipSection, MatchesTheGoldenFileAndReadsBackEqual)
{
    OwnShip own;
    own.Depth = 350;
    own.Speed = 12;
    own.Course = 271;
    own.FeetUnderKeel = 412.5;
    own.HitFlags[0] = 1;
    own.HitFlags[2] = 3;
    own.DamagePercent = 21;
    own.TrackNewest = 5;
    own.TrackOldest = 90;
    for (size_t i = 0; i < own.TrackRing.size(); ++i)
        own.TrackRing[i] = {1000.0 + static_cast<double>(i), -2000.0 - 0.5 * static_cast<double>(i)};
    own.PosX = 1234.75;
    own.PosY = -5678.25;
    own.AirBank = 64.5;
    own.SetCarriedObject(17);
    own.SelectedMastSensor = 7;
    own.StationWord152 = 152;
    own.StationWord156 = 156;
    own.StationWord160 = 0;
    own.StationWord164 = 164;
    own.LastUpdateTime = 98.5;
    for (size_t i = 0; i < 31; ++i) {
        own.BottomProfile[i].floor = -300.0 - static_cast<double>(i);
        own.BottomProfile[i].ice = i == 15 ? 2.5 : 0.0;
    }
    own.StationWord920 = 920;
    own.StationWord924 = 924;
    for (uint8_t i = 0; i < 8; ++i)
        own.StationBlock104[i] = static_cast<uint8_t>(0xA0 + i);
    own.ViewRaised = 1;
    own.ViewBearing = 45;
    own.ViewWord940 = 940;
    own.ViewWord944 = 944;
    own.SpeedBandLow = 4.5;
    own.SpeedBandHigh = 22.5;
    own.TowedArrayLaunchId = 1003;
    MemorySaveStream out;
    ASSERT_TRUE(own.Save(out));
    ExpectGoldenFile(out.Bytes(), "OwnShipSection_golden.bin");

    OwnShip back;
    back.loadingSave = true;
    back.TrackRing.clear();
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(back.Load(in));
    EXPECT_EQ(in.Position(), out.Bytes().size());
    EXPECT_EQ(back.TrackRing.size(), 96u) << "a saved ring comes back where there was none";
    EXPECT_EQ(back.BottomProfile[15].ice, 2.5);
    EXPECT_TRUE(back.CarriesObject(17));
    MemorySaveStream again;
    ASSERT_TRUE(back.Save(again));
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST(OwnShipSection, TheSonarDisplaysCentreComesBackNorthOrSouth)
{
    // The centre turns the waterfalls' rows: a saved word other than 0 or 180 must not reach them.
    const struct {
        int32_t saved, loaded;
    } cases[] = {{-180, 180}, {0, 0}, {180, 180}, {100000, 180}};
    for (const auto& c : cases) {
        OwnShip own;
        own.StationWord160 = c.saved;
        MemorySaveStream out;
        ASSERT_TRUE(own.Save(out));
        OwnShip back;
        back.loadingSave = true;
        MemorySaveStream in(out.Bytes());
        ASSERT_TRUE(back.Load(in)) << c.saved;
        EXPECT_EQ(back.StationWord160, c.loaded) << c.saved;
    }
}

} // namespace
