// The lobby "MP_Lobby": host a session with a title and an optional password, or find the
// sessions of the network and join one. Its notifications act through its timers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/frontend/MPLobby.h"
#include "Velmora/frontend/MPWindowTimers.h"
#include "Velmora/frontend/MultiplayerScreen.h"

class EditBox;
class RadioGroup;
class SimpleButton;
class StaticText;
class TextBox;

// This game's first version word as hosts announce it (the second is 0).
uint32_t GameVersionWord();
// Connects the peer link to a found host with the session's name and this game's version (the
// result comes as the session's connect notification); false when it cannot start.
bool ConnectToFoundHost(const FoundHost& host, const std::string& password);

class MPHostLobbyWindow final : public BaseWindow {
public:
    enum : int32_t { kPassword = 1287, kTitle = 1288, kRequired = 1289 };
    MPHostLobbyWindow(BaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h);
    void Build();
    // The boxes from the configuration.
    void Fill();
    // 0 valid (the configuration keeps title and password), 1 no title, 2 a password required
    // but empty.
    int32_t Validate();

    EditBox* title = nullptr;
    EditBox* password = nullptr;
    SimpleButton* required = nullptr;
};

class MPJoinLobbyWindow final : public BaseWindow {
public:
    enum : int32_t { kHostList = 1284, kNames = 1285, kInfo = 1286 };
    enum : int32_t { kExpiryTimer = 12304, kResultTimer = 12305, kFoundTimer = 12306, kSearchTimer = 12307 };
    MPJoinLobbyWindow(BaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h);
    void Build();
    void Opened();
    void Closed();
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    int32_t handleCommand(int32_t command, intptr_t value) override;
    // Notification (pump): kept for the timers.
    void HostFound(const FoundHost& host);
    void EnumerationEnded(int32_t result);
    void ConnectEnded(int32_t result);

    // Asks for the host address when direct queries are on (once a showing: a search that ran
    // out starts again with the same address), then queries it (or the local subnet); false when
    // it could not start or the player cancelled.
    bool StartHostSearch();
    void ExpireHosts();
    void CheckSelectedHost();
    // The lobby's OK in join mode: true when a connect started.
    bool ConnectToSelectedHost();
    const FoundHost* SelectedHost() const;

    ColumnListBox* hosts = nullptr;
    listbox* names = nullptr;
    TextBox* info = nullptr;
    HostList hostList;
    MPWindowTimers timers;
    bool connecting = false, closing = false, asked = false;

private:
    void ShowHosts();
    std::vector<FoundHost> m_found;
    std::string m_infoText;
};

class MPLobbyWindow final : public MPWindow {
public:
    enum : int32_t { kCancel = 1280, kOk = 1281, kHost = 1282, kJoin = 1283, kHostWindow = 1295, kJoinWindow = 1296 };
    explicit MPLobbyWindow(BaseWindow* parent);
    ~MPLobbyWindow() override;
    void Opened() override;
    void Closed() override;
    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    void SetTitle(const std::string& text);
    // 1 host, 2 join; shown: the chosen box shows (and a join box starts its search).
    void SetMode(int32_t mode, bool shown = true);
    int32_t Mode() const { return m_mode; }

    MPHostLobbyWindow* hostWindow = nullptr;
    MPJoinLobbyWindow* joinWindow = nullptr;
    StaticText* title = nullptr;

private:
    void Build() override;
    static bool Notify(void* context, int32_t reason, const void* data);
    bool Host();
    int32_t m_mode = 2;
    std::string m_title;
    std::unique_ptr<RadioGroup> m_radio;
    SimpleButton* m_radioButtons[2] = {};
    bool m_registered = false;
};

// The session this game makes for the lobby: the player's name and the command line's maximum.
bool CreateGameSession();
