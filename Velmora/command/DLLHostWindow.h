// The host window of one station plug-in: it loads and binds the library, takes the element
// definitions (from the plug-in or an ".sdf" beside it), builds the widgets, turns window events
// into commands and carries out the action records that come back. StationWindow adds the start
// and exit commands and hands the station's requests to the game's router. LoadStations loads
// every station of the played submarine.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Velmora/command/StationDefinitionFile.h"
#include "stations/StationPublic.h"

class Font;
struct ControllerDefinition;
struct StationEntry;

class DLLHostWindow : public BaseWindow {
public:
    DLLHostWindow(BaseWindow* parent, const char* folder, const char* plugin, int32_t x, int32_t y, int32_t w, int32_t h, int32_t windowId,
                  Font* font, bool scaled);
    ~DLLHostWindow() override;

    // CallHandleCommand, then the records acted on; every caller follows with CallFinishedCommand.
    int32_t SendCommand(intptr_t a, intptr_t b, int32_t code);
    int32_t CallHandleCommand(intptr_t a, intptr_t b, int32_t code, _Action** out);
    void CallFinishedCommand();
    void ProcessActions(_Action* records, int32_t count, int32_t code);
    // The actions the host window carries out itself; every other code goes to the router.
    virtual void HandleAction(_Action* record, int32_t code);
    // Host message to this station: command 1 with a = (target << 16) + 410, b = the data word.
    void SendStationMessage(const _Action& action);
    // Without a library, command 1 is answered from the ".sdf" id definitions: one record.
    int32_t AnswerFromIDDefinitions(intptr_t a, intptr_t b, int32_t code, _Action** out);
    virtual int32_t RouteStationAction(_Action* record, int32_t code);
    virtual void BeforeWidgetAction(_Action* record);
    virtual void ReportUserAction(_Action* record);

    void Draw(int32_t force) override;
    int32_t DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMRButtonUp(int32_t x, int32_t y) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    void InvalidateThisWin() override;

    bool Bound() const { return m_module != nullptr; }
    int32_t StationId() const { return id; }
    bool FromSdf() const { return m_fromSdf; }
    WidgetDefinition* Definitions() const { return m_definitions; }
    int32_t DefinitionCount() const { return m_definitionCount; }
    const std::string& Folder() const { return m_folder; }
    const std::string& GraphicsGroup() const { return m_group; }
    const std::string& ScreenGraphic() const { return m_screen; }
    // How many elements a setting (code 140) has reached so far.
    int32_t SettingsReceived() const { return static_cast<int32_t>(m_settled.size()); }

    struct Overlay {
        std::string name;
        bool visible = false;
        GxImage3* image = nullptr;
        int32_t first = 0, second = 0;
    };
    const std::vector<Overlay>& Overlays() const { return m_overlays; }

private:
    void SetOverlay(const _Action& record);
    void LoadFont(_Action& record);
    // One command and its finish; the record count.
    int32_t Command(intptr_t a, intptr_t b, int32_t code);

    void* m_module = nullptr;
    WidgetDefinition* m_definitions = nullptr;
    int32_t m_definitionCount = 0;
    std::string m_folder;
    std::string m_plugin;
    Font* m_font = nullptr;
    bool m_fromSdf = false;
    std::string m_screen;
    std::string m_group;
    StationDefinitions m_sdf;
    std::vector<Overlay> m_overlays;
    std::set<int32_t> m_settled; // element ids

    DLLGetUserInterfaceElementsFunction m_getElements = nullptr;
    DLLHandleCommandFunction m_handle = nullptr;
    DLLGetGraphicsGroupFunction m_getGroup = nullptr;
    DLLGetScreenGraphicFunction m_getScreen = nullptr;
    DLLFinishedCommandFunction m_finish = nullptr;
    DLLSetWidgetDefinitionOverRideFunction m_setOverride = nullptr;
    DLLGetUniqueDLLIDFunction m_getId = nullptr;
};

// Where the station's requests go after the host window: the game's station router (tests install
// their own); without one they are dropped.
using StationActionRouter = int32_t (*)(class StationWindow* window, _Action* record, int32_t code);
void SetStationActionRouter(StationActionRouter router);
// Reported user actions (the running mission's goals listen; without a reporter nothing does).
using UserActionReporter = void (*)(class StationWindow* window, int32_t code, const _Action* record);
void SetUserActionReporter(UserActionReporter reporter);
// A user action the game itself reports for a station (a launch's 15633).
void ReportUserActionToGoals(const _Action& record);

class StationWindow : public DLLHostWindow {
public:
    // Sends command 15 with the window's position and size after the binding.
    StationWindow(BaseWindow* parent, const char* folder, const char* plugin, int32_t x, int32_t y, int32_t w, int32_t h, int32_t windowId,
                  Font* font, bool scaled);
    // Hides (command 8), then command 12, before the library goes.
    ~StationWindow() override;
    void loadMemObjects() override;
    int32_t RouteStationAction(_Action* record, int32_t code) override;
    void ReportUserAction(_Action* record) override;
};

// Host fonts by file name: null gives the default font; others load from the station folder and
// are kept until FreeHostFonts. Null when the font does not load.
Font* LoadHostFont(DLLHostWindow* window, const char* name, const char* archive);
void FreeHostFonts();

// Bitmaps of a station (its graphics group) or of the container ("taskbar", "nav") come from an
// archive in the station folder; the game's screens keep theirs in the graphics folder, so the
// folder and archive are put back when the scope ends.
class StationArchiveScope {
public:
    StationArchiveScope(const std::string& folder, const std::string& archive);
    ~StationArchiveScope();
    StationArchiveScope(const StationArchiveScope&) = delete;
    StationArchiveScope& operator=(const StationArchiveScope&) = delete;

private:
    class GxArchiveReader* m_reader = nullptr;
    // The renderer's texture archive and folder before the scope (textures such as a gauge's
    // needle come from the station's archive too).
    std::string m_rendererArchive, m_rendererFolder;
    bool m_renderer = false;
};

void SetStationFolder(const std::string& path);
const std::string& GetStationFolder();

// The host window of one entry at (0, 0), the screen's width and 11/12 of its height; null (and
// no window) without a bound library or when another loaded entry already has the station's id.
StationWindow* CreateStationHost(ControllerDefinition& definition, StationEntry& entry, const char* plugin, BaseWindow* parent,
                                 const std::string& folder);
bool IsStationIdTaken(const ControllerDefinition& definition, int32_t stationId);
// Loads the text library and every station of the definition found in its folder; false when the
// first entry is not the ship-control station (9140).
bool LoadStations(ControllerDefinition& definition, BaseWindow* parent, const std::string& interfaceFolder);
// Destroys the windows of every entry (they are overlays of the parent).
void UnloadStations(ControllerDefinition& definition);
