// Statements compiled into units run in one go: what a script observes (values, stop value, steps
// counted, faults at the bounds, what its words see) is exactly what running node by node gives.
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
        SetRunNodeByNode(true);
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

// Words that doctrines call: queries that push what changes from call to call, a word of one and
// one of two arguments that the outcome records, and a flag that alternates.
struct WordContext : ProbeContext {
    std::vector<double> notes;
    double counter = 0;
};

class WordInterpreter : public ProbeInterpreter {
public:
    explicit WordInterpreter(bool nodeByNode)
    {
        SetRunNodeByNode(nodeByNode);
        Word("query", 0, [](ScriptRunContext& c, ScriptStack& s) { s.Push(static_cast<WordContext&>(c).counter += 1); });
        Word("flag", 0, [](ScriptRunContext& c, ScriptStack& s) {
            s.Push(static_cast<int>(static_cast<WordContext&>(c).counter += 1) % 2);
        });
        Word("note", 1, [](ScriptRunContext& c, ScriptStack& s) { static_cast<WordContext&>(c).notes.push_back(s.Pop()); });
        Word("pair", 2, [](ScriptRunContext&, ScriptStack& s) {
            const double r = s.Pop(), l = s.Pop();
            s.Push(l * 10 + r);
        });
        Word("order", 2, [](ScriptRunContext& c, ScriptStack& s) {
            const double r = s.Pop(), l = s.Pop();
            static_cast<WordContext&>(c).notes.push_back(l - r);
        });
        Word("twice", -1, [](ScriptRunContext&, ScriptStack& s) {
            const double r = s.Pop(), l = s.Pop();
            s.Push(l + 2 * r);
        });
    }

private:
    void Word(const char* name, int args, ScriptWordCallback callback)
    {
        if (args < 0)
            RegisterBuiltin(std::make_unique<ScriptUnaryWord>(name, callback));
        else
            RegisterBuiltin(std::make_unique<ScriptBuiltin>(name, args, callback));
    }
};

struct WordOutcome {
    int32_t stop;
    std::vector<double> values;
    std::vector<double> notes;
    std::string debug;
};

WordOutcome RunWords(WordInterpreter& in, const std::string& text, uint64_t limit, int runs)
{
    in.SetStepLimit(limit);
    WordContext context;
    platform::DebugCapture capture;
    WordOutcome outcome{};
    in.last = in.Compile(text.c_str());
    // Later runs find the units (and jump caches) the first one made.
    for (int run = 0; run < runs; ++run) {
        context.stop = 0;
        outcome.stop = outcome.stop * 7 + in.last->Run(context);
    }
    for (const char* var : {"a", "b", "c", "i", "j"})
        outcome.values.push_back(in.Var(var));
    outcome.notes = context.notes;
    outcome.debug = capture.Text();
    for (int depth : context.depths)
        outcome.debug += " depth " + std::to_string(depth);
    outcome.debug += " counter " + std::to_string(context.counter) + " bumps " + std::to_string(context.bumps);
    return outcome;
}

void ExpectWordsAsNodeByNode(const std::string& text, uint64_t limit, int runs = 2)
{
    WordInterpreter fast(false), slow(true);
    const WordOutcome a = RunWords(fast, text, limit, runs);
    const WordOutcome b = RunWords(slow, text, limit, runs);
    ASSERT_EQ(a.stop, b.stop) << text << " limit " << limit;
    ASSERT_EQ(a.values, b.values) << text << " limit " << limit;
    ASSERT_EQ(a.notes, b.notes) << text << " limit " << limit;
    ASSERT_EQ(a.debug, b.debug) << text << " limit " << limit;
}

// Doctrine-shaped programs: if/elseif/else chains, comparisons joined by and/or, word calls as
// statements, values and arguments, nested loops and blocks, functions, and stray words.
class DoctrineMaker {
public:
    explicit DoctrineMaker(uint32_t seed) : m_rng(seed) {}

    std::string Program()
    {
        std::string text = "var a var b var c var i var j ";
        if (Pick(2)) {
            text += "func f { ";
            Statement(text, 2);
            Statement(text, 2);
            text += "} ";
        }
        const int statements = 1 + Pick(5);
        for (int k = 0; k < statements; ++k)
            Statement(text, 0);
        if (text.find("func f") != std::string::npos && Pick(2))
            text += "f ";
        return text;
    }

private:
    int Pick(int n) { return m_rng.Next() % n; }
    const char* Var() { return (const char*[]){"a", "b", "c", "i", "j"}[Pick(5)]; }

    void Value(std::string& text, int depth)
    {
        static const char* const ops[] = {"+", "-", "*", "<", ">", "==", "!=", ">=", "<=", "and", "or", "twice"};
        switch (depth > 3 ? Pick(2) : Pick(8)) {
        case 0: text += Var(); break;
        case 1: text += std::to_string(Pick(7)); break;
        case 2: text += "query"; break;
        case 3: text += "not "; Value(text, depth + 1); return;
        case 4: text += "pair "; Value(text, depth + 1); Value(text, depth + 1); return;
        default:
            text += "( ";
            Value(text, depth + 1);
            for (int k = Pick(3); k >= 0; --k) {
                text += std::string(ops[Pick(12)]) + " ";
                Value(text, depth + 1);
            }
            text += ") ";
            return;
        }
        text += " ";
    }

    void Body(std::string& text, int depth)
    {
        switch (Pick(4)) {
        case 0:
            Statement(text, depth + 1);
            return;
        case 1:
            text += "( ";
            break;
        default:
            text += "{ ";
            break;
        }
        const bool group = text[text.size() - 2] == '(';
        for (int k = Pick(3) + 1; k > 0; --k)
            Statement(text, depth + 1);
        text += group ? ") " : "} ";
    }

    void Statement(std::string& text, int depth)
    {
        static const char* const stray[] = {"bump", "stop1", "stop2", "depth", "push7", "1", ")", "+", "not", "endif",
                                            "flag", "query"};
        static const char* const assigns[] = {" = ", " += ", " -= ", " *= "};
        switch (depth > 3 ? Pick(4) : Pick(11)) {
        case 0:
        case 1:
            text += std::string(Var()) + assigns[Pick(4)];
            Value(text, 0);
            break;
        case 2:
            text += std::string("note ");
            Value(text, 0);
            break;
        case 3:
            text += std::string(stray[Pick(12)]) + " ";
            if (Pick(8) == 0)
                text += std::string(stray[Pick(12)]) + " "; // rarely, the stop words
            break;
        case 4:
            text += "order ";
            Value(text, 1);
            Value(text, 1);
            break;
        case 5:
        case 6:
        case 7: {
            text += "if ";
            Value(text, 1);
            text += "then ";
            Body(text, depth);
            for (int k = Pick(3); k > 0; --k) {
                text += "elseif ";
                Value(text, 1);
                text += "then ";
                Body(text, depth);
            }
            if (Pick(2)) {
                text += "else ";
                Body(text, depth);
            }
            text += "endif ";
            break;
        }
        case 8:
        case 9: {
            // A loop that ends: a counter of its own level, unless the body changes it.
            const char* counter = depth % 2 ? "j" : "i";
            text += std::string(counter) + " = 0 while ( " + counter + " < " + std::to_string(1 + Pick(4)) + " ) { ";
            for (int k = Pick(3) + 1; k > 0; --k)
                Statement(text, depth + 1);
            text += std::string(counter) + " += 1 } ";
            break;
        }
        default:
            Body(text, depth);
            break;
        }
    }

    platform::Rand15 m_rng;
};

TEST(ScriptOneGo, DoctrineProgramsRunAsNodeByNodeAtEveryBudget)
{
    DoctrineMaker maker(2027);
    for (int round = 0; round < 16; ++round) {
        const std::string text = maker.Program();
        for (uint64_t limit = 0; limit <= 320; ++limit)
            ExpectWordsAsNodeByNode(text, limit);
        ExpectWordsAsNodeByNode(text, 200000);
    }
}

TEST(ScriptOneGo, ManyDoctrineProgramsRunAsNodeByNode)
{
    DoctrineMaker maker(5);
    platform::Rand15 budget(9);
    for (int round = 0; round < 1500; ++round) {
        const std::string text = maker.Program();
        ExpectWordsAsNodeByNode(text, round % 3 == 0 ? 200000 : budget.Next() % 900);
    }
}

// The bounds: the same programs with the stack filled to its last slots, and nested in groups up
// to past the nesting bound, fault exactly where node by node faults.
TEST(ScriptOneGo, DoctrineProgramsMeetTheBoundsAsNodeByNode)
{
    DoctrineMaker maker(31);
    for (int round = 0; round < 16; ++round) {
        const std::string text = maker.Program();
        const size_t body = text.find("var j ") + 6;
        for (int filled = ScriptStack::kSlots - 5; filled <= ScriptStack::kSlots; ++filled) {
            std::string full = text.substr(0, body);
            for (int k = 0; k < filled; ++k)
                full += "7 ";
            full += text.substr(body);
            ExpectWordsAsNodeByNode(full, 200000);
            ExpectWordsAsNodeByNode(full, 100 + round);
        }
        for (int levels = kScriptMaxRunDepth - 10; levels <= kScriptMaxRunDepth; ++levels) {
            std::string deep = text.substr(0, body);
            for (int k = 0; k < levels; ++k)
                deep += "( ";
            deep += text.substr(body);
            for (int k = 0; k < levels; ++k)
                deep += ") ";
            ExpectWordsAsNodeByNode(deep, 200000);
        }
    }
}

// A skip fills the jump cache as it does node by node, so that a later run of the same code near the
// nesting bound, which runs node by node, finds the same entries: here a function whose "then"
// skips its block, called once shallow and then with its statements at nesting 998 to 1000.
TEST(ScriptOneGo, SkipsFillTheJumpCacheAsNodeByNode)
{
    for (int levels = kScriptMaxRunDepth - 4; levels <= kScriptMaxRunDepth; ++levels) {
        std::string text = "var b func f { then { b += 1 } depth } 0 0 f ";
        for (int k = 0; k < levels; ++k)
            text += "( ";
        text += "0 0 f ";
        for (int k = 0; k < levels; ++k)
            text += ") ";
        ExpectWordsAsNodeByNode(text, 200000, 1);
    }
}

// Absolute figures for the shapes doctrines have, so that both ways cannot be wrong together.
TEST(ScriptOneGo, BranchesAndWordCallsCountTheirSteps)
{
    struct Figure {
        const char* text;
        uint64_t steps; // the nodes of one run
    };
    const Figure figures[] = {
        // while 1; ten times the condition "( a < 10 )" 4 and the block 1 holding "if ( a > 5 )" 5,
        // then 1 and else 1, the block of the branch taken 1 and its assignment 3 (the skipped
        // branch takes none), endif 1, "a += 1" 3; the last condition 4.
        {"var a var b var c while ( a < 10 ) { if ( a > 5 ) then { b += 1 } else { c += 2 } endif a += 1 }",
         1 + 10 * (4 + 1 + 5 + 1 + 1 + 1 + 3 + 1 + 3) + 4},
        // A word with arguments as a statement, an assignment of a word's value.
        {"var a a = query note ( a + 1 )", 3 + 1 + 4},
    };
    for (const Figure& f : figures) {
        WordInterpreter in(false);
        WordContext context;
        in.SetStepLimit(f.steps);
        in.last = in.Compile(f.text);
        EXPECT_EQ(in.last->Run(context), 0) << f.text;
        in.SetStepLimit(f.steps - 1);
        in.last = in.Compile(f.text);
        platform::DebugCapture capture;
        WordContext again;
        EXPECT_EQ(in.last->Run(again), kScriptStopFault) << f.text << ": one step fewer stops the run";
    }
}

} // namespace
