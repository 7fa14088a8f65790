// The multiplayer session: the players, the rules the host imposes, its scenario choice, the
// pause and, on the host, the game room's requests. Window thread only; the network reaches it
// through the pump. What it needs of the game arrives in one MPServices record.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/multiplayer/SessionRecords.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/simclient/SessionRelay.h"

class PeerTransport;

struct MPPlayer {
    static constexpr uint8_t kHost = 0x01, kReady = 0x04, kLoaded = 0x08;
    int32_t id = 0;
    uint8_t flags = 0, slot = 0, side = 255;
    int32_t hullWord = 0; // (hull id << 16) | entity record number; 0 none
    std::string name;     // at most 31 characters
    int32_t HullId() const { return static_cast<int32_t>(static_cast<uint32_t>(hullWord) >> 16); }
};
using MPPlayerList = std::vector<std::unique_ptr<MPPlayer>>;

// Notify reasons and what their data points to.
enum MPNotifyReason : int32_t {
    kNotifyPlayerLeft = 1,      // const char* name
    kNotifyPlayers = 2,         // const MPPlayerList*
    kNotifySessionLost = 3,     // const int32_t* reason
    kNotifyGameState = 4,       // const int32_t* code
    kNotifyScenario = 5,        // const ScenarioChoiceRecord*
    kNotifyChat = 6,            // const ChatRecord* (sender: who sent it)
    kNotifyHostFound = 7,       // const FoundHost*
    kNotifyRules = 9,           // null
    kNotifyEnumDone = 10,       // const int32_t* result
    kNotifyPause = 11,          // const PauseStateRecord*
    kNotifyConnectDone = 12,    // const int32_t* result
};
using MPNotifyFn = bool (*)(void* context, int32_t reason, const void* data);

struct MPServices {
    std::function<void(bool paused)> pauseGameLocal;
    std::function<bool()> isMinimized;
    // The side of the chosen scenario's entity with that hull id; 255 when there is none.
    std::function<int32_t(int32_t hullId)> scenarioEntitySide;
    // The side of the running mission's entity with that id; -1 when the mirror has none.
    std::function<int32_t(int32_t entityId)> entitySide;
    // The scenario the player record holds; false when none is chosen.
    std::function<bool(ScenarioChoiceRecord&)> chosenScenario;
    // After the rules reached the configuration: the in-game container's stations re-read them.
    std::function<void()> rulesApplied;
    std::function<void(int32_t goalId, int32_t value, double time)> triggerGoal;
    std::function<void(double gameTime)> setGameTime;
    // The clock that setGameTime sets, as it reads now (0 without one); any thread.
    std::function<double()> gameTime;
    // The game time of a mission run on a stepped clock (whose time moves by frames, not by the
    // wall clock); negative otherwise.
    std::function<double()> steppedGameTime;
    std::function<int64_t()> milliseconds;
    std::array<uint8_t, 10> checkBytes{};
    int32_t language = 0;
    uint32_t version1 = 0, version2 = 0;
};

class MPSession final : public SessionRelay {
public:
    static constexpr int kCallbackSlots = 3;
    MPSession(PeerTransport& transport, MPServices services, int32_t maxPlayers, const char* name);
    ~MPSession() override;

    bool Start();
    void Stop();
    bool Active() const { return m_active; }
    // An empty name gives "BrinemarkServer" and the millisecond clock.
    void SetName(const char* text);
    const std::string& Name() const { return m_name; }
    int32_t MaxPlayers() const { return m_maxPlayers; }

    // Players.
    void ClearPlayers();
    MPPlayer* AddPlayer(int32_t id, const std::string& name, uint8_t flags);
    void AppendPlayer(std::unique_ptr<MPPlayer> player);
    void RemovePlayer(int32_t id);
    MPPlayer* FindPlayer(int32_t id) const;
    MPPlayer* FindPlayerByHull(int32_t hullId) const;
    const char* GetHullDriverName(int32_t hullId) const;
    const char* HullDriverName(int32_t hullId) const override { return GetHullDriverName(hullId); }
    std::vector<Driver> Drivers() const override;
    // The lowest free slot below the maximum, marked taken; 0 when all are (shared).
    uint8_t NextFreeSlot();
    bool AllPlayersReady() const;
    const MPPlayerList& Players() const { return m_players; }
    MPPlayer* LocalPlayer() const { return m_local; }
    void SetLocalPlayer(MPPlayer* player) { m_local = player; }
    bool LocalIsHost() const { return m_local && (m_local->flags & MPPlayer::kHost); }

    // Pause.
    void SetPauseState(bool paused, int32_t holder);
    int32_t PauseHolder() const { return m_pauseHolder; }
    bool Paused() const { return m_paused; }

    // Notification.
    int AddNotifyCallback(MPNotifyFn fn, void* context);
    void RemoveNotifyCallback(MPNotifyFn fn, void* context);
    void RaiseNotify(int32_t reason, const void* data);

    // Sends: nothing unless active with a local player.
    bool SendRecord(int32_t to, const RecordBytes& record, bool reliable = true);
    void SendToAll(const void* record, size_t size) override;
    void SendToHost(const void* record, size_t size) override;
    bool IsHost() const override { return LocalIsHost(); }
    int32_t LocalSlot() const override { return m_local ? m_local->slot : 0; }
    void SendGameRoomRequest(int32_t code, int32_t argument);
    void SendGameState(int32_t code) override;
    void SendTimeSync(double gameTime);
    // The host's time (record 212) for this machine's clock (the services' setGameTime), unless
    // AcceptHostTime refuses it against what this session took before; false when refused.
    bool TakeHostTime(double hostTime);
    void SendGameRules(int32_t playerId);
    void SendPauseState(bool paused, int32_t holder);
    void SendKeepAlive();
    void SendScenarioChoice(const std::string& name, uint8_t check1, uint8_t check2, int32_t seed, int32_t playerId);
    // Modes: 1 everyone; 2, 5 each other player on the local player's side; 4, 6 the addressee.
    void SendChat(const std::string& text, int32_t mode, int32_t addressee);
    void BroadcastPlayerData();
    const ScenarioChoiceRecord& ScenarioChoice() const { return m_choice; }

    // Rules.
    // From the settings' MultiPlayer section (the configuration's by default).
    void SetGameRules(bool broadcast);
    void SetGameRules(const ConfigRecord& settings, bool broadcast);
    void ApplyGameRules(int32_t rules, int32_t flagWord);
    int32_t Rules() const { return m_rules; }
    int32_t FlagWord() const { return m_flagWord; }

    // Host: a player's game-room request; requester is who sent it.
    void HandleGameRoomRequest(int32_t code, int32_t requester, int32_t argument);
    // The answer to queries, rebuilt from the players and the player record's scenario.
    MPHostInfo BuildHostInfo() const;

    PeerTransport& Transport() { return m_transport; }
    MPServices& Services() { return m_services; }

    bool connectionLost = false;
    bool leaving = false;
    // Host on stepped clocks: the game time last told the players (-1 none).
    double steppedTimeSent = -1.0;

private:
    void PublishHostInfo();
    void ReleasePause(int32_t holder);
    PeerTransport& m_transport;
    MPServices m_services;
    std::string m_name;
    int32_t m_maxPlayers;
    bool m_active = false;
    MPPlayerList m_players;
    MPPlayer* m_local = nullptr;
    uint32_t m_slotMask = 0;
    int32_t m_rules = 0, m_flagWord = 0;
    int32_t m_pauseHolder = -1;
    bool m_paused = false;
    ScenarioChoiceRecord m_choice;
    HostClock m_hostClock;
    struct Callback {
        MPNotifyFn fn = nullptr;
        void* context = nullptr;
    };
    std::array<Callback, kCallbackSlots> m_callbacks{};
};

// The chat text cut into the pieces that go out one record each (at most 76 characters, ending
// before a word when one begins after a separator).
std::vector<std::string> SplitChatText(const std::string& text);
// Sends each piece through SendChat.
void SendChatText(MPSession& session, const std::string& text, int32_t mode, int32_t addressee);

// The one session of the program; null while none exists.
MPSession* GetSession();
void SetSession(MPSession* session);
