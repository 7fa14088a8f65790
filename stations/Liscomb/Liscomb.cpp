// Liscomb, the intercept sonar station (id 9020): the circular display of intercepted active
// sonar transmissions, the intensity meter, four read-outs, the Mark button and the buttons to
// the other sonar stations. Its tables, the handlers it gives the frame and its saved block.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Liscomb/InterceptCrew.h"
#include "stations/Liscomb/InterceptDisplayWindow.h"
#include "stations/Liscomb/InterceptSaved.h"
#include "stations/frame/StationFrame.h"

namespace {

constexpr int32_t kStationId = 9020;
constexpr int32_t kTopTimerId = 30;
// Used three ways: the button's widget id, the id its click arrives under, and the code of the
// action that marks a platform.
constexpr int32_t kMark = 13312;

int32_t g_nav[] = {9040, 9050, 9010, 9020, 9030, 9060};
// The four read-outs differ only in id, height on the screen and starting text; AppendReadouts
// later sets their texts by these ids.
WidgetDefinition Value(int32_t id, int32_t y, const char* text)
{
    return {nullptr, id, 620, y, 0, 0, 6, text, 0, 1, 0xFF00, 0x80000, 1, nullptr, 0, 0, {}};
}

const char* const kStationButtons[6] = {"x470y015.bmp", "x520y015.bmp", "x570y015.bmp", "x620y015.bmp", "x670y015.bmp", "x720y015.bmp"};

// Elements 13307 and 13308 are the places of the meter and the round display: the start event
// looks up their scaled rectangles and creates the windows there.
std::vector<WidgetDefinition> g_widgets = SonarScreenTable(g_nav, kStationButtons, {33, 34, 32, 36, 33, 33}, {
    Value(13301, 140, "0000"),
    Value(13302, 230, "000"),
    Value(13305, 320, "0000"),
    Value(13306, 410, "000"),
    {nullptr, kMark, 575, 465, 0, 2, 0, "Mark_x575y465.bmp", 0, 5, 0, 0, 0, "SWO_LITBTN.WAV", 0, 0, {}},
    {nullptr, 13307, 35, 485, 375, 20, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13308, 75, 87, 292, 292, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
    HintArea(13309, 143, 25, 300, 31, 504, 0),
    HintArea(13310, 155, 463, 270, 470, 505, 0),
    HintArea(13311, 564, 114, 670, 124, 228, 0),
    HintArea(kMark, 573, 207, 672, 217, 230, 0),
    HintArea(13313, 567, 296, 664, 309, 232, 0),
    HintArea(13314, 571, 386, 666, 397, 234, 0),
    HintArea(13315, 618, 471, 650, 483, 498, 0),
});

IDDefinition g_ids[] = {
    {"DLLACTION_SONAR_GOTOACTVINTCPT", 9020, 9020, "Active Intercept Display"},
};

// Has to stay below g_widgets and g_ids, since objects in one file are initialised in the order
// they are written.
const StationConstants g_station = StationTable(g_widgets, g_ids, kStationId, "Liscomb", "Active_Int.bmp");

// The station's parent window. Its timer drives the crew, apart from the display's own faster
// timer, and goes away with the window so that no tick reaches a deleted one.
class InterceptTopWindow : public DLLBaseWindow {
public:
    using DLLBaseWindow::DLLBaseWindow;
    ~InterceptTopWindow() override
    {
        RemoveTimer(timer);
        timer = nullptr;
    }
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
    TimerInfo* timer = nullptr;
};

InterceptTopWindow* g_top = nullptr;
// Created as a child of g_top. OnExit deletes only g_top and just clears this pointer.
InterceptDisplayWindow* g_display = nullptr;
// Null until the reply to action 250 arrives; the crew does nothing before that.
GameSettingsInterface* g_config = nullptr;
InterceptCrew g_crew;
// The sweep request handed to the host at the start. It must stay allocated until its reply comes
// back, where it is freed.
SweepRequestRecord* g_request = nullptr;

// Null when no action could be appended; callers that hand over memory have to look at the result.
_Action* Add(_Action** actions, int32_t* count, int32_t code, intptr_t value = 0, intptr_t data = 0)
{
    _Action* a = AppendAction(actions, count);
    if (a) {
        a->code = code;
        a->value = value;
        a->data = data;
    }
    return a;
}

int32_t InterceptTopWindow::WMTimer(TimerInfo*, _Action** actions, int32_t* count)
{
    if (!g_display || !g_config || !g_config->SonarCrewOn()) {
        // A mark waiting when the crew is switched off is dropped, so it isn't sent late when the
        // crew returns. The alert times and the next scan time stay.
        g_crew.pendingMark = false;
        return 0;
    }
    const int32_t platform = g_crew.Tick(g_display->Now(), *g_display);
    // The same action as the Mark button sends, but for the platform the crew heard.
    if (platform != 0)
        return Add(actions, count, kMark, 1, platform) ? 1 : 0;
    return 0;
}

// Needs g_display, which the start event checks. The level and the drawn bearings are not in the
// block, as the next pass works them out from the rows.
void Restore(const InterceptSaved& s)
{
    g_display->pass.strongestBearing = s.strongestBearing;
    g_display->pass.strongestIndex = s.strongestIndex;
    g_display->pass.strongestTime = s.strongestTime;
    g_display->lastElapsed = s.lastElapsed;
    g_display->interval = s.interval;
    g_display->label = s.label;
    g_display->cursor = s.cursor;
    g_crew.pendingMark = s.pendingMark;
    std::copy(std::begin(s.lastAlert), std::end(s.lastAlert), g_crew.lastAlert);
    g_crew.nextScan = s.nextScan;
    g_crew.markTime = s.markTime;
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    // The list may already hold actions, so the result is the difference, not the count itself.
    const int32_t before = *count;
    if (g_top)
        return 0;
    // The top window comes first because the display and the meter take it as their parent.
    g_top = NewTopWindow<InterceptTopWindow>(a, b);
    // The crew is a global that OnExit leaves alone, so a second start would otherwise begin with
    // the old alert times.
    g_crew = InterceptCrew{};
    if (const auto d = ScaledElementRect(13308))
        g_display = new InterceptDisplayWindow(g_top, d->x, d->y, d->width, d->height, HostLayer());
    if (const auto d = ScaledElementRect(13307); d && g_display)
        g_display->meter = new IntensityMeter(g_top, "intensitymeter", d->x, d->y, d->width, d->height, true, 9, HostLayer());
    InterceptSaved restored;
    bool fromSave = false;
    if (saved && saved->stream) {
        // When the block is refused, restored keeps its defaults and the request below asks for a
        // new sweep.
        fromSave = ReadInterceptBlock(*saved->stream, restored);
        if (!fromSave)
            std::fprintf(stderr, "Liscomb: saved block refused, a fresh start\n");
    }
    if (fromSave && g_display)
        Restore(restored);
    g_request = static_cast<SweepRequestRecord*>(HostAlloc(sizeof(SweepRequestRecord)));
    // A saved sweep id takes the place of 360 and reconnects the station to that sweep: a block
    // with id 77 asks for 77. A game saved before a sweep was there asks for 360 again. Rows come
    // every 0.25 s and are kept for 30 s.
    if (g_request) {
        *g_request = SweepRequestRecord{1, fromSave && restored.hasSweep ? restored.sweepId : 360, 0.25, 30.0};
        // Without an action there will be no reply to free the record, so it is freed here.
        if (!Add(actions, count, 11201, 0, reinterpret_cast<intptr_t>(g_request))) {
            HostFree(g_request);
            g_request = nullptr;
        }
    }
    // Asks for the game settings; HandleActionReplies stores them in g_config.
    Add(actions, count, 250);
    Add(actions, count, 13734);
    return *count - before;
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    switch (id) {
    case kMark:
        // The player's mark goes by the cursor, wherever it was turned; with no platform heard
        // there, nothing is sent.
        if (g_display)
            if (const int32_t platform = InterceptPlatformAt(*g_display, g_display->cursor))
                Add(actions, count, kMark, 1, platform);
        break;
    case kHostMessage:
        if (message == kHostMessageSave && g_display) {
            if (StationSaveRecord* record = SaveRequest(b)) {
                InterceptSaved s;
                // No view means that the sweep's reply has not come or brought none, and the block
                // is then written without an id. The fields copied here are the ones Restore puts
                // back, so a new one belongs in both places and in the block's writer and reader.
                s.hasSweep = g_display->view != nullptr;
                s.sweepId = g_display->view ? g_display->view->sweepId : 0;
                s.strongestBearing = g_display->pass.strongestBearing;
                s.strongestIndex = g_display->pass.strongestIndex;
                s.strongestTime = g_display->pass.strongestTime;
                s.lastElapsed = g_display->lastElapsed;
                s.interval = g_display->interval;
                s.label = g_display->label;
                s.cursor = g_display->cursor;
                s.pendingMark = g_crew.pendingMark;
                std::copy(std::begin(g_crew.lastAlert), std::end(g_crew.lastAlert), s.lastAlert);
                s.nextScan = g_crew.nextScan;
                s.markTime = g_crew.markTime;
                WriteSavedBlock(*record, WriteInterceptBlock(s));
            }
        }
        break;
    default:
        // Ids that are not this station's own go to the shared code for the buttons to the other
        // sonar stations.
        ShowOtherSonarStation(id, kStationId, actions, count);
        break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (const WidgetDefinition* own = GetWidgetDefinition(9020, 0, nullptr); own && own->widget) {
        // Sets group 81 to this station's widget; the reply to DLLACTION_SHOWSTATION does the same
        // through a direct call.
        _Action* r = Add(actions, count, DLLACTION_WIDGETSETTING, reinterpret_cast<intptr_t>(own->widget));
        if (r)
            r->target = 81;
    }
    if (g_top) {
        g_top->Show();
        // The station can be loaded more than once, and the check keeps a second timer from
        // running the crew twice as often.
        if (!g_top->timer)
            g_top->timer = AddTimer(g_top, kTopTimerId, 250);
        for (DLLBaseWindow* child : g_top->Children())
            child->loadMemObjects();
    }
    return *count - before;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    HideStation(g_top, true);
    return 0;
}

int32_t OnExit(_Action**, int32_t*)
{
    // The window's destructor removes the timer. Clearing g_top afterwards lets a later start
    // event build the station again, as it returns at once while g_top is set.
    delete g_top;
    g_top = nullptr;
    g_display = nullptr;
    g_config = nullptr;
    return 0;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    // A null list is passed over whatever the count says.
    for (int32_t i = 0; actions && i < count; ++i) {
        _Action& r = actions[i];
        switch (r.code) {
        case 250: g_config = reinterpret_cast<GameSettingsInterface*>(r.data); break;
        case DLLACTION_SHOWSTATION: {
            // There is no action list to append to here, so the group is set by calling the host's
            // service directly, and only if the service and both widgets were found.
            auto apply = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
            WidgetDefinition* group = GetWidgetDefinition(81, 0, nullptr);
            const WidgetDefinition* own = GetWidgetDefinition(9020, 0, nullptr);
            if (apply && group && own) {
                _Action select{};
                select.code = DLLACTION_WIDGETSETTING;
                select.target = 81;
                select.value = reinterpret_cast<intptr_t>(own->widget);
                apply(group, &select);
            }
            break;
        }
        case 11201:
            // A zero value leaves the display without a view, and it then keeps its last pass.
            if (g_display)
                g_display->view = reinterpret_cast<PassiveDisplayReply*>(r.value);
            // Only the record this station sent is freed. The reply's data is cleared afterwards
            // so that nobody follows it to freed memory.
            if (reinterpret_cast<SweepRequestRecord*>(r.data) == g_request) {
                HostFree(g_request);
                g_request = nullptr;
            }
            r.data = 0;
            break;
        default: break;
        }
    }
}

void FinishLoadMemObjects() {}
