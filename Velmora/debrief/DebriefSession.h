// The debrief's share of a multiplayer session: it hears players leave and the session end, and
// tells the player by message boxes from its timers (6997 a player left, 6998 the connection was
// lost, 6999 how many are still in, or that the host ended the session); OK leads back to the
// game room, which asks the host for the room's state (request 9).
#pragma once
#include <cstdint>
#include <memory>

class BaseWindow;
class MPSession;
class MPWindowTimers;

class DebriefSessionLink {
public:
    enum : int32_t { kPlayerLeftTimer = 6997, kLostTimer = 6998, kPlayersTimer = 6999 };

    // window: whose WMTimer the timers reach (it hands them to OnTimer).
    explicit DebriefSessionLink(BaseWindow* window);
    ~DebriefSessionLink();

    // Listens to the session; unless it has ended, the number of players is told soon.
    void Open(MPSession& session);
    // Timers stop, the session is no longer heard.
    void Close();
    // The session's notices: a player left (1, the name) and the session lost (3; 1 the host
    // ended it, 2 the connection). False for others.
    bool Notify(int32_t reason, const void* data);
    // True for the link's own timers.
    bool OnTimer(uintptr_t id);
    // OK: the room lists the players again and the host is asked for the room (request 9).
    void BackToRoom();
    bool Open() const { return m_session != nullptr; }

private:
    static bool Notice(void* context, int32_t reason, const void* data);
    std::unique_ptr<MPWindowTimers> m_timers;
    MPSession* m_session = nullptr;
};
