// A launch's ties to the game: configuration, player record, message boxes and the clock.
#include "Velmora/frontend/MultiplayerLaunch.h"

#include <cstring>
#include <string>
#include <vector>

#include "Velmora/frontend/MPMission.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/multiplayer/Adapters.h"
#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MultiplayerLayer.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/shell/CommandLine.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/LauncherHandshake.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/net/NetHost.h"

namespace {

// The file's imposed settings go into the configuration for this run, not into its file.
void ImposeRules(const LaunchPlan& plan)
{
    // The whole mask is replaced, so locks configured before do not mix with the plan's.
    g_config.MP_OverrideFlags = static_cast<uint32_t>(plan.overrideMask);
    bool* const values[9] = {&g_config.MP_FCQuickLaunch, &g_config.MP_ShowTruth,   &g_config.MP_FCAutoCrew,
                             &g_config.MP_SonarAutoCrew, &g_config.MP_VantrelAutoCrew, &g_config.MP_RadarAutoCrew,
                             &g_config.MP_Disable3D,     &g_config.MP_ShowDeadGuys, &g_config.MP_ShowLinkData};
    // The plan's values are matched by position alone. The pointer order above has to follow the
    // plan's order, which is also the order of the options panel's first nine rows.
    for (size_t i = 0; i < plan.values.size(); ++i)
        *values[i] = plan.values[i];
}

void AdoptName(const std::string& name)
{
    // The configuration file is written only when the name differs; the player log is loaded
    // either way.
    if (name != g_config.PlayerName) {
        std::strncpy(g_config.PlayerName, name.c_str(), sizeof g_config.PlayerName - 1);
        // strncpy adds no terminator when the name fills the space, so the last byte is set by
        // hand.
        g_config.PlayerName[sizeof g_config.PlayerName - 1] = '\0';
        WriteConfigFile();
    }
    LoadPlayerLog();
}

} // namespace

void SetLaunchFromCommandLine(const CommandLineOptions& options)
{
    SetLauncherLaunch(options.launcherStarted);
    SetCommandLineMode(options.multiplayerRequest);
}

bool StartGameFromLaunch(const char* fileName)
{
    // Without a link nothing has been touched yet: no adapter file, no session. Otherwise the
    // function gathers what a launch needs into LaunchServices and leaves the decisions to
    // StartFromLaunch, which reaches the game through the callbacks set here.
    PeerLink* link = MultiplayerLink();
    if (!link)
        return false;
    LaunchServices s;
    s.root = GetInstallFolders().root;
    s.localAddress = platform::net::LocalAddress();
    const std::vector<NetworkAdapter> adapters = ListNetworkAdapters();
    s.adapterAddress = adapters[SelectAdapter(adapters, g_config.AdapterName)].address;
    WriteAdaptersFile(s.root, adapters);
    s.directAddress = g_config.TCPDirectQueryAddress;
    const char* unnamed = GetText(1257);
    // The configured name comes first, then text 1257, then an empty string.
    s.playerName = g_config.PlayerName[0] ? g_config.PlayerName : unnamed ? unnamed : "";
    s.port = ConfiguredGamePort(g_config.TCPPort);
    s.commandLineMaximum = Shell().options.maxPlayers;
    // The major version fills the bits from 16 up and the minor the low ones: 2 and 5 would give
    // 0x00020005.
    s.version1 = (kVersionMajor << 16) | kVersionMinor;
    s.adoptName = AdoptName;
    s.imposeRules = ImposeRules;
    s.showBox = [](int32_t id, const std::string& argument) {
        char message[512];
        // The box appears only if the text could be formatted with its one string argument.
        if (FormatText(message, sizeof message, id, "s", argument.c_str()))
            ShowMultiplayerBox(id, message);
    };
    // The link is captured as a pointer, and a session that could not be created is reported as
    // null.
    s.createSession = [link](const LaunchPlan& plan) -> MPSession* {
        return CreateMultiplayerSession(*link, GameSessionServices(), plan.name.c_str(), plan.maxPlayers) ? GetSession() : nullptr;
    };
    const bool started = StartFromLaunch(fileName, *link, s);
    // A launch can fail after its session was created; that session is removed, so a false result
    // leaves none behind.
    if (!started && GetSession())
        DestroyMultiplayerSession();
    return started;
}
