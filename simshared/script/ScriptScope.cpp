// Scopes: symbol lookup, the code array, and running a scope's code.
#include "simshared/script/ScriptScope.h"

#include <algorithm>
#include <typeinfo>

#include "platform/Paths.h"
#include "simshared/script/ScriptInterpreter.h"
#include "simshared/script/ScriptProgram.h"
#include "simshared/script/ScriptWords.h"

// Holds the code and symbols of a scope and runs them. While compiling, AddSymbol and AddNode fill
// the arrays and FindSymbol resolves names from the inner scope outwards. Run starts a whole run
// with its own stack, while Execute runs a nested scope inside a run already going, on the same
// stack; both go through RunCode, which prepares the units when needed and steps through the
// statements until the code or the run ends.
size_t ScriptScope::Execute(const ScriptCode&, size_t pos, ScriptRun& run)
{
    RunCode(run);
    return pos + 1;
}

void ScriptScope::RunCode(ScriptRun& run)
{
    ScriptCode code{m_code.data(), m_jumpCache.data(), m_code.size()};
    if (!run.nodeByNode) {
        // The code is complete once compiled; the first run finds what may run in one go.
        if (m_units.at.size() != m_code.size())
            ScriptCompileUnits(*this, m_units);
        code.unitAt = m_units.at.data();
        code.units = m_units.units.data();
        code.instrs = m_units.instrs.data();
    }
    size_t pos = 0;
    while (pos < code.count && run.context.stop == 0)
        pos = ScriptStatementAt(code, pos, run);
    // A stop of 1 ends only the innermost scope that sees it, even when set by its last node.
    if (run.context.stop == 1)
        run.context.stop = 0;
}

namespace {
constexpr size_t kCacheLine = 64, kMostPrefetched = 2048;

void PrefetchBytes(const void* start, size_t bytes)
{
    // At most 2048 bytes per call, which is 32 lines of 64 bytes.
    const char* p = static_cast<const char*>(start);
    for (size_t i = 0; i < std::min(bytes, kMostPrefetched); i += kCacheLine)
        __builtin_prefetch(p + i);
}

template <typename T>
void Prefetch(const std::vector<T>& v)
{
    PrefetchBytes(v.data(), v.size() * sizeof(T));
}
} // namespace

void ScriptScope::PrefetchCode() const
{
    PrefetchBytes(this, sizeof(ScriptScope));
    // Before the units are compiled there are no instructions to follow, so just the scope object
    // is fetched.
    if (m_units.at.size() != m_code.size())
        return;
    Prefetch(m_units.instrs);
    Prefetch(m_units.units);
    Prefetch(m_units.at);
    Prefetch(m_code);
    Prefetch(m_jumpCache);
    // Then the nodes whose values the instructions read and store.
    const size_t n = std::min(m_units.instrs.size(), kMostPrefetched / sizeof(ScriptInstr));
    for (size_t i = 0; i < n; ++i) {
        const ScriptInstr& in = m_units.instrs[i];
        __builtin_prefetch(in.a);
        __builtin_prefetch(in.b);
        __builtin_prefetch(in.c);
    }
}

int32_t ScriptScope::Run(ScriptRunContext& context)
{
    PrefetchCode();
    ScriptInterpreter* interpreter = Interpreter();
    ScriptStack stack(interpreter ? &interpreter->Strings() : nullptr, &context, Name());
    ScriptRun run{context, stack, 0, interpreter ? interpreter->StepLimit() : ScriptInterpreter::kDefaultStepLimit,
                  interpreter && interpreter->RunsNodeByNode()};
    // With a stop already set nothing runs. RunCode resets its own 1, so the check below matters
    // for a context that arrived with 1: it answers 0.
    if (context.stop == 0)
        RunCode(run);
    if (context.stop == 1)
        context.stop = 0;
    return context.stop;
}

void ScriptScope::Clear()
{
    // The code holds bare pointers, some of them to nodes that m_symbols owns, so neither may
    // outlive the other.
    m_code.clear();
    m_jumpCache.clear();
    m_units = {};
    m_symbols.clear();
    m_symbolFlags.clear();
    m_firstSymbol.clear();
}

// The call to the parent is virtual, so the search ends in the outer script, which also tries the
// built-in words.
ScriptNode* ScriptScope::FindSymbol(std::string_view name) const
{
    auto found = m_firstSymbol.find(platform::LowerAscii(name));
    if (found != m_firstSymbol.end())
        return m_symbols[found->second].get();
    return m_parent ? m_parent->FindSymbol(name) : nullptr;
}

void ScriptScope::AddSymbol(std::unique_ptr<ScriptNode> node, uint8_t flag)
{
    if (!node)
        return;
    // Must come before the push, while the size is still the new symbol's index. A second symbol
    // of the same name is owned and listed too, but lookup keeps finding the first.
    m_firstSymbol.emplace(platform::LowerAscii(node->Name()), m_symbols.size());
    m_symbols.push_back(std::move(node));
    m_symbolFlags.push_back(flag);
}

void ScriptScope::AddNode(ScriptNode* node)
{
    if (!node)
        return;
    // Exact types, because a derived node such as a scope does more than push a value.
    const std::type_info& kind = typeid(*node);
    if (kind == typeid(ScriptNode) || kind == typeid(ScriptConstant) || kind == typeid(ScriptString))
        node->MarkPushesOnly();
    m_code.push_back(node);
    // Kept as long as m_code; 0 means no skip target is known yet.
    m_jumpCache.push_back(0);
}

ScriptNode* Script::FindSymbol(std::string_view name) const
{
    if (ScriptNode* own = ScriptScope::FindSymbol(name))
        return own;
    return m_interpreter ? m_interpreter->FindBuiltin(name) : nullptr;
}
