/*
 * Checks the decoy launch logic at three levels. The binding, preset and set rules run on plain
 * values or a bare DecoyLaunch. The fixture then joins a DecoyLaunch to a stepped platform and to
 * a fake host that records widget calls and timers in maps, so a test sends messages, calls
 * ChoiceDue in place of the timer and reads what was shown. The last tests load the built station
 * and drive it by commands. The fake host is reached through one global pointer, which has to be
 * set before SetPlatform, because that call already touches widgets.
 */
#include "stations/Quenth/DecoyLaunch.h"
#include "stations/firecontrol/FireControlTesting.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "stations/firecontrol/LaunchStation.h"
#include "stations/firecontrol/WeaponPlatform.h"
#include "stations/testhost/StationTestHost.h"

namespace {

using namespace DecoyIds;

// In the row "a first run" four stations come before it, so its three launchers take 4, 5 and 6
// and the tube takes 7. In the last row the first run has 20 stations: 16 are bound, 16 to 19 are
// left out and the tubes start at 20.
TEST(DecoyBinding, LaunchersTakeOnlyCountermeasureRunsNeverTheSealOrRescueStations)
{
    struct Case {
        const char* what;
        int32_t external, internal, cmFirst, cmSecond;
        std::vector<int32_t> fixed; // bound station per fixed launcher, first ones only
        int32_t tube0, tube1;
    };
    const Case cases[] = {
        // The 18-station inventory: 14 tubes, then two launchers of the second run, SEAL, DSRV.
        {"18 stations", 6, 8, 0, 2, {}, 14, 15},
        {"20 stations", 12, 4, 0, 2, {}, 16, 17},
        {"a first run", 2, 2, 3, 1, {4, 5, 6}, 7, -1},
        {"a first run too long", 0, 0, 20, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 20, 21},
    };
    for (const Case& c : cases) {
        const DecoyBinding b = BindDecoyStations(c.external, c.internal, c.cmFirst, c.cmSecond);
        // Launchers past the end of the expected list must be -1, so all 16 are checked in each
        // row.
        for (int32_t i = 0; i < kFixedLaunchers; ++i)
            EXPECT_EQ(b.fixed[i], i < static_cast<int32_t>(c.fixed.size()) ? c.fixed[i] : -1) << c.what << " launcher " << i;
        EXPECT_EQ(b.tubes[0], c.tube0) << c.what;
        EXPECT_EQ(b.tubes[1], c.tube1) << c.what;
    }
}

TEST(DecoyPreset, DepthSitsInTheHighHalfAndTheFlagInTheLow)
{
    // 65535 is the largest depth the high half holds, and it would come back as -1 if the
    // unpacking kept the sign.
    for (auto [depth, own] : std::vector<std::pair<int32_t, bool>>{{0, false}, {150, true}, {65535, false}, {300, false}}) {
        const int32_t word = PackDecoyPreset(depth, own);
        EXPECT_EQ(word, static_cast<int32_t>((uint32_t(depth) << 16) | (own ? 1u : 0u)));
        EXPECT_EQ(DecoyPresetDepth(word), depth);
        EXPECT_EQ(DecoyPresetOwnDepth(word), own);
    }
}

TEST(DecoySets, RestoredSetsOutsideTheRangeGiveZero)
{
    DecoyLaunch launch;
    for (auto [given, kept] : std::vector<std::pair<int32_t, int32_t>>{{4, 4}, {5, 0}, {-1, 0}, {1 << 20, 0}, {2, 2}}) {
        launch.SetSavedSet(given);
        EXPECT_EQ(launch.SelectedSet(), kept) << given;
    }
}

TEST(DecoySets, SetsFourPairsOfFixedLaunchersAndTheTwoTubes)
{
    // No host functions are set here, so the test looks at bindings, groups and fire states
    // instead of widgets.
    SteppedPlatform model;
    DecoyLaunch launch;
    launch.SetPlatform(&model.platform);
    // With the sample's 18 stations only the tubes are bound, to the two decoy launchers.
    for (int32_t i = 0; i < kFixedLaunchers; ++i)
        EXPECT_EQ(launch.Fixed(i), nullptr) << i;
    ASSERT_NE(launch.TubeStation(0), nullptr);
    EXPECT_EQ(launch.TubeStation(0)->GetIndex(), 14);
    EXPECT_EQ(launch.TubeStation(1)->GetIndex(), 15);
    std::vector<_Action> out;
    launch.SelectSet(1, out);
    EXPECT_EQ(launch.Group(0), (std::array<int32_t, 2>{4, 5}));
    EXPECT_EQ(launch.Group(1), (std::array<int32_t, 2>{6, 7}));
    launch.SelectSet(4, out);
    EXPECT_EQ(launch.Group(0), (std::array<int32_t, 2>{kFixedLaunchers, -1}));
    EXPECT_EQ(launch.Group(1), (std::array<int32_t, 2>{kFixedLaunchers + 1, -1}));
    // SelectSet ends with an Update, which is why the fire state is current without a call of its
    // own.
    EXPECT_TRUE(launch.FireEnabled(kFixedLaunchers)) << "a loaded decoy tube can fire";
    // Unbound fixed launchers stay disabled and their buttons do nothing.
    for (int32_t i = 0; i < kFixedLaunchers; ++i)
        EXPECT_FALSE(launch.FireEnabled(i));
    // Launcher 8 has no station, so Fire returns at once; the call just has to come back.
    launch.Message(kFirstFixedFire + 8, 0, out);
}

TEST(DecoySets, WithoutAPlatformNothingFires)
{
    DecoyLaunch launch;
    std::vector<_Action> out;
    // The ids 14810 to 14827 are the two tube buttons followed by the 16 fixed ones.
    for (int32_t id = kFirstTubeFire; id < kFirstFixedFire + kFixedLaunchers; ++id)
        launch.Message(id, 0, out);
    EXPECT_TRUE(out.empty());
    launch.Update();
}

} // namespace

namespace {

// The fake host of the station tests: what service 515 set, the drop-down positions service 514
// reads, and the choice timers running.
struct FakeDecoyHost {
    // A std::map keeps its elements in place as others are added, so the pointers DecoyDefinition
    // hands out stay good.
    std::map<int32_t, WidgetDefinition> elements;
    std::map<int32_t, int32_t> position; // drop-down position per element
    std::map<int32_t, bool> shown;       // last conceal (false) or reveal (true) per element
    std::map<int32_t, int32_t> number;   // last number shown per read-out
    std::map<int32_t, int32_t> fills;    // list fills per drop-down
    std::set<int32_t> timers;
    std::map<int32_t, int32_t> enabled;  // last enable (1) or disable (0) per element
};
// The host services are plain function pointers and carry no object, so they find the fake host
// here.
FakeDecoyHost* g_decoyHost = nullptr;

// Makes the element on first use, so each id the logic asks for exists and the null paths are not
// taken.
WidgetDefinition* DecoyDefinition(int32_t id)
{
    g_decoyHost->elements[id].id = id;
    return &g_decoyHost->elements[id];
}
// Keeps the last state per element instead of a list of calls. Operation 2 comes in two forms:
// button states pass 1 as the pointer, read-outs the address of their number, so only a pointer
// above 1 is followed.
int32_t DecoyWidget(WidgetDefinition* d, _Action* a)
{
    if (a->code == DLLACTION_CONCEAL || a->code == DLLACTION_REVEAL)
        g_decoyHost->shown[d->id] = a->code == DLLACTION_REVEAL;
    else if (a->code == DLLACTION_WIDGETSETTING && a->operation == 2 && a->pointer > 1)
        g_decoyHost->number[d->id] = *reinterpret_cast<const int32_t*>(a->pointer);
    else if (a->code == DLLACTION_WIDGETSETTING && a->operation == 10)
        ++g_decoyHost->fills[d->id];
    else if (a->code == DLLACTION_ENABLE)
        g_decoyHost->enabled[d->id] = static_cast<int32_t>(a->value);
    return 1;
}
// Returns 0 for a drop-down without a position, which TypeChosen takes as nothing chosen.
int32_t DecoyValue(WidgetDefinition* d, _Action* a)
{
    if (a->operation != 4 || !a->pointer || !g_decoyHost->position.count(d->id))
        return 0;
    *reinterpret_cast<int32_t*>(a->pointer) = g_decoyHost->position[d->id];
    return 1;
}
// The period is ignored and nothing goes off by itself; a test calls ChoiceDue when the delay
// should be over.
void DecoyStartTimer(int32_t id, int32_t) { g_decoyHost->timers.insert(id); }
void DecoyRemoveTimer(int32_t id) { g_decoyHost->timers.erase(id); }

class DecoyStationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: SetPlatform below already asks for definitions and fills the
        // drop-downs.
        g_decoyHost = &host;
        launch.host.doWidgetAction = &DecoyWidget;
        launch.host.widgetValue = &DecoyValue;
        launch.host.definition = &DecoyDefinition;
        launch.host.startTimer = &DecoyStartTimer;
        launch.host.removeTimer = &DecoyRemoveTimer;
        launch.SetPlatform(&model.platform);
        std::vector<_Action> out;
        launch.Message(kFirstSet + 4, 0, out); // the two reloadable tubes: groups A and B
    }
    // From here on the callbacks have no host, so launch must not be used after a test has ended.
    void TearDown() override { g_decoyHost = nullptr; }
    // The list position of a load choice of reloadable tube j (-1 none): the loaded one or another.
    int32_t Position(int32_t j, bool loaded)
    {
        LaunchStation* s = launch.TubeStation(j);
        const std::vector<LoadChoice>* list = model.platform.GetInventory()->GetLoadChoices(s->GetIndex());
        // Comparing the match with loaded serves both questions: true finds the entry the tube
        // holds, false the first entry of another type.
        for (size_t k = 0; list && k < list->size(); ++k)
            if (((*list)[k].entry == s->GetLoadedWeapon()) == loaded)
                return static_cast<int32_t>(k);
        return -1;
    }
    void Choose(int32_t j, int32_t position)
    {
        // The position is set before the message, because TypeChosen reads it back through
        // DecoyValue while handling the message.
        host.position[kFirstTypeList + j] = position;
        std::vector<_Action> out;
        launch.Message(kFirstTypeList + j, 0, out);
    }
    FakeDecoyHost host;
    SteppedPlatform model;
    DecoyLaunch launch;
};

TEST_F(DecoyStationTest, ATypeChoiceLoadsAfterItsDelayAndHoldsTheFireButtonMeanwhile)
{
    LaunchStation* tube = launch.TubeStation(0);
    ASSERT_NE(tube, nullptr);
    EXPECT_GE(host.fills[kFirstTypeList], 1) << "the tube's types fill its drop-down";
    const int32_t same = Position(0, true), other = Position(0, false);
    ASSERT_GE(same, 0);
    ASSERT_GE(other, 0);
    Choose(0, same);
    EXPECT_TRUE(host.timers.empty()) << "the type the tube holds loads nothing";
    // The earlier pick of the same type left nothing waiting, so the one timer, 821, belongs to
    // this pick.
    Choose(0, other);
    EXPECT_EQ(host.timers, (std::set<int32_t>{kFirstChoiceTimer}));
    EXPECT_EQ(tube->GetLoadingStatus(), LoadingStatusNone) << "nothing moves before the delay";
    // A fire press while the choice is pending does nothing.
    std::vector<_Action> out;
    launch.Message(kFirstTubeFire, 0, out);
    EXPECT_EQ(tube->GetFiringStatus(), FiringStatusNone);
    launch.Update();
    EXPECT_FALSE(launch.FireEnabled(kFixedLaunchers));
    // Stands in for the timer going off. It has to remove the timer, clear the choice and start
    // the loading.
    launch.ChoiceDue(0);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_FALSE(launch.ChoicePending(0));
    EXPECT_NE(tube->GetLoadingStatus(), LoadingStatusNone);
    // The other tube was left alone.
    EXPECT_EQ(launch.TubeStation(1)->GetLoadingStatus(), LoadingStatusNone);
}

TEST_F(DecoyStationTest, TheFireButtonOfAnUnboundLauncherIsDrawnDisabled)
{
    launch.Update();
    // The sample boat binds fixed launchers 7 to 10 (stations 14 to 17); the other twelve have
    // nothing to fire, and their buttons say so from the first update on.
    for (int32_t i = 0; i < kFixedLaunchers; ++i) {
        const int32_t button = kFirstFixedFire + i;
        if (i >= 6 && i <= 9)
            continue;
        // The count comes first because enabled[button] would create a missing entry as 0, and a
        // button never set would then pass as disabled.
        ASSERT_TRUE(host.enabled.count(button)) << "launcher " << i + 1;
        EXPECT_EQ(host.enabled[button], 0) << "launcher " << i + 1;
    }
}

TEST_F(DecoyStationTest, ARefusedLoadLeavesNoChoicePending)
{
    LaunchStation* tube = launch.TubeStation(0);
    ASSERT_NE(tube, nullptr);
    const int32_t other = Position(0, false);
    ASSERT_GE(other, 0);
    Choose(0, other);
    ASSERT_TRUE(launch.ChoicePending(0));
    // Disabled after the choice was taken and before it is due, so the refusal comes from
    // SetLoadingWeapon and not from TypeChosen.
    tube->SetDisabled(true); // a station out of action refuses every load
    // SetUp has already filled the list, so the refill is measured against the count at this
    // point.
    const int32_t fills = host.fills[kFirstTypeList];
    launch.ChoiceDue(0);
    EXPECT_FALSE(launch.ChoicePending(0));
    EXPECT_EQ(tube->GetLoadingStatus(), LoadingStatusNone);
    EXPECT_GT(host.fills[kFirstTypeList], fills) << "the drop-down shows the tube's own type again";
    tube->SetDisabled(false);
    launch.Update();
    // Would fail if the refused choice left due set, since UpdateTube keeps the button off while a
    // choice waits.
    EXPECT_TRUE(launch.FireEnabled(kFixedLaunchers)) << "the loaded tube can fire again";
}

TEST_F(DecoyStationTest, EachGroupEditsThePresetOfItsOwnLauncher)
{
    LaunchStation* a = launch.TubeStation(0);
    LaunchStation* b = launch.TubeStation(1);
    ASSERT_TRUE(a && b && a->GetWeaponType() && b->GetWeaponType());
    ASSERT_EQ(a->GetWeaponType()->Category(), 1);
    // Written straight into the weapon types, behind the back of the groups that SetUp has already
    // drawn.
    a->GetWeaponType()->SetI32(8, PackDecoyPreset(100, false));
    b->GetWeaponType()->SetI32(8, PackDecoyPreset(200, false));
    // Presets stored before the station looks (a restored mission): the groups show them.
    std::vector<_Action> out;
    // Needed for the new presets to show: it forgets the group numbers. SelectSet alone would find
    // the same group and the same weapon and leave the fields as they were.
    launch.SetPlatform(&model.platform);
    launch.SelectSet(4, out);
    EXPECT_EQ(host.number[14854], 100);
    EXPECT_EQ(host.number[14855], 200);
    struct Step {
        int32_t id, value;
        int32_t presetA, presetB;
        bool depthShownA;
    };
    // The steps build on each other, so their order matters. In the fourth, 14856 is the depth of
    // group A's second launcher; set 4 has none there, so the 90 is dropped and both presets stay.
    const Step steps[] = {
        {14854, 150, PackDecoyPreset(150, false), PackDecoyPreset(200, false), true}, // group A's depth
        {14855, 60, PackDecoyPreset(150, false), PackDecoyPreset(60, false), true},   // group B's depth
        {14862, 0, PackDecoyPreset(150, true), PackDecoyPreset(60, false), false},    // A takes the own depth
        {14856, 90, PackDecoyPreset(150, true), PackDecoyPreset(60, false), false},   // A has no second launcher
        {14862, 0, PackDecoyPreset(150, false), PackDecoyPreset(60, false), true},    // and back
    };
    for (const Step& s : steps) {
        launch.Message(s.id, s.value, out);
        EXPECT_EQ(a->GetWeaponType()->I32(8), s.presetA) << s.id;
        EXPECT_EQ(b->GetWeaponType()->I32(8), s.presetB) << s.id;
        EXPECT_EQ(host.shown[14854], s.depthShownA) << s.id;
        EXPECT_EQ(host.shown[14850], s.depthShownA) << s.id;
    }
    // Entering 150 changed the preset but sent nothing to the read-out, which was last given 100.
    // The 150 arrives with the final step, when clearing the flag makes ShowDepth send the stored
    // depth.
    EXPECT_EQ(host.number[14854], 150) << "unchecked, the read-out shows the stored depth";
    // With no second launcher in set 4 its fields stay hidden.
    EXPECT_FALSE(host.shown[14856]);
    // 14864 is the own-depth check box of that same second launcher.
    EXPECT_FALSE(host.shown[14864]);
}

TEST(DecoyStationTimers, TheUpdateTimerComesBackAfterTheContainersReset)
{
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(std::string(VELMORA_BINARY_DIR) + "/lib/Quenth.so", &error)) << error;
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    station.Command(DLLCMD_STARTEVENT, 0, (550 << 16) | 800);
    auto running = [&station] {
        std::set<int32_t> ids;
        for (const auto& [handle, timer] : station.timers)
            ids.insert(timer->id);
        return ids;
    };
    EXPECT_EQ(running(), (std::set<int32_t>{kUpdateTimer}));
    // After this message no timer may be left; DLLCMD_LOADMEMOBJECTS then has to bring the update
    // timer back.
    station.Command(DLLCMD_MESSAGE, HostMessageCommand(15629), 0);
    EXPECT_TRUE(running().empty());
    station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    EXPECT_EQ(running(), (std::set<int32_t>{kUpdateTimer}));
    station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    EXPECT_EQ(running(), (std::set<int32_t>{kUpdateTimer})) << "one timer, however often activated";
    station.Command(DLLCMD_EXIT, 0, 0);
}

// The station's block in a saved mission: the selected set in 4 bytes, low byte first; a set
// outside 0-4 read back selects set 0.
TEST(DecoyStationSaved, TheSetIsKeptInFourBytes)
{
    TestServices::Get().Reset();
    // The last block reads as 65536 + 3 = 65539. Its low byte alone would be a valid set 3, so the
    // expected 0 shows that the higher bytes count too.
    const std::pair<std::vector<uint8_t>, uint8_t> cases[] = {
        {{4, 0, 0, 0}, 4}, {{2, 0, 0, 0}, 2}, {{5, 0, 0, 0}, 0}, {{0xFF, 0xFF, 0xFF, 0xFF}, 0}, {{3, 0, 1, 0}, 0},
    };
    for (const auto& [block, set] : cases) {
        // Joins bytes 0 and 2 into one number, which differs for each case and names the one that
        // failed.
        SCOPED_TRACE(static_cast<int>(block[0]) + 65536 * block[2]);
        MemorySaveStream in;
        in.Bytes() = block;
        // Must be in place before DLLCMD_STARTEVENT, and is taken away after it because the stream
        // lives just for this pass of the loop.
        TestServices::Get().loadStream = &in;
        TestStation station;
        std::string error;
        ASSERT_TRUE(station.Load(std::string(VELMORA_BINARY_DIR) + "/lib/Quenth.so", &error)) << error;
        station.Command(DLLCMD_GETSERVICES, 0, 0);
        station.Command(DLLCMD_STARTEVENT, 0, (550 << 16) | 800);
        TestServices::Get().loadStream = nullptr;
        MemorySaveStream out;
        StationSaveRecord record{&out, kStationSaveMarker};
        station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
        // Comparing whole vectors also fails a block that is longer or shorter than four bytes.
        EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{set, 0, 0, 0}));
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    // Reset runs once, before the loop, so this covers the faults of all five cases.
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

} // namespace
