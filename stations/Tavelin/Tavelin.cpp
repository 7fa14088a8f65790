// Tavelin, the sound speed profile station (id 9060): the profile plot with its table, the XBT
// launch and the buttons to the other sonar stations. Its tables, the handlers it gives the frame
// and its block in saved games; the plot lives in SoundSpeedStation.
#include <cstdio>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Tavelin/SoundSpeedStation.h"
#include "stations/Tavelin/TavelinSaved.h"
#include "stations/frame/StationFrame.h"
#include "stations/frame/StationTrace.h"

namespace {

constexpr int32_t kStationId = 9060;
// Serves both as the launch button's widget id and as the code of the action sent when it is
// pressed.
constexpr int32_t kXbt = 13653;
constexpr int32_t kPlotElement = 13608;

// Matched by position with the button images below: the sixth id, this station's own, goes with
// the NAV_SSP image.
int32_t g_nav[] = {9040, 9050, 9010, 9020, 9030, 9060};
// Ids 362 and 437-440 of the text library are the motion-analysis station's: those hint areas
// carry their own text instead, so they never show another station's caption.
WidgetDefinition SspHint(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t tip, const char* text = nullptr)
{
    // Turns edges into a size and lets a caption displace the library text: 17509 becomes 164 by
    // 13 with tip 0, while 17511 has no caption and keeps tip 108.
    return {nullptr, id, left, top, right - left, bottom - top, 0, text, text ? 0 : tip, 29, 0, 0, 0, nullptr, 0, 0, {}};
}

const char* const kStationButtons[6] = {"NAV_BB_x470y015.bmp",     "NAV_NB_x520y015.bmp", "NAV_DEMON_x570y015.bmp",
                                       "NAV_ACTIVE_x620y015.bmp", "NAV_AI_x670y015.bmp", "NAV_SSP_x720y015.bmp"};

std::vector<WidgetDefinition> g_widgets = SonarScreenTable(g_nav, kStationButtons, {33, 33, 32, 36, 33, 33}, {
    {nullptr, kXbt, 515, 490, 0, 2, 0, "XBT_x515y490.bmp", 0, 5, 0, 0, 0, "SWO_pushbtn.WAV", 0, 0, {}},
    // The plot: the frame's right edge and the table's origin ride in the colour words.
    {nullptr, kPlotElement, 60, 55, 710, 420, 60, nullptr, 0, 17, 320, 405, 0, nullptr, 0, 0, {}},
    SspHint(17509, 142, 19, 306, 32, 362, "Sound speed against depth"),
    SspHint(17511, 570, 500, 590, 520, 108),
    SspHint(17512, 500, 115, 595, 135, 437, "Depth in feet"),
    SspHint(17513, 625, 115, 735, 135, 438, "Sound speed in metres a second"),
    SspHint(17514, 55, 235, 80, 295, 439, "Depth scale in feet"),
    SspHint(17515, 495, 450, 635, 475, 440, "Layer depth in feet"),
});

IDDefinition g_ids[] = {
    {"DLLACTION_ID_SSP", 9060, 9060, "IDInfo no longer used."},
};

const StationConstants g_station = StationTable(g_widgets, g_ids, kStationId, "Tavelin", "SSP.bmp");

// Both are made together by the first start event and shared by all the handlers. Those that can
// be called without a start test g_model for null.
DLLBaseWindow* g_top = nullptr;
SoundSpeedStationModel* g_model = nullptr;

_Action* SspAdd(_Action** actions, int32_t* count, int32_t code, int32_t target, intptr_t value = 0, intptr_t data = 0,
                intptr_t pointer = 0, int32_t operation = 0)
{
    // A null result means that no action was added. It is passed on unfilled, and the callers that
    // report *count - before then count only what was really appended.
    _Action* a = AppendAction(actions, count);
    if (a) {
        a->code = code;
        a->target = target;
        a->value = value;
        a->data = data;
        a->pointer = pointer;
        a->operation = operation;
    }
    return a;
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t, intptr_t, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    StationTrace("SSP GenerateActionsForDLLStartEvent\n");
    // The list may already hold other actions, so the handler returns the difference and not the
    // total.
    const int32_t before = *count;
    // These two requests are answered in HandleActionReplies under the same codes: 13651 brings
    // the profile and 13734 the own ship. Until then the model's pointers are null and the plot
    // draws only its frame and scale.
    SspAdd(actions, count, 13651, 0);
    SspAdd(actions, count, 13734, 0);
    // A second start event keeps the existing windows and model, and with them a probe already
    // launched.
    if (!g_top) {
        g_top = new DLLBaseWindow(nullptr, "top", 0, 0, 0, 0, HostLayer(), 0);
        g_model = new SoundSpeedStationModel();
        const WidgetDefinition* d = GetWidgetDefinition(kPlotElement, 0, nullptr);
        // If either the definition or the rectangle is missing, no plot is made and the model's
        // pointer stays null, which the load and unload handlers allow for.
        if (const auto r = ScaledElementRect(kPlotElement); d && r) {
            g_model->plot = new SoundSpeedPlotWindow(g_top, r->x, r->y, r->width, r->height, HostLayer(), static_cast<int32_t>(d->colour),
                                                     d->style);
            g_model->plot->model = g_model;
        }
    }
    // Must follow the creation above, since the times go straight into the model. A refused block
    // leaves them unchanged, which is -1 for a new model.
    if (saved && saved->stream) {
        TavelinSaved s;
        if (ReadTavelinBlock(*saved->stream, s))
            g_model->RestoreProbe(s.probeEnd, s.probeStart);
        else
            std::fprintf(stderr, "Tavelin: saved block refused, no launch\n");
    }
    return *count - before;
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    // The first argument packs two values: the widget or message id in the low word and the kind
    // of host message in the high word.
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    switch (id) {
    case kXbt: {
        SspAdd(actions, count, kXbt, 0);
        if (auto play = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY)))
            play("SSP_XBT.wav", 0, 0, 1, nullptr, 0, 1);
        // Uses the game time, own depth and bottom known at this moment. Pressing again overwrites
        // both times, so a revealed profile disappears and builds up anew.
        if (g_model)
            g_model->LaunchProbe();
        break;
    }
    case kHostMessage:
        if (message == kHostMessageSave && g_model) {
            if (StationSaveRecord* record = SaveRequest(b)) {
                // The end goes first, in the order that the start event reads back. Without a
                // launch both are -1, which RestoreProbe turns into no launch again.
                WriteSavedBlock(*record, WriteTavelinBlock({g_model->probeEnd, g_model->probeStart}));
            }
        }
        break;
    default:
        ShowOtherSonarStation(id, kStationId, actions, count);
        break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    StationTrace("SSP GenerateActionsForLoadMemObjects\n");
    const int32_t before = *count;
    // The font comes back later as a DLLACTION_LOADFONT reply; the plot passes a null font until
    // then.
    AddFontRequest(actions, count);
    SspAdd(actions, count, DLLACTION_WIDGETSETTING, 81, ElementWidget(9060));
    ShowStation(g_top, {g_model ? g_model->plot : nullptr});
    return *count - before;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    StationTrace("SSP GenerateActionsForUnLoadMemObjects\n");
    // Stops the half-second redraw before the window is hidden.
    if (g_model && g_model->plot)
        g_model->plot->unloadMemObjects();
    return HideStation(g_top);
}

int32_t OnExit(_Action**, int32_t*)
{
    StationTrace("SSP OnExit\n");
    EndStation(g_top, g_model); // the plot goes with it
    return 0;
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        const _Action& r = actions[i];
        switch (r.code) {
        case DLLACTION_SHOWSTATION:
            // The count arrives by value, so this handler can't append an action for the host. It
            // builds one locally and applies it to widget 81 at once, with the same value that the
            // load handler requested.
            if (auto apply = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION)))
                if (WidgetDefinition* d = GetWidgetDefinition(81, 0, nullptr)) {
                    _Action select{};
                    select.code = DLLACTION_WIDGETSETTING;
                    select.target = 81;
                    select.value = ElementWidget(9060);
                    select.operation = 2;
                    apply(d, &select);
                }
            break;
        case 13651:
            if (g_model)
                g_model->profile = reinterpret_cast<const SoundSpeedProfileView*>(r.value);
            break;
        case 13734:
            if (g_model)
                g_model->own = reinterpret_cast<const OwnShipInterface*>(r.data);
            break;
        case DLLACTION_LOADFONT:
            // Unlike the two replies above, an empty one is ignored, so a failed request can't
            // replace a font already in use.
            if (g_model && r.data)
                g_model->font = reinterpret_cast<HostFont*>(r.data);
            break;
        default: break;
        }
    }
}

void FinishLoadMemObjects() {}
