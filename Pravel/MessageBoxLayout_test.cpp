// Message box sizing by caption and text, and the breaking of long lines.
#include "Pravel/MessageBoxLayout.h"

namespace {

// Ten pixels a character, so widths are easy to set up.
int32_t TenEach(const char*, int32_t length) { return length * 10; }

std::string Repeat(char c, size_t n) { return std::string(n, c); }

} // namespace

TEST(MessageBoxLayout, SizeFollowsCaptionOrTextLines)
{
    struct Case {
        std::string caption, text;
        int32_t width, height;
        size_t lines;
    };
    const Case cases[] = {
        {"Note", "Hello there", 300, 20 * 1 + 129, 1},
        {"Note", Repeat('a', 27) + "\nb", 300, 20 * 2 + 129, 2},    // 270 px: not wider than 270
        {"Note", Repeat('a', 28) + "\nb", 310, 20 * 2 + 129, 2},    // 280 px: line + 30
        {"Note", Repeat('a', 42), 450, 20 * 1 + 129, 1},            // 420 px: not broken, line + 30
        {"Note", Repeat('a', 43), 450, 20 * 2 + 129, 2},            // 430 px: broken, and 450 wide
        {"Note", Repeat('a', 50), 450, 20 * 2 + 129, 2},            // the 500 px line
        {"Note", "one\n\nthree", 300, 20 * 3 + 129, 3},
        {Repeat('C', 12), "short", 300, 149, 1},                    // caption has more characters
        {Repeat('C', 28), "short text", 300, 149, 1},               // 280 px caption
        {Repeat('C', 29), "short text", 306, 149, 1},               // 290 px: caption + 16
        {Repeat('C', 44), "short text", 450, 149, 1},               // 440 px: from 435 on
        {Repeat('C', 5), Repeat('x', 5), 300, 149, 1},              // equal counts: the caption rules
        {"", "text", 0, 0, 1},
        {"Caption", "", 0, 0, 1},
    };
    for (const Case& c : cases) {
        const MessageBoxLayout layout = LayOutMessageBox(c.caption, c.text, 20, TenEach);
        EXPECT_EQ(layout.width, c.width) << c.caption << " / " << c.text;
        EXPECT_EQ(layout.height, c.height) << c.caption << " / " << c.text;
        EXPECT_EQ(layout.lines.size(), c.lines) << c.caption << " / " << c.text;
    }
}

TEST(MessageBoxLayout, LongLinesBreakAtTheLastSpaceThatFitsOrElseMidWord)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string word20 = Repeat('w', 20);
    const Case cases[] = {
        // 41 characters fit (410 px); the last space within them is at 41 - the head has 20 + 1 + 20.
        {word20 + " " + word20 + " " + word20, {word20 + " " + word20, word20}},
        // No space: 41 characters, then the rest.
        {Repeat('a', 50), {Repeat('a', 41), Repeat('a', 9)}},
        {Repeat('a', 100), {Repeat('a', 41), Repeat('a', 41), Repeat('a', 18)}},
        // A space right after the part that fits still keeps the head narrower.
        {Repeat('a', 41) + " bb", {Repeat('a', 41), "bb"}},
        {"first\n" + Repeat('b', 45), {"first", Repeat('b', 41), "bbbb"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = SplitMessageText(c.text, TenEach);
        EXPECT_EQ(lines, c.lines) << c.text;
        for (const std::string& line : lines)
            EXPECT_LT(TenEach(line.c_str(), static_cast<int32_t>(line.size())), 420);
    }
}

TEST(MessageBoxLayout, GlyphsWiderThanTheBoxStillMakeProgress)
{
    const auto huge = [](const char*, int32_t length) { return length * 500; };
    EXPECT_EQ(SplitMessageText("abc", huge), (std::vector<std::string>{"a", "b", "c"}));
}
