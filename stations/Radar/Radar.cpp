// Radar, the radar station (id 9120): the mast switch and its lights, the range and ring
// switches, the operator button, the scope and its read-outs, and the orders-menu entry that
// raises or lowers the mast. Its tables, the handlers it gives the frame and its saved block.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Radar/RadarSaved.h"
#include "stations/Radar/RadarSweepWindow.h"
#include "stations/frame/CrewSwitch.h"
#include "stations/frame/StationFrame.h"

namespace {

constexpr int32_t kRadarStationId = 9120;
constexpr int32_t kRadarOrder = 8104;
// The address matters as well as the text: the reply handler compares pointers to see whether the
// host replaced the name with a mast. Request and comparison must therefore use this same array.
constexpr const char kRadarMastName[] = "Varg Radar";

// The number of positions goes into two fields of the definition, so it is passed once here to
// keep them equal.
WidgetDefinition RadarSwitch(int32_t id, int32_t x, int32_t y, const char* bitmap, int32_t positions, int32_t tip)
{
    return {nullptr, id, x, y, 0, 0, positions, bitmap, tip, 9, 0, 0, positions, "SW17.WAV", 0, 0, {}};
}

WidgetDefinition g_radarWidgets[] = {
    RadarSwitch(13517, 60, 55, "RANGE_SCALE_x060y055.bmp", 6, 0),
    RadarSwitch(13523, 50, 155, "RANGE_RINGS_x050y155.bmp", 6, 0),
    RadarSwitch(13500, 65, 450, "RADAR_MAST_x065y450.bmp", 2, 351),
    {nullptr, 13529, 140, 430, 0, 2, 1, "GREEN_LT_x140y430.bmp", 0, 5, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13530, 80, 430, 0, 2, 1, "RED_LT_x080y430.bmp", 0, 5, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13515, 275, 435, 30, 92, 3, "READY_x275y435.bmp", 0, 24, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13501, 630, 445, 0, 2, 0, "MARK_x630y445.bmp", 0, 5, 0, 0, 0, "BTN2.wav", 0, 0, {}},
    {nullptr, 13509, 50, 250, 115, 35, 5, "ON_OFF_x050y250.bmp", 268, 8, 0, 0, 0, "SW3.wav", 0, 0, {}},
    {nullptr, 13513, 410, 490, 0, 0, 6, "000", 0, 1, 255, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13512, 545, 490, 0, 0, 6, "00000", 0, 1, 255, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13516, 390, 35, 260, 31, 2, "TITLE_CREW_x390y035.bmp", 269, 24, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13514, 331, 107, 291, 291, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
    HintArea(13535, 43, 33, 166, 48, 270, 0),
    HintArea(13531, 33, 133, 176, 148, 277, 0),
    HintArea(13534, 81, 409, 161, 424, 284, 0),
    HintArea(13538, 251, 413, 331, 428, 332, 0),
    HintArea(13537, 620, 426, 688, 441, 287, 0),
    HintArea(13532, 358, 464, 458, 479, 288, 0),
    HintArea(13533, 495, 464, 595, 479, 289, 0),
};

// The length of this table is written as a literal 5 in g_radarStation, unlike the widget count,
// which is computed. Adding or removing an entry means changing that number too.
IDDefinition g_radarIds[] = {
    {"DLLACTION_RADAR_MASTRAISETOGGLE", 13500, 13500, "Raise Radar Mast Toggle"},
    {"DLLACTION_RADAR_MARK", 13501, 13501, "Mark Radar Contact Button"},
    {"RADAR_BEARINGREADOUT", 13513, 13513, "Bearing ReadOut"},
    {"RADAR_RANGEREADOUT", 13512, 13512, "Range ReadOut"},
    {"RADAR_DISPLAY", 13514, 13514, "Radar Display"},
};

const StationConstants g_radarStation = {
    g_radarWidgets, static_cast<int32_t>(sizeof(g_radarWidgets) / sizeof(g_radarWidgets[0])), g_radarIds, 5, kRadarStationId, "radar", "radar.bmp",
};

DLLBaseWindow* g_radarTop = nullptr;
// Created by the start event and deleted by OnExit. Its config, mast and sweep arrive later
// through HandleActionReplies, so code that uses them has to allow for null.
RadarState* g_radar = nullptr;
// The cursor as it was at the first load, shown by every later load.
int32_t g_firstBearing = 0, g_firstRange = 0;
// Reset by OnExit, so the first load after a new start takes the cursor again.
bool g_firstTaken = false;

// Returns the new record so that callers can fill in further fields, or null when none could be
// appended. A caller that passed allocated memory in data must then free it itself, as
// RequestSweep and ReleaseSweep do.
_Action* AddRadar(_Action** actions, int32_t* count, int32_t code, int32_t target = 0, intptr_t value = 0, intptr_t data = 0)
{
    _Action* a = AppendAction(actions, count);
    if (a) {
        a->code = code;
        a->target = target;
        a->value = value;
        a->data = data;
    }
    return a;
}

_Action* AddRadarValue(_Action** actions, int32_t* count, int32_t target, intptr_t value)
{
    _Action* a = AddRadar(actions, count, DLLACTION_WIDGETSETTING, target, value);
    if (a)
        a->operation = 2;
    return a;
}

// Applies a setting at once through the host's service instead of queueing a record. The
// orders-menu callback needs this, as it has no action list to append to. Nothing happens if the
// service or the element is missing.
void ApplyRadarNow(int32_t id, int32_t code, int32_t operation, intptr_t value)
{
    auto apply = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
    WidgetDefinition* d = GetWidgetDefinition(id, 0, nullptr);
    if (!apply || !d)
        return;
    _Action a{};
    a.code = code;
    a.target = id;
    a.value = value;
    a.operation = operation;
    apply(d, &a);
}

// Gives 1 for a raised mast, 0 for a lowered one and 2 when no mast has been received. Callers
// treat 2 as unknown. Without a scope window the time passed to the mast is 0.0.
int32_t RadarMastState()
{
    return g_radar && g_radar->mast ? g_radar->mast->GetState(g_radar->window ? g_radar->window->Now() : 0.0, nullptr) : 2;
}

void UpdateCrewButton()
{
    // The settings come with the reply to request 250; until then the button is left as it is.
    if (!g_radar || !g_radar->config)
        return;
    const CrewSwitchRecords shown = CrewSwitchShown(g_radar->config, StationCrew::Radar, 13516);
    for (const _Action& a : {shown.enable, shown.frame})
        ApplyRadarNow(a.target, a.code, a.operation, a.value);
}

// A table of click zones (left, top, right, bottom, position) for a switch, freed with the reply.
void AddRadarZones(_Action** actions, int32_t* count, int32_t target, const int32_t (*zones)[5], int32_t n)
{
    // Five 32-bit numbers per zone: 40 bytes for the two mast zones, 120 for a six-position
    // switch. The copy is needed because the table is later freed as host memory, which the static
    // arrays in the start event are not.
    auto* table = static_cast<int32_t*>(HostAlloc(sizeof(int32_t) * 5 * static_cast<size_t>(n)));
    if (!table)
        return;
    std::memcpy(table, zones, sizeof(int32_t) * 5 * static_cast<size_t>(n));
    _Action* a = AddRadar(actions, count, DLLACTION_WIDGETSETTING, target);
    if (!a) {
        HostFree(table);
        return;
    }
    // From here the table travels with the record and is freed by FreeSettingPayload in
    // HandleActionReplies. That call names its targets, so another switch with zones must be added
    // to its list.
    a->pointer = reinterpret_cast<intptr_t>(table);
    a->count = n;
}

// The host reads both records through the shared header: a change of layout must show here.
static_assert(sizeof(RadarSweepRecord) == 12 && offsetof(RadarSweepRecord, beams) == 8);
static_assert(sizeof(SweepRemoveRecord) == 16 && offsetof(SweepRemoveRecord, handle) == 8);

// A value of -1 asks for the current range; the start event passes the saved range value instead.
// Callers must have g_radar set. The record is freed when its reply arrives, or right here if it
// could not be queued.
void RequestSweep(_Action** actions, int32_t* count, int32_t value)
{
    auto* r = static_cast<RadarSweepRecord*>(HostAlloc(sizeof(RadarSweepRecord)));
    if (!r)
        return;
    // Without a scope window the radius falls back to 145, which is half the scope element's 291
    // rounded down.
    const int32_t radius = g_radar->window ? g_radar->window->cx : 145;
    *r = RadarSweepRecord{RadarState::kMount, value == -1 ? g_radar->Range() : value, radius};
    if (!AddRadar(actions, count, 13502, 0, 0, reinterpret_cast<intptr_t>(r)))
        HostFree(r);
}

// Also without a sweep: the host ignores a release of nothing.
void ReleaseSweep(_Action** actions, int32_t* count)
{
    auto* r = static_cast<SweepRemoveRecord*>(HostAlloc(sizeof(SweepRemoveRecord)));
    if (!r)
        return;
    *r = SweepRemoveRecord{RadarState::kMount, 0, g_radar->sweep ? g_radar->sweep->rows : nullptr};
    if (!AddRadar(actions, count, 13504, 0, 0, reinterpret_cast<intptr_t>(r)))
        HostFree(r);
    // Cleared as soon as the release is queued, not when it is answered, so that a mark made in
    // between finds no contacts of the old sweep. The handle has already been copied into the
    // record.
    g_radar->sweep = nullptr;
}

void SetRadarSweep(RotatingDisplayReply* reply)
{
    g_radar->sweep = reply;
    // The window takes the sweep over only if its phosphor exists; otherwise the reply just stays
    // in g_radar->sweep.
    if (g_radar->window && g_radar->window->phosphor.Exists())
        g_radar->window->AdoptSweep();
}

// Sets the mast switch to the other position and leaves the order to the scope's timer.
void OrderMastChange()
{
    if (!g_radar)
        return;
    const int32_t state = RadarMastState();
    // State 1 moves the switch to 0 and state 0 moves it to 1. With no mast the switch stays put,
    // yet the toggle is still marked as pending below.
    if (state != 2)
        ApplyRadarNow(13500, DLLACTION_WIDGETSETTING, 0, state == 1 ? 0 : 1);
    if (g_radar->window)
        g_radar->window->switched = true;
    g_radar->togglePending = true;
}

const char* MastOrderLabel(int32_t, int32_t, int32_t, intptr_t)
{
    // The text matches what OrderMastChange would do now: number 15 while the mast is up, 16 while
    // it is down. Null is returned when there is no mast or no text service.
    const int32_t state = RadarMastState();
    auto sub = HostSubText();
    if (state == 2 || !sub)
        return nullptr;
    return sub(state == 1 ? 15 : 16);
}

void MastOrderAction(int32_t, int32_t, int32_t, intptr_t) { OrderMastChange(); }

void WriteRadarSave(StationSaveRecord* record)
{
    if (!record || !g_radar)
        return;
    RadarSaved s;
    // The range is saved as a value and as a switch index: the next start requests its sweep with
    // the value and sets the switch from the index.
    s.rangeValue = g_radar->Range();
    s.rangeIndex = g_radar->rangeIndex;
    s.ringIndex = g_radar->ringIndex;
    s.ringsShown = g_radar->ringsShown;
    s.lastReported = g_radar->lastReported;
    // Without a scope window the mast, sweep and cursor fields keep the defaults of RadarSaved.
    if (const RadarSweepWindow* w = g_radar->window) {
        s.lastMastUp = w->lastMastUp;
        s.sweepForced = w->sweepForced;
        s.cursorBearing = w->cursorBearing;
        s.cursorRange = w->cursorRange;
    }
    WriteSavedBlock(*record, WriteRadarBlock(s));
}

} // namespace

const StationConstants& GetStationConstants() { return g_radarStation; }

DLLBaseWindow* GetStationTopWindow() { return g_radarTop; }

int32_t GenerateActionsForDLLStartEvent(intptr_t, intptr_t, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    // The handlers here return how many records they added, not the total, hence the count on
    // entry.
    const int32_t before = *count;
    // A repeated start adds nothing and keeps the existing window and state.
    if (g_radarTop)
        return 0;
    g_radarTop = new DLLBaseWindow(nullptr, "top", 0, 0, 0, 0, HostLayer(), 0);
    g_radar = new RadarState;
    // The scope window exists only if its element has a rectangle, which is why the rest of the
    // code tests g_radar->window. It receives a reference to the state, so the state must be
    // created first.
    if (const auto d = ScaledElementRect(13514))
        g_radar->window = new RadarSweepWindow(g_radarTop, d->x, d->y, d->width, d->height, HostLayer(), *g_radar);
    RadarSaved restored;
    bool fromSave = false;
    if (saved && saved->stream) {
        fromSave = ReadRadarBlock(*saved->stream, restored);
        if (!fromSave)
            std::fprintf(stderr, "Radar: saved block refused, the defaults kept\n");
    }
    AddFontRequest(actions, count);
    AddRadar(actions, count, 15600, 0, 0, reinterpret_cast<intptr_t>(kRadarMastName));
    AddRadar(actions, count, 250);
    for (int32_t id : {13515, 13529, 13530})
        AddRadar(actions, count, DLLACTION_ENABLE, id, 0);
    AddRadar(actions, count, DLLACTION_ENABLE, 13501, 1);
    // The last number is the position chosen by a click in that rectangle. For the mast, a click
    // at x 60, y 20 gives 1 (raise), and one at y 60 gives 0 (lower).
    static const int32_t mastZones[2][5] = {{40, 39, 94, 74, 0}, {40, 0, 94, 39, 1}};
    // Positions go clockwise from the lower left: up the left column as 0, 1, 2, then down the
    // right as 3, 4, 5. A click at (20, 5) gives 2 and one at (80, 5) gives 3. The range switch
    // follows the same pattern.
    static const int32_t ringZones[6][5] = {{0, 28, 55, 45, 0}, {0, 13, 55, 27, 1}, {0, 0, 55, 12, 2},
                                            {55, 0, 114, 12, 3}, {55, 13, 114, 27, 4}, {55, 28, 114, 45, 5}};
    static const int32_t rangeZones[6][5] = {{0, 25, 44, 44, 0}, {0, 12, 44, 24, 1}, {0, 0, 44, 11, 2},
                                             {44, 0, 84, 11, 3}, {44, 12, 84, 24, 4}, {44, 26, 84, 44, 5}};
    AddRadarZones(actions, count, 13500, mastZones, 2);
    AddRadarZones(actions, count, 13523, ringZones, 6);
    AddRadarZones(actions, count, 13517, rangeZones, 6);
    if (fromSave) {
        g_radar->rangeIndex = restored.rangeIndex;
        g_radar->ringIndex = restored.ringIndex;
        g_radar->ringsShown = restored.ringsShown;
        g_radar->lastReported = restored.lastReported;
        if (RadarSweepWindow* w = g_radar->window) {
            w->lastMastUp = restored.lastMastUp;
            w->sweepForced = restored.sweepForced;
            w->cursorBearing = restored.cursorBearing;
            w->cursorRange = restored.cursorRange;
        }
        AddRadarValue(actions, count, 13517, g_radar->rangeIndex);
        AddRadarValue(actions, count, 13523, g_radar->ringIndex);
        // This switch is inverted: 0 stands for rings shown and 1 for rings hidden.
        AddRadarValue(actions, count, 13509, g_radar->ringsShown ? 0 : 1);
    }
    RequestSweep(actions, count, fromSave ? restored.rangeValue : -1);
    RegisterHostOrder(kRadarOrder, kRadarOrder, &MastOrderLabel, &MastOrderAction);
    return *count - before;
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    if (!g_radar)
        return 0;
    RadarSweepWindow* w = g_radar->window;
    // Read once before the switch, so the mast cases below decide on the same state.
    const int32_t mast = RadarMastState();
    switch (id) {
    case kHostMessage:
        if (message == kHostMessageSave)
            WriteRadarSave(SaveRequest(b));
        else if (message == 15629 && w) {
            RemoveTimer(w->refreshTimer);
            RemoveTimer(w->alwaysTimer);
            // Both pointers are cleared so that neither refers to a removed timer.
            w->refreshTimer = w->alwaysTimer = nullptr;
        } else if (message == 15638) {
            UpdateCrewButton();
        }
        break;
    case 13500:
        // With no mast known, the toggle is only marked as pending. Otherwise the switch must
        // differ from the mast: position 1 with the mast down raises it, position 0 with the mast
        // up lowers it. Position 1 with the mast already up changes nothing.
        if (mast == 2) {
            g_radar->togglePending = true;
        } else if (b == 1 && mast == 0) {
            AddRadarValue(actions, count, 13530, 1);
            AddRadarValue(actions, count, 13529, 0);
            g_radar->togglePending = true;
        } else if (b != 1 && mast == 1) {
            AddRadarValue(actions, count, 13529, 1);
            AddRadarValue(actions, count, 13530, 0);
            g_radar->togglePending = true;
        }
        break;
    case 13501:
        // Marking by hand works only while the crew is off and a sweep with contacts is present.
        if (w && !g_radar->CrewOn() && g_radar->sweep && g_radar->sweep->contacts) {
            // The factor turns yards into metres, so a cursor range of 10000 is searched at 9144.
            SensorContact* c = g_radar->sweep->contacts->FindBest(w->cursorBearing, w->cursorRange * 0.9144, 0, 0, 6, w->cursorRange / 5);
            if (c)
                AddRadar(actions, count, 13501, 0, RadarState::kMount, c->ContactId);
        }
        break;
    case 13506:
    case 13507:
        if (mast == 2) {
            // These two commands name the wanted state, 13506 for up and 13507 for down, and are
            // ignored if the mast is already there. They do not come from the mast switch, so the
            // switch has to be moved to match.
            g_radar->togglePending = true;
        } else if ((id == 13506 && mast == 0) || (id == 13507 && mast == 1)) {
            ApplyRadarNow(13500, DLLACTION_WIDGETSETTING, 0, id == 13506 ? 1 : 0);
            if (w)
                w->switched = true;
            g_radar->togglePending = true;
        }
        break;
    case 13509:
        g_radar->ringsShown = !g_radar->ringsShown;
        if (w)
            w->InvalidateThisWin();
        break;
    case 13516:
        PressCrewSwitch(g_radar->config, StationCrew::Radar, b != 1);
        // The button is drawn again from the settings after the press, so it shows what they now
        // hold.
        UpdateCrewButton();
        break;
    case 13517:
        if (b >= 0 && b <= 5) {
            // Order matters: the old sweep is released first, then the index is stored, and only
            // then is the new sweep requested, because -1 makes RequestSweep ask for
            // g_radar->Range(). Values outside 0 to 5 leave the sweep alone.
            ReleaseSweep(actions, count);
            g_radar->rangeIndex = static_cast<int32_t>(b);
            RequestSweep(actions, count, -1);
            if (w) {
                w->firstSweep = true;
                w->InvalidateThisWin();
            }
        }
        break;
    case 13523:
        if (b >= 0 && b <= 5) {
            // The rings need only a redraw; the sweep is kept.
            g_radar->ringIndex = static_cast<int32_t>(b);
            if (w)
                w->InvalidateThisWin();
        }
        break;
    default: break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (!g_radarTop || !g_radar)
        return 0;
    g_radarTop->Show();
    RadarSweepWindow* w = g_radar->window;
    if (w) {
        w->shown = true;
        w->loadMemObjects();
    }
    UpdateCrewButton();
    double moving = 0;
    const int32_t state = g_radar->mast ? g_radar->mast->GetState(w ? w->Now() : 0.0, &moving) : 2;
    // The sound starts only if the mast is in motion as the station opens and no handle is held,
    // so repeated loads do not stack sounds.
    if (state != 2 && moving > 0 && !g_radar->mastSound)
        if (auto play = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY)))
            g_radar->mastSound = play("RADAR_MAST_GO.wav", 1, 1, 1, nullptr, 0, 1);
    const bool up = state == 1;
    // Three records set both lights and the switch. Mast up: 13530 to 1, 13529 to 0, switch 13500
    // to 1. Otherwise: switch to 0, 13530 to 0, 13529 to 1. A missing mast is thus shown as
    // lowered.
    AddRadarValue(actions, count, up ? 13530 : 13500, up ? 1 : 0);
    AddRadarValue(actions, count, up ? 13529 : 13530, 0);
    AddRadarValue(actions, count, up ? 13500 : 13529, 1);
    if (!g_firstTaken && w) {
        g_firstBearing = w->cursorBearing;
        g_firstRange = w->cursorRange;
        g_firstTaken = true;
    }
    // These records carry the address of the number, not the number itself, so it must outlive
    // this call; that is why the first cursor is kept in globals. Their targets must stay off the
    // list given to FreeSettingPayload, since this is not host memory.
    for (auto [target, value] : {std::pair{13513, &g_firstBearing}, std::pair{13512, &g_firstRange}})
        if (_Action* r = AddRadar(actions, count, DLLACTION_WIDGETSETTING, target)) {
            r->operation = 2;
            r->pointer = reinterpret_cast<intptr_t>(value);
        }
    AddRadarValue(actions, count, 13517, g_radar->rangeIndex);
    AddRadarValue(actions, count, 13523, g_radar->ringIndex);
    AddRadarValue(actions, count, 13509, g_radar->ringsShown ? 0 : 1);
    return *count - before;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    if (!g_radarTop || !g_radar)
        return 0;
    g_radarTop->Hide();
    if (g_radar->window) {
        g_radar->window->shown = false;
        g_radar->window->unloadMemObjects();
    }
    if (g_radar->mastSound)
        if (auto release = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_RELEASE)))
            release(g_radar->mastSound);
    // Zero marks the sound as absent, which lets the next load start it again if the mast is still
    // moving.
    g_radar->mastSound = 0;
    return 0;
}

int32_t OnExit(_Action**, int32_t*)
{
    // The menu entry is withdrawn first, while the state its callbacks read still exists.
    if (auto unreg = reinterpret_cast<DLLServiceUnregisterName>(HostServiceSlot(DLLSERVICE_UNREGISTERNAME)))
        unreg(0, kRadarOrder);
    // The window goes before the state, because the scope window under it was given a reference to
    // *g_radar.
    delete g_radarTop;
    g_radarTop = nullptr;
    delete g_radar;
    g_radar = nullptr;
    g_firstTaken = false;
    return 0;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    // Without state the loop does not run, so replies that come after OnExit are ignored.
    for (int32_t i = 0; actions && g_radar && i < count; ++i) {
        _Action& r = actions[i];
        switch (r.code) {
        case 250: g_radar->config = reinterpret_cast<GameSettingsInterface*>(r.data); break;
        case 15600:
            // A host that does not know the request leaves the name in place: no mast then.
            if (r.data != reinterpret_cast<intptr_t>(kRadarMastName))
                g_radar->mast = reinterpret_cast<OwnShipMastInterface*>(r.data);
            break;
        case 13502:
            // The sweep comes back in value, while data still holds the request record allocated
            // by RequestSweep. That record is freed here and its field zeroed, so the freed
            // address is not left in the reply.
            SetRadarSweep(reinterpret_cast<RotatingDisplayReply*>(r.value));
            HostFree(reinterpret_cast<void*>(r.data));
            r.data = 0;
            break;
        case 13504:
            HostFree(reinterpret_cast<void*>(r.data));
            r.data = 0;
            break;
        case DLLACTION_WIDGETSETTING:
            // Only the three switches with click zones are listed, as theirs are the settings that
            // carry a table from AddRadarZones.
            FreeSettingPayload(r, {13500, 13517, 13523});
            break;
        default: break;
        }
    }
}

void FinishLoadMemObjects() {}
