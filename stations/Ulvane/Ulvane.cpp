// Ulvane, the broadband sonar station (id 9040): two bearing-time waterfalls, the cursor and
// tracker read-outs, the soft-button panels and the buttons to the other sonar stations. Its
// tables, the handlers it gives the frame and its block in saved games; the model lives in
// BroadbandSonar, the waterfalls in WaterfallWindow.
#include <cstdio>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Ulvane/BroadbandSonar.h"
#include "stations/Ulvane/UlvaneSaved.h"
#include "stations/Ulvane/WaterfallWindow.h"
#include "stations/frame/StationFrame.h"

namespace {

constexpr int32_t kStationId = 9040;
// The low byte is red, as in a Windows colour value: FF red, 7D green and no blue make amber.
constexpr uint32_t kAmber = 0x00007DFF;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr int32_t kTopTimerId = 501;

// The arrays from here to g_audioPanel hold the member ids of the button groups and panels built
// in g_widgets. Their lengths are passed there by hand, so adding an id here also means raising
// the count in the matching Group or Panel entry.
int32_t g_nav[] = {9040, 9050, 9010, 9020, 9030, 9060};
int32_t g_centre[] = {11100, 11200};
int32_t g_array[] = {10300, 10500};
int32_t g_topScale[] = {10010, 10020, 10030};
int32_t g_bottomScale[] = {10050, 10060, 10070};
int32_t g_audio[] = {11608, 11609};
int32_t g_mainPanel[] = {10100, 11502, 10000, 10200, 11611, 10040, 10090, 10080};
// This and the other sub-panels end with 246, the back button, whose handler selects 12511 again.
// The main panel leaves it out because 10080 occupies the same spot at 650,330.
int32_t g_arrayPanel[] = {10300, 10500, 246};
int32_t g_centrePanel[] = {11100, 11200, 246};
int32_t g_topPanel[] = {10010, 10020, 10030, 246};
int32_t g_bottomPanel[] = {10050, 10060, 10070, 246};
int32_t g_audioPanel[] = {11608, 11609, 246};
int32_t g_crewTips[] = {89, 88};

// The tips array travels as an integer holding its address, so it must live as long as the widget
// table; that is why g_crewTips stands at namespace scope. Width 0 is passed where the caller
// gives none.
WidgetDefinition Button(int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t style, int32_t tip, const char* sound,
                        int32_t width = 0, const int32_t* tips = nullptr)
{
    return {nullptr, id, x, y, width, 2, style, bitmap, tip, 5, 0, 0, 0, sound, reinterpret_cast<intptr_t>(tips), 0, {}};
}

// The initialisers are positional: the member count goes in the slot where Button puts x. A group
// is later told which member is selected through a widget setting on its id, with ElementWidget of
// the chosen button.
WidgetDefinition Group(int32_t id, int32_t* members, int32_t count)
{
    return {members, id, count, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 1, nullptr, 0, 0, {}};
}

// Same layout as Group, with the count in the x slot, but other flags and kind number. Panels are
// switched with DLLACTION_SELECTPANEL rather than by a widget setting.
WidgetDefinition Panel(int32_t id, int32_t* members, int32_t count)
{
    return {members, id, count, 1, 1, 0, 0, nullptr, 0, 26, 0, 0, 0, nullptr, 0, 0, {}};
}

WidgetDefinition Label(int32_t x, int32_t y, const char* text, int32_t tip)
{
    return {nullptr, 0, x, y, 0, 0, 6, text, tip, 1, kAmber, 0, 0, nullptr, 0, 0, {}};
}

// Differs from Label in having an id, so that later settings can replace its text, and in the
// green colour and the flag after it. The text given here stands until the first such setting
// arrives.
WidgetDefinition Value(int32_t id, int32_t x, int32_t y, const char* text)
{
    return {nullptr, id, x, y, 0, 0, 6, text, 0, 1, kGreen, 0, 1, nullptr, 0, 0, {}};
}

// The pane gives a waterfall its place: MakeWaterfall looks up the scaled rectangle of this id and
// creates the window there.
WidgetDefinition Pane(int32_t id, int32_t x, int32_t y)
{
    return {nullptr, id, x, y, 381, 189, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}};
}

const char kTouch2[] = "TOUCH2.WAV", kTouch3[] = "TOUCH3.WAV", kTouch4[] = "TOUCH4.WAV", kSoft[] = "BTNSOFT1.wav";

// Buttons of different panels share positions on purpose. At 555,185, for instance, lie 10100,
// 11100, 10500, 10010, 10050 and 11608, and the selected panel decides which of them is offered.
// Two buttons of one panel must therefore not share a spot.
WidgetDefinition g_widgets[] = {
    Button(10100, "dispctr_x555y185.bmp", 555, 185, 0, 100, kTouch2),
    Button(11502, "selary_x650y185.bmp", 650, 185, 0, 103, kTouch2),
    Button(10200, "trkr_rev_x650y235.bmp", 650, 235, 0, 107, kTouch3),
    Button(10000, "trkr_assn_x555y235.bmp", 555, 235, 0, 106, kTouch3),
    Button(10040, "ts_top_x650y280.bmp", 650, 280, 0, 109, kTouch2),
    Button(11611, "RAP_LOC_x555y280.bmp", 555, 280, 0, 108, kTouch3),
    Button(10080, "ts_bot_x650y330.bmp", 650, 330, 0, 110, kTouch2),
    Button(10090, "TOGGLE_AUDIO_x555y330.bmp", 555, 330, 0, 114, kTouch2),
    Button(246, "BACK_x650y330.bmp", 650, 330, 0, 118, kTouch4),
    Button(9040, "navig_bb_x495y425.bmp", 495, 425, 1, 82, kSoft, 33),
    Button(9050, "navig_nb_x595y425.bmp", 595, 425, 1, 83, kSoft, 34),
    Button(9010, "navig_active_x495y490.bmp", 495, 490, 1, 85, kSoft, 36),
    Button(9020, "navig_intercp_x595y490.bmp", 595, 490, 1, 86, kSoft, 33),
    Button(9030, "navig_demon_x695y425.bmp", 695, 425, 1, 84, kSoft, 32),
    Button(9060, "navig_ssp_x695y490.bmp", 695, 490, 1, 87, kSoft, 33),
    Button(11100, "NORTH_x555y185.bmp", 555, 185, 1, 101, kTouch3, 36),
    Button(11200, "SOUTH_x650y185.bmp", 650, 185, 1, 102, kTouch3, 36),
    Button(10500, "SPHERE_x555y185.bmp", 555, 185, 1, 104, kTouch3, 36),
    Button(10300, "TOWED_x650y185.bmp", 650, 185, 1, 105, kTouch3, 36),
    Button(10010, "STA_x555y185.bmp", 555, 185, 1, 111, kTouch3, 36),
    Button(10050, "STA_x555y185.bmp", 555, 185, 1, 111, kTouch3, 36),
    Button(10020, "ITA_x650y185.bmp", 650, 185, 1, 112, kTouch3, 36),
    Button(10060, "ITA_x650y185.bmp", 650, 185, 1, 112, kTouch3, 36),
    Button(10030, "LTA_x555y235.bmp", 555, 235, 1, 113, kTouch3, 36),
    Button(10070, "LTA_x555y235.bmp", 555, 235, 1, 113, kTouch3, 36),
    Button(11608, "AUDIO_ON_x555y185.bmp", 555, 185, 1, 115, kTouch3),
    Button(11609, "AUDIO_OFF_x650y185.bmp", 650, 185, 1, 117, kTouch3),
    Button(kCrewSwitch, "TITLE_CREW_x100y015.bmp", 100, 15, 2, 89, nullptr, 0, g_crewTips),
    Group(81, g_nav, 6),
    Group(82, g_centre, 2),
    Group(83, g_array, 2),
    Group(84, g_topScale, 3),
    Group(85, g_bottomScale, 3),
    Group(86, g_audio, 2),
    Panel(12511, g_mainPanel, 8),
    Panel(12512, g_arrayPanel, 3),
    Panel(12513, g_centrePanel, 3),
    Panel(12514, g_topPanel, 4),
    Panel(12515, g_bottomPanel, 4),
    Panel(12516, g_audioPanel, 3),
    Label(600, 58, "Crsr Brg", 90),
    Value(kCursorReadOut, 600, 75, "000"),
    Label(700, 58, "Sensor", 92),
    Value(kSensorReadOut, 700, 75, "SPHERE"),
    Label(600, 96, "Tracker", 94),
    Value(kTrackerReadOut, 600, 113, "-"),
    Label(700, 96, "Contact", 96),
    Value(kContactReadOut, 700, 113, "---"),
    Label(600, 134, "SNR", 98),
    Value(kSnrReadOut, 600, 151, "000"),
    Label(700, 134, "WAA RNG", 388),
    Value(kWaaReadOut, 700, 151, "------"),
    Pane(10600, 56, 60),
    Pane(10700, 56, 303),
};

IDDefinition g_ids[] = {
    {"DLLACTION_SONAR_GOTOACTIVESONAR", 9010, 9010, "Go To Active Display"},
    {"DLLACTION_SONAR_GOTOACTVINTCPT", 9020, 9020, "Go To Active Intercept Display"},
    {"DLLACTION_SONAR_GOTODEMON", 9030, 9030, "Go To Demon Display"},
    {"DLLACTION_SONAR_GOTOSONARBROAD", 9040, 9040, "Go To Broad Band Display"},
    {"DLLACTION_SONAR_GOTOSSP", 9060, 9060, "Go to SSP"},
    {"DLLACTION_SONAR_GOTOSONARNARROW", 9050, 9050, "Go to Narrow Band Display"},
};

// Built from the two tables above, so it has to stay below them: objects in one source file are
// initialised in the order they are defined.
const StationConstants g_station = StationTable(g_widgets, g_ids, kStationId, "ulvane", "ulvane.bmp");

// The top window: the station timer runs the read-outs and the automatic operator.
class BroadbandTopWindow : public DLLBaseWindow {
public:
    using DLLBaseWindow::DLLBaseWindow;
    ~BroadbandTopWindow() override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
    // Null means no timer is running. The load handler starts one in that case, and whoever
    // removes it sets the pointer back to null.
    TimerInfo* timer = nullptr;
};

// A non-null window marks the station as started, and a second start event then returns without
// doing anything.
BroadbandTopWindow* g_top = nullptr;
WaterfallWindow* g_upper = nullptr;
WaterfallWindow* g_lower = nullptr;
BroadbandSonar* g_model = nullptr;
bool g_restored = false;
// Set by a start from a saved block and cleared by the first load handler after it, so the
// restored read-outs are sent once ahead of the timer.
bool g_readoutsAfterRestore = false;
// -1 matches neither array kind, so the first timer tick after a start sends the sensor text
// whatever the kind is.
int32_t g_lastShownKind = -1;
std::vector<int32_t> g_savedIds; // sweep ids in request order, from the host's replies
UlvaneSaved g_saved;

// The request records of action 11201, as the sensor router reads them.
struct SweepAsk {
    SweepRequestRecord record;
    double span;
};

// Gives the model a plain function pointer through which it can change a widget at once, where no
// action list is at hand to append to.
void ApplyNow(const _Action& setting)
{
    ApplyWidgetActionNow(setting);
}

// Each cast must match the signature behind its slot, since the compiler cannot check the pairing
// and a mismatch would fail only when the sound is called.
void BindHost(BroadbandSonar& m)
{
    m.host.soundPlay = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY));
    m.host.soundStop = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_STOP));
    m.host.soundStart = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_START));
    m.host.soundRelease = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_RELEASE));
    m.host.soundVolume = reinterpret_cast<DLLServiceSoundVolume>(HostServiceSlot(DLLSERVICE_SOUND_VOLUME));
    m.host.applyNow = &ApplyNow;
}

// Returns string literals because the address is sent as an integer and read later; a temporary
// string would be gone by then. Kind 0 is the towed array and any other value reads SPHERE.
const char* SensorText(int32_t kind) { return kind == 0 ? "TOWED" : "SPHERE"; }

void ShowSensorKind(std::vector<_Action>& out)
{
    if (!g_model)
        return;
    const int32_t kind = g_model->ArrayKind();
    // The timer comes here on each tick, so the text is sent only when the kind differs from the
    // one this function showed last.
    if (kind != g_lastShownKind) {
        g_lastShownKind = kind;
        ApplyNow(BroadbandSetting(kSensorReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(SensorText(kind))));
    }
    (void)out;
}

BroadbandTopWindow::~BroadbandTopWindow()
{
    // The timer has to go before the window does, or a tick could reach a destroyed object.
    RemoveTimer(timer);
    timer = nullptr;
}

int32_t BroadbandTopWindow::WMTimer(TimerInfo*, _Action** actions, int32_t* count)
{
    if (!g_model)
        return 0;
    std::vector<_Action> out;
    // The order matters: the array and the operator are brought up to date first, so the read-outs
    // built below show the result of this tick and not of the one before.
    g_model->FollowTowedArray();
    g_model->RunOperator();
    ShowSensorKind(out);
    g_model->BuildReadouts(out);
    return AppendActions(out, actions, count);
}

// Needs g_top and g_model to be set already, since the window is created as a child of the first
// and given the second. Returns null when the element has no rectangle, so the users of g_upper
// and g_lower test them.
WaterfallWindow* MakeWaterfall(int32_t element, const char* name)
{
    const auto d = ScaledElementRect(element);
    if (!d || !g_top)
        return nullptr;
    auto* w = new WaterfallWindow(g_top, name, d->x, d->y, d->width, d->height, HostLayer());
    w->SetModel(g_model);
    w->background = 0;
    w->SetColor(kAmber);
    return w;
}

void AskForSweeps(_Action** actions, int32_t* count)
{
    // The request is sized to the drawing area of the upper waterfall, and the fixed numbers serve
    // when that window could not be made. The span is divided by the rows: with 157 rows, a span
    // of 314 gives 2 per row.
    const int32_t rows = g_upper ? g_upper->TraceHeight() : 157;
    const int32_t cells = g_upper ? g_upper->TraceWidth() : 352;
    auto ask = [&](int32_t mount, int32_t id, double span) {
        // A restored request carries the saved id in the cell word.
        auto* r = static_cast<SweepAsk*>(HostAlloc(sizeof(SweepAsk)));
        if (!r)
            return;
        *r = SweepAsk{{mount, id != 0 ? id : cells, span / (rows > 0 ? rows : 1), span}, span};
        // Once queued, the record belongs to the action and is freed when the reply to 11201 is
        // handled. If queuing fails no reply will come, so it is freed here.
        if (!AddAction(actions, count, 11201, 0, 0, reinterpret_cast<intptr_t>(r)))
            HostFree(r);
    };
    // The block stores no span, so it is worked out from the position: entry 4 gives 4 % 3 = 1,
    // the second span of the second mount. A saved id of 0 turns into an ordinary new request,
    // with the cell count in that word.
    if (g_restored) {
        // Saved in request order: each mount's three spans in turn.
        for (size_t i = 0; i < g_saved.sweeps.size(); ++i)
            ask(g_saved.sweeps[i].mount, g_saved.sweeps[i].id, kBroadbandSpans[i % 3]);
    } else {
        // Mounts outside and spans inside: the restoring branch relies on this nesting, so
        // changing it would pair saved ids with the wrong spans.
        for (int32_t mount : kBroadbandMounts)
            for (double span : kBroadbandSpans)
                ask(mount, 0, span);
    }
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    // The list may already hold actions from elsewhere, so the return value is the number added
    // here and not the total.
    const int32_t before = *count;
    if (g_top)
        return 0;
    g_top = NewTopWindow<BroadbandTopWindow>(a, b);
    // The model must exist and have its host services before the waterfalls are made, because
    // MakeWaterfall hands it to them.
    g_model = new BroadbandSonar();
    BindHost(*g_model);
    g_upper = MakeWaterfall(10600, "waterfall");
    g_lower = MakeWaterfall(10700, "waterfall2");
    if (g_lower)
        g_lower->SetTimeScale(1);
    // These variables outlive a single run of the station, so they are reset before the saved
    // block is looked at.
    g_restored = false;
    g_readoutsAfterRestore = false;
    g_lastShownKind = -1;
    g_savedIds.clear();
    g_saved = UlvaneSaved{};
    if (saved && saved->stream) {
        // A refused block may leave g_saved partly filled. That does no harm, because its values
        // are used only while g_restored is true.
        if (ReadUlvaneBlock(*saved->stream, g_saved))
            g_restored = true;
        else
            std::fprintf(stderr, "Ulvane: saved block refused, a fresh start\n");
    }
    AskForSweeps(actions, count);
    // Static because the action carries the address of this record beyond the return of the
    // function. Unlike the sweep requests it is not allocated, so the handler of the 13219 reply
    // must not free it.
    static PingSweepRecord waa{};
    waa = PingSweepRecord{kWaaMount, g_restored && g_saved.hasWaa ? g_saved.waaId : 0, 0, 0, 10000.0,
                          g_upper ? g_upper->TraceWidth() : 352, 1, 10000.0, 0};
    AddAction(actions, count, 13219, 0, 0, reinterpret_cast<intptr_t>(&waa));
    AddAction(actions, count, 15632, 0);
    if (g_restored) {
        if (g_upper)
            g_upper->SetTimeScale(g_saved.topScale);
        if (g_lower)
            g_lower->SetTimeScale(g_saved.bottomScale);
        g_model->trackerIndex = g_saved.trackerIndex - 1;
        g_model->audioOn = g_saved.audioOn;
        g_readoutsAfterRestore = true;
    }
    AddAction(actions, count, 250, 0);
    // The reply passes through KeepGameObjects. Once the model has its own ship,
    // HandleActionReplies selects the array again.
    AddAction(actions, count, 13734, 0);
    // Read after the restore so that the lit buttons match the restored scales. Both numbers index
    // three-element arrays and must stay within 0 to 2; a missing lower window gives 1, which is
    // button 10060.
    const int32_t top = g_upper ? g_upper->timeScale : 0, bottom = g_lower ? g_lower->timeScale : 1;
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 81, ElementWidget(9040));
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 82, ElementWidget(11100));
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 83, ElementWidget(10500));
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 84, ElementWidget(g_topScale[top]));
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 85, ElementWidget(g_bottomScale[bottom]));
    return *count - before;
}

// The first argument packs two values: the low word is the control or message id, the high word
// the message itself, which matters here only for kHostMessage.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    if (!g_model)
        return 0;
    BroadbandSonar& m = *g_model;
    auto echo = [&](int32_t control) { AddAction(actions, count, control, control); };
    auto show = [&](int32_t panel) { AddAction(actions, count, DLLACTION_SELECTPANEL, panel); };
    std::vector<_Action> out;
    switch (id) {
    case kHostMessage:
        if (message == kHostMessageSave) {
            if (StationSaveRecord* record = SaveRequest(b)) {
                UlvaneSaved s;
                // Sweeps are written in the order the model holds them, which the restore uses to
                // find their spans. One without a view is saved with id 0 and so requested anew
                // after loading.
                for (size_t i = 0; i < m.sweeps.size() && i < static_cast<size_t>(kMaxSavedSweeps); ++i)
                    s.sweeps.push_back({m.sweeps[i].mount, m.sweeps[i].view ? m.sweeps[i].view->sweepId : 0});
                s.hasWaa = m.waa != nullptr;
                s.waaId = m.waa ? m.waa->sweepId : 0;
                s.topScale = g_upper ? g_upper->timeScale : 0;
                s.bottomScale = g_lower ? g_lower->timeScale : 1;
                s.trackerIndex = m.trackerIndex;
                s.audioOn = m.audioOn;
                WriteSavedBlock(*record, WriteUlvaneBlock(s));
            }
        } else if (message == 15629 && g_top) {
            // Stops the read-outs and the automatic operator. Clearing the pointer keeps the
            // destructor from removing the same timer again and lets a later showing start a new
            // one.
            RemoveTimer(g_top->timer);
            g_top->timer = nullptr;
        }
        break;
    case 10100: show(12513); break;
    case 11502: show(12512); echo(11502); break;
    case 10040: show(12514); break;
    case 10080: show(12515); break;
    case 10090: show(12516); break;
    case 246: show(12511); break;
    case 11100:
    case 11200:
        // Button 11100 stands for centre 180 and 11200 for 0. The load handler uses the same
        // pairing to light group 82, so the two places must change together.
        m.SetCentre(id == 11100 ? 180 : 0);
        for (WaterfallWindow* w : {g_upper, g_lower})
            if (w)
                w->InvalidateThisWin();
        break;
    case 10300:
    case 10500: {
        const int32_t kind = id == 10300 ? 0 : 1;
        // The model switches first, then both waterfalls, and the sound is updated last so that it
        // works from the new array.
        m.SelectArray(kind);
        for (WaterfallWindow* w : {g_upper, g_lower})
            if (w)
                w->SetArray(kind);
        m.UpdateSound();
        AddAction(actions, count, DLLACTION_WIDGETSETTING, kSensorReadOut, 0, 0, reinterpret_cast<intptr_t>(SensorText(kind)), 1);
        echo(id);
        break;
    }
    case 10010: case 10020: case 10030:
        // The scale number is the position of the button in g_topScale: 10020 gives 1, and
        // g_topScale[1] is 10020 again when a start lights the button.
        if (g_upper)
            g_upper->SetTimeScale(id == 10010 ? 0 : id == 10020 ? 1 : 2);
        echo(id);
        break;
    case 10050: case 10060: case 10070:
        if (g_lower)
            g_lower->SetTimeScale(id == 10050 ? 0 : id == 10060 ? 1 : 2);
        echo(id);
        break;
    case 11608:
        m.audioOn = true;
        m.UpdateSound();
        break;
    case 11609:
        m.audioOn = false;
        m.StopSounds();
        break;
    case kCrewSwitch:
        m.ToggleCrew();
        // Built after the toggle, so the switch shows the state the model ended up in, even if the
        // setting did not change.
        m.BuildCrewSwitch(out);
        AppendActions(out, actions, count);
        break;
    case 10000: {
        auto* order = static_cast<TrackerAssignRecord*>(HostAlloc(sizeof(TrackerAssignRecord)));
        if (order) {
            *order = TrackerAssignRecord{-1, 0, m.CursorBearing(), 0, -1, m.Mount()};
            // The order takes the cursor bearing and mount of this moment. When queued, it is
            // released by the reply to action 2000; when not, it is freed here.
            if (!AddAction(actions, count, 2000, 0, 0, reinterpret_cast<intptr_t>(order)))
                HostFree(order);
        }
        echo(10000);
        break;
    }
    case 10200:
        // The read-outs are built straight after the step, so the new tracker appears without
        // waiting for the next timer tick.
        m.ReviewTrackers();
        m.BuildReadouts(out);
        AppendActions(out, actions, count);
        break;
    case 11611: m.RapidLocalise(m.CursorBearing()); break;
    default:
        // Ids without a case of their own end here, among them the navigation buttons. The
        // station's own id goes along so the shared function can tell which station is asking.
        ShowOtherSonarStation(id, kStationId, actions, count);
        break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (g_top) {
        g_top->Show();
        // The station timer starts with the first showing and runs for the station's life.
        if (!g_top->timer)
            g_top->timer = AddTimer(g_top, kTopTimerId, 250);
    }
    AddFontRequest(actions, count);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 81, ElementWidget(9040));
    // The station comes up with the main panel, even if it was left while a sub-panel was open.
    AddAction(actions, count, DLLACTION_SELECTPANEL, 12511);
    if (!g_model)
        return *count - before;
    BroadbandSonar& m = *g_model;
    // Without the crew the operator is on the towed array unless the hull sphere was chosen.
    if ((!m.config || !m.config->SonarCrewOn()) && m.ArrayKindRaw() != 1 && m.ArrayKindRaw() != 2)
        m.SelectArray(0);
    // Done after the choice above, so the waterfalls get the kind the model has settled on.
    for (WaterfallWindow* w : {g_upper, g_lower})
        if (w)
            w->SetArray(m.ArrayKind());
    std::vector<_Action> out;
    if (g_readoutsAfterRestore) {
        g_readoutsAfterRestore = false;
        m.BuildReadouts(out);
        AppendActions(out, actions, count);
    }
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 82, ElementWidget(m.Centre() == 180 ? 11100 : 11200));
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 86, ElementWidget(m.audioOn ? 11608 : 11609));
    // Leaving the station silences it without touching audioOn, so the sound has to be taken up
    // again here if it was on.
    if (m.audioOn)
        m.UpdateSound();
    else
        m.StopSounds();
    AddAction(actions, count, DLLACTION_WIDGETSETTING, kSensorReadOut, 0, 0, reinterpret_cast<intptr_t>(SensorText(m.ArrayKind())), 1);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 83, ElementWidget(m.ArrayKind() == 0 ? 10300 : 10500));
    std::vector<_Action> crew;
    m.BuildCrewSwitch(crew);
    AppendActions(crew, actions, count);
    // The setting carries the address of this field and not the number, so the value is kept in
    // the model; a local variable would be gone when the host reads it. The last argument is 2
    // here, against 1 where a text is passed.
    m.cursorShown = m.CursorBearing();
    AddAction(actions, count, DLLACTION_WIDGETSETTING, kCursorReadOut, 0, 0, reinterpret_cast<intptr_t>(&m.cursorShown), 2);
    return *count - before;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    // Only the sound stops. audioOn and the station timer are left alone here, so the model goes
    // on working and the next showing can resume the sound.
    if (g_model)
        g_model->StopSounds();
    return HideStation(g_top);
}

int32_t OnExit(_Action**, int32_t*)
{
    // Must come before EndStation, which is handed the model and ends its use.
    if (g_model)
        g_model->StopSounds();
    EndStation(g_top, g_model, g_upper, g_lower); // the waterfalls go with it
    return 0;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        _Action& r = actions[i];
        // Replies that KeepGameObjects accepts are finished with and skip the switch below.
        if (KeepGameObjects(r, g_model)) {
            // With the own ship the array kind is settled again.
            if (r.code == 13734 && g_model && g_model->own)
                g_model->SelectArray(g_model->ArrayKindRaw());
            continue;
        }
        switch (r.code) {
        case DLLACTION_LOADFONT:
            for (WaterfallWindow* w : {g_upper, g_lower})
                if (w && r.data)
                    w->SetFont(reinterpret_cast<HostFont*>(r.data));
            break;
        case DLLACTION_SHOWSTATION: {
            // This handler has no action list to append to, so the navigation group is set
            // directly.
            _Action select = BroadbandSetting(81, 0, ElementWidget(9040));
            ApplyNow(select);
            break;
        }
        case 11201: {
            auto* ask = reinterpret_cast<SweepAsk*>(r.data);
            if (g_model && ask)
                g_model->AddSweep(reinterpret_cast<PassiveDisplayReply*>(r.value), ask->span, ask->record.mount);
            // Freed even when there is no model to take the sweep. Clearing the data word keeps
            // the stale address from being used or freed a second time.
            HostFree(ask);
            r.data = 0;
            break;
        }
        case 2000: FreeReplyData(r); break;
        case 13219:
            // The model keeps the pointer from the reply, and a save later reads the sweep id
            // through it.
            if (g_model)
                g_model->waa = reinterpret_cast<PingDisplayReply*>(r.value);
            break;
        default: break;
        }
    }
}

void FinishLoadMemObjects() {}
