// The station host window, its fonts, and loading the stations of a submarine.
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/StationRouter.h"

#include <cstring>

#include "Pravel/BaseWidget.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/ScreenSize.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/LoadoutFile.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/ProgressScreen.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"

namespace {


// Window events become station commands here: Command calls SendCommand, which asks the plug-in
// for action records and acts on them inside the station's archive scope, and then makes the
// finish call. HandleAction carries out widget, font, timer and overlay records itself and passes
// other codes on to RouteStationAction. LoadStations needs the text library first, then creates a
// StationWindow for entries whose file is found; UnloadStations destroys them. The hosts share one
// font cache, which is emptied when the count of live hosts falls back to zero.
int32_t g_liveHosts = 0;
// LoadHostFont falls back on this folder when it is called without a window.
std::string g_stationFolder;
StationActionRouter g_stationRouter = nullptr;
UserActionReporter g_userReporter = nullptr;

// Entries are found by name alone, so stations that ask for the same file name share one Font.
// builtIn marks the toolkit's own face, which FreeHostFonts must not delete.
struct CachedFont {
    std::string name;
    Font* font;
    bool builtIn;
};
std::vector<CachedFont> g_fonts;

void SeedHostFonts()
{
    // The cache is seeded only while empty, so the built-in names are added once and come back
    // after FreeHostFonts has cleared it.
    if (!g_fonts.empty())
        return;
    // The toolkit's built-in face stands for all three built-in names.
    for (const char* name : {"fru_plain.bmp", "fru_bold.bmp", "fru_small.bmp"})
        g_fonts.push_back({name, GetDefaultFont(), true});
}

intptr_t Position(int32_t x, int32_t y)
{
    return PackStationPoint(x, y);
}

bool IsUserInputCommand(int32_t code)
{
    // The first test takes a whole range, so a code numbered between DLLCMD_MESSAGE and
    // DLLCMD_RBUTTONUP counts as user input too. HandleAction reports a station's request as a
    // user action only when the command behind it passes here.
    return (code >= DLLCMD_MESSAGE && code <= DLLCMD_RBUTTONUP) || code == DLLCMD_TIMER || code == DLLCMD_MOUSELEAVE ||
           code == DLLCMD_MOUSEENTER;
}

} // namespace

DLLHostWindow::DLLHostWindow(BaseWindow* parentWindow, const char* folder, const char* plugin, int32_t px, int32_t py, int32_t pw,
                             int32_t ph, int32_t windowId, Font* font, bool isScaled)
    : BaseWindow(parentWindow, plugin, px, py, pw, ph, windowId), m_folder(folder ? folder : ""), m_plugin(plugin ? plugin : ""),
      m_font(font)
{
    ++g_liveHosts;
    scaled = isScaled ? 1 : 0;
    // Only a name written with ".DLL" is a plug-in, and it must stay in the station folder.
    if (m_plugin.find(".DLL") != std::string::npos && platform::IsBareName(m_plugin)) {
        std::string error;
        m_module = platform::LoadModule(platform::JoinPath(m_folder, m_plugin), &error);
        // A failed load is not fatal here: the window is still built, Bound() answers false and
        // CreateStationHost then throws the window away.
        if (!m_module)
            DebugPrint("Station %s did not load: %s\n", m_plugin.c_str(), error.c_str());
    }
    if (m_module) {
        // An export may be absent, so each of these pointers is tested before it is called.
        auto bind = [this](const char* name) { return platform::ModuleSymbol(m_module, name); };
        m_getGroup = reinterpret_cast<DLLGetGraphicsGroupFunction>(bind("DLLGetGraphicsGroup"));
        m_getElements = reinterpret_cast<DLLGetUserInterfaceElementsFunction>(bind("DLLGetUserInterfaceElements"));
        m_handle = reinterpret_cast<DLLHandleCommandFunction>(bind("DLLHandleCommand"));
        m_getScreen = reinterpret_cast<DLLGetScreenGraphicFunction>(bind("DLLGetScreenGraphic"));
        m_finish = reinterpret_cast<DLLFinishedCommandFunction>(bind("DLLFinishedCommand"));
        m_setOverride = reinterpret_cast<DLLSetWidgetDefinitionOverRideFunction>(bind("DLLSetWidgetDefinitionOverRide"));
        m_getId = reinterpret_cast<DLLGetUniqueDLLIDFunction>(bind("DLLGetUniqueDLLID"));
    }
    // The ".sdf" is read whether or not the library loaded: without one, its ids answer command 1.
    const std::string sdf = platform::IsBareName(m_plugin) ? StationDefinitionPath(platform::JoinPath(m_folder, m_plugin)) : "";
    std::string why;
    if (!sdf.empty() && platform::FileExists(sdf) && LoadStationDefinitions(sdf, m_sdf, &why)) {
        m_fromSdf = true;
        // The definitions now point into m_sdf.widgets, so that vector must not grow or shrink
        // while the window lives.
        m_definitions = m_sdf.widgets.data();
        m_definitionCount = static_cast<int32_t>(m_sdf.widgets.size());
        m_screen = m_sdf.screenGraphic ? m_sdf.screenGraphic.get() : "";
        m_group = m_sdf.graphicsGroup ? m_sdf.graphicsGroup.get() : "";
        if (m_setOverride)
            m_setOverride(m_definitions, m_definitionCount);
    } else if (m_module) {
        if (!why.empty() && why != "no file")
            DebugPrint("Station definitions %s refused: %s\n", sdf.c_str(), why.c_str());
        if (m_getElements)
            m_definitionCount = m_getElements(&m_definitions);
        // A negative count or a missing array becomes zero, so the loops over the definitions do
        // not run.
        if (m_definitionCount < 0 || !m_definitions)
            m_definitionCount = 0;
        const char* group = m_getGroup ? m_getGroup() : nullptr;
        const char* screen = m_getScreen ? m_getScreen() : nullptr;
        // A std::string must not be built from a null pointer, so a missing name becomes an empty
        // one. An empty group also makes StationArchiveScope do nothing.
        m_group = group ? group : "";
        m_screen = screen ? screen : "";
    }
    // Set before the first command, because the service log in ProcessActions reads StationId().
    id = m_getId ? m_getId() : 0;
    RegisterStationHost(this);
    SetFactorySoundFolder(m_folder.c_str());
    // Widget creation and the background bitmap below look up their pictures by name, so the
    // station's folder and archive must be selected first. SendCommand nests a second scope inside
    // this one.
    StationArchiveScope archive(m_folder, m_group);
    CreateWidgetsFromDefinitions(this, m_definitions, m_definitionCount, m_font);
    if (!m_screen.empty())
        SetBitmapName(m_screen.c_str());
    // The services are requested before any other command. Their records go to FillServiceTable
    // and not to HandleAction, so no virtual action method is needed while the derived part of the
    // window does not exist yet.
    SendCommand(0, 0, DLLCMD_GETSERVICES);
    CallFinishedCommand();
}

DLLHostWindow::~DLLHostWindow()
{
    UnregisterStationHost(this);
    // The definitions may lie in the plug-in's own memory, so their widgets are freed before the
    // library is unloaded.
    FreeDefinedWidgets(m_definitions, m_definitionCount);
    if (m_module)
        platform::FreeModule(m_module);
    m_module = nullptr;
    // Both pointers led into the library just unloaded; once they are null, CallHandleCommand and
    // CallFinishedCommand can no longer jump there.
    m_handle = nullptr;
    m_finish = nullptr;
    // The cached fonts are shared by all hosts, so they go only with the last one, after its
    // widgets.
    if (--g_liveHosts == 0)
        FreeHostFonts();
    for (Overlay& o : m_overlays)
        if (o.image && layer)
            layer->FreeImage(o.image);
}

int32_t DLLHostWindow::CallHandleCommand(intptr_t a, intptr_t b, int32_t code, _Action** out)
{
    if (m_handle)
        return m_handle(a, b, code, out);
    // Without a handler only DLLCMD_MESSAGE gets an answer. Other commands yield no records and
    // leave out untouched, which is why SendCommand starts with a null pointer.
    if (code == DLLCMD_MESSAGE)
        return AnswerFromIDDefinitions(a, b, code, out);
    return 0;
}

void DLLHostWindow::CallFinishedCommand()
{
    if (m_finish)
        m_finish(reinterpret_cast<intptr_t>(this));
}

int32_t DLLHostWindow::SendCommand(intptr_t a, intptr_t b, int32_t code)
{
    // The scope covers both the plug-in's call and the handling of its records, so bitmaps set by
    // an action also come from the station's archive.
    StationArchiveScope archive(m_folder, m_group);
    _Action* records = nullptr;
    const int32_t count = CallHandleCommand(a, b, code, &records);
    if (count > 0 && records)
        ProcessActions(records, count, code);
    return count;
}

int32_t DLLHostWindow::Command(intptr_t a, intptr_t b, int32_t code)
{
    // The finish call must come after SendCommand, which has by then acted on the records the
    // plug-in handed out.
    const int32_t count = SendCommand(a, b, code);
    CallFinishedCommand();
    return count;
}

void DLLHostWindow::ProcessActions(_Action* records, int32_t count, int32_t code)
{
    // These records are a table for the host to fill in, not actions, so they must not reach
    // HandleAction.
    if (code == DLLCMD_GETSERVICES) {
        FillServiceTable(records, count, layer);
        LogStationServices(StationId(), records, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        HandleAction(&records[i], code);
}

void DLLHostWindow::HandleAction(_Action* record, int32_t code)
{
    if (!record)
        return;
    switch (record->code) {
    case DLLACTION_CONCEAL:
    case DLLACTION_REVEAL:
    case DLLACTION_ENABLE:
        ApplyWidgetVisibility(record, m_definitions, m_definitionCount);
        return;
    case DLLACTION_SELECTPANEL: SelectPanel(*record, m_definitions, m_definitionCount); return;
    case DLLACTION_WIDGETSETTING: {
        // The hook runs only for a record that carries no pointer yet, and before the record is
        // applied, so an override can still complete it.
        if (!record->pointer)
            BeforeWidgetAction(record);
        const int32_t index = FindWidgetDefinition(record->target, m_definitions, m_definitionCount);
        // The set holds element ids, so an element that gets three settings counts once in
        // SettingsReceived.
        if (index >= 0 && ApplyWidgetSetting(&m_definitions[index], record))
            m_settled.insert(record->target);
        return;
    }
    case DLLACTION_WIDGETVALUE:
        if (!record->pointer)
            BeforeWidgetAction(record);
        ApplyWidgetActionById(record, m_definitions, m_definitionCount);
        return;
    case DLLACTION_REDRAWPARENT:
        if (parent)
            parent->InvalidateThisWin();
        return;
    case DLLACTION_LOADFONT: LoadFont(*record); return;
    case DLLACTION_STARTTIMER: {
        auto* timer = reinterpret_cast<TimerInfo*>(record->data);
        // The address of the station's TimerInfo is the timer's user data, and WMTimer passes it
        // back with each tick. The record must therefore stay in place while the timer runs.
        if (timer)
            timer->hostHandle = reinterpret_cast<intptr_t>(StartTimer(reinterpret_cast<uintptr_t>(timer), static_cast<uint32_t>(timer->interval)));
        return;
    }
    case DLLACTION_STOPTIMER: {
        auto* timer = reinterpret_cast<TimerInfo*>(record->data);
        if (timer && timer->hostHandle) {
            StopTimer(reinterpret_cast<TimerEvent*>(timer->hostHandle));
            timer->hostHandle = 0; // a second stop finds nothing to kill
        }
        return;
    }
    case DLLACTION_OVERLAY: SetOverlay(*record); return;
    default: break;
    }
    // Only codes the switch did not handle arrive here. The report goes out first, then the
    // request is routed.
    if (IsUserInputCommand(code))
        ReportUserAction(record);
    RouteStationAction(record, code);
}

void DLLHostWindow::SetOverlay(const _Action& record)
{
    const auto* name = reinterpret_cast<const char*>(record.data);
    if (!name)
        return;
    // The name is cut at 255 characters, which also bounds the read when no terminator is found.
    const std::string key(name, strnlen(name, 255));
    const bool visible = record.value != 0;
    for (Overlay& o : m_overlays)
        if (o.name == key) {
            // Repeating the current state costs no redraw.
            if (o.visible != visible) {
                o.visible = visible;
                InvalidateWin(this);
            }
            return;
        }
    // A new overlay starts without an image; loadMemObjects fetches it, and DrawWindow skips it
    // until then.
    m_overlays.push_back(Overlay{key, visible, nullptr, record.target, static_cast<int32_t>(record.pointer)});
}

void DLLHostWindow::LoadFont(_Action& record)
{
    Font* font = LoadHostFont(this, reinterpret_cast<const char*>(record.value), reinterpret_cast<const char*>(record.data));
    // The record is also the reply: data comes in as the archive name and goes back as the Font
    // pointer, or null on failure.
    record.data = reinterpret_cast<intptr_t>(font);
    // A font that does not load leaves the widgets the fonts they have.
    for (int32_t i = 0; font && i < m_definitionCount; ++i) {
        WidgetDefinition& d = m_definitions[i];
        // A target of -1 sets the font on every widget, any other value only on those with that
        // id.
        if (record.target != -1 && d.id != record.target)
            continue;
        // The cast is unchecked, so type 17 must be kept out of it.
        if (BaseWindow* w = DefinedWindow(d); w && d.type != 17)
            static_cast<BaseWidget*>(w)->SetFont(font);
    }
}

void DLLHostWindow::SendStationMessage(const _Action& action)
{
    // The target keeps its low 16 bits and moves to the upper half: target 3 gives 0x30000 + 410 =
    // 0x3019A.
    const intptr_t a = static_cast<intptr_t>((static_cast<uint32_t>(action.target & 0xFFFF) << 16) + kHostMessage);
    Command(a, action.data, DLLCMD_MESSAGE);
}

int32_t DLLHostWindow::AnswerFromIDDefinitions(intptr_t a, intptr_t b, int32_t, _Action** out)
{
    // Static, so the record outlives the call. The next answer overwrites it, whichever host asks,
    // so it must not be kept.
    static _Action answer;
    answer = _Action{};
    answer.target = static_cast<int32_t>(a & 0xFFFF);
    // The first definition with the id wins. When none matches, one record still goes back, with
    // code 0 and value 0.
    for (const IDDefinition& d : m_sdf.ids)
        if (d.id == answer.target) {
            answer.code = d.value;
            answer.value = b;
            break;
        }
    if (out)
        *out = &answer;
    return 1;
}

int32_t DLLHostWindow::RouteStationAction(_Action*, int32_t)
{
    return 0;
}

void DLLHostWindow::BeforeWidgetAction(_Action*) {}

void DLLHostWindow::ReportUserAction(_Action*) {}

void DLLHostWindow::Draw(int32_t force)
{
    BaseWindow::Draw(force);
    if (!visible)
        return;
    // The station draws after the base window has, and only while the window is visible.
    Command(0, reinterpret_cast<intptr_t>(GetClippingImage()), DLLCMD_DRAW);
    InvalidateRootWindows();
}

int32_t DLLHostWindow::DrawWindow(GxImage3* target)
{
    const int32_t result = BaseWindow::DrawWindow(target);
    // Overlays go over the finished window in the order they were added, so a later one covers an
    // earlier one.
    if (layer && target)
        for (const Overlay& o : m_overlays)
            if (o.image && o.visible)
                layer->DrawImageTo(o.image, 0, 0, target, 0, 0, true);
    return result;
}

void DLLHostWindow::loadMemObjects()
{
    StationArchiveScope archive(m_folder, m_group);
    BaseWindow::loadMemObjects();
    if (layer)
        for (Overlay& o : m_overlays)
            if (!o.image)
                o.image = layer->LoadImage(o.name.c_str(), 1, nullptr);
    Command(0, 0, DLLCMD_LOADMEMOBJECTS);
}

void DLLHostWindow::unloadMemObjects()
{
    BaseWindow::unloadMemObjects();
    for (Overlay& o : m_overlays)
        if (o.image) {
            if (layer)
                layer->FreeImage(o.image);
            // Null lets the next loadMemObjects fetch the image again and keeps the destructor
            // from freeing it twice.
            o.image = nullptr;
        }
    Command(0, 0, DLLCMD_UNLOADMEMOBJECTS);
}

void DLLHostWindow::WMTimer(TimerEvent* event, uintptr_t userData)
{
    Command(static_cast<intptr_t>(userData), reinterpret_cast<intptr_t>(event), DLLCMD_TIMER);
}

// Stations never read the keyboard: each mouse command carries the Ctrl and Shift state.
static intptr_t MouseKeys()
{
    // Bit 0x8000 of the key state means the key is down now; the other bits are masked off. With
    // both keys held the two flags are combined.
    return ((platform::GetKeyState(0x11) & 0x8000) ? kMouseCtrl : 0) | ((platform::GetKeyState(0x10) & 0x8000) ? kMouseShift : 0);
}

// In the button and move commands a carries the modifier keys and b the packed point.
void DLLHostWindow::WMLButtonDown(int32_t px, int32_t py) { Command(MouseKeys(), Position(px, py), DLLCMD_LBUTTONDOWN); }
void DLLHostWindow::WMLButtonUp(int32_t px, int32_t py) { Command(MouseKeys(), Position(px, py), DLLCMD_LBUTTONUP); }
void DLLHostWindow::WMRButtonDown(int32_t px, int32_t py) { Command(MouseKeys(), Position(px, py), DLLCMD_RBUTTONDOWN); }
void DLLHostWindow::WMRButtonUp(int32_t px, int32_t py) { Command(MouseKeys(), Position(px, py), DLLCMD_RBUTTONUP); }
void DLLHostWindow::WMMouseMove(int32_t px, int32_t py) { Command(MouseKeys(), Position(px, py), DLLCMD_MOUSEMOVE); }

void DLLHostWindow::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    Command(reinterpret_cast<intptr_t>(previous), Position(px, py), DLLCMD_MOUSEENTER);
    BaseWindow::WMMouseEnter(previous, px, py);
}

void DLLHostWindow::WMMouseLeave(BaseWindow* next)
{
    Command(0, reinterpret_cast<intptr_t>(next), DLLCMD_MOUSELEAVE);
}

int32_t DLLHostWindow::WMChar(int32_t code, int32_t kind)
{
    // The character is sign-extended from 8 to 16 bits: 0x41 stays 0x41, but 0xE9 reaches the
    // station as 0xFFE9.
    return Command(static_cast<int16_t>(static_cast<int8_t>(code)) & 0xFFFF, kind & 0xFF, DLLCMD_CHAR);
}

int32_t DLLHostWindow::WMKeyDown(int32_t virtualKey, intptr_t keyData)
{
    return Command(virtualKey, keyData, DLLCMD_KEYDOWN);
}

int32_t DLLHostWindow::WMSysKeyDown(int32_t virtualKey, intptr_t keyData)
{
    return WMKeyDown(virtualKey, keyData); // the station sees a system key press as a key press
}

int32_t DLLHostWindow::WMKeyUp(int32_t virtualKey, intptr_t keyData)
{
    return Command(virtualKey, keyData, DLLCMD_KEYUP);
}

int32_t DLLHostWindow::WMSysKeyUp(int32_t virtualKey, intptr_t keyData)
{
    return Command(virtualKey, keyData, DLLCMD_SYSKEYUP);
}

int32_t DLLHostWindow::handleCommand(int32_t commandId, intptr_t value)
{
    // The loadout screen's OK: what the station now writes into the loadout is kept.
    if (commandId == kKeepLoadoutCommand)
        KeepLoadoutFile();
    Command(commandId, value, DLLCMD_MESSAGE);
    return 1;
}

void DLLHostWindow::InvalidateThisWin()
{
    BaseWindow::InvalidateThisWin();
    Command(0, 0, DLLCMD_INVALIDATE);
}

// ---- StationWindow ------------------------------------------------------------------------

void SetStationActionRouter(StationActionRouter router)
{
    g_stationRouter = router;
}

void SetUserActionReporter(UserActionReporter reporter)
{
    g_userReporter = reporter;
}

StationWindow::StationWindow(BaseWindow* parentWindow, const char* folder, const char* plugin, int32_t px, int32_t py, int32_t pw,
                             int32_t ph, int32_t windowId, Font* font, bool isScaled)
    : DLLHostWindow(parentWindow, folder, plugin, px, py, pw, ph, windowId, font, isScaled)
{
    // Sent from this constructor and not from the base one, so that the records it brings back
    // already reach this class's router and reporter.
    SendCommand(Position(px, py), Position(pw, ph), DLLCMD_STARTEVENT);
    CallFinishedCommand();
}

StationWindow::~StationWindow()
{
    // The unload and exit commands must go out here, because the base destructor unloads the
    // library.
    unloadMemObjects();
    SendCommand(0, 0, DLLCMD_EXIT);
    CallFinishedCommand();
}

void StationWindow::loadMemObjects()
{
    DLLHostWindow::loadMemObjects();
    // Loading is reported with the station's id as the code and no record, so a reporter must
    // accept a null record.
    if (g_userReporter)
        g_userReporter(this, StationId(), nullptr);
}

int32_t StationWindow::RouteStationAction(_Action* record, int32_t code)
{
    return g_stationRouter ? g_stationRouter(this, record, code) : 0;
}

void ReportUserActionToGoals(const _Action& record)
{
    if (g_userReporter)
        g_userReporter(nullptr, record.code, &record);
}

void StationWindow::ReportUserAction(_Action* record)
{
    if (g_userReporter && record)
        g_userReporter(this, record->code, record);
}

StationArchiveScope::StationArchiveScope(const std::string& folder, const std::string& archive)
{
    GxLayer3Base* gx = GetGraphicsContext();
    m_reader = gx ? gx->Services().archive : nullptr;
    if (!m_reader || archive.empty()) {
        // Cleared so that the destructor does not pop what was never pushed.
        m_reader = nullptr;
        return;
    }
    m_reader->PushArchiveDirectory();
    m_reader->SetArchiveDirectory(folder.c_str());
    m_reader->PushArchive();
    m_reader->SelectArchive(archive.c_str());
    // Each setter returns the value it replaces, which the destructor puts back.
    m_rendererArchive = SetRendererArchive(archive.c_str());
    m_rendererFolder = SetRendererFolder(folder.c_str());
    m_renderer = true;
}

StationArchiveScope::~StationArchiveScope()
{
    if (m_renderer) {
        SetRendererArchive(m_rendererArchive.c_str());
        SetRendererFolder(m_rendererFolder.c_str());
    }
    if (!m_reader)
        return;
    // Popped in the reverse order of the constructor's pushes.
    m_reader->PopArchive();
    m_reader->PopArchiveDirectory();
}

// ---- Fonts, folders and loading ------------------------------------------------------------

Font* LoadHostFont(DLLHostWindow* window, const char* name, const char* archive)
{
    if (!name)
        return GetDefaultFont();
    // Seeding comes before the search, so the built-in names are answered without touching a file.
    SeedHostFonts();
    for (const CachedFont& f : g_fonts)
        if (f.name == name)
            return f.font;
    if (!platform::IsBareName(name))
        return nullptr;
    // The glyph sheet comes from the station's font archive, its description from the folder. It
    // is a coverage sheet, tinted in whatever colour the station or its widgets set.
    const std::string folder = window ? window->Folder() : GetStationFolder();
    StationArchiveScope scope(folder, archive && platform::IsBareName(archive) ? archive : "");
    auto* font = new Font(platform::JoinPath(folder, name).c_str(), 1, Font::OnFailure::Report);
    if (!font->Loaded()) {
        delete font;
        return nullptr;
    }
    g_fonts.push_back({name, font, false});
    return font;
}

void FreeHostFonts()
{
    for (const CachedFont& f : g_fonts)
        if (!f.builtIn)
            delete f.font;
    // Clearing the list drops the deleted pointers and lets SeedHostFonts start afresh.
    g_fonts.clear();
}

void SetStationFolder(const std::string& path)
{
    g_stationFolder = path;
}

const std::string& GetStationFolder()
{
    return g_stationFolder;
}

bool IsStationIdTaken(const ControllerDefinition& definition, int32_t stationId)
{
    for (const StationGroup& g : definition.groups)
        for (const StationEntry& e : g.entries)
            if (e.window && e.stationId == stationId)
                return true;
    return false;
}

StationWindow* CreateStationHost(ControllerDefinition& definition, StationEntry& entry, const char* plugin, BaseWindow* parent,
                                 const std::string& folder)
{
    int32_t screenWidth = 800, screenHeight = 600;
    GetScreenSize(&screenWidth, &screenHeight);
    SetDesignScale(screenWidth, 800, screenHeight, 600);
    // Multiplying before dividing keeps the precision: a height of 1050 gives 962, while 1050 / 12
    // * 11 would give 957.
    auto* window = new StationWindow(parent, folder.c_str(), plugin, 0, 0, screenWidth, screenHeight * 11 / 12, 1, GetDefaultFont(), true);
    entry.stationId = window->Bound() ? window->StationId() : 0;
    DebugPrint("Loaded DLL: %s with Unique ID: %d\n", plugin, entry.stationId);
    if (!window->Bound() || IsStationIdTaken(definition, entry.stationId)) {
        delete window;
        return nullptr;
    }
    // Only an accepted window joins the parent's overlays; a refused one has been deleted above.
    if (parent)
        parent->AddOverlay(window);
    return window;
}

bool LoadStations(ControllerDefinition& definition, BaseWindow* parent, const std::string& interfaceFolder)
{
    if (!LoadSubTextLibrary(definition, interfaceFolder)) {
        DebugPrint("The interface text library failed to load: Fatal Error\n");
        return false;
    }
    SeedHostFonts();
    if (!platform::IsBareName(definition.name))
        return false;
    const std::string folder = platform::JoinPath(interfaceFolder, definition.name);
    SetStationFolder(folder);
    const std::vector<std::string> files = platform::FindModules(folder, "*.DLL");
    bool first = true;
    for (StationGroup& group : definition.groups) {
        if (first && group.entries.empty())
            break;
        for (StationEntry& entry : group.entries) {
            for (const std::string& file : files)
                if (platform::EqualsNoCase(file, platform::PlatformModuleName(entry.file))) {
                    // The name as written in the list is passed on, because the host's constructor
                    // looks for ".DLL" in it.
                    entry.window = CreateStationHost(definition, entry, entry.file.c_str(), parent, folder);
                    break;
                }
            // The loading bar moves a step per entry, loaded or not.
            ProgressStep();
            // Checked for the very first entry only. A missing file or a refused library leaves
            // its id at 0, so that fails here too.
            if (first && entry.stationId != 9140) {
                FreeHostFonts();
                return false;
            }
            first = false;
        }
    }
    // Still set when there were no groups or the first one was empty, so a definition without
    // stations fails.
    if (first) {
        FreeHostFonts();
        return false;
    }
    return true;
}

void UnloadStations(ControllerDefinition& definition)
{
    for (StationGroup& g : definition.groups)
        for (StationEntry& e : g.entries)
            if (e.window) {
                // The parent must drop the window before it is deleted, or it would keep a
                // dangling overlay.
                if (BaseWindow* p = e.window->GetParent())
                    p->RemoveOverlay(e.window);
                delete e.window;
                // Null makes a second unload harmless and frees the station's id for
                // IsStationIdTaken.
                e.window = nullptr;
            }
}
