// The options: gauge steps and volumes, the display switch of the 3D tab on a fake device, the
// adapter and mode lists, card rules, and the preview's floor and clock.
#include "Velmora/frontend/OptionsScreen.h"

#include <cmath>
#include <climits>
#include <cstring>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/TestScreen.h"
#include "Velmora/frontend/DisplaySwitch.h"
#include "Velmora/frontend/EditCommandPanel.h"
#include "Velmora/frontend/GraphicOptionsPanel.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/frontend/OptionsGauge.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"

namespace {

// Builds an adapter with a single device whose mode numbers are the positions in sizes, so {640,
// 480}, {800, 600} makes 800 x 600 mode 1. Each mode gets pixel kind 1, which the mode list spells
// R5G6B5. The caller keeps sizes within the device's mode table, since the loop writes one entry
// per size.
AdapterInfo MakeAdapter(int32_t index, const char* description, std::vector<std::pair<int32_t, int32_t>> sizes, bool windowed = true)
{
    AdapterInfo a{};
    a.adapterIndex = index;
    std::snprintf(a.description, sizeof a.description, "%s", description);
    a.deviceCount = 1;
    a.devices[0].deviceIndex = 0;
    a.devices[0].windowedCapable = windowed ? 1 : 0;
    a.devices[0].modeCount = static_cast<int32_t>(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        a.devices[0].modes[i] = AdapterModeEntry{static_cast<int32_t>(i), sizes[i].first, sizes[i].second, 1};
    return a;
}

// A display that records what the switch does to it; Init fails as often as told.
class FakeDisplay : public DisplayDevice {
public:
    std::vector<AdapterInfo> adapters;
    std::vector<DisplayChoice> inits;
    int32_t failures = 0;
    // These counts add up over a whole test, so a second switch has to be judged against the
    // running total.
    int32_t destroyed = 0, shutdowns = 0, fatal = 0, reopened = 0;
    bool clearWithQuad = false;
    bool atiFixed = false;

    std::vector<AdapterInfo> Adapters() override { return adapters; }
    void DestroyScreens() override { ++destroyed; }
    void Shutdown() override { ++shutdowns; }
    bool Init(const DisplayChoice& choice, bool) override
    {
        // The choice is noted before the result is decided, so failed attempts are in inits too.
        inits.push_back(choice);
        // The counter is compared first and lowered after: with failures at 1 the first call sees
        // 1 and fails, the second sees 0 and succeeds, and so do the calls after it.
        return failures-- <= 0;
    }
    void Started() override {}
    void Fatal() override { ++fatal; }
    void ReopenOptions() override { ++reopened; }
    bool FullScreenRequested() override { return false; }
    bool WantManualClear() override { return false; }
    bool AtiFixed() override { return atiFixed; }
    void SetClearWithQuad(bool on) override { clearWithQuad = on; }
};

// Runs the panel and the switch functions against FakeDisplay and puts the global configuration
// and the shell's radeon flag back after each test. Adapter 0 has two modes at least 800 wide,
// numbers 1 and 2; adapter 1 has none.
class OptionsDisplay : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        saved = g_config;
        savedShell = Shell().radeon;
        display.adapters = {MakeAdapter(0, "Plain card", {{640, 480}, {800, 600}, {1024, 768}}),
                            MakeAdapter(1, "Old card", {{640, 480}})};
        // A failed switch falls back to this choice. Its mode 2 differs from mode 1, so a test can
        // tell a fallback from a switch it asked for.
        SetEffectiveDisplayChoice(DisplayChoice{0, 0, 2});
    }
    void TearDown() override
    {
        g_config = saved;
        Shell().radeon = savedShell;
        // The preview's model loader reads through this test's screen, which goes with it.
        InstallWorldAllocators(nullptr, {});
        TestScreen::TearDown();
    }
    // LoadFromSettings reads g_config, so a test sets the configuration before calling this, or
    // loads and refreshes again afterwards. The panel is given back through Drop.
    GraphicOptionsPanel* MakePanel()
    {
        auto* panel = new GraphicOptionsPanel(root, DefaultOptionsHost(), &display);
        root->AddOverlay(panel);
        panel->LoadFromSettings();
        panel->Refresh();
        return panel;
    }
    void Drop(GraphicOptionsPanel* panel)
    {
        // The panel leaves root's overlays before it is deleted, so that root is not left holding
        // a dead window.
        root->RemoveOverlay(panel);
        delete panel;
    }
    FakeDisplay display;
    ConfigRecord saved{};
    bool savedShell = false;
};

} // namespace

TEST(OptionsGaugeSteps, EachLevelIsAVolumeAndBack)
{
    // Entry n is n * 127 / 10 rounded down: level 5 is 63.5 and gives 63, level 9 is 114.3 and
    // gives 114. The loop begins at 1 because level 0 is no step of its own and is clamped to 12
    // below.
    const int32_t volumes[11] = {0, 12, 25, 38, 50, 63, 76, 88, 101, 114, 127};
    for (int32_t level = 1; level <= 10; ++level) {
        EXPECT_EQ(GaugeLevelVolume(level), volumes[level]) << level;
        EXPECT_EQ(VolumeGaugeLevel(volumes[level]), level) << level;
    }
    // 65 lies between the volumes of level 5 (63) and level 6 (76) and reads as 5. Volume 0 reads
    // as level 0, though no level gives it back.
    EXPECT_EQ(VolumeGaugeLevel(65), 5);
    EXPECT_EQ(VolumeGaugeLevel(0), 0);
    // Values from outside the ten steps never make a volume above 127 or below the first step.
    const struct {
        int32_t level, volume;
    } clamped[] = {{0, 12}, {-3, 12}, {11, 127}, {1 << 30, 127}, {INT32_MIN, 12}};
    // 1 << 30 and INT32_MIN would overflow 32 bits if multiplied by 127, so the level has to be
    // clamped before it is scaled.
    for (const auto& c : clamped)
        EXPECT_EQ(GaugeLevelVolume(c.level), c.volume) << c.level;
    EXPECT_EQ(VolumeGaugeLevel(500), 10);
    EXPECT_EQ(VolumeGaugeLevel(-40), 0);
}

TEST(OptionsModeList, OnlyModesAtLeast800WideWithTheirPixelKinds)
{
    AdapterInfo a = MakeAdapter(0, "x", {{640, 480}, {800, 600}, {1280, 1024}});
    // A kind without a name does not drop the mode; it is listed and marked UNSUPPORTED.
    a.devices[0].modes[2].pixelKind = 7;
    const std::vector<ModeItem> items = ModeListItems(a);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "800 x 600 R5G6B5");
    // The item keeps the number from the device's table, not its row: 640 x 480 is left out, so
    // row 0 stands for mode 1. Code that turns a row into a mode has to go through the item.
    EXPECT_EQ(items[0].mode, 1);
    EXPECT_EQ(items[1].text, "1280 x 1024 UNSUPPORTED");
    EXPECT_TRUE(ModeListItems(MakeAdapter(0, "x", {{640, 480}})).empty());
    // A count past the table is read no further than the table.
    a.devices[0].modeCount = 1000;
    EXPECT_LE(ModeListItems(a).size(), static_cast<size_t>(AdapterDeviceEntry::kMaxModes));
    // The device entry still holds its modes, but with no device counted it must not be looked at.
    a.deviceCount = 0;
    EXPECT_TRUE(ModeListItems(a).empty());
}

TEST_F(OptionsDisplay, TheFirstAdapterItemSwitchesToAdapterZeroModeOne)
{
    GraphicOptionsPanel* panel = MakePanel();
    // The mode expected from this is 1, while the effective mode is 2, so the Init seen below
    // cannot come from the fallback.
    panel->ChooseAdapterItem(0);
    // Posted: nothing happens inside the command that asked.
    EXPECT_TRUE(display.inits.empty());
    EXPECT_TRUE(DisplaySwitchPending());
    Drop(panel); // the switch destroys the screens before it runs
    RunPendingDisplaySwitch();
    ASSERT_EQ(display.inits.size(), 1u);
    EXPECT_EQ(display.inits[0].adapter, 0);
    EXPECT_EQ(display.inits[0].device, 0);
    EXPECT_EQ(display.inits[0].mode, 1);
    EXPECT_EQ(display.destroyed, 1);
    EXPECT_EQ(display.reopened, 1);
    EXPECT_EQ(g_config.ModeID, 1);
}

TEST_F(OptionsDisplay, AnAdapterWithOnlySmallModesListsNone)
{
    g_config.AdapterID = 1;
    GraphicOptionsPanel* panel = MakePanel();
    // Item 0 means no listed adapter, so adapter n is at item n + 1.
    EXPECT_EQ(panel->AdapterList()->GetSelectedIndex(), 2);
    EXPECT_TRUE(panel->ModeItems().empty());
    EXPECT_EQ(panel->ModeList()->GetItemCount(), 0);
    g_config.AdapterID = 0;
    panel->LoadFromSettings();
    panel->Refresh();
    // Adapter 0's three modes lose 640 x 480, which leaves two.
    EXPECT_EQ(panel->ModeList()->GetItemCount(), 2);
    // An adapter the layer does not list leaves the choice at "none" and the modes empty.
    g_config.AdapterID = 7;
    panel->LoadFromSettings();
    panel->Refresh();
    EXPECT_EQ(panel->AdapterList()->GetSelectedIndex(), 0);
    EXPECT_EQ(panel->ModeList()->GetItemCount(), 0);
    Drop(panel);
}

TEST_F(OptionsDisplay, ARadeonWithoutTheFixOffersOnlyStillWater)
{
    display.adapters[0] = MakeAdapter(0, "ATI Radeon 9700", {{800, 600}});
    g_config.TerrainAnimWater = 3;
    // The card is recognised while the mode is applied: the stored water detail falls from 3 to 0
    // and the shell's radeon flag is raised. The panel is made afterwards and shows the result in
    // its buttons.
    ASSERT_TRUE(ApplyDisplayMode(display, 0, 0, 1, true, false, false));
    EXPECT_EQ(g_config.TerrainAnimWater, 0);
    EXPECT_TRUE(Shell().radeon);
    GraphicOptionsPanel* panel = MakePanel();
    // Water detail n is button 303 + n, so 304 to 306 are levels 1 to 3, and 303 stays available.
    for (int32_t id = 304; id <= 306; ++id)
        EXPECT_EQ(static_cast<BaseWidget*>(panel->Control(id))->enabled, 0) << id;
    EXPECT_EQ(static_cast<BaseWidget*>(panel->Control(303))->enabled, 1);
    Drop(panel);
    // With the driver known fixed the card is an ordinary one.
    display.atiFixed = true;
    g_config.TerrainAnimWater = 3;
    ASSERT_TRUE(ApplyDisplayMode(display, 0, 0, 1, true, false, false));
    EXPECT_EQ(g_config.TerrainAnimWater, 3);
    EXPECT_FALSE(Shell().radeon);
}

TEST_F(OptionsDisplay, TheStoredWaterDetailShowsPressedOnOpeningAndAfterATabSwitch)
{
    Shell().radeon = false;
    for (const char* name : {"Off.bmp", "low.bmp", "med.bmp", "high.bmp"})
        layer.Serve(name, [](TestLayer& l) { return l.Filled(50, 41, 16, 0x1111); });
    for (int32_t level = 0; level <= 3; ++level) {
        g_config.TerrainAnimWater = level;
        GraphicOptionsPanel* panel = MakePanel();
        // Refreshed again as showing the tab again does.
        for (int32_t pass = 0; pass < 2; ++pass) {
            // Frame 1 is the pressed picture. For level 2 button 305 has to show it, while 303,
            // 304 and 306 show frame 0.
            for (int32_t id = 303; id <= 306; ++id)
                EXPECT_EQ(static_cast<BButton*>(panel->Control(id))->GetFrameIndex(), id - 303 == level ? 1 : 0)
                    << "level " << level << " button " << id << " pass " << pass;
            panel->Refresh();
        }
        Drop(panel);
    }
}

TEST_F(OptionsDisplay, AFailedSwitchFallsBackOnceThenEnds)
{
    // With one failure the request for adapter 1, mode 3 fails and the second Init gets adapter 0,
    // mode 2 from SetUp, which works. The call as a whole therefore succeeds with status 0.
    display.failures = 1;
    ASSERT_TRUE(ApplyDisplayMode(display, 1, 0, 3, true, false, true));
    ASSERT_EQ(display.inits.size(), 2u);
    EXPECT_EQ(display.inits[1].mode, 2) << "the effective choice";
    EXPECT_EQ(display.fatal, 0);
    EXPECT_EQ(DisplaySwitchStatus(), 0);
    display.inits.clear();
    // Now the fallback fails as well. There is no third attempt: Fatal is called once and the
    // status becomes 1.
    display.failures = 2;
    EXPECT_FALSE(ApplyDisplayMode(display, 1, 0, 3, true, false, true));
    EXPECT_EQ(display.inits.size(), 2u);
    EXPECT_EQ(display.fatal, 1);
    EXPECT_EQ(display.reopened, 1) << "only the first, working switch reopened the options";
    EXPECT_EQ(DisplaySwitchStatus(), 1);
}

TEST_F(OptionsDisplay, FromAMissionBothListsAreDisabled)
{
    GraphicOptionsPanel* panel = MakePanel();
    panel->EnableDisplayLists(15);
    EXPECT_EQ(panel->AdapterList()->enabled, 0);
    EXPECT_EQ(panel->ModeList()->enabled, 0);
    // The same panel is enabled again, so the state follows the latest call.
    panel->EnableDisplayLists(3);
    EXPECT_EQ(panel->AdapterList()->enabled, 1);
    EXPECT_EQ(panel->ModeList()->enabled, 1);
    Drop(panel);
}

// The mode list shows the mode the game runs in, also when the command line chose it over the
// configuration's.
TEST_F(OptionsDisplay, TheModeListShowsTheModeInUse)
{
    g_config.AdapterID = 0;
    g_config.ModeID = 1;
    char text[64];
    // The stored mode is 1 in both rounds, so the second is the telling one: the shell runs in
    // mode 2 and the list has to select that row instead of the stored mode's.
    for (int32_t inUse : {1, 2}) {
        Shell().modeId = inUse;
        GraphicOptionsPanel* panel = MakePanel();
        const int32_t selected = panel->ModeList()->GetSelectedIndex();
        ASSERT_GE(selected, 0) << inUse;
        panel->ModeList()->GetItemText(selected, text, sizeof text);
        EXPECT_EQ(panel->ModeItems()[static_cast<size_t>(selected)].mode, inUse) << text;
        Drop(panel);
    }
    // TearDown puts back g_config and the radeon flag but not this field, so the test resets it
    // itself.
    Shell().modeId = 1;
}

TEST_F(OptionsDisplay, CancelSwitchesBackOnlyAfterASwitch)
{
    GraphicOptionsPanel* panel = MakePanel();
    // Mode 2 is what the panel would go back to, so with 2 stored Revert posts nothing. With 1
    // stored the two differ and Revert posts a switch to 2.
    g_config.ModeID = 2;
    EXPECT_FALSE(panel->RevertSwitchesDisplay());
    panel->Revert();
    EXPECT_FALSE(DisplaySwitchPending());
    g_config.ModeID = 1; // a switch made while the tab was open
    EXPECT_TRUE(panel->RevertSwitchesDisplay());
    panel->Revert();
    EXPECT_TRUE(DisplaySwitchPending());
    Drop(panel);
    RunPendingDisplaySwitch();
    ASSERT_EQ(display.inits.size(), 1u);
    EXPECT_EQ(display.inits[0].mode, 2);
    // Unlike a switch chosen in the tab, the one made by Revert does not reopen the options.
    EXPECT_EQ(display.reopened, 0);
}

TEST_F(OptionsDisplay, ThePreviewFloorWrapsAndIsNeverReadOutside)
{
    GraphicOptionsPanel* panel = MakePanel();
    const PreviewFloor& floor = panel->Floor();
    ASSERT_EQ(floor.grid.size(), 257u * 257u);
    const double column0 = floor.HeightAt(0, 4000);
    // A coordinate below zero gives column 0's height. 257000 is cell 257, one past the last
    // column 256, and wraps to column 0 too.
    EXPECT_EQ(floor.HeightAt(-3000, 4000), column0);
    EXPECT_EQ(floor.HeightAt(257000, 4000), column0);
    // A cell is 1000 units wide and rows follow the second coordinate: (1000, 4000) is column 1 of
    // row 4, entry 4 * 257 + 1 = 1029. Grid values are scaled by 2500 into heights.
    EXPECT_EQ(floor.HeightAt(1000, 4000), floor.grid[4 * 257 + 1] * 2500.0);
    // Converting such a double to an integer is undefined in C++, so HeightAt has to deal with
    // huge values and NaN before it makes an index.
    for (double v : {1e300, -1e300, std::nan("")})
        EXPECT_EQ(floor.HeightAt(v, 4000), column0) << v;
    // Without a shown 3D tab the scene's ground is at -500.
    EXPECT_EQ(PreviewGroundHeight(0, 0), -500);
    // From here on the free function PreviewGroundHeight reads this panel's floor. Deleting the
    // panel has to undo that, or the function would read a freed grid.
    panel->CreatePreview();
    EXPECT_EQ(PreviewGroundHeight(1000, 4000), floor.HeightAt(1000, 4000));
    Drop(panel);
    EXPECT_EQ(PreviewGroundHeight(1000, 4000), -500);
}

TEST_F(OptionsDisplay, ThePreviewLivesWhileTheTabShowsAndFollowsItsSwitches)
{
    RecordingRenderer renderer;
    int64_t now = 5000;
    g_config.TransparentWater = false;
    GraphicOptionsPanel* panel = MakePanel();
    // Show makes the preview, so the renderer and the clock have to be set before it. The clock is
    // a captured count of milliseconds that the test moves by hand.
    panel->previewServices = [&] {
        GraphicPreviewServices s;
        s.renderer = &renderer;
        return s;
    };
    panel->previewClock = [&] { return now; };
    EXPECT_EQ(panel->Preview(), nullptr);
    panel->Show();
    ASSERT_NE(panel->Preview(), nullptr);
    panel->handleCommand(307, 0);
    EXPECT_TRUE(panel->Preview()->Scene().transparentWater) << "the tab's copy, not the stored setting";
    EXPECT_FALSE(g_config.TransparentWater);
    // 82800 seconds is 23 * 3600, eleven in the evening.
    panel->handleCommand(315, 0);
    EXPECT_EQ(panel->Preview()->Clock(), 82800) << "night";
    panel->handleCommand(305, 0);
    EXPECT_EQ(panel->Preview()->WaterAnimation(), 6);

    // Each draw is a frame; a second of them shows on the frame-rate label.
    const std::string noFrames = panel->FrameRateText();
    // 400 ms is short of a second, so the label keeps its text; the next 600 ms complete it and
    // the text changes. The preview clock gains the same second, from 82800 to 82801.
    now += 400;
    panel->Draw(1);
    EXPECT_EQ(panel->FrameRateText(), noFrames);
    now += 600;
    panel->Draw(1);
    EXPECT_NE(panel->FrameRateText(), noFrames);
    EXPECT_NEAR(panel->Preview()->Clock(), 82801, 1e-9);
    // "3" stops it, and turned on again it goes on from the clock it stopped at.
    panel->WMChar('3', 0);
    // These 5000 ms pass while the preview is stopped and must not be caught up: once it is on
    // again, the next 100 ms add just 0.1.
    now += 5000;
    panel->Draw(1);
    EXPECT_NEAR(panel->Preview()->Clock(), 82801, 1e-9);
    panel->WMChar('3', 0);
    EXPECT_TRUE(GraphicOptionsPanel::previewOn);
    now += 100;
    panel->Draw(1);
    EXPECT_NEAR(panel->Preview()->Clock(), 82801.1, 1e-9);
    // '+' moves the clock on by an hour, 82801.1 + 3600 = 86401.1. That is past the 86400 seconds
    // of a day, and Clock() does not wrap it.
    panel->WMChar('+', 0);
    EXPECT_NEAR(panel->Preview()->Clock(), 86401.1, 1e-9);

    panel->Hide();
    EXPECT_EQ(panel->Preview(), nullptr);
    EXPECT_EQ(PreviewGroundHeight(1000, 4000), -500);
    Drop(panel);
}

// Night wins over the other two switches with 82800 (23:00). By day, embm above water gives 28800
// (8:00), and the remaining cases give 39600 (11:00).
TEST(OptionsPreview, TheTimeOfDayFollowsTheSwitches)
{
    const struct {
        bool underwater, night, embm;
        double seconds;
    } cases[] = {
        {true, true, false, 82800}, {true, false, true, 39600}, {false, true, true, 82800},
        {false, false, true, 28800}, {false, false, false, 39600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickPreviewTime(c.underwater, c.night, c.embm), c.seconds) << c.underwater << c.night << c.embm;
}

namespace {

// Gives the key panel a hotkey table of its own, so a test does not edit the running game's keys.
// The panel reaches the table by pointer, so the host has to outlive it.
struct KeysHost : OptionsHost {
    HotkeyTable* Hotkeys() override { return &keys; }
    HotkeyTable keys;
};

// The key panel over a shown screen whose picture is all 0x1234, its bindings read.
EditCommandPanel* KeyPanelOverAScreen(BaseWindow* root, TestLayer& layer, KeysHost& host)
{
    auto* screen = new BaseWindow(root, "Options", 0, 0, 800, 600, 6);
    root->AddChild(screen);
    screen->Show();
    // The panel takes its copy from this picture, so it has to be in place before the panel's
    // loadMemObjects.
    screen->background = layer.Filled(800, 600, 16, 0x1234);
    auto* panel = new EditCommandPanel(screen, host);
    screen->AddOverlay(panel);
    panel->LoadFromSettings();
    return panel;
}

// One line of pixels of a 16-bit image.
std::vector<uint16_t> Line(const GxImage3* image, int32_t y)
{
    std::vector<uint16_t> line(static_cast<size_t>(image->width));
    // Lines are pitch bytes apart, which may be more than the 2 * width bytes of pixels; copying
    // just the pixels keeps padding out of the comparison.
    std::memcpy(line.data(), image->pixels + static_cast<size_t>(y) * image->pitch, line.size() * 2);
    return line;
}

} // namespace

TEST_F(TestScreen, TheKeyListScrolledByARowShowsEachRowAsItWasDrawnOneRowLower)
{
    SetDefaultFont(TestFont());
    KeysHost host;
    EditCommandPanel* panel = KeyPanelOverAScreen(root, layer, host);
    panel->GetParent()->AttachPopup(panel);
    listbox* list = panel->List();
    ASSERT_NE(list, nullptr);
    const int32_t rowHeight = list->lineHeight;
    ASSERT_GT(rowHeight, 0);
    ASSERT_GT(list->GetItemCount(), list->GetVisibleRowCount() + 1) << "the list must scroll";

    GxImage3* first = layer.Filled(list->w, list->h, 16, 0x7BEF);
    list->DrawBody(first);
    // The scrolled list is drawn over what the list showed before, as the screen draws it.
    GxImage3* scrolled = layer.Filled(list->w, list->h, 16, 0);
    std::memcpy(scrolled->pixels, first->pixels, static_cast<size_t>(first->pitch) * first->height);
    list->SetTopIndex(1);
    list->DrawBody(scrolled);
    // One row fewer than is visible: the last row of the scrolled list lay below the bottom of the
    // first drawing and has nothing to be compared with.
    const int32_t rows = list->GetVisibleRowCount() - 1;
    int32_t differing = 0;
    for (int32_t y = 1; y < 1 + rows * rowHeight; ++y)
        differing += Line(scrolled, y) != Line(first, y + rowHeight) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "of " << rows * rowHeight << " lines, the scrolled rows differ from the same rows drawn unscrolled";
    // And the rows show text at all: the first row differs from the plain ground.
    EXPECT_NE(Line(first, 1 + rowHeight / 2), Line(first, 1 + rowHeight + rowHeight / 2));
    layer.FreeImage(first);
    layer.FreeImage(scrolled);
    delete panel; // before the host it edits the keys of
}

TEST_F(TestScreen, AnOptionsPanelLoadedWithoutShowingFreesItsCopyOfThePicture)
{
    KeysHost host;
    EditCommandPanel* panel = KeyPanelOverAScreen(root, layer, host);
    panel->loadMemObjects();
    ASSERT_NE(panel->background, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(panel->background->pixels)[0], 0x1234);
    // Never shown, so never unloaded: the sanitizer build reports the copy if it leaks.
    delete panel;
}

TEST(OptionsNotify, ASessionNoticeWithoutAnOptionsScreenIsIgnored)
{
    // Even reason 9, which is acted on while a screen exists, has to come back false here.
    EXPECT_FALSE(OptionsScreen::OnMultiplayerOptionsNotify(9));
    EXPECT_FALSE(OptionsScreen::OnMultiplayerOptionsNotify(3));
}
