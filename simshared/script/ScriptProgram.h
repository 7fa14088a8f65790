// The compact form a scope's code is compiled into before its first run: for statements made of
// core words (values, operators, assignments, groups, blocks, if/then/else chains) a short
// instruction list that works on the value stack as the nodes would, and for statements that call
// one word with such arguments the call itself. What runs in one go from a position is a unit.
//
// A unit runs in one go only when nothing can stop it half-way: the stop value is 0, the step
// budget covers its longest path, no node of it can reach the nesting bound and the stack has room
// for its highest and values for its lowest point. It then stores, counts and leaves on the stack
// exactly what its nodes would one by one. Otherwise its nodes run one by one, which faults where
// it must.
#pragma once
#include <cstdint>
#include <vector>

#include "simshared/script/ScriptNode.h"
#include "simshared/script/ScriptWords.h"

class ScriptScope;

struct ScriptInstr {
    enum Code : uint8_t {
        kPush,          // a
        kApply,         // [L, R] -> [L op R]
        kApply2,        // pushes a op b
        kAssign,        // a = a aop b
        kAssign2,       // a = a aop (b op c)
        kStore,         // pops into a
        kNot,
        kIf,
        kElseIf,
        kThen,
        kElse,
        kEndIf,
        kIfThenBranch,  // "if" and "then" on a condition already pushed, then kBranch
        kElseBranch,    // "else", then kBranch
        kBranch,        // to target when the top value is 0 (it stays)
        kJump,          // to target
        kSkip,          // fills the jump cache of a skipped node the first time
        kTestExit,      // pops the loop condition; leaves the loop when it is 0
        kTest2Exit,     // leaves the loop when a op b is 0
        kEnd,
    };
    Code code = kEnd;
    ScriptOp op = ScriptOp::kNone;  // of a and b (kApply: of the two top values)
    ScriptOp aop = ScriptOp::kNone; // of the assignment
    int8_t low = 0;   // lowest stack height during it, relative to before
    int8_t high = 0;  // highest
    int8_t net = 0;   // after it
    uint16_t steps = 0; // nodes it stands for
    uint32_t target = 0; // kBranch, kJump: instruction index; kSkip: position
    uint32_t depth = 0;  // kSkip: nesting the skip starts at, relative to the unit's start
    ScriptNode* a = nullptr;
    ScriptNode* b = nullptr;
    ScriptNode* c = nullptr;
    ScriptScope* scope = nullptr; // kSkip: whose code the position is in
};

struct ScriptUnit {
    enum Kind : uint8_t {
        kChunk,      // statements of core words
        kCall,       // "W args" or "B W args": a word (under a one-argument word) with core arguments
        kAssignCall, // "T AOP W args"
        kWhile,      // "while C B" of core words: one iteration runs in one go
    };
    Kind kind = kChunk;
    uint32_t end = 0;    // the position past it
    uint32_t first = 0;  // its instructions start here and end at a kEnd
    uint64_t steps = 0;  // nodes on its longest path (a loop: of one iteration)
    uint32_t need = 0;   // the deepest nesting a node of it is checked at, relative to its start
    int32_t low = 0;     // lowest and highest stack heights, relative to its start
    int32_t high = 0;
    ScriptNode* word = nullptr;  // kCall, kAssignCall: the word called
    ScriptNode* outer = nullptr; // kCall: the one-argument word over it, or null
    ScriptNode* assign = nullptr; // kAssignCall: the assignment word; the target is just before it
    ScriptNode* target = nullptr;
};

// The units of one scope's code, and where each position's unit is (0 = none, else 1 + index).
struct ScriptUnits {
    std::vector<uint32_t> at;
    std::vector<ScriptUnit> units;
    std::vector<ScriptInstr> instrs;
};

// Compiles the units of a scope's code (its statements, and those inside its groups).
void ScriptCompileUnits(ScriptScope& scope, ScriptUnits& out);

// The unit at pos, or null.
inline const ScriptUnit* ScriptUnitAt(const ScriptCode& code, size_t pos)
{
    if (!code.unitAt || pos >= code.count || !code.unitAt[pos])
        return nullptr;
    return &code.units[code.unitAt[pos] - 1];
}

// Whether every node of the unit may run now, its first at the run's present depth.
inline bool ScriptUnitFits(const ScriptUnit& unit, const ScriptRun& run)
{
    const int count = run.stack.Count();
    return run.context.stop == 0 && run.stepsLeft >= unit.steps && run.depth + unit.need < kScriptMaxRunDepth &&
           count + unit.low >= 0 && count + unit.high <= ScriptStack::kSlots;
}

// Runs a unit's instructions (the caller has checked that it fits) and counts its steps. A loop's
// iteration answers false when the condition ended the loop.
bool ScriptRunInstrs(const ScriptInstr* first, ScriptRun& run);

// Runs the unit found at pos when it fits, else the statement node by node; answers the position
// after what ran.
size_t ScriptRunUnit(const ScriptCode& code, const ScriptUnit& unit, size_t pos, ScriptRun& run);
