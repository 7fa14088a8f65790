// The debrief's pieces that take outside input: goal links, key repeats and goal messages.
#include <gtest/gtest.h>

#include "Velmora/debrief/DebriefScreen.h"
#include "Velmora/goals/ScoreManager.h"

namespace {

TEST(DebriefLinks, OnlyADecimalThatFitsIsAGoalId)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t id;
    } cases[] = {
        {"3", true, 3},          {"-1", true, -1},       {"+12", true, 12},       {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"", false, 0},     {"-", false, 0},
        {"3a", false, 0},        {" 3", false, 0},       {"0x10", false, 0},      {"99999999999999999999", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        int32_t id = 77;
        EXPECT_EQ(ParseGoalLinkId(c.text, &id), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(id, c.ok ? c.id : 77) << (c.text ? c.text : "null");
    }
}

TEST(DebriefLinks, AGoalShowsTheTextOfItsOutcome)
{
    ScoreManager score;
    GoalResult done;
    done.goalId = 1;
    std::snprintf(done.name, sizeof done.name, "Find the K7V");
    done.achieved = true;
    done.successText = "Held";
    done.failureText = "Lost";
    score.AddGoalResult(done);
    GoalResult open = done;
    open.goalId = 2;
    open.achieved = false;
    score.AddGoalResult(open);
    std::string caption;
    EXPECT_EQ(GoalLinkMessage(score, 1, &caption), "Held");
    EXPECT_EQ(caption, "Find the K7V");
    EXPECT_EQ(GoalLinkMessage(score, 2, &caption), "Lost");
    EXPECT_EQ(GoalLinkMessage(score, 3, &caption), "");
}

TEST(DebriefKeys, EnterCountsOnlyWhenTheKeyWentDown)
{
    EXPECT_FALSE(IsKeyRepeat(0x001C0001));
    EXPECT_TRUE(IsKeyRepeat(0x401C0001));
}

} // namespace
