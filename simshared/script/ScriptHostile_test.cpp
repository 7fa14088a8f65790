// Scripts are data: bad ones end as a compile error or a stopped run, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Rand15.h"
#include "simshared/script/ScriptTesting.h"

namespace {

std::string Repeat(const char* piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

TEST(ScriptHostile, OverlongTokensAndLiteralsAreCompileErrors)
{
    std::string word(5000, 'w');
    std::string literal = "var x x = \"";
    literal.append(5000, 'q');
    literal += '"';
    std::string number(5000, '9');
    for (const std::string* text : {&word, &literal, &number}) {
        ProbeInterpreter in;
        Script* s = in.Compile(text->c_str());
        EXPECT_EQ(s->NodeCount(), 0u);
        EXPECT_NE(s->CompileError().find("longer than 1023"), std::string::npos) << s->CompileError();
        ProbeContext context;
        EXPECT_EQ(s->Run(context), 0);
    }
    // The longest allowed token still compiles.
    ProbeInterpreter in;
    std::string longest = "var ";
    longest.append(1023, 'n');
    EXPECT_TRUE(in.Compile(longest.c_str())->CompileError().empty());
}

TEST(ScriptHostile, OversizedScriptsAreCompileErrors)
{
    // A 20 MB doctrine is refused before a token is read.
    std::string huge = Repeat("1 ", 10'000'000);
    ProbeInterpreter in;
    Script* s = in.Compile(huge.c_str());
    EXPECT_EQ(s->NodeCount(), 0u);
    EXPECT_NE(s->CompileError().find("larger than 16 MiB"), std::string::npos) << s->CompileError();

    // The same from a file.
    const std::string path = VELMORA_BINARY_DIR "/testtmp/huge_doctrine.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(huge.data(), 1, huge.size(), f);
    std::fclose(f);
    Script* fromFile = in.LoadScriptFile(path, true);
    EXPECT_NE(fromFile->CompileError().find("larger than 16 MiB"), std::string::npos) << fromFile->CompileError();
    std::remove(path.c_str());

    // Under the size bound but past the node bound: nothing half-built stays.
    std::string many = "var x " + Repeat("x ", 2'100'000);
    Script* crowded = in.Compile(many.c_str());
    EXPECT_EQ(crowded->NodeCount(), 0u);
    EXPECT_NE(crowded->CompileError().find("more than 2000000 nodes"), std::string::npos) << crowded->CompileError();
    ProbeContext context;
    EXPECT_EQ(crowded->Run(context), 0);
}

TEST(ScriptHostile, StackFaultsStopTheRunWithADebugLine)
{
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {Repeat("1 ", 72), "overflow"},   // 40 pushes beyond the 32 slots
        {"+ 1", "empty"},                 // an operator with no left operand
        {"endif", "empty"},
        {"debug", "empty"},
        {"var x x =", "empty"},
        {"while", "empty"},
        {"else", "empty"},
        {"1 { = 5 }", "nothing before"},
        {"1 then 1", "empty"},
    };
    for (const auto& c : cases) {
        ProbeInterpreter in;
        ProbeContext context;
        platform::DebugCapture capture;
        EXPECT_EQ(in.RunText(c.text.c_str(), context), kScriptStopFault) << c.text;
        EXPECT_NE(capture.Text().find(c.message), std::string::npos) << c.text << ": " << capture.Text();
        // One fault, one line.
        EXPECT_EQ(capture.Text().find('\n'), capture.Text().size() - 1) << capture.Text();
    }
}

TEST(ScriptHostile, AFaultStopsTheRunBeforeLaterWords)
{
    ProbeInterpreter in;
    ProbeContext context;
    platform::DebugCapture capture;
    EXPECT_EQ(in.RunText("var x { + } x = 1", context), kScriptStopFault);
    EXPECT_EQ(in.Var("x"), 0.0);
}

TEST(ScriptHostile, DeeplyNestedBracesFailTheWholeCompilation)
{
    const std::string cases[] = {
        "var x x = 1 " + Repeat("{ ", 100000) + Repeat("} ", 100000),
        "var x x = 1 " + Repeat("func f ( ) { ", 100000),
        "var x x = 1 " + Repeat("{ func g { ", 1000),
    };
    ProbeInterpreter in;
    for (const auto& text : cases) {
        Script* s = in.Compile(text.c_str());
        EXPECT_EQ(s->NodeCount(), 0u);
        EXPECT_EQ(s->SymbolCount(), 0u);
        EXPECT_NE(s->CompileError().find("nested"), std::string::npos);
    }

    // Nesting within the bound compiles and runs.
    std::string fine = "var x " + Repeat("{ ", 90) + "x = 7 " + Repeat("} ", 90);
    ProbeContext context;
    EXPECT_EQ(in.RunText(fine.c_str(), context), 0);
    EXPECT_EQ(in.Var("x"), 7.0);
}

TEST(ScriptHostile, DeepRunTimeNestingStopsTheRun)
{
    const std::string cases[] = {
        Repeat("( ", 100000) + "1",
        Repeat("not ", 100000) + "1",
        "if 0 then " + Repeat("not ", 100000) + "1",
        "if 1 " + Repeat("then ", 100000) + "1",
    };
    for (const auto& text : cases) {
        ProbeInterpreter in;
        ProbeContext context;
        platform::DebugCapture capture;
        EXPECT_EQ(in.RunText(text.c_str(), context), kScriptStopFault) << text.substr(0, 20);
        EXPECT_NE(capture.Text().find("nesting"), std::string::npos) << capture.Text();
    }
}

TEST(ScriptHostile, EndlessLoopsStopAtTheStepBudget)
{
    ProbeInterpreter in;
    in.SetStepLimit(100000);
    ProbeContext context;
    platform::DebugCapture capture;
    EXPECT_EQ(in.RunText("var i while 1 { i += 1 }", context), kScriptStopFault);
    EXPECT_GT(in.Var("i"), 1000.0);
    EXPECT_NE(capture.Text().find("steps"), std::string::npos);
    // The budget is per run: a short script runs again afterwards.
    context.stop = 0;
    EXPECT_EQ(in.RunText("var y y = 1", context), 0);
}

TEST(ScriptHostile, RandomBytesNeverCrash)
{
    platform::Rand15 rng(1234);
    const char alphabet[] = "{}()\"; \n\tvarfunc=+-*/<>!$ifthenelseendifwhile0123456789.e";
    for (int round = 0; round < 200; ++round) {
        std::string text;
        int length = rng.Next() % 400;
        for (int i = 0; i < length; ++i) {
            int r = rng.Next();
            // Half of the bytes from the language's own letters, so that parts of it compile.
            char c = (r & 1) ? alphabet[(r >> 1) % (sizeof alphabet - 1)] : static_cast<char>(r >> 3);
            text.push_back(c == '\0' ? ' ' : c);
        }
        ProbeInterpreter in;
        in.SetStepLimit(20000);
        ProbeContext context;
        platform::DebugCapture capture;
        in.Compile(text.c_str())->Run(context);

        // The same bytes, with a zero byte inside, through a file.
        text.insert(text.size() / 2, 1, '\0');
        const char* path = "script_hostile_random.txt";
        std::FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ProbeContext fileContext;
        in.LoadScriptFile(path, true)->Run(fileContext);
        std::remove(path);
    }
}

} // namespace

namespace {

// The budget counts every node that runs, whichever way the run takes it: a counting loop costs
// 1 step for "while" and 11 an iteration (4 for the condition, 7 for the increment), so the k-th
// increment is stored after 1 + 11 k steps. A group of two pushes and an operator runs in one go
// only when all three steps fit, so a budget that ends inside one stops where it would anyway.
TEST(ScriptHostile, StepBudgetCountsEveryNodeOfALoop)
{
    const char* text = "var x while ( x < 1000 ) ( x = ( x + 1 ) )";
    for (uint64_t limit = 0; limit <= 60; ++limit) {
        ProbeInterpreter in;
        in.SetStepLimit(limit);
        ProbeContext context;
        platform::DebugCapture capture;
        EXPECT_EQ(in.RunText(text, context), kScriptStopFault) << limit;
        const double stored = limit == 0 ? 0 : static_cast<double>((limit - 1) / 11);
        EXPECT_EQ(in.Var("x"), stored) << limit;
    }
    ProbeInterpreter in;
    in.SetStepLimit(1 + 11 * 1000 + 4);
    ProbeContext context;
    EXPECT_EQ(in.RunText(text, context), 0) << "the last condition fits exactly";
    EXPECT_EQ(in.Var("x"), 1000);
}

// Groups of two values and an operator near the nesting bound and with a full stack behave as
// any other group: refused by the bound, and a push onto the full stack faults.
TEST(ScriptHostile, ShortGroupsAtTheBoundsFaultAsOthers)
{
    ProbeInterpreter in;
    ProbeContext context;
    std::string deep;
    for (int i = 0; i < kScriptMaxRunDepth - 1; ++i)
        deep += "( ";
    deep += "( 1 + 2 )";
    for (int i = 0; i < kScriptMaxRunDepth - 1; ++i)
        deep += " )";
    platform::DebugCapture capture;
    EXPECT_EQ(in.RunText(deep.c_str(), context), kScriptStopFault);
    EXPECT_NE(capture.Text().find("nesting"), std::string::npos);

    std::string full = "var r ";
    for (int i = 0; i < ScriptStack::kSlots - 1; ++i)
        full += "1 ";
    full += "( 2 + 3 ) r = 5";
    ProbeContext context2;
    EXPECT_EQ(in.RunText(full.c_str(), context2), kScriptStopFault);
    EXPECT_EQ(in.Var("r"), 0) << "the run stopped at the overflow";
}

} // namespace
