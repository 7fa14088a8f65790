// The interpreter: built-in words, loading and compiling scripts.
#include "simshared/script/ScriptInterpreter.h"

#include <algorithm>
#include <unordered_set>

#include "platform/Paths.h"
#include "simshared/script/ScriptCompiler.h"

ScriptInterpreter::ScriptInterpreter() = default;

ScriptInterpreter::~ScriptInterpreter()
{
    // Scripts refer to the built-in words: they go first.
    m_scripts.clear();
    m_builtins.clear();
}

void ScriptInterpreter::RegisterBuiltin(std::unique_ptr<ScriptNode> word)
{
    if (!word)
        return;
    m_firstBuiltin.emplace(platform::LowerAscii(word->Name()), m_builtins.size());
    m_builtins.push_back(std::move(word));
}

ScriptNode* ScriptInterpreter::FindBuiltin(std::string_view name) const
{
    auto found = m_firstBuiltin.find(platform::LowerAscii(name));
    return found != m_firstBuiltin.end() ? m_builtins[found->second].get() : nullptr;
}

Script* ScriptInterpreter::FindLoaded(std::string_view name) const
{
    for (const auto& script : m_scripts)
        if (platform::EqualsNoCase(script->Name(), name))
            return script.get();
    return nullptr;
}

Script* ScriptInterpreter::Compile(std::string_view name, std::FILE* file, const char* text)
{
    m_scripts.push_back(std::make_unique<Script>(name, this));
    Script* script = m_scripts.back().get();
    m_strings.TakeAdded(); // literals compiled elsewhere are not this script's
    CompileScript(*script, m_strings, file, text);
    m_literals[script] = m_strings.TakeAdded();
    return script;
}

void ScriptInterpreter::ReleaseScript(const Script* script)
{
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (it->get() == script) {
            m_scripts.erase(it);
            break;
        }
    }
    auto literals = m_literals.find(script);
    if (literals == m_literals.end())
        return;
    m_releasedLiterals.insert(m_releasedLiterals.end(), literals->second.begin(), literals->second.end());
    m_literals.erase(literals);
    if (m_releasedLiterals.size() >= m_giveBackAt)
        GiveBackLiterals();
}

namespace {
// The released entries that values of nodes still name: a node, and every symbol of a scope.
struct HeldLiterals {
    const std::unordered_set<uint32_t>& released;
    std::unordered_set<uint32_t> held;
    size_t visited = 0;

    void Note(const ScriptNode& node)
    {
        ++visited;
        if (const uint32_t index = ScriptValueToIndex(node.Value()); index && released.count(index))
            held.insert(index);
        if (const auto* scope = dynamic_cast<const ScriptScope*>(&node))
            for (size_t i = 0; i < scope->SymbolCount(); ++i)
                Note(*scope->SymbolAt(i));
    }
};
} // namespace

void ScriptInterpreter::GiveBackLiterals()
{
    // A literal's value may have been stored into another script's variable (or a word's
    // value) from outside: that entry stays until a later batch finds it no longer held. Scripts
    // go between runs, so no value stack holds one.
    const std::unordered_set<uint32_t> released(m_releasedLiterals.begin(), m_releasedLiterals.end());
    HeldLiterals values{released, {}, 0};
    for (const auto& word : m_builtins)
        values.Note(*word);
    for (const auto& script : m_scripts)
        values.Note(*script);
    std::vector<uint32_t> kept;
    for (const uint32_t index : m_releasedLiterals) {
        if (values.held.count(index))
            kept.push_back(index);
        else
            m_strings.Release(index);
    }
    m_releasedLiterals = std::move(kept);
    // Batches grow with what a pass reads, so the passes cost a few node visits per literal.
    m_giveBackAt = std::max({kMinLiteralBatch, 2 * m_releasedLiterals.size(), values.visited / 16});
}

Script* ScriptInterpreter::LoadScriptFile(std::string_view path, bool reload)
{
    if (!reload)
        if (Script* loaded = FindLoaded(path))
            return loaded;
    std::FILE* file = platform::OpenFile(path, "r");
    Script* script = Compile(path, file, nullptr);
    if (file)
        std::fclose(file);
    return script;
}

Script* ScriptInterpreter::LoadScriptText(std::string_view name, const char* text, bool reload)
{
    if (!reload)
        if (Script* loaded = FindLoaded(name))
            return loaded;
    return Compile(name, nullptr, text);
}
