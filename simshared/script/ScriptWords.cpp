// How each kind of word runs and skips the nodes after it, and the core words of the language.
#include "simshared/script/ScriptWords.h"

#include <cstdio>
#include <memory>

#include "platform/DebugSink.h"
#include "platform/Paths.h"
#include "simshared/script/ScriptInterpreter.h"
#include "simshared/script/ScriptProgram.h"

namespace {

// [.., L, R] -> [.., op(L, R)], in place when both are there; otherwise through the faulting
// pops, which stop the run.
inline void Binary(ScriptStack& s, ScriptOp op)
{
    // The dropped top slot still holds its value, so v[1] can be read: [7,2,3] with + gives v =
    // {2,3} and leaves [7,5].
    if (double* v = s.CombineTopTwo()) {
        v[0] = ScriptApplyOp(op, v[0], v[1]);
        return;
    }
    double right = s.Pop();
    double left = s.Pop();
    s.Push(ScriptApplyOp(op, left, right));
}

// The operators are applied without a call through their pointer: they are the body of every
// counting loop and comparison.
inline void CallWord(ScriptOp op, ScriptWordCallback callback, ScriptRunContext& context, ScriptStack& stack)
{
    // A known operator takes precedence over the callback. A word with neither does nothing.
    if (op != ScriptOp::kNone)
        Binary(stack, op);
    else if (callback)
        callback(context, stack);
}

} // namespace

// Applies the word alone: its arguments must already be on the stack, as nothing after the word is
// evaluated here.
void ScriptBuiltin::Call(ScriptRunContext& context, ScriptStack& stack) const
{
    CallWord(m_op, m_callback, context, stack);
}

// Arguments follow the word and are evaluated in order, each leaving its value on the stack. For
// "not 5" at position p, the 5 at p + 1 runs first, then the word, and p + 2 is returned. An
// operator's left side is not among its arguments: it was pushed before.
size_t ScriptBuiltin::Execute(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    ++pos;
    for (int i = 0; i < m_argCount; ++i) {
        pos = ScriptExecuteAt(code, pos, run);
        // A stop inside an argument ends the run before the word acts on half its arguments.
        if (run.context.stop != 0)
            return pos;
    }
    CallWord(m_op, m_callback, run.context, run.stack);
    return pos;
}

// Must pass the same nodes that Execute would run, or a skipped branch would end at the wrong
// position.
size_t ScriptBuiltin::Skip(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    ++pos;
    for (int i = 0; i < m_argCount; ++i)
        pos = ScriptSkipAt(code, pos, run);
    return pos;
}

// Does nothing when run. Its use is its address, which a block word compares with to find the end
// of its group.
size_t ScriptKeyword::Execute(const ScriptCode&, size_t pos, ScriptRun&)
{
    return pos + 1;
}

// Only the arithmetic step of an assignment: expects [old value, right side] on the stack and
// leaves the result there, without storing it.
void ScriptAssignWord::Combine(ScriptRunContext& context, ScriptStack& stack) const
{
    CallWord(m_op, m_callback, context, stack);
}

// Runs statements up to the terminator, which is recognised by address. A nested group is consumed
// whole by its own opening word, so the first terminator met here belongs to this group. The
// values pushed inside stay on the stack as the group's result.
size_t ScriptBlockWord::Execute(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    ++pos;
    while (pos < code.count && code.nodes[pos] != m_terminator) {
        // After a stop the rest of the group is skipped, not abandoned, because a stop of 1 is
        // reset below and the run goes on behind the group. In ( 1 stop1 + 5 ) the + and its 5 are
        // passed over and the 1 remains as the result.
        if (run.context.stop != 0) {
            while (pos < code.count && code.nodes[pos] != m_terminator && !run.stack.Faulted())
                pos = ScriptSkipAt(code, pos, run);
            break;
        }
        pos = ScriptStatementAt(code, pos, run);
    }
    // Comes after the loop, so a stop set by the last node before the terminator is reset as well.
    if (run.context.stop == 1)
        run.context.stop = 0;
    // Steps over the terminator. A group that was never closed ends at the end of the code, where
    // there is nothing to step over.
    if (pos < code.count)
        ++pos;
    return pos;
}

size_t ScriptBlockWord::Skip(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    ++pos;
    while (pos < code.count && code.nodes[pos] != m_terminator && !run.stack.Faulted())
        pos = ScriptSkipAt(code, pos, run);
    if (pos < code.count)
        ++pos;
    return pos;
}

// The callback turns the condition into [.., taken, flag], and the flag decides whether the next
// node runs or is skipped. The flag is read and not popped, because the elseif, else or endif that
// follows removes it.
size_t ScriptConditional::Execute(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    ++pos;
    if (m_callback)
        m_callback(run.context, run.stack);
    if (run.context.stop != 0)
        return pos;
    if (!run.stack.Empty() && run.stack.Top() != 0.0)
        return ScriptExecuteAt(code, pos, run);
    return ScriptSkipAt(code, pos, run);
}

size_t ScriptConditional::Skip(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    return ScriptSkipAt(code, pos + 1, run);
}

// The variable stands before the word and has already pushed its old value. With x at 5, "x -= 2"
// goes from [5] to [5,2] to [3], then pops the 3 into x and leaves the stack as it was before the
// variable.
size_t ScriptAssignWord::Execute(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    const size_t self = pos;
    pos = ScriptExecuteAt(code, pos + 1, run);
    // A stop while the right side was evaluated leaves the variable unchanged.
    if (run.context.stop != 0)
        return pos;
    CallWord(m_op, m_callback, run.context, run.stack);
    if (run.context.stop != 0)
        return pos;
    // A block shares the stack of the run around it, so one that opens with an assignment may find
    // enough values there and not fault above. This check keeps nodes[self - 1] inside the array.
    if (self == 0) {
        run.stack.Fault("assignment with nothing before it");
        return pos;
    }
    code.nodes[self - 1]->SetValue(run.stack.Pop());
    return pos;
}

size_t ScriptAssignWord::Skip(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    return ScriptSkipAt(code, pos + 1, run);
}

// Each round evaluates one condition node and runs one body node, both usually groups or blocks.
// When a compiled unit for the loop exists and fits the run, it does the work in one go; otherwise
// that round goes node by node.
size_t ScriptWhile::Execute(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    const size_t condition = pos + 1;
    const ScriptUnit* unit = ScriptUnitAt(code, pos);
    // A unit of another kind may start at this position; its instructions do not describe a loop.
    if (unit && unit->kind != ScriptUnit::kWhile)
        unit = nullptr;
    for (;;) {
        // Asked anew each round, since the run's state changes as the loop goes on.
        if (unit && ScriptUnitFits(*unit, run)) {
            if (!ScriptRunInstrs(code.instrs + unit->first, run))
                break;
            continue;
        }
        size_t at = ScriptExecuteAt(code, condition, run);
        if (run.context.stop != 0)
            break;
        // Popped so that rounds leave nothing behind on the stack. If the condition pushed
        // nothing, the pop faults and the stop check below ends the loop.
        double keepGoing = run.stack.Pop();
        if (run.context.stop != 0 || keepGoing == 0.0)
            break;
        ScriptExecuteAt(code, at, run);
        if (run.context.stop != 0)
            break;
    }
    // A 1 ends just this loop; other values stay set and end the run further out.
    if (run.context.stop == 1)
        run.context.stop = 0;
    // Skips from the while itself, past condition and body, because the loop may end in the
    // condition, before the body's end is known.
    return ScriptSkipAt(code, pos, run);
}

size_t ScriptWhile::Skip(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    pos = ScriptSkipAt(code, pos + 1, run);
    return ScriptSkipAt(code, pos, run);
}

namespace {

double Truth(bool b) { return b ? 1.0 : 0.0; }

// Pops R then L; the stack fault (if any) has already stopped the run.
struct Operands {
    double left;
    double right;
};
Operands PopTwo(ScriptStack& stack)
{
    double right = stack.Pop();
    double left = stack.Pop();
    return {left, right};
}

// These callbacks also serve as keys: ScriptOpOf finds the operator by their address. So + and +=
// share one function, and replacing a function here means changing that table too.
void Add(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kAdd); }
void Subtract(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kSubtract); }
void Multiply(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kMultiply); }
void Divide(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kDivide); }
void Equal(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kEqual); }
void NotEqual(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kNotEqual); }
void Less(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kLess); }
void Greater(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kGreater); }
void GreaterEqual(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kGreaterEqual); }
void LessEqual(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kLessEqual); }
void And(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kAnd); }
void Or(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kOr); }
void Store(ScriptRunContext&, ScriptStack& s) { Binary(s, ScriptOp::kStore); }

// Texts compared without regard to case; a value that names no text equals nothing.
void TextEqual(ScriptRunContext&, ScriptStack& s)
{
    auto o = PopTwo(s);
    const char* left = s.Text(o.left);
    const char* right = s.Text(o.right);
    s.Push(Truth(left && right && platform::EqualsNoCase(left, right)));
}

// On an empty stack the pop answers 0, so a 1 is pushed, but the run has already stopped.
void Not(ScriptRunContext&, ScriptStack& s) { s.Push(Truth(s.Pop() == 0.0)); }

// [.., c] -> [.., taken = 0, c]
void If(ScriptRunContext&, ScriptStack& s)
{
    // The taken flag goes below the condition, so operators that follow, as in "if x > 5 then",
    // combine with the condition and leave the flag alone.
    double c = s.Pop();
    s.Push(0.0);
    s.Push(c);
}

// [.., taken, x, c] -> [.., taken, c]
void ElseIf(ScriptRunContext&, ScriptStack& s)
{
    // The middle value dropped here is the flag that the previous then left on top.
    double c = s.Pop();
    s.Pop();
    s.Push(c);
}

// [.., taken, c] -> [.., taken OR c, c AND NOT taken]
void Then(ScriptRunContext&, ScriptStack& s)
{
    // Once a branch was taken, later conditions count for nothing: [1,1] becomes [1,0], so the
    // block is skipped. From [0,1] it becomes [1,1] and the block runs; [0,0] stays as it is.
    double c = s.Pop();
    double taken = s.Pop();
    s.Push(Truth(taken != 0.0 || c != 0.0));
    s.Push(Truth(c != 0.0 && taken == 0.0));
}

// [.., taken, x] -> [.., taken, NOT taken]
void Else(ScriptRunContext&, ScriptStack& s)
{
    // Drops the flag left by the last then. The else block runs just when no earlier branch did,
    // so [0,0] becomes [0,1].
    s.Pop();
    double taken = s.Pop();
    s.Push(taken);
    s.Push(Truth(taken == 0.0));
}

// Removes the taken flag and the last branch flag, so a whole chain leaves the stack at the depth
// it had before the if.
void EndIf(ScriptRunContext&, ScriptStack& s)
{
    s.Pop();
    s.Pop();
}

void Debug(ScriptRunContext&, ScriptStack& s)
{
    double value = s.Pop();
    // With nothing to print, the fault line has been written already; a made-up 0 must not follow
    // it.
    if (s.Faulted())
        return;
    char line[1024];
    std::snprintf(line, sizeof line, "%lf\n", value);
    platform::DebugWrite(line);
}

void DebugString(ScriptRunContext&, ScriptStack& s)
{
    const char* text = s.Text(s.Pop());
    if (s.Faulted())
        return;
    char line[1024];
    std::snprintf(line, sizeof line, "%s\n", text ? text : "(null)");
    platform::DebugWrite(line);
}

} // namespace

// Callbacks without an entry, such as TextEqual, answer kNone and are then called through their
// pointer.
ScriptOp ScriptOpOf(ScriptWordCallback callback)
{
    static const struct {
        ScriptWordCallback callback;
        ScriptOp op;
    } ops[] = {
        {Add, ScriptOp::kAdd},         {Subtract, ScriptOp::kSubtract},         {Multiply, ScriptOp::kMultiply},
        {Divide, ScriptOp::kDivide},   {Equal, ScriptOp::kEqual},               {NotEqual, ScriptOp::kNotEqual},
        {Less, ScriptOp::kLess},       {Greater, ScriptOp::kGreater},           {GreaterEqual, ScriptOp::kGreaterEqual},
        {LessEqual, ScriptOp::kLessEqual}, {And, ScriptOp::kAnd},               {Or, ScriptOp::kOr},
        {Store, ScriptOp::kStore},
    };
    for (const auto& entry : ops)
        if (entry.callback == callback)
            return entry.op;
    return ScriptOp::kNone;
}

// Names the words that rearrange the stack by themselves; the two-operand operators are in
// ScriptOpOf instead.
ScriptStackWord ScriptStackWordOf(ScriptWordCallback callback)
{
    static const struct {
        ScriptWordCallback callback;
        ScriptStackWord word;
    } words[] = {
        {Not, ScriptStackWord::kNot},   {If, ScriptStackWord::kIf},     {ElseIf, ScriptStackWord::kElseIf},
        {Then, ScriptStackWord::kThen}, {Else, ScriptStackWord::kElse}, {EndIf, ScriptStackWord::kEndIf},
    };
    for (const auto& entry : words)
        if (entry.callback == callback)
            return entry.word;
    return ScriptStackWord::kNone;
}

// The first word registered under a name wins, so these words keep their meaning when they are
// registered before a program's own.
void RegisterCoreScriptWords(ScriptInterpreter& interpreter)
{
    struct Operator {
        const char* name;
        ScriptWordCallback callback;
    };
    static const Operator operators[] = {
        {"+", Add},          {"-", Subtract}, {"*", Multiply}, {"/", Divide},         {"==", Equal},
        {"!=", NotEqual},    {"<", Less},     {">", Greater},  {">=", GreaterEqual},  {"<=", LessEqual},
        {"$=", TextEqual},   {"and", And},    {"or", Or},
    };
    // An operator evaluates just its right side, the node after it; the left side is whatever the
    // code before it left on the stack. That gives strict left-to-right order without precedence.
    for (const auto& op : operators)
        interpreter.RegisterBuiltin(std::make_unique<ScriptUnaryWord>(op.name, op.callback));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("not", 1, Not));

    static const Operator assignments[] = {
        {"=", Store}, {"+=", Add}, {"-=", Subtract}, {"*=", Multiply}, {"/=", Divide},
    };
    for (const auto& op : assignments)
        interpreter.RegisterBuiltin(std::make_unique<ScriptAssignWord>(op.name, op.callback));

    auto close = std::make_unique<ScriptKeyword>(")");
    // Taken before the move, which hands over ownership but does not change the node's address.
    // The opening word keeps this pointer, so the keyword must live as long as that word does.
    const ScriptNode* terminator = close.get();
    interpreter.RegisterBuiltin(std::move(close));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBlockWord>("(", terminator));

    // One argument: the first node of the condition. Operators after it run as statements of their
    // own before then reads the result.
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("if", 1, If));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("elseif", 1, ElseIf));
    interpreter.RegisterBuiltin(std::make_unique<ScriptConditional>("then", Then));
    interpreter.RegisterBuiltin(std::make_unique<ScriptConditional>("else", Else));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("endif", 0, EndIf));
    interpreter.RegisterBuiltin(std::make_unique<ScriptWhile>("while"));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("debug", 1, Debug));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("debugstring", 1, DebugString));
}

