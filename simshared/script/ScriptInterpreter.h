// The interpreter of the script language that doctrine and goal expressions are written in: its
// built-in words, the scripts it has compiled and the texts that string values name.
// Derived interpreters register their own words on top of the core words.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "simshared/script/ScriptNode.h"
#include "simshared/script/ScriptScope.h"
#include "simshared/script/ScriptStack.h"

class ScriptInterpreter {
public:
    // A run that executes this many nodes is stopped: a script that never ends is a faulty file.
    static constexpr uint64_t kDefaultStepLimit = 20'000'000;
    // Blocks and functions nested deeper than this fail the whole compilation.
    static constexpr int kMaxScopeDepth = 100;
    // The longest token or string literal; a longer one is a compile error.
    static constexpr size_t kMaxTokenLength = 1023;
    // A larger source, or one that compiles to more nodes, is a compile error (an empty script):
    // doctrine is a few kilobytes, and a hostile file must not take the memory or the time.
    static constexpr size_t kMaxSourceBytes = size_t(16) << 20;
    static constexpr size_t kMaxNodes = 2'000'000;

    ScriptInterpreter();
    virtual ~ScriptInterpreter();
    ScriptInterpreter(const ScriptInterpreter&) = delete;
    ScriptInterpreter& operator=(const ScriptInterpreter&) = delete;

    // Appends a word; the interpreter owns it from then on.
    void RegisterBuiltin(std::unique_ptr<ScriptNode> word);
    // The first word whose name equals name without regard to case, or null.
    ScriptNode* FindBuiltin(std::string_view name) const;
    size_t BuiltinCount() const { return m_builtins.size(); }

    // Without reload, a script already loaded under the same name (without regard to case) is
    // returned as it is. Otherwise a new script is compiled and kept. A file that cannot be opened
    // or a null text gives an empty script, never null.
    Script* LoadScriptFile(std::string_view path, bool reload);
    Script* LoadScriptText(std::string_view name, const char* text, bool reload);

    // Forgets a script this interpreter compiled; its owner is done with it. Its literals go back
    // to the string table (in batches), except those whose values a variable or word still holds.
    void ReleaseScript(const Script* script);

    size_t ScriptCount() const { return m_scripts.size(); }
    Script* ScriptAt(size_t i) const { return i < m_scripts.size() ? m_scripts[i].get() : nullptr; }

    ScriptStringTable& Strings() { return m_strings; }
    const ScriptStringTable& Strings() const { return m_strings; }
    // The text of a string value (a variable read from outside), or null.
    const char* TextOf(double value) const { return m_strings.Text(ScriptValueToIndex(value)); }

    uint64_t StepLimit() const { return m_stepLimit; }
    void SetStepLimit(uint64_t steps) { m_stepLimit = steps; }
    // Runs every node on its own, never a compiled unit: the reference the units are held to.
    bool RunsNodeByNode() const { return m_nodeByNode; }
    void SetRunNodeByNode(bool on) { m_nodeByNode = on; }

private:
    Script* FindLoaded(std::string_view name) const;
    Script* Compile(std::string_view name, std::FILE* file, const char* text);
    // Gives back the released literals that no variable of a live script and no word holds.
    void GiveBackLiterals();

    // Declared first so that the scripts, which refer to the words, go before them.
    std::vector<std::unique_ptr<ScriptNode>> m_builtins;
    std::unordered_map<std::string, size_t> m_firstBuiltin;
    std::vector<std::unique_ptr<Script>> m_scripts;
    ScriptStringTable m_strings;
    // The string table entries of each script's literals.
    std::unordered_map<const Script*, std::vector<uint32_t>> m_literals;
    // Literals of released scripts not yet given back, and how many make a batch.
    std::vector<uint32_t> m_releasedLiterals;
    size_t m_giveBackAt = kMinLiteralBatch;
    static constexpr size_t kMinLiteralBatch = 256;
    uint64_t m_stepLimit = kDefaultStepLimit;
    bool m_nodeByNode = false;
};

// Adds the words every interpreter has: operators, assignments, groups, conditionals, the loop
// and the debug words.
void RegisterCoreScriptWords(ScriptInterpreter& interpreter);
