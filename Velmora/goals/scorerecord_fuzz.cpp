// Fuzz target: arbitrary bytes as a stored score record (read, written back, read again the
// same) and as a goal record from a peer.
#include <cstdint>
#include <cstdlib>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScoreManager score;
    if (ReadScoreRecord(score, data, size)) {
        const std::vector<uint8_t> again = WriteScoreRecord(score);
        ScoreManager back;
        if (!ReadScoreRecord(back, again.data(), again.size()) || WriteScoreRecord(back) != again)
            std::abort();
        score.BuildGoalsText(true, false);
    }
    GoalManager goals(GoalServices{});
    ScenarioGoal goal;
    goal.id = 1;
    goals.AddGoal(goal);
    goals.ApplyGoalRecord(data, size);
    return 0;
}
