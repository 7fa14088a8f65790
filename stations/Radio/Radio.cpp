// Radio, the radio room (id 9110): the radio traffic through the radio mast or the float wire,
// the ESM bearing display with its intensity meter, the ESM and radio mast toggles, the float-wire
// switch and the orders-menu entries of both masts. Its tables, the handlers it gives the frame
// and its saved record.
#include <cstdio>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Radio/EsmDisplayWindow.h"
#include "stations/Radio/RadioSaved.h"
#include "stations/frame/StationFrame.h"

namespace {

// Connects the radio room's window to the host through lists of actions. The start event builds
// the windows, restores a saved record and asks for the sensor view, the database, the traffic and
// three masts; HandleActionReplies then stores the answers in the ESM window, and the load event
// needs them there to set the switches. Clicks, orders-menu entries and outside orders mostly just
// set request flags, which the window's timer turns into mast orders. The exit event takes the
// menu callbacks back and deletes the windows.
constexpr int32_t kRadioStationId = 9110;
constexpr int32_t kEsmOrder = 8101, kRadioOrder = 8102;

WidgetDefinition RadioText(int32_t id, int32_t x, int32_t y, const char* text)
{
    return {nullptr, id, x, y, 0, 0, 6, text, 0, 1, 0x00FF00, 0, 0, nullptr, 0, 0, {}};
}

// The rows for 13616 and 13607 have no picture. They reserve the places where the start event puts
// the ESM display and the intensity meter, so moving or resizing those two windows is done here.
WidgetDefinition g_radioWidgets[] = {
    RadioText(13603, 483, 380, "0"),
    RadioText(13622, 604, 489, "---"),
    RadioText(13651, 703, 77, "0"),
    {nullptr, 13650, 540, 60, 180, 180, 3, "FLT_WIRE_x540y060.bmp", 137, 9, 0, 0, 3, "SWO_dialsnd.WAV", 0, 0, {}},
    {nullptr, 13641, 620, 340, 125, 100, 5, "ESM_MAST_x620y340.bmp", 138, 8, 0, 0, 0, "SWO_flpswtch.WAV", 0, 0, {}},
    {nullptr, 13640, 600, 170, 120, 95, 5, "RADIO_MAST_x600y170.bmp", 139, 8, 0, 0, 0, "SWO_flpswtch.WAV", 0, 0, {}},
    {nullptr, 13601, 540, 370, 0, 2, 0, "MARK_x540y370.bmp", 0, 5, 0, 0, 0, "SWO_LITBTN.WAV", 0, 0, {}},
    {nullptr, 13644, 410, 135, 0, 2, 1, "READY_x410y135.bmp", 141, 5, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13611, 50, 45, 271, 192, 1, nullptr, 0, 21, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13607, 100, 300, 50, 235, 0, nullptr, 142, 17, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13616, 252, 345, 133, 133, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
    HintArea(13608, 360, 15, 455, 25, 285),
    HintArea(13609, 560, 465, 650, 475, 279),
    HintArea(13610, 450, 360, 515, 370, 277),
    HintArea(13611, 550, 350, 590, 360, 498),
    HintArea(13612, 385, 110, 475, 120, 510),
    HintArea(13613, 615, 330, 725, 340, 281),
    HintArea(13614, 580, 145, 720, 155, 287),
    HintArea(13615, 570, 40, 746, 50, 290),
    HintArea(13616, 745, 80, 765, 90, 511),
};

IDDefinition g_radioIds[] = {
    {"DLLACTION_RADIO_TEXTBOX", 13611, 13611, "Radio Intelligence TextBox"},
};

// The widget count follows its table by itself, but the 1 beside g_radioIds must be changed by
// hand when that table grows.
const StationConstants g_radioStation = {
    g_radioWidgets, static_cast<int32_t>(sizeof(g_radioWidgets) / sizeof(g_radioWidgets[0])), g_radioIds, 1, kRadioStationId, "radio", "RADIO_ESM.bmp",
};

// A non-null value marks the station as started and blocks a second start.
DLLBaseWindow* g_radioTop = nullptr;
// Stays null when the layout has no rectangle for 13616, which is why the handlers below test it
// before use.
EsmDisplayWindow* g_esm = nullptr;
// Kept so the record can be freed exactly once, either when its reply comes back or at exit.
SweepRequestRecord* g_esmRequest = nullptr;
// The mast replies share one code, so their place in the sequence is what tells them apart.
int32_t g_mastReplies = 0;
// The order must match the slots in HandleActionReplies. The addresses matter too, as they are
// compared with the replies to see whether a request was answered.
const char* const kRadioMastNames[3] = {"K7V ESM", "K7V Radio", "K7V Float Wire"};

// Returns null when no action could be appended. A caller that hands over memory through data must
// check this and free the memory itself.
_Action* AddRadio(_Action** actions, int32_t* count, int32_t code, int32_t target = 0, intptr_t value = 0, intptr_t data = 0)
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

// Click regions of a switch or toggle (left, top, right, bottom, frame), freed with the reply.
void AddRadioRegions(_Action** actions, int32_t* count, int32_t target, int32_t kind, const int32_t (*regions)[5], int32_t n)
{
    // The regions are copied to the host's heap because the reply handler frees this pointer; the
    // callers' tables are static and must not be freed.
    auto* table = static_cast<int32_t*>(HostAlloc(sizeof(int32_t) * 5 * static_cast<size_t>(n)));
    if (!table)
        return;
    std::memcpy(table, regions, sizeof(int32_t) * 5 * static_cast<size_t>(n));
    _Action* a = AddRadio(actions, count, DLLACTION_WIDGETSETTING, target);
    // With no action there will be no reply to release the copy, so it is freed here.
    if (!a) {
        HostFree(table);
        return;
    }
    a->operation = kind;
    a->pointer = reinterpret_cast<intptr_t>(table);
    a->count = n;
}

// Sets a toggle's picture at once through the host's service. The menu callbacks and
// OrderFromElsewhere have no action list to append to, so they cannot change it the way the load
// event does. Does nothing when the service or the widget is missing.
void ApplyRadioNow(int32_t id, int32_t value)
{
    auto apply = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
    WidgetDefinition* d = GetWidgetDefinition(id, 0, nullptr);
    if (!apply || !d)
        return;
    // Zeroed so the unused fields hold no leftovers; it lives on the stack and is gone after the
    // call.
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = id;
    a.operation = 2;
    a.value = value;
    apply(d, &a);
}

// Picks the menu text from the mast's present state, so the entry changes when the mast does. A
// state other than 0 or 1, such as a damaged mast's 2, gives null.
const char* RadioOrderLabel(int32_t code, int32_t, int32_t, intptr_t)
{
    auto sub = HostSubText();
    if (!g_esm || !sub || (code != kEsmOrder && code != kRadioOrder))
        return nullptr;
    const int32_t state = g_esm->MastState(code == kEsmOrder ? g_esm->esmMast : g_esm->radioMast);
    if (state != 0 && state != 1)
        return nullptr;
    if (code == kEsmOrder)
        return sub(state == 1 ? 24 : 25);
    return sub(state == 1 ? 22 : 23);
}

// Asks for the mast to be switched over. The flag holds no direction, so the same entry serves for
// raising and lowering.
void RadioOrderAction(int32_t code, int32_t, int32_t, intptr_t)
{
    if (!g_esm || (code != kEsmOrder && code != kRadioOrder))
        return;
    const bool esm = code == kEsmOrder;
    (esm ? g_esm->esmRequest : g_esm->radioRequest) = true;
    // Shows the position the mast is about to take: from state 1 the toggle goes to 0, from state
    // 0 to 1. While the window is inactive nothing is drawn, and the load event sets the toggle
    // from the mast later.
    if (g_esm->active)
        ApplyRadioNow(esm ? 13641 : 13640, g_esm->MastState(esm ? g_esm->esmMast : g_esm->radioMast) != 1 ? 1 : 0);
}

void WriteRadioSave(StationSaveRecord* record)
{
    if (!record || !g_esm)
        return;
    RadioSaved s;
    // Without a sensor view the same 360 is saved that a fresh start asks for.
    s.sweepParameter = g_esm->view ? g_esm->view->sweepId : 360;
    s.cursor = g_esm->cursor;
    s.contactNumber = g_esm->contactNumber;
    s.contactLetter = g_esm->contactLetter;
    s.readyPending = g_esm->readyPending;
    // Decides on restore whether the number of shown messages is kept.
    s.radioMastDown = g_esm->MastState(g_esm->radioMast) == 0;
    s.shown = g_esm->shown;
    s.wireState = g_esm->wireState;
    s.wireMotion = g_esm->wireMotion;
    WriteSavedBlock(*record, WriteRadioRecord(s));
}

// A raise or lower order from elsewhere, carried out only when the mast is the other way.
void OrderFromElsewhere(bool esm, int32_t wantedFrom, int32_t shown)
{
    // This test is needed because the request is a plain switch-over: a raise order for a raised
    // mast would otherwise lower it.
    if (!g_esm || g_esm->MastState(esm ? g_esm->esmMast : g_esm->radioMast) != wantedFrom)
        return;
    ApplyRadioNow(esm ? 13641 : 13640, shown);
    (esm ? g_esm->esmRequest : g_esm->radioRequest) = true;
}

} // namespace

const StationConstants& GetStationConstants() { return g_radioStation; }

DLLBaseWindow* GetStationTopWindow() { return g_radioTop; }

// Builds the station and returns how many actions it appended. The requests have to go out before
// the load event, which reads the wire's extension through the mast pointer their replies deliver.
int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    // A second start would overwrite the globals and lose the windows that already exist.
    if (g_radioTop)
        return 0;
    g_esmRequest = static_cast<SweepRequestRecord*>(HostAlloc(sizeof(SweepRequestRecord)));
    g_radioTop = NewTopWindow(a, b);
    if (const auto d = ScaledElementRect(13616))
        g_esm = new EsmDisplayWindow(g_radioTop, "RadarSweep", d->x, d->y, d->width, d->height, HostLayer());
    // The meter is placed beside the display as a child of the same top window, and the ESM window
    // just keeps a pointer to it.
    if (const auto d = ScaledElementRect(13607); d && g_esm)
        g_esm->meter = new IntensityMeter(g_radioTop, "intensitymeter", d->x, d->y, d->width, d->height, false, 9, HostLayer());
    if (g_esm) {
        g_esm->inner = 0;
        // Integer division: a height of 133 gives a radius of 66.
        g_esm->outer = g_esm->height / 2;
        // The 101 entries are indices 0 to 100, which match the levels ComputeEsmPass can draw.
        // The bright end is also the cursor's colour.
        BuildEsmRamp(0x007FFF, 0x15130F, 101, g_esm->ramp);
        g_esm->cursorColour = 0x007FFF;
    }
    RadioSaved restored;
    bool fromSave = false;
    if (saved && saved->stream) {
        fromSave = ReadRadioRecord(*saved->stream, restored);
        if (!fromSave)
            std::fprintf(stderr, "Radio: saved record refused, the defaults kept\n");
    }
    // Values are copied only after the whole record was read, so a refused one leaves the window's
    // defaults untouched.
    if (fromSave && g_esm) {
        g_esm->cursor = restored.cursor;
        g_esm->contactNumber = restored.contactNumber;
        g_esm->contactLetter = restored.contactLetter;
        g_esm->readyPending = restored.readyPending;
        // With the mast down the old count is kept and refill is set. Otherwise the count starts
        // at 0 and the slow ticks count the traffic anew.
        g_esm->shown = restored.radioMastDown ? restored.shown : 0;
        g_esm->refill = restored.radioMastDown;
        g_esm->wireState = restored.wireState;
        g_esm->wireMotion = restored.wireMotion;
        // Keeps the load event from replacing the restored wire state with one derived from the
        // extension.
        g_esm->wireInitialised = true;
        g_esm->fromSave = true;
    }
    if (g_esmRequest) {
        *g_esmRequest = SweepRequestRecord{3, fromSave ? restored.sweepParameter : 360, 0.25, 30.0};
        // The record belongs to the pending request from here on. If it could not be appended, no
        // reply will come to free it.
        if (!AddRadio(actions, count, 11201, 0, 0, reinterpret_cast<intptr_t>(g_esmRequest))) {
            HostFree(g_esmRequest);
            g_esmRequest = nullptr;
        }
    }
    AddRadio(actions, count, 312);
    AddRadio(actions, count, 13629);
    // Position 1 is stop, a neutral setting until the load event sets the switch from wireMotion.
    AddRadio(actions, count, DLLACTION_WIDGETSETTING, 13650, 1);
    // Must be zero before the three requests go out, or their replies would land in the wrong
    // slots or be ignored.
    g_mastReplies = 0;
    for (const char* name : kRadioMastNames)
        AddRadio(actions, count, 15600, 0, 0, reinterpret_cast<intptr_t>(name));
    // The last number is the switch position a region stands for. A click at x 80, y 30 falls in
    // the second region and gives 1, which FloatWireSwitchMotion reads as stop.
    static const int32_t wireRegions[3][5] = {{60, 5, 104, 16, 0}, {60, 23, 104, 34, 1}, {60, 42, 104, 53, 2}};
    static const int32_t esmRegions[2][5] = {{40, 0, 90, 40, 1}, {40, 40, 90, 75, 0}};
    static const int32_t radioRegions[2][5] = {{30, 0, 99, 30, 1}, {30, 30, 99, 64, 0}};
    AddRadioRegions(actions, count, 13650, 0, wireRegions, 3);
    AddRadioRegions(actions, count, 13641, 2, esmRegions, 2);
    AddRadioRegions(actions, count, 13640, 2, radioRegions, 2);
    if (_Action* clear = AddRadio(actions, count, DLLACTION_WIDGETSETTING, 13611))
        clear->operation = 6;
    AddRadio(actions, count, 13734);
    // OnExit unregisters these same two codes, so an order added here has to be added there as
    // well.
    for (int32_t order : {kEsmOrder, kRadioOrder})
        RegisterHostOrder(order, order, &RadioOrderLabel, &RadioOrderAction);
    return *count - before;
}

// The low word of the first argument names the widget or message source, the high word the kind of
// message. Returns the number of actions appended, which is 0 for the cases that just set a flag.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    if (!g_esm)
        return 0;
    switch (id) {
    case kHostMessage:
        if (message == kHostMessageSave)
            WriteRadioSave(SaveRequest(b));
        break;
    case 13601:
        // Reports the contact found at the cursor's bearing; with no view, no contact list or no
        // match the press has no effect.
        if (g_esm->view && g_esm->view->contacts)
            if (SensorContact* c = g_esm->view->contacts->FindBest(g_esm->cursor, 0, 0, 0, 3, -1))
                AddRadio(actions, count, 13601, 0, 3, c->ContactId);
        break;
    // The numbers are the mast state the order needs and the toggle position to show: raising
    // starts from 0 and shows 1, lowering the reverse.
    case 13612: OrderFromElsewhere(false, 0, 1); break;
    case 13613: OrderFromElsewhere(false, 1, 0); break;
    case 13614: OrderFromElsewhere(true, 0, 1); break;
    case 13615: OrderFromElsewhere(true, 1, 0); break;
    case 13640: g_esm->radioRequest = true; break;
    case 13641: g_esm->esmRequest = true; break;
    case 13650:
        // A wire in state 2 is damaged, and the switch is ignored before a request can be stored.
        if (g_esm->MastState(g_esm->wireMast) != 2) {
            const int32_t motion = FloatWireSwitchMotion(static_cast<int32_t>(b), g_esm->wireState);
            // A result of -1 leaves an earlier request as it was. Position 0 on a deployed wire is
            // such a case.
            if (motion >= 0) {
                g_esm->wireMotion = motion;
                g_esm->wireRequest = true;
            }
        }
        break;
    default: break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (!g_radioTop || !g_esm)
        return 0;
    g_radioTop->Show();
    for (DLLBaseWindow* child : g_radioTop->Children())
        child->loadMemObjects();
    // Runs at the first load alone, and not after a restore. It waits until the mast pointer has
    // arrived, and without a wire mast the state stays stowed.
    if (!g_esm->wireInitialised && g_esm->wireMast) {
        g_esm->wireState = FloatWireStateOf(g_esm->wireMast->GetExtension(g_esm->Now()));
        g_esm->wireInitialised = true;
    }
    // The reverse of FloatWireSwitchMotion: retrieve is position 2, deploy 0 and stop 1, so the
    // switch shows the last motion asked for.
    const int32_t position = g_esm->wireMotion == kWireRetrieve ? 2 : g_esm->wireMotion == kWireDeploy ? 0 : 1;
    AddRadio(actions, count, DLLACTION_WIDGETSETTING, 13650, position);
    // States other than 1 show the toggle at 0, a damaged mast's included.
    for (auto [target, mast] : {std::pair{13640, g_esm->radioMast}, std::pair{13641, g_esm->esmMast}})
        if (_Action* r = AddRadio(actions, count, DLLACTION_WIDGETSETTING, target, g_esm->MastState(mast) == 1 ? 1 : 0))
            r->operation = 2;
    // The last four act only through a host's override table.
    for (int32_t target : {13644, 13624, 13625, 13642, 13643})
        AddRadio(actions, count, DLLACTION_ENABLE, target, 0);
    return *count - before;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    return HideStation(g_radioTop, true);
}

int32_t OnExit(_Action**, int32_t*)
{
    // The callbacks are withdrawn before the windows they reach through g_esm are deleted.
    if (auto unreg = reinterpret_cast<DLLServiceUnregisterName>(HostServiceSlot(DLLSERVICE_UNREGISTERNAME))) {
        unreg(0, kEsmOrder);
        unreg(0, kRadioOrder);
    }
    // The ESM window and its meter are children of this window, so they are not deleted on their
    // own.
    delete g_radioTop;
    g_radioTop = nullptr;
    g_esm = nullptr;
    // Still set when the sweep request was not answered before exit.
    if (g_esmRequest)
        HostFree(g_esmRequest);
    g_esmRequest = nullptr;
    return 0;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        _Action& r = actions[i];
        switch (r.code) {
        case 11201:
            if (g_esm)
                g_esm->SetSensorView(reinterpret_cast<PassiveDisplayReply*>(r.value));
            // The address is compared first, so a reply that carries some other record does not
            // free ours.
            if (reinterpret_cast<SweepRequestRecord*>(r.data) == g_esmRequest && g_esmRequest) {
                HostFree(g_esmRequest);
                g_esmRequest = nullptr;
            }
            // Cleared so that the action list keeps no pointer to the freed record.
            r.data = 0;
            break;
        case 15600:
            if (g_esm) {
                OwnShipMastInterface** slots[3] = {&g_esm->esmMast, &g_esm->radioMast, &g_esm->wireMast};
                // Further mast replies are ignored, as there are three slots to fill.
                if (g_mastReplies < 3) {
                    // A host that does not know the request leaves the name in place: no mast then.
                    const bool answered = r.data != reinterpret_cast<intptr_t>(kRadioMastNames[g_mastReplies]);
                    *slots[g_mastReplies++] = answered ? reinterpret_cast<OwnShipMastInterface*>(r.data) : nullptr;
                }
            }
            break;
        case 13629:
            if (g_esm)
                g_esm->messages = reinterpret_cast<RadioMessageList*>(r.data);
            break;
        case 312:
            if (g_esm)
                g_esm->database = reinterpret_cast<GameDatabaseInterface*>(r.data);
            break;
        case 13734:
            if (g_esm)
                g_esm->own = OwnShipReply(r);
            break;
        case DLLACTION_WIDGETSETTING:
            // Frees the click regions that AddRadioRegions allocated. A widget given regions at
            // the start must be in this list, or its table is not released.
            FreeSettingPayload(r, {13640, 13641, 13650});
            break;
        default: break;
        }
    }
}

void FinishLoadMemObjects() {}
