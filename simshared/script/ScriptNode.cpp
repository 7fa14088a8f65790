// Plain nodes and the guarded steps through a scope's code.
#include "simshared/script/ScriptNode.h"

size_t ScriptNode::Execute(const ScriptCode&, size_t pos, ScriptRun& run)
{
    run.stack.Push(m_value);
    return pos + 1;
}

size_t ScriptNode::Skip(const ScriptCode&, size_t pos, ScriptRun&)
{
    return pos + 1;
}

size_t ScriptExecuteRefused(const ScriptCode& code, size_t, ScriptRun& run)
{
    run.stack.Fault(run.depth >= kScriptMaxRunDepth ? "nesting too deep" : "too many steps in one run");
    return code.count;
}

size_t ScriptSkipAt(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    if (pos >= code.count)
        return pos;
    if (uint32_t end = code.jumpCache[pos])
        return end;
    // One level of nesting while the node skips what it owns; past the bound the run stops.
    if (run.depth >= kScriptMaxRunDepth) {
        run.stack.Fault("nesting too deep");
        return code.count;
    }
    ++run.depth;
    const size_t start = pos;
    pos = code.nodes[pos]->Skip(code, pos, run);
    --run.depth;
    // A skip cut short by a fault is not the true end: never remember it.
    if (!run.stack.Faulted() && pos > start && pos <= code.count)
        code.jumpCache[start] = static_cast<uint32_t>(pos);
    return pos;
}
