// Plain nodes and the guarded steps through a scope's code.
#include "simshared/script/ScriptNode.h"

void ScriptNode::Execute(const ScriptCode&, size_t& pos, ScriptRun& run)
{
    ++pos;
    run.stack.Push(m_value);
}

void ScriptNode::Skip(const ScriptCode&, size_t& pos, ScriptRun&)
{
    ++pos;
}

namespace {

// Counts one level of nesting for as long as it lives. Past the bound it stops the run at once
// and leaves the position at the end of the code.
class DepthGuard {
public:
    DepthGuard(ScriptRun& run, const ScriptCode& code, size_t& pos) : m_run(run)
    {
        if (++m_run.depth > kScriptMaxRunDepth) {
            m_run.stack.Fault("nesting too deep");
            pos = code.count;
            m_refused = true;
        }
    }
    ~DepthGuard() { --m_run.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool Refused() const { return m_refused; }

private:
    ScriptRun& m_run;
    bool m_refused = false;
};

} // namespace

void ScriptExecuteRefused(const ScriptCode& code, size_t& pos, ScriptRun& run)
{
    run.stack.Fault(run.depth >= kScriptMaxRunDepth ? "nesting too deep" : "too many steps in one run");
    pos = code.count;
}

void ScriptSkipAt(const ScriptCode& code, size_t& pos, ScriptRun& run)
{
    if (pos >= code.count)
        return;
    if (uint32_t end = code.jumpCache[pos]) {
        pos = end;
        return;
    }
    DepthGuard guard(run, code, pos);
    if (guard.Refused())
        return;
    size_t start = pos;
    code.nodes[pos]->Skip(code, pos, run);
    // A skip cut short by a fault is not the true end: never remember it.
    if (!run.stack.Faulted() && pos > start && pos <= code.count)
        code.jumpCache[start] = static_cast<uint32_t>(pos);
}
