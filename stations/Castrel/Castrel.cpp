// Castrel, the launch panel station (id 9100): its element and id tables, the saved tube pair and
// the handlers it gives the frame; the logic is LaunchPanel.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Castrel/LaunchPanel.h"
#include "stations/firecontrol/PlatformLink.h"
#include "stations/frame/StationFrame.h"
#include "stations/frame/StationTrace.h"

namespace {

using namespace LaunchIds;

constexpr uint32_t kWhite = 32767, kGreen = 64512;
const char kSoft[] = "BTNSOFT1.WAV", kTouch3[] = "TOUCH3.WAV", kTouch4[] = "TOUCH4.WAV";

// Fills the part the four station buttons share; they differ only in id, picture, x position and
// tip. The bitmap pointer is stored as it is, so it must point to text that lives as long as the
// table, as string literals do.
WidgetDefinition StationButton(int32_t id, const char* bitmap, int32_t x, int32_t tip)
{
    return {nullptr, id, x, 460, 40, 2, 1, bitmap, tip, 5, 32767, 0, 0, kSoft, 0, 0, {}};
}

WidgetDefinition Lamp(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t frames, int32_t tip, const char* sound, const char* bitmap)
{
    return {nullptr, id, x, y, w, h, frames, bitmap, tip, 24, kWhite, 0, 0, sound, 0, 0, {}};
}

WidgetDefinition Text(int32_t id, int32_t x, int32_t y, int32_t w, int32_t flags, const char* text, int32_t tip)
{
    return {nullptr, id, x, y, w, 20, flags, text, tip, 1, kWhite, 0, 0, nullptr, 0, 0, {}};
}

// A number field: the digit count goes into the slot where a text element has its width, so it is
// not a size in pixels.
WidgetDefinition ReadOut(int32_t id, int32_t x, int32_t y, int32_t digits)
{
    return {nullptr, id, x, y, digits, 1, 1, nullptr, 0, 22, kGreen, 0, 0, nullptr, 0, 0, {}};
}

WidgetDefinition Check(int32_t id, int32_t x, int32_t y)
{
    return {nullptr, id, x, y, 20, 3, 2, "grncheck.bmp", 0, 5, 0, 0, 0, kTouch4, 0, 0, {}};
}

// An entry that ties other elements together instead of drawing one. It reuses the position slots:
// the member count sits where other elements have x, and the panel set where they have the width.
// The count must match the length of the id list, since nothing else marks its end.
WidgetDefinition Group(int32_t id, int32_t* members, int32_t count, int32_t type, int32_t set)
{
    return {members, id, count, 1, set, 0, 1, nullptr, 0, type, 0, 0, 0, nullptr, 0, 0, {}};
}

// These id lists are writable and static because the table keeps pointers to them and the host
// rewrites them in place.
int32_t g_stations[] = {9090, 9100, 9190, 9180};
int32_t g_pairs[] = {14402, 14403, 14404, 14405};
int32_t g_crewTips[] = {78, 79};
// Bitmap names composed while the table is built, 7 lamps times 2 halves. The definitions point
// into this array, so it has to outlive them; a name such as "x055y085.bmp" takes 13 bytes with
// its terminator.
char g_lampNames[14][16];

// Preset field groups, upper then lower (the lower ids follow the table of each controller).
int32_t g_dba[2][14] = {{14464, 14466, 14444, 14446, 14448, 14450, 14440, 14442, 14460, 14462, 14456, 14458, 14452, 14454},
                        {14465, 14467, 14445, 14447, 14449, 14451, 14441, 14443, 14461, 14463, 14457, 14459, 14453, 14455}};
// Label, unit text and read-out of the destruct range, in the order BuildWidgets indexes them.
int32_t g_waypoint[2][3] = {{14470, 14471, 14472}, {14473, 14474, 14475}};
// The snapshot label and read-out must stay the first two ids, because the plain group is made by
// copying from the third on. The check comes last.
int32_t g_seeker[2][11] = {{14486, 14487, 14480, 14481, 14482, 14483, 14484, 14485, 14489, 14490, 14488},
                           {14497, 14498, 14491, 14492, 14493, 14494, 14495, 14496, 14500, 14501, 14499}};
// Here the check and its label come first, so that copying the first two ids gives the group
// without the depth field.
int32_t g_ownDepth[2][4] = {{14514, 14513, 14515, 14516}, {14520, 14519, 14521, 14522}};
int32_t g_rangeEnable[2][4] = {{14527, 14528, 14525, 14526}, {14533, 14534, 14531, 14532}};
// The groups without the snapshot field, and the own-ship check alone: lists of their own, since
// the host turns each list's ids into indices in place.
int32_t g_dbaPlain[2][12], g_seekerPlain[2][9], g_rangePlain[2][2], g_ownDepthCheck[2][2];

// Builds the table in one pass, and fills the lamp names and the shortened id lists on the way. It
// must run once only: it reads element ids from the same lists the host later turns into indices,
// so a second run could take indices for ids. Widgets() sees to that.
std::vector<WidgetDefinition> BuildWidgets()
{
    std::vector<WidgetDefinition> w;
    w.push_back(StationButton(9090, "x590y460.bmp", 590, 48));
    w.push_back(StationButton(9100, "x635y460.bmp", 635, 49));
    w.push_back(StationButton(9190, "x690y460.bmp", 690, 50));
    w.push_back(StationButton(9180, "x740y460.bmp", 740, 51));
    w.push_back({g_stations, kStationRadio, 4, 1, 0, 0, 1, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}});
    // The names carry the button positions: 40 + 130 * k gives 40, 170, 300 and 430, so the two
    // must change together.
    const char* pairBitmaps[4] = {"x040y460.bmp", "x170y460.bmp", "x300y460.bmp", "x430y460.bmp"};
    for (int32_t k = 0; k < 4; ++k)
        w.push_back({nullptr, kFirstPair + k, 40 + 130 * k, 460, 120, 2, 1, pairBitmaps[k], 47, 5, 0, 0, 0, kTouch4, 0, 0, {}});
    w.push_back({g_pairs, kPairRadio, 4, 1, 0, 0, 1, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}});
    struct LampRow {
        int32_t id, ux, uy, uw, uh, lx, ly, lw, lh, frames, tip;
        const char* sound;
    };
    // One row describes a lamp in both halves: the listed id with the u position is the upper one,
    // and id + 1 with the l position the lower one. Positions also choose the bitmap, so moving a
    // lamp changes the file it asks for.
    const LampRow lamps[7] = {
        {14406, 55, 85, 100, 55, 55, 265, 100, 60, 2, 52, nullptr},   {14408, 175, 85, 75, 55, 175, 265, 75, 60, 4, 53, kTouch3},
        {14410, 175, 145, 75, 55, 175, 330, 75, 55, 4, 54, kTouch3},  {14412, 260, 115, 100, 55, 260, 300, 100, 55, 2, 55, nullptr},
        {14414, 380, 115, 95, 55, 380, 300, 110, 55, 2, 56, nullptr}, {14416, 380, 175, 95, 60, 380, 360, 95, 60, 2, 57, nullptr},
        {14418, 495, 145, 70, 55, 495, 330, 70, 55, 4, 58, kTouch3},
    };
    int32_t n = 0;
    for (const LampRow& r : lamps)
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t x = k ? r.lx : r.ux, y = k ? r.ly : r.uy;
            // For the first row this gives "x055y085.bmp" for id 14406 and "x055y265.bmp" for
            // 14407. The index n moves on only once the name has been handed to its lamp.
            std::snprintf(g_lampNames[n], sizeof g_lampNames[n], "x%03dy%03d.bmp", x, y);
            w.push_back(Lamp(r.id + k, x, y, k ? r.lw : r.uw, k ? r.lh : r.uh, r.frames, r.tip, r.sound, g_lampNames[n++]));
        }
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t y = k ? 241 : 59;
        w.push_back(Text(14420 + k, 110, y, 30, 0, "--", 27));
        w.push_back(Text(14422 + k, 145, y, 350, 0, "-----------", 59));
        w.push_back(Text(14424 + k, 528, y, 75, 6, "------", 60));
    }
    // The drop-downs take the two lines under the tube-pair buttons.
    const int32_t dropX[8] = {72, 72, 205, 205, 336, 336, 466, 466}, dropW[8] = {102, 102, 101, 101, 101, 101, 102, 102};
    // Two drop-downs per tube pair: an even index is the upper line at y 482, an odd one the lower
    // line at y 506. Index 5 is thus the second line under the third button, at x 336.
    for (int32_t i = 0; i < 8; ++i)
        w.push_back({nullptr, kFirstDropDown + i, dropX[i], i % 2 ? 506 : 482, dropW[i], 20, 3, " WWW", 62, 25, kGreen, 0, 0, kTouch4, 32767, 0, {}});
    // Depth, band and acoustics presets: labels with their read-outs or the "Active" check; the
    // labels start after the widest (five-digit) read-out. Seven rows fill the well: the "Active"
    // check of the last one must end above the well's bottom frame.
    for (int32_t k = 0; k < 2; ++k) {
        // The lower panel repeats the upper one 184 pixels down: the "Active" row moves from y 211
        // to y 395. The ids in f alternate between a label and its field.
        const int32_t dy = 184 * k;
        const int32_t* f = g_dba[k];
        w.push_back(Text(f[0], 665, 79 + dy, 100, 0, "Snapshot(deg)", 36));
        w.push_back(ReadOut(f[1], 600, 79 + dy, 3));
        w.push_back(Text(f[2], 665, 101 + dy, 100, 0, "Ceiling(ft)", 30));
        w.push_back(ReadOut(f[3], 600, 101 + dy, 4));
        w.push_back(Text(f[4], 665, 123 + dy, 100, 0, "Floor(ft)", 31));
        w.push_back(ReadOut(f[5], 600, 123 + dy, 4));
        w.push_back(Text(f[6], 665, 145 + dy, 100, 0, "Depth(ft)", 32));
        w.push_back(ReadOut(f[7], 600, 145 + dy, 4));
        w.push_back(Text(f[8], 665, 167 + dy, k ? 110 : 100, 0, "Speed(kts)", 33));
        w.push_back(ReadOut(f[9], 600, 167 + dy, 3));
        w.push_back(Text(f[10], 665, 189 + dy, 100, 0, "RTE(yds)", 34));
        w.push_back(ReadOut(f[11], 600, 189 + dy, 5));
        w.push_back(Text(f[12], 665, 211 + dy, 100, 0, "Active", 35));
        w.push_back(Check(f[13], 600, 211 + dy));
    }
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t* f = g_waypoint[k];
        const int32_t y = k ? 267 : 83;
        w.push_back(Text(f[0], 652, y, 110, 0, "Destruct Range", 37));
        w.push_back(Text(f[1], 750, y, 40, 0, "(nm)", 0));
        w.push_back(ReadOut(f[2], 600, y, 4));
    }
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t* f = g_seeker[k];
        // Row positions for the upper or lower panel. They are listed one by one because the rows
        // are unevenly spaced: 22, 29 and 27 pixels apart in both halves.
        const int32_t ys[4] = {k ? 267 : 83, k ? 289 : 105, k ? 318 : 134, k ? 345 : 161};
        // Each label on one line: a second line would run into the next row.
        w.push_back(Text(f[0], 652, ys[0], 100, 0, "Snapshot(deg)", 36));
        w.push_back(ReadOut(f[1], 600, ys[0], 3));
        w.push_back(Text(f[2], 652, ys[1], 110, 0, "Destruct Range", 37));
        w.push_back(Text(f[3], 750, ys[1], 40, 0, "(nm)", 0));
        w.push_back(ReadOut(f[4], 600, ys[1], 4));
        w.push_back(Text(f[5], 652, ys[2], 110, 0, "Seeker Activate", 38));
        w.push_back(Text(f[6], 750, ys[2], 40, 0, "(nm)", 0));
        w.push_back(ReadOut(f[7], 600, ys[2], 4));
        w.push_back(Text(f[8], 652, ys[3], 100, 0, "Wide Seeker", 454));
        w.push_back(Text(f[9], 732, ys[3], 60, 0, "Pattern", 0));
        w.push_back(Check(f[10], 600, ys[3] + 4));
    }
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t* f = g_ownDepth[k];
        const int32_t y0 = k ? 311 : 127, y1 = k ? 333 : 149;
        w.push_back(Check(f[0], 600, y0));
        w.push_back(Text(f[1], 665, y0, 100, 0, "Use OS Depth", 63));
        w.push_back(Text(f[2], 665, y1, 100, 0, "Depth(ft)", 32));
        w.push_back(ReadOut(f[3], 600, y1, 4));
    }
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t* f = g_rangeEnable[k];
        w.push_back(Text(f[0], 665, k ? 267 : 83, 100, 0, "Snapshot(deg)", 36));
        w.push_back(ReadOut(f[1], 600, k ? 267 : 83, 3));
        w.push_back(Text(f[2], 665, k ? 377 : 193, 100, 0, "RTE(nm)", 459));
        w.push_back(ReadOut(f[3], 600, k ? 377 : 193, 5));
    }
    // Panel groups (set 1 upper, 2 lower); the groups without the snapshot field skip the first two.
    for (int32_t k = 0; k < 2; ++k) {
        // The groups of one half overlap on the screen: the first read-outs of g_dba and
        // g_waypoint both start at x 600, at y 79 and 83 in the upper half. Two different groups
        // shown together would draw over each other.
        const int32_t set = k + 1;
        std::copy_n(g_dba[k] + 2, 12, g_dbaPlain[k]);
        std::copy_n(g_seeker[k] + 2, 9, g_seekerPlain[k]);
        std::copy_n(g_rangeEnable[k] + 2, 2, g_rangePlain[k]);
        // Unlike the three copies above, this one keeps the first two ids, the check and its
        // label, and drops the depth field.
        std::copy_n(g_ownDepth[k], 2, g_ownDepthCheck[k]);
        w.push_back(Group(14503 + k, g_dba[k], 14, 26, set));
        w.push_back(Group(14505 + k, g_dbaPlain[k], 12, 26, set));
        w.push_back(Group(14507 + k, g_waypoint[k], 3, 26, set));
        w.push_back(Group(14509 + k, g_seeker[k], 11, 26, set));
        w.push_back(Group(14511 + k, g_seekerPlain[k], 9, 26, set));
        w.push_back(Group(k ? 14535 : 14529, g_rangeEnable[k], 4, 26, set));
        w.push_back(Group(k ? 14536 : 14530, g_rangePlain[k], 2, 26, set));
        w.push_back(Group(k ? 14523 : 14517, g_ownDepth[k], 4, 26, set));
        w.push_back(Group(k ? 14524 : 14518, g_ownDepthCheck[k], 2, 26, set));
    }
    WidgetDefinition crew = Lamp(kCrewSwitch, 270, 15, 260, 31, 2, 0, kTouch4, "x270y015.bmp");
    // This entry carries the address of the tip list in its maximum field, while its ordinary tip
    // stays 0. The list must therefore stay in place as long as the table does.
    crew.maximum = reinterpret_cast<intptr_t>(g_crewTips);
    w.push_back(crew);
    w.push_back({nullptr, 14537, 616, 61, 108, 14, -1, "", 462, 29, 0, 0, 0, nullptr, 0, 0, {}});
    w.push_back({nullptr, 14538, 616, 246, 107, 10, -1, "", 462, 29, 0, 0, 0, nullptr, 0, 0, {}});
    return w;
}

// Built on the first call and returned by reference, so that callers share one table and the id
// lists are read before the host changes them.
std::vector<WidgetDefinition>& Widgets()
{
    static std::vector<WidgetDefinition> widgets = BuildWidgets(); // goes with the plug-in
    return widgets;
}

IDDefinition g_ids[kFireControlIdCount];

class LaunchPanelWindow : public DLLBaseWindow {
public:
    using DLLBaseWindow::DLLBaseWindow;
    ~LaunchPanelWindow() override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
};

// Created by the first start event. Timers can be added only while it exists.
LaunchPanelWindow* g_top = nullptr;
// Created by the first call of Panel(), which may come before the window does, when a saved pair
// is restored. WMTimer reads the pointer directly so that a tick never creates a panel.
LaunchPanel* g_panel = nullptr;
BorrowedPlatform g_platform;
// The timers this station has started and not yet removed. An entry leaves the list together with
// its RemoveTimer call, so a pointer is not handed back twice.
std::vector<TimerInfo*> g_timers;

WidgetDefinition* ElementById(int32_t id)
{
    return GetWidgetDefinition(id, 0, nullptr);
}

// Does nothing without a window, and records nothing when the host gives no timer. Entries stay in
// start order, so RemoveStationTimer finds the oldest one with an id first.
void StartStationTimer(int32_t id, int32_t milliseconds)
{
    if (g_top)
        if (TimerInfo* t = AddTimer(g_top, id, milliseconds))
            g_timers.push_back(t);
}

bool RemoveStationTimer(int32_t id)
{
    for (auto it = g_timers.begin(); it != g_timers.end(); ++it)
        if ((*it)->id == id) {
            // The timer is removed while the iterator still gives its pointer. The function must
            // return right after the erase, which makes the iterator unusable for the loop.
            RemoveTimer(*it);
            g_timers.erase(it);
            return true;
        }
    return false;
}

// Emptying the list makes a repeated call harmless, which matters because the exit handler, a host
// message and the window's destructor all come here.
void RemoveEveryTimer()
{
    for (TimerInfo* t : g_timers)
        RemoveTimer(t);
    g_timers.clear();
}

void DebugLine(const char* line)
{
    // The line is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    StationTrace("%s", line);
}

// Creates the panel on first use and looks up the host services again on each call, so that a
// panel reached through here works with the current pointers. The casts must match the signature
// of each slot, as the compiler cannot check them.
LaunchPanel& Panel()
{
    if (!g_panel)
        g_panel = new LaunchPanel;
    LaunchPanelHost& h = g_panel->host;
    h.doWidgetAction = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
    h.widgetValue = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_WIDGETVALUE));
    h.sendActions = HostSendActions();
    h.crewVoice = reinterpret_cast<DLLServiceCrewVoice>(HostServiceSlot(DLLSERVICE_CREWVOICE));
    h.subText = HostSubText();
    h.definition = &ElementById;
    h.startTimer = &StartStationTimer;
    h.removeTimer = &RemoveStationTimer;
    h.log = &DebugLine;
    return *g_panel;
}

void AppendRecord(const _Action& r, _Action** actions, int32_t* count)
{
    AppendActions(std::vector<_Action>{r}, actions, count);
}

LaunchPanelWindow::~LaunchPanelWindow()
{
    RemoveEveryTimer();
}

// Passes the station's ticks to the panel and returns no actions of its own. The eight choice
// timers become indices 0 to 7: the id kFirstChoiceTimer + 5 calls ChoiceDue(5). Other ids, and
// ticks that come without a panel, are ignored.
int32_t LaunchPanelWindow::WMTimer(TimerInfo* timer, _Action**, int32_t*)
{
    if (!timer || !g_panel)
        return 0;
    if (timer->id == kUpdateTimer)
        g_panel->Update();
    else if (timer->id >= kFirstChoiceTimer && timer->id < kFirstChoiceTimer + 8)
        g_panel->ChoiceDue(timer->id - kFirstChoiceTimer);
    return 0;
}

} // namespace

const StationConstants& GetStationConstants()
{
    static const StationConstants constants = [] {
        // The ids must be filled in before the station table is made from them. The static
        // initializer does both once, on the first call.
        FillFireControlIds(g_ids);
        return StationTable(Widgets(), g_ids, kStationId, "castrel", "FC_LAUNCH_rev3a.bmp");
    }();
    return constants;
}

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    // The appended records move *count, so the difference at the end is the number this event
    // added, whatever the host had there before.
    const int32_t before = *count;
    if (int32_t pair = 0; ReadSavedWord(saved, &pair))
        Panel().SetSavedPair(pair);
    if (!g_top) {
        // The window must exist before the timer is started, since StartStationTimer ignores the
        // call without one. A repeated start event keeps the window and adds no second update
        // timer.
        g_top = NewTopWindow<LaunchPanelWindow>(a, b, "FCLaunchTop");
        StartStationTimer(kUpdateTimer, 250);
    }
    g_top->Show();
    // Makes sure the panel exists even when no pair was saved; until then the update ticks would
    // do nothing.
    Panel();
    AppendRecord(RequestPlatformAction(), actions, count);
    // Marks this station's own button as the chosen one in the station row. The record needs the
    // widget value from the definition, so it is left out when the element is not found.
    if (const WidgetDefinition* own = ElementById(kStationId)) {
        _Action select{};
        select.code = DLLACTION_WIDGETSETTING;
        select.target = kStationRadio;
        select.value = reinterpret_cast<intptr_t>(own->widget);
        AppendRecord(select, actions, count);
    }
    _Action crew{};
    crew.code = DLLACTION_ENABLE;
    crew.target = kCrewSwitch;
    crew.value = 1;
    AppendRecord(crew, actions, count);
    _Action font{};
    font.code = DLLACTION_LOADFONT;
    font.target = -1;
    AppendRecord(font, actions, count);
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    ShowStation(g_top);
    std::vector<_Action> out;
    // A station that started before the target display registered asks again.
    if (!g_platform.Known())
        out.push_back(RequestPlatformAction());
    // The panel adds its records after a possible platform request, and all of them go to the host
    // in one append.
    Panel().Activate(out);
    return AppendActions(out, actions, count);
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    return HideStation(g_top);
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    // The low word of a says who is addressed and the high word what happened. Messages to the
    // station itself are handled here and produce no actions; any other id is passed on to the
    // panel as an element's message.
    if (id == kHostMessage) {
        // The platform link sees the message first. When it takes one, the panel must drop its
        // platform too, or it would go on using one the link no longer vouches for.
        if (g_platform.HandleMessage(a, b)) {
            Panel().ForgetPlatform();
            return 0;
        }
        switch (message) {
        case kHostMessageSave:
            // Saves the selected pair as one word, the same word the start event reads back into
            // SetSavedPair. Without a record nothing is written.
            if (StationSaveRecord* record = SaveRequest(b)) {
                WriteSavedWord(*record, static_cast<uint32_t>(Panel().SelectedPair()));
            }
            break;
        case 14018:
            // Eight values map to four pairs, two to each: 0 and 1 give pair 0, and 5 gives pair
            // 2. Values outside 0 to 7 leave the pair as it was.
            if (b >= 0 && b <= 7)
                Panel().SetSavedPair(static_cast<int32_t>(b / 2));
            break;
        case 15629: RemoveEveryTimer(); break;
        case 15638: Panel().RefreshCrewSwitch(false); break;
        default: break;
        }
        return 0;
    }
    std::vector<_Action> out;
    Panel().Message(id, b, out);
    return AppendActions(out, actions, count);
}

// The timers go first, while the window they were added to still exists and before the panel they
// call is ended.
int32_t OnExit(_Action**, int32_t*)
{
    RemoveEveryTimer();
    EndStation(g_top, g_panel);
    g_platform.Forget();
    return 0;
}

// Replies are looked at only while the platform is unknown, so a later batch cannot replace one
// already taken. The panel gets it once the link has accepted a reply; if none arrives, the next
// GenerateActionsForLoadMemObjects asks again.
void HandleActionReplies(_Action* actions, int32_t count)
{
    // The target display's model answers its own requests; this panel only takes the platform.
    if (!g_platform.Known() && g_platform.TakeReplies(actions, count))
        Panel().SetPlatform(g_platform.Get());
}

void FinishLoadMemObjects() {}
