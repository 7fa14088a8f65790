// Who this machine is in a launched session: by its address or its mark in the file, or by the
// command line; the host's address, the player count and the imposed rules.
#include <gtest/gtest.h>

#include <string>

#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/Matchmaking.h"

namespace {

MatchmakingFile File(const std::string& text)
{
    MatchmakingFile f;
    EXPECT_TRUE(ParseMatchmaking(text.data(), text.size(), f)) << text;
    return f;
}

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
    const LaunchPlan host = PlanLaunch(empty, 1, "192.0.2.7", "Alda", "", 5);
    EXPECT_TRUE(host.ok);
    EXPECT_TRUE(host.host);
    EXPECT_EQ(host.address, "192.0.2.7");
    EXPECT_EQ(host.maxPlayers, 5);
    EXPECT_FALSE(host.imposesRules);
    const LaunchPlan join = PlanLaunch(empty, 2, "192.0.2.7", "Brisk", "127.0.0.1", 12);
    EXPECT_TRUE(join.ok);
    EXPECT_FALSE(join.host);
    EXPECT_EQ(join.address, "127.0.0.1");
    EXPECT_EQ(join.maxPlayers, 8);
    EXPECT_FALSE(PlanLaunch(empty, 2, "192.0.2.7", "Brisk", "", 8).ok) << "a join without an address";
    EXPECT_FALSE(PlanLaunch(empty, 3, "192.0.2.7", "Brisk", "1.2.3.4", 8).ok);
}

} // namespace
