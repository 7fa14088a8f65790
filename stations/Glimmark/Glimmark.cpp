// Glimmark, the under-ice camera station (id 9200): the ice above and round the boat as a
// thickness picture with a ten-lamp bar, or the high-frequency sonar picture, chosen by a
// two-position switch; a button goes back to the periscope. Its tables and the frame's handlers.
#include "simshared/EngineServices.h"
#include "simshared/motion/MotionModel.h"
#include "stations/Glimmark/IceCamera.h"
#include "stations/frame/StationFrame.h"

namespace {

// kFirstLamp is the base of ten consecutive widget ids, 9212 to 9221; WMTimer addresses the lamps
// as kFirstLamp + i, so the Lamp entries in g_widgets must keep that run without gaps.
constexpr int32_t kStationId = 9200, kPicture = 300, kSonar = 301, kModeSwitch = 21502, kGroup = 81, kFirstLamp = 9212;
constexpr int32_t kRefreshTimer = 200;
const char kStationSound[] = "BTN_DP7.WAV";

int32_t g_members[] = {9210, 9211};

WidgetDefinition Element(int32_t id, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, const char* bitmap,
                         int32_t tip = 0, const char* sound = nullptr)
{
    // The initialiser is positional and has to follow the field order of WidgetDefinition, where
    // type comes after tip although it is the second parameter here.
    return {nullptr, id, x, y, w, h, style, bitmap, tip, type, 0, 0, 0, sound, 0, 0, {}};
}

WidgetDefinition Lamp(int32_t id, int32_t x, const char* bitmap) { return Element(id, 24, x, 405, 405, 260, 2, bitmap); }

WidgetDefinition ModeSwitch()
{
    WidgetDefinition d = Element(kModeSwitch, 9, 680, 55, 110, 85, 2, "ALIGNMT_x680y055.bmp", 1593, "SW17.WAV");
    d.parameter = 2; // positions
    return d;
}

// kPicture and kSonar have the same rectangle because the two windows take turns in one place; the
// mode switch conceals one when it reveals the other.
WidgetDefinition g_widgets[] = {
    Element(kPicture, 17, 233, 80, 338, 277, 0, nullptr),
    Element(9210, 5, 450, 450, 0, 2, 1, "x450y450.bmp", 254, kStationSound),
    Element(9211, 5, 275, 450, 0, 2, 1, "x275y450.bmp", 213, kStationSound),
    {g_members, kGroup, 2, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}},
    Lamp(9212, 285, "x285y405.bmp"),
    Lamp(9213, 305, "x305y405.bmp"),
    Lamp(9214, 330, "x330y405.bmp"),
    Lamp(9215, 350, "x350y405.bmp"),
    Lamp(9216, 375, "x375y405.bmp"),
    Lamp(9217, 400, "x400y405.bmp"),
    Lamp(9218, 425, "x425y405.bmp"),
    Lamp(9219, 445, "x445y405.bmp"),
    Lamp(9220, 470, "x470y405.bmp"),
    Lamp(9221, 495, "x495y405.bmp"),
    HintArea(21500, 311, 37, 494, 52, 252),
    HintArea(21501, 311, 377, 494, 392, 253),
    HintArea(21503, 705, 35, 767, 48, 1592),
    Element(kSonar, 17, 233, 80, 338, 277, 0, nullptr),
    ModeSwitch(),
};

IDDefinition g_ids[] = {
    {"DLLACTION_SONAR_GOTOACTIVESONAR", 9010, 9010, "Go To Active Display"},
};

const StationConstants g_station = StationTable(g_widgets, g_ids, kStationId, "glimmark", "glimmark.bmp");

// Static storage is needed: the start event puts this array's address into an action that is read
// after the function has returned.
int32_t g_switchRegions[] = {50, 0, 105, 35, 0, 50, 35, 105, 80, 1};

class IceTopWindow : public DLLBaseWindow {
public:
    using DLLBaseWindow::DLLBaseWindow;
    // OnExit deletes the window without calling StopRefresh, so a timer still running is removed
    // here.
    ~IceTopWindow() override { RemoveTimer(timer); }
    int32_t WMTimer(TimerInfo* t, _Action** actions, int32_t* count) override;
    TimerInfo* timer = nullptr;
};

IceTopWindow* g_top = nullptr;
IceCameraWindow* g_camera = nullptr;
HFSonarWindow* g_sonar = nullptr;
// Owned by the game and null until the reply to action 13734 arrives, hence the tests before each
// use.
OwnShipInterface* g_own = nullptr;

// The camera follows the boat.
void Recentre()
{
    // With anything missing the camera keeps its previous centre.
    if (!g_own || !g_own->Motion || !g_camera)
        return;
    MotionState s;
    g_own->Motion->GetState(g_own->GameTimeRef ? *g_own->GameTimeRef : 0.0, s);
    g_camera->centreX = s.x;
    g_camera->centreY = s.y;
}

void StartRefresh()
{
    // The timer pointer doubles as the running flag, so a second call, from the switch or from
    // loading, does not add a second timer.
    if (g_top && !g_top->timer)
        g_top->timer = AddTimer(g_top, kRefreshTimer, 500);
}

void StopRefresh()
{
    if (g_top && g_top->timer) {
        RemoveTimer(g_top->timer);
        // Clearing the pointer lets StartRefresh add a timer again and keeps the destructor from
        // removing this one twice.
        g_top->timer = nullptr;
    }
}

int32_t IceTopWindow::WMTimer(TimerInfo*, _Action** actions, int32_t* count)
{
    if (!g_own || !g_camera)
        return 0;
    const int32_t before = *count;
    // The centre is moved before the repaint, so the picture is drawn for the boat's present
    // position.
    Recentre();
    g_camera->Repaint();
    g_camera->InvalidateThisWin();
    // Lights the bar from its first lamp up: level 3 sets 9212 to 9214 to 1 and the other seven to
    // 0. A level of 0 or less clears the bar, one of 10 or more fills it.
    for (int32_t i = 0; i < 10; ++i)
        AddAction(actions, count, DLLACTION_WIDGETSETTING, kFirstLamp + i, i < g_camera->level ? 1 : 0, 0, 0, 2);
    return *count - before;
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord*)
{
    const int32_t before = *count;
    // A repeated start event adds no actions and keeps the existing windows.
    if (g_top)
        return 0;
    const int32_t x = LowWord(a), y = HighWord(a);
    const int32_t w = LowWord(b), h = HighWord(b);
    g_top = new IceTopWindow(nullptr, "top", x, y, w, h, HostLayer(), 0);
    // Stays null when the host offers no such service; the sonar window is created all the same
    // and receives the null.
    ViewRenderer* renderer = nullptr;
    if (auto get = reinterpret_cast<DLLServiceViewRenderer>(HostServiceSlot(DLLSERVICE_VIEWRENDERER)))
        renderer = get();
    if (const auto d = ScaledElementRect(kSonar)) {
        g_sonar = new HFSonarWindow(g_top, x + d->x, y + d->y, d->width, d->height, HostLayer(), renderer);
        // Starts concealed so that the camera picture shows first, which matches switch position
        // 0.
        g_sonar->Conceal();
    }
    if (const auto d = ScaledElementRect(kPicture))
        g_camera = new IceCameraWindow(g_top, x + d->x, y + d->y, d->width, d->height, HostLayer());
    // The replies to 13734 and 534 come back through HandleActionReplies, which fills g_own and
    // the camera's terrain.
    AddAction(actions, count, 13734);
    AddAction(actions, count, 534);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, kModeSwitch, 0, 0, reinterpret_cast<intptr_t>(g_switchRegions), 0, 2);
    return *count - before;
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    // The low word of a is the widget id; for the mode switch b is the new position, and values
    // other than 0 and 1 change nothing.
    switch (LowWord(a)) {
    case 9210: AddAction(actions, count, DLLACTION_SHOWSTATION, 0, 0, 9080); break;
    case kModeSwitch:
        if (b == 0) {
            if (g_sonar)
                g_sonar->Conceal();
            if (g_camera)
                g_camera->Reveal();
            StartRefresh();
        } else if (b == 1) {
            if (g_sonar)
                g_sonar->Reveal();
            if (g_camera)
                g_camera->Conceal();
            // The tick serves only the camera and its lamps, so it is not needed while the sonar
            // picture shows; the lamps get no new settings until position 0 is chosen again.
            StopRefresh();
        }
        break;
    default: break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (g_top) {
        Recentre();
        g_top->Show();
        for (DLLBaseWindow* child : g_top->Children())
            child->loadMemObjects();
        StartRefresh();
    }
    // Passes the widget of button 9211 to group 81, this station's own button of the pair; skipped
    // when the definition is not found.
    if (const WidgetDefinition* own = GetWidgetDefinition(9211, 0, nullptr))
        AddAction(actions, count, DLLACTION_WIDGETSETTING, kGroup, reinterpret_cast<intptr_t>(own->widget));
    return *count - before;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    // g_top is hidden, not deleted, so the next load can show it again; OnExit does the deleting.
    HideStation(g_top, true);
    StopRefresh();
    return 0;
}

int32_t OnExit(_Action**, int32_t*)
{
    delete g_top;
    // Null again, g_top lets a later start event build the windows anew, and the cleared pointers
    // keep the handlers off the old ones.
    g_top = nullptr;
    g_camera = nullptr;
    g_sonar = nullptr;
    g_own = nullptr;
    return 0;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        const _Action& r = actions[i];
        // Replies are matched by action code, not by position; a terrain reply without a camera is
        // dropped, and a null array ends the loop at once.
        if (r.code == 13734)
            g_own = OwnShipReply(r);
        else if (r.code == 534 && g_camera)
            g_camera->terrain = reinterpret_cast<SolutionManagerInterface*>(r.data);
    }
}

void FinishLoadMemObjects() {}
