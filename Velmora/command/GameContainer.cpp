// The in-mission container: task bar, station switching, read-outs and clock, commands, pause,
// timers, message logs and its saved section.
#include "Velmora/command/GameContainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Pravel/ControlBitmap.h"
#include "Pravel/DialogWindow.h"
#include "Pravel/FramedDialog.h"
#include "Pravel/Font.h"
#include "Pravel/PopUpButtonPanel.h"
#include "Pravel/PopUpMenuPanel.h"
#include "Pravel/PopUpTextPanel.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/TextBox.h"
#include "Pravel/ToolTip.h"
#include "Pravel/Toolkit.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/MessageLog.h"
#include "Velmora/command/NavChartFrame.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/ByteIO.h"
#include "platform/window/AppWindow.h"
#include "platform/window/WindowMessages.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MotionModel.h"
#include "stations/GameObjects.h"

namespace {

// ApplyHostColours copies these over the working table before it lays a controller's own colours
// on top, so entries the controller leaves out fall back to them.
constexpr uint32_t kDefaultColours[11] = {0x59FA00, 0x7C6D5B, 0x50342C, 0x00FF10, 0, 0, 0x59FA00, 0x59FA00, 0x00FF00, 0x505050, 0xDCFFFF};
// The blink timer of log i takes this base plus i as its id, so the logs use 0xB1100 to 0xB1102
// and never share one.
constexpr uintptr_t kBlinkTimerBase = 0xB1100;

// Starts equal to the defaults, so HostInterfaceColour gives usable answers before any container
// has applied a controller's colours.
uint32_t g_colours[11] = {0x59FA00, 0x7C6D5B, 0x50342C, 0x00FF10, 0, 0, 0x59FA00, 0x59FA00, 0x00FF00, 0x505050, 0xDCFFFF};
int32_t g_units = 0;
int32_t g_taskBarHeight = 0;
// Counts local pauses that are still held. It never drops below zero and goes back to zero when a
// container is constructed.
int32_t g_pauseCount = 0;
// Set at the start of the container's constructor and cleared by its destructor. Widgets and free
// functions test it for null before they use it.
GameContainer* g_container = nullptr;
// Null outside a session. The code takes that as single player: pausing is done locally, and the
// chat button stays disabled.
ContainerSession* g_session = nullptr;
const HotkeyTable* g_hotkeys = nullptr;

// Turns a missing text into an empty string, so callers can build a std::string or set a label
// without a null test.
const char* T(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

// The group panel loads its buttons' strips again whenever it opens unloaded, whatever folder a
// station selected last: the strips are in the station folder's task-bar archive.
class StationGroupPanel : public PopUpButtonPanel {
public:
    using PopUpButtonPanel::PopUpButtonPanel;
    void loadMemObjects() override
    {
        StationArchiveScope scope(GetStationFolder(), "taskbar");
        PopUpButtonPanel::loadMemObjects();
    }
};

// The task bar's sixteen elements on the 800 x 600 design screen.
void FillTaskBarElements(WidgetDefinition* d)
{
    // Resets the whole slot before filling it, so no field keeps a value from an earlier fill.
    // Elements with id -1 share that id and can only be reached by their table index.
    auto set = [](WidgetDefinition& e, int32_t id, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, const char* text) {
        e = WidgetDefinition{};
        e.id = id;
        e.type = type;
        e.x = x;
        e.y = y;
        e.width = w;
        e.height = h;
        e.style = style;
        e.text = text;
    };
    set(d[0], 1500, 5, 10, 560, 0, 3, 2, "X010Y010.bmp");
    set(d[1], 7200, 22, 673, 559, 3, 0, 0, nullptr);
    set(d[2], 7300, 22, 669, 580, 2, 0, 0, nullptr);
    set(d[3], 7400, 22, 549, 560, 4, 0, 0, nullptr);
    set(d[4], -1, 1, 553, 580, 0, 0, 0, " ");
    // The units stand a few pixels clear of the sample's digits (the depth read-out reaches x 596).
    set(d[5], -1, 1, 597, 580, 0, 0, 0, "ft");
    set(d[6], -1, 1, 599, 559, 0, 0, 0, "ft");
    set(d[7], -1, 1, 695, 580, 0, 0, 0, "kts");
    set(d[8], 7500, 24, 80, 555, 20, 15, 3, "X080Y005.bmp");
    set(d[9], 7510, 24, 80, 570, 20, 15, 3, "X080Y020.bmp");
    set(d[10], 7520, 24, 80, 585, 20, 15, 3, "X080Y035.bmp");
    set(d[11], 1600, 21, 110, 563, 365, 31, 0, nullptr);
    set(d[12], 1610, 21, 110, 563, 365, 31, 0, nullptr);
    set(d[13], 1620, 21, 110, 563, 365, 31, 0, nullptr);
    set(d[14], 1700, 5, 45, 560, 0, 3, 2, "X045Y010.bmp");
    set(d[15], 7530, 5, 480, 560, 0, 2, 2, "X480Y010.bmp");
    // These limits go to SetMaxValue when the read-outs are made, and UpdateClock and Load clamp
    // to them. A course of 400 would therefore show as 359.
    d[1].maximum = 359;
    d[2].maximum = 35;
    d[3].maximum = 9999;
}

// Stands in for the registered widget makers while BuildTaskBar runs. The definition's fields
// change meaning with the type: a read-out's width of 3, 2 or 4 is no pixel size but matches the
// digits of its maximum (359, 35, 9999), and a simple button receives the height as a plain
// constructor argument. A cycle button ignores both width and height. An unknown type gives null.
BaseWindow* MakeTaskBarWidget(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    switch (d.type) {
    case 1: return new StaticText(parent, d.id, d.x, d.y, d.text, font, nullptr, 0, 0, 0);
    case 5: return new SimpleButton(parent, d.id, d.x, d.y, d.text, d.height, d.style);
    case 22: {
        auto* r = new TaskBarReadOut(parent, d.id, d.x, d.y, d.width, 1, 0, font, 1);
        r->SetMaxValue(d.maximum);
        r->SetMinValue(0);
        return r;
    }
    case 24: {
        auto* b = new CycleButton(parent, d.id, d.text, d.style, d.x, d.y, 0, 1);
        return b;
    }
    case 21: {
        auto* box = new TextBox(parent, d.id, d.x, d.y, d.width, d.height, nullptr, font, 0);
        return box;
    }
    default: return nullptr;
    }
}

// A ship at 99 percent damage still counts as alive and one at 100 does not. A null pointer counts
// as not alive, so callers can pass CachedOwnShip() straight in.
bool Alive(const OwnShipInterface* ship)
{
    return ship && ship->DamagePercent < 100;
}

} // namespace

// ---- Game-wide settings ----------------------------------------------------------------------

void SetContainerSession(ContainerSession* session) { g_session = session; }
ContainerSession* GetContainerSession() { return g_session; }
// An index outside 0 to 10 gives 0, which is also the value of some real entries, so a caller
// can't use 0 to detect a bad index.
uint32_t HostInterfaceColour(int32_t index) { return index >= 0 && index < 11 ? g_colours[index] : 0; }
int32_t HostUnits() { return g_units; }
int32_t TaskBarHeight() { return g_taskBarHeight; }
GameContainer* GetGameContainer() { return g_container; }
void SetContainerHotkeys(const HotkeyTable* hotkeys) { g_hotkeys = hotkeys; }
const HotkeyTable* ContainerHotkeys() { return g_hotkeys; }

// The defaults go in first so that nothing stays from the previous controller. A list of four
// colours replaces entries 0 to 3 and leaves 4 to 10 at their defaults; colours past the eleventh
// are ignored.
void ApplyHostColours(const std::vector<uint32_t>& colours, int32_t units)
{
    std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), g_colours);
    for (size_t i = 0; i < colours.size() && i < 11; ++i)
        g_colours[i] = colours[i];
    g_units = units;
}

// The count moves only when both a container and a time manager exist, and a surplus release
// leaves it at zero. The paused flag comes from the count, so after two pauses and one release it
// still reads true. It is written even when nothing moved. The result is always true, meaning the
// request was dealt with here.
bool PauseGameLocal(bool on, bool* paused)
{
    TimeManager* tm = GetTimeManager();
    if (g_container && tm) {
        tm->Pause(on, true);
        g_pauseCount = on ? g_pauseCount + 1 : std::max(0, g_pauseCount - 1);
    }
    if (paused)
        *paused = g_pauseCount > 0;
    return true;
}

// In a session the pause is only asked for, as request 8 with 1 or 0. The function then returns
// false and leaves *paused unwritten, so a caller may read it only after a true result.
bool RequestPause(bool on, bool* paused)
{
    if (g_session) {
        g_session->GameRoomRequest(8, on ? 1 : 0);
        return false;
    }
    return PauseGameLocal(on, paused);
}

// Does nothing in a session, so opening or closing local windows there sends no pause request to
// the other players.
void PauseSinglePlayer(bool on)
{
    if (!g_session)
        RequestPause(on, nullptr);
}

bool IsPausedLocally() { return g_pauseCount > 0; }
int32_t LocalPauseCount() { return g_pauseCount; }

// Joins the text and the bound key's name with character 2, the separator that MenuLabelColumn
// searches for and the menu treats as a tab stop. Without a hotkey table or a bound key the label
// is the text alone.
std::string MakeMenuLabel(int32_t textId, int32_t hotkeyCommand)
{
    std::string label = T(textId);
    const int32_t key = g_hotkeys ? g_hotkeys->GetKeyForCommand(hotkeyCommand) : -1;
    if (key > 0) {
        char name[128] = {};
        g_hotkeys->GetKeyName(key, name, sizeof name, false);
        label += '\x02';
        label += name;
    }
    return label;
}

// Measures only the part before character 2; a label without one is measured whole, because substr
// accepts npos as its length. If there is no font, each character counts as 6 pixels: a longest
// text of 10 characters gives 60, and the key names start at 60 + 17 = 77.
int32_t MenuLabelColumn(const MenuPopUp& menu, Font* font)
{
    int32_t widest = 0;
    for (const MenuItem& item : menu.items) {
        const std::string text = item.text.substr(0, item.text.find('\x02'));
        GxPoint size{static_cast<int32_t>(6 * text.size()), 0};
        if (font)
            font->MeasureText(text.c_str(), static_cast<int32_t>(text.size()), &size);
        widest = std::max(widest, size.x);
    }
    return widest + 17;
}

// Tab stops and colours are set before the layout pass at the end, so the measured size already
// allows for the key-name column. The colours are copied from the table as it stands now; a later
// ApplyHostColours does not reach a panel that has been prepared.
void ShowOrdersMenu(PopUpMenuPanel& panel, int32_t bottom)
{
    for (int32_t i = 0; i < panel.subMenuCount; ++i)
        if (PanelMenuPopUp* sub = panel.subMenus[i])
            // The key names stand at the font's tab stop of character 2 (the menu counts its stops from 1).
            sub->SetTabStop(3, MenuLabelColumn(*sub, panel.menuFont));
    panel.textColour = g_colours[0];
    panel.textShadowColour = g_colours[1];
    panel.frameColour = g_colours[2];
    panel.highlightTextColour = g_colours[3];
    panel.highlightShadowColour = g_colours[4];
    panel.highlightBarColour = g_colours[5];
    // Laid out once, so the panel knows its full height, then closed until the button opens it.
    panel.ShowMenu(panel.x, bottom);
    panel.Conceal();
}

// ---- Task-bar widgets ------------------------------------------------------------------------

void TaskBarReadOut::DrawBody(GxImage3* surface)
{
    // Chosen afresh at each draw, so the colour follows the start and end of an edit without
    // anyone having to reset it.
    textColour = Editing() ? editColour : idleColour;
    TextReadOut::DrawBody(surface);
}

// The widget holds no clock logic: it passes a command number to the container, and the click is
// dropped if no container exists.
void ClockText::WMLButtonDown(int32_t, int32_t)
{
    if (g_container)
        g_container->HandleTaskBarCommand(1002);
}

// UpdateClock sets the same pause text on every pass while the game is paused. Returning early on
// equal text keeps that from redrawing the whole container each time. A null text skips the
// comparison, since strcmp can't take one.
void ClockText::SetText(const char* text)
{
    if (text && std::strcmp(text, GetText()) == 0)
        return;
    StaticText::SetText(text);
    if (g_container)
        g_container->InvalidateThisWin();
}

// Left and right clicks differ only in the command they send, 1030 here and 1031 for the right
// button.
void TimeCompressionButton::WMLButtonDown(int32_t, int32_t)
{
    if (g_container)
        g_container->HandleTaskBarCommand(1030);
}

void TimeCompressionButton::WMRButtonDown(int32_t, int32_t)
{
    if (g_container)
        g_container->HandleTaskBarCommand(1031);
}

// ---- Construction ----------------------------------------------------------------------------

GameContainer::GameContainer(BaseWindow* parentWindow, const char* windowName, int32_t px, int32_t py, int32_t pw, int32_t ph,
                             int32_t windowId, ControllerDefinition* definition, const char* openingMessage)
    : BaseWindow(parentWindow, windowName, px, py, pw, ph, windowId), m_definition(definition)
{
    // Published before any widget is built, because the clock and the other task-bar widgets reach
    // the container through this pointer.
    g_container = this;
    g_pauseCount = 0;
    DialogHandCursor = 1;
    // Has to come before BuildTaskBar, which reads the colours and the units while it makes the
    // labels and read-outs. Without a definition the defaults and units 0 apply.
    ApplyHostColours(definition ? definition->colours : std::vector<uint32_t>{}, definition ? definition->units : 0);
    SetRadioColourIndex(-1);
    // The screen table sets the display mode's design scale before it makes the container: in any
    // mode but 800 x 600 the task bar and its widgets scale from their design places.
    scaled = ScaledScreen(kScreenGameContainer) ? 1 : 0;
    GxLayer3Base* gx = GetGraphicsContext();
    {
        StationArchiveScope scope(GetStationFolder(), "taskbar");
        m_taskBar = gx ? (scaled ? LoadDesignScaledBitmap("TaskBar.bmp") : gx->LoadImage("TaskBar.bmp", 1, nullptr)) : nullptr;
        if (m_taskBar) {
            // The height must be known before BuildTaskBar, which places the station panel so that
            // its foot rests on the bar.
            g_taskBarHeight = m_taskBar->height;
            BuildTaskBar();
        } else {
            DebugPrint("GameContainer: no TaskBar.bmp in the taskbar archive of %s\n", GetStationFolder().c_str());
        }
    }
    // Without the bitmap there are no elements, logs or panels, and m_built is not set. That is
    // why the other methods test these pointers before using them.
    if (!m_taskBar)
        return;
    // The messages panel stands over the crew log, as wide, its foot on the task bar; its scroll
    // bar is the game's, from the graphics folder.
    const BaseWindow* crew = Element(1600);
    const int32_t panelHeight = DesignSize(0, 180).y;
    // A window's x and y are screen positions while a child is placed relative to its parent, so
    // the container's own x is taken off. If the crew log has no box, the panel spans the full
    // width.
    m_messagesPanel = new PopUpTextPanel(this, "MessagesPanel", crew ? crew->x - x : 0, h - g_taskBarHeight - panelHeight, crew ? crew->w : w,
                                         panelHeight, GetDefaultFont(), 7530);
    m_messagesPanel->SetArchiveName("shared");
    m_messagesPanel->SetOpener(static_cast<BaseWidget*>(Element(7530)));
    // m_logs[0] can be used without a null test here, because BuildTaskBar has run and creates a
    // log object for every index, even one whose box is missing.
    if (m_logs[0]->Box())
        m_messagesPanel->SetTextBox(m_logs[0]->Box());
    m_messagesPanel->Conceal();
    // The mission's opening message goes to the radio log without marking it new.
    if (openingMessage && *openingMessage && m_logs[1]) {
        // Trailing line ends are cut so the message doesn't finish on an empty line in a box that
        // keeps only two. "Good hunting\r\n" becomes "Good hunting".
        std::string text(openingMessage);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        m_logs[1]->AddWhiteLine(text.c_str());
        // UpdateClock starts the button blinking for any hidden log whose flag is set, so the flag
        // is cleared straight after the line is added.
        m_logs[1]->newLines = false;
    }
    m_built = true;
}

// Fills the element table, turns it into widgets, then fetches them back by id or index to colour
// and wire them. It relies on the caller having set g_taskBarHeight and opened the task-bar
// archive, since the bitmaps are loaded along the way.
void GameContainer::BuildTaskBar()
{
    FillTaskBarElements(m_elements);
    if (OwnShipInterface* own = CachedOwnShip(); own && own->ObjectRec)
        m_elements[2].maximum = 35; // the own platform's maximum speed once its record is readable
    Font* font = layer && layer->ScreenWidth() <= 640 ? Shell().smallFont : GetDefaultFont();
    // Indexed by widget type, and the highest type used is 24. The makers are shared by the whole
    // program, so they are swapped only around the one creation call and then put back; otherwise
    // later screens would get task-bar widgets.
    WidgetMaker saved[30];
    for (int32_t t : {1, 5, 21, 22, 24}) {
        saved[t] = GetWidgetMaker(t);
        SetWidgetMaker(t, &MakeTaskBarWidget);
    }
    // Element and ReadOutOf find nothing useful until this call has tied a window to each
    // definition.
    CreateWidgetsFromDefinitions(this, m_elements, kElementCount, font);
    for (int32_t t : {1, 5, 21, 22, 24})
        SetWidgetMaker(t, saved[t]);

    m_compressionButton = new TimeCompressionButton(this, 7540, "scale.bmp", 5, scaled ? 775 : 774, 558, 18, 35, 0, 1);
    m_compressionButton->Enable(1);
    m_compressionButton->SetToolTip(T(1381));
    // In a session the button keeps its ordinary cursor; only single player gets the hand.
    if (!g_session)
        m_compressionButton->SetCursorBitmap("hand.bmp");
    // Centred on its well, so "PAUSED" stays inside it as well as the time.
    m_clock = new ClockText(this, 7541, 742, 575, "00:00", font, nullptr, 0, 0, StaticText::kAlignCentre);
    m_clock->textColour = g_colours[7];
    m_clock->SetCursorBitmap("hand.bmp");
    for (int32_t id : {7200, 7300, 7400})
        if (TaskBarReadOut* r = ReadOutOf(id)) {
            r->idleColour = g_colours[7];
            r->editColour = g_colours[8];
            r->SetCursorBitmap("hand.bmp");
        }
    // These four labels all have id -1 and so are taken by index. Entries 5 and 6 are the depth
    // units and turn from "ft" to "m" when the units setting is 1; entry 7, the speed unit, stays
    // "kts".
    for (int32_t i = 4; i < 8; ++i)
        if (auto* label = static_cast<StaticText*>(DefinedWindow(m_elements[i]))) {
            label->textColour = g_colours[7];
            if (g_units == 1 && (i == 5 || i == 6))
                label->SetText("m");
        }
    m_underKeel = static_cast<StaticText*>(DefinedWindow(m_elements[4]));
    if (auto* chat = static_cast<CycleButton*>(Element(7520)))
        chat->Enable(g_session ? 1 : 0);
    for (int32_t id : {7500, 7510})
        if (auto* b = static_cast<CycleButton*>(Element(id)))
            b->Enable(1);
    // Log, box and button are tied by arithmetic: log i writes to box 1600 + 10 * i and belongs to
    // button 7500 + 10 * i, so log 2 uses 1620 and 7520. The boxes share one rectangle, so all but
    // the first are concealed.
    for (int32_t i = 0; i < 3; ++i) {
        auto* box = static_cast<TextBox*>(Element(1600 + 10 * i));
        if (box)
            box->SetLineLimit(2);
        m_logs[i] = std::make_unique<MessageLog>(box);
        if (box && i > 0)
            box->Conceal();
    }
    // Matches the crew log's box, the one left visible by the loop above.
    if (auto* crew = static_cast<CycleButton*>(Element(7500)))
        crew->SetFrame(2);
    const int32_t tb = g_taskBarHeight;
    const GxPoint groups = DesignSize(70, 140);
    // The height is provisional: BuildStationButtons resizes the panel once it knows how many rows
    // the buttons fill.
    m_groupPanel = new StationGroupPanel(this, "StationPanel", 0, h - tb - groups.y, groups.x, groups.y, 1800);
    m_groupPanel->scaled = scaled;
    m_groupPanel->SetArchiveName("taskbar");
    m_groupPanel->SetOpener(static_cast<BaseWidget*>(Element(1500)));
    m_groupPanel->Conceal();
    const int32_t tips[][2] = {{1500, 1370}, {1700, 1371}, {7500, 1372}, {7510, 1373}, {7520, 1374}, {7530, 1375}};
    for (const auto& [element, text] : tips)
        if (auto* widget = static_cast<BaseWidget*>(Element(element)))
            widget->SetToolTip(T(text));
    // Each row holds left, top, right, bottom, the text id and the window id, in that order. The
    // loop below picks them by position.
    const int32_t hints[][6] = {{503, 563, 537, 571, 1376, 7542}, {502, 584, 529, 592, 1379, 7543}, {611, 563, 655, 571, 1377, 7544},
                                {612, 584, 647, 592, 1378, 7545}, {728, 561, 753, 569, 1380, 7546}};
    for (const auto& hint : hints)
        new HintArea(this, hint[5], T(hint[4]), "arrow.bmp", hint[0], hint[1], hint[2], hint[3], font, nullptr);
}

GameContainer::~GameContainer()
{
    // The navigation screen and the entity viewer lie over the container: they go first, so the
    // screen table never keeps a window the container's end deleted.
    DestroyScreen(kScreenNavigation);
    DestroyScreen(kScreenEntView);
    // Timers are stopped while the members they work on still exist.
    RemoveTimers(0);
    StopBlinks();
    DeleteOrdersPanel();
    for (auto& log : m_logs)
        if (log)
            log->Clear();
    if (m_taskBar) {
        // The base class part is destroyed after this body, so it must not be left holding a
        // bitmap that is about to be freed.
        if (background == m_taskBar)
            background = nullptr;
        if (GxLayer3Base* gx = GetGraphicsContext())
            gx->FreeImage(m_taskBar);
    }
    // A newer container may already have taken the pointer, and then it must be left alone.
    if (g_container == this)
        g_container = nullptr;
}

// Converts a size given for the 800 x 600 design into screen pixels. Outside scaled mode it comes
// back unchanged.
GxPoint GameContainer::DesignSize(int32_t width, int32_t height) const
{
    GxPoint size{width, height};
    if (scaled)
        ScaleToScreen(&size.x, &size.y, nullptr);
    return size;
}

// Null when the id isn't in the table. Don't use it for id -1, which several elements share.
BaseWindow* GameContainer::Element(int32_t elementId)
{
    const int32_t i = FindWidgetDefinition(elementId, m_elements, kElementCount);
    return i < 0 ? nullptr : DefinedWindow(m_elements[i]);
}

// The cast is unchecked, so only the ids built as type 22 are let through; any other id gives
// null.
TaskBarReadOut* GameContainer::ReadOutOf(int32_t elementId)
{
    return elementId == 7200 || elementId == 7300 || elementId == 7400 ? static_cast<TaskBarReadOut*>(Element(elementId)) : nullptr;
}

// ---- Stations --------------------------------------------------------------------------------

void GameContainer::BuildStationButtons(ControllerDefinition* definition)
{
    // Stored before the early return, so stations can still be found and messaged when there is no
    // panel.
    m_definition = definition;
    if (!definition || !m_groupPanel)
        return;
    StationArchiveScope scope(GetStationFolder(), "taskbar");
    SimpleButton* last = nullptr;
    for (const auto& [group, buttonId] : GroupButtons()) {
        const char* tip = LoadSubString(group->groupId);
        last = m_groupPanel->AddButton(group->name.c_str(), buttonId, 3, 0, 1, tip ? tip : "", g_colours[7], g_colours[10]);
    }
    // The panel takes the rows its buttons fill, its foot on the task bar.
    if (last) {
        // nextY is the top of the row being filled. That row's height is added only if a button
        // already stands in it: with buttons 35 high, nextY 70 and nextX 0 give 70, while nextY 70
        // and a positive nextX give 105.
        const int32_t height = m_groupPanel->nextY + (m_groupPanel->nextX > 0 ? last->h : 0);
        m_groupPanel->MoveWindow(0, h - g_taskBarHeight - height, -1, height);
    }
    m_groupPanel->Close(1);
}

// Entries without a window are passed over, so a known station that isn't loaded gives null. With
// makeDefault the match trades places with the group's first entry, turning A, B, C into C, B, A
// when C is asked for. The group then opens on it next time. The swap moves entries, so don't keep
// a reference to one across this call.
StationWindow* GameContainer::FindStationWindow(int32_t stationId, bool makeDefault)
{
    if (!m_definition)
        return nullptr;
    for (StationGroup& g : m_definition->groups)
        for (size_t i = 0; i < g.entries.size(); ++i)
            if (g.entries[i].window && g.entries[i].stationId == stationId) {
                if (makeDefault && i != 0)
                    std::swap(g.entries[0], g.entries[i]);
                return makeDefault ? g.entries[0].window : g.entries[i].window;
            }
    return nullptr;
}

// The index counts only groups that have entries, the same rule GroupButtons uses. With an empty
// group followed by X and Y, index 0 is X and 1 is Y. The result is false if the index is out of
// range or the group's first station has no window.
bool GameContainer::SwitchToGroup(int32_t index)
{
    if (!m_definition)
        return false;
    int32_t n = 0;
    for (StationGroup& g : m_definition->groups) {
        if (g.entries.empty())
            continue;
        if (n++ != index)
            continue;
        if (!g.entries[0].window)
            return false;
        ShowStation(g.entries[0].window, g.entries[0].stationId);
        return true;
    }
    return false;
}

// Makes the station its group's default before showing it, so the group returns to it later. An
// unknown or unloaded station changes nothing.
void GameContainer::SwitchToStation(int32_t stationId)
{
    if (StationWindow* w = FindStationWindow(stationId, true))
        ShowStation(w, stationId);
}

// Attaches the station as the container's popup before leaving the navigation screen, so the
// container already holds the new station when it comes up.
void GameContainer::ShowStation(StationWindow* window, int32_t stationId)
{
    if (!window)
        return;
    AttachPopup(window);
    m_shownStation = stationId;
    if (CurrentScreen() == kScreenNavigation)
        ShowScreen(kScreenGameContainer, false);
    // The broadband sonar operator listens without the own engine's noise; leaving brings it back.
    if (SoundManager* sm = GetSoundManager()) {
        if (stationId == kBroadbandSonarStation)
            sm->StopEngineSound();
        else if (!sm->IsEngineSoundPlaying())
            sm->StartEngineSound();
    }
}

// Only ever disables buttons. Looking at the first entry is enough, because that is the one a
// group opens, and GroupButtons leaves out empty groups, so it exists. The navigation button needs
// no station window.
void GameContainer::RefreshStationButtons()
{
    if (!m_definition || !m_groupPanel)
        return;
    for (const auto& [group, buttonId] : GroupButtons())
        if (buttonId != kNavScreen && !group->entries[0].window)
            m_groupPanel->EnableButtonById(buttonId, 0);
}

std::vector<std::pair<StationGroup*, int32_t>> GameContainer::GroupButtons() const
{
    // An empty group takes no index; the "NAV" group's button is the navigation screen's.
    std::vector<std::pair<StationGroup*, int32_t>> buttons;
    if (!m_definition)
        return buttons;
    int32_t index = 0;
    for (StationGroup& g : m_definition->groups) {
        if (g.entries.empty())
            continue;
        // The "NAV" group still uses up an index although its button has another id. Three filled
        // groups with NAV in the middle get 100, kNavScreen and 102, which keeps button numbers in
        // step with SwitchToGroup. The pointers refer into the definition and last only while its
        // group list is unchanged.
        buttons.emplace_back(&g, g.entries[0].file == "NAV" ? kNavScreen : 100 + index);
        ++index;
    }
    return buttons;
}

void GameContainer::RevealGroupPanel()
{
    if (!m_groupPanel)
        return;
    // Each tip names the key of the group's hotkey, as the player has bound it now.
    for (const auto& [group, buttonId] : GroupButtons()) {
        const char* text = LoadSubString(group->groupId);
        std::string tip = text ? text : "";
        // Group ids 6 to 13 map in order onto commands 1044 to 1051, so group 8 shows the key of
        // command 1046. Other groups get the plain tip.
        const bool hasHotkey = group->groupId >= 6 && group->groupId <= 13;
        const int32_t key = g_hotkeys && hasHotkey ? g_hotkeys->GetKeyForCommand(1044 + group->groupId - 6) : -1;
        if (key > 0) {
            char name[256] = {};
            g_hotkeys->GetKeyName(key, name, sizeof name, false);
            tip += "    ";
            tip += name;
        }
        m_groupPanel->SetButtonToolTip(buttonId, tip.c_str(), g_colours[9], g_colours[10]);
    }
    m_groupPanel->Reveal();
}

// The popup may be one of the station windows, so it is detached before they are unloaded;
// otherwise the container would keep pointing at a window that is gone.
void GameContainer::DestroyStationWindows()
{
    if (m_definition) {
        if (popup)
            AttachPopup(nullptr);
        UnloadStations(*m_definition);
    }
}

// ---- Clock and read-outs ---------------------------------------------------------------------

bool GameContainer::OwnShipAlive() const { return Alive(CachedOwnShip()); }

namespace {
// The keel's depth in whole metres from the boat's own height and keel offset; without a motion
// model only the feet the stations read are there to convert.
int64_t MetresDepth(OwnShipInterface& own)
{
    // The factors turn feet into yards and yards into metres: 100 feet give 30.48, shown as 30.
    if (!own.Motion)
        return static_cast<int64_t>(std::fabs(own.Depth * 0.33333334 * 0.9144));
    MotionState state;
    own.Motion->GetState(GameClockTime(), state);
    const double keel = own.ObjectRec ? own.ObjectRec->draught : 0.0;
    // For a height below zero, taking off another half before the cast drops the fraction rounds
    // to the nearest metre. A height of -100 with a draught of 9 gives 109.5 and so 109; -100.6
    // gives 110.1 and so 110.
    return static_cast<int64_t>(std::fabs(state.z - keel - 0.5));
}
} // namespace

// Works by comparing with what was last shown, so it can be called often at little cost: the time
// changes per minute, the read-outs per second of game time, and the rest only on a change. The
// chart is updated first because it doesn't depend on the task bar.
void GameContainer::UpdateClock()
{
    if (NavChartFrame* nav = GetNavChartFrame())
        nav->UpdateMapObjects();
    if (!m_taskBar)
        return;
    TimeManager* tm = GetTimeManager();
    const ClockChannel* clock = GameClockChannel();
    if (!tm || !clock || (tm->IsPaused() && g_pauseCount > 0)) {
        if (m_clock)
            m_clock->SetText(T(1273));
        // No real minute is -1, so the first pass after a pause writes the time again even if the
        // minute hasn't changed.
        m_lastMinute = -1;
    } else {
        const int32_t minutes = static_cast<int32_t>(clock->timeOfDay / 60.0);
        if (minutes != m_lastMinute && m_clock) {
            char text[16];
            // timeOfDay is in seconds and may run past midnight: 90061 seconds are 1501 minutes,
            // shown as 01:01.
            std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
            m_clock->SetText(text);
            m_lastMinute = minutes;
        }
    }
    OwnShipInterface* own = CachedOwnShip();
    if (clock && Alive(own)) {
        const int64_t second = static_cast<int64_t>(std::floor(clock->timeOfDay));
        // Tested for a difference, not an increase, so the read-outs also follow a clock that was
        // set back.
        if (second != m_lastSecond) {
            m_lastSecond = second;
            auto show = [&](int32_t elementId, int64_t value) {
                TaskBarReadOut* r = ReadOutOf(elementId);
                // A read-out the player is typing into is skipped, or the ship's value would
                // overwrite the entry every second.
                if (r && !r->Editing())
                    r->ShowValue(std::clamp<int64_t>(value, r->minValue, r->maxValue));
            };
            show(7200, own->Course);
            // The read-out's minimum is 0, so speed astern is shown by its size: -5 appears as 5.
            show(7300, std::abs(own->Speed));
            char keel[32];
            if (g_units == 1) {
                show(7400, MetresDepth(*own));
                // The fraction is dropped, so 100 feet under the keel read "00030" in metres and
                // "00100" in feet.
                std::snprintf(keel, sizeof keel, "%05d", static_cast<int32_t>(own->FeetUnderKeel * 0.33333334 * 0.9144));
            } else {
                show(7400, own->Depth);
                std::snprintf(keel, sizeof keel, "%05d", static_cast<int32_t>(own->FeetUnderKeel));
            }
            if (m_underKeel)
                m_underKeel->SetText(keel);
            InvalidateThisWin();
        }
    }
    if (tm && tm->TimeCompression() != m_lastCompression) {
        m_lastCompression = tm->TimeCompression();
        InvalidateThisWin();
    }
    for (int32_t i = 0; i < 3; ++i) {
        if (!m_logs[i] || !m_logs[i]->newLines)
            continue;
        // New lines in the visible log count as seen at once. For a hidden log the timer handle
        // shows whether it is blinking already, which prevents a second timer.
        if (i == m_shownLog)
            m_logs[i]->newLines = false;
        else if (!m_blinkTimers[i])
            StartBlink(i);
    }
}

void GameContainer::StartBlink(int32_t index)
{
    if (auto* b = static_cast<CycleButton*>(Element(7500 + 10 * index)))
        b->SetFrame(1);
    m_blinkOn[index] = true;
    m_blinkTimers[index] = StartTimer(kBlinkTimerBase + static_cast<uintptr_t>(index), 500);
}

// Clears the handles as well as stopping the timers, because UpdateClock takes an empty handle as
// leave to start again. A hidden log that still has new lines resumes blinking on its next pass.
void GameContainer::StopBlinks()
{
    for (int32_t i = 0; i < 3; ++i) {
        if (m_blinkTimers[i])
            StopTimer(m_blinkTimers[i]);
        m_blinkTimers[i] = nullptr;
        m_blinkOn[i] = false;
    }
}

int32_t GameContainer::DrawWindow(GxImage3* target)
{
    // Outside a session the input lock is dropped at each draw, so it can't outlast the next
    // repaint in single player.
    if (!g_session)
        m_inputLocked = false;
    if (layer && target) {
        // The fill mode and back colour are set between push and pop so they don't leak into
        // whatever is drawn next on this layer.
        layer->PushDrawState();
        layer->SetFillMode(2);
        layer->SetBackColor(0x000000);
        layer->FillRectangle(target, 0, 0, w - 1, h - 1);
        layer->PopDrawState();
        if (m_taskBar)
            layer->DrawImageTo(m_taskBar, 0, 0, target, 0, h - m_taskBar->height, false);
    }
    return 1;
}

// Repaints the bar and the visible children whose top lies within it. Child positions are
// absolute, hence the subtraction: in a container 600 high with a bar of 45, children from 555
// down are drawn, while panels standing above the bar start higher and are left out.
void GameContainer::DrawTaskBarOver()
{
    GxImage3* target = GetClippingImage();
    if (!layer || !target || !m_taskBar)
        return;
    layer->DrawImageTo(m_taskBar, 0, 0, target, 0, h - m_taskBar->height, false);
    for (size_t i = 0; i < children.Count(); ++i)
        if (BaseWindow* c = children.At(i); c->visible && c->y - y >= h - m_taskBar->height)
            c->Draw(1);
}

void GameContainer::loadMemObjects()
{
    // Coming back to the container releases one local pause; in a session the call has no effect.
    PauseSinglePlayer(false);
    // The task bar's bitmaps are in the station folder; the messages panel's scroll bar and the
    // station windows bring their own archives.
    for (size_t i = 0; i < children.Count(); ++i) {
        BaseWindow* c = children.At(i);
        if (c == m_messagesPanel) {
            c->loadMemObjects();
        } else {
            StationArchiveScope scope(GetStationFolder(), "taskbar");
            c->loadMemObjects();
        }
        c->unloaded = 0;
    }
    if (popup) {
        popup->loadMemObjects();
        popup->unloaded = 0;
    }
    // With the own ship lost, the two buttons stay disabled after a reload. Otherwise the panel
    // marks the current station's button again, unless the navigation screen is current.
    if (!OwnShipAlive()) {
        for (int32_t id : {1500, 1700})
            if (auto* b = static_cast<BaseWidget*>(Element(id)))
                b->Enable(0);
    } else if (m_groupPanel && m_current != kNavScreen) {
        m_groupPanel->SelectButtonById(m_current);
    }
}

void GameContainer::unloadMemObjects()
{
    // Stopped first, so no blink fires on buttons whose images have been unloaded. UpdateClock
    // starts them again if they are still needed.
    StopBlinks();
    BaseWindow::unloadMemObjects();
}

// ---- Ending ----------------------------------------------------------------------------------

void GameContainer::EndMission(bool quiet)
{
    if (m_ended)
        return;
    // Set before anything else happens, so a second or nested call returns at once and the score,
    // the screens and the session are handled only once.
    m_ended = true;
    ++m_endCount;
    ClosePanels(true);
    CloseDialogs();
    if (m_current == kNavScreen)
        if (NavChartFrame* nav = GetNavChartFrame())
            nav->CloseForMissionEnd();
    if (TimeManager* tm = GetTimeManager()) {
        tm->LockTotalTime();
        tm->SetEnginePauseRequest(false);
        tm->SetTimeCompression(1);
    }
    if (m_groupPanel)
        for (int32_t id : {100, 300, 400, 500, 700, 200})
            m_groupPanel->EnableButtonById(id, 0);
    // Taken here while the game clock and the score manager still exist; EndAndUnloadMission
    // releases the mission right after this method.
    if (ScoreManager* score = GetScoreManager())
        score->missionTime = GameClockTime();
    StopMissionGoals();
    if (!quiet)
        ShowScreen(7, true);
    RemoveSessionHooks();
    DestroyStationWindows();
    // The chart and the entity view belong to this mission. The end may come from the chart's
    // own command: they go once it has returned.
    for (int32_t screen : {kScreenNavigation, kScreenEntView})
        if (GetScreen(screen)) {
            // Without a main window to post to, there is nothing to wait for and the screen is
            // destroyed at once.
            if (platform::AppWindow* window = Shell().mainWindow)
                platform::PostWindowMessage(window, kDestroyScreenMessage, screen, 0);
            else
                DestroyScreen(screen);
        }
    FreeHostFonts();
    ClearNamedRecords();
    DialogHandCursor = 0;
    // The host sends request 3 and a client request 2, after the local clean-up is done.
    if (g_session)
        g_session->GameRoomRequest(g_session->IsHost() ? 3 : 2, 0);
}

void GameContainer::EndAndUnloadMission()
{
    // Must come before the unload, because it still uses the time manager, the game clock and the
    // score manager.
    EndMission(false);
    // The debrief keeps the score; the engine and the mission's managers go now.
    if (ShellServices* services = Shell().services)
        services->UnloadMission();
}

// Three ways out: a client marks itself as leaving, sends request 6 and returns without ending the
// mission here; a host announces state 3 and then ends its own; single player goes straight to the
// end.
void GameContainer::EndMissionConfirmed()
{
    if (ContainerSession* session = GetContainerSession()) {
        if (!session->IsHost()) {
            // A client leaves; the host ends the mission for everyone.
            session->leaving = true;
            if (TimeManager* tm = GetTimeManager()) {
                tm->LockTotalTime();
                tm->SetEnginePauseRequest(false);
            }
            session->GameRoomRequest(6, 0);
            return;
        }
        session->SendGameState(3);
    }
    EndAndUnloadMission();
}

// Station -1 addresses every loaded station. The message number travels in the action's target
// field and the value in its data field.
void GameContainer::SendToStations(int32_t station, int32_t message, intptr_t value)
{
    if (!m_definition)
        return;
    _Action action{};
    action.target = message;
    action.data = value;
    for (StationGroup& g : m_definition->groups)
        for (StationEntry& e : g.entries)
            if (e.window && (station == -1 || e.stationId == station))
                e.window->SendStationMessage(action);
}

void GameContainer::OnOwnShipLost()
{
    if (m_definition)
        for (StationGroup& g : m_definition->groups)
            for (StationEntry& e : g.entries)
                if (e.window) {
                    _Action message{};
                    // Sent to every loaded station before DestroyStationWindows below, the last
                    // moment at which their windows can still receive it.
                    message.target = 15629;
                    e.window->SendStationMessage(message);
                }
    m_current = kNavScreen;
    DestroyStationWindows();
    ClosePanels(true);
    for (int32_t id : {1500, 1700})
        if (auto* b = static_cast<BaseWidget*>(Element(id))) {
            b->SetState(2);
            b->Enable(0);
        }
    for (int32_t id : {7200, 7300, 7400})
        if (TaskBarReadOut* r = ReadOutOf(id)) {
            r->Enable(0);
            r->SetCursorBitmap("arrow.bmp");
        }
    // UpdateClock writes the read-outs only for a living ship, so the dashes stay once the ship
    // counts as lost.
    if (m_underKeel)
        m_underKeel->SetText("- - - -");
}

void GameContainer::PrepareMissionStart()
{
    // Clears the container's timers first, so a repeated call doesn't leave a second timer 71
    // running in a session.
    RemoveTimers(0);
    if (g_session)
        AddTimer(71, 2000, 0);
}

// ---- Save section ----------------------------------------------------------------------------

namespace {
// Written between the older part of the section and the task bar's values, so the reader can tell
// that the extra bytes are really the latter.
constexpr int32_t kTaskBarTag = 0x52414254;
} // namespace

// ReadContainerSection reads the same fields in the same order and widths, so both must change
// together. Texts are stored as a length and bytes without a terminator, and a missing log is
// written as zero lines. Even an empty line takes eight bytes, four for the colour and four for
// the length, which the reader's check on the count relies on.
std::vector<uint8_t> GameContainer::Save() const
{
    platform::ByteWriter out;
    for (const auto& log : m_logs) {
        const int32_t n = log ? log->LineCount() : 0;
        out.I32(n);
        for (int32_t i = 0; i < n; ++i) {
            out.U32(log->LineColour(i));
            const char* text = log->Line(i);
            const size_t length = text ? std::strlen(text) : 0;
            out.I32(static_cast<int32_t>(length));
            out.Raw(text, length);
        }
    }
    out.I32(m_shownLog);
    for (const auto& log : m_logs)
        out.I16(log && log->newLines ? 1 : 0);
    out.I32(GetRadioColourIndex());
    out.I32(kTaskBarTag);
    out.I64(m_lastSecond);
    auto value = [this](int32_t id) -> int64_t {
        // ReadOutOf isn't const although it only looks the widget up, hence the cast.
        const TaskBarReadOut* r = const_cast<GameContainer*>(this)->ReadOutOf(id);
        return r ? r->GetValue() : 0;
    };
    for (int32_t id : {7200, 7300, 7400})
        out.I64(value(id));
    const std::string keel = m_underKeel ? m_underKeel->GetText() : "";
    out.I32(static_cast<int32_t>(keel.size()));
    out.Raw(keel.data(), keel.size());
    return out.Bytes();
}

// The output is reset first but may be partly filled when the result is false, so a caller must
// use it only after a true result. Values such as the shown log are passed on as read; Load brings
// them into range.
bool ReadContainerSection(const uint8_t* bytes, size_t size, ContainerSection& out)
{
    out = ContainerSection{};
    platform::ByteReader r(bytes, size);
    for (auto& log : out.logs) {
        // With 80 bytes left, a count of 10 passes and 11 is refused before any line is read.
        const int32_t n = r.I32();
        // Each line takes at least eight bytes: a count above what is left is a bad section.
        if (!r.Ok() || n < 0 || static_cast<size_t>(n) > r.Remaining() / 8)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            ContainerSection::Line line;
            line.colour = r.U32();
            const int32_t length = r.I32();
            if (!r.Ok() || length < 0 || static_cast<size_t>(length) > r.Remaining())
                return false;
            const uint8_t* text = r.Take(static_cast<size_t>(length));
            line.text.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
            log.push_back(std::move(line));
        }
    }
    out.shownLog = r.I32();
    for (int32_t& flag : out.newLines)
        flag = r.I16();
    out.radioColour = r.I32();
    // Saves written before the task bar's part end here.
    if (!r.Ok() || r.Remaining() == 0)
        return r.Ok();
    // Further bytes are accepted only if they begin with the tag.
    if (r.I32() != kTaskBarTag)
        return false;
    ContainerSection::TaskBar bar;
    bar.second = r.I64();
    bar.course = r.I64();
    bar.speed = r.I64();
    bar.depth = r.I64();
    const int32_t length = r.I32();
    // 31 characters are the most that fit the 32-byte buffer in which UpdateClock formats this
    // text.
    if (!r.Ok() || length < 0 || length > 31 || static_cast<size_t>(length) > r.Remaining())
        return false;
    const uint8_t* text = r.Take(static_cast<size_t>(length));
    bar.underKeel.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    // Filled in only when the whole part has been read, so an older save or a broken part leaves
    // it empty.
    out.taskBar = std::move(bar);
    return r.Ok();
}

bool GameContainer::Load(const uint8_t* bytes, size_t size)
{
    // Parsed into a local copy, so a bad section returns false before any log or read-out has been
    // touched.
    ContainerSection section;
    if (!ReadContainerSection(bytes, size, section))
        return false;
    for (int32_t i = 0; i < 3; ++i) {
        if (!m_logs[i])
            continue;
        m_logs[i]->Clear();
        for (const ContainerSection::Line& line : section.logs[i])
            m_logs[i]->AddLine(line.colour, line.text.c_str());
    }
    // Anything but 1 or 2 selects log 0, so a stray number can't index past the logs.
    SelectLog(section.shownLog == 1 || section.shownLog == 2 ? section.shownLog : 0);
    // Restored after the lines are added and the log is selected, so the saved flags have the last
    // word over anything those steps did to them.
    for (int32_t i = 0; i < 3; ++i)
        if (m_logs[i])
            m_logs[i]->newLines = section.newLines[i] != 0;
    // Accepts -1 to 2; any other value becomes -1, the setting a new container starts with.
    SetRadioColourIndex(section.radioColour >= -1 && section.radioColour < 3 ? section.radioColour : -1);
    if (const auto& bar = section.taskBar) {
        // With the saved second in place, UpdateClock leaves the restored read-outs alone until
        // the game clock shows a different second.
        m_lastSecond = bar->second;
        // The order must match the ids 7200, 7300 and 7400 that the loop computes. The values were
        // saved as displayed, so they need no unit conversion, only clamping to the read-out's
        // range.
        const int64_t values[3] = {bar->course, bar->speed, bar->depth};
        for (int32_t i = 0; i < 3; ++i)
            if (TaskBarReadOut* r = ReadOutOf(7200 + 100 * i))
                r->ShowValue(std::clamp<int64_t>(values[i], r->minValue, r->maxValue));
        if (m_underKeel)
            m_underKeel->SetText(bar->underKeel.c_str());
    }
    return true;
}
