// Pinnark, the active sonar station (id 9010): the bearing-range picture or the high-frequency
// view, the cursor and tracker read-outs, the soft-button panels and the buttons to the other
// sonar stations. Its tables, the handlers it gives the frame and its block in saved games; the
// model lives in ActiveSonar, the picture in ActiveDisplayWindow.
#include <cstdio>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Pinnark/ActiveDisplayWindow.h"
#include "stations/Pinnark/ActiveSonar.h"
#include "stations/Pinnark/PinnarkSaved.h"
#include "stations/frame/StationFrame.h"

namespace {

// Builds the station from tables and answers the host's calls with lists of action records. The
// start call creates the window, the model and the display, restores a saved block if there is
// one, and asks for the channels, own ship and settings; the replies come back through
// HandleActionReplies and fill the model. Host messages are sorted by id: some open a panel, some
// lead to another station and the rest go to the model's Command. The handlers share g_top,
// g_model and g_display, which are null until the start call, hence the null tests.
constexpr int32_t kStationId = 9010;
constexpr uint32_t kAmber = 32255;
constexpr uint32_t kGreen = 65280;

// The member arrays of the groups and panels. The widget table stores plain pointers to them and a
// count typed by hand, so a change in length here needs the same change in the PinnarkGroup or
// PinnarkPanel entry.
int32_t g_nav[] = {9010, 9040, 9050, 9020, 9030, 9060};
int32_t g_reference[] = {kActiveNorth, kActiveSouth};
int32_t g_frequency[] = {kActiveMedium, kActiveHigh};
int32_t g_scales[] = {13228, 13229, 13230, 13231, 13232};
int32_t g_types[] = {kActiveSingle, kActiveContinuous};
int32_t g_mainPanel[] = {13203, 13221, 13241, 13222, 13201, 13223, 13240, 13210};
// High frequency keeps only the frequency and mark buttons; centring, range scale, transmit type
// and transmitting belong to the main panel.
int32_t g_highPanel[] = {13221, 13201};
// Each sub-panel ends with 246, the way back. Its button lies at 650,330 like transmit (13210),
// which works because no panel lists both.
int32_t g_referencePanel[] = {kActiveNorth, kActiveSouth, 246};
int32_t g_frequencyPanel[] = {kActiveMedium, kActiveHigh, 246};
int32_t g_scalePanel[] = {13228, 13229, 13230, 13231, 13232, 246};
int32_t g_typePanel[] = {kActiveSingle, kActiveContinuous, 246};

// The callers pass style 1 for buttons that are members of a group, 2 for transmit and 0 for the
// others. The bitmap names repeat the position, so moving a button means changing the numbers
// here, not just the file.
WidgetDefinition PinnarkButton(int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t style, int32_t tip, const char* sound)
{
    return {nullptr, id, x, y, 0, 2, style, bitmap, tip, 5, 0, 0, 0, sound, 0, 0, {}};
}

// The count goes into the field where a button has its x. Only the pointer is stored, so the
// member array must live as long as the table.
WidgetDefinition PinnarkGroup(int32_t id, int32_t* members, int32_t count)
{
    return {members, id, count, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 1, nullptr, 0, 0, {}};
}

WidgetDefinition PinnarkPanel(int32_t id, int32_t* members, int32_t count)
{
    return {members, id, count, 1, 1, 0, 0, nullptr, 0, 26, 0, 0, 0, nullptr, 0, 0, {}};
}

// Labels have id 0 because nothing addresses them later; a text that changes needs an id and
// belongs in PinnarkValue.
WidgetDefinition PinnarkLabel(int32_t x, int32_t y, const char* text, int32_t tip, int32_t style)
{
    return {nullptr, 0, x, y, 0, 0, style, text, tip, 1, kAmber, 0, 0, nullptr, 0, 0, {}};
}

// The text is what shows until the first read-out record for this id arrives, so it should have
// the form of a real value, such as 000 for a bearing.
WidgetDefinition PinnarkValue(int32_t id, int32_t x, int32_t y, const char* text)
{
    return {nullptr, id, x, y, 0, 0, 6, text, 0, 1, kGreen, 0, 1, nullptr, 0, 0, {}};
}

const char kTouch2[] = "TOUCH2.WAV", kTouch3[] = "TOUCH3.WAV", kTouch4[] = "TOUCH4.WAV", kSoft[] = "BTNSOFT1.WAV";

WidgetDefinition g_widgets[] = {
    PinnarkButton(246, "BACK_x650y330.bmp", 650, 330, 0, 118, kTouch4),
    PinnarkButton(13203, "dispctr_x555y185.bmp", 555, 185, 0, 184, kTouch2),
    PinnarkButton(13221, "freq_x650y185.bmp", 650, 185, 0, 187, kTouch2),
    PinnarkButton(13223, "rangescale_x650y280.bmp", 650, 280, 0, 193, kTouch2),
    PinnarkButton(13240, "trans_type_x555y330.bmp", 555, 330, 0, 194, kTouch2),
    PinnarkButton(13241, "destarg_x555y235.bmp", 555, 235, 0, 190, kTouch3),
    PinnarkButton(13222, "review_x650y235.bmp", 650, 235, 0, 191, kTouch3),
    PinnarkButton(13201, "mark_x555y280.bmp", 555, 280, 0, 192, kTouch3),
    PinnarkButton(13210, "transmit_x650y330.bmp", 650, 330, 2, 195, kTouch3),
    PinnarkButton(9040, "navig_bb_x495y425.bmp", 495, 425, 1, 82, kSoft),
    PinnarkButton(9050, "navig_nb_x595y425.bmp", 595, 425, 1, 83, kSoft),
    PinnarkButton(9010, "navig_active_x495y490.bmp", 495, 490, 1, 85, kSoft),
    PinnarkButton(9020, "navig_inter_x595y490.bmp", 595, 490, 1, 86, kSoft),
    PinnarkButton(9030, "navig_demon_x695y425.bmp", 695, 425, 1, 84, kSoft),
    PinnarkButton(9060, "navig_SSP_x695y490.bmp", 695, 490, 1, 87, kSoft),
    PinnarkGroup(81, g_nav, 6),
    PinnarkButton(kActiveNorth, "NORTH_x555y185.bmp", 555, 185, 1, 185, kTouch3),
    PinnarkButton(kActiveSouth, "SOUTH_x650y185.bmp", 650, 185, 1, 186, kTouch3),
    PinnarkButton(kActiveMedium, "MEDIUM_x555y185.bmp", 555, 185, 1, 188, kTouch3),
    PinnarkButton(kActiveHigh, "HIGH_x650y185.bmp", 650, 185, 1, 189, kTouch3),
    PinnarkButton(13228, "M5_x555y185.bmp", 555, 185, 1, 0, kTouch3),
    PinnarkButton(13229, "M10_x650y185.bmp", 650, 185, 1, 0, kTouch3),
    PinnarkButton(13230, "M20_x555y235.bmp", 555, 235, 1, 0, kTouch3),
    PinnarkButton(13231, "M40_x650y235.bmp", 650, 235, 1, 0, kTouch3),
    PinnarkButton(13232, "M80_x555y280.bmp", 555, 280, 1, 0, kTouch3),
    PinnarkButton(kActiveSingle, "SINGLE_x555y185.bmp", 555, 185, 1, 196, kTouch3),
    PinnarkButton(kActiveContinuous, "CONTINUOUS_x650y185.bmp", 650, 185, 1, 197, kTouch3),
    PinnarkGroup(82, g_reference, 2),
    PinnarkGroup(83, g_frequency, 2),
    PinnarkGroup(84, g_scales, 5),
    PinnarkGroup(86, g_types, 2),
    {nullptr, 13256, 150, 15, 190, 31, 0, "TITLE_CREW_x150y015.bmp", 359, 24, 0, 0, 0, nullptr, 0, 0, {}},
    PinnarkPanel(12521, g_mainPanel, 8),
    PinnarkPanel(12526, g_highPanel, 2),
    PinnarkPanel(12522, g_referencePanel, 3),
    PinnarkPanel(12523, g_frequencyPanel, 3),
    PinnarkPanel(12524, g_scalePanel, 6),
    PinnarkPanel(12525, g_typePanel, 3),
    PinnarkLabel(63, 473, "Crsr Brg", 168, 0),
    PinnarkLabel(316, 473, "Crsr Rng", 170, 0),
    PinnarkLabel(600, 58, "Tracker", 172, 6),
    PinnarkLabel(695, 58, "Contact ID", 174, 6),
    PinnarkLabel(600, 96, "Trkr Brg", 176, 6),
    PinnarkLabel(695, 96, "Trkr Rng", 178, 6),
    PinnarkLabel(600, 134, "Frequency", 180, 6),
    PinnarkLabel(695, 134, "Transmit", 182, 6),
    PinnarkValue(kActiveBearingReadOut, 130, 473, "000"),
    PinnarkValue(kActiveRangeReadOut, 388, 473, "0000"),
    PinnarkValue(kActiveTrackerReadOut, 600, 75, "-"),
    PinnarkValue(kActiveContactReadOut, 695, 77, "---"),
    PinnarkValue(kActiveTrackerBearing, 600, 113, "000"),
    PinnarkValue(kActiveTrackerRange, 695, 113, "0000"),
    PinnarkValue(kActiveFrequencyReadOut, 600, 151, "MEDIUM"),
    PinnarkValue(kActiveTransmitReadOut, 695, 151, "CONTINUOUS"),
    {nullptr, kActiveDisplayElement, 56, 60, 381, 415, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
};
// 26 buttons, 5 groups, the title, 6 panels, 8 labels, 8 values and the display element make 55.
// The build stops when an entry is added or lost without this number being changed too.
static_assert(sizeof(g_widgets) / sizeof(g_widgets[0]) == 55);

IDDefinition g_ids[] = {
    {"DLLACTION_ACTIVE_MARK", 13201, 13201, "Mark Active Target"},
    {"DLLACTION_ACTIVE_DESIGNATE", 13202, 13202, "Designate Target"},
    {"DLLACTION_SONAR_GOTOACTIVESONAR", 9010, 9010, "Go To Active Screen"},
    {"DLLACTION_SONAR_GOTOACTVINTCPT", 9020, 9020, "Go To Active Intercept Screen"},
    {"DLLACTION_SONAR_GOTODEMON", 9030, 9030, "Go To Sonar Demon"},
    {"DLLACTION_SONAR_GOTOSONARBROAD", 9040, 9040, "Go To Sonar BroadBand"},
    {"DLLACTION_SONAR_GOTOSONARNARROW", 9050, 9050, "Go To Sonar NarrowBand"},
    {"GROUP1ID", 81, 81, "Group for Sonar Navigation Buttons"},
    {"DLLACTION_ACTIVE_SINGLETOGGLE", 13204, 13204, "Single Active Ping Button"},
    {"DLLACTION_ACTIVE_TOGGLECENTER", 13203, 13203, "Center Display Toggle"},
    {"ACT_MTISWITCH", 1200, 1200, "MTI Switch"},
    {"DLLACTION_ACTIVE_TRANSMIT", 13210, 13210, "Transmit CoverButton"},
    {"DLLACTION_ACTIVE_BEARINGREADOUT", 13205, 13205, "Bearing ReadOut"},
    {"DLLACTION_ACTIVE_RANGEREADOUT", 13206, 13206, "Range ReadOut"},
    {"DLLACTION_ACTIVE_ACTIVEDISPLAY", 13218, 13218, "Active Display"},
};

// Holds the tables above for GetStationConstants, so it must come after them in the file.
const StationConstants g_station = StationTable(g_widgets, g_ids, kStationId, "pinnark", "sonar_active.bmp");

// Also the mark of a started station: while it is set, another start call does nothing and returns
// 0.
DLLBaseWindow* g_top = nullptr;
ActiveDisplayWindow* g_display = nullptr;
ActiveSonarModel* g_model = nullptr;
bool g_restoreShown = true; // the restored transmit state and read-outs are shown once
// -1 means no reference was restored; otherwise 0 or 180, the only values the block reader
// accepts. It waits here because it is written to own ship, which arrives only with the reply to
// 13734.
int32_t g_savedReference = -1;

// The record starts zeroed, so fields not set here go out as 0 or null.
_Action PinnarkRecord(int32_t code, int32_t target, intptr_t value = 0, intptr_t data = 0)
{
    _Action a{};
    a.code = code;
    a.target = target;
    a.value = value;
    a.data = data;
    return a;
}

void PinnarkApplyNow(const _Action& setting)
{
    ApplyWidgetActionNow(setting);
}

// The host answers 516 with the function that gives the renderer (null while no world exists).
ViewRenderer* PinnarkViewRenderer()
{
    // The slot is asked anew on each call, so a renderer that appears after the station started is
    // still found.
    auto get = reinterpret_cast<DLLServiceViewRenderer>(HostServiceSlot(DLLSERVICE_VIEWRENDERER));
    return get ? get() : nullptr;
}

// Without a model the main panel 12521 is the answer, as it is for any mode but kHighMount.
int32_t PanelOfMode() { return g_model && g_model->frequencyMode == kHighMount ? 12526 : 12521; }

// Copies the model into a plain PinnarkSaved and hands its bytes to the record. With no record or
// no model it writes nothing.
void SaveState(StationSaveRecord* record)
{
    if (!record || !g_model)
        return;
    const ActiveSonarModel& m = *g_model;
    PinnarkSaved s;
    for (int k = 0; k < 5; ++k) {
        // Slots 0 to 3 are the display channels and slot 4 is the high-frequency one; Restore
        // relies on the same order. Only the sweep id is kept, since a pointer means nothing in a
        // later session.
        const PingDisplayReply* c = k < 4 ? m.channels[k] : m.highChannel;
        s.hasChannel[k] = c != nullptr;
        s.channelIds[k] = c ? c->sweepId : 0;
    }
    s.rangeScale = m.rangeScale;
    s.frequencyMode = m.frequencyMode;
    s.displayRange = m.displayRange;
    s.reviewIndex = m.reviewIndex;
    s.transmitType = m.transmitType;
    s.reference = m.Reference();
    s.cursorRange = m.cursorRange;
    s.cursorBearing = m.cursorBearing;
    s.transmitting = m.transmitting;
    s.lastTransmitTime = m.lastTransmitTime;
    s.savedTransmitType = m.savedTransmitType;
    WriteSavedBlock(*record, WritePinnarkBlock(s));
}

// Takes values that ReadPinnarkBlock has already checked and does no checks of its own. Channels
// come back as ids and flags only; the channel pointers are filled when the host answers the
// requests.
void Restore(const PinnarkSaved& s, ActiveSonarModel& m)
{
    for (int k = 0; k < 5; ++k) {
        m.savedIds[k] = s.hasChannel[k] ? s.channelIds[k] : 0;
        m.savedChannels[k] = s.hasChannel[k];
    }
    m.rangeScale = s.rangeScale;
    m.frequencyMode = s.frequencyMode;
    m.displayRange = s.displayRange;
    m.reviewIndex = s.reviewIndex;
    m.transmitType = s.transmitType;
    m.cursorRange = s.cursorRange;
    m.cursorBearing = s.cursorBearing;
    m.transmitting = s.transmitting;
    m.lastTransmitTime = s.lastTransmitTime;
    m.savedTransmitType = s.savedTransmitType;
    m.restored = true;
    // Not put into the model: own ship is not known yet, so the 13734 reply applies it.
    g_savedReference = s.reference;
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

// The order matters: the model exists before the display is given it, and the saved block is read
// before the records are built, because the channel requests and the selected buttons depend on
// the restored values. The saved record may be null.
int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    if (g_top)
        return 0;
    g_top = NewTopWindow(a, b);
    g_model = new ActiveSonarModel();
    ActiveSonarModel& m = *g_model;
    m.host.widgetOf = &ElementWidget;
    m.host.applyNow = &PinnarkApplyNow;
    m.host.alloc = &HostAlloc;
    m.host.release = &HostFree;
    m.host.viewRenderer = &PinnarkViewRenderer;
    // Without a rectangle for the element there is no display: g_display stays null and the model
    // keeps its own plot sizes, but the rest of the station still starts.
    if (const auto d = ScaledElementRect(kActiveDisplayElement)) {
        g_display = new ActiveDisplayWindow(g_top, "Active", d->x, d->y, d->width, d->height, HostLayer());
        g_display->SetModel(&m);
        g_display->sounds.play = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY));
        g_display->sounds.volume = reinterpret_cast<DLLServiceSoundVolume>(HostServiceSlot(DLLSERVICE_SOUND_VOLUME));
        g_display->viewRenderer = &PinnarkViewRenderer;
        // The marker starts in the middle of the plot: with a plot 300 wide it stands at kLeft +
        // 150.
        g_display->markerX = ActiveDisplayWindow::kLeft + g_display->PlotWidth() / 2;
        g_display->markerY = ActiveDisplayWindow::kTop + g_display->PlotHeight() / 2;
        m.display = g_display;
        m.plotWidth = g_display->PlotWidth();
        // A quarter of the plot height, rounded down: 403 gives 100 rows.
        m.plotRows = g_display->PlotHeight() / 4;
    }
    g_restoreShown = true;
    g_savedReference = -1;
    if (saved && saved->stream) {
        PinnarkSaved s;
        if (ReadPinnarkBlock(*saved->stream, s)) {
            Restore(s, m);
            // False makes the next load send the restored transmit state and read-outs; a refused
            // block leaves it true and the model at its defaults.
            g_restoreShown = false;
        } else {
            std::fprintf(stderr, "Pinnark: saved block refused, a fresh start\n");
        }
    }
    std::vector<_Action> out;
    m.AskForChannels(out);
    // The replies to these two bring own ship and the game settings; HandleActionReplies stores
    // them in the model.
    out.push_back(PinnarkRecord(13734, 0));
    out.push_back(PinnarkRecord(250, 0));
    m.Select(81, 9010, out);
    // No saved reference (-1) and 180 both select north; a saved 0 selects south.
    m.Select(82, g_savedReference == 180 || g_savedReference < 0 ? kActiveNorth : kActiveSouth, out);
    m.Select(83, m.frequencyMode == kHighMount ? kActiveHigh : kActiveMedium, out);
    m.Select(84, m.ScaleButton(), out);
    m.Select(86, m.transmitType == 0 ? kActiveSingle : kActiveContinuous, out);
    return AppendActions(out, actions, count);
}

// The low word of a is the widget or message id and the high word the message; b matters only for
// a save request. Panel buttons are answered here, and what is left goes to the model, which adds
// its own records to the same list.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    if (!g_model)
        return 0;
    ActiveSonarModel& m = *g_model;
    std::vector<_Action> out;
    auto show = [&](int32_t panel) { out.push_back(PinnarkRecord(DLLACTION_SELECTPANEL, panel)); };
    // Range scale and transmit type open their panels in medium frequency only; in high frequency
    // the same id yields no record.
    const bool medium = m.frequencyMode != kHighMount;
    switch (id) {
    case kHostMessage:
        if (message == kHostMessageSave)
            SaveState(SaveRequest(b));
        break;
    case kActiveBack: show(PanelOfMode()); break;
    case kActiveCentre: show(12522); break;
    case kActiveFrequency: show(12523); break;
    case kActiveRangeScale:
        if (medium)
            show(12524);
        break;
    case kActiveTransmitType:
        if (medium)
            show(12525);
        break;
    default:
        // Ids of the other sonar stations become a request to show that station and never reach
        // the model.
        if (IsOtherSonarStation(id, kStationId))
            out.push_back(ShowStationRecord(id));
        else
            m.Command(id, out);
        break;
    }
    return AppendActions(out, actions, count);
}

// Runs when the station comes on screen. The font is asked for even without a model; the panel
// follows the current mode, so a sub-panel left open before does not come back.
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    ShowStation(g_top, {g_display});
    std::vector<_Action> out;
    out.push_back(FontRequest());
    if (!g_model)
        return AppendActions(out, actions, count);
    ActiveSonarModel& m = *g_model;
    m.Select(81, 9010, out);
    out.push_back(PinnarkRecord(DLLACTION_SELECTPANEL, PanelOfMode()));
    // Once after a restore only. The table's texts start as MEDIUM and CONTINUOUS, so a game saved
    // in another state needs its read-outs written over them.
    if (!g_restoreShown) {
        g_restoreShown = true;
        m.TransmitButton(m.transmitting ? 1 : 0, out);
        m.CursorReadouts(out);
        m.TextReadout(kActiveFrequencyReadOut, ActiveSonarModel::FrequencyName(m.frequencyMode), out);
        m.TextReadout(kActiveTransmitReadOut, ActiveSonarModel::TransmitName(m.transmitType), out);
    }
    return AppendActions(out, actions, count);
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    // The display lets go of its objects before the station is hidden.
    if (g_display)
        g_display->unloadMemObjects();
    return HideStation(g_top);
}

int32_t OnExit(_Action**, int32_t*)
{
    EndStation(g_top, g_model, g_display); // the display goes with it
    return 0;
}

// Takes the answers to the records sent earlier and sorts them by code; unknown codes are passed
// over and a null list is an empty one. Own ship, settings and channels can arrive in any order,
// as each case touches only its own part of the model.
void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        _Action& r = actions[i];
        switch (r.code) {
        case DLLACTION_LOADFONT:
            if (g_display && r.data)
                g_display->SetFont(reinterpret_cast<HostFont*>(r.data));
            break;
        case 250:
            if (g_model)
                g_model->config = reinterpret_cast<GameSettingsInterface*>(r.data);
            break;
        case DLLACTION_SHOWSTATION:
            // Marks 9010 in the navigation group again. It is applied at once because this
            // function has no list in which to return records.
            PinnarkApplyNow(ActiveSetting(81, 2, ElementWidget(9010)));
            break;
        case 2000: FreeReplyData(r); break;
        case 13219:
            // data carries the sweep record and value the display reply. Without a record the
            // reply is dropped, since TakeChannel gets it by reference.
            if (g_model && r.data)
                g_model->TakeChannel(*reinterpret_cast<const PingSweepRecord*>(r.data), reinterpret_cast<PingDisplayReply*>(r.value));
            break;
        case 13734:
            if (g_model) {
                g_model->own = OwnShipReply(r);
                // The restored reference is written as soon as own ship is there; -1 leaves the
                // ship's own value alone.
                if (g_model->own && g_savedReference >= 0)
                    g_model->own->StationWord160 = g_savedReference;
            }
            break;
        default: break;
        }
    }
}

void FinishLoadMemObjects() {}
