// The mission start as the engine sees it, through a recording queue in place of the engine
// library, on the sample install's database and missions; the own ship: where the mission puts
// the boat, the figures the stations read, and the stations' orders reaching the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntityUpdate.h"
#include "Velmora/simclient/FakeEngineQueues.h"
#include "Velmora/simclient/FakeSessionRelay.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/TimedEvent.h"
#include "simshared/motion/MemorySaveStream.h"
#include "Velmora/simclient/SolutionManager.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// Events of one kind in the game's timed-event tree.
int CountTimedEvents(int32_t kind)
{
    // The walk keeps its own stack of nodes still to visit, so the tree's depth costs no
    // recursion. The order of visits does not matter to a count, and an empty tree gives 0.
    int n = 0;
    std::vector<const TimedEvent*> stack;
    if (TimedEventRoot())
        stack.push_back(TimedEventRoot());
    while (!stack.empty()) {
        const TimedEvent* e = stack.back();
        stack.pop_back();
        n += e->Kind() == kind ? 1 : 0;
        // Either child may be null; leaving those off the stack is what lets the loop dereference
        // each node it pops without a check.
        for (const TimedEvent* child : {e->Earlier(), e->Later()})
            if (child)
                stack.push_back(child);
    }
    return n;
}

// The records sent to the engine since the last drain.
std::vector<std::vector<uint8_t>> Drain(MsgQ& to)
{
    std::vector<std::vector<uint8_t>> sent;
    // PeekRead gives the oldest record without taking it, and null once the queue is empty, which
    // ends the loop. Each record starts with its own length in two bytes.
    while (uint8_t* slot = to.PeekRead()) {
        uint16_t size;
        std::memcpy(&size, slot, 2);
        sent.emplace_back(slot, slot + size);
        // The slot goes back to the queue only after its bytes are copied; a pointer into it must
        // not be used past this call.
        to.ReleaseRead();
    }
    return sent;
}

// Runs one whole mission cycle, load, start and unload, on queues of its own and returns the
// records sent, so two runs can be compared byte for byte. The seed goes to the scenario manager
// and can change which platforms take part.
std::vector<std::vector<uint8_t>> LoadAndStart(int32_t seed, GameDatabase& db, int playerSlot = 0)
{
    MsgQ to(4096, 128, kToSimEngineMsgQName), from(8, 128, kFromSimEngineMsgQName);
    FakeEngineQueues fake(&to, &from);
    ScenarioManager manager(seed);
    manager.scenario->SetDatabase(&db);
    EXPECT_TRUE(manager.LoadScenario("Keldran.ms"));
    manager.SelectPlayerEntity(ChoosePlayerHull(*manager.scenario, -1));
    EXPECT_TRUE(SimLoad(manager, db, playerSlot));
    if (playerSlot == 3) {
        // Checked between load and start. NextUniqueId moves the counter on, so this check uses up
        // 10001 for the rest of the run.
        EXPECT_EQ(GetUniqueIdCounter(), 10000);
        EXPECT_EQ(NextUniqueId(), 10001) << "slot 3 hands out 10001 first";
    }
    StartSim();
    // Drained after the start, so that the start message is the last record, and before the
    // unload, so that nothing sent while unloading gets into the result.
    std::vector<std::vector<uint8_t>> sent = Drain(to);
    SimUnload();
    return sent;
}

// Reads four bytes at a byte offset; memcpy because the record's buffer promises no alignment for
// an int32_t there. The offset is not checked: at + 4 must not exceed the record's size.
int32_t I32(const std::vector<uint8_t>& m, size_t at)
{
    int32_t v;
    std::memcpy(&v, m.data() + at, 4);
    return v;
}

// The sample install's folders, database and a clock, for the length of a test.
class SampleInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything can fail: the folders are global, and gtest runs TearDown even
        // when an ASSERT ends SetUp early, so there must be real values to put back by then.
        saved = GetInstallFolders();
        MutableInstallFolders().root = SIMRUN_SAMPLE;
        MutableInstallFolders().scenario = platform::JoinPath(SIMRUN_SAMPLE, "scenario");
        MutableInstallFolders().disc = platform::JoinPath(SIMRUN_SAMPLE, "disc");
        ASSERT_TRUE(db.Load(SIMRUN_SAMPLE));
        ASSERT_TRUE(CreateTimeManager());
    }
    void TearDown() override
    {
        DestroyTimeManager();
        MutableInstallFolders() = saved;
    }
    InstallFolders saved;
    GameDatabase db;
};

TEST_F(SampleInstall, StartUpThenEachPlatformWholeThenStart)
{
    const auto sent = LoadAndStart(4, db);
    // Guards the fixed indexes below: the first seven records, at least one platform record and
    // the closing one.
    ASSERT_GT(sent.size(), 8u);
    std::vector<int> types;
    for (const auto& m : sent)
        types.push_back(m[2]);
    // The start-up messages come in exactly this order. The type is the byte after the two-byte
    // length, hence m[2].
    EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 7), (std::vector<int>{6, 7, 2, 3, 4, 8, 5}));
    EXPECT_EQ(types.back(), 9);
    // Each platform whole: its creation, then its series, then its activation.
    int platforms = 0, open = 0;
    // Starts after the seven start-up messages and stops one short of the end, where the start
    // message (9) stands.
    for (size_t i = 7; i + 1 < sent.size(); ++i) {
        const int type = types[i];
        if (type == kMsgCreatePlatform) {
            // open is the id of the platform being sent, 0 between platforms. A creation with id 1
            // sets it to 1, the series that follows needs it non-zero, and the activation must
            // name 1 again before it returns to 0. Two interleaved platforms would fail here.
            EXPECT_EQ(open, 0) << "message " << i;
            open = I32(sent[i], 4);
            const bool playerFlag = (I32(sent[i], 20) & kCreateGameDriven) != 0;
            EXPECT_EQ(playerFlag, platforms == 0) << "only the first platform, the player's, once";
            if (platforms == 0) {
                EXPECT_EQ(open, 1);
            }
            ++platforms;
        } else if (type == kMsgActivatePlatform) {
            EXPECT_EQ(I32(sent[i], 4), open);
            open = 0;
        } else {
            EXPECT_NE(open, 0) << "type " << type << " outside a platform";
        }
    }
    EXPECT_EQ(platforms, 6);
    // Equal bytes over a whole second load mean that no record may carry anything that differs
    // between runs, such as a pointer, uninitialised padding or the wall-clock time.
    EXPECT_EQ(LoadAndStart(4, db), sent) << "the same seed, the same bytes";
    EXPECT_NE(LoadAndStart(2, db).size(), sent.size()) << "seed 2 leaves the escort out";
    // The result is dropped: this run is made for the id checks inside LoadAndStart, which apply
    // to slot 3 only.
    LoadAndStart(4, db, 3);
}

// Sea floor at a fixed elevation, with ice ahead of the boat only (y above iceFromY).
class FlatFloor final : public SolutionManagerInterface {
public:
    // The default ice edge of 1e12 lies far beyond the grid's bounds of 1e7, so there is no ice
    // until a test lowers iceFromY.
    double floor = -100.0, iceFromY = 1e12;
    bool GetTerrainAt(double, double y, int, double* elevation, double* ice, int32_t* type, double* iceHeight) override
    {
        *elevation = floor;
        *ice = y > iceFromY ? 2.0 : 0.0;
        *type = 0;
        *iceHeight = 0;
        return true;
    }
    bool GetTerrainAtDefault(double, double, double* elevation, int) override
    {
        *elevation = floor;
        return true;
    }
    double GetGroundHeight(double, double) override { return floor; }
    void GetGridBounds(double* maxX, double* maxY) override { *maxX = *maxY = 1e7; }
};

// The own ship of the sample mission loaded against a recording queue.
class OwnShipMission : public SampleInstall {
protected:
    void SetUp() override
    {
        SampleInstall::SetUp();
        manager.scenario->SetDatabase(&db);
        ASSERT_TRUE(manager.LoadScenario("Keldran.ms"));
        manager.SelectPlayerEntity(ChoosePlayerHull(*manager.scenario, -1));
        player = manager.GetEntityToControl();
        ASSERT_NE(player, nullptr);
        ASSERT_TRUE(SimLoad(manager, db));
        // Throws away what the load sent, so that a test's own Drain returns only the messages the
        // test caused.
        Drain(to);
        own = GetOwnShip();
        ASSERT_NE(own, nullptr);
    }
    void TearDown() override
    {
        // A test may have set a FlatFloor that lived on its stack and is already gone, so the
        // mirror must let go of it before the unload runs.
        SetMirrorTerrain(nullptr);
        // The mission is unloaded while the time manager still exists; the base TearDown destroys
        // that afterwards.
        SimUnload();
        EXPECT_EQ(GetOwnShip(), nullptr) << "the own ship goes with the mission";
        SampleInstall::TearDown();
    }

    // The order of these members matters: the clock is built before its scope and the queues
    // before the fake that points to them, and destruction runs the other way round.
    platform::ManualClock clock{1};
    platform::ScopedClock scoped{clock};
    MsgQ to{4096, 128, kToSimEngineMsgQName}, from{8, 128, kFromSimEngineMsgQName};
    FakeEngineQueues fake{&to, &from};
    ScenarioManager manager{1};
    ScenarioEntity* player = nullptr;
    // Set from GetOwnShip after the load and good only until SimUnload, after which GetOwnShip
    // returns null.
    OwnShip* own = nullptr;
};

TEST_F(OwnShipMission, StartsWhereTheMissionPutsIt)
{
    EntityMirror* e = FindEntity(player->hullId);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(own->Entity(), e);
    EXPECT_EQ(own->Motion, e->motion);
    ASSERT_NE(own->ObjectRec, nullptr);
    EXPECT_EQ(own->ObjectRec, e->object);
    ASSERT_NE(own->GameTimeRef, nullptr);
    EXPECT_EQ(own->Depth, 100) << "the figures wait for the first update";

    MotionState s;
    e->motion->GetState(0.0, s);
    EXPECT_DOUBLE_EQ(s.x, player->x);
    EXPECT_DOUBLE_EQ(s.y, player->y);
    EXPECT_NEAR(s.heading, player->course, 1e-9);
    // The keel at the mission's depth: the body centre a draught above it.
    EXPECT_NEAR(s.z, own->ObjectRec->draught + player->z * 0.3048, 1e-4);
    // Knots to metres per second, with a nautical mile taken as 2000 yards: 6 knots is 6 * 2000 *
    // 0.9144 / 3600 = 3.048 m/s. The tests below use this figure.
    EXPECT_NEAR(s.speed, player->speed * 2000.0 * 0.9144 / 3600.0, 1e-4);

    EXPECT_EQ(own->StartFlag, player->player && player->player->streamTA ? 1 : 0);
    const AircraftEntry* last = nullptr;
    // First and Next step a position kept in the list itself, so a second walk must not be started
    // inside this one.
    for (AircraftEntry* a = player->aircraft.First(); a; a = player->aircraft.Next())
        last = a;
    EXPECT_EQ(own->CarriedObject, last ? last->entityRecord : 0) << "the last aircraft entry";

    own->Update(0.0);
    // The mission's z is in feet and negative below the surface, while Depth is positive
    // downwards: a z of -60 reads as 60. The model holds metres at the body centre, so this also
    // checks the conversion back to keel depth.
    EXPECT_EQ(own->Depth, -player->z);
    EXPECT_EQ(own->Speed, player->speed);
    EXPECT_EQ(own->Course, player->course % 360);
    EXPECT_DOUBLE_EQ(own->PosX, player->x);
}

TEST_F(SampleInstall, ABoatWithTheRescueSubmersibleCarriesIt)
{
    platform::ManualClock clock{1};
    platform::ScopedClock scoped{clock};
    MsgQ to{4096, 128, kToSimEngineMsgQName}, from{8, 128, kFromSimEngineMsgQName};
    FakeEngineQueues fake{&to, &from};
    ScenarioManager manager{1};
    manager.scenario->SetDatabase(&db);
    ASSERT_TRUE(manager.LoadScenario("Keldran.ms"));
    manager.SelectPlayerEntity(ChoosePlayerHull(*manager.scenario, -1));
    ScenarioEntity* player = manager.GetEntityToControl();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->player, nullptr);
    // Must be set before SimLoad, since the load is what turns the flag into an extra aircraft
    // entry.
    player->player->loadoutDSRV = true;
    const int32_t before = player->aircraft.Count();
    ASSERT_TRUE(SimLoad(manager, db));
    Drain(to);
    ASSERT_EQ(player->aircraft.Count(), before + 1);
    const AircraftEntry* last = nullptr;
    for (AircraftEntry* a = player->aircraft.First(); a; a = player->aircraft.Next())
        last = a;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->entityRecord, kRescueSubmersibleObject);
    EXPECT_EQ(last->count, 1);
    ASSERT_EQ(last->alerts.size(), 1u);
    EXPECT_EQ(last->alerts[0].unit, 1);
    EXPECT_EQ(last->alerts[0].level, 3);
    EXPECT_EQ(last->alerts[0].reserved, -1);
    ASSERT_NE(GetOwnShip(), nullptr);
    EXPECT_EQ(GetOwnShip()->CarriedObject, kRescueSubmersibleObject) << "the last entry is the one the own ship carries";
    SetMirrorTerrain(nullptr);
    SimUnload();
}

TEST_F(OwnShipMission, ShallowerThanItsDraughtFloatsAtTheSurface)
{
    const double draught = own->ObjectRec->draught;
    ASSERT_GT(draught, 1.0);
    struct Case {
        int32_t feet;
        double z;
    };
    // 10 ft is less than the draught: awash at -0.3 m; deeper: the keel at the depth.
    const Case cases[] = {{-10, -0.3}, {0, -0.3}, {-200, draught - 200 * 0.3048}};
    for (const Case& c : cases) {
        // Works on a copy, so the loaded mission's own start data keeps its depth from case to
        // case.
        ScenarioEntityData start = *player;
        start.z = c.feet;
        own->ApplyScenarioStart(start);
        EXPECT_NEAR(own->Motion->GetZ(GameClockTime()), c.z, 1e-4) << c.feet << " ft";
    }
}

TEST_F(OwnShipMission, CourseIsWholeDegreesBelow360)
{
    struct Case {
        double heading;
        int32_t course;
    };
    // The heading is rounded first and wrapped afterwards: 359.6 becomes 360 and then 0, while
    // 359.4 stays 359. Halves go up, so 45.5 gives 46. Wrapping before rounding would let 360
    // through.
    const Case cases[] = {{359.6, 0}, {359.4, 359}, {0.4, 0}, {45.5, 46}, {180.49, 180}};
    for (const Case& c : cases) {
        own->Motion->SetH(0.0, c.heading);
        own->Update(0.0);
        EXPECT_EQ(own->Course, c.course) << c.heading;
    }
}

TEST_F(OwnShipMission, SoundingEveryFifthFrameAndNeverNegative)
{
    FlatFloor floor;
    SetMirrorTerrain(&floor);
    floor.floor = -100.0; // 328 ft of water, the keel at 60 ft
    floor.iceFromY = player->y;
    // Frames of the mission's time, a tenth of a second apart; a frame at the time of the one
    // before (a paused game's) is not counted.
    double t = 0.0;
    // Adds to the t outside the lambda, so frames go on from wherever the last one stood. The
    // direct Update(t) calls below repeat that same time and stand for paused frames.
    auto frame = [&]() { own->Update(t += 0.1); };
    for (int f = 0; f < 4; ++f)
        frame();
    for (int f = 0; f < 3; ++f)
        own->Update(t);
    EXPECT_EQ(own->FeetUnderKeel, 0.0) << "no sounding before the fifth frame, paused ones not counted";
    frame();
    // Metres to yards (1.0936) to feet (3): 100 m is 328.08 ft, less the keel's 60 ft leaves
    // 268.08 ft.
    EXPECT_NEAR(own->FeetUnderKeel, 100.0 * 1.0936 * 3 - own->Depth, 1e-6);
    // 10 m is about 33 ft, less than the keel's depth, so the plain difference would be about -27.
    // Five more frames are needed before the new floor is sounded at all.
    floor.floor = -10.0;
    for (int f = 0; f < 5; ++f)
        frame();
    EXPECT_EQ(own->FeetUnderKeel, 0.0) << "a floor above the keel reads 0";
    // The profile runs from 150 m astern to 150 m ahead; the boat heads north-east, so the ice
    // (north of the boat) lies ahead only.
    EXPECT_DOUBLE_EQ(own->BottomProfile[0].offset, -150.0);
    EXPECT_DOUBLE_EQ(own->BottomProfile[30].offset, 150.0);
    EXPECT_DOUBLE_EQ(own->BottomProfile[30].floor, -10.0);
    EXPECT_EQ(own->BottomProfile[0].ice, 0.0);
    EXPECT_EQ(own->BottomProfile[30].ice, 2.0);
}

TEST_F(OwnShipMission, OrdersOnItsMotionModelReachTheEngine)
{
    const int32_t id = player->hullId;
    own->Motion->ScheduleSpeedChange(1.0, 1.0, 30.0, 3.048); // 6 knots
    own->Motion->TurnTo(2.0, player->course + 90.0, 300.0, 300.0);
    int commands = 0;
    bool turn = false;
    for (const auto& m : Drain(to)) {
        if (m[2] != kMsgMotionCommandToEngine)
            continue;
        MotionCommandLayout c;
        std::memcpy(&c, m.data(), sizeof c);
        EXPECT_EQ(c.header.id, id);
        ++commands;
        // The turn is ordered for 2.0 and the speed change for 1.0, so a command that starts at
        // 2.0 or later is taken as a sign of the turn.
        turn = turn || c.startTime >= 2.0;
    }
    EXPECT_GT(commands, 1);
    EXPECT_TRUE(turn) << "the turn's commands";
    // The mirror runs the same orders: the boat turns and slows.
    own->Update(600.0);
    // 600 s is well past both orders, so the final values can be compared exactly. The modulo
    // covers a turn through north: a course of 300 would end on 30.
    EXPECT_EQ(own->Course, (player->course + 90) % 360);
    EXPECT_EQ(own->Speed, 6);
}

TEST_F(OwnShipMission, MotionDebugCarriesTheBoatsStateAtItsTime)
{
    own->Motion->ScheduleSpeedChange(1.0, 1.0, 30.0, 6.096);
    // Removes the commands the speed change sent, so that the debug message must be the single
    // record left.
    Drain(to);
    ASSERT_TRUE(own->SendMotionDebug(45.0));
    const auto sent = Drain(to);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0][2], kMsgMotionDebug);
    ASSERT_EQ(sent[0].size(), sizeof(MsgMotionDebug));
    MsgMotionDebug m;
    std::memcpy(&m, sent[0].data(), sizeof m);
    MotionState s;
    // The expected values come from the same motion model at the same time, not from the present
    // moment, so a message filled with the state at any other time would differ while the boat
    // moves.
    own->Motion->GetState(45.0, s);
    EXPECT_EQ(m.header.id, player->hullId);
    EXPECT_EQ(m.time, 45.0);
    const double got[] = {m.x, m.y, m.z, m.speed, m.heading, m.pitch, m.roll};
    const double want[] = {s.x, s.y, s.z, s.speed, s.heading, s.pitch, s.roll};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(got[i], want[i]) << "field " << i;
    EXPECT_NEAR(m.speed, 6.096, 1e-6) << "the speed change is done by 45 s";
    EXPECT_GT(m.y, player->y) << "45 s on a north-east course";
}

TEST_F(OwnShipMission, DelayedDamageLandsWhenDueOnce)
{
    EntityMirror* e = own->Entity();
    const int32_t strength = own->ObjectRec->strength;
    // Makes strength / 4 at least 1; a hit of 0 points does nothing, as the first call below
    // shows.
    ASSERT_GT(strength, 4);
    own->ApplyDamage(10.0, 0, true, 4); // under a point: nothing
    own->ApplyDamage(20.0, strength / 4, true, 2);
    EXPECT_EQ(e->damage, 0) << "not before its time";
    FireTimedEvents(15.0);
    EXPECT_EQ(e->damage, 0);
    // Emptied just before the due time, so the one record found afterwards can only come from the
    // damage landing at 20 s.
    Drain(to);
    FireTimedEvents(20.0);
    // Both divisions drop the remainder, and in this order: a strength of 50 gives 12 points and
    // 12 * 100 / 50 = 24 percent, not 25.
    const int32_t percent = strength / 4 * 100 / strength;
    EXPECT_EQ(e->damage, percent);
    const auto sent = Drain(to);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], kMsgHit) << "the engine hears of it";
    FireTimedEvents(30.0);
    EXPECT_EQ(e->damage, percent) << "once";
    ASSERT_NE(EarliestTimedEvent(), nullptr);
    EXPECT_EQ(CountTimedEvents(kDamageTimer), 0) << "the damage timer is gone";
    // The track timer has to survive the firing at 30 s, and as one event: it is the one that
    // repeats, while the damage timer goes once it has fired.
    EXPECT_EQ(CountTimedEvents(kTrackPointTimer), 1);
    own->Update(30.0);
    EXPECT_EQ(own->DamagePercent, percent);
    // A second hit adds to the first: 100 points of strength beyond whole.
    own->ApplyDamage(31.0, strength, false, 2);
    // This hit is not delayed, so it lands without FireTimedEvents. The sum would be over 100
    // percent and is held at 100.
    EXPECT_EQ(e->damage, 100);
}

TEST_F(OwnShipMission, TrackRingKeepsTheLast96Points)
{
    // The timer records a point every 300 s of game time.
    FireTimedEvents(299.0);
    EXPECT_EQ(own->TrackNewest, 0);
    // One call covers two due times, 300 s and 600 s, and each must leave its own point: slot 1
    // and slot 2, after the starting slot 0.
    FireTimedEvents(600.0);
    EXPECT_EQ(own->TrackNewest, 2);
    EXPECT_DOUBLE_EQ(own->TrackRing[2][1], own->Motion->GetY(600.0));
    EXPECT_GT(own->TrackRing[2][1], own->TrackRing[1][1]) << "heading north-east";
    // 97 points in all: the oldest follows the newest round the ring.
    for (int i = 3; i <= 97; ++i)
        own->RecordTrackPoint(300.0 * i);
    // Point i goes to slot i % 96, so 96 overwrites slot 0 and 97 overwrites slot 1. Points 2 to
    // 97 remain, 96 of them, with the oldest in the slot right after the newest.
    EXPECT_EQ(own->TrackNewest, 97 % 96);
    EXPECT_EQ(own->TrackOldest, 2);
    EXPECT_DOUBLE_EQ(own->TrackRing[1][0], own->Motion->GetX(300.0 * 97));
    EXPECT_DOUBLE_EQ(own->TrackRing[2][0], own->Motion->GetX(600.0)) << "the oldest kept";
}

TEST_F(OwnShipMission, GoneEntityLeavesNoMotionModel)
{
    // Swaps the entity table for an empty one while the own ship lives on. Its Update must then
    // look the entity up again and drop the motion pointer, which would otherwise point into a
    // destroyed entity.
    DestroyEntityTable();
    CreateEntityTable();
    own->Update(1.0);
    EXPECT_EQ(own->Entity(), nullptr);
    EXPECT_EQ(own->Motion, nullptr);
}

} // namespace

TEST(MissionLoad, SampleWorldServesEverySampleMission)
{
    SolutionManager sm(platform::JoinPath(SIMRUN_SAMPLE, "disc/world"));
    ASSERT_TRUE(sm.Loaded());
    for (const char* name : {"Corran.ms", "Keldran.ms", "Vesk.ms"}) {
        RandomGenerator random(1);
        GameScenario scenario(random);
        ASSERT_TRUE(scenario.Load(platform::JoinPath(SIMRUN_SAMPLE, std::string("scenario/") + name).c_str(), false)) << name;
        // One SolutionManager serves all three missions in turn, so each load also has to replace
        // the area left by the mission before.
        ASSERT_TRUE(sm.LoadAreaWithDefaults(scenario.latitude, scenario.longitude, 2, 7, scenario.month, scenario.gridName,
                                            scenario.terrainName))
            << name;
        double bx = 0, by = 0, e = 0;
        sm.GetGridBounds(&bx, &by);
        EXPECT_DOUBLE_EQ(bx, 1111200.0) << name;
        EXPECT_TRUE(sm.GetTerrainAtDefault(bx / 2, by / 2, &e, 1)) << name;
    }
}

namespace {

// On a host, a submarine another player drives comes from that player's machine: the host
// sends every other platform, and tells the players its world is loaded.
TEST_F(SampleInstall, TheHostLeavesEachDrivenSubmarineToItsPlayer)
{
    MsgQ to(4096, 128, kToSimEngineMsgQName), from(8, 128, kFromSimEngineMsgQName);
    FakeEngineQueues fake(&to, &from);
    FakeSessionRelay host(true);
    // The second value carries the driven hull in its upper 16 bits: (2 << 16) | 101 means hull 2,
    // which is why 2 is absent from the created set below.
    host.drivers = {{"Alda", (1 << 16) | 100, 0}, {"Brisk", (2 << 16) | 101, 0}};
    ScenarioManager manager(1);
    manager.scenario->SetDatabase(&db);
    ASSERT_TRUE(manager.LoadScenario("Duel.mp"));
    manager.SelectPlayerEntity(1);
    ASSERT_TRUE(SimLoad(manager, db, 0));
    // A set, because the order of the platforms does not matter here; comparing it whole catches a
    // platform too many as well as one too few.
    std::set<int32_t> created;
    for (const auto& m : Drain(to))
        if (m[2] == kMsgCreatePlatform)
            created.insert(I32(m, 4));
    EXPECT_EQ(created, (std::set<int32_t>{1, 130, 150})) << "Sable (2) is Brisk's to send";
    EXPECT_EQ(host.states, std::vector<int32_t>{1});
    SimUnload();
}

// In a session the world waits for every player's machine to load: StartSim neither starts the
// engine nor lets the clock run, and the session's start runs the clock from that moment. Alone,
// both start at once.
TEST_F(SampleInstall, ASessionsWorldWaitsForItsStart)
{
    const struct {
        bool session;
        bool startSent;
        double heldTime;
    } cases[] = {{false, true, 0.5}, {true, false, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.session ? "host of a session" : "alone");
        MsgQ to(4096, 128, kToSimEngineMsgQName), from(8, 128, kFromSimEngineMsgQName);
        FakeEngineQueues fake(&to, &from);
        std::unique_ptr<FakeSessionRelay> host = c.session ? std::make_unique<FakeSessionRelay>(true) : nullptr;
        ScenarioManager manager(1);
        manager.scenario->SetDatabase(&db);
        ASSERT_TRUE(manager.LoadScenario("Duel.mp"));
        manager.SelectPlayerEntity(1);
        ASSERT_TRUE(SimLoad(manager, db, 0));
        GetTimeManager()->SetStepped(50);
        StartSim();
        bool startSent = false;
        for (const auto& m : Drain(to))
            startSent |= m[2] == kMsgStartSim;
        EXPECT_EQ(startSent, c.startSent);
        EXPECT_EQ(SessionStartPending(), c.session);
        for (int i = 0; i < 10; ++i)
            AdvanceGameClock();
        EXPECT_NEAR(GameClockTime(), c.heldTime, 1e-9);
        // The start: ten more frames of game time from where the clock stood.
        ReleaseSessionClock();
        EXPECT_FALSE(SessionStartPending());
        for (int i = 0; i < 10; ++i)
            AdvanceGameClock();
        // Counted from where the clock stood: 1.0 s alone and 0.5 s in a session. Time spent
        // waiting is not made up when the clock is released.
        EXPECT_NEAR(GameClockTime(), c.heldTime + 0.5, 1e-9);
        SimUnload();
        // The time manager belongs to the fixture and outlives the case, so stepping is switched
        // off again before the next one sets it.
        GetTimeManager()->SetStepped(0);
    }
}

TEST_F(SampleInstall, ClientSendsOnlyItsOwnPlatformToTheHost)
{
    {
        // No engine queues are set up here: a client's platform messages go to the relay, and
        // ToEngineQueue stays null. The inner block ends the relay before the fixture's TearDown.
        FakeSessionRelay client(false);
        ScenarioManager manager(2);
        manager.scenario->SetDatabase(&db);
        ASSERT_TRUE(manager.LoadScenario("Keldran.ms"));
        manager.SelectPlayerEntity(1);
        ASSERT_TRUE(SimLoad(manager, db, 1, false));
        EXPECT_EQ(ToEngineQueue(), nullptr);
        ASSERT_FALSE(client.sent.empty());
        std::vector<int> types;
        for (const auto& s : client.sent) {
            EXPECT_FALSE(s.toAll);
            types.push_back(s.bytes[2]);
            EXPECT_EQ(I32(s.bytes, 4), 1) << "only the player's platform, type " << int(s.bytes[2]);
        }
        EXPECT_EQ(types.front(), kMsgCreatePlatform);
        EXPECT_EQ(types.back(), kMsgActivatePlatform);
        SimUnload();
    }
}

} // namespace

namespace {

// Counts sensors and masts together, because a heavy hit may take out either kind. Needs a loaded
// mission, as the own ship and the mast manager are used unchecked.
int DamagedItems()
{
    int n = 0;
    for (const auto& u : GetOwnShip()->Sensors())
        n += u->damaged ? 1 : 0;
    for (const auto& m : GetMastManager()->Masts())
        n += m->GetState(0, nullptr) == Mast::kDamaged ? 1 : 0;
    return n;
}

TEST_F(OwnShipMission, EverySensorMountHasItsUnitOfItsKind)
{
    const struct {
        int mount, kind;
        char letter;
        bool onMast, on;
    } cases[] = {{0, 1, 'A', false, false}, {1, 2, 'I', false, true}, {2, 7, 'S', false, true}, {3, 3, 'E', true, true},
                 {4, 4, 'P', true, true},   {5, 8, 'R', true, false},  {6, 1, 'H', false, false}, {7, 7, 'C', false, true},
                 {8, 7, 'T', true, true},   {9, 3, 'E', true, true},   {10, 7, 'T', true, true},  {11, 7, 'W', false, true},
                 {12, 3, 'E', true, true}};
    // With the counts equal and each listed mount found below, no sensor can exist outside the
    // table.
    ASSERT_EQ(own->Sensors().size(), std::size(cases));
    std::set<int> groups;
    for (const auto& c : cases) {
        SensorUnit* u = own->FindSensor(c.mount, 0);
        ASSERT_NE(u, nullptr) << c.mount;
        EXPECT_EQ(u->kind, c.kind) << c.mount;
        EXPECT_EQ(own->GetOwnShipSensorKind(c.mount), c.kind);
        EXPECT_EQ(u->IdGroup, c.letter) << c.mount;
        EXPECT_EQ(u->MountMast != nullptr, c.onMast) << c.mount;
        EXPECT_EQ(u->IsActive(), c.on) << c.mount << ": emitters start off";
        EXPECT_EQ(u->TrackerCount, 4);
        // insert reports false for a value already in the set, so a tracker group shared by two
        // sensors fails at the second one.
        EXPECT_TRUE(groups.insert(u->TrackerGroup).second) << "groups of their own";
    }
    EXPECT_EQ(own->GetOwnShipSensorKind(13), 0) << "a mount without sensor";
    Mast* port = GetMastManager()->FindMastByName("SSX9 Port TA");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetState(0, nullptr), Mast::kRaised) << "the mission streams the port array";
    EXPECT_EQ(port->GetExtension(0), 731.0);
}

TEST_F(OwnShipMission, LaunchIdsRunFrom1000AndWrapAfter65535)
{
    EXPECT_EQ(own->NextLaunchId(), 1000);
    EXPECT_EQ(own->NextLaunchId(), 1001);
    uint16_t id = 0;
    // The counter is an int on purpose: a uint16_t is at most 65535, so the loop's condition would
    // hold for ever.
    for (int i = 1002; i <= 65535; ++i)
        id = own->NextLaunchId();
    EXPECT_EQ(id, 65535);
    EXPECT_EQ(own->NextLaunchId(), 1000);
}

TEST_F(OwnShipMission, ADamageRiseAbove10LosesOneMastOrSensor)
{
    ASSERT_EQ(DamagedItems(), 0);
    // The argument is the new total, not an addition, and the loss depends on the rise since the
    // last call: 0 to 10 is 10, 10 to 21 is 11, and 21 to 25 is only 4.
    own->OnDamage(10, -1);
    EXPECT_EQ(own->DamagePercent, 10);
    EXPECT_EQ(DamagedItems(), 0) << "a rise of exactly 10";
    own->OnDamage(21, -1);
    EXPECT_EQ(DamagedItems(), 1) << "a rise of 11";
    own->OnDamage(25, -1);
    EXPECT_EQ(DamagedItems(), 1);
}

TEST_F(OwnShipMission, SectionReadsBackEqual)
{
    // Contacts and displays to carry: a pass of every unit and a display on the bow sonar.
    for (const auto& u : own->Sensors())
        u->DetectionPass(1.0);
    own->FindSensor(2, 0)->AddPassiveSweep(90, 5, 30);
    own->FindSensor(2, 0)->AddNarrowbandSweep(1, 20, 0);
    own->StationWord160 = 180;
    MemorySaveStream out;
    ASSERT_TRUE(own->Save(out));
    own->loadingSave = true;
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(own->Load(in));
    // Load must consume exactly what Save wrote. A field read too short or too long would shift
    // whatever follows this section in a save.
    EXPECT_EQ(in.Position(), out.Bytes().size());
    EXPECT_EQ(own->StationWord160, 180);
    MemorySaveStream again;
    ASSERT_TRUE(own->Save(again));
    EXPECT_EQ(again.Bytes(), out.Bytes());
    // Cuts the section at 0, 211, 422 bytes and so on, each shorter than the whole. Load has to
    // report false for every such length. The own ship may be left half read, so nothing is
    // checked on it afterwards.
    for (size_t cut = 0; cut < out.Bytes().size(); cut += 211) {
        MemorySaveStream part(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(cut)));
        EXPECT_FALSE(own->Load(part)) << cut;
    }
    own->loadingSave = false;
}

TEST_F(OwnShipMission, DamageOfTheBoatIsReportedByTheCrew)
{
    std::vector<int> voices;
    // Packs role and message into one number, so 815 is role 8 with message 15. The hook is global
    // and refers to the local voices, so it has to be cleared before the test returns.
    GetMirrorHooks().playCrewVoice = [&](int role, int message, int32_t, int32_t) { voices.push_back(role * 100 + message); };
    auto msg = ZeroedEngineMsg<MsgDamage>();
    msg.header.id = player->hullId;
    msg.percent = 40;
    msg.hitKind = 0;
    HandleDamageMsg(msg, false, false);
    EXPECT_EQ(own->DamagePercent, 40);
    msg.percent = 100;
    HandleDamageMsg(msg, false, false);
    GetMirrorHooks().playCrewVoice = nullptr;
    // Both messages raise the damage and are reported as 815, the second one included; 816 comes
    // on top when the total reaches 100.
    EXPECT_EQ(std::count(voices.begin(), voices.end(), 815), 2);
    EXPECT_EQ(std::count(voices.begin(), voices.end(), 816), 1) << "the loss, once";
}

} // namespace
