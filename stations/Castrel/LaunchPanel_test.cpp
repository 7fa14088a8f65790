#include "stations/Castrel/LaunchPanel.h"
#include "stations/Castrel/LaunchPresets.h"
#include "stations/firecontrol/FireControlTesting.h"
#include "stations/firecontrol/ShownUnits.h"
#include "stations/firecontrol/WeaponPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace LaunchIds;

// The fake host: the settings and enables sent through service 515, the user actions, the timers.
struct FakePanelHost {
    std::map<int32_t, WidgetDefinition> elements;
    std::map<int32_t, int32_t> frame, enabled; // last frame and enable per element
    std::vector<std::pair<int32_t, int32_t>> frames; // every frame set, in order
    std::vector<_Action> userActions;
    std::set<int32_t> timers;
    std::map<int32_t, int32_t> choice; // drop-down position per element
    std::vector<std::pair<int32_t, int32_t>> groups; // panel groups selected (id, 1 hide / 0 show)
    std::map<int32_t, int32_t> readout;             // last number shown per element
    std::map<int32_t, int32_t> periods;             // period of each timer started, ms
    std::map<int32_t, std::string> text;            // last text shown per element
    std::map<int32_t, std::vector<std::string>> items; // a drop-down's entries as last filled
    std::map<int32_t, int32_t> shownChoice;         // a drop-down's position as last chosen
};
FakePanelHost* g_host = nullptr;

WidgetDefinition* Definition(int32_t id)
{
    g_host->elements[id].id = id;
    return &g_host->elements[id];
}
int32_t DoWidget(WidgetDefinition* d, _Action* a)
{
    if (a->code == DLLACTION_ENABLE)
        g_host->enabled[d->id] = static_cast<int32_t>(a->value);
    else if (a->code == DLLACTION_WIDGETSETTING && a->operation == 1 && a->pointer)
        g_host->text[d->id] = reinterpret_cast<const char*>(a->pointer);
    else if (a->code == DLLACTION_WIDGETSETTING && a->operation == 10 && a->pointer) {
        const auto* names = reinterpret_cast<const char* const*>(a->pointer);
        g_host->items[d->id].assign(names, names + a->count);
    } else if (a->code == DLLACTION_WIDGETSETTING && a->operation == 4 && a->pointer)
        g_host->shownChoice[d->id] = *reinterpret_cast<const int32_t*>(a->pointer);
    else if (a->code == DLLACTION_WIDGETSETTING && a->operation == 2 && a->pointer > 1)
        g_host->readout[d->id] = *reinterpret_cast<const int32_t*>(a->pointer);
    else if (a->code == DLLACTION_WIDGETSETTING && a->operation == 2 && a->pointer == 1) {
        g_host->frame[d->id] = static_cast<int32_t>(a->value);
        g_host->frames.emplace_back(d->id, static_cast<int32_t>(a->value));
    }
    return 1;
}
int32_t ReadWidget(WidgetDefinition* d, _Action* a)
{
    if (a->operation != 4 || !a->pointer)
        return 0;
    *reinterpret_cast<int32_t*>(a->pointer) = g_host->choice[d->id];
    return 1;
}
int32_t Send(int32_t station, _Action* a, int32_t type)
{
    if (station == kStationId && type == 3)
        g_host->userActions.push_back(*a);
    if (station == kStationId && type == 1 && a->code == DLLACTION_SELECTPANEL)
        g_host->groups.emplace_back(a->target, static_cast<int32_t>(a->value));
    return 1;
}
void StartTimer(int32_t id, int32_t period)
{
    g_host->timers.insert(id);
    g_host->periods[id] = period;
}
bool StopTimer(int32_t id) { return g_host->timers.erase(id) != 0; }

// The panel on the fake host, given the platform and shown (activated) as the host does.
void ShowPanel(LaunchPanel& panel, FakePanelHost& host, WeaponPlatform& platform)
{
    g_host = &host;
    panel.host.doWidgetAction = &DoWidget;
    panel.host.widgetValue = &ReadWidget;
    panel.host.sendActions = &Send;
    panel.host.definition = &Definition;
    panel.host.startTimer = &StartTimer;
    panel.host.removeTimer = &StopTimer;
    panel.SetPlatform(&platform);
    std::vector<_Action> out;
    panel.Activate(out);
}

class LaunchPanelTest : public ::testing::Test {
protected:
    void SetUp() override { ShowPanel(panel, host, model.platform); }
    void TearDown() override { g_host = nullptr; }
    // Steps the model and the panel's 250 ms update together.
    void RunTo(double t)
    {
        while (model.now + 1e-9 < t) {
            model.StepTo(model.now + 0.25);
            panel.Update();
        }
    }
    void Press(int32_t id, int32_t value = 0)
    {
        std::vector<_Action> out;
        panel.Message(id, value, out);
    }
    Tube* Upper() { return model.platform.GetTube(0); }

    FakePanelHost host;
    SteppedPlatform model;
    LaunchPanel panel;
};

TEST_F(LaunchPanelTest, AFloodEqualizeOpenFireCycleLightsThePanelInOrder)
{
    // A loaded dry tube: the loaded lamp lit, FLOOD lit and usable, MUZZLE and FIRE dark.
    EXPECT_EQ(host.frame[14406], 1);
    EXPECT_EQ(host.frame[14408], 1);
    EXPECT_EQ(host.enabled[14408], 1);
    EXPECT_EQ(host.frame[14410], 0);
    EXPECT_EQ(host.enabled[14418], 0);
    Press(kFlood);
    ASSERT_EQ(host.userActions.size(), 1u);
    EXPECT_EQ(host.userActions[0].code, kFloodAction);
    EXPECT_EQ(host.userActions[0].data, 1) << "tube number 1";
    host.frames.clear();
    RunTo(1.0);
    // While it floods the FLOOD button blinks between frames 1 and 2.
    std::set<int32_t> floodFrames;
    for (auto [id, f] : host.frames)
        if (id == 14408)
            floodFrames.insert(f);
    EXPECT_EQ(floodFrames, (std::set<int32_t>{1, 2}));
    RunTo(60);
    EXPECT_TRUE(Upper()->IsFlooded());
    EXPECT_EQ(host.frame[14412], 1) << "the flooded lamp";
    EXPECT_EQ(host.frame[14410], 1) << "MUZZLE lit once flooded";
    EXPECT_EQ(host.enabled[14410], 1);
    EXPECT_EQ(host.enabled[kFirstDropDown], 0) << "no weapon change while the tube holds water";
    model.AimAt(0, 3000); // ready to fire needs a target
    Press(kMuzzle);
    ASSERT_EQ(host.userActions.size(), 2u);
    EXPECT_EQ(host.userActions[1].code, kMuzzleAction);
    RunTo(200);
    EXPECT_TRUE(Upper()->IsMuzzleOpen());
    EXPECT_TRUE(Upper()->IsReady());
    EXPECT_EQ(host.frame[14410], 2) << "MUZZLE shows the open door";
    EXPECT_EQ(host.frame[14414], 1);
    EXPECT_EQ(host.frame[14416], 1);
    EXPECT_EQ(host.frame[14418], 1) << "FIRE lit";
    EXPECT_EQ(host.enabled[14418], 1);
    Press(kFire);
    EXPECT_EQ(Upper()->GetFiringStatus(), FiringStatusLaunch);
    EXPECT_EQ(host.enabled[14410], 0) << "MUZZLE is disabled while launching";
    RunTo(230);
    EXPECT_GE(model.FirstTime(0, "launch"), 0);
    // The empty tube goes on showing the weapon it fired until a weapon is chosen for it.
    ASSERT_TRUE(Upper()->IsEmpty());
    EXPECT_EQ(Upper()->GetFiringProgress(), 100);
    EXPECT_NE(Upper()->GetWeaponType(), nullptr);
    host.choice[kFirstDropDown] = 0;
    Press(kFirstDropDown);
    EXPECT_EQ(Upper()->GetFiringProgress(), 0);
    EXPECT_EQ(Upper()->GetWeaponType(), nullptr);
}

// MUZZLE by the state of the tube's door: a shut door is equalized and then opened, and the press
// is reported with the tube's number; an opening or open door is closed and the tube
// un-equalized, and after a launch drained as well.
enum class Door { DryShut, FloodedShut, Opening, Open, OpenAfterLaunch };
struct MuzzleCase {
    const char* name;
    Door door;
    int32_t equalizing, muzzling;
    bool reported;
};
class LaunchPanelMuzzle : public LaunchPanelTest, public ::testing::WithParamInterface<MuzzleCase> {};

TEST_P(LaunchPanelMuzzle, APressActsByTheDoorsState)
{
    const MuzzleCase& c = GetParam();
    if (c.door != Door::DryShut) {
        Press(kFlood);
        RunTo(60);
        ASSERT_TRUE(Upper()->IsFlooded());
    }
    if (c.door >= Door::Opening) {
        model.AimAt(0, 3000);
        Press(kMuzzle);
        for (double until = model.now + 60; Upper()->GetMuzzlingStatus() != MuzzlingStatusOpening && model.now < until;)
            RunTo(model.now + 0.25);
        ASSERT_EQ(Upper()->GetMuzzlingStatus(), MuzzlingStatusOpening);
    }
    if (c.door >= Door::Open) {
        RunTo(model.now + 60);
        ASSERT_TRUE(Upper()->IsMuzzleOpen());
    }
    if (c.door == Door::OpenAfterLaunch) {
        Press(kFire);
        RunTo(model.now + 30);
        ASSERT_EQ(Upper()->GetFiringProgress(), 100);
    }
    host.userActions.clear();
    Press(kMuzzle);
    EXPECT_EQ(Upper()->GetEqualizingStatus(), c.equalizing);
    EXPECT_EQ(Upper()->GetMuzzlingStatus(), c.muzzling);
    if (!c.reported) {
        EXPECT_TRUE(host.userActions.empty());
        return;
    }
    ASSERT_EQ(host.userActions.size(), 1u);
    EXPECT_EQ(host.userActions[0].code, kMuzzleAction);
    EXPECT_EQ(host.userActions[0].data, 1) << "tube number 1";
}

INSTANTIATE_TEST_SUITE_P(
    Doors, LaunchPanelMuzzle,
    ::testing::Values(MuzzleCase{"FloodedShut", Door::FloodedShut, EqlizingStatusAutoEqlizAndMuzzle, MuzzlingStatusNone, true},
                      // The tube does not refuse a door on a dry tube; the panel reports it alike.
                      MuzzleCase{"DryShut", Door::DryShut, EqlizingStatusAutoEqlizAndMuzzle, MuzzlingStatusNone, true},
                      MuzzleCase{"Opening", Door::Opening, EqlizingStatusNone, MuzzlingStatusAutoCloseAndUnEqliz, false},
                      MuzzleCase{"Open", Door::Open, EqlizingStatusNone, MuzzlingStatusAutoCloseAndUnEqliz, false},
                      MuzzleCase{"OpenAfterLaunch", Door::OpenAfterLaunch, EqlizingStatusNone, MuzzlingStatusAutoClose, false}),
    [](const ::testing::TestParamInfo<MuzzleCase>& info) { return std::string(info.param.name); });

TEST_F(LaunchPanelTest, FloodPressesFloodThenEmptyAndWaitForAPendingChoice)
{
    Press(kFlood);
    EXPECT_EQ(Upper()->GetFloodingStatus(), FloodingStatusFlooding);
    Press(kFlood);
    EXPECT_EQ(Upper()->GetFloodingStatus(), FloodingStatusEmptying);
    EXPECT_EQ(host.userActions.size(), 1u) << "only the start of a flooding is reported";
    RunTo(60);
    // A pending weapon choice on the lower tube (tube 2, station 1) holds its FLOOD button.
    host.choice[kFirstDropDown + 1] = 0; // the empty choice: unload
    Press(kFirstDropDown + 1);
    ASSERT_GT(panel.Entry(1).due, 0);
    Press(kFlood + 1);
    EXPECT_EQ(model.platform.GetTube(1)->GetFloodingStatus(), FloodingStatusNone);
}

TEST_F(LaunchPanelTest, AWeaponChoiceLoadsAfterItsTimerAndTheSameWeaponStartsNone)
{
    // Drop-down 7 is tube index 7 (an internal tube loaded with entry 0 from the torpedo room).
    const std::vector<LoadChoice>* list = model.platform.GetInventory()->GetLoadChoices(7);
    ASSERT_NE(list, nullptr);
    int32_t same = -1, other = -1;
    for (size_t k = 0; k < list->size(); ++k) {
        if ((*list)[k].entry == model.platform.GetTube(7)->GetLoadedWeapon())
            same = static_cast<int32_t>(k);
        else if ((*list)[k].entry >= 0)
            other = static_cast<int32_t>(k);
    }
    ASSERT_GE(same, 0);
    ASSERT_GE(other, 0);
    host.choice[kFirstDropDown + 7] = same;
    Press(kFirstDropDown + 7);
    EXPECT_TRUE(host.timers.empty()) << "the loaded weapon of an idle tube starts no timer";
    host.choice[kFirstDropDown + 7] = other;
    Press(kFirstDropDown + 7);
    EXPECT_EQ(host.timers, (std::set<int32_t>{kFirstChoiceTimer + 7}));
    EXPECT_EQ(host.periods[kFirstChoiceTimer + 7], 1000) << "the choice loads a second later";
    // Outside the list: ignored, and the pending choice was withdrawn first.
    host.choice[kFirstDropDown + 7] = 99;
    Press(kFirstDropDown + 7);
    EXPECT_TRUE(host.timers.empty());
    host.choice[kFirstDropDown + 7] = other;
    Press(kFirstDropDown + 7);
    panel.ChoiceDue(7);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_NE(model.platform.GetTube(7)->GetLoadingStatus(), LoadingStatusNone);
    EXPECT_EQ(panel.Entry(7).due, 0);
}

TEST_F(LaunchPanelTest, TheCrewSwitchHandsTheFireControlOverWhereTheRulesAllow)
{
    struct Case {
        bool crew, canSet;
        bool after; // the crew setting after one press
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, true}};
    for (const Case& c : cases) {
        model.settings.crew = c.crew;
        model.settings.canSetCrew = c.canSet;
        panel.RefreshCrewSwitch(true);
        EXPECT_EQ(host.enabled[kCrewSwitch], c.canSet ? 1 : 0) << c.crew << c.canSet;
        Press(kCrewSwitch);
        EXPECT_EQ(model.platform.IsCrewAutomated(), c.after) << c.crew << c.canSet;
        EXPECT_EQ(host.frame[kCrewSwitch], c.after ? 1 : 0) << "the switch shows the setting";
    }
}

TEST(LaunchPanelPair, RestoredPairsOutsideTheRangeGiveZero)
{
    LaunchPanel panel;
    for (auto [given, kept] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {3, 3}, {4, 0}, {-1, 0}, {1 << 30, 0}, {2, 2}}) {
        panel.SetSavedPair(given);
        EXPECT_EQ(panel.SelectedPair(), kept) << given;
    }
}

TEST(LaunchPanelPair, WithoutAPlatformTheTubeControlsDoNothing)
{
    LaunchPanel panel;
    std::vector<_Action> out;
    for (int32_t id : std::vector<int32_t>{kFlood, kMuzzle, kFire, kFlood + 1, 14403, kFirstDropDown})
        panel.Message(id, 0, out);
    EXPECT_TRUE(out.empty());
    panel.Update();
}

TEST_F(LaunchPanelTest, EachHalfShowsThePresetsOfItsTubesWeaponInItsOwnFields)
{
    for (int32_t half = 0; half < 2; ++half) {
        const WeaponTypeEntry* type = model.platform.GetTube(half)->GetWeaponType();
        ASSERT_NE(type, nullptr) << half;
        ASSERT_EQ(type->Category(), 2) << "a depth-band torpedo in tube " << half + 1;
        const PresetGroup* active = panel.Presets(half).Active();
        ASSERT_NE(active, nullptr) << half;
        EXPECT_EQ(active->Kind(), 2);
        // Without a snapshot target the group without the snapshot field shows.
        EXPECT_EQ(panel.Presets(half).ShownGroup(), 14505 + half);
        EXPECT_NE(std::find(host.groups.begin(), host.groups.end(), std::pair{14505 + half, 0}), host.groups.end());
        EXPECT_EQ(host.readout.at(14442 + half), ShownFromMetres(type->I16(8), kFeetPerMetre)) << "depth";
        EXPECT_EQ(host.readout.at(14450 + half), ShownFromMetres(type->I16(14), kFeetPerMetre)) << "floor";
    }
    // The controllers' fields map to this panel's ids and nowhere else.
    EXPECT_EQ(LaunchPresetPanel::PanelElement(4, kPresetDestructRange, 1), 14493);
    EXPECT_EQ(LaunchPresetPanel::PanelElement(3, kPresetDestructRange, 0), 14472);
    EXPECT_EQ(LaunchPresetPanel::PanelElement(7, kPresetDepth, 1), 14522);
    EXPECT_EQ(LaunchPresetPanel::PanelElement(3, kPresetLatDegrees, 0), -1);
}

TEST_F(LaunchPanelTest, DepthsShowInFeetAndTheRunToEnableInYardsAsTheLabelsSay)
{
    WeaponTypeEntry& type = *Upper()->GetWeaponType();
    type.SetI32(20, 2743); // run to enable, metres
    Press(kFirstPair); // the pair shown again
    // The target display's values (feet for the depths) agree with the panel's within one unit.
    WeaponTypeEntry shown;
    ASSERT_TRUE(model.platform.GetPresetsForDisplay(Upper(), &shown));
    for (auto [id, at] : {std::pair{14442, 8}, std::pair{14446, 12}, std::pair{14450, 14}})
        EXPECT_NEAR(host.readout.at(id), shown.I16(at), 1) << id;
    EXPECT_EQ(host.readout.at(14458), 3000) << "2743 m is 3000 yards";
    EXPECT_EQ(host.readout.at(14462), type.I16(24)) << "knots as held";
    // A one-foot step on the depth moves the record by a metre, never by nothing.
    const int16_t depth = type.I16(8);
    if (depth + 1 < type.I16(14)) {
        Press(14442, host.readout.at(14442) + 1);
        EXPECT_EQ(type.I16(8), depth + 1);
    }
}

TEST_F(LaunchPanelTest, PresetEditsCommitWithinTheBandAndOnlyWhileTheyMayBeEdited)
{
    WeaponTypeEntry& type = *Upper()->GetWeaponType();
    const int32_t ceiling = type.I16(12), floor = type.I16(14);
    ASSERT_LT(ceiling + 1, floor);
    struct EditCase {
        int32_t id, value;
        int32_t depth; // the record's depth after the edit
    };
    const int32_t inside = (ceiling + floor) / 2;
    for (const EditCase& c : {EditCase{14442, inside, inside}, EditCase{14442, floor + 50, inside},
                              EditCase{14443, ceiling + 1, inside}}) {
        Press(c.id, ShownFromMetres(c.value, kFeetPerMetre));
        EXPECT_EQ(type.I16(8), c.depth) << c.id << " " << c.value;
        if (c.value != c.depth && c.id == 14442) {
            EXPECT_EQ(host.readout.at(14442), ShownFromMetres(c.depth, kFeetPerMetre)) << "a refused value is shown back as it stands";
        }
    }
    // The active-acoustics check toggles whatever value it brings.
    const uint8_t acoustics = type.bytes[16];
    Press(14454, 7);
    EXPECT_EQ(type.bytes[16], acoustics ? 0 : 1);
    // With the crew at the controls the presets are theirs.
    model.settings.crew = true;
    panel.Update();
    Press(14442, ceiling);
    EXPECT_EQ(type.I16(8), inside);
    EXPECT_EQ(host.enabled[14442], 0);
}

// The weapon names of the per-submarine texts: the loadout file's torpedo and the built-in load's.
std::string WeaponTexts(int32_t id)
{
    return id == 403 ? "900:Heavy torpedo" : id == 404 ? "1396:Vel-53 torpedo" : "";
}

// Showing the panel, for a boat with a loadout file or with the built-in load and its first tube
// loaded or emptied before, names what the tube holds, points its drop-down at that, and leaves the
// tube as it was: no load, no unload, no weapon choice pending.
TEST(LaunchPanelShown, ShowingThePanelNamesTheTubesLoadAndChangesNothing)
{
    struct Case {
        bool builtInLoad, emptied;
        const char* name;
    };
    const Case cases[] = {
        {false, false, "Heavy torpedo"},
        {true, false, "Vel-53 torpedo"},
        {false, true, "-----"},
        {true, true, "-----"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.builtInLoad ? "built-in load" : "loadout file") + (c.emptied ? ", tube emptied" : ", tube loaded");
        FireControlServices services;
        services.subText = &WeaponTexts;
        SteppedPlatform model(false, nullptr, services, c.builtInLoad);
        Tube* tube = model.platform.GetTube(0);
        ASSERT_NE(tube, nullptr) << what;
        if (c.emptied) {
            ASSERT_TRUE(tube->SetLoadingWeapon(-1, model.now)) << what;
            model.StepTo(2000, 5);
        }
        ASSERT_EQ(tube->GetLoadingStatus(), LoadingStatusNone) << what;
        const int32_t loaded = tube->GetLoadedWeapon();
        ASSERT_EQ(loaded >= 0, !c.emptied) << what;

        FakePanelHost host;
        LaunchPanel panel;
        ShowPanel(panel, host, model.platform);
        for (int32_t i = 0; i < 20; ++i) {
            model.StepTo(model.now + 0.25);
            panel.Update();
        }
        EXPECT_EQ(host.text[14422], c.name) << what;
        const std::vector<std::string>& items = host.items[kFirstDropDown];
        const int32_t position = host.shownChoice.count(kFirstDropDown) ? host.shownChoice[kFirstDropDown] : -1;
        if (position < 0 || position >= static_cast<int32_t>(items.size()))
            ADD_FAILURE() << what << ": the drop-down shows no entry";
        else
            EXPECT_EQ(items[position], c.name) << what << ": the drop-down shows another weapon";
        EXPECT_EQ(tube->GetLoadedWeapon(), loaded) << what;
        EXPECT_EQ(tube->GetLoadingStatus(), LoadingStatusNone) << what;
        EXPECT_TRUE(host.timers.empty()) << what << ": a weapon choice is pending";
        g_host = nullptr;
    }
}

} // namespace
