// How each kind of word runs and skips the nodes after it, and the core words of the language.
#include "simshared/script/ScriptWords.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <typeinfo>

#include "platform/DebugSink.h"
#include "platform/Paths.h"
#include "simshared/script/ScriptInterpreter.h"

namespace {

// [.., L, R] -> [.., op(L, R)], in place when both are there; otherwise through the faulting
// pops, which stop the run.
inline void Binary(ScriptStack& s, ScriptOp op)
{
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
    if (op != ScriptOp::kNone)
        Binary(stack, op);
    else if (callback)
        callback(context, stack);
}

} // namespace

void ScriptBuiltin::Call(ScriptRunContext& context, ScriptStack& stack) const
{
    CallWord(m_op, m_callback, context, stack);
}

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

size_t ScriptBuiltin::Skip(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    ++pos;
    for (int i = 0; i < m_argCount; ++i)
        pos = ScriptSkipAt(code, pos, run);
    return pos;
}

size_t ScriptKeyword::Execute(const ScriptCode&, size_t pos, ScriptRun&)
{
    return pos + 1;
}

namespace {

// The stretch found at pos when it is of the given kind.
inline const ScriptFused* FusedAt(const ScriptCode& code, size_t pos, ScriptFused::Kind kind)
{
    if (!code.fusedAt || pos >= code.count)
        return nullptr;
    const uint32_t index = code.fusedAt[pos];
    return index && code.fused[index - 1].kind == kind ? &code.fused[index - 1] : nullptr;
}

// Whether all nodes of a stretch may run now, its first at the run's present depth; with taken 1
// its first node has already run, taking a step and a level of nesting.
inline bool FusedFits(const ScriptFused& fused, const ScriptRun& run, int taken = 0)
{
    return run.context.stop == 0 && run.stepsLeft + taken >= fused.steps &&
           run.depth - taken + fused.need < kScriptMaxRunDepth && run.stack.Count() + fused.room <= ScriptStack::kSlots;
}

inline double FusedValue(const ScriptFusedStep& step)
{
    return step.right ? ScriptApplyOp(step.valueOp, step.left->Value(), step.right->Value()) : step.left->Value();
}

inline void FusedAssign(const ScriptFusedStep& step)
{
    // The target's old value is read first, as its push comes before the value's nodes run.
    const double old = step.target->Value();
    step.target->SetValue(ScriptApplyOp(step.assignOp, old, FusedValue(step)));
}

} // namespace

size_t ScriptAssignmentAt(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    if (const ScriptFused* fused = FusedAt(code, pos, ScriptFused::kAssign); fused && FusedFits(*fused, run)) {
        FusedAssign(code.steps[fused->first]);
        run.stepsLeft -= fused->steps;
        return fused->end;
    }
    return ScriptExecuteAt(code, pos, run);
}

size_t ScriptBlockWord::Execute(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    // A group of assignments: "(" has already taken its step and its level of nesting.
    if (const ScriptFused* fused = FusedAt(code, pos, ScriptFused::kStatements); fused && FusedFits(*fused, run, 1)) {
        for (uint32_t i = 0; i < fused->count; ++i)
            FusedAssign(code.steps[fused->first + i]);
        run.stepsLeft -= fused->steps - 1;
        return fused->end;
    }
    ++pos;
    // "( a OP b )" with a and b that only push: the same three steps as the general loop below
    // when none of them could be refused (depth, steps, stack room), without nested dispatch.
    if (pos + 3 < code.count && code.nodes[pos + 3] == m_terminator && run.context.stop == 0 &&
        code.nodes[pos]->PushesOnly() && code.nodes[pos + 1]->Kind() == kWordOfOne && code.nodes[pos + 2]->PushesOnly() &&
        run.stepsLeft >= 3 && run.depth + 1 < kScriptMaxRunDepth && run.stack.Count() + 2 <= ScriptStack::kSlots) {
        run.stepsLeft -= 3;
        run.stack.Push(code.nodes[pos]->Value());
        run.stack.Push(code.nodes[pos + 2]->Value());
        static_cast<const ScriptBuiltin*>(code.nodes[pos + 1])->Call(run.context, run.stack);
        if (run.context.stop == 1)
            run.context.stop = 0;
        return pos + 4;
    }
    while (pos < code.count && code.nodes[pos] != m_terminator) {
        if (run.context.stop != 0) {
            while (pos < code.count && code.nodes[pos] != m_terminator && !run.stack.Faulted())
                pos = ScriptSkipAt(code, pos, run);
            break;
        }
        pos = ScriptStatementAt(code, pos, run);
    }
    if (run.context.stop == 1)
        run.context.stop = 0;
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

size_t ScriptAssignWord::Execute(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    const size_t self = pos;
    pos = ScriptExecuteAt(code, pos + 1, run);
    if (run.context.stop != 0)
        return pos;
    CallWord(m_op, m_callback, run.context, run.stack);
    if (run.context.stop != 0)
        return pos;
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

size_t ScriptWhile::Execute(const ScriptCode& code, size_t pos, ScriptRun& run)
{
    const size_t condition = pos + 1;
    const ScriptFused* fused = FusedAt(code, pos, ScriptFused::kWhile);
    for (;;) {
        if (fused && FusedFits(*fused, run)) {
            const ScriptFusedStep* steps = code.steps + fused->first;
            if (FusedValue(steps[0]) == 0.0) {
                run.stepsLeft -= fused->conditionSteps;
                break;
            }
            for (uint32_t i = 1; i < fused->count; ++i)
                FusedAssign(steps[i]);
            run.stepsLeft -= fused->steps;
            continue;
        }
        size_t at = ScriptExecuteAt(code, condition, run);
        if (run.context.stop != 0)
            break;
        double keepGoing = run.stack.Pop();
        if (run.context.stop != 0 || keepGoing == 0.0)
            break;
        ScriptExecuteAt(code, at, run);
        if (run.context.stop != 0)
            break;
    }
    if (run.context.stop == 1)
        run.context.stop = 0;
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

void Not(ScriptRunContext&, ScriptStack& s) { s.Push(Truth(s.Pop() == 0.0)); }

// [.., c] -> [.., taken = 0, c]
void If(ScriptRunContext&, ScriptStack& s)
{
    double c = s.Pop();
    s.Push(0.0);
    s.Push(c);
}

// [.., taken, x, c] -> [.., taken, c]
void ElseIf(ScriptRunContext&, ScriptStack& s)
{
    double c = s.Pop();
    s.Pop();
    s.Push(c);
}

// [.., taken, c] -> [.., taken OR c, c AND NOT taken]
void Then(ScriptRunContext&, ScriptStack& s)
{
    double c = s.Pop();
    double taken = s.Pop();
    s.Push(Truth(taken != 0.0 || c != 0.0));
    s.Push(Truth(c != 0.0 && taken == 0.0));
}

// [.., taken, x] -> [.., taken, NOT taken]
void Else(ScriptRunContext&, ScriptStack& s)
{
    s.Pop();
    double taken = s.Pop();
    s.Push(taken);
    s.Push(Truth(taken == 0.0));
}

void EndIf(ScriptRunContext&, ScriptStack& s)
{
    s.Pop();
    s.Pop();
}

void Debug(ScriptRunContext&, ScriptStack& s)
{
    double value = s.Pop();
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
    for (const auto& op : operators)
        interpreter.RegisterBuiltin(std::make_unique<ScriptUnaryWord>(op.name, op.callback));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("not", 1, Not));

    static const Operator assignments[] = {
        {"=", Store}, {"+=", Add}, {"-=", Subtract}, {"*=", Multiply}, {"/=", Divide},
    };
    for (const auto& op : assignments)
        interpreter.RegisterBuiltin(std::make_unique<ScriptAssignWord>(op.name, op.callback));

    auto close = std::make_unique<ScriptKeyword>(")");
    const ScriptNode* terminator = close.get();
    interpreter.RegisterBuiltin(std::move(close));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBlockWord>("(", terminator));

    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("if", 1, If));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("elseif", 1, ElseIf));
    interpreter.RegisterBuiltin(std::make_unique<ScriptConditional>("then", Then));
    interpreter.RegisterBuiltin(std::make_unique<ScriptConditional>("else", Else));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("endif", 0, EndIf));
    interpreter.RegisterBuiltin(std::make_unique<ScriptWhile>("while"));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("debug", 1, Debug));
    interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>("debugstring", 1, DebugString));
}

namespace {

// A stretch being found: its steps so far and its figures (see ScriptFused).
struct Stretch {
    uint32_t end = 0;
    uint64_t steps = 0;
    uint32_t need = 0;
    uint32_t room = 0;
};

bool PureOperator(const ScriptNode* node)
{
    return node->Kind() == ScriptNode::kWordOfOne && static_cast<const ScriptBuiltin*>(node)->Op() != ScriptOp::kNone;
}

// A value at pos: a node that only pushes, or "( a OP b )" (as the group's own quick path runs it).
bool ValueAt(ScriptNode* const* nodes, size_t count, size_t pos, ScriptFusedStep& step, Stretch& s)
{
    if (pos >= count)
        return false;
    step = {nullptr, nodes[pos], nullptr, ScriptOp::kNone, ScriptOp::kNone};
    if (nodes[pos]->PushesOnly()) {
        s = {static_cast<uint32_t>(pos + 1), 1, 0, 1};
        return true;
    }
    if (typeid(*nodes[pos]) != typeid(ScriptBlockWord) || pos + 4 >= count ||
        nodes[pos + 4] != static_cast<const ScriptBlockWord*>(nodes[pos])->Terminator() || !nodes[pos + 1]->PushesOnly() ||
        !PureOperator(nodes[pos + 2]) || !nodes[pos + 3]->PushesOnly())
        return false;
    step = {nullptr, nodes[pos + 1], nodes[pos + 3], static_cast<const ScriptBuiltin*>(nodes[pos + 2])->Op(), ScriptOp::kNone};
    s = {static_cast<uint32_t>(pos + 5), 4, 2, 2};
    return true;
}

// "T AOP V" at pos: T pushes, "AOP" runs V one level deeper, then stores into T.
bool AssignAt(ScriptNode* const* nodes, size_t count, size_t pos, ScriptFusedStep& step, Stretch& s)
{
    if (pos + 1 >= count || !nodes[pos]->PushesOnly() || typeid(*nodes[pos + 1]) != typeid(ScriptAssignWord))
        return false;
    const ScriptOp assign = static_cast<const ScriptAssignWord*>(nodes[pos + 1])->Op();
    Stretch value;
    if (assign == ScriptOp::kNone || !ValueAt(nodes, count, pos + 2, step, value))
        return false;
    step.target = nodes[pos];
    step.assignOp = assign;
    s = {value.end, 2 + value.steps, 1 + value.need, 1 + value.room};
    return true;
}

// Assignments from pos up to the terminator (past the end of the code when null); at least one.
// The stretch counts one more node, the group or block that holds them, and its level.
bool StatementsFrom(ScriptNode* const* nodes, size_t count, size_t pos, const ScriptNode* terminator,
                    std::vector<ScriptFusedStep>& out, Stretch& s)
{
    const size_t firstOut = out.size();
    s = {0, 1, 0, 0};
    while (pos < count && nodes[pos] != terminator) {
        ScriptFusedStep step;
        Stretch one;
        if (!AssignAt(nodes, count, pos, step, one)) {
            out.resize(firstOut);
            return false;
        }
        out.push_back(step);
        s.steps += one.steps;
        s.need = std::max(s.need, one.need + 1);
        s.room = std::max(s.room, one.room);
        pos = one.end;
    }
    if (out.size() == firstOut || (terminator && pos >= count)) {
        out.resize(firstOut);
        return false;
    }
    s.end = static_cast<uint32_t>(terminator ? pos + 1 : pos);
    return true;
}

// A group "( S ... )" at pos, or a block or function whose whole code is assignments.
bool BodyAt(ScriptNode* const* nodes, size_t count, size_t pos, std::vector<ScriptFusedStep>& out, Stretch& s)
{
    if (pos >= count)
        return false;
    const ScriptNode* node = nodes[pos];
    if (typeid(*node) == typeid(ScriptBlockWord))
        return StatementsFrom(nodes, count, pos + 1, static_cast<const ScriptBlockWord*>(node)->Terminator(), out, s);
    if (typeid(*node) == typeid(ScriptScope)) {
        const auto* scope = static_cast<const ScriptScope*>(node);
        if (!StatementsFrom(scope->Nodes(), scope->NodeCount(), 0, nullptr, out, s))
            return false;
        s.end = static_cast<uint32_t>(pos + 1);
        return true;
    }
    return false;
}

} // namespace

void ScriptFuseCode(ScriptNode* const* nodes, size_t count, std::vector<uint32_t>& fusedAt,
                    std::vector<ScriptFused>& fused, std::vector<ScriptFusedStep>& steps)
{
    fusedAt.assign(count, 0);
    fused.clear();
    steps.clear();
    auto add = [&](size_t pos, ScriptFused::Kind kind, const Stretch& s, uint32_t first, uint64_t conditionSteps) {
        fused.push_back({kind, s.end, s.steps, s.need, s.room, first, static_cast<uint32_t>(steps.size() - first), conditionSteps});
        fusedAt[pos] = static_cast<uint32_t>(fused.size());
    };
    for (size_t pos = 0; pos < count; ++pos) {
        const ScriptNode* node = nodes[pos];
        const uint32_t first = static_cast<uint32_t>(steps.size());
        Stretch s;
        if (node->PushesOnly()) {
            ScriptFusedStep step;
            if (AssignAt(nodes, count, pos, step, s)) {
                steps.push_back(step);
                add(pos, ScriptFused::kAssign, s, first, 0);
            }
        } else if (typeid(*node) == typeid(ScriptBlockWord)) {
            if (BodyAt(nodes, count, pos, steps, s))
                add(pos, ScriptFused::kStatements, s, first, 0);
        } else if (typeid(*node) == typeid(ScriptWhile)) {
            // Both the condition and the body run at the loop's own depth.
            ScriptFusedStep condition;
            Stretch c, body;
            if (!ValueAt(nodes, count, pos + 1, condition, c))
                continue;
            steps.push_back(condition);
            if (!BodyAt(nodes, count, c.end, steps, body)) {
                steps.resize(first);
                continue;
            }
            s = {c.end, c.steps + body.steps, std::max(c.need, body.need), std::max(c.room, body.room)};
            add(pos, ScriptFused::kWhile, s, first, c.steps);
        }
    }
}
