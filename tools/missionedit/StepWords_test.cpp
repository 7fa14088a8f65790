// missionedit's step words: splitting, quoting, comments and whole numbers.
#include "tools/missionedit/StepWords.h"

#include <gtest/gtest.h>

namespace {

// Both settings of the comments flag are tried, since a script's lines take comments and the steps
// of a command line do not.
TEST(StepWords, QuotesGroupAndCommentsEndTheLine)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* line;
        bool comments;
        V words;
    } cases[] = {
        {"add platform 2 130 @57.2,4.5", false, {"add", "platform", "2", "130", "@57.2,4.5"}},
        {"  add group \"Escort group\" 3  ", false, {"add", "group", "Escort group", "3"}},
        {"set 1 doctrine \"\"", false, {"set", "1", "doctrine", ""}},
        {"list # all of it", true, {"list"}},
        {"set 1 name \"a # b\" # c", true, {"set", "1", "name", "a # b"}},
        {"list # kept", false, {"list", "#", "kept"}},
        {"# only a comment", true, {}},
        {"unterminated \"quote here", false, {"unterminated", "quote here"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitStepWords(c.line, c.comments), c.words) << c.line;
}

TEST(StepWords, NumbersAreReadWhole)
{
    long n = 0;
    EXPECT_TRUE(ParseWholeNumber("-12", n));
    EXPECT_EQ(n, -12);
    // The run of nines overflows a long, which strtol reports in errno; the others are empty or
    // stop at a character no whole number has.
    for (const char* bad : {"", "12x", "1.5", "99999999999999999999999"})
        EXPECT_FALSE(ParseWholeNumber(bad, n)) << bad;
    double d = 0;
    EXPECT_TRUE(ParseRealNumber("1828.8", d));
    // strtod reads nan and inf and turns 1e999 into infinity, so these three fall to the finite
    // check, not to the one for left-over characters.
    for (const char* bad : {"", "nan", "inf", "1e999", "3m"})
        EXPECT_FALSE(ParseRealNumber(bad, d)) << bad;
    double lat = 0, lon = 0;
    EXPECT_TRUE(ParseLatLonPair("61.0,11.0", lat, lon));
    EXPECT_EQ(lat, 61.0);
    for (const char* bad : {"61", "91,0", "0,181", "a,b", "1,2,3"})
        EXPECT_FALSE(ParseLatLonPair(bad, lat, lon)) << bad;
}

TEST(StepWords, ColoursAndLineFeeds)
{
    long c = 0;
    EXPECT_TRUE(ParseColourWord("0x00ff80", c));
    EXPECT_EQ(c, 0x00ff80);
    // 0x1000000 is one past 24 bits and -1 one below zero; both parse whole and fail on the range.
    for (const char* bad : {"", "0x1000000", "-1", "red", "0x12g"})
        EXPECT_FALSE(ParseColourWord(bad, c)) << bad;
    // The text is a, backslash, n, b, backslash: the pair becomes a line feed and the last
    // backslash, with nothing after it, stays.
    EXPECT_EQ(UnescapeLineFeeds("a\\nb\\"), "a\nb\\");
}

} // namespace
