// A session started from outside the screens: by the matchmaking file the launcher leaves, or by
// the command line's -host and -join. Who this machine is, whom it joins, for how many players
// and under which imposed settings.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "Velmora/multiplayer/MPSession.h"

struct MatchmakingFile;
class PeerLink;

struct LaunchPlan {
    bool ok = false;
    bool host = false;
    std::string address; // the host's: where a client joins, where a host listens
    std::string name;
    int32_t maxPlayers = 8;
    // From the file only: MP_OverrideFlags and the nine imposed values (settings 0-8).
    bool imposesRules = false;
    int32_t overrideMask = 0;
    std::array<bool, 9> values{};
    int32_t failureText = 0; // 1618: this machine is not in the file
};

// mode: 0 the file, 1 -host, 2 -join (to directAddress). A file's machine is the player whose
// address is the local one, else the one marked local; without a count the file allows 8.
LaunchPlan PlanLaunch(const MatchmakingFile& file, int32_t mode, const std::string& localAddress,
                      const std::string& playerName, const std::string& directAddress, int32_t commandLineMaximum);

// How this run was asked to play with others; set from the command line, cleared when the
// player leaves the multiplayer screens or a launch fails.
void SetLauncherLaunch(bool launched);
void SetCommandLineMode(int32_t mode); // 0 none, 1 host, 2 join
void ClearMultiplayerLaunch();
bool IsLauncherLaunch();
int32_t CommandLineMode();
bool IsCommandLineLaunch();
bool IsMultiplayerLaunch();

// The configuration's TCPPort: a port number, else ("default", or nothing usable) the game's own.
uint16_t ConfiguredGamePort(const char* text);

// What a start from outside the screens reads and calls.
struct LaunchServices {
    std::string root;           // the matchmaking file's folder
    std::string localAddress;   // this machine's
    std::string adapterAddress; // where a command-line host listens
    std::string directAddress;  // whom a command-line join joins
    std::string playerName;     // the configured name, or the unnamed player's text
    uint16_t port = 0;
    int32_t commandLineMaximum = 8;
    uint32_t version1 = 0, version2 = 0;
    // The name the launch settles on (configuration and player record follow it).
    std::function<void(const std::string& name)> adoptName;
    // The file's imposed settings, for this run only.
    std::function<void(const LaunchPlan& plan)> imposeRules;
    // The session for the plan's player count; null when it cannot be made.
    std::function<MPSession*(const LaunchPlan& plan)> createSession;
    // A message box: text id and the text it is formatted with.
    std::function<void(int32_t textId, const std::string& argument)> showBox;
    std::function<void(const LaunchPlan& plan)> planned;
    std::function<void(const char* what, const std::string& detail)> refused;
};

// Hosts or joins as the matchmaking file (fileName, default "Halvorine.xml" in the root) or the
// command line says: a host listens at once, a client connects to the host's address (the
// result comes as the session's connect notification); the link sets and reads the clock through
// the session's services. Takes the launcher signal. False when nothing was started.
bool StartFromLaunch(const char* fileName, PeerLink& link, const LaunchServices& services);
