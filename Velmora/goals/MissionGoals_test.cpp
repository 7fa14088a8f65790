// The score and goals of a mission started in each game mode: only a campaign's carry the campaign's place.
#include <gtest/gtest.h>

#include <string>

#include "Velmora/goals/CampaignMemory.h"
#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/simclient/GameScenario.h"

namespace {

const std::string kCampaignTestMission = "VERSION 2\nOWNALLIANCE 0\nTOTALNUMSIDES 2\nNUMDRIVEABLES 1\nMONTH 6\nLATLONG 57 5\n";

struct CampaignCase {
    int32_t mode;
    bool campaign;
};

TEST(MissionGoals, CampaignModesCarryTheCampaignPlaceIntoTheScore)
{
    ScenarioManager manager{5};
    ASSERT_TRUE(manager.scenario->LoadFromMemory(kCampaignTestMission.data(), kCampaignTestMission.size(), "place.ms", false, false));
    int asked = 0;
    CampaignMissionState memory;
    memory.SetGoalState(0, 3, true);
    memory.SetGoalState(0, 4, false);
    SetCampaignPlaceSource([&asked, &memory] {
        ++asked;
        CampaignPlace place{1, 3, "Patrol"};
        place.memory = [&memory] { return &memory; };
        return place;
    });
    for (const CampaignCase c : {CampaignCase{0, false}, {1, false}, {2, true}, {5, true}, {6, false}, {8, false}}) {
        SCOPED_TRACE(c.mode);
        asked = 0;
        StartMissionGoals(*manager.scenario, nullptr, 7, c.mode);
        const ScoreManager* score = GetScoreManager();
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(asked, c.campaign ? 1 : 0);
        EXPECT_EQ(score->gameMode, c.mode);
        EXPECT_EQ(score->campaignMission, c.campaign ? 1 : -1);
        EXPECT_EQ(score->campaignCount, c.campaign ? 3 : -1);
        EXPECT_EQ(score->campaignName, c.campaign ? "Patrol" : "");
        const bool campaignLine = score->BuildGoalsText(false, false).find(">Patrol\n") != std::string::npos;
        EXPECT_EQ(campaignLine, c.campaign);
        // The goals read what the campaign remembers of its mission 0.
        ASSERT_NE(GetGoalManager(), nullptr);
        EXPECT_EQ(GetGoalManager()->CompletedGoal(0, 3), c.campaign);
        EXPECT_FALSE(GetGoalManager()->CompletedGoal(0, 4));
        StopMissionGoals();
    }
    SetCampaignPlaceSource(nullptr);
}

TEST(MissionGoals, ACampaignNameLongerThanTheRecordFieldIsCut)
{
    ScenarioManager manager{5};
    ASSERT_TRUE(manager.scenario->LoadFromMemory(kCampaignTestMission.data(), kCampaignTestMission.size(), "place.ms", false, false));
    SetCampaignPlaceSource([] { return CampaignPlace{0, 1, std::string(300, 'c')}; });
    StartMissionGoals(*manager.scenario, nullptr, 7, 2);
    ASSERT_NE(GetScoreManager(), nullptr);
    EXPECT_EQ(GetScoreManager()->campaignName, std::string(255, 'c'));
    StopMissionGoals();
    SetCampaignPlaceSource(nullptr);
}

} // namespace
