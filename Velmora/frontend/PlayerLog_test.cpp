// Player records: the file's layout, the merge of finished missions, campaign states and the
// handling of records that are not this version's.
#include "Velmora/frontend/PlayerLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/FileIO.h"

namespace {

// A result as the score keeper would keep it: name, mode, score, success, damaged entities.
class TestResult : public MissionResultRecord {
public:
    TestResult(std::string n, int32_t mode, int32_t s, bool won = false) : name(std::move(n)), gameMode(mode), score(s), won(won) {}
    std::string Name() const override { return name; }
    int32_t GameMode() const override { return gameMode; }
    int32_t Score() const override { return score; }
    bool Successful() const override { return won; }
    int32_t RecordDamage(int32_t id) const override { return id == destroyed ? 100 : -1; }
    // The return value tells whether this result knows the goal at all, *achieved whether it was
    // reached. A missedGoal gives true with *achieved false, an unknown id gives false, and
    // *achieved is written in each case.
    bool GoalAchieved(int32_t goalId, bool* achieved) const override
    {
        *achieved = goalId == achievedGoal;
        return goalId == achievedGoal || goalId == missedGoal;
    }
    // Name, mode and score take 32 + 4 + 4 = 40 bytes, the size the layout test counts on.
    // Success, goals and damage are not stored, so a result read back is an unsuccessful one with
    // the defaults.
    void Write(platform::ByteWriter& out) const override
    {
        out.FixedString(name, 32);
        out.I32(gameMode);
        out.I32(score);
    }
    // Has to take the fields in the order and widths Write puts them out. The reads are not
    // checked one by one; a short input shows in Ok() at the end and gives null.
    static std::unique_ptr<MissionResultRecord> Read(platform::ByteReader& in)
    {
        std::string n = in.FixedString(32);
        const int32_t mode = in.I32(), s = in.I32();
        if (!in.Ok())
            return nullptr;
        return std::make_unique<TestResult>(n, mode, s);
    }
    std::string GoalsText() const override { return goalsText; }
    std::string GoalMessage(int32_t goalId, std::string* caption) const override
    {
        if (goalId != achievedGoal)
            return {};
        *caption = "Goal " + std::to_string(goalId);
        return "Well done";
    }
    std::string name;
    int32_t gameMode, score;
    bool won;
    std::string goalsText;
    int32_t destroyed = -1, achievedGoal = -1, missedGoal = -1;
};

std::string g_shown;
// The bar after each text makes the number of messages visible: one message reads "Well done|",
// the same one shown twice would read "Well done|Well done|".
void RecordMessage(const std::string& text, const std::string&, bool) { g_shown += text + "|"; }

// The files of a name are removed only on the first call for it in the process. A second MakeLog
// with the same name therefore finds what the test has written, which the tests that reread a file
// or write several in turn depend on.
PlayerLog MakeLog(const std::string& name)
{
    PlayerLog log(".");
    // Each test starts without the files an earlier run left.
    static std::vector<std::string> fresh;
    if (std::find(fresh.begin(), fresh.end(), name) == fresh.end()) {
        fresh.push_back(name);
        std::filesystem::remove(name + ".log");
        std::filesystem::remove(name + ".log.bak");
    }
    log.SetPlayerName(name);
    log.resultReader = &TestResult::Read;
    log.showMessage = &RecordMessage;
    return log;
}

std::vector<int32_t> Scores(const PlayerLog& log)
{
    std::vector<int32_t> out;
    for (const auto& r : log.results)
        out.push_back(r->Score());
    return out;
}

} // namespace

TEST(PlayerLogFile, VersionHeaderAndCampaignsLaidOutInOrder)
{
    PlayerLog log = MakeLog("Ann");
    log.results.push_back(std::make_unique<TestResult>("Keldran", 1, 70));
    CampaignProgress* c = log.AddCampaign("Patrol");
    c->SelectMission(0);
    c->SetKeyPlayerState(12, true);
    c->Current()->SetGoalState(0, 3, true);
    c->reached = 1;
    c->selected = 2;
    const std::vector<uint8_t> bytes = log.Serialize();
    // 4 version + 40 header + 40 result + 256 name + 4 + (4 + 8 + 4 + 12) + 8.
    ASSERT_EQ(bytes.size(), 4u + 40 + 40 + 256 + 4 + 28 + 8);
    platform::ByteReader in(bytes);
    EXPECT_EQ(in.I32(), 12);
    EXPECT_EQ(in.FixedString(32), "Ann");
    // The count of results, then that of campaigns. Both stand in the header, ahead of the entries
    // themselves: at offsets 36 and 40, after the 4 version bytes and the 32 of the name.
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 1u);
    in.Skip(40);
    EXPECT_EQ(in.FixedString(256), "Patrol");
    EXPECT_EQ(in.U32(), 1u); // states
    EXPECT_EQ(in.U32(), 1u); // key players
    EXPECT_EQ(in.I32(), 12);
    EXPECT_EQ(in.U32(), 1u); // alive, then three zero bytes
    EXPECT_EQ(in.U32(), 1u); // goals
    EXPECT_EQ(in.I32(), 0);
    EXPECT_EQ(in.I32(), 3);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.I32(), 1);
    EXPECT_EQ(in.I32(), 2);

    PlayerLog back = MakeLog("Ann");
    ASSERT_TRUE(back.Parse(bytes));
    EXPECT_EQ(back.Serialize(), bytes);
}

// Each case spoils one thing in a record that is otherwise good. The record holds a campaign, so
// the empty list after a refusal also shows that nothing half read is left in the log.
TEST(PlayerLogFile, RefusesBytesThatAreNotAWholeRecord)
{
    PlayerLog log = MakeLog("Ann");
    log.AddCampaign("Patrol")->SelectMission(0);
    const std::vector<uint8_t> good = log.Serialize();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> version11 = good, noTerminator = good, hugeCount = good, cut(good.begin(), good.end() - 1);
    version11[0] = 11;
    for (size_t i = 4; i < 36; ++i)
        noTerminator[i] = 'A';
    hugeCount[40] = 0xFF; // campaign count far beyond the file
    const Case cases[] = {{"version 11", version11}, {"name without terminator", noTerminator}, {"campaign count", hugeCount}, {"cut short", cut}};
    for (const Case& c : cases) {
        PlayerLog target = MakeLog("Ann");
        EXPECT_FALSE(target.Parse(c.bytes)) << c.what;
        EXPECT_TRUE(target.campaigns.empty()) << c.what;
    }
}

TEST(PlayerLogFile, OtherVersionIsKeptAsBackupAndReplacedByAnEmptyRecord)
{
    PlayerLog log = MakeLog("Old");
    // An empty record has this size too: 4 bytes of version and 40 of header, with both counts
    // zero.
    std::vector<uint8_t> old(44, 0);
    old[0] = 11;
    ASSERT_TRUE(platform::WriteWholeFileAtomic("Old.log", old.data(), old.size()));
    g_shown.clear();
    // False although a usable file stands there afterwards: the old one has been kept as .bak and
    // an empty record written in its place, which the rest of the test reads back.
    EXPECT_FALSE(log.Read());
    EXPECT_NE(g_shown, ""); // the message was shown
    std::vector<uint8_t> kept, fresh;
    ASSERT_TRUE(platform::ReadWholeFile("Old.log.bak", kept));
    EXPECT_EQ(kept, old);
    ASSERT_TRUE(platform::ReadWholeFile("Old.log", fresh));
    PlayerLog again = MakeLog("Old");
    EXPECT_TRUE(again.Parse(fresh));
    EXPECT_EQ(fresh.size(), 44u);
}

// The first free name is taken: .bak, then .bak1, then .bak2. Each Read also puts an empty record
// in place of the bad one, and the loop writes the next bad version over that.
TEST(PlayerLogFile, EveryUnreadableRecordIsKeptBesideTheEarlierBackups)
{
    // MakeLog removes the plain .bak only, so backups numbered by an earlier run have to go here;
    // left standing they would push the new ones to higher numbers.
    for (const char* stale : {"Twice.log.bak", "Twice.log.bak1", "Twice.log.bak2"})
        std::filesystem::remove(stale);
    // Three records in turn that cannot be read: each is kept, none over another.
    for (uint8_t version : {9, 11, 13}) {
        PlayerLog log = MakeLog("Twice");
        std::vector<uint8_t> old(44, 0);
        old[0] = version;
        ASSERT_TRUE(platform::WriteWholeFileAtomic("Twice.log", old.data(), old.size()));
        EXPECT_FALSE(log.Read());
    }
    const struct {
        const char* file;
        uint8_t version;
    } kept[] = {{"Twice.log.bak", 9}, {"Twice.log.bak1", 11}, {"Twice.log.bak2", 13}};
    for (const auto& k : kept) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(k.file, bytes)) << k.file;
        ASSERT_EQ(bytes.size(), 44u) << k.file;
        EXPECT_EQ(bytes[0], k.version) << k.file;
    }
}

TEST(PlayerLogFile, ARecordThatCannotBeWrittenIsToldAndTheOldFileStaysWhole)
{
    // What stands where "Keep.log" goes, in a folder of its own.
    const struct {
        const char* what;
        const char* setup; // shell commands in the folder "keep"
        bool oldFile;      // a record stands there that must stay whole
    } cases[] = {
        {"read-only file", "printf old > Keep.log && chmod 444 Keep.log", true},
        {"folder", "mkdir Keep.log", false},
        {"pipe", "mkfifo Keep.log", false},
        {"dangling link", "ln -s nowhere/Keep.log Keep.log", false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(std::system(("rm -rf keep && mkdir keep && cd keep && " + std::string(c.setup)).c_str()), 0) << c.what;
        PlayerLog log("keep");
        log.SetPlayerName("Keep");
        log.showMessage = &RecordMessage;
        g_shown.clear();
        // A rename would get past a read-only file, as it needs rights on the folder only, and
        // opening a pipe nobody reads would block. Write has to refuse both, and to return instead
        // of waiting.
        EXPECT_FALSE(log.Write()) << c.what;
        EXPECT_NE(g_shown.find("Keep.log"), std::string::npos) << c.what << ": " << g_shown;
        if (c.oldFile) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(platform::ReadWholeFile("keep/Keep.log", bytes)) << c.what;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old") << c.what;
        }
    }
    // A folder that is not there.
    PlayerLog missing("no-such-folder");
    missing.SetPlayerName("Keep");
    missing.showMessage = &RecordMessage;
    g_shown.clear();
    EXPECT_FALSE(missing.Write());
    EXPECT_NE(g_shown.find("Keep.log"), std::string::npos) << g_shown;
    std::system("chmod -R u+w keep && rm -rf keep");
}

TEST(PlayerLogFile, ARecordOfAnotherVersionShowsItsOwnText)
{
    std::vector<uint8_t> catalog;
    ASSERT_TRUE(CompileTextCatalog("45 \"Player record\"\n1350 \"Not this one\"\n1351 \"Your record is of another version\"\n", catalog, nullptr));
    // The stream is a temporary, closed at the end of this statement, so the catalog is whole on
    // disk before it is loaded. The load below asks for the .dll name, and the .cat file beside it
    // must answer.
    std::ofstream("RecordTexts.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
    FreeTextLibrary(); // another test's catalog would answer first
    ASSERT_TRUE(LoadTextLibrary("RecordTexts.dll"));
    // One version older and one newer than 12: both get the same text.
    for (const int32_t version : {11, 13}) {
        const std::string name = "Version" + std::to_string(version);
        PlayerLog log = MakeLog(name);
        std::vector<uint8_t> old(44, 0);
        old[0] = static_cast<uint8_t>(version);
        ASSERT_TRUE(platform::WriteWholeFileAtomic(name + ".log", old.data(), old.size()));
        g_shown.clear();
        EXPECT_FALSE(log.Read()) << version;
        EXPECT_EQ(g_shown, "Your record is of another version|") << version;
    }
    FreeTextLibrary();
}

TEST(PlayerLogFile, NewPlayerReadsNothingAndWritesNothing)
{
    PlayerLog log = MakeLog("Nobody");
    EXPECT_TRUE(log.Read());
    EXPECT_FALSE(std::filesystem::exists("Nobody.log"));
}

TEST(PlayerLogFile, NamesThatAreNotBareFileNamesBecomeTheDefault)
{
    // Paths, a drive form, reserved Windows device names with or without an extension, the empty
    // name, and one of 34 characters, which the 32-byte name field with its terminator cannot hold
    // (31 at most).
    for (const char* name : {"../evil", "a/b", "COM1", "aux.txt", "", "/abs", "a:b", "0123456789012345678901234567890123"}) {
        PlayerLog log(".");
        log.SetPlayerName(name);
        EXPECT_EQ(log.FilePath().find(".."), std::string::npos) << name;
        EXPECT_NE(log.PlayerName(), name) << name;
        EXPECT_TRUE(log.PlayerName().find('/') == std::string::npos) << name;
    }
    PlayerLog ok(".");
    ok.SetPlayerName("Ann");
    EXPECT_EQ(ok.PlayerName(), "Ann");
}

TEST(PlayerLogFile, WithoutTheResultReaderStoredResultsAreNeverOverwritten)
{
    PlayerLog writer = MakeLog("Kept");
    writer.results.push_back(std::make_unique<TestResult>("Keldran", 1, 70));
    ASSERT_TRUE(writer.Write());
    std::vector<uint8_t> before;
    ASSERT_TRUE(platform::ReadWholeFile("Kept.log", before));
    // Built without MakeLog, so resultReader stays unset. Read still succeeds, yet a Write
    // afterwards would lose the stored result, so it has to fail and leave the bytes alone.
    PlayerLog reader(".");
    reader.SetPlayerName("Kept");
    EXPECT_TRUE(reader.Read());
    EXPECT_FALSE(reader.Write());
    std::vector<uint8_t> after;
    ASSERT_TRUE(platform::ReadWholeFile("Kept.log", after));
    EXPECT_EQ(after, before);
}

// Among the earlier results of a mission the best one stays, and the new one is put at the end.
// From 40, 70, 55 the 40 goes, 70 stays as the best earlier one and 55 as the newest. Then 90
// pushes out 55 but leaves 70, its name matching in spite of the small k, and 10 belongs to
// another mission: 70, 10, 90.
TEST(PlayerLogMerge, SameMissionThreeTimesKeepsTheBestAndTheNewest)
{
    PlayerLog log = MakeLog("Merge");
    for (int32_t score : {40, 70, 55})
        log.AddMissionResult(std::make_unique<TestResult>("Keldran", 1, score));
    ASSERT_TRUE(log.Read());
    EXPECT_EQ(Scores(log), (std::vector<int32_t>{70, 55}));
    // Another mission's results stay beside them; a better one replaces both earlier.
    log.AddMissionResult(std::make_unique<TestResult>("Corran", 1, 10));
    log.AddMissionResult(std::make_unique<TestResult>("keldran", 1, 90));
    ASSERT_TRUE(log.Read());
    EXPECT_EQ(Scores(log), (std::vector<int32_t>{70, 10, 90}));
}

TEST(PlayerLogMerge, SingleMissionResultsKeepOneCopyOfEachCampaign)
{
    PlayerLog log = MakeLog("OneCampaign");
    log.AddCampaign("Patrol")->SelectMission(0);
    ASSERT_TRUE(log.Write());
    for (int32_t score : {20, 30})
        log.AddMissionResult(std::make_unique<TestResult>("Keldran", 1, score));
    ASSERT_TRUE(log.Read());
    EXPECT_EQ(log.campaigns.size(), 1u);
}

// The best earlier result stays only if it scored something: of two zeros just the newest is left,
// where the rule of best and newest would keep both.
TEST(PlayerLogMerge, EarlierResultsOfScoreZeroAllGo)
{
    PlayerLog log = MakeLog("Zero");
    log.AddMissionResult(std::make_unique<TestResult>("Vesk", 1, 0));
    log.AddMissionResult(std::make_unique<TestResult>("Vesk", 1, 0));
    ASSERT_TRUE(log.Read());
    EXPECT_EQ(Scores(log), (std::vector<int32_t>{0}));
}

// The campaign has missions A, B, C and D at indexes 0 to 3, and B is won. So mission 2 is
// reached, its state is made anew from state 1 and what the mission changed, state 3 goes, and so
// does the campaign result of D, which now lies beyond the mission reached.
TEST(PlayerLogCampaign, AWinAdvancesAndDropsLaterStatesAndResults)
{
    std::filesystem::create_directory("Scenario");
    const std::string cam = "[Name] Patrol\n[Scenario] A.ms ABrief\n[Scenario] B.ms BBrief\n[Scenario] C.ms CBrief\n[Scenario] D.ms DBrief\n";
    ASSERT_TRUE(platform::WriteWholeFileAtomic("Scenario/Patrol.cam", cam.data(), cam.size()));
    PlayerLog log = MakeLog("Camp");
    log.gameMode = kGameModeCampaign;
    log.campaignFile = "Patrol.cam";
    CampaignProgress* c = log.AddCampaign("Patrol");
    for (int32_t i = 0; i < 4; ++i)
        c->SelectMission(i);
    // These are put in state 1, the one played, and not in state 2. Found in state 2 afterwards,
    // they prove that it was copied from the state before it.
    c->states[1].SetKeyPlayerState(7, true);
    c->states[1].SetKeyPlayerState(8, true);
    c->states[1].SetGoalState(1, 4, false);
    log.results.push_back(std::make_unique<TestResult>("D", 2, 30));
    log.results.push_back(std::make_unique<TestResult>("C", 2, 30)); // the next mission's stays
    log.results.push_back(std::make_unique<TestResult>("D", 1, 30)); // so does a single mission's
    log.SelectCampaign("patrol", 1);
    log.campaignMission = 1;
    auto won = std::make_unique<TestResult>("B", 2, 80, true);
    won->destroyed = 8;
    won->achievedGoal = 4;
    log.AddMissionResult(std::move(won));

    CampaignProgress* after = log.FindCampaign("Patrol");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->reached, 2);
    ASSERT_EQ(after->states.size(), 3u);
    bool alive = true;
    EXPECT_TRUE(after->states[2].GetKeyPlayerState(8, &alive));
    EXPECT_FALSE(alive);
    EXPECT_TRUE(after->states[2].GetKeyPlayerState(7, &alive));
    EXPECT_TRUE(alive);
    bool achieved = false;
    EXPECT_TRUE(after->states[2].GetGoalState(1, 4, &achieved));
    EXPECT_TRUE(achieved);
    EXPECT_EQ(log.campaignMission, -1);
    PlayerLog reread = MakeLog("Camp");
    ASSERT_TRUE(reread.Read());
    ASSERT_EQ(reread.results.size(), 3u); // D's campaign result is gone
    EXPECT_EQ(reread.results[0]->Name(), "C");
    EXPECT_EQ(reread.results[1]->GameMode(), 1);
    EXPECT_EQ(reread.results[2]->Name(), "B");
}

TEST(PlayerLogCampaign, StatesAreIndexedByMission)
{
    CampaignProgress c;
    c.SelectMission(3); // only the next state can be made
    EXPECT_TRUE(c.states.empty());
    c.SelectMission(0);
    c.SetKeyPlayerState(5, true);
    // Makes state 1 as a copy of the current state and moves on to it. The change after it
    // therefore reaches the copy only, and player 5 stays alive in state 0.
    c.CopyMissionState(1);
    c.SetKeyPlayerState(5, false);
    bool alive = false;
    EXPECT_TRUE(c.states[0].GetKeyPlayerState(5, &alive));
    EXPECT_TRUE(alive);
    EXPECT_TRUE(c.GetKeyPlayerState(5, &alive));
    EXPECT_FALSE(alive);
    EXPECT_FALSE(c.states[0].GetKeyPlayerState(6, &alive));
    // State 1, the current one, is cut off here, so Current() has to give null rather than a state
    // that is gone.
    c.TruncateAfter(0);
    EXPECT_EQ(c.states.size(), 1u);
    EXPECT_EQ(c.Current(), nullptr);
}

// Mode 6 is listed together with mode 1, while mode 0 is not. The link numbers are positions in
// log.results, not in the list shown: Keldran is the first row but has link 1, because Drill takes
// position 0.
TEST(PlayerLogText, RecordTextListsTheModesResultsWithTheirPositions)
{
    PlayerLog log = MakeLog("Ann");
    log.results.push_back(std::make_unique<TestResult>("Drill", 0, 5));
    log.results.push_back(std::make_unique<TestResult>("Keldran", 1, 5));
    log.results.push_back(std::make_unique<TestResult>("Corran", 6, 5));
    const std::string text = log.AppendResultsText(1);
    EXPECT_EQ(text.find("Drill"), std::string::npos);
    EXPECT_NE(text.find("LINK=\"1\",\"\",\"\">Keldran"), std::string::npos);
    EXPECT_NE(text.find("LINK=\"2\",\"\",\"\">Corran"), std::string::npos);
    EXPECT_EQ(GameModeTextId(3), 1627);
    EXPECT_EQ(GameModeTextId(5), 1626);
    EXPECT_EQ(GameModeTextId(7), 1625);
}

TEST(PlayerLogText, MissionResultTextHoldsTheGoalsAndEndsWithTheBackLink)
{
    PlayerLog log = MakeLog("Bea");
    auto withGoals = std::make_unique<TestResult>("Keldran", 1, 70);
    withGoals->goalsText = "<FONT=\"fru_plain.bmp\" COLOR=255 255 0 LINK=\"4\">Find the K7V\n<end>";
    log.results.push_back(std::move(withGoals));
    log.results.push_back(std::make_unique<TestResult>("Bad<name>", 1, 40));
    const std::string goals = log.BuildMissionResultText(0);
    EXPECT_EQ(goals.find("<FONT=\"fru_plain.bmp\" COLOR=255 255 0 LINK=\"4\">Find the K7V"), 0u);
    const std::string back = "<FONT=\"fru_plain.bmp\" COLOR=255 0 0 LINK=\"-1\",\"\",\"\">";
    ASSERT_NE(goals.find(back), std::string::npos);
    EXPECT_GT(goals.find(back), goals.find("Find the K7V"));
    // Without goal rows the name and score stand in, the name's brackets made harmless.
    const std::string plain = log.BuildMissionResultText(1);
    // Angle brackets open and close tags in this text format, so each is turned into a space; left
    // in, "<name>" could be read as a tag.
    EXPECT_NE(plain.find("Bad name "), std::string::npos);
    EXPECT_NE(plain.find("40"), std::string::npos);
    EXPECT_NE(plain.find(back), std::string::npos);
    for (int32_t n : {-1, 2, 1000})
        EXPECT_EQ(log.BuildMissionResultText(n), "") << n;
}

TEST(PlayerLogText, GoalMessagesOfAStoredResult)
{
    PlayerLog log = MakeLog("Cai");
    auto result = std::make_unique<TestResult>("Keldran", 1, 70);
    result->achievedGoal = 4;
    log.results.push_back(std::move(result));
    const struct {
        // n is the position in log.results, which holds one result. Goal 5 fails because the
        // result has no message for it; positions 1 and -1 fail because no result stands there.
        int32_t n, goal;
        bool shown;
    } cases[] = {{0, 4, true}, {0, 5, false}, {1, 4, false}, {-1, 4, false}};
    for (const auto& c : cases) {
        g_shown.clear();
        EXPECT_EQ(log.ShowMissionGoalMessage(c.n, c.goal), c.shown) << c.n << " " << c.goal;
        EXPECT_EQ(g_shown, c.shown ? "Well done|" : "") << c.n << " " << c.goal;
    }
}

// The chosen scenario carries the check values that peers compare; a name with nothing behind
// it keeps the choice, and forgetting it leaves both values at none.
TEST(PlayerLogScenario, TheChoiceKeepsItsCheckValues)
{
    PlayerLog log(".");
    log.SetScenario("Duel.mp", 7, 17, 33);
    EXPECT_EQ(log.scenarioFile, "Duel.mp");
    EXPECT_EQ(log.seed, 7);
    EXPECT_EQ(log.check1, 17);
    EXPECT_EQ(log.check2, 33);
    log.SetScenario("", 9, 1, 2);
    EXPECT_EQ(log.scenarioFile, "Duel.mp");
    EXPECT_EQ(log.check1, 17);
    // With the check values left out they depend on the file itself; there is none of this name,
    // so both fall back to 251 and 241, the values ClearScenario sets too.
    log.SetScenario("NotInTheFolder.mp", 3);
    EXPECT_EQ(log.scenarioFile, "NotInTheFolder.mp");
    EXPECT_EQ(log.check1, 251) << "a missing file has none";
    EXPECT_EQ(log.check2, 241);
    log.SetScenario("Duel.mp", 7, 17, 33);
    log.ClearScenario();
    EXPECT_EQ(log.seed, -1);
    EXPECT_EQ(log.check1, 251);
    EXPECT_EQ(log.check2, 241);
}
