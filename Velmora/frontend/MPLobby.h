// The lobby's rules apart from its widgets: the join window's host list (one line per host,
// kept while it answers) and its join checks, and the host window's validation.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Velmora/multiplayer/FoundHost.h"

// One host list line: session name, Y or N (password), "players/maximum" ("--" for a maximum of
// 0) and the latency in ms, separated by the list box's column marks 1, 2 and 3.
std::string HostListItemText(const FoundHost& host);

// The hosts found, in the order first heard; a host is the same host by its address and port.
class HostList {
public:
    // Updates the host's line in place, or appends it; its time stamp becomes now.
    void Found(const FoundHost& host, int64_t now);
    // Drops every host not heard for expiryMs; true when one went.
    bool Expire(int64_t now, int64_t expiryMs);
    const std::vector<FoundHost>& Hosts() const { return m_hosts; }
    void Clear() { m_hosts.clear(); }

private:
    std::vector<FoundHost> m_hosts;
};

// What the join checks compare the host with.
struct JoinCheckServices {
    uint32_t version1 = 0, version2 = 0;
    int32_t language = 0;
    std::array<uint8_t, 10> checkBytes{};
    char languageLetter = 'e';
    // The scenario the scenario manager holds already ("" none).
    std::string loadedScenario;
    // Looks for a bare file name with those check values, in the scenario folder, then in
    // "incoming", and loads it: true when loaded, with its description ("" none).
    std::function<bool(const std::string& file, uint8_t check1, uint8_t check2, std::string& description)> loadScenario;
};

struct JoinCheck {
    bool keepInfo = false; // the host's scenario is the one loaded: the information stays
    std::string info;
    std::vector<std::string> names; // the player-name list (text 1444 when the host names none)
};

// What the information box and the player-name list show for the selected host (null: none).
JoinCheck CheckSelectedHost(const FoundHost* host, const JoinCheckServices& services);

// What a join of the selected host asks of the window.
struct JoinServices {
    uint32_t version1 = 0, version2 = 0;
    // Asks for the session's password, starting from the one kept; false when cancelled.
    std::function<bool(std::string& password)> askPassword;
    // The password the player gave is kept (the configuration protects it at rest).
    std::function<void(const std::string& password)> keepPassword;
    // A message box: its text id and its text (already formatted).
    std::function<void(int32_t textId, const std::string& text)> showBox;
    // Connects with the offered password (empty when the host asks none); false when it cannot.
    std::function<bool(const FoundHost& host, std::string& password)> connect;
};

enum class JoinResult { kStarted, kRefused, kCancelled, kFailed };

// The join window's OK: no host (box 1621), other versions (box 1666) and a cancelled password
// dialog (no box) start nothing; a typed password is kept, offered once and wiped.
JoinResult ConnectToSelectedHost(const FoundHost* host, const std::string& keptPassword, const JoinServices& services);

// The matchmaking panel's answer to a host its search found: a host of this game's versions is
// connected to; a connect that does not start (timer 19992) or other versions (timer 19994) leave
// their message for that failure timer. Either way later answers are left alone (connecting).
struct MatchupAnswer {
    bool connecting = false;
    int32_t timer = 0; // 0: the connect started
    int32_t textId = 0;
    std::string message;
};
MatchupAnswer AnswerMatchupHost(const FoundHost& host, uint32_t version1, uint32_t version2,
                                const std::function<bool(const FoundHost& host)>& connect);

// The host window's OK: 0 valid, 1 no title, 2 a password required but empty, 3 a password longer
// than a session carries (29 characters), which is refused, never cut. The title is cut to 23.
int32_t ValidateHostLobby(std::string& title, bool passwordRequired, std::string& password);
