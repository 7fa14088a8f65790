// The element every compiled script is made of: a named node with an 8-byte value that runs over
// the value stack. A declared variable, a number constant and a string literal are plain nodes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "simshared/script/ScriptStack.h"

class ScriptNode;

// The code of the scope being run: its nodes, its jump cache (for a position, where skipping the
// node there ends; 0 = not yet known) and the node count.
struct ScriptCode {
    ScriptNode* const* nodes = nullptr;
    uint32_t* jumpCache = nullptr;
    size_t count = 0;
};

// The state of one run that every node sees.
struct ScriptRun {
    ScriptRunContext& context;
    ScriptStack& stack;
    int depth = 0;           // nesting of Execute and Skip calls
    uint64_t stepsLeft = 0;  // nodes that may still run before the run is stopped
};

class ScriptNode {
public:
    ScriptNode(std::string_view name, double value = 0.0) : m_name(name), m_value(value) {}
    virtual ~ScriptNode() = default;
    ScriptNode(const ScriptNode&) = delete;
    ScriptNode& operator=(const ScriptNode&) = delete;

    // On entry pos is this node's own position; on return it is past everything the node used.
    // A plain node pushes its value.
    virtual void Execute(const ScriptCode& code, size_t& pos, ScriptRun& run);
    virtual void Skip(const ScriptCode& code, size_t& pos, ScriptRun& run);

    const std::string& Name() const { return m_name; }
    double Value() const { return m_value; }
    void SetValue(double value) { m_value = value; }

    // True for the kinds that only push their value (variables, numbers, strings): the code
    // array marks them when it takes them, and they then run without a virtual call.
    bool PushesOnly() const { return m_pushesOnly; }
    void MarkPushesOnly(bool pushesOnly) { m_pushesOnly = pushesOnly; }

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
// and leaves pos at the end of the code.
void ScriptExecuteRefused(const ScriptCode& code, size_t& pos, ScriptRun& run);

// Runs or skips the node at pos (nothing when pos is past the code). Skipping goes through the
// jump cache and fills it. Both stop the run when the nesting bound or step budget is exceeded.
// Running is inline: it is the step of every node of every doctrine run.
inline void ScriptExecuteAt(const ScriptCode& code, size_t& pos, ScriptRun& run)
{
    if (pos >= code.count)
        return;
    if (run.depth >= kScriptMaxRunDepth || run.stepsLeft == 0) {
        ScriptExecuteRefused(code, pos, run);
        return;
    }
    ScriptNode* node = code.nodes[pos];
    --run.stepsLeft;
    if (node->PushesOnly()) {
        ++pos;
        run.stack.Push(node->Value());
        return;
    }
    ++run.depth;
    node->Execute(code, pos, run);
    --run.depth;
}
void ScriptSkipAt(const ScriptCode& code, size_t& pos, ScriptRun& run);
