// Fuzz target: arbitrary bytes as a goal's expression, compiled, filed and run on every event
// of a manager whose world has one platform.
#include <cstdint>
#include <string>

#include "Velmora/goals/GoalManager.h"
#include "stations/StationPublic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GoalServices services;
    services.now = [] { return 10.0; };
    services.entities = [](std::vector<GoalEntityView>& out) {
        GoalEntityView e;
        e.id = 2;
        out.push_back(e);
    };
    GoalManager manager(services);
    manager.Evaluator().SetStepLimit(100000);
    ScenarioGoal goal;
    goal.id = 1;
    goal.expression.Set(std::string(reinterpret_cast<const char*>(data), size));
    manager.AddGoal(goal);
    ScenarioGoal other;
    other.id = 2;
    other.goalType = 2;
    other.attachedTarget = 2;
    other.expression.Set("IF ( CompletedGoal -1 1 ) then GoalTriggered ENDIF");
    manager.AddGoal(other);
    manager.ResolvePrerequisites();
    _Action action{};
    action.code = 13704;
    manager.OnUserAction(action);
    manager.OnDetection(2);
    manager.OnCounterDetection(2, 3);
    manager.OnAttack(3, 2);
    manager.OnPlatformDamage(2, 3, 100);
    manager.CheckAreaAndTimeGoals();
    manager.OnEntityDestroyed(2);
    return 0;
}
