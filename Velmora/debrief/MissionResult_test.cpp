// A finished mission's score in the player record: written, read back, merged, and refused when
// the stored bytes are not a score record.
#include "Velmora/debrief/MissionResult.h"

#include <gtest/gtest.h>

#include "Velmora/debrief/DebriefScreen.h"

#include <filesystem>

#include "platform/ByteIO.h"

namespace {

// Builds small finished missions and follows them through the result wrapper: asked directly,
// written to bytes and read back, handed to the player record by the recorder, and merged into a
// campaign's progress. The helper gives one critical goal worth 500 points and one hit of 60 on
// record 150. With boatLost it adds damage of 100 to entity 100, the local player's own id, which
// turns a won mission into an unsuccessful one. Tests that write a player record use a temporary
// folder and empty it first, so results of an earlier run are not counted.
std::unique_ptr<ScoreManager> FinishedMission(const char* name, int32_t achievedPoints, bool boatLost)
{
    auto s = std::make_unique<ScoreManager>();
    s->SetScenarioName(name);
    s->gameMode = 1;
    s->missionTime = 900;
    s->localPlayerId = 100;
    GoalResult g;
    g.goalId = 1;
    std::snprintf(g.name, sizeof g.name, "Sink the oiler");
    g.critical = true;
    g.points = 500;
    g.pointsAchieved = achievedPoints;
    g.achieved = achievedPoints > 0;
    s->AddGoalResult(g);
    DamageReport hit;
    hit.entityId = 7;
    hit.shipRecord = 150;
    hit.damage = 60;
    s->AddDamageReport(hit);
    if (boatLost) {
        DamageReport own;
        own.entityId = 100;
        own.damage = 100;
        s->AddDamageReport(own);
    }
    return s;
}

TEST(MissionResult, AnswersFromTheScore)
{
    struct Case {
        int32_t points;
        bool boatLost, successful;
    } cases[] = {{500, false, true}, {0, false, false}, {500, true, false}};
    for (const Case& c : cases) {
        ScoreMissionResult r(FinishedMission("Maren Watch", c.points, c.boatLost));
        EXPECT_EQ(r.Name(), "Maren Watch");
        EXPECT_EQ(r.GameMode(), 1);
        // With 500 points possible, 500 achieved gives 100 and 0 gives 0, which is what dividing
        // by 5 yields.
        EXPECT_EQ(r.Score(), c.points / 5) << "the percentage of the points possible";
        // The third case has the full score but a lost boat, so the score alone cannot decide
        // success.
        EXPECT_EQ(r.Successful(), c.successful) << c.points << " lost " << c.boatLost;
        EXPECT_EQ(r.RecordDamage(150), 60);
        // The search starts at -1 and keeps it when no report names the record, which sets "not
        // reported" apart from a report with damage 0.
        EXPECT_EQ(r.RecordDamage(151), -1);
        bool achieved = false;
        EXPECT_TRUE(r.GoalAchieved(1, &achieved));
        EXPECT_EQ(achieved, c.points > 0);
        EXPECT_FALSE(r.GoalAchieved(2, &achieved));
    }
}

TEST(MissionResult, StoredGoalsShowInTheLogBookText)
{
    auto score = FinishedMission("Maren Watch", 500, false);
    // Set while the manager is still at hand: the result takes it over below and gives out only a
    // const view.
    score->GoalResults()[0].successText = "The oiler is down";
    platform::ByteWriter out;
    // The result is a temporary and its score goes with it, so everything checked below comes from
    // the bytes.
    ScoreMissionResult(std::move(score)).Write(out);
    platform::ByteReader in(out.Bytes());
    auto stored = ReadScoreMissionResult(in);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->GoalsText().find("Sink the oiler"), std::string::npos);
    EXPECT_NE(stored->GoalsText().find("LINK=\"1\""), std::string::npos) << "the goal's link carries its id";
    // The player record is made after the result was read, which shows that the captain's name is
    // looked up when the text is built and not stored at reading.
    CreatePlayerLog(std::filesystem::temp_directory_path().string());
    GetPlayerLog()->SetPlayerName("Tester");
    EXPECT_NE(stored->GoalsText().find(">Tester\n"), std::string::npos) << "the record's player is the captain";
    DestroyPlayerLog();
    std::string caption;
    // The goal's texts come from the stored score, so they still answer after the player record is
    // gone.
    EXPECT_EQ(stored->GoalMessage(1, &caption), "The oiler is down");
    EXPECT_EQ(caption, "Sink the oiler");
    EXPECT_EQ(stored->GoalMessage(2, &caption), "");
}

TEST(MissionResult, TwoStoredResultsReadBackInTheRecord)
{
    platform::ByteWriter out;
    ScoreMissionResult(FinishedMission("Maren Watch", 500, false)).Write(out);
    // The records lie back to back with nothing between them, so the second reads correctly only
    // if the first consumed exactly its own length.
    ScoreMissionResult(FinishedMission("Keldran Shadow", 0, true)).Write(out);
    platform::ByteReader in(out.Bytes());
    auto first = ReadScoreMissionResult(in);
    auto second = ReadScoreMissionResult(in);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Name(), "Maren Watch");
    EXPECT_EQ(first->Score(), 100);
    EXPECT_EQ(second->Name(), "Keldran Shadow");
    EXPECT_FALSE(second->Successful());
    EXPECT_EQ(in.Remaining(), 0u);
    // At the end of the bytes the reader gives null, not an empty result.
    EXPECT_EQ(ReadScoreMissionResult(in), nullptr);
}

TEST(MissionResult, CutBytesAreNoResultAndConsumeNothing)
{
    platform::ByteWriter out;
    ScoreMissionResult(FinishedMission("Maren Watch", 500, false)).Write(out);
    // Starts with no bytes at all and goes up in steps of 37, staying below the full size, so each
    // input is a true prefix of a valid record.
    for (size_t cut = 0; cut < out.Size(); cut += 37) {
        platform::ByteReader in(out.Bytes().data(), cut);
        EXPECT_EQ(ReadScoreMissionResult(in), nullptr) << cut;
        // The reader moves on only after the whole record was accepted, so a caller can still try
        // the same bytes another way.
        EXPECT_EQ(in.Position(), 0u) << cut;
    }
}

TEST(MissionResult, TheDebriefsResultIsWrittenToThePlayerRecord)
{
    const std::string folder = (std::filesystem::temp_directory_path() / "velmora_missionresult").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CreatePlayerLog(folder);
    GetPlayerLog()->SetPlayerName("Tester");
    // Must follow CreatePlayerLog: the result reader is set on the record that exists at this
    // moment.
    RecordMissionResultsInPlayerLog();
    // The raw pointer is released because the recorder takes ownership and wraps it again.
    RecordFinishedMission(FinishedMission("Maren Watch", 500, false).release());
    // The first record is gone before the second opens the folder, so the result found there came
    // from disk.
    DestroyPlayerLog();

    PlayerLog again(folder);
    again.SetPlayerName("Tester");
    // The hook sets the reader on the game's own record only; this separate one needs it set by
    // hand.
    again.resultReader = &ReadScoreMissionResult;
    ASSERT_TRUE(again.Read());
    ASSERT_EQ(again.results.size(), 1u);
    EXPECT_EQ(again.results[0]->Name(), "Maren Watch");
    EXPECT_EQ(again.results[0]->Score(), 100);
    // The recorder is global and would otherwise stay in place for later tests.
    SetMissionResultRecorder(nullptr);
    std::filesystem::remove_all(folder);
}

TEST(MissionResult, ACampaignMissionsEndIsRememberedForTheNextMission)
{
    // The campaign remembers three platforms alive by their Entity records and two goals of its
    // mission 0 not achieved. The mission reports record 150 sunk under hull id 7 (and lightly hit
    // under hull id 9), record 151 damaged, and its goal 1 achieved.
    const std::string folder = (std::filesystem::temp_directory_path() / "velmora_campaignend").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    PlayerLog log(folder);
    log.SetPlayerName("Tester");
    log.gameMode = kGameModeCampaign;
    log.SelectCampaign("Patrol", 0);
    log.campaignMission = 0;
    CampaignProgress* progress = log.FindCampaign("Patrol");
    ASSERT_NE(progress, nullptr);
    progress->SelectMission(0);
    for (int32_t record : {150, 151, 152})
        progress->Current()->SetKeyPlayerState(record, true);
    // Goals 1 and 5 are both registered, but the score has a row for goal 1 alone, so goal 5 must
    // carry over as not achieved.
    RegisterCampaignGoal(progress->Current(), 0, 1);
    RegisterCampaignGoal(progress->Current(), 0, 5);

    auto score = FinishedMission("Keldran Shadow", 500, false);
    score->gameMode = kGameModeCampaign;
    struct Report {
        int32_t record, hull, damage;
    } const reports[] = {{150, 7, 100}, {151, 8, 40}, {150, 9, 20}};
    // The worst damage per record counts: 150 has 60 from the helper, then 100 and 20, so it is
    // sunk although the last report is light. 151 reaches 40 and lives, and 152 has no report and
    // stays as it was.
    for (const Report& r : reports) {
        DamageReport d;
        d.shipRecord = r.record;
        d.entityId = r.hull;
        d.damage = r.damage;
        score->AddDamageReport(d);
    }
    log.AddMissionResult(std::make_unique<ScoreMissionResult>(std::move(score)));

    progress = log.FindCampaign("Patrol");
    ASSERT_NE(progress, nullptr);
    ASSERT_EQ(progress->current, 1) << "the next mission starts from this one's end";
    const CampaignMissionState& next = *progress->Current();
    struct Platform {
        int32_t record;
        bool alive;
    } const platforms[] = {{150, false}, {151, true}, {152, true}};
    for (const Platform& p : platforms) {
        // Starts as the opposite of the expected value, so an output left unwritten fails the
        // check.
        bool alive = !p.alive;
        EXPECT_TRUE(next.GetKeyPlayerState(p.record, &alive)) << p.record;
        EXPECT_EQ(alive, p.alive) << p.record;
    }
    struct Outcome {
        int32_t goal;
        bool achieved;
    } const outcomes[] = {{1, true}, {5, false}};
    for (const Outcome& o : outcomes) {
        bool achieved = !o.achieved;
        EXPECT_TRUE(next.GetGoalState(0, o.goal, &achieved)) << o.goal;
        EXPECT_EQ(achieved, o.achieved) << o.goal;
    }
    // State 0 belongs to the mission just played; its record 150 must still be alive although the
    // next state has it sunk.
    const CampaignMissionState& played = progress->states[0];
    bool alive = false;
    EXPECT_TRUE(played.GetKeyPlayerState(150, &alive) && alive) << "the mission played keeps its start";
    std::filesystem::remove_all(folder);
}

} // namespace
