// Loops, groups and assignments of plain values run in one go: what a script observes (values,
// stop value, steps counted, faults at the bounds) is exactly what running node by node gives.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/Rand15.h"
#include "simshared/script/ScriptTesting.h"

namespace {

// The core operators again, as words of their own: the same nodes, run one by one.
class NodeByNodeInterpreter : public ProbeInterpreter {
public:
    NodeByNodeInterpreter()
    {
        Infix("plus", [](ScriptRunContext&, ScriptStack& s) { double r = s.Pop(), l = s.Pop(); s.Push(l + r); });
        Infix("minus", [](ScriptRunContext&, ScriptStack& s) { double r = s.Pop(), l = s.Pop(); s.Push(l - r); });
        Infix("times", [](ScriptRunContext&, ScriptStack& s) { double r = s.Pop(), l = s.Pop(); s.Push(l * r); });
        Infix("less", [](ScriptRunContext&, ScriptStack& s) { double r = s.Pop(), l = s.Pop(); s.Push(l < r ? 1 : 0); });
        Infix("same", [](ScriptRunContext&, ScriptStack& s) {
            double r = s.Pop(), l = s.Pop();
            s.Push(ScriptSameValue(l, r) ? 1 : 0);
        });
        RegisterBuiltin(std::make_unique<ScriptAssignWord>("set", [](ScriptRunContext&, ScriptStack& s) {
            double r = s.Pop();
            s.Pop();
            s.Push(r);
        }));
        RegisterBuiltin(std::make_unique<ScriptAssignWord>("addto", [](ScriptRunContext&, ScriptStack& s) {
            double r = s.Pop(), l = s.Pop();
            s.Push(l + r);
        }));
    }

private:
    void Infix(const char* name, ScriptWordCallback callback) { RegisterBuiltin(std::make_unique<ScriptUnaryWord>(name, callback)); }
};

// The same script with the core operators spelled as the node-by-node words.
std::string NodeByNode(const std::string& text)
{
    static const std::pair<const char*, const char*> names[] = {
        {"+", "plus"}, {"-", "minus"}, {"*", "times"}, {"<", "less"}, {"==", "same"}, {"=", "set"}, {"+=", "addto"},
    };
    std::istringstream in(text);
    std::string token, out;
    while (in >> token) {
        for (const auto& [core, word] : names)
            if (token == core)
                token = word;
        out += token + " ";
    }
    return out;
}

struct Outcome {
    int32_t stop;
    std::vector<double> values;
    std::string debug;
};

Outcome RunWith(ProbeInterpreter& in, const std::string& text, const std::vector<const char*>& vars, uint64_t limit,
                bool mustCompile = true)
{
    in.SetStepLimit(limit);
    ProbeContext context;
    platform::DebugCapture capture;
    Outcome outcome{in.RunText(text.c_str(), context), {}, {}};
    if (mustCompile) {
        EXPECT_TRUE(in.last->CompileError().empty()) << text;
    }
    outcome.debug = in.last->CompileError();
    for (const char* var : vars)
        outcome.values.push_back(in.Var(var));
    outcome.debug += capture.Text();
    for (int depth : context.depths)
        outcome.debug += " depth " + std::to_string(depth);
    return outcome;
}

void ExpectSameAsNodeByNode(const std::string& text, const std::vector<const char*>& vars, uint64_t limit,
                            bool mustCompile = true)
{
    ProbeInterpreter fast;
    NodeByNodeInterpreter slow;
    const Outcome a = RunWith(fast, text, vars, limit, mustCompile);
    const Outcome b = RunWith(slow, NodeByNode(text), vars, limit, mustCompile);
    EXPECT_EQ(a.stop, b.stop) << text << " limit " << limit;
    EXPECT_EQ(a.values, b.values) << text << " limit " << limit;
    EXPECT_EQ(a.debug, b.debug) << text << " limit " << limit;
}

struct Case {
    const char* text;
    std::vector<const char*> vars;
};

const Case kCases[] = {
    {"var x while ( x < 40 ) ( x = ( x + 1 ) )", {"x"}},
    {"var i var s while ( i < 20 ) { s += i i += 1 }", {"i", "s"}},
    {"var i var s while ( i < 20 ) ( s += ( i * i ) i += 1 )", {"i", "s"}},
    // A function as the loop's body, and a function that declares its own variable.
    {"var n var i func step { n += 2 i = ( i + 1 ) } while ( i < 15 ) step", {"n", "i"}},
    {"var x var i func f { var x x += 1 } while ( i < 9 ) { f i += 1 } x = ( x - 1 )", {"x", "i"}},
    // A name means what it meant where it stood: the outer x until the function declares its own.
    {"var x var i func f { x += 1 var x x += 10 } while ( i < 4 ) { f i += 1 }", {"x", "i"}},
    // A block's own variable of the same name hides the outer one.
    {"var x var i while ( i < 12 ) { var x x += 1 i += 1 }", {"x", "i"}},
    // Nested loops, and a group of assignments outside any loop.
    {"var i var j var s while ( i < 6 ) { j = 0 while ( j < 5 ) ( s += j j += 1 ) i += 1 }", {"i", "j", "s"}},
    {"var a var b ( a = 3 b = ( a * 2 ) ) a += b", {"a", "b"}},
    // The condition is a plain variable; the body counts it down.
    {"var k k = 25 while k ( k = ( k - 1 ) )", {"k"}},
    // Strings stored and compared through assignments.
    {"var t var u var i t = \"one\" while ( i < 4 ) ( u = t i += ( t == t ) )", {"i"}},
    // A stop of 1 from a word in the body ends the loop, not the run.
    {"var i var j while ( i < 10 ) { i += 1 bump } j = 5", {"i", "j"}},
    // An assignment whose value is no plain value runs node by node.
    {"var x while ( x < 5 ) ( x += 1 + 1 )", {"x"}},
};

TEST(ScriptOneGo, EveryStepBudgetEndsWhereNodeByNodeEnds)
{
    for (const Case& c : kCases) {
        for (uint64_t limit = 0; limit <= 320; ++limit)
            ExpectSameAsNodeByNode(c.text, c.vars, limit);
        ExpectSameAsNodeByNode(c.text, c.vars, ScriptInterpreter::kDefaultStepLimit);
    }
}

// The bounds: loops run deeper and deeper in groups up to past the nesting bound, and with the
// stack filled to its last slots, fault exactly where node by node faults.
TEST(ScriptOneGo, NestingAndStackBoundsFaultWhereNodeByNodeFaults)
{
    for (const Case& c : kCases) {
        for (int levels = kScriptMaxRunDepth - 8; levels <= kScriptMaxRunDepth; ++levels) {
            std::string text;
            for (int i = 0; i < levels; ++i)
                text += "( ";
            text += c.text;
            for (int i = 0; i < levels; ++i)
                text += " )";
            ExpectSameAsNodeByNode(text, c.vars, ScriptInterpreter::kDefaultStepLimit);
        }
        for (int filled = ScriptStack::kSlots - 6; filled <= ScriptStack::kSlots; ++filled) {
            std::string text;
            for (int i = 0; i < filled; ++i)
                text += "7 ";
            text += c.text;
            ExpectSameAsNodeByNode(text, c.vars, ScriptInterpreter::kDefaultStepLimit);
        }
    }
}

// Absolute figures, so that both ways cannot be wrong together: a body of two increments costs
// 4 steps for the condition and 1 + 3 + 3 for the block; the loop ends with the stack empty.
TEST(ScriptOneGo, BlockBodiesCountTheirStepsAndLeaveTheStackEmpty)
{
    const char* text = "var i var s while ( i < 50 ) { s += i i += 1 } depth";
    for (uint64_t k : {0, 1, 2, 49}) {
        ProbeInterpreter in;
        in.SetStepLimit(1 + 11 * k + 10);
        ProbeContext context;
        platform::DebugCapture capture;
        EXPECT_EQ(in.RunText(text, context), kScriptStopFault) << k;
        EXPECT_EQ(in.Var("i"), static_cast<double>(k)) << "the last increment needs the whole iteration";
        EXPECT_EQ(in.Var("s"), static_cast<double>(k * (k + 1) / 2)) << "the sum has taken its step already";
    }
    ProbeInterpreter in;
    in.SetStepLimit(1 + 11 * 50 + 4 + 1);
    ProbeContext context;
    EXPECT_EQ(in.RunText(text, context), 0);
    EXPECT_EQ(in.Var("s"), 1225.0);
    EXPECT_EQ(context.depths, std::vector<int>{0});
}

// Names resolve where they stand in the source, whether a loop body runs in one go or not.
TEST(ScriptOneGo, NamesMeanWhatTheyMeantWhereTheyStood)
{
    ProbeInterpreter in;
    ProbeContext context;
    EXPECT_EQ(in.RunText("var x var i func f { x += 1 var x x += 10 } while ( i < 4 ) ( x += 100 i += 1 ) f f", context), 0);
    EXPECT_EQ(in.Var("x"), 402.0) << "the function's own x takes the tens";
    in.SetStepLimit(10000);
    platform::DebugCapture capture;
    EXPECT_EQ(in.RunText("var i while ( i < 3 ) { var i i += 1 } i += 1", context), kScriptStopFault)
        << "the loop counts the block's own i, so the run ends at the step budget";
    EXPECT_EQ(in.Var("i"), 0.0);
}

// Values are read when the node would run: a variable assigned earlier in the same group or
// body is seen with its new value by the later assignments.
TEST(ScriptOneGo, LaterAssignmentsSeeEarlierOnes)
{
    ProbeInterpreter in;
    ProbeContext context;
    EXPECT_EQ(in.RunText("var a var b var i while ( i < 3 ) ( a += 1 b = ( a * 10 ) i = b )", context), 0);
    EXPECT_EQ(in.Var("a"), 1.0);
    EXPECT_EQ(in.Var("b"), 10.0);
    EXPECT_EQ(in.Var("i"), 10.0);
}

// Programs made of the same pieces at random, with stray words among them, under random budgets.
class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed) : m_rng(seed) {}

    std::string Program()
    {
        std::string text = "var a var b var c ";
        const int statements = 1 + Pick(5);
        for (int i = 0; i < statements; ++i)
            Statement(text, 0);
        return text;
    }

private:
    int Pick(int n) { return m_rng.Next() % n; }
    const char* Var() { return (const char*[]){"a", "b", "c"}[Pick(3)]; }

    void Value(std::string& text)
    {
        static const char* const ops[] = {"+", "-", "*", "<", "=="};
        if (Pick(2)) {
            text += Pick(2) ? Var() : std::to_string(Pick(6));
            text += " ";
            return;
        }
        text += std::string("( ") + Var() + " " + ops[Pick(5)] + " " + std::to_string(Pick(6)) + " ) ";
    }

    void Statement(std::string& text, int depth)
    {
        static const char* const stray[] = {"bump", "stop1", "depth", "push7", "1", ")", "+", "not"};
        switch (depth > 2 ? Pick(3) : Pick(6)) {
        case 0:
        case 1:
            text += std::string(Var()) + (Pick(2) ? " = " : " += ");
            Value(text);
            break;
        case 2:
            text += std::string(stray[Pick(8)]) + " ";
            break;
        case 3:
        case 4: {
            const bool group = Pick(2);
            text += "while ";
            Value(text);
            text += group ? "( " : "{ ";
            for (int i = Pick(3) + 1; i > 0; --i)
                Statement(text, depth + 1);
            text += group ? ") " : "} ";
            break;
        }
        default:
        {
            const bool group = Pick(2);
            text += group ? "( " : "{ ";
            for (int i = Pick(3) + 1; i > 0; --i)
                Statement(text, depth + 1);
            text += group ? ") " : "} ";
            break;
        }
        }
    }

    platform::Rand15 m_rng;
};

TEST(ScriptOneGo, RandomProgramsRunAsNodeByNode)
{
    ProgramMaker maker(77);
    platform::Rand15 budget(5);
    for (int round = 0; round < 400; ++round) {
        const std::string text = maker.Program();
        const uint64_t limit = round % 4 == 0 ? 20000 : budget.Next() % 600;
        ExpectSameAsNodeByNode(text, {"a", "b", "c"}, limit, false);
    }
}

} // namespace
