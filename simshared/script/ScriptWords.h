// The kinds of built-in word an interpreter registers: words with arguments, infix operators,
// groups, conditionals, assignments and the loop. Each runs the nodes that follow it in the code.
#pragma once
#include <vector>

#include "simshared/script/ScriptNode.h"

// A word's work: pops its arguments (the last one on top), pushes its results, and may set the
// context's stop value. A pop from an empty stack has already stopped the run and answered 0: a
// word with effects beyond the stack checks stack.Faulted() before acting.
using ScriptWordCallback = void (*)(ScriptRunContext& context, ScriptStack& stack);

// The core operators that combine the two top values and can do nothing else (no stop, no
// fault with two values there): runs may apply them straight to the values they read.
enum class ScriptOp : uint8_t { kNone, kAdd, kSubtract, kMultiply, kDivide, kEqual, kNotEqual, kLess, kGreater,
                                kGreaterEqual, kLessEqual, kAnd, kOr, kStore };
// The operator a callback is, or kNone for any other word.
ScriptOp ScriptOpOf(ScriptWordCallback callback);

// The result of an operator other than kNone on its left and right operands.
inline double ScriptApplyOp(ScriptOp op, double left, double right)
{
    switch (op) {
    case ScriptOp::kAdd: return left + right;
    case ScriptOp::kSubtract: return left - right;
    case ScriptOp::kMultiply: return left * right;
    case ScriptOp::kDivide: return left / right;
    case ScriptOp::kEqual: return ScriptSameValue(left, right) ? 1.0 : 0.0;
    case ScriptOp::kNotEqual: return ScriptSameValue(left, right) ? 0.0 : 1.0;
    case ScriptOp::kLess: return left < right ? 1.0 : 0.0;
    case ScriptOp::kGreater: return left > right ? 1.0 : 0.0;
    case ScriptOp::kGreaterEqual: return left >= right ? 1.0 : 0.0;
    case ScriptOp::kLessEqual: return left <= right ? 1.0 : 0.0;
    case ScriptOp::kAnd: return left != 0.0 && right != 0.0 ? 1.0 : 0.0;
    case ScriptOp::kOr: return left != 0.0 || right != 0.0 ? 1.0 : 0.0;
    case ScriptOp::kStore: return right;
    case ScriptOp::kNone: break;
    }
    return 0.0;
}

// The core words that only rewrite the stack (and fault only on a stack too short): runs may
// apply them straight to the values.
enum class ScriptStackWord : uint8_t { kNone, kNot, kIf, kElseIf, kThen, kElse, kEndIf };
ScriptStackWord ScriptStackWordOf(ScriptWordCallback callback);

// Runs the unit found at pos (see ScriptProgram.h) when it may, else its nodes one by one.
size_t ScriptStatementUnitAt(const ScriptCode& code, size_t pos, ScriptRun& run);

// Runs the statement that starts at pos of a scope's or group's sequence: a unit compiled for it
// in one go when it may, anything else node by node. Answers the position after it.
// Inline: it is the step of every statement of every doctrine run.
inline size_t ScriptStatementAt(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    if (code.unitAt && pos < code.count && code.unitAt[pos])
        return ScriptStatementUnitAt(code, pos, run);
    return ScriptExecuteAt(code, pos, run);
}

// Runs the next argCount nodes (each leaves its values on the stack), then the callback.
class ScriptBuiltin : public ScriptNode {
public:
    ScriptBuiltin(std::string_view name, int argCount, ScriptWordCallback callback)
        : ScriptNode(name), m_argCount(argCount < 0 ? 0 : argCount), m_callback(callback), m_op(ScriptOpOf(callback))
    {
    }
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    int ArgCount() const { return m_argCount; }
    // The word's work on what its arguments left on the stack.
    void Call(ScriptRunContext& context, ScriptStack& stack) const;
    ScriptOp Op() const { return m_op; }
    ScriptStackWord StackWord() const { return ScriptStackWordOf(m_callback); }

private:
    int m_argCount;
    ScriptWordCallback m_callback;
    ScriptOp m_op;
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
    const ScriptNode* Terminator() const { return m_terminator; }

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
    ScriptStackWord StackWord() const { return ScriptStackWordOf(m_callback); }

private:
    ScriptWordCallback m_callback;
};

// "=", "+=", ...: runs the next node, combines the target's old value with it, and stores the
// result into the node just before the operator.
class ScriptAssignWord : public ScriptNode {
public:
    ScriptAssignWord(std::string_view name, ScriptWordCallback callback)
        : ScriptNode(name), m_callback(callback), m_op(ScriptOpOf(callback))
    {
    }
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    ScriptOp Op() const { return m_op; }
    // Combines the target's old value and the new one on the stack, as the word does.
    void Combine(ScriptRunContext& context, ScriptStack& stack) const;

private:
    ScriptWordCallback m_callback;
    ScriptOp m_op;
};

// "while COND BODY": one node each; the loop ends with the condition's values popped.
class ScriptWhile : public ScriptNode {
public:
    explicit ScriptWhile(std::string_view name) : ScriptNode(name) {}
    size_t Execute(const ScriptCode& code, size_t pos, ScriptRun& run) override;
    size_t Skip(const ScriptCode& code, size_t pos, ScriptRun& run) override;
};
