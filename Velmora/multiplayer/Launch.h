// A session started from outside the screens: by the matchmaking file the launcher leaves, or by
// the command line's -host and -join. Who this machine is, whom it joins, for how many players
// and under which imposed settings.
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct MatchmakingFile;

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
