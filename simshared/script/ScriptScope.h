// A compiled scope (a block, a function or a whole script): its code, which refers to nodes, and
// its symbols, which it owns. Names are resolved while compiling, never while running.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "simshared/script/ScriptNode.h"
#include "simshared/script/ScriptProgram.h"
#include "simshared/script/ScriptWords.h"

class ScriptInterpreter;

class ScriptScope : public ScriptNode {
public:
    // Symbol flags.
    static constexpr uint8_t kCompiled = 0; // literal, constant or block
    static constexpr uint8_t kFunction = 1;
    static constexpr uint8_t kVariable = 2;

    ScriptScope(std::string_view name, ScriptScope* parent) : ScriptNode(name), m_parent(parent) {}

    // Runs the scope's own code; pos moves past the scope node.
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    // Deletes every symbol and empties the symbol and code arrays.
    virtual void Clear();
    // Own symbols in order of addition, without regard to case, then the parent's.
    virtual ScriptNode* FindSymbol(std::string_view name) const;

    void AddSymbol(std::unique_ptr<ScriptNode> node, uint8_t flag);
    void AddNode(ScriptNode* node);

    // A whole run from position 0 with a fresh empty stack. Returns the stop value it ended
    // with (1 is reset to 0; other values stay in the context for the caller).
    int32_t Run(ScriptRunContext& context);
    // Asks the processor for the scope's code, units and the nodes they name, all at once: a
    // doctrine runs once a second among a thousand others, so its code is rarely still in the
    // cache, and lines fetched side by side cost about one miss where lines read in turn cost one
    // each. Whole runs start with it.
    void PrefetchCode() const;

    ScriptScope* Parent() const { return m_parent; }
    size_t NodeCount() const { return m_code.size(); }
    ScriptNode* NodeAt(size_t i) const { return i < m_code.size() ? m_code[i] : nullptr; }
    ScriptNode* const* Nodes() const { return m_code.data(); }
    uint32_t JumpCacheAt(size_t i) const { return i < m_jumpCache.size() ? m_jumpCache[i] : 0; }
    // The code as a run sees it, without units (a skip through it fills the jump cache).
    ScriptCode PlainCode() { return ScriptCode{m_code.data(), m_jumpCache.data(), m_code.size()}; }
    size_t SymbolCount() const { return m_symbols.size(); }
    ScriptNode* SymbolAt(size_t i) const { return i < m_symbols.size() ? m_symbols[i].get() : nullptr; }
    uint8_t SymbolFlagAt(size_t i) const { return i < m_symbolFlags.size() ? m_symbolFlags[i] : 0; }

protected:
    // The interpreter whose string table and step budget a run uses (through the outer script).
    virtual ScriptInterpreter* Interpreter() const { return m_parent ? m_parent->Interpreter() : nullptr; }

    // Runs the code in the given run: shared by Execute and Run.
    void RunCode(ScriptRun& run);

private:
    ScriptScope* m_parent;
    std::vector<ScriptNode*> m_code;
    std::vector<uint32_t> m_jumpCache;
    // What runs in one go from each position, compiled before the first run.
    ScriptUnits m_units;
    std::vector<std::unique_ptr<ScriptNode>> m_symbols;
    std::vector<uint8_t> m_symbolFlags;
    // Lower-cased name -> first symbol of that name, so that the first declaration wins.
    std::unordered_map<std::string, size_t> m_firstSymbol;
};

// A whole compiled script, named by the path or name it was loaded under.
class Script : public ScriptScope {
public:
    Script(std::string_view name, ScriptInterpreter* interpreter) : ScriptScope(name, nullptr), m_interpreter(interpreter) {}

    // Own symbols, then the interpreter's built-in words.
    ScriptNode* FindSymbol(std::string_view name) const override;

    // Why compiling failed somewhere in the script (empty when it compiled cleanly): the first
    // error only. A failed scope is emptied; a failure at the outer level leaves an empty script.
    const std::string& CompileError() const { return m_compileError; }
    void NoteCompileError(std::string text)
    {
        if (m_compileError.empty())
            m_compileError = std::move(text);
    }

protected:
    ScriptInterpreter* Interpreter() const override { return m_interpreter; }

private:
    ScriptInterpreter* m_interpreter;
    std::string m_compileError;
};
