// Periscope, the periscope station (id 9080): raises and lowers the periscope, looks round the
// world through it, zooms, marks the ship on the line of sight, photographs it for the
// stadimeter and lights the ESM bar. Its tables, the handlers it gives the frame and its saved block.
#include <cmath>
#include <cstdio>
#include <vector>

#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "stations/Periscope/PeriscopeSaved.h"
#include "stations/Periscope/PeriscopeWindows.h"
#include "stations/frame/StationFrame.h"

namespace {

// Declares the station's widget and command tables and answers the host's start, load, message,
// reply and exit calls. Start stores the window geometry and any saved block, then queues requests
// whose replies supply the own ship, the ESM display and the mast. Load builds the windows on its
// first run and applies the saved sight once. Both sides meet in the shared PeriscopeState: the
// handlers fill it, and the windows and the raise order read it. Start has to run before load,
// which takes the geometry and restored values from it.
constexpr int32_t kView = 13800, kElevationWheel = 13817, kZoomWheel = 13818, kModeSwitch = 13811, kRaiseSwitch = 13812;
constexpr int32_t kStationGroup = 13816, kOrderEntry = 8103;
const char kPressed[] = "BTN_DP5.WAV", kSwitchSound[] = "BTN_DP6.WAV", kStationSound[] = "BTN_DP7.WAV";
// The address matters as well as the text: the 15600 request carries this pointer as its data, and
// the reply handler compares against it to tell an unanswered request from a mast.
const char kMastName[] = "Varg Periscope";

// The group row in g_widgets points here and holds 3, the length of this array, so a new member
// changes both places.
int32_t g_stationMembers[] = {13809, 13806, 13825};
char g_bearingText[8] = "";

// Fills the fields that differ between rows and leaves the others zero. The bitmap slot doubles as
// the text slot: element 13824 passes g_bearingText there.
WidgetDefinition Element(int32_t id, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, const char* bitmap,
                         int32_t tip = 0, const char* sound = nullptr, uint32_t colour = 0)
{
    return {nullptr, id, x, y, w, h, style, bitmap, tip, type, colour, 0, 0, sound, 0, 0, {}};
}

// The ESM lamps form one column at x 220, so only height and vertical place vary. Their ids must
// stay consecutive from 13826, because UpdateEsmBar addresses a lamp as first id plus index; since
// y falls as the id rises, the bar fills upwards.
WidgetDefinition Lamp(int32_t id, int32_t y, int32_t h, const char* bitmap) { return Element(id, 24, 220, y, 15, h, 2, bitmap); }

WidgetDefinition Switch(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* bitmap, int32_t tip)
{
    WidgetDefinition d = Element(id, 9, x, y, w, h, 3, bitmap, tip, kSwitchSound);
    d.parameter = 2; // positions
    return d;
}

// The rows of the view and the two wheels also give BuildWindows the rectangles of its child
// windows, and a wheel row's bitmap name becomes the wheel's picture strip. Moving such a row
// moves the window with it.
WidgetDefinition g_widgets[] = {
    Element(13801, 5, 5, 375, 0, 2, 0, "X005Y375.bmp", 206),
    Element(13802, 5, 725, 375, 0, 2, 0, "X725Y375.bmp", 205),
    Element(kElevationWheel, 17, 50, 205, 90, 180, 0, "X050Y205.bmp", 353),
    Element(13805, 8, 615, 465, 55, 55, 4, "X615Y465.bmp", 0, kPressed),
    Element(13814, 8, 130, 465, 55, 55, 4, "X130Y465.bmp", 0, kPressed),
    Element(kZoomWheel, 17, 660, 205, 90, 180, 0, "X660Y205.bmp", 354),
    Element(13806, 5, 480, 490, 0, 2, 1, "X480Y490.bmp", 211, kStationSound),
    Element(13809, 5, 395, 490, 0, 2, 1, "X395Y490.bmp", 212, kStationSound),
    Element(13825, 5, 245, 490, 0, 2, 1, "X245Y490.bmp", 213, kStationSound),
    {g_stationMembers, kStationGroup, 3, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}},
    Switch(kModeSwitch, 435, 80, 120, 95, "X435Y080.bmp", 355),
    Switch(kRaiseSwitch, 220, 90, 110, 85, "X220Y090.bmp", 356),
    Element(kView, 17, 249, 277, 304, 206, 0, nullptr),
    Element(13822, 24, 230, 60, 30, 30, 2, "X230Y060.bmp"),
    Element(13823, 24, 320, 60, 25, 30, 2, "X320Y060.bmp"),
    Element(13824, 1, 400, 235, 76, 24, 6, g_bearingText, 0, nullptr, 0x0000FF),
    Lamp(13826, 465, 20, "X220Y465.bmp"),
    Lamp(13827, 445, 15, "X220Y445.bmp"),
    Lamp(13828, 425, 15, "X220Y425.bmp"),
    Lamp(13829, 405, 15, "X220Y405.bmp"),
    Lamp(13830, 380, 20, "X220Y380.bmp"),
    Lamp(13831, 360, 15, "X220Y360.bmp"),
    Lamp(13832, 340, 15, "X220Y340.bmp"),
    Lamp(13833, 320, 15, "X220Y320.bmp"),
    Lamp(13834, 295, 20, "X220Y295.bmp"),
    Lamp(13835, 275, 15, "X220Y275.bmp"),
    HintArea(13836, 340, 5, 470, 25, 13),
    HintArea(28500, 360, 9, 442, 23, 320),
    HintArea(28510, 353, 211, 445, 226, 323),
    HintArea(28505, 138, 247, 153, 347, 326),
    HintArea(28506, 647, 247, 662, 347, 327),
    HintArea(28507, 199, 258, 214, 501, 328),
    HintArea(28508, 130, 448, 184, 463, 329),
    HintArea(28509, 616, 448, 670, 463, 330),
};

IDDefinition g_ids[] = {
    {"DLLACTION_SCOPE_PANLEFT", 13801, 13801, "Pan Periscope Left"},
    {"DLLACTION_SCOPE_PANDOWN", 13804, 13804, "Pan Periscope Down"},
    {"DLLACTION_SCOPE_PANUP", 13803, 13803, "Pan Periscope Up"},
    {"DLLACTION_SCOPE_PANRIGHT", 13802, 13802, "Pan Periscope Right"},
    {"DLLACTION_SCOPE_MARK", 13805, 13805, "Mark Periscope Contact"},
    {"DLLACTION_SCOPE_TAKEPHOTO", 13814, 13814, "Take Photograph"},
    {"DLLACTION_SCOPE_ZOOMIN", 13807, 13807, "Zoom In"},
    {"DLLACTION_SCOPE_ZOOMOUT", 13808, 13808, "Zoom Out"},
    {"DLLACTION_SCOPE_GOTOSTADIMETER", 13806, 13806, "Select Stadimeter Screen"},
};

const StationConstants g_station = StationTable(g_widgets, g_ids, kPeriscopeStationId, "periscope", "scoperev.bmp");

// The click regions of the two switches: left, top, right, bottom, frame.
int32_t g_modeRegions[] = {0, 0, 119, 50, 0, 0, 51, 119, 119, 2};
int32_t g_raiseRegions[] = {0, 0, 99, 45, 0, 0, 46, 99, 109, 2};

// Created by the first load and kept until OnExit, so it is null before that load and handlers
// have to test it.
PeriscopeWindow* g_top = nullptr;
// Host memory lent out with the 11201 request. The matching reply frees it, or OnExit does if none
// came.
SweepRequestRecord* g_request = nullptr;
// Allocated at the first mark, refilled at each later one and freed in OnExit.
ContactQuery* g_query = nullptr;
bool g_started = false;
// True from a start with a saved stream until the first load that has a view; this keeps later
// loads from undoing what the crew has changed since.
bool g_restorePending = false;
int32_t g_stationX = 0, g_stationY = 0, g_stationW = 800, g_stationH = 550;
PeriscopeSaved g_restored;

PeriscopeState& S() { return ThePeriscope(); }

// Looks the services up again at start, at each host message and at each load. A slot may come
// back null, which is why callers test a pointer before using it.
void BindHost()
{
    PeriscopeHost& h = S().host;
    h.setWidget = &SetWidgetNow;
    h.soundPlay = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY));
    h.soundStop = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_STOP));
    h.soundStart = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_START));
    h.soundRelease = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_RELEASE));
    h.soundVolume = reinterpret_cast<DLLServiceSoundVolume>(HostServiceSlot(DLLSERVICE_SOUND_VOLUME));
    h.crewVoice = reinterpret_cast<DLLServiceCrewVoice>(HostServiceSlot(DLLSERVICE_CREWVOICE));
    h.sendActions = HostSendActions();
}

// The orders-menu entry: raise or lower by the mast's state.
const char* ScopeOrderLabel(int32_t, int32_t, int32_t, intptr_t)
{
    // Without a mast the state becomes -1, which, like damaged (2), gives no label.
    const int32_t state = S().mast ? S().MastState() : -1;
    DLLServiceSubText text = HostSubText();
    if (!text || (state != 0 && state != 1))
        return nullptr;
    return text(state == 1 ? 17 : 18);
}

void ScopeOrderAction(int32_t, int32_t, int32_t, intptr_t)
{
    if (!S().mast)
        return;
    // The position asked for is the opposite of the present state: a raised mast (1) gives 1, the
    // lower order, and a lowered one (0) gives 0, the raise order. A damaged mast also gives 0,
    // and RaiseLower then refuses it.
    const int32_t state = S().MastState();
    S().RaiseLower(state == 1 ? 1 : 0, true, g_top);
}

// Answers false without a view or at a limit, and ThumbWheel then leaves its frame where it is.
bool ElevationWheelStep(intptr_t, int32_t step) { return S().view && S().view->sight.ElevationStep(step); }

bool ZoomWheelStep(intptr_t, int32_t step)
{
    // A refused step returns before the redraw, since the field of view has not changed.
    if (!S().view || !S().view->sight.ZoomStep(step))
        return false;
    S().view->InvalidateThisWin();
    return true;
}

// Creates the view and the wheels as children of g_top, which must exist already. Each is placed
// at the top window's origin plus its element's scaled rectangle, and an element without a
// rectangle gets no window.
void BuildWindows()
{
    // Stays null when the host lacks the service; the view then skips its rendering, backdrop and
    // photographs.
    ViewRenderer* renderer = nullptr;
    if (auto get = reinterpret_cast<DLLServiceViewRenderer>(HostServiceSlot(DLLSERVICE_VIEWRENDERER)))
        renderer = get();
    const auto v = ScaledElementRect(kView);
    const WidgetDefinition* e = GetWidgetDefinition(kElevationWheel, 0, nullptr);
    const WidgetDefinition* z = GetWidgetDefinition(kZoomWheel, 0, nullptr);
    const auto er = ScaledElementRect(kElevationWheel);
    const auto zr = ScaledElementRect(kZoomWheel);
    if (v) {
        S().view = new PeriscopeView(g_top, g_top->x + v->x, g_top->y + v->y, v->width, v->height, HostLayer(), renderer);
        // The mast reply may have arrived before this window existed, and that handler can only
        // pass the mast to an existing view.
        S().view->mast = S().mast;
    }
    // The 15 frames must agree with the 0 to 14 range the saved-block reader accepts for a wheel.
    if (e && er)
        g_top->elevationWheel = new ThumbWheel(g_top, "elevation", g_top->x + er->x, g_top->y + er->y, er->width, er->height, HostLayer(),
                                               15, e->text, &ElevationWheelStep);
    if (z && zr)
        g_top->zoomWheel = new ThumbWheel(g_top, "zoom", g_top->x + zr->x, g_top->y + zr->y, zr->width, zr->height, HostLayer(), 15,
                                          z->text, &ZoomWheelStep);
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

// Appends the start requests and settings and answers how many records it added. A repeated start
// adds nothing until OnExit has run.
int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    if (g_started)
        return 0;
    g_started = true;
    // The reset must precede BindHost, because the service pointers live in this same state and
    // would be wiped.
    S() = PeriscopeState{};
    BindHost();
    // Each argument packs two 16-bit values: x and y in a, width and height in b. They are kept
    // because the window is only built at load.
    g_stationX = LowWord(a), g_stationY = HighWord(a);
    g_stationW = LowWord(b), g_stationH = HighWord(b);
    g_restorePending = false;
    // The defaults go in first, so without a saved stream the sweep request below uses 360.
    g_restored = PeriscopeSaved{};
    if (saved && saved->stream) {
        ReadPeriscopeBlock(*saved->stream, g_restored);
        // Set even when the block ended early: the fields read so far are good, and the missing
        // ones hold their defaults.
        g_restorePending = true;
    }
    AddAction(actions, count, 13734);
    g_request = static_cast<SweepRequestRecord*>(HostAlloc(sizeof(SweepRequestRecord)));
    if (g_request) {
        *g_request = SweepRequestRecord{9, g_restored.sweepId, 0.25, 30.0};
        AddAction(actions, count, 11201, 0, 0, reinterpret_cast<intptr_t>(g_request));
    }
    AddAction(actions, count, 15600, 0, 0, reinterpret_cast<intptr_t>(kMastName));
    AddAction(actions, count, DLLACTION_WIDGETSETTING, kModeSwitch, 0, 0, reinterpret_cast<intptr_t>(g_modeRegions), 0, 2);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, kRaiseSwitch, 0, 0, reinterpret_cast<intptr_t>(g_raiseRegions), 0, 2);
    // Position 1 is the lowered one. The load handler changes it to 0 when a restored game has the
    // mast up.
    AddAction(actions, count, DLLACTION_WIDGETSETTING, kRaiseSwitch, 1);
    // The host now holds two function pointers into this station, which OnExit has to withdraw.
    RegisterHostOrder(kOrderEntry, kOrderEntry, &ScopeOrderLabel, &ScopeOrderAction);
    return *count - before;
}

// The low word of a names the element or message source and the high word the message, while b
// carries the switch position or the save request.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    BindHost();
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    PeriscopeView* view = S().view;
    switch (id) {
    case kHostMessage:
        if (message == kHostMessageSave) {
            if (StationSaveRecord* record = SaveRequest(b)) {
                PeriscopeSaved s;
                // Before the ESM reply arrives there is no sweep to save, so the default 360 is
                // written.
                s.sweepId = S().esm ? S().esm->sweepId : 360;
                s.hasView = view != nullptr;
                if (view) {
                    s.viewMode = view->viewMode;
                    s.heading = view->sight.heading;
                    s.bearing = view->sight.bearing;
                    s.elevation = view->sight.elevation;
                    s.fieldOfView = view->sight.fieldOfView;
                    s.zoomFrame = g_top && g_top->zoomWheel ? g_top->zoomWheel->frame : 0;
                    s.elevationFrame = g_top && g_top->elevationWheel ? g_top->elevationWheel->frame : 0;
                }
                WriteSavedBlock(*record, WritePeriscopeBlock(s));
            }
        }
        break;
    case 13801:
    case 13802:
        if (view)
            view->PanBy(id == 13801 ? 5 : -5);
        break;
    case 13805:
        if (view) {
            // One query record serves all marks. It carries the true bearing, so the search does
            // not depend on the own ship's course.
            if (!g_query)
                g_query = static_cast<ContactQuery*>(HostAlloc(sizeof(ContactQuery)));
            if (g_query) {
                *g_query = ContactQuery{0, view->sight.TrueBearing(), 0, {}};
                AddAction(actions, count, 13910, 0, 0, reinterpret_cast<intptr_t>(g_query));
            }
            // Sent even when no query could be allocated, so the button's value goes back to 0
            // either way.
            AddAction(actions, count, DLLACTION_WIDGETSETTING, 13805, 0, 0, 0, 2);
        }
        break;
    case 13806: AddAction(actions, count, DLLACTION_SHOWSTATION, 0, 0, 9070); break;
    case 13825: AddAction(actions, count, DLLACTION_SHOWSTATION, 0, 0, 9200); break;
    case kModeSwitch:
        // Any nonzero position is stored as 1; RenderStep reads the mode at its next run.
        if (view)
            view->viewMode = b != 0 ? 1 : 0;
        break;
    // The switch itself sent this message, so its picture is not set again; the 13813 command
    // below passes true because the switch has to follow it.
    case kRaiseSwitch: S().RaiseLower(b != 0 ? 1 : 0, false, g_top); break;
    case 13813: S().RaiseLower(1, true, g_top); break;
    case 13814:
        if (view) {
            view->TakePhoto();
            AddAction(actions, count, DLLACTION_WIDGETSETTING, 13814, 0, 0, 0, 2);
        }
        break;
    default: break;
    }
    return *count - before;
}

// Shows the station, building its windows the first time, then loads the children and applies a
// pending restore.
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    BindHost();
    if (!g_top) {
        g_top = new PeriscopeWindow(g_stationX, g_stationY, g_stationW, g_stationH, HostLayer());
        BuildWindows();
    }
    g_top->Show();
    // Must run before the restore: loading the view sets its heading from the own ship, which
    // would overwrite the saved one.
    for (DLLBaseWindow* child : g_top->Children())
        child->loadMemObjects();
    if (g_restorePending && S().view) {
        const PeriscopeSaved& r = g_restored;
        ScopeSight& sight = S().view->sight;
        S().view->viewMode = r.viewMode;
        // The -1 mark means the block held no usable heading. Comparing exactly works because the
        // reader assigns that very constant, and a valid heading starts at 0.
        if (r.heading != -1.0)
            sight.heading = r.heading;
        if (r.bearing != -1.0)
            sight.bearing = r.bearing;
        if (r.elevation != -1.0)
            sight.elevation = r.elevation;
        if (r.fieldOfView != -1.0)
            sight.fieldOfView = r.fieldOfView;
        if (g_top->zoomWheel)
            g_top->zoomWheel->frame = r.zoomFrame;
        if (g_top->elevationWheel)
            g_top->elevationWheel->frame = r.elevationFrame;
        g_restorePending = false;
        if (S().view->viewMode)
            AddAction(actions, count, DLLACTION_WIDGETSETTING, kModeSwitch, 1);
        // Start put the switch at 1, lowered, so only a raised mast needs a correction here.
        if (S().mast && S().MastState() == 1)
            AddAction(actions, count, DLLACTION_WIDGETSETTING, kRaiseSwitch, 0);
    }
    // Hands the group the widget pointer of button 13809, one of its three members.
    if (const WidgetDefinition* own = GetWidgetDefinition(13809, 0, nullptr))
        AddAction(actions, count, DLLACTION_WIDGETSETTING, kStationGroup, reinterpret_cast<intptr_t>(own->widget));
    // Comes last so that the read-out is worked out from the restored heading and bearing.
    S().ShowBearing();
    return *count - before;
}

void FinishLoadMemObjects()
{
    // The pan buttons repeat while held.
    for (int32_t id : {13801, 13802})
        SetWidgetNow(id, 11, 0, 50, 0);
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    return HideStation(g_top);
}

int32_t OnExit(_Action**, int32_t*)
{
    // Unregistered first, so the host's menu no longer refers to the callbacks once the state
    // behind them is gone.
    if (auto unreg = reinterpret_cast<DLLServiceUnregisterName>(HostServiceSlot(DLLSERVICE_UNREGISTERNAME)))
        unreg(0, kOrderEntry);
    // Has to happen before the state is reset: the window's destructor releases the raise sound
    // through the service pointer and handle stored there.
    delete g_top;
    g_top = nullptr;
    HostFree(g_request);
    g_request = nullptr;
    HostFree(g_query);
    g_query = nullptr;
    S() = PeriscopeState{};
    // Lets a later start run in full again.
    g_started = false;
    return 0;
}

// Takes the host's answers to the start requests, matched by action code. A null array is treated
// as having no replies.
void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        _Action& r = actions[i];
        switch (r.code) {
        case 13734: S().own = OwnShipReply(r); break;
        case 11201:
            S().esm = reinterpret_cast<PassiveDisplayReply*>(r.value);
            // Only the station's own request is freed, and clearing g_request keeps OnExit from
            // freeing it a second time.
            if (reinterpret_cast<SweepRequestRecord*>(r.data) == g_request) {
                HostFree(g_request);
                g_request = nullptr;
            }
            // Cleared so that the reply record does not keep pointing at freed memory.
            r.data = 0;
            break;
        case 15600: {
            // A host that does not know the action leaves the name where the mast would be.
            auto* mast = r.data == reinterpret_cast<intptr_t>(kMastName) ? nullptr : reinterpret_cast<OwnShipMastInterface*>(r.data);
            S().mast = mast;
            if (S().view)
                S().view->mast = mast;
            // The radio station receives only at this depth or shallower.
            if (mast && S().own) {
                double x = 0, y = 0, z = 0;
                mast->GetMounting(&x, &y, &z);
                const OwnShipInterface& own = *S().own;
                // Without an object record the hull height counts as 0.
                const double hull = own.ObjectRec ? own.ObjectRec->heightAboveWater : 0.0;
                // The sum is scaled by 3.2808 in all and truncated: a mast length of 10, hull
                // height of 4 and mounting height of 2 make 16, then 52.49, stored as 52.
                S().own->PeriscopeDepth = static_cast<int32_t>((mast->GetLength() + hull + z) * 1.0936 * 3);
            }
            break;
        }
        default: break;
        }
    }
}
