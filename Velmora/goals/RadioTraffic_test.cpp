// The radio traffic the radio room reads: the goal log's fired goals, their texts and show words,
// and a list that follows the game's goal manager from mission to mission.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/RadioTraffic.h"

namespace {

GoalServices QuietGoalServices(double* now)
{
    GoalServices s;
    s.now = [now] { return *now; };
    s.timeOfDay = [now] { return *now; };
    s.entities = [](std::vector<GoalEntityView>& out) { out.clear(); };
    s.ownShipId = [] { return 1; };
    s.gameMode = [] { return 1; };
    s.inSession = [] { return false; };
    s.isHost = [] { return false; };
    s.addMessageLine = [](const char*, uint32_t) {};
    s.playAudio = [](const char*) { return true; };
    return s;
}

MissionGoal& AddRadioGoal(GoalManager& m, int32_t id, int32_t messageType, const char* text)
{
    auto g = std::make_unique<ScenarioGoal>();
    g->id = id;
    g->goalType = 3;
    g->messageType = messageType;
    if (text)
        g->description.Set(text);
    return m.AddGoal(*g);
}

TEST(RadioTraffic, ListsTheGoalLogInFiringOrderWithItsShowWords)
{
    double now = 10;
    GoalManager manager(QuietGoalServices(&now));
    const GoalManager* source = &manager;
    RadioTraffic traffic([&source] { return source; });
    MissionGoal& convoy = AddRadioGoal(manager, 1, 0, "Convoy sails at dawn");
    MissionGoal& quiet = AddRadioGoal(manager, 2, 0, nullptr);
    MissionGoal& logged = AddRadioGoal(manager, 3, 1, "To the message log only");
    MissionGoal& recall = AddRadioGoal(manager, 4, 0, "Return to base");
    EXPECT_EQ(traffic.MessageCount(), 0);

    // Relayed firings: no completion walk fires the others out of this order.
    manager.FireGoal(recall, 0, true, -1);
    manager.FireGoal(logged, 0, true, -1);
    manager.FireGoal(quiet, 0, true, -1);
    manager.FireGoal(convoy, 0, true, -1);
    // The goal sent to the message log is no radio message; the one without a text is listed
    // but not shown.
    ASSERT_EQ(traffic.MessageCount(), 3);
    EXPECT_STREQ(traffic.MessageText(0), "Return to base");
    EXPECT_EQ(traffic.MessageValue(0), 14);
    EXPECT_EQ(traffic.MessageText(1), nullptr);
    EXPECT_EQ(traffic.MessageValue(1), 0);
    EXPECT_STREQ(traffic.MessageText(2), "Convoy sails at dawn");
    EXPECT_GT(traffic.MessageValue(2), 0);
    for (int32_t outside : {-1, 3, 1 << 30}) {
        EXPECT_EQ(traffic.MessageText(outside), nullptr) << outside;
        EXPECT_EQ(traffic.MessageValue(outside), 0) << outside;
    }

    // Another mission's manager: the list shrinks with it; none reads as empty.
    GoalManager next(QuietGoalServices(&now));
    source = &next;
    EXPECT_EQ(traffic.MessageCount(), 0);
    source = nullptr;
    EXPECT_EQ(traffic.MessageCount(), 0);
    EXPECT_EQ(traffic.MessageText(0), nullptr);
}

TEST(RadioTraffic, TheGameListReadsTheGameManager)
{
    double now = 0;
    RadioMessageList* traffic = GameRadioTraffic();
    ASSERT_NE(traffic, nullptr);
    EXPECT_EQ(traffic, GameRadioTraffic());
    DestroyGoalManager();
    EXPECT_EQ(traffic->MessageCount(), 0);
    GoalManager& m = CreateGoalManager(QuietGoalServices(&now));
    m.FireGoal(AddRadioGoal(m, 7, 0, "Weather report"), 0, false, -1);
    ASSERT_EQ(traffic->MessageCount(), 1);
    EXPECT_STREQ(traffic->MessageText(0), "Weather report");
    DestroyGoalManager();
    EXPECT_EQ(traffic->MessageCount(), 0);
}

} // namespace
