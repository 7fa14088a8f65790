// Vantrel, the target motion analysis station (id 9130): its element and id tables, the
// handlers it gives the frame and its block in saved games; the model does the work.
#include <cmath>
#include <cstdio>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/Vantrel/VantrelBlock.h"
#include "stations/Vantrel/VantrelWindows.h"
#include "stations/frame/CrewSwitch.h"
#include "stations/frame/StationFrame.h"

namespace {

constexpr uint32_t kLabel = 0x007DFF, kValue = 0x00FF00, kBack = 0x080000;
constexpr uint32_t kListColour = 0xF80205;

// The braces fill the record by position, so an argument moved here lands in a different field. In
// the table below, mode is 2 for the four lock buttons, 1 for the four time buttons and 0 for the
// other buttons.
WidgetDefinition Button(int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t w, int32_t mode, int32_t tip, const char* sound)
{
    return {nullptr, id, x, y, w, 2, mode, bitmap, tip, 5, 0, 0, 0, sound, 0, 0, {}};
}

// Plain captions pass id 0 because no code addresses them later. 13452 and 13453 have ids of their
// own so that g_tracksPage can list them and they come and go with that page.
WidgetDefinition Label(int32_t id, int32_t x, int32_t y, const char* text, int32_t tip, int32_t style = 0)
{
    return {nullptr, id, x, y, 0, 0, style, text, tip, 1, kLabel, 0, 0, nullptr, 0, 0, {}};
}

WidgetDefinition Value(int32_t id, int32_t x, int32_t y, const char* text)
{
    return {nullptr, id, x, y, 0, 0, 0, text, 0, 1, kValue, kBack, 1, nullptr, 0, 0, {}};
}

WidgetDefinition ReadOut(int32_t id, int32_t x, int32_t y, int32_t digits, int32_t maximum)
{
    return {nullptr, id, x, y, digits, 0, 2, nullptr, 0, 22, kValue, kValue, 0, nullptr, maximum, 0, {}};
}

// The record keeps the address of the member array and a count typed by hand, so the array has to
// outlive the record, and adding a member means raising the count in the table as well.
WidgetDefinition Group(int32_t id, int32_t type, int32_t* members, int32_t count, int32_t panel = 0)
{
    return {members, id, count, 1, panel, 0, 0, nullptr, 0, type, 0, 0, 0, nullptr, 0, 0, {}};
}

// The combo boxes' look: drop button, scroll-bar parts and their sizes (the host's block words).
intptr_t g_listLook[17] = {
    0, reinterpret_cast<intptr_t>("LargeButton.bmp"), 20, 20, 0,
    reinterpret_cast<intptr_t>("b_VertTracker.bmp"), reinterpret_cast<intptr_t>("b_SmallArrowUp.bmp"),
    reinterpret_cast<intptr_t>("b_SmallArrowDown.bmp"), reinterpret_cast<intptr_t>("b_VertCaret.bmp"), 15, 15,
    reinterpret_cast<intptr_t>("b_HorizTracker.bmp"), reinterpret_cast<intptr_t>("b_SmallArrowLeft.bmp"),
    reinterpret_cast<intptr_t>("b_SmallArrowRight.bmp"), reinterpret_cast<intptr_t>("b_HorizCaret.bmp"), 15, 15,
};

// Both lists carry the address of the one g_listLook, so a change to that array alters the look of
// the two together.
WidgetDefinition List(int32_t id, int32_t x, int32_t y)
{
    return {nullptr, id, x, y, 80, 20, 0x50200003, nullptr, 0, 3, 0x7DFF, 0x30000,
            reinterpret_cast<intptr_t>(g_listLook), nullptr, 0, 0, {}};
}

// The time buttons are listed twice: in group 81, which is set to the button of the current
// window, and in the page that shows them.
int32_t g_radio[] = {13444, 13445, 13446, 13447};
// Button 246 closes this page and the tracks page alike, so one record in g_widgets serves both.
int32_t g_timePage[] = {13444, 13445, 13446, 13447, 246};
int32_t g_tracksPage[] = {13452, 13453, 13406, 13438, 13405, 13429, 13428, 246};
int32_t g_mainPage[] = {13442, 13430, 13425, 13424, 13436, 13422, 13408, 13423, 13409};
int32_t g_crewTexts[] = {366, 452};

const char kSoft[] = "BTNSOFT2.WAV", kDp2[] = "BTN_DP2.WAV", kDp4[] = "BTN_DP4.WAV";
const char kTouch2[] = "TOUCH2.WAV", kTouch3[] = "TOUCH3.WAV", kTouch4[] = "TOUCH4.WAV";

// Buttons of different pages may share a place: 13430, 13405 and 13444 all sit at x 550, y 305,
// which works because they belong to different pages of one panel. A button added outside the page
// arrays must not use such a spot.
WidgetDefinition g_widgets[] = {
    Button(13410, "x035y400.bmp", 35, 400, 40, 2, 300, kSoft),
    Button(13413, "x035y460.bmp", 35, 460, 40, 2, 306, kSoft),
    Button(13411, "x200y400.bmp", 200, 400, 40, 2, 303, kSoft),
    Button(13412, "x200y460.bmp", 200, 460, 40, 2, 309, kSoft),
    Button(13403, "x360y380.bmp", 360, 380, 34, 0, 311, kDp4),
    Button(13404, "x360y460_2state.bmp", 360, 450, 30, 0, 312, kDp2),
    Button(13438, "DROP_x680y305.bmp", 680, 305, 55, 0, 335, kTouch3),
    Button(13405, "MERGE_x550y305.bmp", 550, 305, 55, 0, 333, kTouch3),
    Button(13406, "SPLIT_x615y305.bmp", 615, 305, 55, 0, 334, kTouch3),
    Button(13425, "UP_x615y355.bmp", 615, 355, 55, 0, 337, kTouch3),
    Button(246, "BACK_x680y355.bmp", 680, 355, 55, 0, 118, kTouch4),
    Button(13424, "LEFT_x550y400.bmp", 550, 400, 55, 0, 339, kTouch3),
    Button(13436, "CENTER_x615y400.bmp", 615, 400, 55, 0, 343, kTouch3),
    Button(13422, "RIGHT_x680y400.bmp", 680, 400, 55, 0, 340, kTouch3),
    Button(13408, "ZOOM_x550y450.bmp", 550, 450, 55, 0, 341, kTouch3),
    Button(13423, "DOWN_x615y450.bmp", 615, 450, 55, 0, 338, kTouch3),
    Button(13409, "ZOOM_x680y450.bmp", 680, 450, 55, 0, 342, kTouch3),
    Button(13430, "TRACKS_x550y305.bmp", 550, 305, 55, 0, 330, kTouch2),
    Button(13442, "TIME_x615y305.bmp", 615, 305, 55, 0, 336, kTouch2),
    Button(13444, "TEN_x550y305.bmp", 550, 305, 55, 1, 0, kTouch3),
    Button(13445, "TWENTY_x615y305.bmp", 615, 305, 55, 1, 0, kTouch3),
    Button(13446, "SIXTY_x680y305.bmp", 680, 305, 55, 1, 0, kTouch3),
    Button(13447, "TWOFORTY_x550y355.bmp", 550, 355, 55, 1, 0, kTouch3),
    {nullptr, 13460, 120, 15, 245, 31, 2, "TITLE_CREW_x120y015.bmp", 366, 8, 0, 0, 0, kTouch3,
     reinterpret_cast<intptr_t>(g_crewTexts), 0, {}},
    ReadOut(13414, 145, 410, 3, 360),
    ReadOut(13417, 140, 470, 5, 99999),
    ReadOut(13415, 300, 410, 3, 360),
    ReadOut(13416, 300, 470, 2, 99),
    Label(0, 650, 180, "Firing Solution", 321, 6),
    Label(0, 560, 210, "BRG", 322),
    Label(0, 650, 210, "RNG", 323),
    Label(0, 560, 235, "CRS", 324),
    Label(0, 650, 235, "SPD", 325),
    Label(0, 560, 65, "Contact", 313),
    Label(0, 560, 85, "Source", 315),
    Label(0, 560, 115, "Contact", 317),
    Label(0, 560, 135, "Source", 319),
    Label(13452, 570, 430, "SELECT", 331),
    Label(13453, 675, 430, "MERGE", 332),
    Value(13418, 600, 210, "000"),
    Value(13421, 685, 210, "00000"),
    Value(13419, 600, 235, "000"),
    Value(13420, 685, 235, "00"),
    Value(13448, 640, 65, "---"),
    Value(13450, 625, 85, "------"),
    Value(13449, 640, 115, "---"),
    Value(13451, 625, 135, "------"),
    List(13429, 555, 405),
    List(13428, 660, 405),
    {nullptr, 13433, 55, 62, 385, 300, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13434, 290, 62, 135, 40, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
    Group(81, 10, g_radio, 4),
    // The three pages share one panel number: showing one hides the others.
    Group(13443, 26, g_timePage, 5, 1),
    Group(13441, 26, g_tracksPage, 8, 1),
    Group(13439, 26, g_mainPage, 9, 1),
    HintArea(13465, 290, 70, 365, 80, 295, -1, ""),
    HintArea(13466, 290, 90, 365, 100, 297, -1, ""),
    {nullptr, 13461, 50, 50, 0, 0, 0, "VANTREL MENU", 0, 28, 0, 0, 0, nullptr, 0, 0, {}},
};

// Each row ties an action name to an id, written twice. Renumbering a widget means changing both
// numbers here, its row in g_widgets, the page arrays and the ids used in the functions below.
IDDefinition g_ids[] = {
    {"DLLACTION_VANTREL_BRGLOCK", 13410, 13410, "Bearing Lock"},
    {"DLLACTION_VANTREL_RNGLOCK", 13413, 13413, "Range Lock"},
    {"DLLACTION_VANTREL_CRSLOCK", 13411, 13411, "Course Lock"},
    {"DLLACTION_VANTREL_SPDLOCK", 13412, 13412, "Speed Lock"},
    {"DLLACTION_VANTREL_CENTERONRULER", 13403, 13403, "Ruler Button"},
    {"DLLACTION_VANTREL_ENTERSOLN", 13404, 13404, "Enter Button"},
    {"DLLACTION_VANTREL_MERGESOLN", 13405, 13405, "Merge Button"},
    {"DLLACTION_VANTREL_SPLITSOLN", 13406, 13406, "Split Button"},
    {"VANTRELCLEAR", 900, 900, "Vantrel Clear Button"},
    {"DLLACTION_VANTREL_ZOOMIN", 13408, 13408, "Zoom In Button"},
    {"DLLACTION_VANTREL_ZOOMOUT", 13409, 13409, "Zoom Out Button"},
    {"DLLACTION_VANTREL_PANLEFT", 13424, 13424, "Pan Left Button"},
    {"DLLACTION_VANTREL_PANRIGHT", 13422, 13422, "Pan Right Button"},
    {"DLLACTION_VANTREL_PANUP", 13425, 13425, "Pan Up Button"},
    {"DLLACTION_VANTREL_PANDOWN", 13423, 13423, "Pan Down Button"},
    {"DLLACTION_VANTREL_SHIPCENTER", 13436, 13436, "Center Vantrel on OwnShip"},
    {"DLLACTION_VANTREL_CURSORBRGREADOUT", 13426, 13426, "Cursor Bearing ReadOut"},
    {"DLLACTION_VANTREL_CURSORRNGREADOUT", 13427, 13427, "Cursor Range ReadOut"},
    {"DLLACTION_VANTREL_SOLUTIONBRG", 13414, 13414, "Soln Bearing ReadOut"},
    {"DLLACTION_VANTREL_SOLUTIONRNG", 13417, 13417, "Soln Range ReadOut"},
    {"DLLACTION_VANTREL_SOLUTIONCRS", 13415, 13415, "Soln Course ReadOut"},
    {"DLLACTION_VANTREL_SOLUTIONSPD", 13416, 13416, "Soln Speed ReadOut"},
    {"DLLACTION_VANTREL_VANTRELBRG", 13418, 13418, "Vantrel Bearing ReadOut"},
    {"DLLACTION_VANTREL_VANTRELRNG", 13421, 13421, "Vantrel Range ReadOut"},
    {"DLLACTION_VANTREL_VANTRELCRS", 13419, 13419, "Vantrel Course ReadOut"},
    {"DLLACTION_VANTREL_VANTRELSPD", 13420, 13420, "Vantrel Speed ReadOut"},
    {"DLLACTION_VANTREL_MERGELIST", 13428, 13428, "dropdown List of Contacts to Merge"},
    {"DLLACTION_VANTREL_CONTACTLIST", 13429, 13429, "dropdown list of all contacts"},
    {"DLLACTION_VANTREL_VANTRELDISPLAY", 13433, 13433, "Vantrel Display"},
    {"DLLACTION_VANTREL_CURSORDISPLAY", 13434, 13434, "Window for cursor Bearing and range"},
    {"DLLACTION_VANTREL_SELECTTRACK", 13430, 13430, "Call Track combo box"},
    {"DLLACTION_VANTREL_SELECTMERGE", 13437, 13437, "Call Merge Track combo box"},
    {"DLLACTION_VANTREL_DROPTRACK", 13438, 13438, "Drops the selected track"},
    {"DLLACTION_VANTREL_CONTACTSTRING", 13448, 13448, "Displays the contacts' source"},
};

// The tables are handed over by address, with counts computed from the arrays, so a new row needs
// no count changed here.
const StationConstants g_station = {
    g_widgets, static_cast<int32_t>(sizeof(g_widgets) / sizeof(g_widgets[0])),
    g_ids, static_cast<int32_t>(sizeof(g_ids) / sizeof(g_ids[0])),
    kVantrelStationId, "vantrel", "VANTREL.bmp",
};

// The model and the windows are created together in GenerateActionsForDLLStartEvent and ended
// together in OnExit. A non-null g_top marks a running station, and the handlers test g_model
// before they use it.
ContactSolutionModel* g_model = nullptr;
VantrelTopWindow* g_top = nullptr;
SolutionPlotWindow* g_plot = nullptr;
CursorReadoutWindow* g_cursor = nullptr;
TimerInfo* g_timer = nullptr;
// Filled in two steps: BindHost sets the drawing functions, and the font arrives later as a reply
// to the request made on loading.
VantrelText g_text;
// g_restored says that a saved block was accepted; g_restoreShown says that its values have
// already been sent to the widgets, so later loads do not send them again.
bool g_restored = false, g_restoreShown = false;
HostContactBlock* g_block = nullptr;
// Values the records of a command point to.
double g_speedShown = 0;
// These need static storage: the records carry their addresses and are still in use after the
// function that filled them has returned.
int32_t g_shown[4] = {};

// The 600-second window has no test of its own and takes the fallback, 13444, as would an
// unexpected value, so the result is one of the four buttons in group 81. For example, 3600 gives
// 13446.
int32_t WindowButton(int32_t seconds)
{
    return seconds == 1200 ? 13445 : seconds == 3600 ? 13446 : seconds == 14400 ? 13447 : 13444;
}

// Called at the start, on host messages and on loading, so the function pointers are looked up
// afresh each time. Without a model it does nothing, so the model must be created first.
void BindHost()
{
    if (!g_model)
        return;
    g_model->host.listChoice = &ListChoiceNow;
    g_text.draw = reinterpret_cast<DLLServiceDrawText>(HostServiceSlot(DLLSERVICE_DRAWTEXT));
    g_text.measure = reinterpret_cast<DLLServiceMeasureText>(HostServiceSlot(DLLSERVICE_MEASURETEXT));
    g_text.colour = reinterpret_cast<DLLServiceSetTextColor>(HostServiceSlot(DLLSERVICE_SETTEXTCOLOR));
}

// The crew button shows the crew setting, and may be pressed only when the rules allow it.
void RefreshCrewButton()
{
    auto apply = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
    WidgetDefinition* d = GetWidgetDefinition(13460, 0, nullptr);
    if (!apply || !d || !g_model)
        return;
    // Kept in a named local because both calls below take the address of a record inside it.
    CrewSwitchRecords shown = CrewSwitchShown(g_model->config, StationCrew::MotionAnalysis, 13460);
    apply(d, &shown.enable);
    apply(d, &shown.frame);
}

// Needs g_model to exist, since it is dereferenced without a test. The block is read first and the
// crew's tail directly after it, the order in which WriteSaved joins them.
void ReadSaved(StationSaveRecord* saved)
{
    if (!saved || !saved->stream)
        return;
    uint8_t bytes[kVantrelBlockBytes] = {};
    const bool whole = saved->stream->Read(bytes, kVantrelBlockBytes) == 1;
    if (whole && ReadVantrelBlock(*g_model, bytes, sizeof bytes)) {
        g_restored = true;
        // Blocks of saves written before the crew's tail end here.
        uint8_t crew[kVantrelCrewBytes] = {};
        // A tail that cannot be read in full is passed over without a message; one that was read
        // but refused is reported. Either way the block already accepted stays in force.
        if (saved->stream->Read(crew, sizeof crew) == 1 && !ReadVantrelCrew(*g_model, crew, sizeof crew))
            std::fprintf(stderr, "Vantrel: the crew's saved state refused, the crew starts afresh\n");
        return;
    }
    std::fprintf(stderr, "Vantrel: saved block refused, defaults kept\n");
}

// Joins the 179-byte block and the 16-byte crew tail into one run of 195 bytes. The tail has to
// come last, because ReadSaved takes the first 179 bytes as the block.
void WriteSaved(StationSaveRecord* saved)
{
    if (!saved || !g_model)
        return;
    std::vector<uint8_t> block = WriteVantrelBlock(*g_model);
    const std::vector<uint8_t> crew = WriteVantrelCrew(*g_model);
    block.insert(block.end(), crew.begin(), crew.end());
    WriteSavedBlock(*saved, block);
}

// The null test lets both the start and each load call this without adding a second timer. After
// message 15629 has removed the timer, the next load adds it again.
void RegisterTimer()
{
    if (!g_timer && g_plot)
        g_timer = AddTimer(g_plot, kVantrelTimerId, 1000);
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

// Builds the station once and returns how many records it added. A second call while the top
// window exists adds nothing and leaves the running state as it is.
int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    if (g_top)
        return 0;
    g_model = new ContactSolutionModel;
    g_restored = g_restoreShown = false;
    BindHost();
    // The crew draws from its own generator, seeded once from the game's: two runs of one mission
    // give the same solutions.
    if (auto random = reinterpret_cast<DLLServiceRandom>(HostServiceSlot(DLLSERVICE_RANDOM)))
        g_model->random.Seed(static_cast<unsigned>(random()));
    // Each argument packs two numbers: a holds x in its low word and y in its high word, b holds
    // the width and the height in the same way.
    const int32_t x = LowWord(a), y = HighWord(a);
    const int32_t w = LowWord(b), h = HighWord(b);
    int32_t xn = 1, xd = 1, yn = 1, yd = 1;
    if (DLLServiceDesignScale scale = HostDesignScale())
        scale(&xn, &xd, &yn, &yd);
    // A zero denominator would make the scaling below divide by zero, so both axes then fall back
    // to one to one.
    if (xd == 0 || yd == 0)
        xn = xd = yn = yd = 1;
    // Multiplies before dividing, in 64 bits, so the product cannot overflow and the fraction is
    // cut once. At a scale of 3/2, 55 becomes 165 / 2 = 82.
    auto sx = [&](int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) * xn / xd); };
    auto sy = [&](int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(v) * yn / yd); };
    g_top = new VantrelTopWindow(x, y, w, h, HostLayer(), *g_model);
    // The design numbers repeat the places of widgets 13433 and 13434 in g_widgets, so moving
    // either one means changing both spots. The window's own x and y are added unscaled.
    g_plot = new SolutionPlotWindow(g_top, x + sx(55), y + sy(62), sx(385), sy(300), HostLayer(), *g_model, g_text);
    g_plot->createdX = sx(55);
    g_plot->createdY = sy(62);
    g_cursor = new CursorReadoutWindow(g_top, x + sx(290), y + sy(62), sx(135), sy(40), HostLayer(), *g_model, g_text, g_plot);
    g_plot->cursor = g_cursor;
    g_top->plot = g_plot;
    // Must come before the records below are built, because they take the time window and the
    // speed from the model and should carry the restored values.
    ReadSaved(saved);
    // Action 13401's block: the game fills it, the station reads through it for the mission.
    g_block = static_cast<HostContactBlock*>(HostAlloc(sizeof(HostContactBlock)));
    if (g_block)
        *g_block = HostContactBlock{};
    RegisterTimer();

    // This record and the ones for 250 and 15624 are questions to the game; HandleActionReplies
    // puts the answers into the model.
    AddAction(actions, count, 13401, 0, 0, reinterpret_cast<intptr_t>(g_block));
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 81, ElementWidget(WindowButton(g_model->window)));
    // Copied to a global because the record takes an address, not the number itself.
    g_speedShown = g_model->plot.speed;
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13416, 0, 0, reinterpret_cast<intptr_t>(&g_speedShown), 3);
    AddAction(actions, count, 250, 0);
    AddAction(actions, count, 15624, 0);
    DLLServiceSubText text = HostSubText();
    // Pairs captions 436 to 439 with buttons 13444 to 13447. For i = 2, text 438 goes with 13446,
    // the 3600-second window. A missing caption becomes an empty string, so no null pointer is
    // sent.
    for (int32_t i = 0; i < 4; ++i) {
        const char* caption = text ? text(436 + i) : nullptr;
        AddAction(actions, count, DLLACTION_WIDGETSETTING, 13461, 0, 13444 + i, reinterpret_cast<intptr_t>(caption ? caption : ""));
        AddAction(actions, count, DLLACTION_WIDGETSETTING, 13461, 1, 13444 + i, 0, 0, 1);
    }
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13461, 5);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13461, 4, WindowButton(g_model->window));
    for (int32_t id : {13429, 13428}) {
        AddAction(actions, count, DLLACTION_WIDGETSETTING, id, 0, kListColour, kListColour, 13);
        AddAction(actions, count, DLLACTION_WIDGETSETTING, id, 1, kListColour, 1, 12);
        AddAction(actions, count, DLLACTION_WIDGETSETTING, id, 0, kListColour, kListColour, 2);
    }
    // The list may already hold records from elsewhere, so the count on entry is subtracted.
    return *count - before;
}

// Takes the command id from the low word of a. Host notices and the crew button are dealt with
// here and add no records; other ids go to the model, whose records are then appended.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    if (!g_model)
        return 0;
    BindHost();
    const int32_t id = LowWord(a);
    const int32_t high = HighWord(a);
    std::vector<_Action> out;
    if (id == kHostMessage) {
        if (high == kHostMessageSave) {
            WriteSaved(SaveRequest(b));
        } else if (high == 15629) {
            // The pointer is cleared along with the timer, otherwise RegisterTimer would believe
            // it still runs and never add a new one.
            RemoveTimer(g_timer);
            g_timer = nullptr;
        } else if (high == 15638) {
            RefreshCrewButton();
        }
        return 0;
    }
    // The setting receives the opposite of the state sent: b of 1 passes false, any other value
    // passes true.
    if (id == 13460) {
        // The button sends its state; the refresh keeps it equal to the crew setting.
        PressCrewSwitch(g_model->config, StationCrew::MotionAnalysis, b != 1);
        RefreshCrewButton();
        return 0;
    }
    g_model->HandleMessage(id, b, out);
    // Menu 13461 uses the same ids as the time buttons, so group 81 is set here as well and the
    // buttons follow a choice made in the menu.
    if (id >= 13444 && id <= 13447)
        out.push_back([&] {
            _Action r{};
            r.code = DLLACTION_WIDGETSETTING;
            r.target = 81;
            r.value = ElementWidget(id);
            return r;
        }());
    // The plot draws from the model, which the message may have changed, so it is redrawn even
    // when no records came out.
    DLLBaseWindow::InvalidateWin(g_plot);
    return AppendActions(out, actions, count);
}

// Runs each time the station is brought up. It restores the timer if it was removed, asks for the
// font, returns to the main page 13439 and, on the first load after a restore, sends the saved
// values to the widgets.
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (!g_model)
        return 0;
    BindHost();
    RegisterTimer();
    AddFontRequest(actions, count);
    for (int32_t id : {13414, 13417, 13415, 13416})
        AddAction(actions, count, DLLACTION_ENABLE, id, 1);
    AddAction(actions, count, DLLACTION_SELECTPANEL, 13439);
    RefreshCrewButton();
    if (g_restored && !g_restoreShown) {
        g_restoreShown = true;
        const PlotState& p = g_model->plot;
        // The order is bearing, range, course, speed and must match lockIds. The saved block
        // stores the same flags with course before range.
        const uint8_t locks[4] = {p.lockBearing, p.lockRange, p.lockCourse, p.lockSpeed};
        const int32_t lockIds[4] = {13410, 13413, 13411, 13412};
        static int32_t lockState[4];
        for (int i = 0; i < 4; ++i) {
            lockState[i] = locks[i];
            AddAction(actions, count, DLLACTION_WIDGETSETTING, lockIds[i], lockState[i], 0, 0, 2);
        }
        AddAction(actions, count, DLLACTION_WIDGETSETTING, 81, ElementWidget(WindowButton(g_model->window)));
        const double values[4] = {p.bearing, p.range, p.course, p.speed};
        const int32_t ids[4] = {13414, 13417, 13415, 13416};
        for (int i = 0; i < 4; ++i) {
            // Converting a non-finite double to an integer is undefined, so such a value is shown
            // as 0. Otherwise the fraction is dropped: 87.9 shows as 87.
            g_shown[i] = std::isfinite(values[i]) ? static_cast<int32_t>(values[i]) : 0;
            AddAction(actions, count, DLLACTION_WIDGETSETTING, ids[i], 0, 0, reinterpret_cast<intptr_t>(&g_shown[i]), 2);
        }
    }
    g_model->visible = true;
    ShowStation(g_top, {g_top, g_plot});
    return *count - before;
}

// Hides the station but keeps the model, the windows and the timer; the next load carries on with
// them.
int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    if (g_model)
        g_model->visible = false;
    if (g_plot)
        g_plot->unloadMemObjects();
    return HideStation(g_top);
}

// The timer goes first because it was registered on g_plot, which is destroyed with the top
// window.
int32_t OnExit(_Action**, int32_t*)
{
    RemoveTimer(g_timer);
    g_timer = nullptr;
    EndStation(g_top, g_model, g_plot, g_cursor); // the plot and the cursor read-out go with it
    HostFree(g_block);
    g_block = nullptr;
    // The font belongs to the session that is ending; the next load requests one again.
    g_text.font = nullptr;
    return 0;
}

// Takes the game's answers one at a time. A null list is treated as empty and codes not listed are
// ignored.
void HandleActionReplies(_Action* actions, int32_t count)
{
    if (!g_model)
        return;
    for (int32_t i = 0; actions && i < count; ++i) {
        const _Action& r = actions[i];
        switch (r.code) {
        case 13401:
            // Copies the whole block into the model; a reply without data leaves the last copy in
            // place.
            if (r.data)
                g_model->block = *reinterpret_cast<const HostContactBlock*>(r.data);
            break;
        case 250: g_model->config = reinterpret_cast<GameSettingsInterface*>(r.data); break;
        case 15624: g_model->host.entityField = reinterpret_cast<GetEntityIdFieldFunction>(r.data); break;
        // Keeps the low byte of the answer, so 0x105 is passed on as 5.
        case 13402: g_model->OnFreeNumber(static_cast<int32_t>(r.value & 0xFF)); break;
        case 13406:
            g_model->OnSplitReply();
            DLLBaseWindow::InvalidateWin(g_plot);
            break;
        case DLLACTION_LOADFONT:
            // Without data the earlier font, if there is one, stays in use.
            if (r.data)
                g_text.font = reinterpret_cast<HostFont*>(r.data);
            break;
        default: break;
        }
    }
}

// Empty because loading is done by GenerateActionsForLoadMemObjects and the font comes in as a
// reply.
void FinishLoadMemObjects() {}
