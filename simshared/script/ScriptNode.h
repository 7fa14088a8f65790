// The element every compiled script is made of: a named node with an 8-byte value that runs over
// the value stack. A declared variable, a number constant and a string literal are plain nodes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "simshared/script/ScriptStack.h"

class ScriptNode;
struct ScriptUnit;
struct ScriptInstr;

// The code of the scope being run: its nodes, its jump cache (for a position, where skipping the
// node there ends; 0 = not yet known), the node count, and what runs in one go from a position
// (0 = nothing, else 1 + its index in units, whose instructions are in instrs; see ScriptProgram.h).
// A run node by node has no units.
struct ScriptCode {
    ScriptNode* const* nodes = nullptr;
    uint32_t* jumpCache = nullptr;
    size_t count = 0;
    const uint32_t* unitAt = nullptr;
    const ScriptUnit* units = nullptr;
    const ScriptInstr* instrs = nullptr;
};

// The state of one run that every node sees.
struct ScriptRun {
    ScriptRunContext& context;
    ScriptStack& stack;
    int depth = 0;           // nesting of Execute and Skip calls
    uint64_t stepsLeft = 0;  // nodes that may still run before the run is stopped
    bool nodeByNode = false; // every node runs on its own (the reference the units are held to)
};

class ScriptNode {
public:
    ScriptNode(std::string_view name, double value = 0.0) : m_name(name), m_value(value) {}
    virtual ~ScriptNode() = default;
    ScriptNode(const ScriptNode&) = delete;
    ScriptNode& operator=(const ScriptNode&) = delete;

    // pos is this node's own position; the answer is the position past everything it used.
    // A plain node pushes its value.
    virtual size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run);
    virtual size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run);

    const std::string& Name() const { return m_name; }
    double Value() const { return m_value; }
    void SetValue(double value) { m_value = value; }

    // Nodes that only push their value (variables, numbers, strings) run without a virtual call;
    // marked when a code array takes them.
    bool PushesOnly() const { return m_pushesOnly; }
    void MarkPushesOnly() { m_pushesOnly = true; }

private:
    std::string m_name;
    double m_value;
    bool m_pushesOnly = false;
};

// A number literal of the source.
class ScriptConstant : public ScriptNode {
public:
    explicit ScriptConstant(double value) : ScriptNode("_CONSTANT_", value) {}
};

// A string literal of the source: named by its text; its value is its own string table entry.
class ScriptString : public ScriptNode {
public:
    ScriptString(std::string_view text, uint32_t index) : ScriptNode(text, ScriptIndexToValue(index)) {}
};

// Bounds that keep a hostile script from exhausting the native stack or the thread.
constexpr int kScriptMaxRunDepth = 1000;

// Stops the run for the nesting bound or the step budget, whichever ExecuteAt found exceeded,
// and answers the end of the code.
size_t ScriptExecuteRefused(const ScriptCode& code, size_t pos, ScriptRun& run);

// Runs or skips the node at pos (nothing when pos is past the code) and answers the position
// after it; positions travel as values so that they stay in registers. Skipping goes through the
// jump cache and fills it. Both stop the run when the nesting bound or step budget is exceeded.
// Running is inline: it is the step of every node of every doctrine run.
inline size_t ScriptExecuteAt(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    if (pos >= code.count)
        return pos;
    if (run.depth >= kScriptMaxRunDepth || run.stepsLeft == 0)
        return ScriptExecuteRefused(code, pos, run);
    ScriptNode* node = code.nodes[pos];
    --run.stepsLeft;
    if (node->PushesOnly()) {
        run.stack.Push(node->Value());
        return pos + 1;
    }
    ++run.depth;
    pos = node->Execute(code, pos, run);
    --run.depth;
    return pos;
}
size_t ScriptSkipAt(const ScriptCode& code, size_t pos, ScriptRun& run);
