// What the compiler accepts and builds: nodes, symbols, scopes, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "simshared/script/ScriptTesting.h"

namespace {

// Lists the nodes standing directly in a scope's code, in order. It does not descend, so a nested
// block counts as the single name "_SCOPE_" and its contents need a second call on the block.
std::vector<std::string> NodeNames(const ScriptScope* scope)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < scope->NodeCount(); ++i)
        names.push_back(scope->NodeAt(i)->Name());
    return names;
}

using Names = std::vector<std::string>;

TEST(ScriptCompile, DeclarationAddsNoNodeAndUsesReferToIt)
{
    ProbeInterpreter in;
    Script* s = in.Compile("var x x = 5");
    EXPECT_EQ(NodeNames(s), (Names{"x", "=", "_CONSTANT_"}));
    // Compares pointers, not names: the use of x in the code is the very node held in the symbol
    // table, so reading the symbol after a run shows what the code stored.
    EXPECT_EQ(s->NodeAt(0), s->FindSymbol("x"));
    EXPECT_EQ(s->NodeAt(1), in.FindBuiltin("="));
    EXPECT_EQ(s->NodeAt(2)->Value(), 5.0);
    EXPECT_EQ(s->SymbolFlagAt(0), ScriptScope::kVariable);
    EXPECT_TRUE(s->CompileError().empty());
}

TEST(ScriptCompile, SourcesThatCompileToTheseNodes)
{
    // A name keeps the spelling of its declaration, so "VAR Y y = 1" gives "Y". The undeclared
    // "zork" after "}" would empty the script if it were read, so that case also shows that
    // reading stops there.
    struct Case {
        const char* text;
        Names nodes;
    };
    const Case cases[] = {
        {"VAR Y y = 1", {"Y", "=", "_CONSTANT_"}},          // names ignore case
        {"var x ;note x x\nx", {"x"}},                       // a comment runs to the end of its line
        {"var x x = 1 } x = 2 zork", {"x", "=", "_CONSTANT_"}}, // "}" at the outer level ends the script
        {"\"two words\" debugstring \"two words\"", {"two words", "debugstring", "two words"}},
        {"( 1 + 2 ) while not", {"(", "_CONSTANT_", "+", "_CONSTANT_", ")", "while", "not"}},
        {"", {}},
        {"  \n\t ", {}},
    };
    for (const auto& c : cases) {
        ProbeInterpreter in;
        Script* s = in.Compile(c.text);
        EXPECT_EQ(NodeNames(s), c.nodes) << c.text;
    }
}

// The symbol count matters as much as the node count: most cases declare x before the bad token,
// and that declaration must vanish too.
TEST(ScriptCompile, SourcesThatFailAndLeaveAnEmptyScript)
{
    const char* cases[] = {
        "y = 1",            // not declared
        "var x x;note = 1", // ';' glued to a word is part of it
        "{ var t } t",      // a block's declaration is not visible after it
        "var x x = \"\"",   // an empty literal
        "var x x = \"open", // a literal that never closes
        "x=1",              // punctuation is not special
    };
    for (const char* text : cases) {
        ProbeInterpreter in;
        Script* s = in.Compile(text);
        EXPECT_EQ(s->NodeCount(), 0u) << text;
        EXPECT_EQ(s->SymbolCount(), 0u) << text;
        EXPECT_FALSE(s->CompileError().empty()) << text;
    }
}

TEST(ScriptCompile, NumbersAreReadAsLeadingFloatingPoint)
{
    struct Case {
        const char* token;
        double value;
    };
    const Case cases[] = {{"5", 5}, {"-2.5", -2.5}, {"1e3", 1000}, {"7abc", 7}, {".5", 0.5}, {"+4", 4}};
    for (const auto& c : cases) {
        ProbeInterpreter in;
        Script* s = in.Compile(c.token);
        // Stops the test on any other count, because the checks below use node 0.
        ASSERT_EQ(s->NodeCount(), 1u) << c.token;
        EXPECT_EQ(s->NodeAt(0)->Name(), "_CONSTANT_");
        EXPECT_EQ(s->NodeAt(0)->Value(), c.value) << c.token;
    }
}

// The undeclared a and b between the function's name and "{" would be errors anywhere else; here
// they are passed over. The comment ";c d" ends at the newline, so the ")" and the body after it
// are still read.
TEST(ScriptCompile, FunctionParameterTokensMeanNothing)
{
    ProbeInterpreter in;
    Script* s = in.Compile("var x func f ( a b ;c d\n ) { x } f");
    auto* f = dynamic_cast<ScriptScope*>(s->FindSymbol("F"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(s->SymbolFlagAt(1), ScriptScope::kFunction);
    EXPECT_EQ(NodeNames(f), (Names{"x"}));
    // The body has no x of its own, so the name resolves through the parent scope to the script's
    // variable, the same node and not a copy.
    EXPECT_EQ(f->NodeAt(0), s->FindSymbol("x"));
    EXPECT_EQ(NodeNames(s), (Names{"f"}));
    EXPECT_EQ(f->Parent(), s);
}

TEST(ScriptCompile, FunctionWithoutBraceIsDeclaredEmpty)
{
    ProbeInterpreter in;
    Script* s = in.Compile("func f ( a");
    auto* f = dynamic_cast<ScriptScope*>(s->FindSymbol("f"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->NodeCount(), 0u);
    EXPECT_EQ(s->NodeCount(), 0u);
}

TEST(ScriptCompile, FunctionIsNotVisibleInsideItsOwnBody)
{
    ProbeInterpreter in;
    Script* s = in.Compile("func f { f } f");
    // The body fails and is emptied; the function stays declared and callable.
    auto* f = dynamic_cast<ScriptScope*>(s->FindSymbol("f"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->NodeCount(), 0u);
    // The failing scope is the function's body, yet the error is noted on the script.
    EXPECT_FALSE(s->CompileError().empty());
}

TEST(ScriptCompile, BlockDeclarationsStayInsideTheBlock)
{
    ProbeInterpreter in;
    Script* s = in.Compile("var t { var t t } t");
    ASSERT_EQ(NodeNames(s), (Names{"_SCOPE_", "t"}));
    auto* block = dynamic_cast<ScriptScope*>(s->NodeAt(0));
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block->NodeAt(0), s->NodeAt(1)); // the inner t is its own variable
    EXPECT_EQ(s->NodeAt(1), s->FindSymbol("t"));
}

TEST(ScriptCompile, ErrorInsideABlockEmptiesOnlyThatBlock)
{
    ProbeInterpreter in;
    // "zork" empties the block; its remaining "a" joins the outer scope and its "}" ends it.
    Script* s = in.Compile("var a { a zork a } a = 1");
    // Reading ends at the block's brace, so the "a = 1" behind it adds neither an "=" nor a
    // constant.
    ASSERT_EQ(NodeNames(s), (Names{"_SCOPE_", "a"}));
    // The unchecked cast relies on the name check above having found "_SCOPE_" at node 0.
    EXPECT_EQ(static_cast<ScriptScope*>(s->NodeAt(0))->NodeCount(), 0u);
    EXPECT_NE(s->CompileError().find("zork"), std::string::npos);
}

TEST(ScriptCompile, FirstDeclarationOfANameWins)
{
    ProbeInterpreter in;
    Script* s = in.Compile("var x var X 5 X _CONSTANT_");
    // Declaring X again is no error and makes no second variable: node 1, written "X", is the
    // symbol made by "var x".
    EXPECT_EQ(s->NodeAt(1), s->SymbolAt(0));
    // "_CONSTANT_" names the scope's first constant.
    EXPECT_EQ(s->NodeAt(2), s->NodeAt(0));
}

TEST(ScriptCompile, StringLiteralTextNamesItsNodeAndEachLiteralIsNew)
{
    ProbeInterpreter in;
    Script* s = in.Compile("\"abc\" abc \"abc\"");
    ASSERT_EQ(s->NodeCount(), 3u);
    EXPECT_EQ(s->NodeAt(0), s->NodeAt(1));
    EXPECT_NE(s->NodeAt(0), s->NodeAt(2));
    // Equal texts still get separate string table entries, so two literals with the same text
    // differ in value.
    EXPECT_NE(s->NodeAt(0)->Value(), s->NodeAt(2)->Value());
    EXPECT_STREQ(in.TextOf(s->NodeAt(2)->Value()), "abc");
}

TEST(ScriptCompile, ReloadFalseReturnsTheSameScriptAndTrueAnIndependentOne)
{
    ProbeInterpreter in;
    const char* text = "var n n += 1";
    Script* a = in.LoadScriptText("Doc.txt", text, false);
    EXPECT_EQ(in.LoadScriptText("doc.TXT", text, false), a);
    Script* b = in.LoadScriptText("doc.txt", text, true);
    ASSERT_NE(b, a);
    // One script from the first load and one from the reload; the "doc.TXT" call added none.
    EXPECT_EQ(in.ScriptCount(), 2u);
    ProbeContext c;
    a->Run(c);
    a->Run(c);
    b->Run(c);
    // A variable keeps its value between runs of its script: n goes 0, 1, 2 in a, while b has its
    // own n and reaches 1.
    EXPECT_EQ(a->FindSymbol("n")->Value(), 2.0);
    EXPECT_EQ(b->FindSymbol("n")->Value(), 1.0);
}

TEST(ScriptCompile, FilesCompileLikeTextsAndAMissingFileGivesAnEmptyScript)
{
    const char* path = "script_compile_test.txt";
    std::FILE* f = std::fopen(path, "w");
    ASSERT_NE(f, nullptr);
    // The first newline ends the comment, so the assignment after it compiles; the second lies
    // inside the quotes and stays part of the literal.
    std::fputs("var x ; set it\nx = \"multi\nline\"\n", f);
    std::fclose(f);
    ProbeInterpreter in;
    Script* s = in.LoadScriptFile(path, false);
    EXPECT_EQ(NodeNames(s), (Names{"x", "=", "multi\nline"}));
    // The name is looked up before any file is opened, so this call returns the kept script
    // without reading the file again.
    EXPECT_EQ(in.LoadScriptFile(path, false), s);
    std::remove(path);

    Script* missing = in.LoadScriptFile("no/such/doctrine.txt", false);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->NodeCount(), 0u);
    // A null text takes the same path as a file that cannot be opened: the compiler gets neither
    // source, and an empty script is kept under the name.
    ASSERT_NE(in.LoadScriptText("null", nullptr, false), nullptr);
}

} // namespace
