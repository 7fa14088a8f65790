// The in-mission screen (screen 15): the task bar at the bottom (clock, course, speed and depth
// read-outs, time compression, message logs, the station-group, orders and messages buttons) and
// every station window of the played submarine above it, one shown at a time. It also carries
// the task-bar commands, the hotkeys, the local pause, its timers and the multiplayer start.
#pragma once
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/BButton.h"
#include "Pravel/ReadOut.h"
#include "Pravel/StaticText.h"
#include "stations/StationPublic.h"

class DialogWindow;
class Font;
class HotkeyTable;
class MenuPopUp;
class NavChartFrame;
class MessageLog;
class PopUpButtonPanel;
class PopUpMenuPanel;
class PopUpTextPanel;
class StationWindow;
class TextBox;
struct ControllerDefinition;
struct StationGroup;

// What the container asks of a multiplayer session; null outside one (the session layer installs
// itself; tests install a fake).
class ContainerSession {
public:
    virtual ~ContainerSession() = default;
    virtual bool IsHost() const = 0;
    virtual int32_t LocalPlayerId() const = 0;
    // Null for an id not in the session.
    virtual const char* PlayerName(int32_t id) const = 0;
    // Game-room request (5 mark ready, 6 leave, 8 pause, 2 and 3 end).
    virtual void GameRoomRequest(int32_t request, int32_t value) = 0;
    virtual bool AllPlayersMarked() const = 0;
    virtual void ClearMarks() = 0;
    virtual void SendGameState(int32_t state) = 0;
    virtual void SendGameClock(double gameTime) = 0;
    virtual void SendChat(int32_t kind, const char* text) = 0;
    // A box of the session's end or a player's message (caption 1434).
    virtual void ShowBox(int32_t textId, const char* text);
    // The container no longer hears the session (the mission ended).
    virtual void StopNotifications() {}
    bool leaving = false, ended = false;
};
void SetContainerSession(ContainerSession* session);
ContainerSession* GetContainerSession();

// The eleven host interface colours (0x00BBGGRR) and the units setting (1 metres).
uint32_t HostInterfaceColour(int32_t index);
int32_t HostUnits();
// Defaults, then the list's colours over the first ones (at most eleven) and its units.
void ApplyHostColours(const std::vector<uint32_t>& colours, int32_t units);
// The task bar's height (its image's), read by the screens above it.
int32_t TaskBarHeight();

// The game-wide local pause.
bool PauseGameLocal(bool on, bool* paused);
bool RequestPause(bool on, bool* paused);
void PauseSinglePlayer(bool on);
bool IsPausedLocally();
int32_t LocalPauseCount();

// The text of the id followed, when a key is bound to the hotkey command, by a jump to tab stop 2
// and the key's name.
std::string MakeMenuLabel(int32_t textId, int32_t hotkeyCommand);
// The x of a menu's key column: its widest label (up to the tab) and some room.
int32_t MenuLabelColumn(const MenuPopUp& menu, Font* font);
// Colours the orders panel's menus in the host colours, lays them out upwards from bottom and
// closes the panel, which then opens at the menus' full height.
void ShowOrdersMenu(PopUpMenuPanel& panel, int32_t bottom);
void SetContainerHotkeys(const HotkeyTable* hotkeys);
// The command bound to a key press (its Alt state noted); -1 when none is.
int32_t HotkeyCommandOf(intptr_t keyData);
const HotkeyTable* ContainerHotkeys();

// Session notification records: a chat line (6) and a pause change (11).
struct ChatLine {
    int32_t sender;
    char text[80];
};
struct PauseNotice {
    int32_t holder;
    uint8_t paused;
};
// The chat colour of a player id.
uint32_t GetChatColour(int32_t playerId);

// Task-bar read-out: takes the game's values only while idle, not while the player edits it.
class TaskBarReadOut : public TextReadOut {
public:
    using TextReadOut::TextReadOut;
    bool Editing() const { return commitTimer != nullptr; }
    uint32_t idleColour = 0, editColour = 0;
    void DrawBody(GxImage3* surface) override;
};

class ClockText : public StaticText {
public:
    using StaticText::StaticText;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void SetText(const char* text) override;
};

class TimeCompressionButton : public CycleButton {
public:
    using CycleButton::CycleButton;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
};

class GameContainer : public BaseWindow {
public:
    static constexpr int32_t kElementCount = 16;
    static constexpr int32_t kNavScreen = 1100;
    static constexpr int32_t kEntityView = 1400;
    static constexpr int32_t kBroadbandSonarStation = 9040;
    static constexpr int32_t kTargetDisplayStation = 9090;

    // Builds from the station folder's "taskbar" archive; Built() is false without "TaskBar.bmp".
    GameContainer(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                  ControllerDefinition* definition, const char* openingMessage = nullptr);
    ~GameContainer() override;

    bool Built() const { return m_built; }
    void BuildStationButtons(ControllerDefinition* definition);
    StationWindow* FindStationWindow(int32_t stationId, bool makeDefault);
    bool SwitchToGroup(int32_t index);
    void SwitchToStation(int32_t stationId);
    void ShowStation(StationWindow* window, int32_t stationId);
    void RefreshStationButtons();
    void UpdateClock();
    void EndMission(bool quiet);
    // The mission ends into the debrief and unloads: its engine, mirror and managers go, the
    // score stays for the debrief.
    void EndAndUnloadMission();
    // The end command's work after its OK: a session's client leaves the mission (the host ends
    // it for everyone); the host first tells its players that the mission ended.
    void EndMissionConfirmed();
    void OnOwnShipLost();
    // A host message to the loaded station of that id (-1: every loaded station).
    void SendToStations(int32_t station, int32_t message, intptr_t value);
    void PrepareMissionStart();
    void DestroyStationWindows();
    // The container's section of a running-mission save.
    std::vector<uint8_t> Save() const;
    // False (nothing changed) for a section that does not read whole.
    bool Load(const uint8_t* bytes, size_t size);

    int32_t HandleTaskBarCommand(int32_t id);
    // The navigation screen, made when first needed; null when it cannot be.
    NavChartFrame* NavScreen();
    void ClosePanels(bool release);
    // Cancels the escape menu, the mission status and the chat entry where one is open.
    void CloseDialogs();
    // The dialog of that kind runs (null: it closed); CloseDialogs cancels it.
    enum class OpenDialog { Escape, Status, Chat };
    void SetOpenDialog(OpenDialog kind, DialogWindow* dialog);
    bool IsAnyPanelOpen() const;
    void BuildOrdersPanel();
    void DeleteOrdersPanel();
    void SelectCrewLog() { SelectLog(0); }
    void SelectRadioLog() { SelectLog(1); }
    void SelectChatLog() { SelectLog(2); }
    void RefreshMessagesPanel(int32_t log);

    // Timers of the container: an id is present at most once.
    struct TimerEntry {
        TimerEvent* timer = nullptr;
        int32_t id = 0;
        intptr_t value = 0;
        std::string text; // id 77's message
    };
    TimerEntry* AddTimer(int32_t id, uint32_t intervalMs, intptr_t value);
    intptr_t TakeTimer(TimerEvent* timer);
    void RemoveTimers(int32_t id);
    void RemoveSessionHooks();
    TimerEntry* FindTimer(int32_t id);
    // The session's notifications (reason, data); true for the reasons the container knows.
    bool SessionNotify(int32_t reason, const void* data);

    int32_t DrawWindow(GxImage3* target) override;
    // The task bar and its controls again, over a screen that covers the container.
    void DrawTaskBarOver();
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t handleScroll(int32_t position, intptr_t source) override;

    MessageLog* Log(int32_t index) const { return index >= 0 && index < 3 ? m_logs[index].get() : nullptr; }
    int32_t ShownLog() const { return m_shownLog; }
    int32_t CurrentCommandScreen() const { return m_current; }
    // The station window shown last (its unique id), 0 before any.
    int32_t ShownStation() const { return m_shownStation; }
    int32_t CompressionIndex() const { return m_compression; }
    // Index 0..4 of the compression steps; nothing while paused or in a session.
    void SetCompression(int32_t index);
    bool InputLocked() const { return m_inputLocked; }
    void SetInputLocked(bool on) { m_inputLocked = on; }
    bool MissionEnded() const { return m_ended; }
    WidgetDefinition* Elements() { return m_elements; }
    BaseWindow* Element(int32_t id);
    TaskBarReadOut* ReadOutOf(int32_t id);
    ClockText* Clock() const { return m_clock; }
    StaticText* UnderKeel() const { return m_underKeel; }
    TimeCompressionButton* CompressionButton() const { return m_compressionButton; }
    PopUpButtonPanel* GroupPanel() const { return m_groupPanel; }
    PopUpMenuPanel* OrdersPanel() const { return m_ordersPanel; }
    // The orders panel's root items in order (text ids).
    const std::vector<int32_t>& OrdersRootItems() const { return m_ordersRoot; }
    int32_t EndMissionCount() const { return m_endCount; }

private:
    void BuildTaskBar();
    // A size on the 800 x 600 design screen as the container shows it.
    GxPoint DesignSize(int32_t width, int32_t height) const;
    // The group panel's buttons in order: each non-empty group and its button id.
    std::vector<std::pair<StationGroup*, int32_t>> GroupButtons() const;
    void RevealGroupPanel();
    void SelectLog(int32_t index);
    void StartBlink(int32_t index);
    void StopBlinks();
    void OnContainerTimer(TimerEntry entry);
    bool OwnShipAlive() const;

    bool m_built = false;
    GxImage3* m_taskBar = nullptr;
    WidgetDefinition m_elements[kElementCount] = {};
    PopUpButtonPanel* m_groupPanel = nullptr;
    PopUpTextPanel* m_messagesPanel = nullptr;
    PopUpMenuPanel* m_ordersPanel = nullptr;
    std::vector<int32_t> m_ordersRoot;
    StaticText* m_underKeel = nullptr;
    ClockText* m_clock = nullptr;
    TimeCompressionButton* m_compressionButton = nullptr;
    std::unique_ptr<MessageLog> m_logs[3];
    TimerEvent* m_blinkTimers[3] = {};
    bool m_blinkOn[3] = {};
    int32_t m_shownLog = 0;
    int32_t m_current = kNavScreen;
    int32_t m_shownStation = 0;
    DialogWindow* m_dialogs[3] = {};
    int32_t m_lastMinute = -1;
    int64_t m_lastSecond = -1;
    int32_t m_compression = 0;
    int32_t m_lastCompression = 1;
    ControllerDefinition* m_definition = nullptr;
    std::vector<TimerEntry*> m_timers;
    bool m_inputLocked = true;
    bool m_ended = false;
    int32_t m_endCount = 0;
};

GameContainer* GetGameContainer();

// The container's saved section as read: each log's lines (colour, text), the shown log, the
// three new-lines flags and the radio colour index; then, in saves that have it, the task bar's
// read-outs as they showed and the second of the day they were last brought up to date in (a
// loaded game's bar then changes on the seconds the saved run's did).
struct ContainerSection {
    struct Line {
        uint32_t colour = 0;
        std::string text;
    };
    std::vector<Line> logs[3];
    int32_t shownLog = 0;
    int32_t newLines[3] = {};
    int32_t radioColour = -1;
    struct TaskBar {
        int64_t second = -1;
        int64_t course = 0, speed = 0, depth = 0;
        std::string underKeel;
    };
    std::optional<TaskBar> taskBar;
};
// False for a section that does not read whole; counts and lengths are bounded by the bytes left.
bool ReadContainerSection(const uint8_t* bytes, size_t size, ContainerSection& out);
