// The goal language: the shared script interpreter with the goal words (who was detected, what
// the player did, which goals fired), what an evaluation knows of its event, and the vocabulary
// that the goal statement editor offers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simshared/script/ScriptInterpreter.h"

struct _Action;
class GoalManager;
class MissionGoal;

// What one evaluation knows about the event that caused it.
struct GoalEventContext : ScriptRunContext {
    int32_t reserved = 0;
    const _Action* userAction = nullptr;
    MissionGoal* goal = nullptr;
    GoalManager* manager = nullptr;
    int32_t firstId = -1;
    int32_t secondId = -1;
    int32_t attackerId = -1;
    int32_t targetId = -1;
    int32_t subject = -1; // the entity credited with the goal
};

// A goal text compiled: the script (null when it does not compile), where it failed, and the
// words of its outer level as they are spelled in the text (filing compares them exactly).
struct GoalCompileResult {
    Script* script = nullptr;
    std::string error;
    int line = 0, column = 0;
    std::vector<std::string> outerWords;
    size_t nodes = 0;
};

class GoalExpression : public ScriptInterpreter {
public:
    GoalExpression();
    // Compiles a goal's text. Besides the interpreter's own checks, every "(", "{" and IF must be
    // closed in order: a goal whose IF never ends would otherwise run its statement unguarded.
    GoalCompileResult Compile(const char* name, const char* text);
};

// The vocabulary.
int GetGoalFunctionCount();
const char* GetGoalFunctionName(int index); // null outside 0..11
int GetGoalStatementCount();
const char* GetGoalStatementName(int index);
bool IsGoalFunctionName(const char* word);
bool IsGoalStatementName(const char* word);
bool IsGoalOperator(const char* word);
bool IsGoalConnective(const char* word);

struct UserActionName {
    const char* name;
    int32_t code;
};
// With a null scope the 121 user-action names and their codes; with any other scope none.
const UserActionName* GetUserActionNames(const void* scope, int* count);
bool IsUserActionName(const char* word, const void* scope);
// The code of a user-action name, -1 for one not in the table (names compare exactly).
int32_t UserActionCode(const char* name);

// Goal function indices, in the vocabulary's order.
enum GoalFunction : int {
    kGoalUserAction = 0,
    kGoalCompletedGoal,
    kGoalPlatformDamage,
    kGoalCounterDetect,
    kGoalAttack,
    kGoalLaunchedSeals,
    kGoalLaunchedDSRV,
    kGoalLaunchedUUV,
    kGoalUserOrder,
    kGoalDetect,
    kGoalTimeSinceGoalTriggered,
    kGoalIsDetectionHeldNow,
    kGoalFunctionCount
};
