// Stowrel, the weapon inventory station (id 9180): each weapon type of the stowage with the count
// in launch stations and in the racks, read from the fire-control model that the target display
// lends; buttons to the other fire-control stations.
#include <cstdio>
#include <string>
#include <vector>

#include "stations/Stowrel/StowrelRows.h"
#include "stations/firecontrol/PlatformLink.h"
#include "stations/firecontrol/WeaponPlatform.h"
#include "stations/frame/StationFrame.h"

namespace {

constexpr int32_t kStowrelId = 9180;
// Row r uses each base plus r. The names have room for 18 rows before they run into the loaded
// counts at 14920, and the stowed counts have 20 before the hints at 14960.
constexpr int32_t kNameText = 14902, kLoadedText = 14920, kStowedText = 14940;
// As 0x00BBGGRR this is red 255, green 42, blue 0.
constexpr uint32_t kRowColour = 11007;
// The spacing varies between 23 and 25 pixels, so the tops are listed, not computed. A larger
// kStowrelRows needs more entries here, as missing ones would be 0 and put their rows at the top
// edge.
const int32_t kRowY[kStowrelRows] = {110, 134, 158, 182, 206, 230, 254, 278, 301, 326, 351, 374, 398};

class StowrelTop final : public DLLBaseWindow {
public:
    StowrelTop(int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer) : DLLBaseWindow(nullptr, "StowrelTop", x, y, w, h, layer, 0) {}
};

// The widget list holds the address of radio, so this object must stay where it was built and not
// be copied or moved.
struct StowrelTables {
    std::vector<WidgetDefinition> widgets;
    IDDefinition ids[kFireControlIdCount];
    // Not const, because the host turns the ids in a group's member list into indices.
    int32_t radio[3] = {9090, 9100, 9180};

    StowrelTables()
    {
        // For this element type the height field is the frame count, here 2, and the width stays
        // 0.
        auto button = [](int32_t id, const char* bitmap, int32_t x, int32_t tip) {
            return WidgetDefinition{nullptr, id, x, 460, 0, 2, 1, bitmap, tip, 5, 0, 0, 0, "BTN_DP7.WAV", 0, 0, {}};
        };
        widgets.push_back(button(9090, "x495y460.bmp", 495, 466));
        widgets.push_back(button(9100, "x410y460.bmp", 410, 464));
        widgets.push_back(button(9180, "x580y460.bmp", 580, 465));
        // The group's x is its member count, which must match the length of radio, and y = 1 says
        // that the list still holds ids.
        widgets.push_back({radio, 81, 3, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}});
        for (int32_t r = 0; r < kStowrelRows; ++r)
            widgets.push_back({nullptr, kNameText + r, 170, kRowY[r], 260, 20, 0, " ", 0, 1, kRowColour, 0, 0, nullptr, 0, 0, {}});
        for (int32_t column : {kLoadedText, kStowedText})
            for (int32_t r = 0; r < kStowrelRows; ++r)
                widgets.push_back({nullptr, column + r, column == kLoadedText ? 510 : 600, kRowY[r], 40, 20, 6, " ", 0, 1, kRowColour, 0, 0,
                                   nullptr, 0, 0, {}});
        // Takes the four edges and stores a size: 295 to 325 by 85 to 100 becomes 30 x 15.
        auto hint = [](int32_t id, int32_t l, int32_t t, int32_t r, int32_t b, int32_t tip) {
            return WidgetDefinition{nullptr, id, l, t, r - l, b - t, -1, "", tip, 29, 0, 0, 0, nullptr, 0, 0, {}};
        };
        widgets.push_back(hint(14960, 295, 85, 325, 100, 473));
        widgets.push_back(hint(14961, 480, 85, 545, 100, 474));
        widgets.push_back(hint(14962, 570, 85, 635, 100, 475));
        widgets.push_back(hint(14963, 315, 35, 455, 50, 472));
        FillFireControlIds(ids);
    }
};

StowrelTables& Tables()
{
    static StowrelTables tables; // goes with the plug-in when it is unloaded
    return tables;
}

StowrelTop* g_top = nullptr;
BorrowedPlatform g_platform;
// The definition is kept, not its widget, so the widget address is read afresh each time the
// button is selected.
WidgetDefinition* g_ownButton = nullptr;
std::string g_defaultName = " ";
// The actions carry pointers into these names and into g_counts, so both outlive the call that
// appends them. The next load replaces the rows, and earlier name pointers are then no longer
// valid.
std::vector<StowrelRow> g_rows;
int32_t g_counts[2][kStowrelRows];

// Appends one action and leaves its data and mark fields as AppendAction set them. When no record
// can be had, the action is dropped.
void Put(_Action** actions, int32_t* count, int32_t code, int32_t target, intptr_t value, intptr_t pointer = 0, int32_t operation = 0)
{
    if (_Action* a = AppendAction(actions, count)) {
        a->code = code;
        a->target = target;
        a->value = value;
        a->pointer = pointer;
        a->operation = operation;
    }
}

void SelectOwnButton(_Action** actions, int32_t* count)
{
    // Null until the start event has looked the button up, and again after OnExit.
    if (g_ownButton)
        Put(actions, count, DLLACTION_WIDGETSETTING, 81, reinterpret_cast<intptr_t>(g_ownButton->widget));
}

void RequestPlatform(_Action** actions, int32_t* count)
{
    if (_Action* a = AppendAction(actions, count)) {
        // Assigning the whole record would overwrite mark, which on the first record tells that
        // the array came from the host's allocator, so it is saved and put back.
        const uint8_t mark = a->mark;
        *a = RequestPlatformAction();
        a->mark = mark;
    }
}

} // namespace

const StationConstants& GetStationConstants()
{
    // Pointer and count are taken once, so the widget list must not grow after its constructor has
    // run.
    static const StationConstants c = {Tables().widgets.data(), static_cast<int32_t>(Tables().widgets.size()), Tables().ids,
                                       kFireControlIdCount, kStowrelId, "stowrel", "Stowrel.bmp"};
    return c;
}

DLLBaseWindow* GetStationTopWindow() { return g_top; }

// Position comes packed in a and size in b, x or width in the low word. A repeated start event
// keeps the existing window. The result is the number of actions appended here, not the total in
// the array.
int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord*)
{
    const int32_t before = *count;
    if (!g_top)
        g_top = new StowrelTop(LowWord(a), HighWord(a), LowWord(b),
                               HighWord(b), HostLayer());
    g_ownButton = GetWidgetDefinition(kStowrelId, 0, nullptr);
    // A missing or empty text leaves the single space as default name; a longer one is cut to 255
    // characters.
    if (DLLServiceSubText text = HostSubText())
        if (const char* name = text(426); name && *name)
            g_defaultName = std::string(name).substr(0, 255);
    // The answer to this request arrives later, through HandleActionReplies.
    RequestPlatform(actions, count);
    SelectOwnButton(actions, count);
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    // The target display may have registered its model after this station started.
    if (!g_platform.Known())
        if (DLLServiceSendActions send = HostSendActions()) {
            // Sent directly and not appended, because the model is needed a few lines below; the
            // answer is read from this same record once send returns.
            _Action request = RequestPlatformAction();
            send(kStowrelId, &request, 1);
            g_platform.TakeReplies(&request, 1);
        }
    SelectOwnButton(actions, count);
    // Without a platform or an inventory the row list is empty and no text actions follow.
    WeaponInventory* inventory = g_platform.Get() ? g_platform.Get()->GetInventory() : nullptr;
    g_rows = inventory ? BuildStowrelRows(*inventory, g_defaultName) : std::vector<StowrelRow>{};
    // The row index also runs through g_counts, so BuildStowrelRows must not return more than
    // kStowrelRows rows.
    for (size_t r = 0; r < g_rows.size(); ++r) {
        g_counts[0][r] = g_rows[r].loaded;
        g_counts[1][r] = g_rows[r].stowed;
        const int32_t row = static_cast<int32_t>(r);
        // Operation 1 passes the address of a string, operation 2 below the address of an int32_t.
        Put(actions, count, DLLACTION_WIDGETSETTING, kNameText + row, 0, reinterpret_cast<intptr_t>(g_rows[r].name.c_str()), 1);
        Put(actions, count, DLLACTION_WIDGETSETTING, kLoadedText + row, 0, reinterpret_cast<intptr_t>(&g_counts[0][r]), 2);
        Put(actions, count, DLLACTION_WIDGETSETTING, kStowedText + row, 0, reinterpret_cast<intptr_t>(&g_counts[1][r]), 2);
    }
    ShowStation(g_top);
    return *count - before;
}

// Only hides the window; the window, the platform and the rows stay for the next load.
int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    return HideStation(g_top);
}

int32_t OnExit(_Action**, int32_t*)
{
    delete g_top;
    // Cleared so that a later start event builds a new window.
    g_top = nullptr;
    g_platform.Forget();
    g_ownButton = nullptr;
    return 0;
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    // The platform link sees the message first, and one it handles goes no further.
    if (g_platform.HandleMessage(a, b))
        return 0;
    // A button sends its element id as the command, and that id is also the station to show. Any
    // id but the three below is ignored.
    const int32_t id = LowWord(a);
    if (id != kTargetDisplayStation && id != kLaunchPanelStation && id != kCountermeasureStation)
        return 0;
    if (_Action* r = AppendAction(actions, count)) {
        r->code = DLLACTION_SHOWSTATION;
        r->data = id;
    }
    return 1;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    g_platform.TakeReplies(actions, count);
}

// Nothing is left to do here, as GenerateActionsForLoadMemObjects already fills the texts and
// shows the window.
void FinishLoadMemObjects() {}
