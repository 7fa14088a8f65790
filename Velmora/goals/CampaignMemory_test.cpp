// A campaign mission and the campaign's memory: platforms of the player's side and key players
// destroyed earlier stay out with their goals, everything that takes part is remembered.
#include "Velmora/goals/CampaignMemory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/simclient/GameScenario.h"

namespace {

TEST(CampaignMemory, PlatformsOfThePlayersSideAndKeyPlayersAreCheckedAndRemembered)
{
    enum Remembered { kNothing, kAlive, kDead };
    struct Case {
        int32_t alliance, keyPlayer;
        Remembered remembered;
        bool kept;
        Remembered after;
    } const cases[] = {
        {0, 0, kNothing, true, kAlive}, // the player's side
        {0, 0, kAlive, true, kAlive},
        {0, 0, kDead, false, kDead},
        {1, 1, kNothing, true, kAlive}, // a key player of another side
        {1, 1, kDead, false, kDead},
        {1, 0, kNothing, true, kNothing}, // neither: not the campaign's business
        {1, 0, kDead, true, kDead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.alliance << " key " << c.keyPlayer << " remembered " << c.remembered);
        CampaignMissionState memory;
        if (c.remembered != kNothing)
            memory.SetKeyPlayerState(130, c.remembered == kAlive);
        ScenarioEntity e;
        e.entityRecord = 130;
        e.hullId = 3;
        e.alliance = c.alliance;
        e.keyPlayer = c.keyPlayer;
        EXPECT_EQ(CampaignKeepsPlatform(&memory, e, 0), c.kept);
        bool alive = false;
        EXPECT_EQ(memory.GetKeyPlayerState(130, &alive), c.after != kNothing);
        EXPECT_EQ(alive, c.after == kAlive);
        EXPECT_FALSE(memory.GetKeyPlayerState(3, &alive)) << "remembered by Entity record, not hull id";
        EXPECT_TRUE(CampaignKeepsPlatform(nullptr, e, 0)) << "no campaign";
    }
}

TEST(CampaignMemory, AGoalIsRememberedNotAchievedUnlessAnOutcomeIsRemembered)
{
    CampaignMissionState memory;
    memory.SetGoalState(1, 4, true);
    RegisterCampaignGoal(&memory, 1, 4);
    RegisterCampaignGoal(&memory, 1, 5);
    RegisterCampaignGoal(&memory, 1, 5);
    RegisterCampaignGoal(nullptr, 1, 6);
    bool achieved = false;
    EXPECT_TRUE(memory.GetGoalState(1, 4, &achieved) && achieved);
    EXPECT_TRUE(memory.GetGoalState(1, 5, &achieved));
    EXPECT_FALSE(achieved);
    EXPECT_FALSE(memory.GetGoalState(0, 5, &achieved)) << "one mission's goal is not another's";
    EXPECT_EQ(memory.goals.size(), 2u);
}

std::string Platform(int hull, int record, int alliance, bool key, bool driveable, int group = -1)
{
    return "ENTITY " + std::to_string(record) + " SUBENTITY\nHULLID " + std::to_string(hull) + "\nALLIANCE " +
           std::to_string(alliance) + "\nPOS 1000 2000 0\nPROB 100\n" + (key ? "KEYPLAYER 1\n" : "") +
           (driveable ? "DRIVEABLE 1\n" : "") + (group >= 0 ? "GROUP " + std::to_string(group) + "\n" : "") + "END\n\n";
}

std::string AttachedGoal(int id, const std::string& lines)
{
    return "GOAL @57.2,4.5 0.000000\nBEGIN\nGOALNAME \"Goal " + std::to_string(id) + "\"\nGOALID " + std::to_string(id) +
           "\nPARENTGOALID -1\nGOALTYPE 3\n" + lines + "BEGINTEXT\nText.\nENDTEXT\n";
}

// Hull 2 (own side, drivable, ahead of the player's hull 1) and key player hull 3 were destroyed
// earlier; hull 4 was too but is neither; hull 5 is a key player the campaign has not met. Goal 1
// is attached to hull 3, goal 2 targets hull 2, goal 3 is attached to hull 4, goal 4 to nothing.
// Group 7 (brought in by goal 9) holds key player hull 6, destroyed earlier, key player hull 8 and goal 10.
const std::string kCampaignMission =
    std::string("VERSION 2\nOWNALLIANCE 0\nTOTALNUMSIDES 2\nNUMDRIVEABLES 2\nMONTH 6\nLATLONG 57 5\n") +
    "GROUP \"Relief\" 7 100 2 2 -2 0\n" + Platform(2, 140, 0, false, true) + Platform(1, 100, 0, false, true) +
    Platform(3, 130, 1, true, false) + Platform(4, 131, 1, false, false) + Platform(5, 132, 1, true, false) +
    Platform(6, 133, 1, true, false, 7) + Platform(8, 134, 1, true, false, 7) + AttachedGoal(1, "ATTACHEDOBJ 3\n") +
    AttachedGoal(2, "ATTACHEDTARGETOBJ 2\n") + AttachedGoal(3, "ATTACHEDOBJ 4\n") + AttachedGoal(4, "") +
    AttachedGoal(9, "ACTION 1\nCREATEGROUP 7\n") + AttachedGoal(10, "GROUP 7\n");

struct CampaignRun {
    ScenarioManager manager{5};
    CampaignMissionState memory;

    CampaignRun()
    {
        EXPECT_TRUE(manager.scenario->LoadFromMemory(kCampaignMission.data(), kCampaignMission.size(), "campaign.ms", false, false))
            << manager.scenario->lastError;
        manager.SelectPlayerEntity(1);
        for (int32_t record : {140, 130, 131, 133})
            memory.SetKeyPlayerState(record, false);
        memory.SetGoalState(0, 1, true); // an earlier mission's goal of the same id
    }
    std::set<int32_t> Hulls() const
    {
        std::set<int32_t> hulls;
        for (const auto& e : manager.scenario->entities)
            hulls.insert(e->hullId);
        return hulls;
    }
    std::set<int32_t> Goals() const
    {
        std::set<int32_t> ids;
        for (const auto& g : manager.scenario->goals)
            ids.insert(g->id);
        return ids;
    }
    bool Alive(int32_t record, bool* alive) const { return memory.GetKeyPlayerState(record, alive); }
    // The game's campaign is on its mission 1 of 2 and remembers this run's memory.
    void BeTheCampaignsPlace()
    {
        SetCampaignPlaceSource([this] {
            CampaignPlace place{1, 2, "Patrol"};
            place.memory = [this] { return &memory; };
            return place;
        });
    }
};

TEST(CampaignMemory, PlatformsDestroyedEarlierLeaveTheMissionWithTheirGoals)
{
    CampaignRun run;
    ASSERT_EQ(run.manager.GetEntityToControl()->hullId, 1);
    ApplyCampaignPlatformChecks(run.manager, &run.memory);
    EXPECT_EQ(run.Hulls(), (std::set<int32_t>{1, 4, 5}));
    EXPECT_EQ(run.Goals(), (std::set<int32_t>{3, 4, 9}));
    ASSERT_NE(run.manager.GetEntityToControl(), nullptr);
    EXPECT_EQ(run.manager.GetEntityToControl()->hullId, 1) << "the player's place follows the shorter list";
    EXPECT_EQ(run.manager.scenario->drivable.size(), 1u);
    bool alive = false;
    EXPECT_TRUE(run.Alive(100, &alive) && alive) << "the player's own platform";
    EXPECT_TRUE(run.Alive(132, &alive) && alive) << "a key player met for the first time";
    EXPECT_FALSE(run.Alive(134, &alive)) << "a group not in play is not met";

    CampaignRun none;
    ApplyCampaignPlatformChecks(none.manager, nullptr);
    EXPECT_EQ(none.Hulls(), (std::set<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(none.Goals(), (std::set<int32_t>{1, 2, 3, 4, 9}));
}

TEST(CampaignMemory, ACampaignMissionsGoalsAndGroupsReadAndRecordTheMemory)
{
    CampaignRun run;
    run.BeTheCampaignsPlace();
    ApplyCampaignChecks(run.manager, 2);
    StartMissionGoals(*run.manager.scenario, nullptr, 1, 2);
    GoalManager* goals = GetGoalManager();
    ASSERT_NE(goals, nullptr);
    for (int32_t id : {3, 4, 9}) {
        bool achieved = true;
        EXPECT_TRUE(run.memory.GetGoalState(1, id, &achieved)) << id;
        EXPECT_FALSE(achieved) << id;
        EXPECT_NE(goals->FindGoal(id), nullptr) << id;
    }
    for (int32_t id : {1, 2})
        EXPECT_EQ(goals->FindGoal(id), nullptr) << "attached to a platform destroyed earlier: " << id;
    bool alive = false;
    EXPECT_FALSE(run.memory.GetGoalState(1, 10, &alive)) << "its group is not in play yet";
    // Goal 9 brings group 7 in: its goal is remembered, its key player met for the first time too;
    // hull 6, destroyed earlier, is not sent (without a database nothing is, so the memory tells).
    goals->FireGoal(*goals->FindGoal(9), 0, false, -1);
    EXPECT_TRUE(run.memory.GetGoalState(1, 10, &alive));
    EXPECT_NE(goals->FindGoal(10), nullptr);
    EXPECT_TRUE(run.Alive(134, &alive) && alive);
    EXPECT_TRUE(run.Alive(133, &alive));
    EXPECT_FALSE(alive);
    StopMissionGoals();
    SetCampaignPlaceSource(nullptr);

    // Outside a campaign game mode nothing is checked or recorded.
    CampaignRun single;
    single.BeTheCampaignsPlace();
    ApplyCampaignChecks(single.manager, 1);
    StartMissionGoals(*single.manager.scenario, nullptr, 1, 1);
    EXPECT_EQ(single.Hulls(), (std::set<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_NE(GetGoalManager()->FindGoal(1), nullptr);
    EXPECT_FALSE(single.memory.GetGoalState(1, 4, &alive));
    StopMissionGoals();
    SetCampaignPlaceSource(nullptr);
}

} // namespace
