// The game room "MP_GameRoom": the session's players with the boats they claimed and whether
// they are ready, the chat, and the buttons each player may press. Its notifications act
// through its timers, outside the session's pump.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/frontend/MPWindowTimers.h"
#include "Velmora/frontend/MultiplayerScreen.h"

class EditBox;
class SimpleButton;
class StaticText;

class MPGameRoomWindow final : public MPWindow {
public:
    enum : int32_t {
        kCancel = 1280, kChatBox = 1282, kChatEdit = 1283, kPlay = 1284, kReady = 1285, kDrop = 1286, kMission = 1288, kOptions = 1289,
        kBrief = 1290, kLoadout = 1291, kSend = 1292, kPlayers = 1293,
    };
    enum : int32_t {
        kRemovedTimer = 1241, kEndedTimer = 1242, kLoadedTimer = 1243, kScenarioTimer = 1244, kKeepAliveTimer = 1245,
        kPlayersTimer = 1246, kChatTimer = 1247,
    };

    explicit MPGameRoomWindow(BaseWindow* parent);
    ~MPGameRoomWindow() override;
    void Opened() override;
    void Closed() override;
    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void SetTitle(const std::string& text);
    const std::string& Title() const { return m_title; }
    // The session's own name over the player list: the host's title, or the one a client joined.
    void SetSessionName(const std::string& name);

    // The screen's move into the room: the room hears the session; the host shows its list, a
    // client asks the host for it.
    void Entered();
    void UpdateButtons();
    void UpdatePlayers();
    void AddChatLine(int32_t sender, const std::string& text);
    // Leaves the session's room: its notifications, timers, lists and the network session.
    void LeaveGameRoom();
    // Back to the lobby, or to the main window for a launched game.
    void GoBack();
    // This machine's share of the session's mission: started from Play on the host, from the
    // host's loaded mission on a client. False (the room left) when it does not start.
    bool StartMission();
    // 1 the room is shown, 5 the text brief opened from it, 6 the mission was started from it
    // (its events wait for the room).
    int32_t SubScreen() const { return m_subScreen; }
    // While a screen opened from the room is up, tells it to close (Escape) and answers true:
    // the session's turns wait for the room.
    bool CloseSubScreen();

    StaticText* title = nullptr;
    StaticText* sessionName = nullptr;
    ColumnListBox* players = nullptr;
    listbox* chat = nullptr;
    EditBox* chatEdit = nullptr;
    SimpleButton* buttons[8] = {}; // drop, brief, loadout, options, cancel, send, play/ready, mission
    SimpleButton* playOrReady = nullptr;
    SimpleButton* mission = nullptr;
    MPWindowTimers timers;
    std::vector<std::pair<int32_t, std::string>> pendingChat;

private:
    void Build() override;
    static bool Notify(void* context, int32_t reason, const void* data);
    void MakeRoleButtons();
    void Unregister();
    std::string m_title;
    std::string m_sessionName;
    bool m_registered = false;
    bool m_hosting = false;
    int32_t m_subScreen = 0;
};
