// The kinds of built-in word an interpreter registers: words with arguments, infix operators,
// groups, conditionals, assignments and the loop. Each runs the nodes that follow it in the code.
#pragma once
#include "simshared/script/ScriptNode.h"

// A word's work: pops its arguments (the last one on top), pushes its results, and may set the
// context's stop value. A pop from an empty stack has already stopped the run and answered 0: a
// word with effects beyond the stack checks stack.Faulted() before acting.
using ScriptWordCallback = void (*)(ScriptRunContext& context, ScriptStack& stack);

// Runs the next argCount nodes (each leaves its values on the stack), then the callback.
class ScriptBuiltin : public ScriptNode {
public:
    ScriptBuiltin(std::string_view name, int argCount, ScriptWordCallback callback)
        : ScriptNode(name), m_argCount(argCount < 0 ? 0 : argCount), m_callback(callback)
    {
    }
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    int ArgCount() const { return m_argCount; }
    // The word's work on what its arguments left on the stack.
    void Call(ScriptRunContext& context, ScriptStack& stack) const;

private:
    int m_argCount;
    ScriptWordCallback m_callback;
};

// An infix operator: the value already on the stack is its left operand, the one node after it
// the right operand.
class ScriptUnaryWord : public ScriptBuiltin {
public:
    ScriptUnaryWord(std::string_view name, ScriptWordCallback callback) : ScriptBuiltin(name, 1, callback) {}
};

// ")" ends a group; alone it does nothing.
class ScriptKeyword : public ScriptNode {
public:
    explicit ScriptKeyword(std::string_view name) : ScriptNode(name) {}
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
};

// "(": runs the nodes up to its terminator and moves past it. A stop value of 1 inside skips the
// rest of the group and is reset.
class ScriptBlockWord : public ScriptNode {
public:
    ScriptBlockWord(std::string_view name, const ScriptNode* terminator) : ScriptNode(name), m_terminator(terminator) {}
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run) override;

private:
    const ScriptNode* m_terminator;
};

// "then", "else": the callback rewrites the condition pair, then the next node runs when the top
// value is non-zero and is skipped otherwise.
class ScriptConditional : public ScriptNode {
public:
    ScriptConditional(std::string_view name, ScriptWordCallback callback) : ScriptNode(name), m_callback(callback) {}
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run) override;

private:
    ScriptWordCallback m_callback;
};

// "=", "+=", ...: runs the next node, combines the target's old value with it, and stores the
// result into the node just before the operator.
class ScriptAssignWord : public ScriptNode {
public:
    ScriptAssignWord(std::string_view name, ScriptWordCallback callback) : ScriptNode(name), m_callback(callback) {}
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run) override;

private:
    ScriptWordCallback m_callback;
};

// "while COND BODY": one node each; the loop ends with the condition's values popped.
class ScriptWhile : public ScriptNode {
public:
    explicit ScriptWhile(std::string_view name) : ScriptNode(name) {}
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run) override;
};
