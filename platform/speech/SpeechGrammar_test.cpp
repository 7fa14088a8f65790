// The command grammar and its parser: every rule of our grammar, numbers, and grammars refused.
#include "platform/speech/SpeechGrammar.h"

#include <gtest/gtest.h>

#include "platform/FileIO.h"

using platform::SpeechGrammar;
using platform::SpeechParse;

namespace {

// These tests run phrases through the real command grammar, read from the source tree, and through
// small grammars written inline for single rules of the parser. The command grammar is loaded on
// first use and shared by the tests that need it, which is possible because parsing does not
// change it. The inline grammars are loaded afresh in their tests. Refusals are checked by a part
// of the message as well as by the result, so that a grammar turned down for a different reason is
// noticed.
const SpeechGrammar& CommandGrammar()
{
    // The lambda runs once, on the first call. The grammar is not deleted, so it stays valid until
    // the process ends.
    static const SpeechGrammar* grammar = [] {
        std::vector<uint8_t> bytes;
        // EXPECT is used because the fatal ASSERT macros need a function that returns void. A
        // failure here counts against whichever test calls first.
        EXPECT_TRUE(platform::ReadWholeFile(VELMORA_SOURCE_DIR "/content/speech/commands.gram", bytes));
        auto* g = new SpeechGrammar;
        std::string why;
        EXPECT_TRUE(g->Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why)) << why;
        return g;
    }();
    return *grammar;
}

} // namespace

TEST(SpeechGrammarTest, EveryRuleOfTheCommandGrammarParses)
{
    struct Case {
        const char* text;
        int32_t rule;
        std::vector<int32_t> properties;
    };
    // The properties are listed in spoken order, so "three zero zero feet" is 45, 42, 42 and then
    // 61 for the unit. An empty list means that the phrase matches a rule without passing any
    // property tag.
    const Case cases[] = {
        {"all ahead flank", 210, {1}},
        {"All Ahead  Two Thirds", 210, {4}},
        {"all back emergency", 211, {6}},
        {"all stop", 212, {}},
        {"right full rudder", 213, {7}},
        {"left standard rudder", 214, {8}},
        {"rudder amidships", 215, {}},
        {"rudder amid ships", 215, {}},
        {"go deep", 216, {15}},
        {"go to periscope depth", 216, {17}},
        {"surface the ship", 217, {}},
        {"lower all masts", 218, {}},
        {"raise the radar mast", 219, {9}},
        {"raise the radar", 219, {9}},
        {"lower the radio antenna", 220, {13}},
        {"lower all masts and antennas", 220, {10}},
        {"make turns for one two knots", 221, {43, 44}},
        {"make your depth three zero zero feet", 222, {45, 42, 42, 61}},
        {"make your speed sixteen knots", 223, {58}},
        {"make your course zero four five degrees", 224, {42, 46, 47}},
        {"make your course three six zero", 224, {45, 48, 42}},
        {"classify contact as sub", 225, {19}},
        {"designate alliance as hostile", 226, {23}},
        {"designate contact", 227, {}},
        {"set confidence to high", 228, {30}},
        {"sonar screen", 229, {32}},
        {"options screen", 229, {39}},
        {"mission status screen", 229, {40}},
        {"reference screen", 229, {41}},
        {"launch external passive decoy", 231, {60}},
        {"launch tube three", 232, {45}},
        {"launch external tube two", 233, {44}},
    };
    for (const Case& c : cases) {
        SpeechParse parse;
        // Fatal, because the comparisons below would otherwise look at a parse that was not filled
        // in.
        ASSERT_TRUE(CommandGrammar().Parse(c.text, parse)) << c.text;
        EXPECT_EQ(parse.rule, c.rule) << c.text;
        EXPECT_EQ(parse.properties, c.properties) << c.text;
    }
    EXPECT_EQ(CommandGrammar().RuleCount(), 24);
}

TEST(SpeechGrammarTest, TextOutsideTheGrammarDoesNotParse)
{
    // The first two hold no words at all. Others stop too early or run on too long: a rule has to
    // cover the whole text, so "please" after a complete order spoils it.
    for (const char* text : {"", "   ", "all ahead", "all ahead flank please", "make your course", "right rudder",
                             "launch tube", "hello", "make your depth three feet meters"}) {
        SpeechParse parse;
        EXPECT_FALSE(CommandGrammar().Parse(text, parse)) << text;
    }
    // Past the word limit nothing is tried.
    std::string many = "make your course";
    // Three words and forty more make 43, above the limit of 32, so Parse returns before it tries
    // a rule.
    for (int i = 0; i < 40; ++i)
        many += " one";
    SpeechParse parse;
    EXPECT_FALSE(CommandGrammar().Parse(many, parse));
}

TEST(SpeechGrammarTest, SpokenNumbersHoldSevenCharactersAtMost)
{
    struct Case {
        std::vector<int32_t> properties;
        int32_t number;
    };
    // The first two cases have no number property and give -1, which keeps them apart from a
    // spoken zero, {42}, which gives 0.
    const Case cases[] = {
        {{}, -1},
        {{7, 61}, -1},
        {{42}, 0},
        {{45, 48, 42}, 360},
        {{43, 52}, 110},              // one, ten
        {{58, 58, 58, 43}, 1616161},  // seven characters
        {{58, 58, 58, 58}, 161616},   // the fourth "sixteen" does not fit
        {{51, 51, 51, 51, 51, 51, 51, 51, 51}, 9999999},
        {{45, 61, 42}, 30},           // other properties between do not count
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SpokenNumber(c.properties), c.number);
}

TEST(SpeechGrammarTest, GrammarsOutsideTheSubsetAreRefused)
{
    // The second string is a fragment of the expected message, since the full one may also carry a
    // line number and further detail.
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"grammar g; public <a> = x;", "does not start with #JSGF"},
        {"#JSGF V1.0; grammar g; public <a> = x", "expected ';'"},
        {"#JSGF V1.0; grammar g; public <a> = <b>;", "<b> is not defined"},
        {"#JSGF V1.0; grammar g; <a> = x <b>; <b> = [<a>];", "refers to itself"},
        {"#JSGF V1.0; grammar g; public <a> = x*;", "repeats"},
        {"#JSGF V1.0; grammar g; public <a> = x {y};", "neither"},
        {"#JSGF V1.0; grammar g; public <a> = (x;", "expected ')'"},
        {"#JSGF V1.0; grammar g; public <a> = x | ;", "empty alternative"},
        {"#JSGF V1.0; grammar g; public <a> = x; <a> = y;", "defined twice"},
        {"#JSGF V1.0; grammar g; /* open", "not closed"},
        {"#JSGF V1.0; grammar g; public <a = x;", "not closed"},
    };
    for (const Case& c : cases) {
        SpeechGrammar g;
        std::string why;
        EXPECT_FALSE(g.Load(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << " -> " << why;
        // A refused grammar must be left empty. In the "defined twice" case the first <a> = x has
        // already been read when the error appears, so "x" would parse if Load kept it.
        SpeechParse parse;
        EXPECT_FALSE(g.Parse("x", parse));
    }
}

TEST(SpeechGrammarTest, TheFirstRuleAndAlternativeThatMatchWin)
{
    SpeechGrammar g;
    std::string why;
    // Both public rules accept "go fast", and <b> has two alternatives that differ in nothing but
    // their tag. The expected 5 and {1} show that the search stops at the first rule in file
    // order.
    ASSERT_TRUE(g.Load("#JSGF V1.0;\ngrammar g;\npublic <a> = go [fast {1}] {rule=5};\n"
                       "public <b> = go (fast {2} | fast {3}) {rule=6};\n<c> = never {rule=9};\n",
                       &why))
        << why;
    SpeechParse parse;
    ASSERT_TRUE(g.Parse("go fast", parse));
    EXPECT_EQ(parse.rule, 5);
    EXPECT_EQ(parse.properties, std::vector<int32_t>{1});
    // The capitals check that case is ignored, and the missing "fast" that a skipped option leaves
    // no property behind. The empty list also shows that the result of the previous parse is
    // replaced.
    ASSERT_TRUE(g.Parse("GO", parse));
    EXPECT_TRUE(parse.properties.empty());
    // A rule that is not public is never a whole phrase.
    EXPECT_FALSE(g.Parse("never", parse));
    // "fast" is written three times and listed once, and "never" appears although its rule is not
    // public.
    EXPECT_EQ(g.Vocabulary(), (std::vector<std::string>{"fast", "go", "never"}));
}

TEST(SpeechGrammarTest, AnExplodingGrammarFailsInsteadOfHanging)
{
    // Twenty optional "a" in a row against twenty-one "a": every way of skipping is tried until
    // the step budget runs out.
    std::string rule = "#JSGF V1.0; grammar g; public <x> = ";
    for (int i = 0; i < 20; ++i)
        rule += "[a] ";
    // The closing "b" is what makes the search explode: the text has none, so each way of taking
    // or skipping the options fails at the very end.
    rule += "b {rule=1};";
    SpeechGrammar g;
    std::string why;
    // Loading succeeds, since the cost depends on the text to be matched and is limited in Parse.
    ASSERT_TRUE(g.Load(rule, &why)) << why;
    std::string text;
    for (int i = 0; i < 21; ++i)
        text += "a ";
    SpeechParse parse;
    // Twenty options allow 2^20, about a million, combinations, well above the 200000 steps
    // allowed.
    EXPECT_FALSE(g.Parse(text, parse));
    // The same grammar still works for a phrase that fits: the first two options take the two "a",
    // the others are skipped and "b" matches, long before the budget matters.
    EXPECT_TRUE(g.Parse("a a b", parse));
}
