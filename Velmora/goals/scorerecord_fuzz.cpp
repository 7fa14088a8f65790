// Fuzz target: arbitrary bytes as a stored score record (read, written back, read again the
// same), as a goal record from a peer, and as the goal and score save sections.
#include <cstdint>
#include <cstdlib>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"
#include "simshared/motion/MemorySaveStream.h"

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
    // The same bytes as the two save sections.
    GoalManager loaded(GoalServices{});
    MemorySaveStream goalSection(data, size);
    if (loaded.Load(goalSection)) {
        loaded.CheckAreaAndTimeGoals();
        loaded.EvaluateCompletionGoals();
    }
    ScoreManager loadedScore;
    MemorySaveStream scoreSection(data, size);
    if (loadedScore.Load(scoreSection))
        loadedScore.BuildGoalsText(true, false);
    return 0;
}
