// mpsession end to end on the sample install: the records a host sends as players join, claim
// and chat, its answer to queries against the install's database and Duel's check values, and
// a client's pump applying the host's reports, refusing what it must, and sending nothing on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/multiplayer/SessionRecords.h"
#include "tools/HexText.h"
#include "tools/ToolTesting.h"

namespace {

namespace fs = std::filesystem;

// Writes the script to a fixed name in the working directory and runs the real program on it. Each
// call overwrites the last script, so two tests must not run at once in the same directory.
ProgramResult RunScript(const std::string& script, const std::string& root = MPSESSION_SAMPLE,
                  const std::vector<std::string>& extra = {})
{
    const std::string path = "mpsession_script.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program opens it.
    std::ofstream(path) << script;
    std::vector<std::string> args{MPSESSION_PROGRAM, path, "--root", root};
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramLimits limits;
    limits.seconds = 60;
    return RunProgram(args, limits);
}

// Callers end the prefix with a space so that it matches whole words: "player 2 " does not pick up
// a player 21.
std::vector<std::string> Lines(const std::string& out, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. Bad hex therefore
// fails the test, but the caller goes on with what was parsed.
RecordBytes Bytes(const std::string& hex)
{
    RecordBytes b;
    EXPECT_TRUE(ParseHexText(hex, b)) << hex;
    return b;
}

std::string Hex(const RecordBytes& b) { return HexText(b); }

// The last record of a type among the "send TARGET HEX" lines.
RecordBytes LastSent(const std::string& out, uint8_t type)
{
    // Stays empty if no such record was sent, so callers check the size before they index it.
    RecordBytes last;
    for (const std::string& line : Lines(out, "send ")) {
        // The hex is the last word of the line, so cutting at the last space works whether the
        // target is "all", "host" or a number.
        const RecordBytes b = Bytes(line.substr(line.rfind(' ') + 1));
        // The type is the third byte, so a record of two bytes or fewer cannot have one and is
        // passed over.
        if (b.size() > 2 && b[2] == type)
            last = b;
    }
    return last;
}

TEST(Mpsession, SevenJoinsOfLongNamesSendTheWholeListEachTime)
{
    std::string script = "host " + std::string(29, 'A') + "\n";
    // Names are 29 letters each, from B for id 2 to H for id 8, next to the host's 29 As. With the
    // host that makes eight players, the program's default limit.
    for (int id = 2; id <= 8; ++id)
        script += "join " + std::to_string(id) + " " + std::string(29, static_cast<char>('A' + id - 1)) + "\n";
    script += "print\n";
    const ProgramResult r = RunScript(script);
    ASSERT_EQ(r.status, 0) << r.out;
    const RecordBytes list = LastSent(r.out, kRecPlayerData);
    // Must stop the test on failure, since the decoding below reads from this record.
    ASSERT_EQ(list.size(), 384u) << r.out;
    PlayerDataRecord p;
    ASSERT_TRUE(DecodePlayerData(list.data(), list.size(), p, nullptr));
    ASSERT_EQ(p.players.size(), 8u);
    // The host is the first entry, and slots count from 0 in order of joining, so the eighth
    // player has slot 7.
    EXPECT_EQ(p.players[0].flags, 5);
    EXPECT_EQ(p.players[7].slot, 7);
    EXPECT_EQ(Lines(r.out, "player ").size(), 8u);
    EXPECT_EQ(Lines(r.out, "local "), std::vector<std::string>{"local 1"});
}

TEST(Mpsession, TheAnswerToQueriesCarriesTheDatabaseAndTheChosenScenario)
{
    GameDatabase db;
    // The test loads the same database itself, so the expected check bytes and language follow the
    // sample install and are not fixed in the test.
    ASSERT_TRUE(db.Load(MPSESSION_SAMPLE));
    uint8_t check[10];
    db.GetCheckBytes(check);
    const ProgramResult r = RunScript("host Alda\nscenario Duel.mp\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto infos = Lines(r.out, "hostinfo ");
    // One hostinfo line comes from hosting and one from the choice of scenario. Both are indexed
    // next, so any other count has to stop the test.
    ASSERT_EQ(infos.size(), 2u) << r.out;
    MPHostInfo before, after;
    // Nine characters are skipped, the length of "hostinfo " with its space.
    const RecordBytes b0 = Bytes(infos[0].substr(9)), b1 = Bytes(infos[1].substr(9));
    ASSERT_TRUE(DecodeHostInfo(b0.data(), b0.size(), before, nullptr));
    ASSERT_TRUE(DecodeHostInfo(b1.data(), b1.size(), after, nullptr));
    EXPECT_EQ(before.check1, kNoCheck1);
    EXPECT_EQ(before.check2, kNoCheck2);
    EXPECT_EQ(before.seed, 0);
    EXPECT_EQ(before.scenario, "");
    EXPECT_EQ(before.names, std::vector<std::string>{"Alda"});
    EXPECT_EQ(std::vector<uint8_t>(before.checkBytes.begin(), before.checkBytes.end()), std::vector<uint8_t>(check, check + 10));
    EXPECT_EQ(before.language, db.GetLanguage());
    // 65536 is 1 << 16, major version 1 with minor version 0.
    EXPECT_EQ(before.version1, 65536u);
    EXPECT_EQ(after.scenario, "Duel.mp");
    EXPECT_NE(after.check1, kNoCheck1);

    // A copy of the mission with one platform's name a letter off gives other values.
    fs::create_directories("root/scenario");
    std::error_code ignored;
    // The link may be left from an earlier run, so an error is ignored; if there is no link at
    // all, the program finds no database and the status check below reports it. The target is made
    // absolute because a relative one would be resolved from inside root.
    fs::create_directory_symlink(fs::absolute(fs::path(MPSESSION_SAMPLE) / "Database"), "root/Database", ignored);
    std::ifstream in(fs::path(MPSESSION_SAMPLE) / "scenario" / "Duel.mp", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The match starts at the opening quote, so offset 5 is the last letter: "Sable" becomes
    // "Sablf" and the file keeps its length. Without the assertion, a failed search would index
    // far outside the text.
    const size_t at = text.find("\"Sable\"");
    ASSERT_NE(at, std::string::npos);
    text[at + 5] = 'f';
    std::ofstream("root/scenario/Duel.mp", std::ios::binary) << text;
    const ProgramResult other = RunScript("host Alda\nscenario Duel.mp\n", "root");
    ASSERT_EQ(other.status, 0) << other.out;
    const RecordBytes c0 = LastSent(r.out, kRecScenarioChoice), c1 = LastSent(other.out, kRecScenarioChoice);
    ASSERT_EQ(c0.size(), kScenarioChoiceSize);
    ASSERT_EQ(c1.size(), kScenarioChoiceSize);
    // Comparing the bytes as a pair asks for a difference in at least one of the two, not in both.
    EXPECT_NE(std::make_pair(c0[4], c0[5]), std::make_pair(c1[4], c1[5]));
}

// Players 2 and 3 claim the same hull. The first claim gives player 2 the hull and its side 0; the
// second must change nothing, so player 3 keeps hull 0 and side 255.
TEST(Mpsession, ClaimsTakeTheSideOfTheirHullInDuel)
{
    const std::string claim2 = Hex(EncodeGameRoomRequest({1, 2, 65636}));
    const std::string claim3 = Hex(EncodeGameRoomRequest({1, 3, 65636}));
    const ProgramResult r = RunScript("host Alda\nscenario Duel.mp\njoin 2 Brisk\njoin 3 Corvo\nrecv 2 " + claim2 +
                                "\nprint\nrecv 3 " + claim3 + "\nprint\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto players = Lines(r.out, "player 2 ");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0], "player 2 1 0 0 65636 \"Brisk\"");
    // Player 2's line is the same in both prints, so the failed claim did not disturb the holder.
    EXPECT_EQ(players[1], players[0]);
    EXPECT_EQ(Lines(r.out, "player 3 ").back(), "player 3 2 0 255 0 \"Corvo\"");
    // Between the two prints, the second claim, nothing is sent.
    const size_t first = r.out.find("local 1"), second = r.out.find("local 1", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(r.out.substr(first, second - first).find("send "), std::string::npos) << r.out;
}

TEST(Mpsession, AClientAppliesTheHostsReportsAndSendsNothingOn)
{
    // 25 and 27 of platform 900 before its 23; a 24 order from the host is for no engine here.
    const std::string script = "client Brisk 2\n"
                               "recv 1 380019008403000000000000000000000000000000408f400000000000409f40000000000000000000000000000000000000000000000000\n"
                               "recv 1 38001b008403000000000000000000000000000000001c400000000000000000000000000000000000000000000000000000000000000000\n"
                               "recv 1 180017008403000000000000000001000000000000000000\n"
                               "print\n"
                               "recv 3 0800cd0002000000\n"
                               "recv 1 1000d40000000000000000000000f03f\n"
                               "leave 9\n";
    const ProgramResult r = RunScript(script);
    ASSERT_EQ(r.status, 0) << r.out;
    // The apply lines come in the order of arrival, so the two reports that precede the 23 are
    // applied when they come and are not held back or refused.
    EXPECT_EQ(Lines(r.out, "apply "), (std::vector<std::string>{"apply 25 900", "apply 27 900", "apply 23 900"}));
    EXPECT_EQ(Lines(r.out, "entity "), std::vector<std::string>{"entity 900 1 1000.0 2000.0"});
    // The client's host is 1, so the record from 3 is refused. This being the only such line also
    // shows that the later record from 1 and the leaving of an unknown player 9 pass without a
    // refusal.
    EXPECT_EQ(Lines(r.out, "refused "), std::vector<std::string>{"refused 3 205 not from the host"});
    EXPECT_TRUE(Lines(r.out, "send ").empty()) << r.out;
}

TEST(Mpsession, AClientsOrderReachesTheHostsEngineOnly)
{
    // The hex is 16 digits plus 96 zeros, 8 + 48 = 56 bytes, which is the size the engine line
    // must show next to type 24.
    const ProgramResult r = RunScript("host Alda\njoin 2 Brisk\nrecv 2 3800180084030000" + std::string(96, '0') + "\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Lines(r.out, "engine "), std::vector<std::string>{"engine 24 56"});
    const std::string after = r.out.substr(r.out.find("engine 24"));
    EXPECT_EQ(after.find("send"), std::string::npos);
}

// Each script fails on its last line, for a different reason: no session yet, bad hex, a path in
// place of a bare name, and an unknown word. The second has a blank line in it to show that blank
// lines count, hence number 3.
TEST(Mpsession, ABadLineStopsTheScriptWithItsNumber)
{
    const struct Case {
        const char* script;
        const char* line;
    } cases[] = {
        {"join 2 Brisk\n", "error 1: no session: host or client first"},
        {"host Alda\n\nrecv 2 0g\n", "error 3: recv FROM HEX"},
        {"host Alda\nscenario ../x.mp\n", "error 2: not a bare name"},
        {"host Alda\nwhistle\n", "error 2: unknown command whistle"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunScript(c.script);
        EXPECT_EQ(r.status, 2) << c.script;
        // Comparing the whole list also checks that the script stopped there, with no second error
        // after the first.
        EXPECT_EQ(Lines(r.out, "error "), std::vector<std::string>{c.line}) << r.out;
    }
}

} // namespace
