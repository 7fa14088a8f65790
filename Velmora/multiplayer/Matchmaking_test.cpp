// The matchmaking file as the service writes it and as it may go wrong: players and their
// marks, the first host, the settings and their override mask, counts out of range.
#include <gtest/gtest.h>

#include <string>

#include "Velmora/multiplayer/Matchmaking.h"

namespace {

// Checks the matchmaking parser on documents built in memory, with no file involved. Parse wraps a
// string for ParseMatchmaking and Setting builds one setting element. The first test covers a good
// document with several players; the second covers settings, an excessive count, refused documents
// and overlong text.
bool Parse(const std::string& text, MatchmakingFile& out) { return ParseMatchmaking(text.data(), text.size(), out); }

std::string Setting(int id, int value)
{
    return "<GAME_SETTING><GAME_SETTING_ID>" + std::to_string(id) + "</GAME_SETTING_ID><GAME_SETTING_VALUE>" +
           std::to_string(value) + "</GAME_SETTING_VALUE></GAME_SETTING>";
}

TEST(Matchmaking, PlayersMarksAndTheFirstHost)
{
    MatchmakingFile f;
    // The document holds elements the reader has no branch for, GAME_VERSION and MM_CONTEXT, which
    // must pass without effect. Its two hosts show that the order in the file decides which one
    // HostAddress returns.
    ASSERT_TRUE(Parse("<MATCH><GAME_VERSION>1.0</GAME_VERSION>"
                      "<HOST><NAME>Corvo</NAME><IPADDRESS>10.0.0.5</IPADDRESS></HOST>"
                      "<CLIENT who=\"local\"><NAME>A&amp;B</NAME><IPADDRESS>192.0.2.77</IPADDRESS></CLIENT>"
                      "<HOST><NAME>Second</NAME><IPADDRESS>10.0.0.9</IPADDRESS></HOST>"
                      "<CLIENT_COUNT>3</CLIENT_COUNT><MM_CONTEXT>x</MM_CONTEXT></MATCH>",
                      f));
    ASSERT_EQ(f.players.size(), 3u);
    EXPECT_EQ(f.players[0].flags, MatchmakingPlayer::kHost);
    // The entity &amp; must arrive decoded, as one character.
    EXPECT_EQ(f.players[1].name, "A&B");
    EXPECT_EQ(f.players[1].flags, MatchmakingPlayer::kLocal) << "marked local whatever its address";
    EXPECT_EQ(f.HostAddress(), "10.0.0.5") << "the first host";
    ASSERT_NE(f.LocalPlayer(), nullptr);
    EXPECT_EQ(f.LocalPlayer()->address, "192.0.2.77");
    ASSERT_NE(f.FindByAddress("10.0.0.9"), nullptr);
    EXPECT_EQ(f.FindByAddress("10.0.0.9")->name, "Second");
    EXPECT_EQ(f.clientCount, 3);
    EXPECT_EQ(f.LaunchMaximum(), 3);
}

TEST(Matchmaking, SettingsCountsAndRefusals)
{
    MatchmakingFile f;
    // Setting 30 lies past the last id, 23, and must be dropped without spoiling its neighbours.
    // Settings 9 and 17 are the two ends of the mask's range.
    ASSERT_TRUE(Parse("<M>" + Setting(9, 1) + Setting(0, 1) + Setting(30, 5) + Setting(17, 2) +
                          "<CLIENT_COUNT>9</CLIENT_COUNT></M>",
                      f));
    // Setting 17 holds 2, yet gives a single bit: the mask records non-zero, not the value.
    EXPECT_EQ(f.Setting(18), 1 | (1 << 8));
    EXPECT_EQ(f.Setting(0), 1);
    EXPECT_EQ(f.Setting(30), -1) << "ignored";
    EXPECT_EQ(f.clientCount, 0);
    EXPECT_EQ(f.LaunchMaximum(), 8) << "no count is never a session for nobody";
    const struct Case {
        const char* name;
        std::string text;
    } refused[] = {
        {"a qu element", "<M><quit/></M>"},
        {"a qu element anywhere", "<M><HOST><query>x</query></HOST></M>"},
        {"not closed", "<M><HOST>"},
        {"not XML", "HOST 1.2.3.4"},
        {"empty", ""},
    };
    // Only the result is checked here, since out may hold what was read before the failure.
    for (const Case& c : refused) {
        MatchmakingFile out;
        EXPECT_FALSE(Parse(c.text, out)) << c.name;
    }
    MatchmakingFile longOnes;
    // Forty and twenty characters exceed the limits of 29 and 15, and the parse must still succeed
    // with both cut.
    ASSERT_TRUE(Parse("<M><CLIENT><NAME>" + std::string(40, 'n') + "</NAME><IPADDRESS>" + std::string(20, '1') +
                          "</IPADDRESS></CLIENT></M>",
                      longOnes));
    EXPECT_EQ(longOnes.players[0].name.size(), 29u);
    EXPECT_EQ(longOnes.players[0].address.size(), 15u);
}

} // namespace
