// Who this machine is in a launched session: by its address or its mark in the file, or by the
// command line; the host's address, the player count and the imposed rules.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/Matchmaking.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/shell/LauncherHandshake.h"

namespace {

// Checks launch planning by itself and then whole starts over a real link. The PlanLaunch tests
// pass in parsed XML, or an empty file for the command-line modes, and compare the plan's fields.
// The StartFromLaunch tests write their files to the working directory and use LaunchRig, whose
// services record what they are called with and create a real session. The command-line mode is
// global, so a rig clears it when destroyed, and a test with several rigs sets it anew before each
// command-line start.
MatchmakingFile File(const std::string& text)
{
    MatchmakingFile f;
    EXPECT_TRUE(ParseMatchmaking(text.data(), text.size(), f)) << text;
    return f;
}

// Setting 9 with value 1 is expected back as override mask 1, and setting 0 with value 1 as the
// first imposed value.
const char* kMatch = "<M><HOST><NAME>Corvo</NAME><IPADDRESS>10.0.0.5</IPADDRESS></HOST>"
                     "<CLIENT mark=\"local\"><NAME>Brisk</NAME><IPADDRESS>192.0.2.7</IPADDRESS></CLIENT>"
                     "<CLIENT_COUNT>4</CLIENT_COUNT>"
                     "<GAME_SETTING><GAME_SETTING_ID>9</GAME_SETTING_ID><GAME_SETTING_VALUE>1</GAME_SETTING_VALUE></GAME_SETTING>"
                     "<GAME_SETTING><GAME_SETTING_ID>0</GAME_SETTING_ID><GAME_SETTING_VALUE>1</GAME_SETTING_VALUE></GAME_SETTING></M>";

TEST(Launch, TheFileSaysWhoThisMachineIsAndWhomItJoins)
{
    const MatchmakingFile f = File(kMatch);
    const struct Case {
        const char* local;
        bool ok, host;
        const char* address;
        const char* name;
    } cases[] = {
        {"10.0.0.5", true, true, "10.0.0.5", "Corvo"},   // the host by its address
        {"10.9.9.9", true, false, "10.0.0.5", "Brisk"},  // a client by its mark
        {"192.0.2.7", true, false, "10.0.0.5", "Brisk"}, // a client by its address
    };
    // The name passed in, "Me", must not come back: the matched entries have names of their own,
    // and those win.
    for (const Case& c : cases) {
        const LaunchPlan p = PlanLaunch(f, 0, c.local, "Me", "", 8);
        EXPECT_EQ(p.ok, c.ok) << c.local;
        EXPECT_EQ(p.host, c.host) << c.local;
        EXPECT_EQ(p.address, c.address) << c.local;
        EXPECT_EQ(p.name, c.name) << c.local;
        EXPECT_EQ(p.maxPlayers, 4);
        EXPECT_EQ(p.overrideMask, 1);
        EXPECT_TRUE(p.values[0]);
        EXPECT_FALSE(p.values[1]);
    }
    // With neither a matching address nor a local mark there is nobody for this machine to be.
    const MatchmakingFile stranger = File("<M><HOST><NAME>Corvo</NAME><IPADDRESS>10.0.0.5</IPADDRESS></HOST></M>");
    const LaunchPlan none = PlanLaunch(stranger, 0, "10.9.9.9", "Me", "", 8);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.failureText, 1618);
    const MatchmakingFile uncounted =
        File("<M><HOST local=\"local\"><NAME>Corvo</NAME><IPADDRESS>127.0.0.1</IPADDRESS></HOST><CLIENT_COUNT>0</CLIENT_COUNT></M>");
    EXPECT_EQ(PlanLaunch(uncounted, 0, "10.9.9.9", "Me", "", 8).maxPlayers, 8) << "never a session for nobody";
}

TEST(Launch, TheCommandLineHostsOrJoinsWithoutTheFile)
{
    const MatchmakingFile empty;
    // Mode 1 uses the local address as the host's and keeps the 5, which lies within 2 to 8.
    const LaunchPlan host = PlanLaunch(empty, 1, "192.0.2.7", "Alda", "", 5);
    EXPECT_TRUE(host.ok);
    EXPECT_TRUE(host.host);
    EXPECT_EQ(host.address, "192.0.2.7");
    EXPECT_EQ(host.maxPlayers, 5);
    EXPECT_FALSE(host.imposesRules);
    // Mode 2 ignores the local address and takes the direct one; 12 is out of range and becomes 8.
    const LaunchPlan join = PlanLaunch(empty, 2, "192.0.2.7", "Brisk", "127.0.0.1", 12);
    EXPECT_TRUE(join.ok);
    EXPECT_FALSE(join.host);
    EXPECT_EQ(join.address, "127.0.0.1");
    EXPECT_EQ(join.maxPlayers, 8);
    EXPECT_FALSE(PlanLaunch(empty, 2, "192.0.2.7", "Brisk", "", 8).ok) << "a join without an address";
    EXPECT_FALSE(PlanLaunch(empty, 3, "192.0.2.7", "Brisk", "1.2.3.4", 8).ok);
}

TEST(Launch, TheConfiguredPortOrTheGamesOwn)
{
    // The ends of the range, 1 and 65535, keep their value, and one step past either end gives the
    // game's own port. So do trailing letters, a sign, a leading blank and a number too large for
    // strtol, which clamps it to the largest long.
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {{"default", 27603}, {"27604", 27604}, {"1", 1},      {"65535", 65535}, {"0", 27603},
                 {"65536", 27603},   {"12ab", 27603},  {"", 27603},   {"-5", 27603},    {" 80", 27603},
                 {"99999999999999999999", 27603}};
    for (const auto& c : cases)
        EXPECT_EQ(ConfiguredGamePort(c.text), c.port) << c.text;
    EXPECT_EQ(ConfiguredGamePort(nullptr), 27603);
}

// A start on the real link, on 127.0.0.1: what the services hear and what the link does.
struct LaunchRig {
    // The order of these members matters: the link refers to the queue and the session to the
    // link. Members are destroyed in reverse, so the session goes first and the queue last.
    MPMsgQ queue;
    PeerLink link{queue};
    std::unique_ptr<MPSession> session;
    std::string adopted, box;
    // Stays at -1 unless imposeRules is called, which tells "no rules" from a mask of 0.
    int32_t imposed = -1;
    LaunchServices services;

    LaunchRig()
    {
        services.root = std::string(".");
        services.localAddress = std::string("192.0.2.77"); // in no file: found by the local mark
        services.adapterAddress = std::string("127.0.0.1");
        services.playerName = std::string("Me");
        // Port 0 lets the system pick a free one, so the tests depend on no fixed port; BoundPort
        // tells which it was.
        services.port = 0;
        services.adoptName = [this](const std::string& name) { adopted = name; };
        services.imposeRules = [this](const LaunchPlan& plan) { imposed = plan.overrideMask; };
        services.showBox = [this](int32_t id, const std::string& text) { box = std::to_string(id) + " " + text; };
        services.createSession = [this](const LaunchPlan& plan) {
            session = std::make_unique<MPSession>(link, MPServices{}, plan.maxPlayers, plan.name.c_str());
            return session.get();
        };
    }
    ~LaunchRig()
    {
        // This body runs before the members are destroyed, so the link stops while the session and
        // the queue still exist.
        link.Shutdown();
        ClearMultiplayerLaunch();
    }
};

TEST(StartFromLaunch, TheFileOrTheCommandLineStartsTheLink)
{
    // The temporary stream closes at the end of this statement, so the file is complete before
    // StartFromLaunch reads it. Setting 10 is expected as mask 2, one bit above setting 9.
    std::ofstream("Halvorine.xml") << "<MATCH><HOST id=\"local\"><NAME>Corvo</NAME><IPADDRESS>127.0.0.1</IPADDRESS></HOST>"
                                      "<CLIENT_COUNT>4</CLIENT_COUNT><GAME_SETTING><GAME_SETTING_ID>10</GAME_SETTING_ID>"
                                      "<GAME_SETTING_VALUE>1</GAME_SETTING_VALUE></GAME_SETTING></MATCH>";
    LaunchRig file;
    SetLauncherLaunch(true);
    SetLauncherSignal(1);
    ASSERT_TRUE(StartFromLaunch(nullptr, file.link, file.services));
    EXPECT_FALSE(IsLauncherSignalled()) << "the signal is taken";
    EXPECT_TRUE(file.link.Hosting());
    EXPECT_EQ(file.link.BoundAddress(), "127.0.0.1");
    EXPECT_EQ(file.adopted, "Corvo");
    EXPECT_EQ(file.imposed, 2);
    ASSERT_TRUE(file.session);
    EXPECT_EQ(file.session->MaxPlayers(), 4);

    // The command line hosts on the chosen adapter, under the player's name, for its count.
    LaunchRig host;
    SetCommandLineMode(1);
    host.services.commandLineMaximum = 3;
    host.services.playerName = "Alda";
    ASSERT_TRUE(StartFromLaunch(nullptr, host.link, host.services));
    EXPECT_EQ(host.adopted, "Alda");
    EXPECT_EQ(host.imposed, -1) << "only a match imposes settings";
    EXPECT_EQ(host.session->MaxPlayers(), 3);
    EXPECT_TRUE(host.link.Hosting());

    LaunchRig join;
    SetCommandLineMode(2);
    join.services.playerName = "Brisk";
    join.services.directAddress = "127.0.0.1";
    // The host was given port 0, so the client has to ask which port it really got.
    join.services.port = host.link.BoundPort();
    ASSERT_TRUE(StartFromLaunch(nullptr, join.link, join.services));
    EXPECT_FALSE(join.link.Hosting());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MPEvent e;
    bool joined = false;
    // Connecting goes on after StartFromLaunch has returned true, so the test polls the queue
    // until a connect result of 0 arrives. The deadline of 5 seconds keeps a failed connection
    // from hanging the test.
    while (!joined && std::chrono::steady_clock::now() < until) {
        while (!joined && join.queue.Pop(e))
            joined = e.kind == MPEvent::kConnectDone && e.value == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(joined);
    // The first client to join a host is expected to get id 2.
    EXPECT_EQ(join.link.LocalId(), 2);
}

TEST(StartFromLaunch, NothingStartsWithoutThisMachineOrAnAddress)
{
    std::ofstream("stranger.xml") << "<MATCH><HOST><NAME>Corvo</NAME><IPADDRESS>203.0.113.5</IPADDRESS></HOST></MATCH>";
    LaunchRig stranger;
    // The rig's own address is not in the file and no entry is marked local, so the start ends at
    // the message box, before createSession is called.
    EXPECT_FALSE(StartFromLaunch("stranger.xml", stranger.link, stranger.services));
    EXPECT_EQ(stranger.box, "1618 192.0.2.77");
    EXPECT_FALSE(stranger.session);

    LaunchRig missing;
    EXPECT_FALSE(StartFromLaunch("none.xml", missing.link, missing.services));
    EXPECT_EQ(missing.box, "1618 192.0.2.77") << "a missing file names nobody";

    LaunchRig join;
    SetCommandLineMode(2);
    EXPECT_FALSE(StartFromLaunch(nullptr, join.link, join.services)) << "a join without an address";
    EXPECT_FALSE(join.session);
    // A missing address fails the plan but leaves its failure text at 0, so no box is shown.
    EXPECT_EQ(join.box, "");
}

} // namespace
