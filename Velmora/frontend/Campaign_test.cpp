// Campaign files: words in any layout, unknown words skipped, the written form read back.
#include "Velmora/frontend/Campaign.h"

#include <gtest/gtest.h>

TEST(CampaignFile, ReadsEntriesAroundUnknownWordsAndWritesThemBack)
{
    Campaign c;
    c.Parse("[Name] Patrol\n[Scenario] Keldran.ms KeldranBrief\nodd words\n[Scenario]  Corran.ms\tCorranBrief\n[VictoryBrief] PatrolWon\n");
    EXPECT_EQ(c.name, "Patrol");
    ASSERT_EQ(c.scenarios.size(), 2u);
    EXPECT_EQ(c.scenarios[1].scenario, "Corran.ms");
    EXPECT_EQ(c.scenarios[1].brief, "CorranBrief");
    EXPECT_EQ(c.victoryBrief, "PatrolWon");
    Campaign back;
    back.Parse(c.Text());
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
    c.Parse("[Scenario] A.ms");
    ASSERT_EQ(c.scenarios.size(), 1u);
    EXPECT_EQ(c.scenarios[0].brief, "");
    c.Parse("[Scenario]");
    EXPECT_EQ(c.scenarios.size(), 1u);
}
