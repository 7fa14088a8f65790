// The 3D tab: detail switches over the Graphics section, adapter and mode lists, and the
// preview's floor, clock and camera choices.
#include "Velmora/frontend/GraphicOptionsPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/OptionsScreen.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/EffectModules.h"
#include "Velmora/world3d/SeaFloor.h"
#include "Velmora/world3d/SeaSurface.h"
#include "platform/Clock.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/FractalDetail.h"

namespace {

// The shown 3D tab whose floor the preview scene stands on.
const GraphicOptionsPanel* g_previewPanel = nullptr;

// One row ties a control id and its place on the tab to a bool member of ConfigRecord through a
// pointer to member, so Refresh and handleCommand can treat the saved switches alike. A null
// setting marks a row with nothing to save: 313, 314 and 315 change only the preview's underwater,
// storm and night state.
struct SwitchRow {
    int32_t id, y, textId;
    bool ConfigRecord::*setting;
};
// The ids skip 310, so the slot in the switches array is id - 307, less one more above 310: 309
// lands in slot 2, 311 in slot 3 and 319 in slot 11. A new row must keep that mapping inside the
// array's 12 slots.
constexpr SwitchRow kSwitches[] = {
    {307, 99, 1247, &ConfigRecord::TransparentWater}, {308, 121, 1248, &ConfigRecord::LocalLights},
    {309, 143, 1249, &ConfigRecord::WantRain},        {312, 165, 1250, &ConfigRecord::Want3DClouds},
    {316, 187, 1352, &ConfigRecord::DetailTextures},  {317, 209, 1353, &ConfigRecord::Caustics},
    {318, 231, 1354, &ConfigRecord::EMBM},            {319, 253, 1409, &ConfigRecord::WaterParticles},
    {311, 275, 1251, &ConfigRecord::Disable3D},       {313, 330, 1253, nullptr},
    {314, 352, 1355, nullptr},                        {315, 374, 1356, nullptr},
};

class SharedSkinDisplayList : public ComboBox {
public:
    using ComboBox::ComboBox;
    void loadMemObjects() override
    {
        // The scope object has to live until the base class has finished loading, so it is a named
        // local and not a temporary.
        ArchiveScope shared("shared");
        ComboBox::loadMemObjects();
    }
};

ComboBox* MakeDisplayList(BaseWindow* parent, int32_t id, int32_t px, int32_t py, int32_t pw, int32_t openHeight)
{
    int32_t ph = 22;
    // Position and size are converted before the box is built, because the constructor takes the
    // converted values.
    OptionsPanel::Design(&px, &py);
    OptionsPanel::Design(&pw, &ph);
    auto* box = new SharedSkinDisplayList(parent, id, ComboBox::kDropDownList, px, py, pw, ph, openHeight, nullptr, GetDefaultFont(), "cbbutton.bmp", 20, 0);
    box->SetTextColor(0xFFFFFF);
    box->SetBackgroundColor(0x000000);
    box->SetBorderColor(181);
    box->SetListBorder(1, 181);
    return box;
}

} // namespace

const char* PixelKindName(int32_t kind)
{
    switch (kind) {
    case 0: return "R5G5B5";
    case 1: return "R5G6B5";
    case 2: return "R8B8B8";
    default: return "UNSUPPORTED";
    }
}

// Works from device 0 alone and gives an empty list for an adapter without devices.
std::vector<ModeItem> ModeListItems(const AdapterInfo& adapter)
{
    std::vector<ModeItem> out;
    if (adapter.deviceCount < 1)
        return out;
    const AdapterDeviceEntry& device = adapter.devices[0];
    // The reported count is held between 0 and the array's capacity, so a negative or oversized
    // count cannot drive the loop past the modes array.
    const int32_t count = device.modeCount < 0 ? 0 : std::min(device.modeCount, AdapterDeviceEntry::kMaxModes);
    for (int32_t i = 0; i < count; ++i) {
        const AdapterModeEntry& m = device.modes[i];
        // Narrower modes get no row, so a row's position can differ from its mode number. That is
        // why each item carries the modeIndex along.
        if (m.width < 800)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%d x %d %s", m.width, m.height, PixelKindName(m.pixelKind));
        out.push_back(ModeItem{text, m.modeIndex});
    }
    return out;
}

void PreviewFloor::Generate()
{
    // The generator writes through a raw pointer, so the grid must have its full 257 x 257 cells
    // before the call. The size passed on is kSide - 1, which is 256.
    grid.assign(static_cast<size_t>(kSide) * kSide, 0.0f);
    GenerateFractalDetail(grid.data(), kSide - 1, 5555, 1.0f, 0.3f);
}

// Picks the nearest grid point, with points 1000 units apart, and scales its value by 2500 without
// blending neighbours. For (60000, 48000) the column is 60 and the row 48, so the cell read is 48
// * 257 + 60 = 12396.
double PreviewFloor::HeightAt(double px, double py) const
{
    // Before Generate has run the grid is empty, and the floor reads as flat 0 instead of indexing
    // into nothing.
    if (grid.size() != static_cast<size_t>(kSide) * kSide)
        return 0;
    auto cell = [](double v) {
        // Adding 0.5 before truncating rounds to the nearest point: 1400 gives 1 and 1600 gives 2.
        // At 257000 the result is 257, which wraps to 0. The negated test below also catches NaN,
        // and the upper limit keeps the cast to int64_t within range.
        const double t = std::trunc(v * 0.001 + 0.5);
        // Far out of range, or negative, is column 0; the rest wraps.
        if (!(t >= 0) || t > 1e9)
            return 0;
        return static_cast<int32_t>(static_cast<int64_t>(t) % kSide);
    };
    return grid[static_cast<size_t>(cell(py)) * kSide + static_cast<size_t>(cell(px))] * 2500.0;
}

// Night wins over everything and gives 23:00 (82800 s). Under water by day it is 11:00 (39600 s).
// Bump mapping matters only above water by day, where it moves the time from 11:00 to 8:00 (28800
// s).
double PickPreviewTime(bool underwater, bool night, bool embm)
{
    if (night)
        return 82800;
    if (underwater)
        return 39600;
    return embm ? 28800 : 39600;
}

double PreviewGroundHeight(double px, double py) { return g_previewPanel ? g_previewPanel->Floor().HeightAt(px, py) : -500; }

bool GraphicOptionsPanel::previewOn = true;

// Builds the controls and the floor but no preview, which waits for Show. Without a display device
// of its own the panel uses the game's.
GraphicOptionsPanel::GraphicOptionsPanel(BaseWindow* parentWindow, OptionsHost& optionsHost, DisplayDevice* displayDevice)
    : OptionsPanel(parentWindow, "GraphicOptions", 9406, optionsHost), device(displayDevice ? *displayDevice : GameDisplayDevice())
{
    adapterInfo = device.Adapters();
    MakeOptionLabel(this, 302, 10, 5, OptionText(1244));
    adapters = MakeDisplayList(this, 300, 10, 25, 240, 150);
    modes = MakeDisplayList(this, 301, 260, 25, 240, 300);
    detail = new RadioGroup(4, 1);
    const char* detailBitmaps[4] = {"Off.bmp", "low.bmp", "med.bmp", "high.bmp"};
    // The four buttons take ids 303 to 306 in the order off, low, medium, high, so command - 303
    // in handleCommand is the water detail level itself.
    for (int32_t i = 0; i < 4; ++i) {
        int32_t px = 10 + 55 * i, py = 55;
        Design(&px, &py);
        auto* b = new SimpleButton(this, 303 + i, px, py, detailBitmaps[i], 2, SimpleButton::kLatch);
        b->SetCursorBitmap("hand.bmp");
        detail->Add(b);
    }
    MakeOptionLabel(this, 0, 230, 56, OptionText(1246));
    for (const SwitchRow& row : kSwitches)
        switches[static_cast<size_t>(row.id - 307 - (row.id > 310 ? 1 : 0))] = MakeOptionSwitch(this, row.id, 10, row.y, row.textId, 35, row.y + 1);
    MakeOptionLabel(this, 0, 10, 309, OptionText(1252));
    char rate[64] = {};
    // If the text cannot be formatted, the label falls back to the bare number.
    if (!FormatText(rate, sizeof rate, 1234, "d", 0))
        std::snprintf(rate, sizeof rate, "0");
    frameRate = MakeOptionLabel(this, 0, 220, 125, rate);
    floor.Generate();
}

// The order matters: the preview goes first, while the floor it stands on still exists, and then
// the global pointer that the terrain callbacks read is cleared.
GraphicOptionsPanel::~GraphicOptionsPanel()
{
    preview.reset();
    if (g_previewPanel == this)
        g_previewPanel = nullptr;
    // The buttons are still children of the panel here and outlive the group, so each must drop
    // its pointer before the group is deleted.
    for (int32_t id = 303; id <= 306; ++id)
        if (auto* b = dynamic_cast<BButton*>(FindChildById(id)))
            b->SetGroupOf(nullptr);
    delete detail;
}

// Carries the working block into the controls and rebuilds both lists. It also resets the pending
// display choice to the block's values.
void GraphicOptionsPanel::Refresh()
{
    // The level comes from the settings and may be out of range, while the group has just four
    // buttons.
    detail->SelectIndex(std::clamp(block.TerrainAnimWater, 0, 3));
    for (const SwitchRow& row : kSwitches) {
        // Without bump mapping the EMBM switch is left to ApplyCardRules, which disables it and
        // shows it off.
        if (!row.setting || (row.id == 318 && !Shell().bumpCapable))
            continue;
        switches[static_cast<size_t>(row.id - 307 - (row.id > 310 ? 1 : 0))].Set(block.*(row.setting));
    }
    ApplyCardRules();
    // The adapter list: "none chosen", then each adapter; the configured one selected.
    adapters->RemoveAllItems();
    adapters->AddItem(OptionText(1245));
    int32_t selected = 0;
    for (size_t i = 0; i < adapterInfo.size(); ++i) {
        adapters->AddItem(adapterInfo[i].description, nullptr, 0, 0, 0, adapterInfo[i].adapterIndex);
        // Item 0 is "none chosen", so the adapter at position i sits at item i + 1. An adapter
        // number that matches nothing leaves item 0 selected and the mode list empty.
        if (adapterInfo[i].adapterIndex == block.AdapterID)
            selected = static_cast<int32_t>(i) + 1;
    }
    adapters->SelectItem(selected);
    choice = DisplayChoice{block.AdapterID, block.DeviceID, block.ModeID};
    if (selected > 0)
        FillModeList(block.AdapterID);
    else
        modes->RemoveAllItems(), modeItems.clear();
    InvalidateTree();
}

// Fits the controls to what the graphics card can do. On a Radeon it changes the block as well as
// the buttons, so a preview made afterwards and a later ApplyToSettings both get level 0.
void GraphicOptionsPanel::ApplyCardRules()
{
    const bool bump = Shell().bumpCapable;
    OptionSwitch& embm = switches[static_cast<size_t>(318 - 308)];
    embm.Enable(bump);
    if (!bump)
        embm.Set(false);
    // A Radeon's animated water is known broken: only Off.
    const int32_t animated = Shell().radeon ? 0 : 1;
    for (int32_t id = 304; id <= 306; ++id)
        if (auto* b = dynamic_cast<SimpleButton*>(FindChildById(id))) {
            // Enabling redraws the button in its released frame, so it is done only when the state
            // really changes.
            if (b->enabled != animated)
                b->Enable(animated);
            // Enabling shows the released frame; the stored level must still show pressed.
            if (animated && b->GetState() == BButton::kPressed)
                b->SetState(BButton::kPressed);
        }
    if (Shell().radeon) {
        block.TerrainAnimWater = 0;
        detail->SelectIndex(0);
    }
}

// Rebuilds the list and modeItems together, so that row i of one is entry i of the other. An
// unknown adapter number leaves both empty.
void GraphicOptionsPanel::FillModeList(int32_t adapterIndex)
{
    modes->RemoveAllItems();
    modeItems.clear();
    for (const AdapterInfo& a : adapterInfo)
        if (a.adapterIndex == adapterIndex)
            modeItems = ModeListItems(a);
    // The mode in use is shown, which a command line's -modeID may have chosen over the file's.
    for (size_t i = 0; i < modeItems.size(); ++i) {
        modes->AddItem(modeItems[i].text.c_str(), nullptr, 0, 0, 0, modeItems[i].mode);
        if (modeItems[i].mode == Shell().modeId)
            modes->SelectItem(static_cast<int32_t>(i));
    }
}

// Copies the saved section into the panel's working block. EMBM is cleared in that copy alone, so
// g_config keeps its value until ApplyToSettings writes the block back.
void GraphicOptionsPanel::LoadFromSettings()
{
    CopyConfigSection("Graphics", g_config, block);
    if (!Shell().bumpCapable)
        block.EMBM = false;
}

void GraphicOptionsPanel::ApplyToSettings()
{
    CopyConfigSection("Graphics", block, g_config);
    // The effective choice is set from g_config after the copy, so the two agree and a following
    // Revert finds no display switch to undo.
    SetEffectiveDisplayChoice(DisplayChoice{g_config.AdapterID, g_config.DeviceID, g_config.ModeID});
}

bool GraphicOptionsPanel::RevertSwitchesDisplay() const
{
    const DisplayChoice e = EffectiveDisplayChoice();
    const DisplayChoice now{g_config.AdapterID, g_config.DeviceID, g_config.ModeID};
    return e.adapter != now.adapter || e.device != now.device || e.mode != now.mode;
}

// Has two separate paths. When the effective display differs from g_config it posts a switch back
// and returns with the block untouched; otherwise it just reloads the block from g_config.
void GraphicOptionsPanel::Revert()
{
    if (RevertSwitchesDisplay()) {
        const DisplayChoice e = EffectiveDisplayChoice();
        bool windowed = false;
        // The device number is checked against the adapter's count before it is used as an index.
        // If no adapter matches, windowed stays false.
        for (const AdapterInfo& a : adapterInfo)
            if (a.adapterIndex == e.adapter && e.device >= 0 && e.device < a.deviceCount)
                windowed = a.devices[e.device].windowedCapable;
        PostDisplaySwitch(device, e, windowed, false);
        return;
    }
    CopyConfigSection("Graphics", g_config, block);
}

// Resets the working block only; g_config changes when ApplyToSettings runs.
void GraphicOptionsPanel::ResetDefaults(int32_t) { ResetConfigSection("Graphics", block); }

void GraphicOptionsPanel::EnableDisplayLists(int32_t returnScreen)
{
    const int32_t on = returnScreen == kScreenMainMenu ? 1 : 0;
    adapters->Enable(on);
    modes->Enable(on);
}

// Item 0 gives adapter -1, which empties the mode list and asks for adapter 0, device 0, mode 1.
// Item 2 gives adapter 1, lists its modes and keeps the block's mode number. Either way the switch
// is posted at once.
void GraphicOptionsPanel::ChooseAdapterItem(int32_t item)
{
    const int32_t adapter = item - 1;
    modes->RemoveAllItems();
    modeItems.clear();
    bool windowed = false;
    if (adapter < 0) {
        choice = DisplayChoice{0, 0, 1};
    } else {
        FillModeList(adapter);
        choice = DisplayChoice{adapter, 0, block.ModeID};
    }
    for (const AdapterInfo& a : adapterInfo)
        if (a.adapterIndex == choice.adapter && a.deviceCount > 0)
            windowed = a.devices[0].windowedCapable;
    PostDisplaySwitch(device, choice, windowed, true);
}

void GraphicOptionsPanel::ChooseModeItem(int32_t item)
{
    // A negative index means no row is selected, so there is nothing to switch to.
    if (item < 0)
        return;
    choice.mode = item + 1;
    bool windowed = false;
    for (const AdapterInfo& a : adapterInfo)
        if (a.adapterIndex == choice.adapter && choice.device >= 0 && choice.device < a.deviceCount)
            windowed = a.devices[choice.device].windowedCapable;
    PostDisplaySwitch(device, choice, windowed, true);
}

void GraphicOptionsPanel::loadMemObjects()
{
    // Under any other kind of parent the cast gives null and the lists keep the state they had.
    if (auto* screen = dynamic_cast<OptionsScreen*>(parent))
        EnableDisplayLists(screen->ReturnScreen());
    OptionsPanel::loadMemObjects();
}

void GraphicOptionsPanel::unloadMemObjects()
{
    // The preview must go before the base class unloads the panel.
    DestroyPreview();
    OptionsPanel::unloadMemObjects();
}

// Refresh has to come before CreatePreview: the card rules may change the block, and the preview
// reads its settings from the block when it is made.
void GraphicOptionsPanel::Show()
{
    OptionsPanel::Show();
    Refresh();
    CreatePreview();
}

void GraphicOptionsPanel::Hide()
{
    DestroyPreview();
    OptionsPanel::Hide();
}

int64_t GraphicOptionsPanel::PreviewNow() const { return previewClock ? previewClock() : platform::Milliseconds(); }

// Gathers what the scene needs from the running game. Without a graphics context or renderer it
// returns early with a null renderer, which CreatePreview takes as a sign to make no preview.
GraphicPreviewServices GraphicOptionsPanel::GameServices()
{
    GraphicPreviewServices s;
    GxLayer3Base* gx = GetGraphicsContext();
    s.renderer = gx ? gx->Renderer() : nullptr;
    if (!s.renderer)
        return s;
    // The picture's place on the screen scales with the screen's width on both axes.
    GxRect r{};
    GetWindowRect(this, &r);
    // 0.00125 is 1/800, so the offsets below are in units of an 800-wide screen. At a width of
    // 1024 the scale is 1.28, which puts the picture 281 pixels right of the panel's left edge and
    // 185 below its top.
    const double scale = gx->ScreenWidth() > 0 ? gx->ScreenWidth() * 0.00125 : 1.0;
    s.x = r.left + static_cast<int32_t>(220 * scale);
    s.y = r.top + static_cast<int32_t>(145 * scale);
    s.width = static_cast<int32_t>(300 * scale);
    s.height = static_cast<int32_t>(245 * scale);
    s.dataFolder = GetInstallFolders().root;
    // The models come from the graphics folder's "3d" archive, as in a mission.
    InstallWorldAllocators(gx->Services().archive, gx->Services().graphicsFolder);
    s.makers.seaFloor = [](GxRenderer* renderer, Environment* e) { return std::make_unique<SeaFloor>(renderer, e); };
    s.makers.seaSurface = [](WorldScene* scene, GxRenderer* renderer, Environment* e) {
        return std::make_unique<SeaSurface>(scene, renderer, e);
    };
    AddEffectMakers(s.makers, 555);
    // Captures nothing and goes through the global pointer, so it answers false once the panel is
    // hidden instead of reaching a dead one. Callers may pass null for any output they do not
    // need.
    s.terrain = [](double px, double py, bool, double* elevation, double* ice, int32_t* type, double* iceHeight) {
        if (!g_previewPanel)
            return false;
        if (elevation)
            *elevation = g_previewPanel->Floor().HeightAt(px, py);
        if (ice)
            *ice = 0;
        if (type)
            *type = 8;
        if (iceHeight)
            *iceHeight = 0;
        return true;
    };
    s.ground = PreviewGroundHeight;
    s.bumpCapable = Shell().bumpCapable;
    return s;
}

void GraphicOptionsPanel::CreatePreview()
{
    // Set before the scene is built, so terrain queries made during its construction already find
    // this panel's floor.
    g_previewPanel = this;
    if (preview)
        return;
    const GraphicPreviewServices services = previewServices ? previewServices() : GameServices();
    ShowFrameRate(0);
    if (!services.renderer)
        return;
    // The three preview-only states are kept in the panel and passed in here, so they survive
    // hiding and showing the tab.
    preview = std::make_unique<GraphicPreview>(services, block, underwater, night, storm, PreviewNow());
}

void GraphicOptionsPanel::DestroyPreview()
{
    preview.reset();
    if (g_previewPanel == this)
        g_previewPanel = nullptr;
}

void GraphicOptionsPanel::ShowFrameRate(int32_t frames)
{
    char rate[64] = {};
    if (!FormatText(rate, sizeof rate, 1234, "d", frames))
        std::snprintf(rate, sizeof rate, "%d", frames);
    if (frameRate)
        frameRate->SetText(rate);
}

std::string GraphicOptionsPanel::FrameRateText() const { return frameRate ? frameRate->GetText() : ""; }

void GraphicOptionsPanel::Draw(int32_t force)
{
    OptionsPanel::Draw(force);
    if (!visible || !preview || !previewOn)
        return;
    GxLayer3Base* gx = GetGraphicsContext();
    // The screen is unlocked while the scene renders and locked again afterwards, so the caller
    // gets it back as it was.
    if (gx)
        gx->UnlockScreen();
    const int32_t frames = preview->Frame(PreviewNow());
    if (gx)
        gx->LockScreen();
    // Frame returns -1 until a counting window is complete, and the label keeps its last number
    // until then.
    if (frames >= 0)
        ShowFrameRate(frames);
    // A live picture: the next frame draws again.
    InvalidateWin(this);
}

// Returns 1 for the keys it uses, even when there is no preview to act on, and 0 for others. "="
// counts as "+" so that the key works without Shift, and one press moves the clock by 3600
// seconds.
int32_t GraphicOptionsPanel::WMChar(int32_t code, int32_t)
{
    switch (code) {
    case '3':
        previewOn = !previewOn;
        // Turned on again, the clock goes on from now rather than jumping the time it was off.
        if (previewOn && preview)
            preview->Resume(PreviewNow());
        return 1;
    case '+':
    case '=':
    case '-':
        if (preview)
            preview->ShiftClock(code == '-' ? -3600 : 3600);
        return 1;
    default: return 0;
    }
}

// Detail changes go into the working block and straight to the preview, so the picture follows
// before anything is saved. Returns 1 when the command was handled and 0 otherwise.
int32_t GraphicOptionsPanel::handleCommand(int32_t command, intptr_t value)
{
    if (command == 300 && value == ComboBox::kItemChosen) {
        ChooseAdapterItem(adapters->GetSelectedIndex());
        return 1;
    }
    if (command == 301 && value == ComboBox::kItemChosen) {
        ChooseModeItem(modes->GetSelectedIndex());
        return 1;
    }
    if (command >= 303 && command <= 306) {
        block.TerrainAnimWater = command - 303;
        if (preview)
            preview->Apply(block);
        return 1;
    }
    switch (command) {
    // These three flip state held in the panel, not in the block, so they are never saved with the
    // settings.
    case 313:
        underwater = !underwater;
        if (preview)
            preview->SetUnderwater(underwater);
        return 1;
    case 314:
        storm = !storm;
        if (preview)
            preview->SetStorm(storm);
        return 1;
    case 315:
        night = !night;
        if (preview)
            preview->SetNight(night);
        return 1;
    default: break;
    }
    // The remaining switches are found through the table, and the pointer to member flips the
    // matching field. Rows without a setting were handled above.
    for (const SwitchRow& row : kSwitches)
        if (row.id == command && row.setting) {
            block.*(row.setting) = !(block.*(row.setting));
            if (preview)
                preview->Apply(block);
            return 1;
        }
    return 0;
}
