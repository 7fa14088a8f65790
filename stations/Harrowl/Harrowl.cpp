// Harrowl, the DEMON sonar station (id 9030): the demodulated-noise picture of one tracker, the
// array and track buttons, the contact read-outs, the frequency-scale knob, the turns-per-knot
// rocker, the cursor-frequency and speed read-outs and the buttons to the other sonar stations.
// Its tables, the handlers it gives the frame and its block in saved games; the model lives in
// DemonSonar, the picture in DemonWindow.
#include <cstdio>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Harrowl/DemonSonar.h"
#include "stations/Harrowl/DemonWindow.h"
#include "stations/Harrowl/HarrowlSaved.h"
#include "stations/frame/StationFrame.h"

namespace {

// Supplies the frame with the station's widget and action tables and answers host events by
// appending action records. Start builds the top window, model and picture, takes over a saved
// block if one reads correctly, and asks for three tracker views; HandleActionReplies later puts
// those views into the model. Buttons and the knob change the model first, then the picture, then
// append the records that follow. The handlers share g_top, g_model and g_display, which stay null
// until start has run. A restored track button waits in g_pendingButton until the station is
// loaded.
constexpr int32_t kStationId = 9030;
constexpr uint32_t kGreen = 0x001EE832;
// Lies outside -1..3, the values a save writes, so "nothing restored" stays distinct from
// "restored with no track button". Neither selects a track on load.
constexpr int32_t kNoPendingButton = -5;

int32_t g_nav[] = {9050, 9010, 9020, 9030, 9060, 9040};
int32_t g_arrays[] = {12100, 12101};
// The index is the track number: start looks up g_tracks[g_pendingButton], and a press gives the
// number back as id - 12140. The ids must therefore stay consecutive and in this order.
int32_t g_tracks[] = {12140, 12141, 12142, 12143};
// One buffer for each Tip row. The table keeps their addresses as integers, so they need static
// storage.
char g_tipText[7][4] = {};

WidgetDefinition Button(int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t width, int32_t tip, const char* sound)
{
    return {nullptr, id, x, y, width, 2, 1, bitmap, tip, 5, 0, 0, 0, sound, 0, 0, {}};
}

// The member count sits in the slot where the other rows have x. It has to match the length of the
// array passed in, as nothing here derives it.
WidgetDefinition Group(int32_t id, int32_t* members, int32_t count)
{
    return {members, id, count, 1, 0, 0, 0, nullptr, -1, 10, 0, 0, 1, nullptr, 0, 0, {}};
}

// The text takes the slot that Button uses for its bitmap name.
WidgetDefinition ReadOut(int32_t id, int32_t x, int32_t y, int32_t w, const char* text)
{
    return {nullptr, id, x, y, w, 0, 6, text, 0, 1, kGreen, 0, 0, nullptr, 0, 0, {}};
}

// Takes two corners, not a corner and a size. The text pointer travels as an integer, so the
// buffer has to live as long as the table.
WidgetDefinition Tip(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t tip, char* text)
{
    return {nullptr, id, left, top, right, bottom, -1, nullptr, tip, 29, 0, 0, reinterpret_cast<intptr_t>(text), nullptr, 0, 0, {}};
}

const char kWinSel[] = "SWO_WINSEL.WAV", kPush[] = "SWO_pushbtn.WAV";

// Row 12121 is the picture's place: start reads it back to build the DemonWindow. Its 330 by 320
// less the margins (2 * 16 and 2 * 26) leaves 298 by 268 cells. A change here also affects the
// cursor limit of 314 in ReadHarrowlBlock and the fallback of 268 rows in the start event.
WidgetDefinition g_widgets[] = {
    Button(9040, "x470y015.bmp", 470, 15, 33, 28, kWinSel),
    Button(9050, "x520y015.bmp", 520, 15, 34, 29, kWinSel),
    Button(9030, "x570y015.bmp", 570, 15, 32, 30, kWinSel),
    Button(9010, "x620y015.bmp", 620, 15, 36, 31, kWinSel),
    Button(9020, "x670y015.bmp", 670, 15, 33, 32, kWinSel),
    Button(9060, "x720y015.bmp", 720, 15, 33, 33, kWinSel),
    // The rocker: three frames, upright, 250 ms before it repeats and between repeats.
    {nullptr, 12104, 525, 285, 3, 1, 250, "x525y285_3frame.bmp", 34, 12, 0, 0, 250, "SWO_ROCKER.WAV", 250, 0, {}},
    {nullptr, kDemonScaleKnob, 540, 100, 0, 180, 5, "x540y100.bmp", 0, 9, 0, 0, 3, "SWO_dialsnd.WAV", 0, 0, {}},
    Button(12101, "x675y475.bmp", 675, 475, 36, 35, kWinSel),
    Button(12100, "x510y475.bmp", 510, 475, 36, 36, kWinSel),
    Button(12140, "x055y045.bmp", 55, 45, 0, 0, kPush),
    Button(12141, "x145y045.bmp", 145, 45, 0, 0, kPush),
    Button(12142, "x240y045.bmp", 240, 45, 0, 0, kPush),
    Button(12143, "x335y045.bmp", 335, 45, 0, 0, kPush),
    ReadOut(12136, 80, 92, 0, "--"),
    ReadOut(12137, 175, 92, 0, "--"),
    ReadOut(12138, 265, 92, 0, "--"),
    ReadOut(12139, 360, 92, 0, "--"),
    ReadOut(kDemonTurnsReadOut, 615, 320, 2, "00"),
    ReadOut(kDemonSpeedReadOut, 615, 417, 2, "00"),
    ReadOut(kDemonFrequencyReadOut, 620, 240, 4, "0000"),
    Group(81, g_nav, 6),
    Group(82, g_arrays, 2),
    Group(83, g_tracks, 4),
    {nullptr, 12121, 60, 170, 330, 320, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
    Tip(12146, 160, 23, 288, 31, 494, g_tipText[0]),
    Tip(12147, 158, 145, 284, 152, 361, g_tipText[1]),
    Tip(12148, 548, 80, 692, 88, 488, g_tipText[2]),
    Tip(12149, 544, 215, 691, 219, 201, g_tipText[3]),
    Tip(12150, 555, 288, 671, 299, 495, g_tipText[4]),
    Tip(12151, 576, 390, 652, 395, 496, g_tipText[5]),
    Tip(12152, 559, 466, 676, 474, 485, g_tipText[6]),
};

IDDefinition g_ids[] = {
    {"DLLACTION_SONAR_GOTOACTIVESONAR", 9010, 9010, "Go To Sonar Active"},
    {"DLLACTION_SONAR_GOTOACTVINTCPT", 9020, 9020, "Go To Sonar Active Intercept"},
    {"DLLACTION_SONAR_GOTODEMON", 9030, 9030, "Go To Sonar Demon"},
    {"DLLACTION_SONAR_GOTOSONARBROAD", 9040, 9040, "Go To Sonar BroadBand"},
    {"DLLACTION_SONAR_GOTOSONARNARROW", 9050, 9050, "Go To NarrowBand"},
    {"DLLACTION_SONAR_GOTOSSP", 9060, 9060, "Go To SSP"},
    {"DLLACTION_HARROWL_FRQSWITCH", 12144, 12144, "Change Frequency Scale"},
    {"DLLACTION_HARROWL_TURNSROCKER", 12104, 12104, "Change Turns per Knot"},
    {"DLLACTION_HARROWL_USESPHERE", 12101, 12101, "Use Sphere Array"},
    {"DLLACTION_HARROWL_USETA", 12100, 12100, "Use Towed Array"},
    {"DLLACTION_HARROWL_TRK_1", 12140, 12140, "Display Contact Information"},
    {"DLLACTION_HARROWL_TRK_2", 12141, 12141, "Display Contact Information"},
    {"DLLACTION_HARROWL_TRK_3", 12142, 12142, "Display Contact Information"},
    {"DLLACTION_HARROWL_TRK_4", 12143, 12143, "Display Contact Information"},
    {"DLLACTION_HARROWL_CONTACT_A", 12136, 12136, "Contact Designation"},
    {"DLLACTION_HARROWL_CONTACT_B", 12137, 12137, "Contact Designation"},
    {"DLLACTION_HARROWL_CONTACT_C", 12138, 12138, "Contact Designation"},
    {"DLLACTION_HARROWL_CONTACT_D", 12139, 12139, "Contact Designation"},
    {"DLLACTION_HARROWL_TPKREADOUT", 12108, 12108, "Turns per Knot"},
    {"DLLACTION_HARROWL_SPEEDREADOUT", 12109, 12109, "Calculated Speed"},
    {"DLLACTION_HARROWL_CURSORFREQ", 12107, 12107, "Frequency at the Cursor"},
    {"DLLACTION_HARROWL_DEMONDISPLAY", 12121, 12121, "Demon Display"},
};

// Must stay below g_widgets and g_ids: objects in one source file that need run-time
// initialisation are built in order of definition.
const StationConstants g_station = StationTable(g_widgets, g_ids, kStationId, "Harrowl", "DEMONrev.bmp");

// The top window hands showing and hiding on to the picture, which keeps its timer.
class DemonTopWindow : public DLLBaseWindow {
public:
    using DLLBaseWindow::DLLBaseWindow;
    void loadMemObjects() override;
    void unloadMemObjects() override;
};

DemonTopWindow* g_top = nullptr;
DemonWindow* g_display = nullptr;
DemonSonar* g_model = nullptr;
// True from a successful restore until the first tracker-view reply, which uses it up.
bool g_restored = false;
int32_t g_pendingButton = kNoPendingButton;
// Static because the view requests carry pointers to these entries and the reply handler reads
// size and mount back through them.
TrackerSizeRecord g_requests[3] = {};

// Knob 12144: three click regions {left, top, right, bottom, frame}; frames 0, 2, 4 are positions 0, 1, 2.
const int32_t kScaleRegions[3][5] = {{50, 0, 84, 22, 0}, {50, 23, 84, 51, 2}, {50, 52, 84, 84, 4}};

void DemonTopWindow::loadMemObjects()
{
    // Null if start found no definition for 12121; the station then runs without a picture.
    if (g_display)
        g_display->loadMemObjects();
}

void DemonTopWindow::unloadMemObjects()
{
    if (g_display)
        g_display->unloadMemObjects();
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

// While g_top exists a further start adds nothing. Returns the number of records appended. A fresh
// start gives the array button, the knob's regions, 13734, 15632 and three view requests, in that
// order; a restored one puts its own settings in after the array button.
int32_t GenerateActionsForDLLStartEvent(intptr_t, intptr_t, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    if (g_top)
        return 0;
    g_top = new DemonTopWindow(nullptr, "top", 0, 0, 0, 0, HostLayer(), 0);
    g_model = new DemonSonar(150);
    if (WidgetDefinition* d = GetWidgetDefinition(12121, 0, nullptr)) {
        g_display = new DemonWindow(g_top, "demon", kGreen, d->x, d->y, d->width, d->height, HostLayer());
        g_display->model = g_model;
        // Without the random service the picture keeps the state its generator was constructed
        // with.
        if (auto random = reinterpret_cast<DLLServiceRandom>(HostServiceSlot(DLLSERVICE_RANDOM)))
            g_display->random.Seed(static_cast<uint32_t>(random()));
    }
    g_restored = false;
    g_pendingButton = kNoPendingButton;
    HarrowlSaved s;
    if (saved && saved->stream) {
        // A refused block leaves s and g_restored as they were, so none of its values reach the
        // model.
        if (ReadHarrowlBlock(*saved->stream, s))
            g_restored = true;
        else
            std::fprintf(stderr, "Harrowl: saved block refused, a fresh start\n");
    }
    std::vector<_Action> out;
    if (g_restored) {
        // Only parked here; the load handler makes the selection. Turns per knot and cursor
        // frequency also wait, because their setters append to out and those records belong after
        // the array button.
        g_pendingButton = s.button;
        g_model->scale = s.scale;
        g_model->mount = s.mount;
        g_model->array = s.array;
        if (g_display)
            g_display->cursorX = s.cursorX;
    }
    // Array 0 is button 12100, the same pairing as in the message handler. Any other value,
    // including the 3 that a saved block may hold, gives 12101.
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, 82, ElementWidget(g_model->array == 0 ? 12100 : 12101));
    if (g_restored) {
        // The range check keeps -5 and -1 from being used as an index into g_tracks.
        if (g_pendingButton >= 0 && g_pendingButton <= 3)
            AppendRecord(actions, count, DLLACTION_WIDGETSETTING, 83, ElementWidget(g_tracks[g_pendingButton]));
        AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kDemonScaleKnob, g_model->scale);
        g_model->SetTurnsPerKnot(s.turnsPerKnot, out);
        g_model->SetCursorFrequency(s.cursorFrequency, out);
        AppendActions(out, actions, count);
    }
    // The regions go out in host memory because the reply handler releases them with
    // FreeSettingPayload. If no record could be appended there will be no such reply, so the block
    // is freed here.
    if (auto* regions = static_cast<int32_t*>(HostAlloc(sizeof kScaleRegions))) {
        std::memcpy(regions, kScaleRegions, sizeof kScaleRegions);
        _Action* a = AppendRecord(actions, count, DLLACTION_WIDGETSETTING, kDemonScaleKnob, 0, 0, reinterpret_cast<intptr_t>(regions));
        if (a)
            a->count = 3;
        else
            HostFree(regions);
    }
    AppendRecord(actions, count, 13734, 0);
    AppendRecord(actions, count, 15632, 0);
    // The ring of each view is as tall as the picture, one row per line. 268 is the same height
    // worked out from the table: 320 - 2 * 26.
    const int32_t rows = g_display ? g_display->PictureHeight() : 268;
    // The spherical array and the two towed arrays.
    const int32_t mounts[3] = {kDemonSphereMount, kDemonTowedMount, 10};
    for (int32_t i = 0; i < 3; ++i) {
        g_requests[i] = TrackerSizeRecord{mounts[i], rows};
        AppendRecord(actions, count, 12120, 0, 0, reinterpret_cast<intptr_t>(&g_requests[i]));
    }
    return *count - before;
}

// The low word of a is the control or message id and the high word its value. Returns the number
// of records appended, 0 before start. Model calls collect their records in out, which is passed
// on ahead of the control's own record.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    const int32_t id = LowWord(a);
    const int32_t value = HighWord(a);
    // A control's own command carries its setting (rocker step, knob position) as the argument.
    const int32_t setting = static_cast<int32_t>(b);
    if (!g_model)
        return 0;
    DemonSonar& m = *g_model;
    std::vector<_Action> out;
    switch (id) {
    case kHostMessage:
        if (value == kHostMessageSave) {
            if (StationSaveRecord* record = SaveRequest(b)) {
                HarrowlSaved s;
                // Only the four track buttons come back as a pending button.
                s.button = m.selected >= 0 && m.selected <= 3 ? m.selected : -1;
                s.scale = m.scale;
                s.mount = m.mount;
                s.array = m.array;
                // Without a picture the left margin is saved, which the reader's range check
                // accepts.
                s.cursorX = g_display ? g_display->cursorX : DemonWindow::kLeft;
                s.turnsPerKnot = m.turnsPerKnot;
                s.cursorFrequency = m.cursorFrequency;
                WriteSavedBlock(*record, WriteHarrowlBlock(s));
            }
        }
        break;
    case 12100:
    case 12101:
        m.SelectArray(id == 12100 ? 0 : 1);
        m.ContactReadouts(out);
        // The current track is selected again because it was chosen under the previous array.
        // Clearing the picture keeps rows of the two arrays from standing in one image.
        m.SelectTrackButton(m.button);
        if (g_display) {
            g_display->Clear();
            g_display->InvalidateThisWin();
        }
        AppendActions(out, actions, count);
        AppendRecord(actions, count, id, id);
        break;
    case 12104:
        // Setting 0 steps up and any other value steps down: from 12 the rocker gives 13 or 11.
        m.SetTurnsPerKnot(setting == 0 ? m.turnsPerKnot + 1 : m.turnsPerKnot - 1, out);
        AppendActions(out, actions, count);
        AppendRecord(actions, count, id, id);
        break;
    case 12140: case 12141: case 12142: case 12143:
        if (g_display)
            g_display->Clear();
        m.SelectTrackButton(id - 12140);
        break;
    case kDemonScaleKnob:
        // A setting outside 0..2 leaves the scale alone, though the picture is still cleared. The
        // scale has to be stored before ApplyScale, which works out the frequency at the cursor's
        // unchanged place under the new scale.
        if (setting >= 0 && setting <= 2)
            m.scale = setting;
        if (g_display) {
            g_display->ApplyScale(out);
            g_display->Clear();
            g_display->InvalidateThisWin();
        }
        AppendActions(out, actions, count);
        break;
    default:
        // The navigation buttons use station ids as their own ids, so id already names the station
        // to show.
        ShowOtherSonarStation(id, kStationId, actions, count);
        break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (!g_model)
        return 0;
    AddFontRequest(actions, count);
    AppendRecord(actions, count, DLLACTION_WIDGETSETTING, 81, ElementWidget(kStationId));
    std::vector<_Action> out;
    g_model->ContactReadouts(out);
    AppendActions(out, actions, count);
    // Used once and then reset, so a later load does not put the saved track back over a newer
    // choice. A pending -1 is reset without selecting anything.
    if (g_pendingButton != kNoPendingButton) {
        if (g_pendingButton >= 0)
            g_model->SelectTrackButton(g_pendingButton);
        g_pendingButton = kNoPendingButton;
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
    EndStation(g_top, g_model, g_display); // the picture goes with it
    return 0;
}

// Sorts replies by record code. KeepGameObjects sees each one first, and a record it takes is not
// looked at further. A null array is treated as empty.
void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        _Action& r = actions[i];
        if (KeepGameObjects(r, g_model))
            continue;
        switch (r.code) {
        case DLLACTION_WIDGETSETTING:
            FreeSettingPayload(r, {kDemonScaleKnob}); // the knob copied its click regions
            break;
        case DLLACTION_LOADFONT:
            if (g_display && r.data)
                g_display->font = reinterpret_cast<HostFont*>(r.data);
            break;
        case DLLACTION_SHOWSTATION:
            ApplyToElement(SonarSetting(81, 0, ElementWidget(kStationId)));
            break;
        case 12120: {
            const auto* request = reinterpret_cast<const TrackerSizeRecord*>(r.data);
            if (!g_model || !request)
                break;
            // A zero value means no table came back, so no view is added; the array choice below
            // is still made.
            if (r.value)
                g_model->views.push_back({reinterpret_cast<TrackerTableReply*>(r.value), request->size, request->mount});
            // The sphere is requested first, so with replies in request order its reply clears the
            // flag and skips SelectArray(1). The two towed replies that follow cannot trigger it,
            // and the saved array survives. Moving the sphere later in the request list would
            // break this.
            if (g_restored)
                g_restored = false; // the restored array stands
            else if (request->mount == kDemonSphereMount)
                g_model->SelectArray(1);
            break;
        }
        default: break;
        }
    }
}

// Repeats the model's current track selection, as the array buttons do. Without a model nothing
// happens.
void FinishLoadMemObjects()
{
    if (g_model)
        g_model->SelectTrackButton(g_model->button);
}
