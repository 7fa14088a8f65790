// How compiled scripts run: order of evaluation, conditionals, loops, stop values, core words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "simshared/script/ScriptTesting.h"

namespace {

// Compiles short script texts, runs them and checks what is left behind: variable values, recorded
// stack depths, the stop value and the debug output. Where one value per script is enough, a table
// of cases goes through ExpectVars, which gives each case a fresh interpreter and context, so no
// case sees another's variables or stop value. Tests that need the stack depth, a certain stop
// value or a second run build a ProbeInterpreter themselves. The tests of the string table, of
// value tagging and of word registration work on those parts directly, without running a script.
struct VarCase {
    const char* text;
    const char* var;
    double value;
};

// Requires a run that ends with stop 0 and a clean compile before it looks at the variable. Values
// are compared exactly. A name that was never declared reads as -12345 from Var, so a misspelt
// variable fails the case instead of passing as 0.
void ExpectVars(const std::vector<VarCase>& cases)
{
    for (const auto& c : cases) {
        ProbeInterpreter in;
        ProbeContext context;
        // Must exist before the run, so that the debug line of a fault ends up in the failure
        // message below.
        platform::DebugCapture capture;
        EXPECT_EQ(in.RunText(c.text, context), 0) << c.text << "\n" << capture.Text();
        EXPECT_TRUE(in.last->CompileError().empty()) << c.text;
        EXPECT_EQ(in.Var(c.var), c.value) << c.text;
    }
}

// An operator takes the value already on the stack as its left side and one node as its right
// side, so there is no precedence: 2 + 3 gives 5, then * 4 gives 20. Only an inner group changes
// that, as in 2 + ( 12 ) = 14.
TEST(ScriptRun, ExpressionsRunLeftToRightAndParenthesesGroup)
{
    ExpectVars({
        {"var x x = ( 2 + 3 * 4 )", "x", 20},
        {"var x x = ( 2 + ( 3 * 4 ) )", "x", 14},
        {"var x x = ( 10 - 4 - 3 )", "x", 3},
        {"var x x = ( 1 / 4 )", "x", 0.25},
        {"var x x = ( ( ( 7 ) ) )", "x", 7},
        {"var a var x a = 3 x = ( a * a - 1 )", "x", 8},
    });
}

// The variable before the word has pushed its old value, which becomes the left operand: 5 /= 2
// stores 2.5. In the last case y receives the number 4 itself, so the later x = 1 leaves it alone.
TEST(ScriptRun, AssignmentWordsCombineWithTheOldValue)
{
    ExpectVars({
        {"var x x = 5 x += 2", "x", 7},
        {"var x x = 5 x -= 2", "x", 3},
        {"var x x = 5 x *= 2", "x", 10},
        {"var x x = 5 x /= 2", "x", 2.5},
        {"var x var y x = 4 y = x x = 1", "y", 4},
    });
}

// Truth is exactly 1 or 0, never an operand passed through: ( 5 and 2 ) is 1, not 2. The word not
// takes its operand after it, so it needs no parentheses behind an assignment.
TEST(ScriptRun, ComparisonAndLogicWordsGiveExactTruthValues)
{
    ExpectVars({
        {"var x x = ( 2 == 2 )", "x", 1}, {"var x x = ( 2 != 2 )", "x", 0},
        {"var x x = ( 1 < 2 )", "x", 1},  {"var x x = ( 2 > 2 )", "x", 0},
        {"var x x = ( 2 >= 2 )", "x", 1}, {"var x x = ( 3 <= 2 )", "x", 0},
        {"var x x = ( 5 and 2 )", "x", 1}, {"var x x = ( 5 and 0 )", "x", 0},
        {"var x x = ( 0 or -3 )", "x", 1}, {"var x x = ( 0 or 0 )", "x", 0},
        {"var x x = not 5", "x", 0},       {"var x x = not 0", "x", 1},
    });
}

// The assignment takes one node, stores 2 and leaves the stack empty. Then + evaluates 3, finds no
// left operand and faults, so * 4 is not reached and x keeps 2.
TEST(ScriptRun, UnparenthesisedCompoundRightSideStoresItsFirstValueThenStops)
{
    ProbeInterpreter in;
    ProbeContext context;
    platform::DebugCapture capture;
    EXPECT_EQ(in.RunText("var x x = 2 + 3 * 4", context), kScriptStopFault);
    EXPECT_EQ(in.Var("x"), 2.0);
    EXPECT_NE(capture.Text().find("stack"), std::string::npos);
}

// With a = 0 and b = 1 the stack goes [7], [7,0,0] after if, [7,0,0] after then, [7,0,1] after
// elseif, [7,1,1] after the second then, which runs its block, [7,1,0] after else, which skips,
// and [7] after endif.
TEST(ScriptRun, IfChainsRunExactlyOneBranchAndRestoreTheStack)
{
    struct Case {
        double a, b;
        const char* ran;
    };
    const Case cases[] = {{1, 1, "first"}, {1, 0, "first"}, {0, 1, "second"}, {0, 0, "third"}};
    for (const auto& c : cases) {
        // The 7 pushed first shows that the chain removes its own two values and nothing below
        // them: a depth of 0 or 2 at the end would mean unbalanced words.
        std::string text = "var a var b var first var second var third a = " + std::to_string(c.a) +
                           " b = " + std::to_string(c.b) +
                           " push7 if a then { first += 1 } elseif b then { second += 1 } else { third += 1 } endif depth";
        ProbeInterpreter in;
        ProbeContext context;
        EXPECT_EQ(in.RunText(text.c_str(), context), 0);
        for (const char* branch : {"first", "second", "third"})
            EXPECT_EQ(in.Var(branch), std::string(branch) == c.ran ? 1.0 : 0.0) << c.a << " " << c.b << " " << branch;
        EXPECT_EQ(context.depths, std::vector<int>{1});
    }
}

// The word if puts its taken flag below the condition, so a following operator works on the
// condition alone: x = 7 gives [0,7], and > 5 turns that into [0,1]. The same holds after elseif,
// where 2 == 2 becomes 1 above the flag.
TEST(ScriptRun, ConditionsMayContinueWithOperators)
{
    ExpectVars({
        {"var x var y x = 7 if x > 5 then { y = 1 } else { y = 2 } endif", "y", 1},
        {"var x var y x = 3 if x > 5 then { y = 1 } else { y = 2 } endif", "y", 2},
        {"var y if 0 then { y = 1 } elseif 2 == 2 then { y = 3 } endif", "y", 3},
        {"var y if 0 then { y = 1 } else { y = 2 } endif", "y", 2},
    });
}

// The condition is popped before the body runs, so the three depths noted inside the loop are 0,
// as is the fourth one after it.
TEST(ScriptRun, WhileLoopsEndWithTheStackEmpty)
{
    ProbeInterpreter in;
    ProbeContext context;
    EXPECT_EQ(in.RunText("var i while ( i < 3 ) { i += 1 depth } depth", context), 0);
    EXPECT_EQ(in.Var("i"), 3.0);
    EXPECT_EQ(context.depths, (std::vector<int>{0, 0, 0, 0}));
}

// Declaring a function does not run it: three uses of inc give 3, not 4. Its body works on the
// variables of the enclosing script, so f turns the 3 assigned before the call into 6.
TEST(ScriptRun, FunctionsShareVariablesAndRunWhereNamed)
{
    ExpectVars({
        {"var n func inc { n += 1 } inc inc inc", "n", 3},
        {"var n func f { n = ( n * 2 ) } n = 3 f", "n", 6},
        {"var n func inc { n += 1 } var i while ( i < 4 ) { inc i += 1 }", "n", 4},
    });
}

// A cache entry of 0 means nothing is known yet. The first run skips the group and notes 8, the
// position of endif just past the closing parenthesis; the second run must behave the same with
// the entry filled.
TEST(ScriptRun, SkippedGroupIsPassedOnceAndCachedForTheNextSkip)
{
    ProbeInterpreter in;
    ProbeContext context;
    // Positions: if 0 then ( x = 5 ) endif: the group starts at 3 and ends past 7.
    Script* s = in.Compile("var x if 0 then ( x = 5 ) endif depth");
    // Compiling alone must leave the cache empty; a skip fills it.
    EXPECT_EQ(s->JumpCacheAt(3), 0u);
    s->Run(context);
    EXPECT_EQ(s->FindSymbol("x")->Value(), 0.0);
    EXPECT_EQ(s->JumpCacheAt(3), 8u);
    s->Run(context);
    EXPECT_EQ(s->FindSymbol("x")->Value(), 0.0);
    EXPECT_EQ(context.depths, (std::vector<int>{0, 0}));
}

// A stop of 1 is reset by the scope or group that sees it, so the code after that goes on. In the
// fourth case the group ends with 1 on the stack, x takes it, and x += 10 makes 11. At the outer
// level it ends the run, which still answers 0.
TEST(ScriptRun, StopOneEndsOnlyTheInnermostScope)
{
    ExpectVars({
        {"var x var y { x = 1 stop1 x = 2 } y = 3", "x", 1},
        {"var x var y { x = 1 stop1 x = 2 } y = 3", "y", 3},
        {"var x var y func f { x = 1 stop1 x = 2 } f y = 3", "y", 3},
        {"var x x = ( 1 stop1 + 5 ) x += 10", "x", 11}, // the group ends early, the run goes on
        {"var y y = 1 stop1 y = 2", "y", 1},
    });
}

// The body is the bare word bump, so its third call leaves stop 1 for the loop itself to see. In
// braces, the block would reset the 1 before the loop could notice it.
TEST(ScriptRun, StopOneSeenByTheLoopEndsIt)
{
    ProbeInterpreter in;
    ProbeContext context;
    EXPECT_EQ(in.RunText("var y while 1 bump y = 4 depth", context), 0);
    EXPECT_EQ(context.bumps, 3);
    EXPECT_EQ(in.Var("y"), 4.0);
    EXPECT_EQ(context.depths, std::vector<int>{0});
}

// No block, function, loop or group resets a 2, so x = 2 is never reached at any nesting. In the
// last case the stop comes while the right side is evaluated, and the assignment returns before it
// stores.
TEST(ScriptRun, OtherStopValuesEndTheWholeRun)
{
    const char* cases[] = {
        "var x x = 1 stop2 x = 2",
        "var x x = 1 { { stop2 } } x = 2",
        "var x func f { stop2 } x = 1 f x = 2",
        "var x x = 1 while 1 { stop2 } x = 2",
        "var x x = 1 if 1 then ( stop2 ) endif x = 2",
        "var x x = 1 x = ( stop2 5 )",
    };
    for (const char* text : cases) {
        ProbeInterpreter in;
        ProbeContext context;
        EXPECT_EQ(in.RunText(text, context), 2) << text;
        EXPECT_EQ(context.stop, 2) << text;
        EXPECT_EQ(in.Var("x"), 1.0) << text;
    }
}

// Both closing parentheses are passed without effect, so depth sees just the 7. Then endif pops
// two values where one exists; the fault ends the run before the second depth.
TEST(ScriptRun, WordsThatOnlyMarkPlacesPushNothing)
{
    ProbeInterpreter in;
    ProbeContext context;
    EXPECT_EQ(in.RunText("push7 ) ) depth endif depth", context), kScriptStopFault);
    EXPECT_EQ(context.depths, std::vector<int>{1});
}

// A context that arrives with a stop value other than 1 gets it back unchanged, and the variable
// keeps its initial 0.
TEST(ScriptRun, RunDoesNothingWhenAlreadyStopped)
{
    ProbeInterpreter in;
    ProbeContext context;
    context.stop = 3;
    EXPECT_EQ(in.RunText("var x x = 1", context), 3);
    EXPECT_EQ(in.Var("x"), 0.0);
}

// A declaration takes effect while compiling, so a second run does not reset inner: it goes from 1
// to 2, and n follows.
TEST(ScriptRun, VariablesKeepTheirValuesBetweenRuns)
{
    ProbeInterpreter in;
    Script* s = in.Compile("var n { var inner inner += 1 n = inner }");
    ProbeContext context;
    s->Run(context);
    s->Run(context);
    EXPECT_EQ(s->FindSymbol("n")->Value(), 2.0);
}

// Assigning s to t copies the value with its index, so == holds between them. The word $= compares
// the texts themselves and ignores case.
TEST(ScriptStrings, StoreCompareAndPrintTexts)
{
    ProbeInterpreter in;
    ProbeContext context;
    platform::DebugCapture capture;
    in.RunText("var s var t var same var eq var lit s = \"Hello\" t = s "
               "same = ( s $= \"HELLO\" ) eq = ( t == s ) lit = ( \"a\" == \"a\" ) debugstring s",
               context);
    EXPECT_STREQ(in.TextOf(in.Var("s")), "Hello");
    EXPECT_EQ(in.Var("same"), 1.0);
    EXPECT_EQ(in.Var("eq"), 1.0);
    EXPECT_EQ(in.Var("lit"), 0.0); // two literals are two values, even with one text
    EXPECT_EQ(capture.Text(), "Hello\n");
}

// A number names no text, so even 5 $= 5 is false.
TEST(ScriptStrings, TextComparisonOfNonStringsIsFalse)
{
    ExpectVars({
        {"var x x = ( \"a\" $= \"b\" )", "x", 0},
        {"var x x = ( 5 $= 5 )", "x", 0},
        {"var x x = ( \"a\" $= 0 )", "x", 0},
        {"var x x = ( \"abc\" $= \"aBc\" )", "x", 1},
    });
}

// The word interns its text, so two calls push the same value and == holds. The literal in the
// last comparison has an entry of its own and matches only by text.
TEST(ScriptStrings, WordsPushTextsThroughTheTable)
{
    ProbeInterpreter in;
    in.RegisterBuiltin(std::make_unique<ScriptBuiltin>("side", 0, [](ScriptRunContext&, ScriptStack& s) {
        s.Push(s.StringValue("HOSTILE"));
    }));
    ProbeContext context;
    in.RunText("var a var b var eq var txt a = side b = side eq = ( a == b ) txt = ( a $= \"hostile\" )", context);
    EXPECT_EQ(in.Var("eq"), 1.0);
    EXPECT_EQ(in.Var("txt"), 1.0);
    EXPECT_STREQ(in.TextOf(in.Var("a")), "HOSTILE");
}

// Indices count from 1: the two literals take 1 and 2, the interned text 3 and "SIDE" 4, since
// interning respects case. So 5 is the first index past the end.
TEST(ScriptStrings, LiteralsGetEntriesOfTheirOwnAndWordTextsShareOne)
{
    ScriptStringTable table;
    const uint32_t first = table.Add("side");
    const uint32_t second = table.Add("side");
    const uint32_t interned = table.Intern("side");
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(interned, first);
    EXPECT_NE(interned, second);
    EXPECT_EQ(table.Intern("side"), interned);
    EXPECT_NE(table.Intern("SIDE"), interned);
    EXPECT_EQ(table.Size(), 4u);
    for (uint32_t index : {first, second, interned})
        EXPECT_STREQ(table.Text(index), "side");
    EXPECT_EQ(table.Text(0), nullptr);
    EXPECT_EQ(table.Text(5), nullptr);
    EXPECT_EQ(table.Text(0xFFFFFFFFu), nullptr);
}

// Index 0 maps to plain 0.0, and all other 32-bit indices must survive the round trip. The
// multiples of the smallest denormal have small integers as their bits, so they show that the high
// half is checked and not just the low one.
TEST(ScriptStrings, OnlyStringValuesCarryAnIndex)
{
    for (uint32_t index : {1u, 2u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(ScriptValueToIndex(ScriptIndexToValue(index)), index);
    const double denormal = std::numeric_limits<double>::denorm_min();
    volatile double string = ScriptIndexToValue(1); // volatile: the sum below is made at run time
    const double numbers[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-300, 1e300, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                              denormal, -denormal, 2 * denormal, 4294967295 * denormal,
                              std::numeric_limits<double>::min() / 2, string + 1.0, string * 0.0};
    for (double v : numbers)
        EXPECT_EQ(ScriptValueToIndex(v), 0u) << v;
    EXPECT_EQ(ScriptValueToIndex(ScriptIndexToValue(0)), 0u);
}

// String values are NaNs, yet s == s must give 1 and s != s must give 0, because they compare by
// bits. Adding 1 to a string yields a NaN without the tag, which prints as (null).
TEST(ScriptWords, NoNumberReadsAsAStringAndStringsEqualThemselves)
{
    ProbeInterpreter in;
    ProbeContext context;
    platform::DebugCapture capture;
    in.RunText("debugstring 4.94e-324 debug ( 4.94e-324 > 0 ) debugstring 2.2e-308 "
               "var s s = \"north\" debugstring s debug ( s == s ) debug ( s != s ) debug ( s == 0 ) "
               "debugstring ( s + 1 ) debug ( 4.94e-324 == 4.94e-324 )",
               context);
    EXPECT_EQ(capture.Text(), "(null)\n1.000000\n(null)\nnorth\n1.000000\n0.000000\n0.000000\n(null)\n1.000000\n");
}

TEST(ScriptWords, DebugWordsWriteOneLineEach)
{
    ProbeInterpreter in;
    ProbeContext context;
    platform::DebugCapture capture;
    in.RunText("debug 2.5 debug ( 1 / 0 ) debugstring \"two words\" debugstring 5 debug -1e22", context);
    std::string expected = "2.500000\ninf\ntwo words\n(null)\n-1";
    // The number is written in full, not with an exponent: 1e22 is exactly representable as a
    // double, so 22 zeros follow the 1.
    expected.append(22, '0');
    expected += ".000000\n";
    EXPECT_EQ(capture.Text(), expected);
}

TEST(ScriptWords, CoreWordsAreRegisteredInOrderAndFoundWithoutCase)
{
    // A plain interpreter, since ProbeInterpreter would add its five words to the count.
    ScriptInterpreter in;
    RegisterCoreScriptWords(in);
    const char* words[] = {"+", "-", "*", "/", "==", "!=", "<", ">", ">=", "<=", "$=", "and", "or", "not", "=",
                           "+=", "-=", "*=", "/=", ")", "(", "if", "elseif", "then", "else", "endif", "while",
                           "debug", "debugstring"};
    ASSERT_EQ(in.BuiltinCount(), std::size(words));
    for (const char* w : words)
        ASSERT_NE(in.FindBuiltin(w), nullptr) << w;
    EXPECT_EQ(in.FindBuiltin("WHILE"), in.FindBuiltin("while"));
    EXPECT_EQ(in.FindBuiltin("DebugString")->Name(), "debugstring");
    EXPECT_EQ(in.FindBuiltin("nope"), nullptr);
}

// Lookup ignores case, so "DEBUG" names the same word as "debug", and the later registration must
// not replace the earlier one.
TEST(ScriptWords, FirstRegisteredWordOfANameWins)
{
    ScriptInterpreter in;
    RegisterCoreScriptWords(in);
    ScriptNode* first = in.FindBuiltin("debug");
    in.RegisterBuiltin(std::make_unique<ScriptBuiltin>("DEBUG", 0, nullptr));
    EXPECT_EQ(in.FindBuiltin("debug"), first);
}

} // namespace
