// Ordwain, the weapon loadout station (id 9150) that the loadout screen hosts before a mission:
// its element and id tables and the handlers it gives the frame; the logic is WeaponLoadout.
#include <cstdio>
#include <iterator>
#include <vector>

#include "stations/Ordwain/WeaponLoadout.h"
#include "stations/frame/StationFrame.h"

namespace {

using namespace Loadout;

constexpr uint32_t kWhite = 16777215;
constexpr int32_t kComboStyle = 1344274691;

// The combo boxes' look: drop button, scroll-bar parts and their sizes (the host's block words).
intptr_t g_comboLook[17] = {
    0, reinterpret_cast<intptr_t>("LargeButton.bmp"), 20, 20, 0,
    reinterpret_cast<intptr_t>("b_VertTracker.bmp"), reinterpret_cast<intptr_t>("b_SmallArrowUp.bmp"),
    reinterpret_cast<intptr_t>("b_SmallArrowDown.bmp"), reinterpret_cast<intptr_t>("b_VertCaret.bmp"), 15, 15,
    reinterpret_cast<intptr_t>("b_HorizTracker.bmp"), reinterpret_cast<intptr_t>("b_SmallArrowLeft.bmp"),
    reinterpret_cast<intptr_t>("b_SmallArrowRight.bmp"), reinterpret_cast<intptr_t>("b_HorizCaret.bmp"), 15, 15,
};

// These helpers fill WidgetDefinition by position, so the order of the words matters. A strip puts
// its frame count right after the height: 18 for the weapon pictures, 12 for the lamps and 1 for
// the plain backgrounds.
WidgetDefinition Strip(int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t frames)
{
    return {nullptr, id, x, y, w, h, frames, bitmap, 0, 24, 0, 0, 0, nullptr, 0, 0, {}};
}

// Unlike the other helpers, this one writes the frame count where they write the height, and the
// flags in the word after it. An arrow button passes 3 and 0, a tab button 2 and 1.
WidgetDefinition Button(int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t w, int32_t frames, int32_t flags)
{
    return {nullptr, id, x, y, w, frames, flags, bitmap, 0, 5, 0, 0, 0, nullptr, 0, 0, {}};
}

WidgetDefinition Label(int32_t id, int32_t x, int32_t y, int32_t w, uint32_t colour)
{
    return {nullptr, id, x, y, w, 20, 6, " ", 0, 1, colour, 0, 0, nullptr, 0, 0, {}};
}

// The combos share g_comboLook by address, so a change to that block changes the look of the whole
// set.
WidgetDefinition Combo(int32_t id, int32_t x, int32_t y, int32_t w)
{
    // The host's combo takes the element's height as its closed field (the list opens below).
    return {nullptr, id, x, y, w, 20, kComboStyle, nullptr, 0, 3, kWhite, 0, reinterpret_cast<intptr_t>(g_comboLook), nullptr, 0, 0, {}};
}

// A group reuses the place words: the member count goes where x would be and the set where the
// width would be. Only the address of the member array is stored, so the array has to outlive the
// table; that is why the panel arrays are at namespace scope.
WidgetDefinition Group(int32_t id, int32_t* members, int32_t count, int32_t type, int32_t set)
{
    return {members, id, count, 1, set, 0, 1, nullptr, 0, type, 0, 0, 0, nullptr, 0, 0, {}};
}

int32_t g_tabs[] = {kTubeTabButton, kVlsTabButton, kStoresTabButton, kCmTabButton};
// Sizes must match what BuildWidgets writes: three ids per launcher row (cell lamp, box lamp,
// combo) plus four for text, picture and two backgrounds. The tube panel with eight rows thus has
// 3 * 8 + 4 = 28 entries, and the stores panel has 70.
int32_t g_vlsPanel[40], g_tubePanel[3 * kTubeRows + 4], g_storesPanel[70];
int32_t g_cmPanel[] = {15217, 15218, kFirstCmCombo, kFirstCmCombo + 1, kCmPicture, kCmText};

// Lamp bitmap names, made once with the table.
char g_bitmapNames[2 * (kVlsRows + kTubeRows)][32];

// Builds the element table and, on the way, fills g_bitmapNames and the panel member arrays that
// the table points into. A new lamp, row or stores column needs its id added to a panel array,
// with the array size and the group count raised to match.
std::vector<WidgetDefinition> BuildWidgets()
{
    std::vector<WidgetDefinition> w;
    w.push_back(Strip(15207, "WLO_GRID_x115y060.bmp", 115, 60, 680, 485, 1));
    w.push_back(Strip(15205, "PIC_TUBES_x390y70.bmp", 390, 70, 395, 260, 1));
    w.push_back(Strip(15206, "PIC_VLS_x380y70.bmp", 380, 70, 405, 260, 1));
    w.push_back(Strip(kTubePicture, "WLO_STRIP.bmp", 550, 330, 220, 81, 18));
    w.push_back(Strip(kVlsPicture, "WLO_STRIP.bmp", 550, 330, 220, 81, 18));
    w.push_back(Strip(kCmPicture, "WLO_STRIP.bmp", 530, 420, 220, 81, 18));
    w.push_back({nullptr, kCmText, 160, 405, 350, 110, 3, nullptr, 0, 21, 0, 0, 0, nullptr, 0, 0, {}});
    w.push_back({nullptr, kVlsText, 410, 415, 360, 110, 3, nullptr, 0, 21, 0, 0, 0, nullptr, 0, 0, {}});
    w.push_back({nullptr, kTubeText, 410, 415, 360, 110, 3, nullptr, 0, 21, 0, 0, 0, nullptr, 0, 0, {}});
    for (int32_t r = 0; r < kVlsRows; ++r)
        w.push_back(Combo(kFirstCombo + r, 165, 100 + 35 * r, 200));
    // Tube rows ask ComboIdOf for their ids because these lie in two separate ranges; the VLS ids
    // run on from kFirstCombo without a gap.
    for (int32_t r = 0; r < kTubeRows; ++r)
        w.push_back(Combo(ComboIdOf(kVlsRows + r), 165, 150 + 45 * r, 200));
    w.push_back(Combo(kFirstCmCombo, 225, 145, 180));
    w.push_back(Combo(kFirstCmCombo + 1, 510, 145, 180));
    // Lamps: the launch cells in a block of four columns and three rows, the tubes' eight in pairs,
    // and the box lamps beside the combos.
    int32_t n = 0;
    // The table keeps only a pointer to each name, so the text is written into the next slot of
    // g_bitmapNames and never into a local buffer. Each lamp takes one slot, cell lamps and box
    // lamps alike, which gives the array its factor of two.
    auto named = [&n](const char* format, int32_t a, int32_t x, int32_t y) {
        std::snprintf(g_bitmapNames[n], sizeof g_bitmapNames[n], format, a, x, y);
        return g_bitmapNames[n++];
    };
    for (int32_t c = 0; c < kVlsRows; ++c) {
        // The product is formed before the division by 3, so the columns stand at 525, 548, 571
        // and 595. Cell c = 5 lands in column 1, row 1, at x 548, y 200, and is named
        // VLS_10_x548y200.bmp, as the numbers in the VLS names start at 5.
        const int32_t x = 525 + (c % 4) * 70 / 3, y = 175 + (c / 4) * 25;
        w.push_back(Strip(kFirstCellLamp + c, named("VLS_%d_x%03dy%03d.bmp", c + 5, x, y), x, y, 20, 20, 12));
    }
    const int32_t tubeX[kTubeRows] = {455, 545, 475, 530, 435, 565, 485, 520};
    const int32_t tubeY[kTubeRows] = {250, 250, 270, 270, 230, 230, 290, 290};
    for (int32_t t = 0; t < kTubeRows; ++t)
        w.push_back(Strip(CellLampOf(kVlsRows + t), named("INT_%d_x%03dy%03d.bmp", t + 1, tubeX[t], tubeY[t]), tubeX[t], tubeY[t], 20, 20, 12));
    for (int32_t r = 0; r < kVlsRows; ++r)
        w.push_back(Strip(kFirstBoxLamp + r, named("VLSBOX_%d_x%03dy%03d.bmp", r + 5, 145, 100 + 35 * r), 145, 100 + 35 * r, 20, 20, 12));
    for (int32_t t = 0; t < kTubeRows; ++t)
        w.push_back(Strip(BoxLampOf(kVlsRows + t), named("INTBOX_%d_x%03dy%03d.bmp", t + 1, 145, 150 + 45 * t), 145, 150 + 45 * t, 20, 20, 12));
    // The stores lists: names, loaded and stored counts per row, then the totals.
    for (int32_t r = 0; r < 13; ++r) {
        // Rows 0 to 9 belong to the first list and 10 to 12 to the second, which starts again at
        // index 0 lower down. For r = 11, y is 418 + 25 = 443 and row is 1, so its ids are the
        // second ones of the *1 ranges.
        const int32_t y = r < 10 ? 118 + 25 * r : 418 + 25 * (r - 10);
        const int32_t row = r < 10 ? r : r - 10;
        w.push_back(Label((r < 10 ? kNames0 : kNames1) + row, 310, y, 120, kWhite));
        w.push_back(Label((r < 10 ? kStored0 : kStored1) + row, 685, y, 60, kWhite));
        w.push_back(Label((r < 10 ? kLoaded0 : kLoaded1) + row, 535, y, 60, kWhite));
        w.push_back(Button((r < 10 ? kLess0 : kLess1) + row, "ST_ARROW_LT.bmp", 160, y - 2, 20, 3, 0));
        w.push_back(Button((r < 10 ? kMore0 : kMore1) + row, "ST_ARROW_RT.bmp", 439, y - 2, 20, 3, 0));
    }
    // Two totals per list, loaded first and stored second: BuildStores writes them as kTotals + 2
    // * list and the id after it, so this order has to stay.
    w.push_back(Label(kTotals, 535, 368, 80, 914674));
    w.push_back(Label(kTotals + 1, 685, 368, 80, 914674));
    w.push_back(Label(kTotals + 2, 535, 493, 80, 914674));
    w.push_back(Label(kTotals + 3, 685, 493, 80, 914674));
    w.push_back(Button(kTubeTabButton, "RADIO_TUBES_x25y115.bmp", 25, 115, 33, 2, 1));
    w.push_back(Button(kVlsTabButton, "RADIO_VLS_x25y170.bmp", 25, 170, 33, 2, 1));
    w.push_back(Button(kStoresTabButton, "RADIO_STORES_x25y225.bmp", 25, 225, 33, 2, 1));
    w.push_back(Button(kCmTabButton, "RADIO_CMs_x25y280.bmp", 25, 280, 33, 2, 1));
    // The position of a button in g_tabs is the index SelectTabButton sends and Message uses to
    // find the panel, so the three orders must agree.
    w.push_back({g_tabs, kTabRadio, 4, 1, 0, 0, 1, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}});
    // The tab panels.
    int32_t k = 0;
    for (int32_t i = 0; i < kVlsRows; ++i)
        g_vlsPanel[k++] = kFirstCellLamp + i;
    for (int32_t i = 0; i < kVlsRows; ++i)
        g_vlsPanel[k++] = kFirstBoxLamp + i;
    for (int32_t i = 0; i < kVlsRows; ++i)
        g_vlsPanel[k++] = kFirstCombo + i;
    for (int32_t id : {int32_t(kVlsText), 15216, int32_t(kVlsPicture), 15206})
        g_vlsPanel[k++] = id;
    k = 0;
    // Lamp and combo ids of the tubes are split into two ranges, so each id is worked out from its
    // row by the mapping functions instead of by adding to a base.
    for (int32_t (*of)(int32_t) : {&CellLampOf, &BoxLampOf, &ComboIdOf})
        for (int32_t i = 0; i < kTubeRows; ++i)
            g_tubePanel[k++] = of(kVlsRows + i);
    for (int32_t id : {int32_t(kTubeText), 15215, int32_t(kTubePicture), 15205})
        g_tubePanel[k++] = id;
    k = 0;
    // The entries add up to the array's 70: 1 background, 13 names, 26 arrows, 26 counts and 4
    // totals.
    g_storesPanel[k++] = 15207;
    for (int32_t i = 0; i < 10; ++i)
        g_storesPanel[k++] = kNames0 + i;
    for (int32_t i = 0; i < 3; ++i)
        g_storesPanel[k++] = kNames1 + i;
    for (int32_t i = 0; i < 10; ++i) {
        g_storesPanel[k++] = kLess0 + i;
        g_storesPanel[k++] = kMore0 + i;
    }
    for (int32_t i = 0; i < 3; ++i) {
        g_storesPanel[k++] = kLess1 + i;
        g_storesPanel[k++] = kMore1 + i;
    }
    for (int32_t base : {int32_t(kStored0), int32_t(kLoaded0)})
        for (int32_t i = 0; i < 10; ++i)
            g_storesPanel[k++] = base + i;
    for (int32_t base : {int32_t(kStored1), int32_t(kLoaded1)})
        for (int32_t i = 0; i < 3; ++i)
            g_storesPanel[k++] = base + i;
    for (int32_t i = 0; i < 4; ++i)
        g_storesPanel[k++] = kTotals + i;
    w.push_back(Group(kVlsTab, g_vlsPanel, 40, 26, 1));
    w.push_back(Group(kTubeTab, g_tubePanel, 3 * kTubeRows + 4, 26, 1));
    w.push_back(Group(kStoresTab, g_storesPanel, 70, 26, 1));
    w.push_back(Group(kCmTab, g_cmPanel, 6, 26, 1));
    // An element without place, size or bitmap: AskDocument reads it to get the save document from
    // the host.
    w.push_back({nullptr, kDocumentElement, 0, 0, 0, 0, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}});
    return w;
}

std::vector<WidgetDefinition>& Widgets()
{
    // Built on the first call and not resized afterwards, so the data pointer handed to the frame
    // and to the logic stays valid.
    static std::vector<WidgetDefinition> widgets = BuildWidgets(); // goes with the plug-in
    return widgets;
}

// The ids are not continuous: tube 4 has 15021 and tube 5 has 15024.
IDDefinition g_ids[] = {
    {"DLLACTION_WPN_TUBE1", 15018, 15018, "Tube 1"},
    {"DLLACTION_WPN_TUBE2", 15019, 15019, "Tube 2"},
    {"DLLACTION_WPN_TUBE3", 15020, 15020, "Tube 3"},
    {"DLLACTION_WPN_TUBE4", 15021, 15021, "Tube 4"},
    {"DLLACTION_WPN_TUBE5", 15024, 15024, "Tube 5"},
    {"DLLACTION_WPN_TUBE6", 15025, 15025, "Tube 6"},
    {"DLLACTION_WPN_TUBE7", 15026, 15026, "Tube 7"},
    {"DLLACTION_WPN_TUBE8", 15027, 15027, "Tube 8"},
};

DLLBaseWindow* g_top = nullptr;
WeaponLoadout* g_loadout = nullptr;

WidgetDefinition* ElementById(int32_t id)
{
    return GetWidgetDefinition(id, 0, nullptr);
}

// Creates the logic on first use and sets its host services again on each call, so a handler works
// with the service slots as they stand at that moment.
WeaponLoadout& TheLoadout()
{
    if (!g_loadout)
        g_loadout = new WeaponLoadout;
    WeaponLoadoutHost& h = g_loadout->host;
    h.applyWidgetAction = reinterpret_cast<DLLServiceApplyWidgetAction>(HostServiceSlot(DLLSERVICE_APPLYWIDGETACTION));
    h.doWidgetAction = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
    h.sendActions = HostSendActions();
    h.subText = HostSubText();
    h.elements = Widgets().data();
    h.elementCount = static_cast<int32_t>(Widgets().size());
    h.definition = &ElementById;
    return *g_loadout;
}

} // namespace

const StationConstants& GetStationConstants()
{
    static const StationConstants constants = {
        Widgets().data(), static_cast<int32_t>(Widgets().size()), g_ids, static_cast<int32_t>(std::size(g_ids)), kStationId, "ordwaink7",
        "WL_BKG.bmp",
    };
    return constants;
}

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord*)
{
    // The window is made only once, until OnExit clears g_top. The first word packs x and y, the
    // second width and height.
    if (!g_top) {
        const int32_t x = LowWord(a), y = HighWord(a);
        const int32_t w = LowWord(b), h = HighWord(b);
        g_top = new DLLBaseWindow(nullptr, "WeapDLLTop", x, y, w, h, HostLayer(), 0);
    }
    std::vector<_Action> out;
    TheLoadout().Start(out);
    return AppendActions(out, actions, count);
}

// The window is shown before Activate opens the inventory and fills the widgets. The unload
// handler is its counterpart, with HideStation and Deactivate.
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    ShowStation(g_top);
    std::vector<_Action> out;
    TheLoadout().Activate(out);
    return AppendActions(out, actions, count);
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    HideStation(g_top);
    std::vector<_Action> out;
    TheLoadout().Deactivate(out);
    return AppendActions(out, actions, count);
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    // The low word of the first argument is the id of the sending element; the second argument
    // goes to the logic unchanged as the event value.
    const int32_t id = LowWord(a);
    if (id == kHostMessage)
        return 0;
    std::vector<_Action> out;
    TheLoadout().Message(id, b, out);
    return AppendActions(out, actions, count);
}

int32_t OnExit(_Action**, int32_t*)
{
    // The inventory is released first, then the logic and the window. Both pointers are cleared so
    // that a later start event creates new ones.
    if (g_loadout)
        g_loadout->Exit();
    delete g_loadout;
    g_loadout = nullptr;
    delete g_top;
    g_top = nullptr;
    return 0;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    // Replies go only to a loadout that already exists; a reply after OnExit must not create a new
    // one, so TheLoadout is not used here.
    for (int32_t i = 0; actions && i < count; ++i)
        if (g_loadout)
            g_loadout->Reply(actions[i]);
}

void FinishLoadMemObjects() {}
