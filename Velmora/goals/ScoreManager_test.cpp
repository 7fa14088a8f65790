// Score, success, the debrief's plain text and the binary score record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <iterator>
#include <string>
#include <vector>

#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/FakeSessionRelay.h"

namespace {

// Builds a row the way the manager would hold it: pointsAchieved follows achieved, so 50 points
// give 50 when achieved and 0 when not. The filters and credited keep their -1 defaults, and the
// name "Goal <id>" is what the debrief tests search for.
GoalResult ScoreTestRow(int32_t id, int32_t points, bool achieved, bool critical = false)
{
    GoalResult r;
    r.goalId = id;
    std::snprintf(r.name, sizeof r.name, "Goal %d", id);
    r.points = points;
    r.achieved = achieved;
    r.pointsAchieved = achieved ? points : 0;
    r.critical = critical;
    return r;
}

// The score is 100 times the points achieved, over the sum of the positive points alone, cut and
// not rounded: 50 of 80 is 62.5 and gives 62. An achieved goal with negative points lowers the
// upper figure but not the lower one, so -20 and 40 give 20 of 40, which is 50.
TEST(ScoreManager, ScoreIsTheTruncatedShareOfPositivePoints)
{
    // Success is independent of the score. A critical goal left open fails a mission that scores
    // 100, and a critical goal with negative points fails it by being achieved. With no points to
    // win the score is 0, which also keeps the division away from zero, and the mission still
    // counts as successful.
    struct Case {
        const char* what;
        std::vector<GoalResult> rows;
        int32_t score, achieved, possible;
        bool success;
    } cases[] = {
        {"no goal with points", {ScoreTestRow(1, 0, true)}, 0, 0, 0, true},
        {"50 of 80", {ScoreTestRow(1, 50, true), ScoreTestRow(2, 30, false)}, 62, 50, 80, true},
        {"negative points fired", {ScoreTestRow(1, -20, true), ScoreTestRow(2, 40, true)}, 50, 20, 40, true},
        {"critical not achieved", {ScoreTestRow(1, 100, true), ScoreTestRow(2, 0, false, true)}, 100, 100, 100, false},
        {"critical with negative points", {ScoreTestRow(1, -10, true, true), ScoreTestRow(2, 10, true)}, 0, 0, 10, false},
        {"critical achieved", {ScoreTestRow(1, 10, true, true)}, 100, 10, 10, true},
    };
    for (const Case& c : cases) {
        ScoreManager m;
        for (const GoalResult& r : c.rows)
            m.AddGoalResult(r);
        // Both start at -1, a value no case expects, so the row without points shows that GetScore
        // writes its outputs even when there is nothing to divide.
        int32_t achieved = -1, possible = -1;
        EXPECT_EQ(m.GetScore(0, &achieved, &possible), c.score) << c.what;
        EXPECT_EQ(achieved, c.achieved) << c.what;
        EXPECT_EQ(possible, c.possible) << c.what;
        EXPECT_EQ(m.IsMissionSuccessful(-1), c.success) << c.what;
    }
}

TEST(ScoreManager, AFiredGoalMarksItsRowAndUnknownGoalsNothing)
{
    ScoreManager m;
    m.AddGoalResult(ScoreTestRow(1, 50, false));
    // Same id as the stored row but with achieved set. The row is found by goalId, and the
    // achieved flag, the credited id and the text must all come over from the fired copy.
    GoalResult fired = ScoreTestRow(1, 50, true);
    fired.credited = 7;
    fired.fireTime = 12.5;
    fired.successText = "Found";
    m.OnGoalFired(fired);
    // No row has id 9. Firing it must leave the list at one row instead of adding a new one.
    GoalResult other = ScoreTestRow(9, 10, true);
    m.OnGoalFired(other);
    bool achieved = false;
    EXPECT_TRUE(m.GetGoalAchieved(1, &achieved));
    EXPECT_TRUE(achieved);
    // achieved still holds true from the lookup of goal 1, so the check after this one proves that
    // a failed lookup also resets the output to false.
    EXPECT_FALSE(m.GetGoalAchieved(9, &achieved));
    EXPECT_FALSE(achieved);
    EXPECT_EQ(m.GoalResults().size(), 1u);
    EXPECT_EQ(m.FindGoalRow(1)->credited, 7);
    EXPECT_EQ(m.FindGoalRow(1)->successText, "Found");
}

// Both kinds of slash end a folder, even mixed in one path, and just the last dot starts the
// extension: "a\b/c.d.ms" loses "a\b/" and then ".ms", leaving "c.d". A name with neither passes
// through unchanged.
TEST(ScoreManager, ScenarioNamesLoseFolderAndExtension)
{
    struct Case {
        const char* given;
        const char* kept;
    } cases[] = {
        {"Keldran Shadow", "Keldran Shadow"},
        {"C:\\Games\\Scenario\\Keldran.ms", "Keldran"},
        {"scenario/sub/Vesk.ms", "Vesk"},
        {"a\\b/c.d.ms", "c.d"},
    };
    for (const Case& c : cases) {
        ScoreManager m;
        m.SetScenarioName(c.given);
        EXPECT_STREQ(m.ScenarioName(), c.kept) << c.given;
    }
}

// The clock shows the time within a day, with fractions cut. 90061 seconds are one day plus
// 01:01:01, and 86399.9 stays at 23:59:59 instead of rounding up to a 24th hour. Infinite,
// not-a-number and negative times show as zero, and a finite value far beyond the range of any
// integer type must still give a valid time.
TEST(ScoreManager, MissionTimeShowsWithoutWholeDays)
{
    struct Case {
        double seconds;
        const char* shown;
    } cases[] = {
        {600, "00:10:00"},
        {86400 + 3600 + 60 + 1, "01:01:01"},
        {86399.9, "23:59:59"},
        {0, "00:00:00"},
        {5.72524e168, nullptr}, // any day: only that it shows a time within one
        {std::numeric_limits<double>::infinity(), "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {-5, "00:00:00"},
    };
    for (const Case& c : cases) {
        ScoreManager m;
        m.missionTime = c.seconds;
        const std::string text = m.BuildPlainText();
        if (c.shown) {
            // The comma before and the line break after pin the time down as the whole last field
            // of its line, so a longer text such as a day count in front of it would not match.
            EXPECT_NE(text.find(std::string(",") + c.shown + "\n"), std::string::npos) << c.seconds;
        } else {
            int h = -1, mm = -1, ss = -1;
            // With no goals in the manager, the last colon in the text is the one between minutes
            // and seconds. The nearest comma before it therefore ends the label, and the time
            // starts one character later.
            const size_t at = text.find_last_of(',', text.rfind(':'));
            ASSERT_NE(at, std::string::npos);
            ASSERT_EQ(std::sscanf(text.c_str() + at + 1, "%d:%d:%d", &h, &mm, &ss), 3) << c.seconds;
            EXPECT_TRUE(h >= 0 && h < 24 && mm >= 0 && mm < 60 && ss >= 0 && ss < 60) << c.seconds;
        }
    }
}

// A goal line is the label, an empty field and the points achieved, so the open goal worth 200
// shows 0. Goal 4 is added last but must be listed ahead of goal 1, because critical goals form
// their own group.
TEST(ScoreManager, DebriefListsGoalsWithPointsAndEveryCriticalGoal)
{
    ScoreManager m;
    m.gameMode = 1;
    m.AddGoalResult(ScoreTestRow(1, 500, true));
    m.AddGoalResult(ScoreTestRow(2, 200, false));
    m.AddGoalResult(ScoreTestRow(3, 0, false)); // worth nothing and not critical: not listed
    m.AddGoalResult(ScoreTestRow(4, 100, true, true));
    const std::string plain = m.BuildPlainText();
    EXPECT_NE(plain.find("  Goal 1,,500\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Goal 2,,0\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Goal 3"), std::string::npos) << plain;
    EXPECT_NE(plain.find("  Goal 4,,100\n"), std::string::npos) << plain;
    // The critical group comes first.
    EXPECT_LT(plain.find("Goal 4"), plain.find("Goal 1"));
    // A link needs both the links argument and a text to show. These rows have no text, so asking
    // for links gives none.
    const std::string markup = m.BuildGoalsText(true, false);
    EXPECT_EQ(markup.find("LINK="), std::string::npos) << "rows without texts have no link";
    // The goal is not achieved, so its failure text is the one that counts. The link carries the
    // goal id, here 5, and passing false for links removes it again.
    GoalResult withText = ScoreTestRow(5, 10, false);
    withText.failureText = "Too late";
    m.AddGoalResult(withText);
    EXPECT_NE(m.BuildGoalsText(true, false).find("LINK=\"5\""), std::string::npos);
    EXPECT_EQ(m.BuildGoalsText(false, false).find("LINK="), std::string::npos);
}

// The plain debrief is label,value pairs: in a campaign the campaign's name is a field of its own,
// apart from the mission count that follows it.
TEST(ScoreManager, PlainDebriefKeepsTheCampaignNameAFieldOfItsOwn)
{
    // campaignMission counts from zero and is shown one higher: mission 1 of a count of 4 appears
    // as "2  4".
    ScoreManager m;
    m.gameMode = 2;
    m.campaignName = "Northern Watch";
    m.campaignMission = 1;
    m.campaignCount = 4;
    const std::string plain = m.BuildPlainText();
    const std::string line = plain.substr(0, plain.find('\n'));
    std::vector<std::string> fields;
    // Splits the first line at its commas and keeps empty fields, since dropping one would shift
    // the label and value positions tested below. On the last field comma is npos, and substr cuts
    // the oversized length at the end of the line.
    for (size_t at = 0;;) {
        const size_t comma = line.find(',', at);
        fields.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    const auto name = std::find(fields.begin(), fields.end(), "Northern Watch");
    ASSERT_NE(name, fields.end()) << line;
    // Must stop the test here if it fails, because name[2] is read below. Labels stand at even
    // positions and values at odd ones, so name[1] is the next label and name[2] its value.
    ASSERT_LT(name + 2, fields.end()) << line;
    EXPECT_EQ((name - fields.begin()) % 2, 1) << "the name is a value, after its label: " << line;
    EXPECT_EQ(name[2], "2  4") << line;
}

// "debrief.txt" in the root folder: written whole where it can be; where it cannot, the file
// there stays as it was and the caller gets its name and the reason, while the text is built.
TEST(ScoreManager, ADebriefFileThatCannotBeWrittenIsNamedWithItsReason)
{
    namespace fs = std::filesystem;
    // The install root is shared by the whole process, so it is pointed at a scratch folder and
    // put back at the end. The checks in between are EXPECT and not ASSERT: a failed ASSERT would
    // return early and leave later tests with the wrong root.
    const fs::path root = fs::absolute("debrief_root");
    const std::string savedRoot = GetInstallFolders().root;
    MutableInstallFolders().root = root.string();
    ScoreManager m;
    m.gameMode = 1;
    m.AddGoalResult(ScoreTestRow(1, 500, true));
    const std::string plain = m.BuildPlainText();
    // Opens the file anew on each call, and in binary mode so that the comparison is byte for
    // byte. A file that cannot be opened reads as an empty string.
    auto fileText = [&] {
        std::ifstream in(root / "debrief.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // debrief path and sets up what is there before the write.
        void (*make)(const fs::path&);
        const char* reason; // a word of the reason; null: written
    } cases[] = {
        {"no file yet", [](const fs::path&) {}, nullptr},
        {"an older file", [](const fs::path& f) { std::ofstream(f) << "old"; }, nullptr},
        {"read-only", [](const fs::path& f) { std::ofstream(f) << "old"; fs::permissions(f, fs::perms::owner_read); }, "read-only"},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, "not a regular file"},
        {"a dangling link", [](const fs::path& f) { fs::create_symlink("gone/debrief.txt", f); }, "missing file"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty root, otherwise the folder or link left by one case would
        // decide the result of the next.
        fs::remove_all(root);
        fs::create_directories(root);
        c.make(root / "debrief.txt");
        const std::string before = fs::is_regular_file(root / "debrief.txt") ? fileText() : "";
        // symlink_status looks at the link itself. Following it would report the dangling link as
        // no file at all, and a link replaced by a real file could not be told apart by its type.
        const fs::file_type kind = fs::symlink_status(root / "debrief.txt").type();
        // Created anew for each case, so an empty file name after the call means that this write
        // reported no failure.
        ScoreManager::FileFailure failure;
        const std::string markup = m.BuildGoalsText(true, true, &failure);
        EXPECT_NE(markup.find("Goal 1"), std::string::npos) << c.what;
        if (!c.reason) {
            EXPECT_TRUE(failure.file.empty()) << c.what << ": " << failure.reason;
            // Comparing with the whole plain text also shows that nothing of the older "old"
            // content is left.
            EXPECT_EQ(fileText(), plain) << c.what;
            continue;
        }
        EXPECT_EQ(failure.file, (root / "debrief.txt").string()) << c.what;
        EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << c.what << ": " << failure.reason;
        EXPECT_EQ(fs::symlink_status(root / "debrief.txt").type(), kind) << c.what << ": what was there was replaced";
        // Only a regular file has content to compare; for the folder and the link the unchanged
        // type is the test.
        if (kind == fs::file_type::regular) {
            EXPECT_EQ(fileText(), before) << c.what << ": the file there changed";
        }
    }
    fs::remove_all(root);
    MutableInstallFolders().root = savedRoot;
}

// The golden file holds exactly these values, so any change here alters the expected bytes and
// perhaps the size. The second goal has no texts and covers the zero lengths, and reserved52 is
// not zero so that losing the report's last word would show.
ScoreManager SampleScore()
{
    ScoreManager m;
    m.SetScenarioName("Keldran Shadow");
    m.gameMode = 1;
    m.missionTime = 600.25;
    m.localPlayerId = 1;
    m.campaignName = "Northern Watch";
    DamageReport d;
    d.side = 1;
    d.shipRecord = 130;
    d.entityId = 3;
    d.damage = 100;
    d.causeEntity = 1;
    d.cause = 210;
    d.time = 512.5;
    d.reserved52 = 4;
    m.AddDamageReport(d);
    GoalResult g = ScoreTestRow(1, 500, true);
    g.successText = "The K7V is held.";
    g.failureText = "Lost it.";
    g.credited = 1;
    g.fireTime = 410.0;
    m.AddGoalResult(g);
    m.AddGoalResult(ScoreTestRow(3, 100, false, true));
    PlayerRow p;
    std::snprintf(p.name, sizeof p.name, "Mira");
    p.playerId = 1;
    p.shipRecord = 100;
    m.Players().push_back(p);
    return m;
}

std::string ScoreRecordGoldenPath() { return std::string(VELMORA_TEST_DIR) + "/testdata/score_record.bin"; }

TEST(ScoreRecord, WritesTheGoldenBytesAndReadsThemBackEqual)
{
    const std::vector<uint8_t> bytes = WriteScoreRecord(SampleScore());
    // With the variable set, the golden file is rewritten from the current output before it is
    // read, so the comparison below then passes whatever the layout. It proves something only when
    // the variable is unset. The temporary stream closes at the end of the statement, before the
    // file is opened for reading.
    if (std::getenv("VELMORA_WRITE_GOLDEN"))
        std::ofstream(ScoreRecordGoldenPath(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    std::ifstream in(ScoreRecordGoldenPath(), std::ios::binary);
    const std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(golden.empty()) << ScoreRecordGoldenPath();
    EXPECT_EQ(bytes, golden);
    // Sizes: header 792, one player row, one report, two goal rows and their texts.
    EXPECT_EQ(bytes.size(), 792u + 4 + 268 + 4 + 56 + 4 + 2 * 328 + 16 + 8);

    ScoreManager back;
    size_t used = 0;
    ASSERT_TRUE(ReadScoreRecord(back, golden.data(), golden.size(), &used));
    EXPECT_EQ(used, golden.size());
    // The stored ship name is skipped on reading, so equal bytes also show that the manager read
    // back produces the same name again.
    EXPECT_EQ(WriteScoreRecord(back), golden);
    EXPECT_STREQ(back.ScenarioName(), "Keldran Shadow");
    ASSERT_EQ(back.GoalResults().size(), 2u);
    EXPECT_EQ(back.GoalResults()[0].successText, "The K7V is held.");
    EXPECT_EQ(back.GoalResults()[0].failureText, "Lost it.");
    EXPECT_EQ(back.missionTime, 600.25);
}

// A stored name keeps every dot it has: reading it again must not take a second "extension"
// off, or each reading of a player's record would shorten it.
TEST(ScoreRecord, AStoredNameWithDotsReadsBackAsItWasWritten)
{
    // The extension rule of SetScenarioName would turn "a.b.c" into "a.b", so both the setup here
    // and the reader go through SetStoredScenarioName.
    for (const char* name : {"Keldran Shadow", "Op. Neptune", "a.b.c", "v1.2"}) {
        ScoreManager m = SampleScore();
        m.SetStoredScenarioName(name);
        const std::vector<uint8_t> bytes = WriteScoreRecord(m);
        ScoreManager back;
        ASSERT_TRUE(ReadScoreRecord(back, bytes.data(), bytes.size())) << name;
        EXPECT_STREQ(back.ScenarioName(), name);
        EXPECT_EQ(WriteScoreRecord(back), bytes) << name;
    }
}

TEST(ScoreRecord, CountsAndLengthsBeyondTheBytesLeftAreRefused)
{
    const std::vector<uint8_t> good = WriteScoreRecord(SampleScore());
    // Offsets follow the sample: one 268-byte player row puts the report count at 1064, and one
    // 56-byte report puts the goal count at 1124. They move if the sample gains or loses a row.
    const size_t players = 792, reports = players + 4 + 268, goals = reports + 4 + 56;
    // Skips the goal count, the goal id, the name and one zero word to reach the first row's
    // success length, at 1392.
    const size_t successLength = goals + 4 + 4 + 256 + 4;
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The record is 1808 bytes long. A player count of 4 needs 1072 bytes where 1012 are left, and
    // 3 goal rows need 984 where 680 are left. Both counts are well under the row limit, so it is
    // the size check that refuses them.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"player count past the end", players, 4},
        {"negative player count", players, 0xFFFFFFFF},
        {"report count beyond 4096", reports, 4097},
        {"goal count past the end", goals, 3},
        {"success text past the end", successLength, 1000},
        {"success text above 64 KiB", successLength, 70000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        put32(bad, c.at, c.value);
        ScoreManager m = SampleScore();
        // Differs from the 600.25 in the record, so a reader that filled the manager before
        // finding the fault would be noticed.
        m.missionTime = 5;
        EXPECT_FALSE(ReadScoreRecord(m, bad.data(), bad.size())) << c.what;
        EXPECT_EQ(m.missionTime, 5) << c.what << ": the manager stays as it was";
    }
    // Cuts the record at 0, 37, 74 and so on up to 1776 bytes, which falls inside the header, the
    // rows and the lengths in turn. No shortened record may be accepted.
    for (size_t cut = 0; cut < good.size(); cut += 37) {
        ScoreManager m;
        EXPECT_FALSE(ReadScoreRecord(m, good.data(), cut)) << cut;
    }
}

} // namespace

// In a session the debrief's players are the session's, each with the submarine it drives.
TEST(ScoreManagerPlayers, ASessionsPlayersBecomeTheRows)
{
    ScoreManager m;
    m.LoadPlayers();
    EXPECT_FALSE(m.HasPlayers()) << "no session, no rows";
    // Created only after the first LoadPlayers, which had to find no session. LoadPlayers is not
    // handed the session, so constructing the relay is what makes it visible.
    FakeSessionRelay session(true);
    // The number packs the hull id above the low 16 bits and the entity record within them: (2 <<
    // 16) | 101 gives player id 2 and record 101. A player without a hull has 0 and still gets a
    // row, here with side 255.
    session.drivers = {{"Alda", (1 << 16) | 100, 0}, {"Brisk", (2 << 16) | 101, 0}, {"Corvo", 0, 255}};
    m.LoadPlayers();
    ASSERT_EQ(m.Players().size(), 3u);
    EXPECT_STREQ(m.Players()[1].name, "Brisk");
    EXPECT_EQ(m.Players()[1].playerId, 2);
    EXPECT_EQ(m.Players()[1].shipRecord, 101);
    EXPECT_EQ(m.Players()[1].side, 0);
    EXPECT_EQ(m.Players()[2].playerId, 0);
    EXPECT_EQ(m.Players()[2].side, 255);
    session.drivers.pop_back();
    m.LoadPlayers();
    EXPECT_EQ(m.Players().size(), 2u) << "loaded again, not appended";
}
