// A running mission goal: the goal as its mission gives it, its compiled expression, its
// sub-goals, and the tests of its trigger condition and time window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/goals/GoalExpression.h"

// What the area tests read of one platform, taken once per check.
struct GoalEntityView {
    int32_t id = 0;
    double x = 0, y = 0, z = 0;
    double knots = 0;
    double length = 0;    // the class value a submarine's depth is measured past
    int platformType = 0;
    int32_t side = -1;
    int32_t shipRecord = -1;  // database entity record number
    int32_t classRecord = -1; // class record number
    int32_t country = -1;
    bool highlighted = false; // destroyed or marked: not a candidate
};

class MissionGoal : public Goal {
public:
    MissionGoal() = default;
    ~MissionGoal() override = default;
    MissionGoal(const MissionGoal&) = delete;
    MissionGoal& operator=(const MissionGoal&) = delete;

    // Takes over the mission goal's data; it keeps no texts or items afterwards.
    void TakeOver(ScenarioGoal& from);
    // Compiles the expression text (nothing without one); a text that does not compile leaves
    // no script and a debug line.
    void CompileExpression(GoalExpression& evaluator);
    bool HasExpressionText() const { return !expression.Empty(); }
    // Whether a word of the expression's outer level is spelled exactly like goal function index.
    bool UsesBuiltin(int index) const;
    bool SubGoalsFired() const;
    // No window when both ends are 0; otherwise start <= timeOfDay <= end.
    bool InWindow(double timeOfDay) const;
    // The area conditions over the platforms; the first that passes becomes the trigger entity.
    bool CheckCondition(const std::vector<GoalEntityView>& entities);
    bool AreaScan(const std::vector<GoalEntityView>& entities);
    // Whether one platform meets the filters and limits around the centre (cx, cy).
    bool Qualifies(const GoalEntityView& e, double cx, double cy) const;

    Script* script = nullptr; // owned by the evaluator
    std::string compileError;
    std::vector<std::string> outerWords;
    std::vector<MissionGoal*> subGoals;
    uint8_t lists = 0; // the manager's event lists that hold it, one bit each
};

// Converts the goal's depth limits from feet: the platform's height in feet (negative below).
double GoalDepthFeet(const GoalEntityView& e);
