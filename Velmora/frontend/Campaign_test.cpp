// Campaign files: words in any layout, unknown words skipped, the written form read back.
#include "Velmora/frontend/Campaign.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Velmora/frontend/PlayerLog.h"

TEST(CampaignFile, ReadsEntriesAroundUnknownWordsAndWritesThemBack)
{
    Campaign c;
    // The layout is uneven on purpose: line breaks, two blanks and a tab all separate words, and
    // "odd words" stands between two entries.
    c.Parse("[Name] Patrol\n[Scenario] Keldran.ms KeldranBrief\nodd words\n[Scenario]  Corran.ms\tCorranBrief\n[VictoryBrief] PatrolWon\n");
    EXPECT_EQ(c.name, "Patrol");
    ASSERT_EQ(c.scenarios.size(), 2u);
    EXPECT_EQ(c.scenarios[1].scenario, "Corran.ms");
    EXPECT_EQ(c.scenarios[1].brief, "CorranBrief");
    EXPECT_EQ(c.victoryBrief, "PatrolWon");
    Campaign back;
    back.Parse(c.Text());
    // Comparing the written forms covers the name, the missions with their order and briefs, and
    // the victory brief at once.
    EXPECT_EQ(back.Text(), c.Text());
    EXPECT_NE(c.Text().find("[VictoryBrief] PatrolWon\n"), std::string::npos);
}

TEST(CampaignFile, MissingFileLeavesItUnchanged)
{
    Campaign c;
    c.name = "Kept";
    EXPECT_FALSE(c.Read("no-such.cam"));
    EXPECT_EQ(c.name, "Kept");
}

TEST(CampaignFile, EndsInTheMiddleOfAnEntry)
{
    Campaign c;
    // The text stops after the mission file, so the entry is kept and its brief is empty.
    c.Parse("[Scenario] A.ms");
    ASSERT_EQ(c.scenarios.size(), 1u);
    EXPECT_EQ(c.scenarios[0].brief, "");
    // A second Parse on the same object: a tag with nothing behind it adds no entry, and the one
    // from before stays.
    c.Parse("[Scenario]");
    EXPECT_EQ(c.scenarios.size(), 1u);
}

TEST(CampaignFile, AMissionStartedPastTheFrontEndPlaysAsTheCampaignsPlayer)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora_campaignstart";
    // Clears what an interrupted earlier run may have left behind.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Campaign patrol;
    patrol.name = "Patrol";
    patrol.AddScenario("Keldran.ms", "KeldranBrief");
    patrol.AddScenario("Corran.ms", "CorranBrief");
    ASSERT_TRUE(patrol.Write((folder / "Patrol.cam").string()));
    Campaign unnamed;
    unnamed.AddScenario("Keldran.ms", "KeldranBrief");
    ASSERT_TRUE(unnamed.Write((folder / "Unnamed.cam").string()));

    // In turn: no comma, no number, text that is not a number or only begins as one, a negative
    // index, one past the last of two missions, a number too large for 32 bits, a path instead of
    // a bare name, a file that does not exist, an unnamed campaign and an empty file name.
    for (const char* bad : {"Patrol.cam", "Patrol.cam,", "Patrol.cam,x", "Patrol.cam,1x", "Patrol.cam,-1", "Patrol.cam,2",
                            "Patrol.cam,99999999999", "../Patrol.cam,0", "Missing.cam,0", "Unnamed.cam,0", ",0"}) {
        // Each case gets a fresh record, so any change found below comes from that call alone.
        PlayerLog log(folder.string());
        std::string why;
        EXPECT_EQ(StartCampaignMission(bad, folder.string(), log, &why), "") << bad;
        EXPECT_FALSE(why.empty()) << bad;
        EXPECT_EQ(log.gameMode, kGameModeSingle) << bad;
        EXPECT_TRUE(log.campaigns.empty()) << bad;
    }
    PlayerLog log(folder.string());
    // Spelled in lower case here and looked up as "Patrol" below, so the lookup has to ignore
    // case.
    log.SelectCampaign("patrol", -1); // a record that has played the campaign before
    log.FindCampaign("Patrol")->SelectMission(0);
    log.FindCampaign("Patrol")->Current()->SetGoalState(0, 3, true);
    // Hands the state with the achieved goal on to mission 1, which is the one started next.
    log.FindCampaign("Patrol")->CopyMissionState(1);
    std::string why;
    EXPECT_EQ(StartCampaignMission("Patrol.cam,1", folder.string(), log, &why), "Corran.ms") << why;
    EXPECT_EQ(log.gameMode, kGameModeCampaign);
    EXPECT_EQ(log.campaignFile, "Patrol.cam");
    EXPECT_EQ(log.campaignMission, 1);
    // Still one entry: the start must reuse the record's existing campaign and not add a second
    // under the other spelling.
    ASSERT_EQ(log.campaigns.size(), 1u);
    const CampaignProgress* progress = log.FindCampaign(log.campaignName);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->current, 1);
    bool achieved = false;
    // Current now means mission 1, so this reads the copied state; a start that reset the mission
    // would lose the goal.
    EXPECT_TRUE(log.FindCampaign("Patrol")->Current()->GetGoalState(0, 3, &achieved) && achieved)
        << "the mission starts from what the first one left";
    std::filesystem::remove_all(folder);
}
