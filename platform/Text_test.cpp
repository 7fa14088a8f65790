// Hex digits, names shown on a terminal and blank-separated words.
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace platform;

// Checks HexDigitValue, PrintableName, NextBlankWord and CodePageToUtf8 with tables of inputs and
// expected results. The tests share no state, so they can run in any order. EXPECT_EQ lets a loop
// go on after a failed row, so one run shows every wrong row.
TEST(Text, HexDigits)
{
    // '/' and ':' stand right before '0' and right after '9' in ASCII, and 'g' and 'G' right after
    // the last hex letters, so a range bound that is off by one fails here.
    const struct {
        char c;
        int value;
    } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'\0', -1}, {'\xff', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(HexDigitValue(c.c), c.value) << int(c.c);
}

TEST(Text, PrintableNamesLetNoControlThrough)
{
    using namespace std::string_literals;
    // Literals such as "\x9b" "31m" are split because a \x escape swallows all hex digits that
    // follow it. The s suffix on the nul row keeps the text after the zero byte, which a plain
    // literal would lose when turned into a std::string.
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"map.bmp", "map.bmp"},
        {"cursor\\arrow BMP~", "cursor\\arrow BMP~"},
        {"\x1b[2Jwiped", "\\x1B[2Jwiped"},
        {"two\nlines\r", "two\\x0Alines\\x0D"},
        {"nul\0byte"s, "nul\\x00byte"},
        {"del\x7f", "del\\x7F"},
        {"csi\x9b" "31m", "csi\\x9B31m"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xc3\x9cnits.txt", "\xc3\x9cnits.txt"},
        {"\xe6\xb5\xb7 \xf0\x9f\x8c\x8a", "\xe6\xb5\xb7 \xf0\x9f\x8c\x8a"},
        {"c1 \xc2\x9b" "31m \xc2\x85", "c1 \\xC2\\x9B31m \\xC2\\x85"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"cut \xc3", "cut \\xC3"},
        {"lone \xa9 tail", "lone \\xA9 tail"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xC0\\xAF \\xE0\\x80\\xAF"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"past \xf4\x90\x80\x80 \xf5\x80", "past \\xF4\\x90\\x80\\x80 \\xF5\\x80"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableName(c.name), c.shown);
}

TEST(Text, BlankWordsSplitOnEveryBlank)
{
    using platform::NextBlankWord;
    const struct {
        std::string_view text;
        std::vector<std::string_view> words;
    } cases[] = {
        {"[Name] Patrol", {"[Name]", "Patrol"}},
        {"  \t3 Keldran\r\n1\vBrief\f", {"3", "Keldran", "1", "Brief"}},
        {"one", {"one"}},
        {" \r\n ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> got;
        size_t at = 0;
        // An empty word can serve as the end signal because a real word has at least one non-blank
        // character.
        for (std::string_view w = NextBlankWord(c.text, at); !w.empty(); w = NextBlankWord(c.text, at))
            got.push_back(w);
        EXPECT_EQ(got, c.words) << c.text;
        // Trailing blanks must be consumed too: " \r\n " yields no word, yet at ends at 4.
        EXPECT_EQ(at, c.text.size()) << c.text;
    }
}

// Code-page text reaches the system's box and the debug output as UTF-8; UTF-8 and ASCII pass
// untouched, and bytes the page does not map (or a cut lead byte) become '?'.
TEST(Text, CodePageTextBecomesUtf8)
{
    // In the first row E8 is followed by 'q', which is no continuation byte, so the text is taken
    // as code page 1252 and converted. Page 950 uses two bytes for a Chinese character, so four
    // bytes there give two characters and a lone A4 gives '?'.
    const struct Case {
        std::string text;
        int codePage;
        std::string utf8;
    } cases[] = {
        {"biblioth\xE8que fran\xE7" "aise", 1252, "biblioth\xC3\xA8que fran\xC3\xA7" "aise"},
        {"Die deutsche Text-Bibliotheksdatei \xFC\xDF", 1252, "Die deutsche Text-Bibliotheksdatei \xC3\xBC\xC3\x9F"},
        {"\x80 \x81", 1252, "\xE2\x82\xAC ?"},
        {"\xA4\xA4\xA4\xE5", 950, "\xE4\xB8\xAD\xE6\x96\x87"},
        {"cut \xA4", 950, "cut ?"},
        {"plain ASCII\n", 1252, "plain ASCII\n"},
        {"already UTF-8: \xC3\xA8", 1252, "already UTF-8: \xC3\xA8"},
        {"", 950, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::CodePageToUtf8(c.text, c.codePage), c.utf8) << c.text;
}
