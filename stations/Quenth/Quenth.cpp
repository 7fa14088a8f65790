// Quenth, the countermeasure launch station (id 9190): its element and id tables, the saved set
// and the handlers it gives the frame; the logic is DecoyLaunch.
#include <cstdio>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Quenth/DecoyLaunch.h"
#include "stations/firecontrol/PlatformLink.h"
#include "stations/frame/StationFrame.h"

namespace {

using namespace DecoyIds;

constexpr uint32_t kWhite = 32767, kGreen = 64512;
const char kSoft[] = "BTNSOFT1.WAV", kTouch3[] = "TOUCH3.WAV", kTouch4[] = "TOUCH4.WAV";

// Labels built here differ only in place, size, flags, text and tip; the colour is kWhite and no
// sound is attached.
WidgetDefinition Text(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags, const char* text, int32_t tip)
{
    return {nullptr, id, x, y, w, h, flags, text, tip, 1, kWhite, 0, 0, nullptr, 0, 0, {}};
}

// Element 81 keeps a pointer to this array, so it needs static storage. Its order is tied by index
// to the bitmap, x and tip arrays in BuildWidgets: index 2 is 9190, drawn at x 690.
int32_t g_stations[] = {9090, 9100, 9190, 9180};
// The set radio element points here, and these ids must stay equal to the kFirstSet + k ids given
// to the five set buttons.
int32_t g_sets[] = {14801, 14802, 14803, 14804, 14805};
// Storage for the bitmap names made at run time, because the definitions keep only the pointer.
// The five set buttons and sixteen fixed-fire buttons use 21 of the 24 rows; a name such as
// x125y460.bmp takes 13 bytes with its terminator.
char g_names[24][16];

std::vector<WidgetDefinition> BuildWidgets()
{
    std::vector<WidgetDefinition> w;
    const char* stationBitmaps[4] = {"x590y460.bmp", "x635y460.bmp", "x690y460.bmp", "x740y460.bmp"};
    const int32_t stationX[4] = {590, 635, 690, 740}, stationTips[4] = {48, 49, 50, 51};
    for (int32_t k = 0; k < 4; ++k)
        w.push_back({nullptr, g_stations[k], stationX[k], 460, 40, 2, 1, stationBitmaps[k], stationTips[k], 5, 32767, 0, 0, kSoft, 0, 0, {}});
    w.push_back({g_stations, 81, 4, 1, 0, 0, 1, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}});
    const int32_t setX[5] = {125, 170, 215, 260, 380};
    int32_t n = 0;
    for (int32_t k = 0; k < 5; ++k) {
        // The name is written to row n first; the push_back then takes its address and advances n.
        // For k = 0, row 0 becomes x125y460.bmp.
        std::snprintf(g_names[n], sizeof g_names[n], "x%03dy460.bmp", setX[k]);
        w.push_back({nullptr, kFirstSet + k, setX[k], 460, 40, 2, 1, g_names[n++], 47, 5, 0, 0, 0, kTouch4, 0, 0, {}});
    }
    w.push_back({g_sets, kSetRadio, 5, 1, 0, 0, 1, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}});
    w.push_back({nullptr, 14806, 420, 465, 120, 20, 3, " WWW", 62, 25, kGreen, 0, 0, kTouch4, 32767, 0, {}});
    w.push_back({nullptr, 14807, 420, 495, 120, 20, 3, " WWW", 62, 25, kGreen, 0, 0, kTouch4, 32767, 0, {}});
    w.push_back({nullptr, 14808, 105, 360, 95, 60, 2, "x105y360.bmp", 52, 24, kWhite, 0, 0, nullptr, 0, 0, {}});
    w.push_back({nullptr, 14809, 365, 360, 100, 60, 2, "x365y360.bmp", 52, 24, kWhite, 0, 0, nullptr, 0, 0, {}});
    w.push_back({nullptr, 14810, 225, 360, 95, 60, 4, "x225y360.bmp", 58, 24, kWhite, 0, 0, kTouch3, 0, 0, {}});
    w.push_back({nullptr, 14811, 485, 360, 100, 60, 4, "x485y360.bmp", 58, 24, kWhite, 0, 0, kTouch3, 0, 0, {}});
    const int32_t colX[4] = {110, 235, 365, 495}, colW[4] = {70, 75, 70, 70}, rowY[4] = {130, 165, 255, 295}, rowH[4] = {35, 35, 35, 40};
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r) {
            // Ids run down a column before moving to the next. Column 1, row 2 gives
            // kFirstFixedFire + 6 and x235y255.bmp, stored in row 11, since n carries on from the
            // five set names.
            std::snprintf(g_names[n], sizeof g_names[n], "x%03dy%03d.bmp", colX[c], rowY[r]);
            w.push_back({nullptr, kFirstFixedFire + 4 * c + r, colX[c], rowY[r], colW[c], rowH[r], 4, g_names[n++], 58, 24, kWhite, 0, 0, kTouch3, 0, 0, {}});
        }
    const int32_t nameX[4] = {116, 246, 375, 506}, nameY[4] = {82, 105, 212, 235};
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r) {
            const int32_t id = kFirstName + 4 * c + r;
            // These two names get no width or height but remain in the table, so the id arithmetic
            // for the other names is undisturbed.
            const bool hidden = id == 14828 || id == 14829;
            w.push_back(Text(id, nameX[c], nameY[r], hidden ? 0 : 120, hidden ? 0 : 20, 6, "WWWWWWWWW", 59));
        }
    w.push_back(Text(14844, 731, 58, 25, 20, 6, "W", 0));
    w.push_back(Text(14845, 731, 242, 25, 20, 6, "W", 0));
    // The vertical positions are not in screen order: index 1 is the third block from the top, at
    // y 260, and index 2 the second, at y 155. The three arrays share this order, so index k means
    // the same block in each.
    const int32_t statusY[4] = {76, 260, 155, 340}, depthY[4] = {125, 310, 205, 390}, ownY[4] = {95, 280, 175, 360};
    for (int32_t k = 0; k < 4; ++k)
        w.push_back(Text(14846 + k, 600, statusY[k], 120, 20, 0, "Status: ", 64));
    for (int32_t k = 0; k < 4; ++k)
        w.push_back(Text(14850 + k, 655, depthY[k], 120, 20, 0, "Depth", 32));
    for (int32_t k = 0; k < 4; ++k)
        w.push_back({nullptr, 14854 + k, 600, depthY[k], 4, 1, 1, nullptr, 0, 22, kGreen, 0, 0, nullptr, 0, 0, {}});
    for (int32_t k = 0; k < 4; ++k)
        w.push_back(Text(14858 + k, 640, ownY[k], 120, 20, 0, "Use OS Depth", 63));
    // Ids 14863 and 14864 are swapped here because this y array runs from top to bottom. The check
    // box 14862 + k therefore still lines up with the label 14858 + k; for k = 1 both are at y
    // 280.
    const int32_t checkIds[4] = {14862, 14864, 14863, 14865}, checkY[4] = {95, 175, 280, 360};
    for (int32_t k = 0; k < 4; ++k)
        w.push_back({nullptr, checkIds[k], 610, checkY[k], 20, 2, 2, "grncheck.bmp", 0, 5, 0, 0, 0, kTouch4, 0, 0, {}});
    w.push_back(HintArea(14866, 215, 60, 400, 70, 69, -1, ""));
    w.push_back(HintArea(14867, 220, 340, 400, 355, 70, -1, ""));
    w.push_back(HintArea(14868, 645, 60, 700, 75, 71, -1, ""));
    w.push_back(HintArea(14869, 645, 245, 700, 255, 72, -1, ""));
    w.push_back(HintArea(14871, 55, 468, 119, 485, 456, -1, ""));
    w.push_back(HintArea(14872, 317, 468, 379, 485, 457, -1, ""));
    w.push_back({nullptr, 14870, 290, 15, 220, 31, 2, "x290y015.bmp", 73, 24, kWhite, 0, 0, nullptr, 0, 0, {}});
    return w;
}

// Built at the first call and handed out by reference. The vector must not grow after
// GetStationConstants has passed it on, as that could move the definitions.
std::vector<WidgetDefinition>& Widgets()
{
    static std::vector<WidgetDefinition> widgets = BuildWidgets(); // goes with the plug-in
    return widgets;
}

IDDefinition g_ids[kFireControlIdCount];

// Owns the periodic timer and one timer slot per reloadable tube, and removes them in its
// destructor because they were added with this window as their target.
class DecoyLaunchWindow : public DLLBaseWindow {
public:
    using DLLBaseWindow::DLLBaseWindow;
    ~DecoyLaunchWindow() override
    {
        RemoveTimer(timer);
        for (TimerInfo*& t : choiceTimers)
            RemoveTimer(t);
    }
    int32_t WMTimer(TimerInfo* t, _Action** actions, int32_t* count) override;
    // Null means not running; StartUpdateTimer relies on that to avoid a second timer.
    TimerInfo* timer = nullptr;
    // Slot j belongs to timer id kFirstChoiceTimer + j and is null while that timer is idle.
    TimerInfo* choiceTimers[kReloadableTubes] = {};
};

DecoyLaunchWindow* g_top = nullptr;
DecoyLaunch* g_launch = nullptr;
BorrowedPlatform g_platform;

WidgetDefinition* ElementById(int32_t id)
{
    return GetWidgetDefinition(id, 0, nullptr);
}

// A timer already running keeps its period, since a second start for a filled slot is ignored. To
// restart one, remove it first. Ids outside the tube range, or a call before the window exists, do
// nothing.
void StartChoiceTimer(int32_t id, int32_t milliseconds)
{
    const int32_t j = id - kFirstChoiceTimer;
    if (g_top && j >= 0 && j < kReloadableTubes && !g_top->choiceTimers[j])
        g_top->choiceTimers[j] = AddTimer(g_top, id, milliseconds);
}

void RemoveChoiceTimer(int32_t id)
{
    const int32_t j = id - kFirstChoiceTimer;
    if (g_top && j >= 0 && j < kReloadableTubes && g_top->choiceTimers[j]) {
        // The slot is cleared after the removal; a stale pointer would make StartChoiceTimer
        // refuse this tube from then on.
        RemoveTimer(g_top->choiceTimers[j]);
        g_top->choiceTimers[j] = nullptr;
    }
}

void RemoveEveryTimer()
{
    if (!g_top)
        return;
    RemoveTimer(g_top->timer);
    g_top->timer = nullptr;
    for (int32_t j = 0; j < kReloadableTubes; ++j)
        RemoveChoiceTimer(kFirstChoiceTimer + j);
}

// The periodic update runs while the station is started; a reset of the container's panels stops
// it, and the next activation starts it again.
void StartUpdateTimer()
{
    // Both the start event and the load handler call this, and the null test keeps that down to
    // one timer. At 250 ms, Update is due four times a second.
    if (g_top && !g_top->timer)
        g_top->timer = AddTimer(g_top, kUpdateTimer, 250);
}

// Creates the logic on first use and reads the host's service slots again on later calls too. It
// can therefore be called before the window exists, as happens when a saved set is restored.
DecoyLaunch& Launch()
{
    if (!g_launch)
        g_launch = new DecoyLaunch;
    g_launch->host.doWidgetAction = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
    g_launch->host.widgetValue = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_WIDGETVALUE));
    g_launch->host.crewVoice = reinterpret_cast<DLLServiceCrewVoice>(HostServiceSlot(DLLSERVICE_CREWVOICE));
    g_launch->host.definition = &ElementById;
    g_launch->host.startTimer = &StartChoiceTimer;
    g_launch->host.removeTimer = &RemoveChoiceTimer;
    return *g_launch;
}

// Tests g_launch directly instead of calling Launch(), so a late timer cannot create the object
// anew. A choice timer is turned back into a tube index: kFirstChoiceTimer + 1 becomes
// ChoiceDue(1).
int32_t DecoyLaunchWindow::WMTimer(TimerInfo* t, _Action**, int32_t*)
{
    if (!t || !g_launch)
        return 0;
    if (t->id == kUpdateTimer)
        g_launch->Update();
    else if (t->id >= kFirstChoiceTimer && t->id < kFirstChoiceTimer + kReloadableTubes)
        g_launch->ChoiceDue(t->id - kFirstChoiceTimer);
    return 0;
}

} // namespace

const StationConstants& GetStationConstants()
{
    static const StationConstants constants = [] {
        // The ids must be filled in before StationTable receives the array. The lambda runs once,
        // and later calls return the same table.
        FillFireControlIds(g_ids);
        return StationTable(Widgets(), g_ids, kStationId, "quenth", "FC_CMEASURE_rev3.bmp");
    }();
    return constants;
}

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    // A saved set is only remembered here; its actions are produced by SelectSet when the station
    // loads. If nothing can be read, the logic keeps its own initial set.
    if (int32_t set = 0; ReadSavedWord(saved, &set))
        Launch().SetSavedSet(set);
    if (!g_top) {
        g_top = NewTopWindow<DecoyLaunchWindow>(a, b, "CMLaunchTop");
    }
    g_top->Show();
    StartUpdateTimer();
    // Called for its side effect: without a saved set, this is what creates the logic and fills in
    // its host services.
    Launch();
    std::vector<_Action> out{RequestPlatformAction()};
    if (const WidgetDefinition* own = ElementById(kStationId)) {
        _Action select{};
        select.code = DLLACTION_WIDGETSETTING;
        select.target = 81;
        // The radio element takes the widget pointer of the button to select, not its id, so the
        // definition has to be looked up at run time.
        select.value = reinterpret_cast<intptr_t>(own->widget);
        out.push_back(select);
    }
    // A held digit of a depth read-out repeats every 500 ms.
    for (int32_t id = 14854; id <= 14857; ++id) {
        _Action repeat{};
        repeat.code = DLLACTION_WIDGETSETTING;
        repeat.target = id;
        repeat.operation = 8;
        repeat.value = 500;
        out.push_back(repeat);
    }
    return AppendActions(out, actions, count);
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    ShowStation(g_top);
    StartUpdateTimer();
    std::vector<_Action> out;
    // The request made at the start may have been answered by now; it is repeated only while no
    // platform is held.
    if (!g_platform.Known())
        out.push_back(RequestPlatformAction());
    if (const WidgetDefinition* own = ElementById(kStationId)) {
        _Action select{};
        select.code = DLLACTION_WIDGETSETTING;
        select.target = 81;
        select.value = reinterpret_cast<intptr_t>(own->widget);
        out.push_back(select);
    }
    // Applies the current set again, whether restored or chosen by hand, and collects the
    // resulting actions in out.
    Launch().SelectSet(Launch().SelectedSet(), out);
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
    if (id == kHostMessage) {
        if (g_platform.HandleMessage(a, b)) {
            // The logic holds the platform it got through SetPlatform, so it must drop it whenever
            // the borrowed one changes.
            Launch().ForgetPlatform();
        } else if (message == kHostMessageSave) {
            if (StationSaveRecord* record = SaveRequest(b)) {
                WriteSavedWord(*record, static_cast<uint32_t>(Launch().SelectedSet()));
            }
        } else if (message == 15629) {
            // The slots are nulled as well, which is what allows the next load to start the update
            // timer again.
            RemoveEveryTimer();
        }
        return 0;
    }
    std::vector<_Action> out;
    Launch().Message(id, b, out);
    return AppendActions(out, actions, count);
}

int32_t OnExit(_Action**, int32_t*)
{
    EndStation(g_top, g_launch);
    // Makes Known() start afresh, so that a later start accepts a platform from new replies.
    g_platform.Forget();
    return 0;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    // Once a platform is known, further replies are not examined, so an answer to a repeated
    // request does not replace it.
    if (!g_platform.Known() && g_platform.TakeReplies(actions, count))
        Launch().SetPlatform(g_platform.Get());
}

void FinishLoadMemObjects() {}
