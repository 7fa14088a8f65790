// Ostrel, the narrowband sonar station (id 9050): the frequency-bearing plot, the array choice,
// the band knob, the cursor, tracker and classification read-outs, the candidate buttons, the
// filter and crew switches and the buttons to the other sonar stations. Its tables, the handlers
// it gives the frame and its block in saved games; the model lives in NarrowbandSonar, the plot
// in FreqBearingWindow.
#include <cstdio>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Ostrel/FreqBearingWindow.h"
#include "stations/Ostrel/NarrowbandSonar.h"
#include "stations/Ostrel/OstrelSaved.h"
#include "stations/frame/DisplayWindow.h"
#include "stations/frame/StationFrame.h"

namespace {

// Connects the host's calls to one model, one plot and one top window. The start event creates
// them and asks for the analyses and sweeps, HandleActionReplies files the answers into the model,
// and from then on commands and timers change the model and return actions. The three globals are
// null before the start, so the handlers test them. Payloads handed over in requests are
// host-allocated and are freed when their replies come back.
constexpr int32_t kStationId = 9050;
constexpr uint32_t kReadOutText = 0x000028FF, kReadOutBack = 0x0022222F;
constexpr int32_t kReadoutTimerId = 10, kOperatorTimerId = 11;

// The members of radio group 81, this station's own button included; their number is repeated in
// the Group row below.
int32_t g_nav[] = {9050, 9010, 9020, 9030, 9060, 9040};
// In the order of the model's array index: towed, spherical, hull. The load handler looks up the
// pressed button with g_arrays[m.array], so this order must match kNarrowbandMounts and the choice
// made in the host-message handler.
int32_t g_arrays[] = {12001, 12003, 12002};
int32_t g_crewTips[] = {162, 461};
char g_tipText[8][4] = {}; // the tip regions' text buffers stay empty

// These helpers fill the definition by position, so a field added to or moved in WidgetDefinition
// has to be followed in each of them.
WidgetDefinition Button(int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t width, int32_t frames, int32_t style,
                        int32_t tip, const char* sound)
{
    return {nullptr, id, x, y, width, frames, style, bitmap, tip, 5, 0, 0, 0, sound, 0, 0, {}};
}

// The slots that hold x and y for a button hold the number of members and 1 here. The member array
// is kept by pointer, so it must outlive the table.
WidgetDefinition Group(int32_t id, int32_t* members, int32_t count)
{
    return {members, id, count, 1, 0, 0, 0, nullptr, -1, 10, 0, 0, 1, nullptr, 0, 0, {}};
}

// The starting text takes the place of the bitmap name. A width and height of 0 are passed for the
// short read-outs; the classification read-out has a box of its own.
WidgetDefinition ReadOut(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* text)
{
    return {nullptr, id, x, y, w, h, 6, text, 0, 1, kReadOutText, kReadOutBack, 0, nullptr, 0, 0, {}};
}

// A tip region gives its right and bottom edges in the slots a button uses for width and frames:
// 12510 runs from x 22 to 106, so it is 84 wide, not 106.
WidgetDefinition Tip(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t tip, char* text)
{
    return {nullptr, id, left, top, right, bottom, -1, nullptr, tip, 29, 0, 0, reinterpret_cast<intptr_t>(text), nullptr, 0, 0, {}};
}

const char kNav[] = "SW2X5.wav", kArray[] = "SW2X3.wav", kBtn1[] = "BTN1.wav", kBtn2[] = "BTN2.wav";

// The row of 12021 is the plot's place: the start event reads its position and size back from
// here, so moving or resizing the plot is done in this table.
WidgetDefinition g_widgets[] = {
    Button(9040, "x695y290.bmp", 695, 290, 33, 2, 1, 123, kNav),
    Button(9050, "x695y330.bmp", 695, 330, 34, 2, 1, 124, kNav),
    Button(9030, "x695y370.bmp", 695, 370, 32, 2, 1, 125, kNav),
    Button(9010, "x695y405.bmp", 695, 405, 36, 2, 1, 126, kNav),
    Button(9020, "x695y440.bmp", 695, 440, 33, 2, 1, 127, kNav),
    Button(9060, "x695y480.bmp", 695, 480, 33, 2, 1, 128, kNav),
    Group(81, g_nav, 6),
    ReadOut(kBearingReadOut, 72, 397, 0, 0, "000"),
    ReadOut(kFrequencyReadOut, 67, 170, 0, 0, "0000"),
    ReadOut(kTrackerReadOut, 72, 467, 0, 0, "---"),
    ReadOut(kClassReadOut, 400, 490, 170, 80, "---"),
    Button(kFilterSwitch, "x190y425.bmp", 190, 425, 0, 2, 2, 0, kBtn2),
    Button(12006, "x565y425.bmp", 565, 425, 0, 2, 0, 0, kBtn2),
    {nullptr, kBandKnob, 15, 80, 0, 180, 6, "x015y080.bmp", 147, 9, 0, 0, 6, "SW17.WAV", 0, 0, {}},
    Button(12003, "x755y065.bmp", 755, 65, 36, 2, 1, 156, kArray),
    Button(12002, "x710y065.bmp", 710, 65, 36, 2, 1, 155, kArray),
    Button(12001, "x650y065.bmp", 650, 65, 36, 2, 1, 157, kArray),
    Group(83, g_arrays, 3),
    Button(12045, "x200y480.bmp", 200, 480, 0, 3, 0, 164, kBtn1),
    Button(12044, "x555y480.bmp", 555, 480, 0, 3, 0, 163, kBtn1),
    {nullptr, 12021, 221, 74, 356, 356, 0, nullptr, -1, 17, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, kNarrowbandCrewSwitch, 270, 35, 260, 31, 2, "TITLE_CREW_x270y035.bmp", -1, 24, 0, 0, 0, nullptr,
     reinterpret_cast<intptr_t>(g_crewTips), 0, {}},
    Tip(12510, 22, 41, 106, 67, 146, g_tipText[0]),
    Tip(12511, 16, 144, 112, 159, 148, g_tipText[1]),
    Tip(12512, 27, 356, 111, 382, 150, g_tipText[2]),
    Tip(12513, 30, 438, 108, 453, 152, g_tipText[3]),
    Tip(12514, 683, 35, 776, 61, 154, g_tipText[4]),
    Tip(12515, 554, 406, 622, 421, 158, g_tipText[5]),
    Tip(12516, 317, 464, 477, 479, 160, g_tipText[6]),
    Tip(12523, 190, 405, 255, 420, 1594, g_tipText[7]),
};

IDDefinition g_ids[] = {
    {"Group1ID", 81, 81, "This structure is no longer used"},
};

// Has to stay below g_widgets, whose rows are filled by function calls at start-up; objects in one
// source file are initialised in the order of their definitions.
const StationConstants g_station = StationTable(g_widgets, g_ids, kStationId, "ostrel", "NarrowBand.bmp");

// The top window: timer 10 keeps the tracker read-out, timer 11 runs the automatic operator.
class NarrowbandTopWindow : public DisplayWindow {
public:
    // A window without size or parent that carries the timers. The read-out timer's interval is
    // 250 against the operator's 2000, so about eight read-out ticks pass for one of the operator.
    NarrowbandTopWindow() : DisplayWindow(nullptr, "top", 0, 0, 0, 0, HostLayer(), kReadoutTimerId, 250) {}
    ~NarrowbandTopWindow() override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    // Null until the first load. WMTimer compares against it to tell the two timers apart.
    TimerInfo* operatorTimer = nullptr;
};

// Also the mark that the station has started: a second start event finds it set and does nothing.
NarrowbandTopWindow* g_top = nullptr;
FreqBearingWindow* g_plot = nullptr;
NarrowbandSonar* g_model = nullptr;
bool g_restored = false;
// Set by a restored start and cleared by the first load after it, so the saved tracker is picked
// again once.
bool g_pickAfterRestore = false;

// The request record of actions 11201 and 12031 with the span the station files it under.
struct ViewAsk {
    // Must stay the first member, because the host gets a pointer to the whole struct and reads it
    // as a SweepRequestRecord. The span travels behind it and is read back from the same memory in
    // the reply.
    SweepRequestRecord record;
    double span;
};

// Knob 12019: six click regions {left, top, right, bottom, frame}, frame and position alike.
const int32_t kBandRegions[6][5] = {{0, 32, 37, 58, 0}, {0, 12, 26, 32, 1}, {15, 0, 45, 12, 2},
                                    {45, 0, 80, 12, 3}, {60, 12, 100, 32, 4}, {60, 32, 100, 58, 5}};

void SendToSelf(const _Action& record)
{
    // Without the host's service the record is dropped. The service takes a pointer it may write
    // through, hence the copy of the const record.
    if (DLLServiceSendActions send = HostSendActions()) {
        _Action a = record;
        send(kStationId, &a, 1);
    }
}

// Asks for one view of a mount: code 12031 a narrowband analysis, 11201 a sweep. The payload
// passes to the action list and comes back with the reply, where the mount and the span are read
// from it.
void AskForView(_Action** actions, int32_t* count, int32_t code, int32_t mount, int32_t id)
{
    auto* r = static_cast<ViewAsk*>(HostAlloc(sizeof(ViewAsk)));
    if (!r)
        return;
    // One row of the analysis per pixel of the plot's radius: 30 seconds over 178 rows is about
    // 0.17 seconds a row. The plot must exist before this is called for its own radius to count;
    // otherwise 178 is used, half the 356 of its widget.
    const int32_t rows = g_plot && g_plot->radius > 0 ? g_plot->radius : 178;
    // A restored request carries the saved id in its second word.
    if (code == 12031)
        *r = ViewAsk{{mount, id, 30.0 / rows, 30.0}, 30.0};
    else
        *r = ViewAsk{{mount, id != 0 ? id : 360, 0.25, 30.0}, 30.0};
    // If the record could not be appended, no reply will bring the payload back, so it is freed
    // here.
    if (!AppendRecord(actions, count, code, 0, 0, reinterpret_cast<intptr_t>(r)))
        HostFree(r);
}

NarrowbandTopWindow::~NarrowbandTopWindow() { RemoveTimer(operatorTimer); }

void NarrowbandTopWindow::loadMemObjects()
{
    DisplayWindow::loadMemObjects(); // the read-out timer stops while the station is put away
    // Created on the first load and kept when the station is put away, so the automatic operator
    // goes on working out of sight. The test keeps a second load from adding another timer.
    if (!operatorTimer)
        operatorTimer = AddTimer(this, kOperatorTimerId, 2000);
    if (g_plot)
        g_plot->loadMemObjects();
}

void NarrowbandTopWindow::unloadMemObjects()
{
    // Leaving the station counts as accepting the candidate shown: it is committed to the contact
    // before the windows are put away.
    if (g_model)
        g_model->CommitClassification();
    DisplayWindow::unloadMemObjects();
    if (g_plot)
        g_plot->unloadMemObjects();
}

// The operator's timer is recognised by its pointer and any other timer counts as the read-out's.
// The model collects its actions in a vector, which is then appended to the host's list.
int32_t NarrowbandTopWindow::WMTimer(TimerInfo* timer, _Action** actions, int32_t* count)
{
    if (!g_model || !timer)
        return 0;
    std::vector<_Action> out;
    // The operator is told whether the mouse button is held on the plot, so that it can take
    // account of the player's own work there.
    if (timer == operatorTimer)
        g_model->OperatorTick(out, g_plot && g_plot->pressed);
    else
        g_model->TrackerTick(out);
    return AppendActions(out, actions, count);
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

// Builds the station, then queues its requests. The windows and the model must exist first, since
// AskForView reads the plot's radius and the restored settings go straight into the model. Returns
// the number of records appended, 0 on a second start.
int32_t GenerateActionsForDLLStartEvent(intptr_t, intptr_t, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    if (g_top)
        return 0;
    g_top = new NarrowbandTopWindow();
    g_model = new NarrowbandSonar();
    g_model->textColour = 0x000319BD;
    g_model->backColour = 0x0022222F;
    g_model->markColour = 0x000028FF;
    g_model->host.applyNow = &ApplyToElement;
    g_model->host.sendToSelf = &SendToSelf;
    g_model->host.widgetOf = &ElementWidget;
    // Without the host's random service the generator keeps the state it was created with.
    if (auto random = reinterpret_cast<DLLServiceRandom>(HostServiceSlot(DLLSERVICE_RANDOM)))
        g_model->random.Seed(static_cast<uint32_t>(random()));
    // If the table had no row 12021 there would be no plot; the rest of the station tests g_plot
    // and runs on without it.
    if (WidgetDefinition* d = GetWidgetDefinition(12021, 0, nullptr)) {
        g_plot = new FreqBearingWindow(g_top, "freqBearing", d->x, d->y, d->width, d->height, HostLayer(), 10);
        g_plot->SetModel(g_model);
        g_model->display = g_plot;
    }
    g_restored = g_pickAfterRestore = false;
    OstrelSaved s;
    if (saved && saved->stream) {
        // A block that cannot be read leaves g_restored false, so whatever was read into s before
        // the failure is not used.
        if (ReadOstrelBlock(*saved->stream, s))
            g_restored = true;
        else
            std::fprintf(stderr, "Ostrel: saved block refused, a fresh start\n");
    }
    if (g_restored) {
        // The saved views are asked for again by id. A view that was missing when saved has id 0,
        // which makes the same request as a fresh start.
        for (const OstrelSaved::View& v : s.sweeps)
            AskForView(actions, count, 11201, v.mount, v.id);
        for (const OstrelSaved::View& v : s.analyses)
            AskForView(actions, count, 12031, v.mount, v.id);
        NarrowbandSonar& m = *g_model;
        // The band goes in before the frequency cursor, which SetFrequencyCursor limits to the
        // band in force: with band 0 a saved 300 Hz would become 50.
        m.SetBand(s.band);
        m.selectedTracker = s.selectedTracker;
        m.SetBearingCursor(s.bearingCursor);
        m.trackerShown = s.trackerShown;
        m.SetArray(s.array);
        // Read back from the model after SetArray, so the operator and the display begin on the
        // same array.
        m.operatorArray = m.array;
        m.SetFrequencyCursor(s.frequencyCursor);
        m.filterOn = s.filterOn;
        // The tracker cannot be picked yet, because the analyses arrive with the replies to the
        // requests above. It waits for the first load.
        g_pickAfterRestore = true;
    } else {
        // A fresh start asks for an analysis and a sweep of each of the three mounts, six requests
        // in all.
        for (int32_t mount : kNarrowbandMounts) {
            AskForView(actions, count, 12031, mount, 0);
            AskForView(actions, count, 11201, mount, 0);
        }
    }
    AppendRecord(actions, count, 13734, 0);
    AppendRecord(actions, count, 15632, 0);
    AppendRecord(actions, count, 250, 0);
    AddFontRequest(actions, count);
    // The reply brings the reference database; until then the classifier has none.
    AppendRecord(actions, count, 312, 0);
    // The regions are sent as a host-allocated copy because the reply handler frees the payload.
    // The constant table itself must not be handed over.
    if (auto* regions = static_cast<int32_t*>(HostAlloc(sizeof kBandRegions))) {
        std::memcpy(regions, kBandRegions, sizeof kBandRegions);
        _Action* a = AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kBandKnob, 0, 0, reinterpret_cast<intptr_t>(regions));
        // The number of click regions in the payload, one for each knob position.
        if (a)
            a->count = 6;
        else
            HostFree(regions);
    }
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kFilterSwitch, 1, 0, 0, 2);
    return *count - before;
}

// The low word of a is the control and the high word its notification; b is the knob position, the
// switch state or, when saving, the save request. Returns the number of records appended.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    const int32_t id = LowWord(a);
    const int32_t value = HighWord(a);
    // A control's own command carries its setting (knob position, switch state) as the argument.
    const int32_t setting = static_cast<int32_t>(b);
    if (!g_model)
        return 0;
    NarrowbandSonar& m = *g_model;
    std::vector<_Action> out;
    switch (id) {
    case kHostMessage:
        if (value == kHostMessageSave) {
            if (StationSaveRecord* record = SaveRequest(b)) {
                OstrelSaved s;
                // At most three views of each kind go into the block, in the order their replies
                // came in. A view without an answer is saved with id 0.
                for (const NarrowbandSweepView& v : m.sweeps)
                    if (s.sweeps.size() < 3)
                        s.sweeps.push_back({v.mount, v.view ? v.view->sweepId : 0});
                for (const NarrowbandAnalysis& v : m.analyses)
                    if (s.analyses.size() < 3)
                        s.analyses.push_back({v.mount, v.view ? v.view->sweepId : 0});
                s.band = m.band;
                s.selectedTracker = m.selectedTracker;
                s.bearingCursor = m.bearingCursor;
                s.trackerShown = m.trackerShown;
                s.array = m.array;
                s.frequencyCursor = m.frequencyCursor;
                s.filterOn = m.filterOn;
                WriteSavedBlock(*record, WriteOstrelBlock(s));
            }
        } else if (value == 15638) {
            m.ShowCrewButton();
        }
        break;
    case 12001: case 12003: case 12002:
        // Button 12003 is array 1 and 12002 is array 2; the numbers do not run in the order of the
        // arrays.
        m.SetArray(id == 12001 ? 0 : id == 12003 ? 1 : 2);
        // The operator takes over the player's choice, so both continue on the same array.
        m.operatorArray = m.array;
        if (g_plot)
            g_plot->InvalidateThisWin();
        AppendRecord(actions, count, id, id);
        break;
    case kBandKnob:
        m.SetBand(setting);
        // Setting the cursor to its own value passes it through the new band's limit: at 400 Hz,
        // turning the knob to band 1 brings it down to 150.
        m.SetFrequencyCursor(m.frequencyCursor);
        // The knob shows the band also when the command came from elsewhere than a click.
        AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kBandKnob, m.band);
        if (g_plot)
            g_plot->InvalidateThisWin();
        break;
    case 12006:
        // The order may come back empty, with code 0; it is then taken out again so that the host
        // gets no blank action. The tracker is still shown and followed and the classification
        // committed.
        out.push_back(m.TrackerOrder(-1, m.frequencyCursor));
        if (out.back().code == 0)
            out.pop_back();
        m.trackerShown = true;
        m.followRequest = true;
        m.CommitClassification();
        AppendActions(out, actions, count);
        break;
    case 12044:
    case 12045:
        // Button 12044 goes on and 12045 back. At either end Step changes nothing, so neither the
        // read-out nor the plot is touched.
        if (m.classifier.Step(id == 12044 ? 1 : -1)) {
            // The record points into the classifier's own string, so the text must not change
            // until the host has applied it.
            AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kClassReadOut, 0, 0, reinterpret_cast<intptr_t>(m.classifier.text.c_str()), 1);
            if (g_plot)
                g_plot->InvalidateThisWin();
        }
        break;
    case kFilterSwitch:
        m.SetFilter(setting == 1);
        // The list depends on the filter, so it is built again at once from the lines at the
        // cursor.
        m.Rebuild();
        break;
    case kNarrowbandCrewSwitch:
        // The sense is the reverse of the filter switch: 1 turns the crew off. The button is then
        // redrawn from the setting.
        m.SetCrew(setting != 1);
        m.ShowCrewButton();
        break;
    default:
        // Anything not handled above is offered as a button of another sonar station.
        ShowOtherSonarStation(id, kStationId, actions, count);
        break;
    }
    return *count - before;
}

// Sets the controls from the model when the station is shown, so changes made while it was away,
// for instance by the operator, appear on them.
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (!g_model)
        return 0;
    NarrowbandSonar& m = *g_model;
    // Radio groups take the selected member's widget, not its id, hence ElementWidget here and for
    // the arrays.
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, 81, ElementWidget(kStationId));
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, 83, ElementWidget(g_arrays[m.array]));
    // The record carries an address, so the value is copied into a field of the model; a local
    // variable would be gone when the host reads it.
    m.frequencyShown = m.frequencyCursor;
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kFrequencyReadOut, 0, 0, reinterpret_cast<intptr_t>(&m.frequencyShown), 2);
    m.bearingShown = m.bearingCursor;
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kBearingReadOut, 0, 0, reinterpret_cast<intptr_t>(&m.bearingShown), 2);
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kBandKnob, m.band);
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kFilterSwitch, m.filterOn ? 1 : 0, 0, 0, 2);
    m.ShowCrewButton();
    if (g_pickAfterRestore && g_plot) {
        g_pickAfterRestore = false;
        // The pick comes first: it looks for the tracker at the restored cursors, and following is
        // switched on only if one was found.
        g_plot->PickTracker();
        m.FollowDetection();
        m.follow = m.trackerFound;
    }
    ShowStation(g_top);
    return *count - before;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    return HideStation(g_top);
}

int32_t OnExit(_Action**, int32_t*)
{
    EndStation(g_top, g_model, g_plot); // the plot goes with it
    return 0;
}

// Takes the host's answers. Replies that KeepGameObjects recognises are done with; the others are
// filed or their payloads freed here.
void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        _Action& r = actions[i];
        if (KeepGameObjects(r, g_model))
            continue;
        switch (r.code) {
        case DLLACTION_LOADFONT:
            // An answer without data leaves the font already held in place.
            if (g_model && r.data)
                g_model->font = reinterpret_cast<HostFont*>(r.data);
            break;
        case 312:
            if (g_model)
                g_model->classifier.SetDatabase(reinterpret_cast<const GameDatabaseInterface*>(r.data));
            break;
        case DLLACTION_SHOWSTATION:
            // Selects this station's button in the navigation group once the host has answered the
            // request to show it.
            ApplyToElement(SonarSetting(81, 0, ElementWidget(kStationId)));
            break;
        case 11201:
        case 12031: {
            // The payload is the one AskForView allocated, and value holds the view the host made.
            // The mount comes from the request, so the replies may arrive in any order.
            auto* ask = reinterpret_cast<ViewAsk*>(r.data);
            if (g_model && ask && r.value) {
                if (r.code == 11201)
                    g_model->sweeps.push_back({reinterpret_cast<PassiveDisplayReply*>(r.value), ask->span, ask->record.mount});
                else
                    g_model->analyses.push_back({reinterpret_cast<NarrowbandDisplayReply*>(r.value), ask->record.mount});
            }
            // Freed whether or not a view was given, and data is cleared so that the pointer is
            // not used again after this loop.
            HostFree(ask);
            r.data = 0;
            break;
        }
        // Tracker orders, from dragging on the plot or from button 12006, carry a host-allocated
        // record that is finished with once answered.
        case 12020: FreeReplyData(r); break;
        case DLLACTION_WIDGETSETTING:
            // The knob alone is named because its payload was allocated; the read-outs' settings
            // point into the model, and freeing those would damage it.
            FreeSettingPayload(r, {kBandKnob}); // the knob copied its click regions
            break;
        default: break;
        }
    }
}

void FinishLoadMemObjects() {}
