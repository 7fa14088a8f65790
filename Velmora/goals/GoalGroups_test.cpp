// Groups that goals bring into play: held back from the mission start, brought in by the first
// goal that fires, forgotten by the other goals that held them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/simclient/GameScenario.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// The hull number also identifies the platform in the tests, which collect it in sent.
std::string GroupEntity(int hull, int group)
{
    return "ENTITY 100 SUBENTITY\nHULLID " + std::to_string(hull) + "\nALLIANCE 1\nPOS 1000 2000 0\nPROB 100\nGROUP " +
           std::to_string(group) + "\nEND\n\n";
}

// The extra lines go in just before the goal's own text block, and each must bring its own line
// end. Goal 4 uses this to put in a doctrine with a BEGINTEXT block of its own.
std::string GroupGoal(int id, const std::string& lines)
{
    return "GOAL @57.2,4.5 0.000000\nBEGIN\nGOALNAME \"Goal " + std::to_string(id) + "\"\nGOALID " + std::to_string(id) +
           "\nPARENTGOALID -1\nGOALTYPE 3\nACTION 1\n" + lines + "BEGINTEXT\nText.\nENDTEXT\n";
}

// Group 7 (parent -2: never drawn at the start) holds platform 70 and goal 4, which holds group
// 8 (platform 80) and fires only when told. Goals 1 and 2 both hold group 7; goal 3 names a group that does not exist.
const std::string kMission = std::string("VERSION 2\nOWNALLIANCE 0\nTOTALNUMSIDES 2\nNUMDRIVEABLES 1\nMONTH 6\nLATLONG 57 5\n") +
                             "GROUP \"Relief\" 7 100 1 1 -2 0\nGROUP \"Second wave\" 8 100 1 1 -2 0\n" +
                             GroupEntity(70, 7) + GroupEntity(80, 8) + GroupGoal(1, "CREATEGROUP 7\n") +
                             GroupGoal(2, "CREATEGROUP 7\n") + GroupGoal(3, "CREATEGROUP 99\n") +
                             GroupGoal(4, "GROUP 7\nCREATEGROUP 8\nGOALDOCTRINE\nBEGINTEXT\nIF ( Detect 999 ) then GoalTriggered ENDIF\nENDTEXT\n");

// Loads kMission and wires goals, score and group activation together. The service lambdas capture
// this, so a GroupRun must stay where it was built.
struct GroupRun {
    ScenarioManager manager{5};
    GoalManager goals{GoalServices{}};
    ScoreManager score;
    std::set<int> sent;
    int activations = 0;

    GroupRun()
    {
        const bool loaded = manager.scenario->LoadFromMemory(kMission.data(), kMission.size(), "groups.ms", false, false);
        EXPECT_TRUE(loaded) << manager.scenario->lastError;
        GameScenario& scenario = *manager.scenario;
        goals.SetScoreManager(&score);
        for (auto& sg : scenario.goals) {
            HoldGoalGroups(scenario, goals, *sg);
            AddMissionGoal(goals, score, *sg);
        }
        // Capturing scenario by reference binds to the object itself, not to the local name, so
        // the lambda still works after the constructor returns, provided manager keeps the same
        // scenario.
        goals.Services().activateGroup = [this, &scenario](MissionGroup& group) {
            ++activations;
            GroupActivation to;
            to.scaledRandom = [&scenario](double x) { return scenario.ScaledRandom(x); };
            to.entity = [this](std::unique_ptr<ScenarioEntity> e) { sent.insert(e->hullId); };
            // Goals from an activated group join through the same call as those at the start,
            // which is how goal 4 becomes findable once group 7 is in.
            to.goal = [this](std::unique_ptr<ScenarioGoal> g) { AddMissionGoal(goals, score, *g); };
            group.Activate(to);
        };
    }
    // The goal must already be in play, because FindGoal's result is used unchecked. Goal 4 can be
    // fired only after group 7 has come in.
    void Fire(int id) { goals.FireGoal(*goals.FindGoal(id), 0, false, -1); }
    // Counts the items that still point to a group. An unresolved or forgotten group adds nothing,
    // so goal 3 gives 0 from the start and goal 2 gives 0 once goal 1 has fired.
    size_t GroupItems(int id)
    {
        size_t n = 0;
        for (GoalItem* item = goals.FindGoal(id)->items.First(); item; item = goals.FindGoal(id)->items.Next())
            n += item->kind == 0 && item->group ? 1 : 0;
        return n;
    }
};

// Checks the state right after loading, before any goal fires. Group 7 counts once although goals
// 1 and 2 both hold it, and group 8 makes the second.
TEST(GoalGroups, HeldGroupsStayOutOfTheStart)
{
    GroupRun run;
    EXPECT_TRUE(run.manager.scenario->entities.empty()) << "group members start nowhere";
    EXPECT_TRUE(run.manager.scenario->groups.empty()) << "both groups are held by goals";
    EXPECT_EQ(run.goals.HeldGroupCount(), 2u) << "group 8 through the goal inside group 7";
    EXPECT_EQ(run.GroupItems(1), 1u);
    EXPECT_EQ(run.GroupItems(2), 1u);
    EXPECT_EQ(run.GroupItems(3), 0u) << "a group that does not exist stays unresolved";
    EXPECT_EQ(run.goals.FindGoal(4), nullptr) << "goal 4 joins only with its group";
}

TEST(GoalGroups, TheFirstGoalBringsTheGroupInAndTheOtherForgetsIt)
{
    GroupRun run;
    run.Fire(1);
    EXPECT_EQ(run.activations, 1);
    EXPECT_EQ(run.sent, std::set<int>{70});
    EXPECT_EQ(run.GroupItems(2), 0u);
    // Stops the test here if goal 4 is absent, since Fire(4) below would use a null pointer.
    ASSERT_NE(run.goals.FindGoal(4), nullptr) << "the group's goal joined the mission";
    EXPECT_NE(run.score.FindGoalRow(4), nullptr);
    // Neither goal can bring anything in: goal 2 has lost its hold on group 7, and goal 3 never
    // had a group. Goal 4 then brings in group 8 and its platform 80.
    run.Fire(2);
    run.Fire(3);
    EXPECT_EQ(run.activations, 1) << "nothing left to bring in";
    run.Fire(4);
    EXPECT_EQ(run.sent, (std::set<int>{70, 80}));
    EXPECT_EQ(run.goals.HeldGroupCount(), 0u);
}

// A restored manager whose fired goals send platform hulls into `sent`.
struct RestoredGroups {
    GoalManager goals{GoalServices{}};
    ScoreManager score;
    std::set<int> sent;

    RestoredGroups()
    {
        goals.SetScoreManager(&score);
        // Set before Load is called; the tests rely on the service still being in place
        // afterwards.
        goals.Services().activateGroup = [this](MissionGroup& group) {
            GroupActivation to;
            to.scaledRandom = [](double) { return 0.0; };
            to.entity = [this](std::unique_ptr<ScenarioEntity> e) { sent.insert(e->hullId); };
            to.goal = [this](std::unique_ptr<ScenarioGoal> g) { AddMissionGoal(goals, score, *g); };
            group.Activate(to);
        };
    }
    void Fire(int id) { goals.FireGoal(*goals.FindGoal(id), 0, false, -1); }
};

TEST(GoalGroups, HeldGroupsComeBackFromASaveAndStillBringTheirMembersIn)
{
    GroupRun run;
    MemorySaveStream saved;
    ASSERT_TRUE(run.goals.Save(saved));

    RestoredGroups back;
    MemorySaveStream in(saved.Bytes());
    ASSERT_TRUE(back.goals.Load(in));
    EXPECT_EQ(back.goals.HeldGroupCount(), 2u) << "group 7 once for goals 1 and 2, group 8 inside it";
    MemorySaveStream again;
    ASSERT_TRUE(back.goals.Save(again));
    // Saving the restored manager must give the same bytes, which shows that loading kept what
    // Save writes.
    EXPECT_EQ(again.Bytes(), saved.Bytes());

    // Fires goal 2 first, the reverse of the test without a save, so the other holder is shown to
    // bring the group in after a load.
    back.Fire(2);
    EXPECT_EQ(back.sent, std::set<int>{70});
    ASSERT_NE(back.goals.FindGoal(4), nullptr) << "the goal inside the group came back with it";
    back.Fire(1);
    EXPECT_EQ(back.sent, std::set<int>{70}) << "goal 1 forgot the group goal 2 brought in";
    back.Fire(4);
    EXPECT_EQ(back.sent, (std::set<int>{70, 80}));
    EXPECT_EQ(back.goals.HeldGroupCount(), 0u);
}

TEST(GoalGroups, ACutOrBentGroupRecordIsRefusedWithNothingHeld)
{
    GroupRun run;
    MemorySaveStream saved;
    ASSERT_TRUE(run.goals.Save(saved));
    const std::vector<uint8_t>& bytes = saved.Bytes();
    // Tries the lengths 0, 7, 14 and so on, always short of the full size, so each load must fail.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        RestoredGroups back;
        MemorySaveStream in(bytes.data(), cut);
        EXPECT_FALSE(back.goals.Load(in)) << cut;
        EXPECT_EQ(back.goals.HeldGroupCount(), 0u) << cut;
    }
    // Any 16-bit word bent to 2 (a record flag that is neither 1 nor -1, a wrong marker, a
    // count): never a crash, and a refused load holds nothing.
    for (size_t at = 0; at + 1 < bytes.size(); ++at) {
        std::vector<uint8_t> bent = bytes;
        bent[at] = 2;
        bent[at + 1] = 0;
        RestoredGroups back;
        MemorySaveStream in(bent);
        // A bent word may still make a valid record, so a successful load is accepted and only a
        // refused one is checked.
        if (!back.goals.Load(in)) {
            EXPECT_EQ(back.goals.HeldGroupCount(), 0u) << at;
        }
    }
}

} // namespace
