// Screen 11, the multiplayer front end "MPGUIContainer": four full-screen windows of which one
// is shown: how to play (1241), the connection list (1242), the lobby (1243, Part of hosting or
// joining a session) and the game room (1244). The windows send their buttons' commands up to
// the screen, which moves between them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/ListBox.h"
#include "Velmora/frontend/MPWindowTimers.h"
#include "Velmora/multiplayer/FoundHost.h"

class MPGameRoomWindow;
class MPLobbyWindow;
class RadioGroup;
class SimpleButton;
class StaticText;

// A window of the multiplayer screen: its widgets are made on its first load, with its archive
// selected, and it hears when the screen shows or leaves it.
class MPWindow : public BaseWindow {
public:
    MPWindow(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, const char* archive,
             const char* backgroundBitmap);
    void loadMemObjects() override;
    virtual void Opened() {}
    virtual void Closed() {}
    const char* Archive() const { return m_archive; }

protected:
    // Makes the widgets; the archive is selected.
    virtual void Build() {}
    // A button or a label at a place of the 800 x 600 design screen: the window covers the screen
    // and is a scaled window, so its widgets scale their places themselves.
    SimpleButton* AddButton(int32_t buttonId, int32_t x, int32_t y, const char* bitmap, int32_t mode, int32_t frames = 2);
    StaticText* AddText(int32_t textId, int32_t x, int32_t y, const char* text, int32_t alignment = 0);
    bool m_built = false;

private:
    const char* m_archive;
};

class MPMainWindow final : public MPWindow {
public:
    enum : int32_t { kOk = 1250, kCancel = 1251, kLocal = 1252, kMatchmaking = 1253, kWeb = 1254 };
    enum : int32_t { kNetworkPanel = 1255, kMatchupPanel = 1256, kWebPanel = 1257 };
    // The matchup's turns: the launcher poll, a connect that did not start, the connect's result,
    // other versions (the two failures show the pending message), a host's answer.
    enum : int32_t { kLaunchPollTimer = 19991, kConnectFailedTimer = 19992, kConnectTimer = 19993, kOtherVersionTimer = 19994,
                     kAnswerTimer = 19995 };
    explicit MPMainWindow(BaseWindow* parent);
    ~MPMainWindow() override;
    void Opened() override;
    void Closed() override;
    // The session's notifications while a launched game waits for its match: acted on through
    // the timers, never inside the pump.
    static bool MatchmakingNotify(void* context, int32_t reason, const void* data);
    MPWindowTimers timers;
    // A connect is under way (or was refused): later answers are not acted on.
    bool connecting = false;
    // What the matchup asks of the launcher and the peer link; tests put fakes in.
    struct Matchup {
        std::function<void()> startHandshake;
        std::function<bool(const FoundHost& host)> connect;
        std::function<void()> cancelSearch;
    } matchup;
    // Shown at the next failure turn; a text of 256 characters or more clears it.
    void SetPendingMessage(int32_t textId, const std::string& text);
    const std::string& PendingMessage() const { return m_pending; }
    std::string StatusText() const;
    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    // 1 local network, 2 matchmaking, 3 web pages.
    void SetMode(int32_t mode);
    int32_t Mode() const { return m_mode; }

    SimpleButton* ok = nullptr;
    BaseWindow* panels[3] = {};

private:
    void Build() override;
    void SetStatus(int32_t textId);
    void SetStatusText(const std::string& text);
    void Register(bool on);
    // OK on the matchmaking panel of a game not launched: the launcher takes over from here.
    void StartMatchup();
    void SetMatchupBackground(const char* bitmap);
    void AnswerHost(const FoundHost& host);
    void Fail(int32_t timerId);
    std::string m_pending;
    int32_t m_pendingText = 0;
    std::optional<FoundHost> m_answer;
    bool m_searchEnded = false;
    int32_t m_mode = 1;
    bool m_registered = false;
    StaticText* m_status = nullptr;
    std::unique_ptr<RadioGroup> m_radio;
    SimpleButton* m_radioButtons[3] = {};
};

class MPConnectListWindow final : public MPWindow {
public:
    enum : int32_t { kList = 1270, kOk = 1271, kCancel = 1272 };
    explicit MPConnectListWindow(BaseWindow* parent);
    void Opened() override;
    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t WMChar(int32_t code, int32_t kind) override;

    listbox* list = nullptr;

private:
    void Build() override;
};

class MultiplayerScreen final : public BaseWindow {
public:
    enum : int32_t { kMainWindow = 1241, kConnectWindow = 1242, kLobbyWindow = 1243, kGameRoomWindow = 1244 };

    MultiplayerScreen(BaseWindow* parent, int32_t width, int32_t height);
    ~MultiplayerScreen() override;
    void loadMemObjects() override;
    int32_t handleCommand(int32_t command, intptr_t value) override;
    intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    int32_t WMChar(int32_t, int32_t) override { return 0; }
    void WMSetFocus() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;

    void ShowWindowById(int32_t id);
    // The id of the window shown (0 none).
    int32_t ShownWindow() const { return m_shown; }
    // Both titles read "(TEXT)": the lobby's and the game room's.
    void SetTitles(const std::string& text);

    MPMainWindow* mainWindow = nullptr;
    MPConnectListWindow* connectWindow = nullptr;
    MPLobbyWindow* lobbyWindow = nullptr;
    MPGameRoomWindow* gameRoom = nullptr;

private:
    int32_t m_shown = 0;
    TimerEvent* m_actions = nullptr;
};

// The multiplayer screen when it exists.
MultiplayerScreen* GetMultiplayerScreen();

// A message box of the multiplayer windows (caption text 1434). Tests replace it.
using MPBoxFn = std::function<void(int32_t textId, const std::string& text)>;
void SetMultiplayerBoxHandler(MPBoxFn handler);
void ShowMultiplayerBox(int32_t textId, const std::string& text);
// The text's library entry, "" when it has none.
std::string MultiplayerText(int32_t id);

// Opens a web page of the multiplayer screen in the browser; an empty address, or one the
// browser cannot be started on, shows box 1451. A counted run (--frames) opens nothing and
// answers false. Tests replace the browser.
bool OpenWebPage(const std::string& address);
using WebPageOpener = std::function<bool(const std::string& address)>;
void SetWebPageOpener(WebPageOpener opener);

// With --dump-dir: the name "windowNNNN.bmp" of a multiplayer window drawn for the first time,
// once; null otherwise. The program writes it between the frame's draw and its flip.
const char* MultiplayerWindowToDump();

// A list box whose item texts are split in columns by the marks 1, 2 and 3: each column from its
// offset (design-screen pixels from the list's left edge).
class ColumnListBox final : public listbox {
public:
    ColumnListBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<int32_t> columns);
    void DrawBody(GxImage3* surface) override;
    // The columns of an item's text (a text without marks is one column).
    static std::vector<std::string> Columns(const std::string& text);
    // Rows by their whole text; the list's item text is the first column.
    int32_t AddRow(const std::string& text, int32_t data = 0, bool selectable = true);
    void SetRow(int32_t index, const std::string& text);
    void RemoveRow(int32_t index);
    void ClearRows();
    // The row's whole text, marks included ("" outside the list).
    std::string RowText(int32_t index) const;

private:
    std::vector<int32_t> m_columns;
    std::vector<std::vector<std::string>> m_rows;
};
