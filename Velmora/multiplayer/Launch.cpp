// Planning a session started from outside the screens.
#include "Velmora/multiplayer/Launch.h"

#include <atomic>
#include <cstdlib>

#include "Velmora/multiplayer/Matchmaking.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/shell/LauncherHandshake.h"
#include "platform/Paths.h"

namespace {
// Turns the launcher's matchmaking file or a command-line mode into a running link.
// StartFromLaunch loads the file only in mode 0, has PlanLaunch settle role, name, address and
// player count, then calls the services in order and hosts or connects. PlanLaunch works from its
// arguments alone, so a plan can be checked without a network. The two atomics hold how the run
// was started until they are set again or cleared.
std::atomic<bool> g_launcherLaunch{false};
std::atomic<int32_t> g_commandLineMode{0};
} // namespace

void SetLauncherLaunch(bool launched) { g_launcherLaunch = launched; }
// Any value but 1 or 2 is stored as 0, so IsCommandLineLaunch is true for those two modes only.
void SetCommandLineMode(int32_t mode) { g_commandLineMode = mode == 1 || mode == 2 ? mode : 0; }
void ClearMultiplayerLaunch()
{
    g_launcherLaunch = false;
    g_commandLineMode = 0;
}
bool IsLauncherLaunch() { return g_launcherLaunch; }
int32_t CommandLineMode() { return g_commandLineMode; }
bool IsCommandLineLaunch() { return g_commandLineMode != 0; }
bool IsMultiplayerLaunch() { return IsLauncherLaunch() || IsCommandLineLaunch(); }

LaunchPlan PlanLaunch(const MatchmakingFile& file, int32_t mode, const std::string& localAddress,
                      const std::string& playerName, const std::string& directAddress, int32_t commandLineMaximum)
{
    LaunchPlan plan;
    MatchmakingPlayer local;
    if (mode == 1 || mode == 2) {
        local.name = playerName;
        local.flags = MatchmakingPlayer::kLocal | (mode == 1 ? MatchmakingPlayer::kHost : 0);
        local.address = mode == 1 ? localAddress : "";
    } else if (mode == 0) {
        const MatchmakingPlayer* found = file.FindByAddress(localAddress);
        if (!found)
            found = file.LocalPlayer();
        if (!found) {
            plan.failureText = 1618;
            return plan;
        }
        local = *found;
    } else {
        return plan;
    }
    plan.host = (local.flags & MatchmakingPlayer::kHost) != 0;
    plan.name = local.name.empty() ? playerName : local.name;
    if (plan.host)
        plan.address = local.address;
    if (mode == 0) {
        plan.imposesRules = true;
        plan.overrideMask = file.Setting(18);
        for (size_t i = 0; i < plan.values.size(); ++i)
            plan.values[i] = file.Setting(static_cast<int32_t>(i)) != 0;
    }
    // A client has no address yet at this point, and a host entry may carry none.
    if (plan.address.empty())
        plan.address = mode == 0 ? file.HostAddress() : mode == 2 ? directAddress : "";
    if (plan.address.empty())
        return plan;
    // The command line's count counts only from 2 to 8: 5 stays 5, while 1 or 12 becomes 8.
    plan.maxPlayers = mode == 0 ? file.LaunchMaximum()
                                : (commandLineMaximum >= 2 && commandLineMaximum <= 8 ? commandLineMaximum : 8);
    plan.ok = true;
    return plan;
}

uint16_t ConfiguredGamePort(const char* text)
{
    char* end = nullptr;
    // The digit test turns down the sign and leading blanks that strtol would accept; end then
    // stays null and the default is returned. "12ab" stops at the 'a' and "65536" is out of range,
    // so both give the default too.
    const long port = text && *text >= '0' && *text <= '9' ? std::strtol(text, &end, 10) : 0;
    return end && *end == '\0' && port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : kDefaultGamePort;
}

bool StartFromLaunch(const char* fileName, PeerLink& link, const LaunchServices& services)
{
    // Taken before anything can fail, so a failed start leaves no signal behind.
    TakeLauncherSignal();
    const int32_t mode = CommandLineMode();
    MatchmakingFile file;
    if (mode == 0)
        ReadMatchmakingFile(platform::JoinPathUnlessAbsolute(services.root, fileName && *fileName ? fileName : "Halvorine.xml"), file);
    LaunchPlan plan = PlanLaunch(file, mode, services.localAddress, services.playerName, services.directAddress,
                                 services.commandLineMaximum);
    if (plan.failureText != 0 && services.showBox)
        services.showBox(plan.failureText, services.localAddress);
    if (!plan.ok)
        return false;
    if (services.planned)
        services.planned(plan);
    if (services.adoptName)
        services.adoptName(plan.name);
    // The rules go in before the session exists: MPSession's constructor copies its rules from
    // g_config, and a change made there later would not reach them.
    if (plan.imposesRules && services.imposeRules)
        services.imposeRules(plan);
    MPSession* session = services.createSession ? services.createSession(plan) : nullptr;
    if (!session)
        return false;

    PeerLinkOptions options;
    options.port = services.port;
    options.maxPlayers = plan.maxPlayers;
    // The session's name is used, not the plan's, since MPSession makes one up when given an empty
    // text.
    options.playerName = session->Name();
    // A match is no session the player named; the command line's host is the player's own.
    options.sessionName = mode == 0 ? "Matchup Game" : session->Name();
    options.version1 = services.version1;
    options.version2 = services.version2;
    options.setGameTime = session->Services().setGameTime;
    options.gameTime = session->Services().gameTime;
    options.refused = services.refused;
    if (plan.host) {
        // A match listens where the file says the host is; the command line on the chosen adapter.
        options.bindAddress = mode == 0 ? plan.address : services.adapterAddress;
        return link.Host(options);
    }
    return link.Connect(plan.address, options);
}
