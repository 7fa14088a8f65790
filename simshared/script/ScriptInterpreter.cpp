// The interpreter: built-in words, loading and compiling scripts.
#include "simshared/script/ScriptInterpreter.h"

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
    CompileScript(*script, m_strings, file, text);
    return script;
}

void ScriptInterpreter::ReleaseScript(const Script* script)
{
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (it->get() == script) {
            m_scripts.erase(it);
            return;
        }
    }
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
