// goalexpr FILE: compiles the goal expression in FILE as the goal manager does and prints
// "compiled NODES" and "lists NAME..." (the event lists its words file it in: user-action,
// completion, detection, attack), status 0; a text that does not compile prints
// "error LINE:COLUMN MESSAGE", status 1, as does a file that cannot be read; a wrong command
// line, status 2.
#include <cstdio>
#include <string>
#include <vector>

#include "Velmora/goals/GoalManager.h"
#include "platform/FileIO.h"
#include "platform/Text.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: goalexpr FILE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    // A goal text is a few lines; the interpreter refuses more than 16 MiB anyway.
    if (!platform::ReadWholeFile(argv[1], bytes, size_t(16) << 20)) {
        std::fprintf(stderr, "goalexpr: cannot read %s: not a readable regular file of at most 16 MiB\n",
                     platform::PrintableName(argv[1]).c_str());
        return 1;
    }
    ScenarioGoal source;
    source.id = 1;
    CopyToField(source.name, "goalexpr");
    source.goalType = 5; // filed by its words alone
    source.expression.Set(std::string(bytes.begin(), bytes.end()));
    GoalManager manager(GoalServices{});
    MissionGoal& goal = manager.AddGoal(source);
    if (!goal.script) {
        GoalCompileResult r = manager.Evaluator().Compile("goalexpr", std::string(goal.expression.View()).c_str());
        // The message may quote the text's own words: control bytes stay off the terminal.
        std::printf("error %d:%d %s\n", r.line, r.column, platform::PrintableName(r.error).c_str());
        return 1;
    }
    std::printf("compiled %zu\n", goal.script->NodeCount());
    std::string lists;
    const struct {
        GoalManager::List list;
        const char* name;
    } names[] = {{GoalManager::kUserAction, "user-action"},
                 {GoalManager::kCompletion, "completion"},
                 {GoalManager::kDetection, "detection"},
                 {GoalManager::kAttack, "attack"}};
    for (const auto& n : names)
        if (goal.lists & 1u << n.list)
            lists += std::string(" ") + n.name;
    std::printf("lists%s\n", lists.c_str());
    return 0;
}
