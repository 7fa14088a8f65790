// The goal manager's and score manager's save sections: golden bytes, read back equal, and
// refused when cut or when they name goals that are not there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Builds small goal and score managers, saves them to memory and checks the bytes against stored
// files, then loads them back and saves again to show nothing was lost. Further tests load damaged
// input: sections cut short, a repeated goal id, and a load into a manager that already has goals.
// This builder supplies three goals under a fixed clock of 42.5, one of them fired, plus two
// detection pairs, so the id, record, list, event and pair parts all have content to compare.
std::unique_ptr<GoalManager> SavedGoalManager()
{
    GoalServices services;
    services.now = [] { return 42.5; };
    auto m = std::make_unique<GoalManager>(services);
    const struct {
        int32_t id, type;
        const char* expression;
    } goals[] = {{1, 3, nullptr}, {2, 3, "IF ( Detect 2 ) then GoalTriggered ENDIF"}, {3, 2, nullptr}};
    for (const auto& g : goals) {
        ScenarioGoal sg;
        sg.id = g.id;
        sg.goalType = g.type;
        std::snprintf(sg.name, sizeof sg.name, "Goal %d", g.id);
        if (g.expression)
            sg.expression.Set(g.expression);
        sg.description.Set("Described");
        sg.successMessage.Set("Well done");
        std::snprintf(sg.audio, sizeof sg.audio, "alarm");
        sg.points = 10 * g.id;
        sg.attachedTarget = 9;
        m->AddGoal(sg);
    }
    m->CheckAreaAndTimeGoals(); // goal 1 fires
    m->RememberDetectionPair(5, -1);
    m->RememberDetectionPair(5, 6);
    return m;
}

// One result has a success text and no failure text, so both forms of the flagged text reach the
// file: flag 1 with a string, and a bare flag 0.
ScoreManager SavedScore()
{
    ScoreManager s;
    s.SetScenarioName("Keldran Shadow");
    s.gameMode = 1;
    s.missionTime = 600;
    s.localPlayerId = 1;
    DamageReport d;
    d.entityId = 3;
    d.damage = 40;
    s.AddDamageReport(d);
    GoalResult g;
    g.goalId = 1;
    std::snprintf(g.name, sizeof g.name, "Find the K7V");
    g.points = g.pointsAchieved = 500;
    g.achieved = true;
    g.successText = "Held";
    s.AddGoalResult(g);
    return s;
}

// With VELMORA_WRITE_GOLDEN set, the stored file is first replaced by the bytes just written, so
// the comparison then passes by construction. Without it a missing file gives an empty vector,
// which the callers reject with their ASSERT_FALSE on empty().
std::vector<uint8_t> GoldenBytes(const std::string& name, const std::vector<uint8_t>& written)
{
    const std::string path = std::string(VELMORA_TEST_DIR) + "/testdata/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    if (std::getenv("VELMORA_WRITE_GOLDEN"))
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GoalSave, TheGoalSectionReadsBackEqual)
{
    auto m = SavedGoalManager();
    MemorySaveStream out;
    ASSERT_TRUE(m->Save(out));
    const std::vector<uint8_t> golden = GoldenBytes("goal_section.bin", out.Bytes());
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(out.Bytes(), golden);

    // Default services are enough here, because the trigger time must come from the file and not
    // from a clock.
    GoalManager back(GoalServices{});
    MemorySaveStream in(golden);
    ASSERT_TRUE(back.Load(in));
    MemorySaveStream again;
    ASSERT_TRUE(back.Save(again));
    // Saving again and comparing covers the written fields in one step. The checks below add what
    // equal bytes cannot show, such as the rebuilt script.
    EXPECT_EQ(again.Bytes(), golden);
    EXPECT_TRUE(back.IsGoalTriggered(1));
    EXPECT_EQ(back.GetGoalTriggerTime(1), 42.5);
    EXPECT_FALSE(back.IsGoalTriggered(2));
    ASSERT_NE(back.FindGoal(2)->script, nullptr) << "compiled again";
    EXPECT_EQ(back.ListOf(GoalManager::kDetection).size(), 1u);
    EXPECT_EQ(back.ListOf(GoalManager::kDamage).size(), 1u);
    EXPECT_TRUE(back.HasDetectionPair(5, 6));
    ASSERT_EQ(back.Events().size(), 1u);
    EXPECT_EQ(back.Events()[0].goalId, 1);
    // Firing goal 2 now needs its place in the detection list and its recompiled expression to
    // work together, not just to be present.
    back.OnDetection(2);
    EXPECT_TRUE(back.IsGoalTriggered(2)) << "the loaded goal still fires on its detection";
}

TEST(GoalSave, TheScoreSectionReadsBackEqual)
{
    MemorySaveStream out;
    ASSERT_TRUE(SavedScore().Save(out));
    const std::vector<uint8_t> golden = GoldenBytes("score_section.bin", out.Bytes());
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(out.Bytes(), golden);
    ScoreManager back;
    MemorySaveStream in(golden);
    ASSERT_TRUE(back.Load(in));
    MemorySaveStream again;
    ASSERT_TRUE(back.Save(again));
    EXPECT_EQ(again.Bytes(), golden);
    EXPECT_EQ(back.FindGoalRow(1)->successText, "Held");
    EXPECT_EQ(back.missionTime, 600);
}

// Cuts start at 0, an empty stream, and move in steps of 29 and 17 bytes, so they fall at varied
// places inside fields without trying each length. After a refused goal load the manager must be
// empty, including each of its lists.
TEST(GoalSave, CutSectionsAreRefused)
{
    MemorySaveStream goals;
    ASSERT_TRUE(SavedGoalManager()->Save(goals));
    MemorySaveStream score;
    ASSERT_TRUE(SavedScore().Save(score));
    // The bound stops before a cut that would lose just the final byte.
    for (size_t cut = 0; cut + 1 < goals.Bytes().size(); cut += 29) {
        GoalManager m(GoalServices{});
        MemorySaveStream in(goals.Bytes().data(), cut);
        EXPECT_FALSE(m.Load(in)) << cut;
        EXPECT_TRUE(m.Goals().empty()) << cut;
        EXPECT_TRUE(m.Events().empty()) << cut;
        EXPECT_TRUE(m.DetectionPairs().empty()) << cut;
        for (int list = 0; list < GoalManager::kListCount; ++list)
            EXPECT_TRUE(m.ListOf(static_cast<GoalManager::List>(list)).empty()) << cut << " list " << list;
    }
    for (size_t cut = 0; cut + 1 < score.Bytes().size(); cut += 17) {
        ScoreManager m;
        MemorySaveStream in(score.Bytes().data(), cut);
        EXPECT_FALSE(m.Load(in)) << cut;
    }
}

TEST(GoalSave, TwoGoalsUnderOneIdAreRefused)
{
    MemorySaveStream out;
    ASSERT_TRUE(SavedGoalManager()->Save(out));
    std::vector<uint8_t> bytes = out.Bytes();
    ASSERT_EQ(bytes[0], 3) << "three goals, ids follow";
    // The count fills bytes 0 to 3 and the first id bytes 4 to 7, so byte 8 is the low byte of the
    // second id. Changing it from 2 to 1 repeats the first id.
    bytes[8] = 1; // the second id becomes the first's
    GoalManager m(GoalServices{});
    MemorySaveStream in(bytes);
    EXPECT_FALSE(m.Load(in));
    EXPECT_TRUE(m.Goals().empty());
}

// The saved bytes are valid, so the refusal comes from the manager not being empty. That path
// returns before the clearing step, which is why the three goals and the fired state survive.
TEST(GoalSave, ARunningManagerKeepsItsGoals)
{
    MemorySaveStream out;
    ASSERT_TRUE(SavedGoalManager()->Save(out));
    auto running = SavedGoalManager();
    MemorySaveStream in(out.Bytes());
    EXPECT_FALSE(running->Load(in));
    EXPECT_EQ(running->Goals().size(), 3u);
    EXPECT_TRUE(running->IsGoalTriggered(1));
}

} // namespace
