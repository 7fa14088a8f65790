// Text boxes: wrapping of plain lines, line limits and scrolling; mark-up runs, fonts, colours
// and links as tables of texts; link clicks and selection; layouts that always end.
#include "Pravel/TextBox.h"
#include "platform/DebugSink.h"

#include <chrono>
#include <cstring>

#include "Pravel/ControlsTesting.h"
#include "Pravel/Scroller.h"

namespace {

// Checks text boxes by feeding them short texts and comparing the resulting lines, runs, scroll
// positions and commands with expected values. SetUp fixes a font of known size and shows the
// panel, so widths and heights turn into exact character and line counts. Box puts a shown box on
// that panel, Markup hands it a text as owned or borrowed, and Lines and Runs flatten the layout
// into strings for comparison. Clicks go in through Down, and what the box sends is read from
// panel->commands.
class TextBoxes : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont(); // advance 9 a character, 12 high
        panel->Show();
    }
    // 200 wide: plain lines wrap past 189 pixels (21 characters), mark-up past 190.
    TextBox* Box(int32_t h = 120, int32_t scrollBar = 0)
    {
        // Clicks and pixel checks add this corner, 10 and 10, to offsets inside the box. The id 40
        // comes back in the commands, and the scroll bar takes 41.
        auto* b = new TextBox(panel.get(), 40, 10, 10, 200, h, nullptr, nullptr, scrollBar);
        b->Show();
        return b;
    }
    static std::vector<std::string> Lines(const TextBox* b)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < b->GetLineCount(); ++i)
            out.emplace_back(b->GetLine(i));
        return out;
    }
    // Each line's runs as "text" with "|" between runs.
    static std::vector<std::string> Runs(const TextBox* b)
    {
        std::vector<std::string> out;
        for (const MarkupLine& l : b->MarkupLines()) {
            std::string line;
            for (size_t i = 0; i < l.runs.size(); ++i) {
                if (i > 0)
                    line += '|';
                // A run points into the mark-up buffer and has no terminator of its own, so its
                // length comes from the two pointers.
                line.append(l.runs[i].begin, static_cast<size_t>(l.runs[i].end - l.runs[i].begin));
            }
            out.push_back(line);
        }
        return out;
    }
    void Markup(TextBox* b, const std::string& text, int32_t borrowed = 0)
    {
        std::vector<char> copy(text.begin(), text.end());
        // The terminator is not counted in the length passed below.
        copy.push_back(0);
        if (borrowed) {
            // Borrowed runs point into this buffer, so the fixture keeps it beyond the call. When
            // the outer vector grows, it moves the inner ones, and their buffers stay at the same
            // address.
            borrowedTexts.push_back(std::move(copy));
            b->SetMarkupText(borrowedTexts.back().data(), static_cast<int32_t>(text.size()), 1);
        } else {
            // The local copy dies on return, so the later reads of the runs also show that an
            // owned text does not depend on the caller's buffer.
            b->SetMarkupText(copy.data(), static_cast<int32_t>(text.size()), 0);
        }
    }
    std::vector<std::vector<char>> borrowedTexts;
};

} // namespace

TEST_F(TextBoxes, PlainTextWrapsIntoLines)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Two line ends in a row leave no empty line, while three leave one. From "_#" on, the rest of
    // a line is dropped, and a tab or carriage return becomes a space. In the word of 25, the 22nd
    // character is the one that passes 189 pixels (22 * 9 = 198) and it stays on its line, leaving
    // 3.
    const Case cases[] = {
        {"alpha\n\nbravo", {"alpha", "bravo"}},
        {"alpha\n\n\nbravo", {"alpha", "", "bravo"}},
        {"alpha\nbravo", {"alpha", "bravo"}},
        {"one two_#three\nfour", {"one two", "four"}},
        {"aaaa bbbb cccc dddd eeee ffff", {"aaaa bbbb cccc dddd", "eeee ffff"}},
        {"xxxxxxxxxxxxxxxxxxxxxxxxx", {"xxxxxxxxxxxxxxxxxxxxxx", "xxx"}},
        {"tab\there\rnow", {"tab here now"}},
    };
    for (const Case& c : cases) {
        TextBox* b = Box();
        b->AppendText(c.text, 0x00FF00, 0);
        EXPECT_EQ(Lines(b), c.lines) << c.text;
        EXPECT_EQ(b->GetLineColor(0), 0x00FF00u);
        delete b;
    }
}

// With 8 lines and a limit of 5 the view starts at 8 - 5 = 3, yet all 8 lines, wrapped and raw,
// can still be read: the limit moves the view and deletes nothing.
TEST_F(TextBoxes, ALineLimitKeepsTheNewestLinesInViewAndDropsNone)
{
    TextBox* b = Box(60); // room for 5 lines
    b->SetLineLimit(5);
    for (int i = 1; i <= 8; ++i)
        b->AppendText(("line " + std::to_string(i)).c_str(), TextBox::kDefaultColour, 1);
    EXPECT_EQ(b->GetFirstLine(), 3);
    EXPECT_EQ(b->GetLineCount(), 8);
    EXPECT_EQ(b->GetRawLineCount(), 8);
    EXPECT_STREQ(b->GetRawLine(7), "line 8");
    EXPECT_TRUE(b->IsScrolledToEnd());

    TextBox* roomy = Box(120); // room for 10
    for (const char* t : {"a", "b", "c"})
        roomy->AppendText(t, TextBox::kDefaultColour, 0);
    // A direct scroll is held between 0 and the line count, not the last full page: with three
    // lines, 7 becomes 3 and -2 becomes 0.
    roomy->ScrollToLine(7);
    EXPECT_EQ(roomy->GetFirstLine(), 3);
    roomy->ScrollToLine(-2);
    EXPECT_EQ(roomy->GetFirstLine(), 0);
}

TEST_F(TextBoxes, LimitZeroFollowsWithTheLastFullPageAndBelowZeroStopsFollowing)
{
    struct Case {
        int32_t limit, lines, firstLine;
    };
    // Room for 5 lines; other limits scroll to count - limit, held to the last full page.
    const Case cases[] = {{0, 3, 0}, {0, 5, 0}, {0, 8, 3}, {2, 8, 3}, {-1, 8, 0}};
    for (const Case& c : cases) {
        TextBox* b = Box(60);
        b->SetLineLimit(c.limit);
        for (int i = 1; i <= c.lines; ++i)
            b->AppendText(("line " + std::to_string(i)).c_str(), TextBox::kDefaultColour, 0);
        EXPECT_EQ(b->GetFirstLine(), c.firstLine) << c.limit << " " << c.lines;
        delete b;
    }
}

TEST_F(TextBoxes, MoreLinesThanFitBringTheScrollBar)
{
    // At 60 high and 12 a line, five rows fit exactly, so the bar exists from the start but stays
    // concealed until a sixth row.
    TextBox* b = Box(60, 1);
    ASSERT_NE(b->GetScrollBar(), nullptr);
    EXPECT_EQ(b->GetScrollBar()->id, 41);
    EXPECT_TRUE(b->GetScrollBar()->IsConcealed());
    for (int i = 0; i < 5; ++i)
        b->AppendText("row", TextBox::kDefaultColour, 0);
    EXPECT_EQ(b->scrollBarShown, 0);
    for (int i = 0; i < 3; ++i)
        b->AppendText("row", TextBox::kDefaultColour, 0);
    EXPECT_EQ(b->scrollBarShown, 1);
    EXPECT_FALSE(b->GetScrollBar()->IsConcealed());
    // The range is the number of lines that do not fit: 8 - 5 = 3.
    EXPECT_EQ(b->GetScrollBar()->maximum, 3);
    EXPECT_EQ(b->WMKeyDown(40, 0), 1); // down: one line
    EXPECT_EQ(b->GetFirstLine(), 1);
    // A key the box has no use for returns 0, while one it handles returns 1.
    EXPECT_EQ(b->WMKeyDown(65, 0), 0);
    b->Clear();
    EXPECT_EQ(b->GetLineCount(), 0);
    EXPECT_TRUE(b->GetScrollBar()->IsConcealed());
}

TEST_F(TextBoxes, MarkupTextsLayOutIntoRuns)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Text without tags is laid out whole, but once there are tags, text between <end> and the
    // next tag is hidden. A tag without its ">" or its whole "<end>" gives no lines. A wrap inside
    // a run drops the space at the break; a wrap between two runs keeps the space that ends the
    // first.
    const Case cases[] = {
        {"plain words here", {"plain words here"}},
        {"aaaa bbbb cccc dddd eeee ffff", {"aaaa bbbb cccc dddd", "eeee ffff"}},
        {"<A>one <end> hidden <B>two<end>", {"one |two"}},
        {"<A>one\ntwo<end>", {"one", "two"}},
        {"<A>one\n\nthree<end>", {"one", "", "three"}},
        {"<A>aaaa bbbb cccc dddd <end><B>eeee ffff<end>", {"aaaa bbbb cccc dddd ", "eeee ffff"}},
        {"<COLOR=1 2 3 missing close", {}},
        {"<A>no closing tag", {}},
        {"<A>closing tag open<end", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TextBox* b = Box();
        Markup(b, c.text);
        // Mark-up mode starts even when the text is empty or yields no lines.
        EXPECT_TRUE(b->InMarkupMode());
        EXPECT_EQ(Runs(b), c.lines) << c.text;
        delete b;
    }
}

TEST_F(TextBoxes, TagsGiveColoursFontsAndLinks)
{
    struct Case {
        const char* text;
        uint32_t colour;
        bool boxFont;
        std::vector<std::string> link; // arguments; empty: no link
        int32_t flag;
    };
    // Red is the lowest byte, and each number keeps only its low 8 bits: 300 gives 0x2C, -1 gives
    // 0xFF and 7 gives 0x07, so 0x07FF2C. Numbers left out count as 0, but with none at all the
    // box's own colour stays. Link arguments stop at the first empty one, so "7","","x" keeps just
    // "7", and an empty first argument means no link. A font that is unquoted, has a path or
    // cannot be found leaves the box's font.
    const Case cases[] = {
        {"<COLOR=0 255 0>green<end>", 0x00FF00, true, {}, 0},
        {"<COLOR=300 -1 7>wrap<end>", 0x07FF2C, true, {}, 0},
        {"<COLOR=9>one number<end>", 0x000009, true, {}, 0},
        {"<COLOR= LINK=\"a\",\"\",\"\">none<end>", 0xFFFFFF, true, {}, 0},
        {"<LINK=\"7\",\"\",\"x\">ship<end>", 0xFFFFFF, true, {"7", "", ""}, 1},
        {"<LINK=\"7\",\"8\",\"9\" FLAG=3>ship<end>", 0xFFFFFF, true, {"7", "8", "9"}, 3},
        {"<LINK=\"\",\"8\",\"9\">ship<end>", 0xFFFFFF, true, {}, 0},
        {"<FONT=\"ctlfont.bmp\" COLOR=0 0 255 LINK=\"1\",\"2\",\"\">own<end>", 0xFF0000, true, {"1", "2", ""}, 1},
        {"<FONT=ctlfont.bmp COLOR=0 0 255>unquoted<end>", 0xFFFFFF, true, {}, 0},
        {"<FONT=\"../../etc/passwd\" COLOR=0 0 255>escape<end>", 0xFF0000, true, {}, 0},
        {"<FONT=\"nosuchfont.bmp\">missing<end>", 0xFFFFFF, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextBox* b = Box();
        Markup(b, c.text);
        ASSERT_EQ(b->MarkupLines().size(), 1u);
        const MarkupRun& r = b->MarkupLines()[0].runs[0];
        EXPECT_EQ(r.colour, c.colour);
        EXPECT_EQ(r.font == b->GetFont(), c.boxFont);
        if (c.link.empty()) {
            // The flag column is not compared for rows without a link.
            EXPECT_EQ(r.link, nullptr);
        } else {
            ASSERT_NE(r.link, nullptr);
            for (int i = 0; i < 3; ++i)
                EXPECT_STREQ(r.link->arguments[i], c.link[static_cast<size_t>(i)].c_str());
            EXPECT_EQ(r.link->flag, c.flag);
            EXPECT_STREQ(r.link->text, std::string(r.begin, r.end).c_str());
        }
        delete b;
    }
}

TEST_F(TextBoxes, AFontNameFromMarkupReachesTheDebugOutputAsText)
{
    // The capture has to start before the boxes are made, since the font names are written out
    // while the mark-up is laid out.
    platform::DebugCapture debug;
    for (const char* text : {"<FONT=\"\x1b]0;owned\x07.bmp\">bell<end>", "<FONT=\"../\x1b[2J\">clear<end>"}) {
        TextBox* b = Box();
        Markup(b, text);
        delete b;
    }
    const std::string out = debug.Text();
    // Control bytes must appear as readable \x1B and \x07, because a terminal showing the raw
    // bytes would act on them. The last two checks make sure no raw byte is left.
    EXPECT_NE(out.find("\\x1B]0;owned\\x07.bmp"), std::string::npos) << out;
    EXPECT_NE(out.find("../\\x1B[2J"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST_F(TextBoxes, LongTagsAndArgumentsAreCut)
{
    TextBox* b = Box();
    const std::string argument(80, 'a');
    // The 300 spaces push the tag past 255 characters, while the arguments lie within its first
    // 100, so they are still read after the cut. The first argument is cut from 80 to 51
    // characters without disturbing the second.
    Markup(b, "<LINK=\"" + argument + "\",\"b\",\"c\"" + std::string(300, ' ') + ">x<end>");
    ASSERT_EQ(b->GetLinkCount(), 1);
    EXPECT_EQ(std::strlen(b->GetLink(0)->arguments[0]), MarkupLink::kMaxArgument);
    EXPECT_STREQ(b->GetLink(0)->arguments[1], "b");
    EXPECT_EQ(b->MarkupLines()[0].runs[0].tag.size(), TextBox::kMaxTag);
}

TEST_F(TextBoxes, AClickOnALinkSendsItsRecordAndSelectionWrapsAround)
{
    TextBox* b = Box();
    Markup(b, "<LINK=\"1\",\"\",\"\">first<end><A>\n<end><A>plain\n<end><LINK=\"2\",\"\",\"\">second<end>");
    ASSERT_EQ(b->GetLinkCount(), 2);
    // The box's corner, the left margin of 5, then 4 pixels into the first character and 2 into
    // the first line.
    Down(10 + 5 + 4, 10 + 2); // on "first"
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0].id, 40);
    // The command value is the address of the box's own record, so it can be read only while the
    // box keeps that link.
    const auto* link = reinterpret_cast<const MarkupLink*>(panel->commands[0].value);
    EXPECT_EQ(link, b->GetLink(0));
    EXPECT_STREQ(link->arguments[0], "1");
    EXPECT_STREQ(link->text, "first");
    EXPECT_EQ(link->flag, 1);
    Down(10 + 150, 10 + 2); // right of the text: nothing
    EXPECT_EQ(panel->commands.size(), 1u);

    // Emptied so that the order below holds only what the selection calls send. The first step
    // goes on from the clicked link to "2", the next wraps round to "1", then "2" again, and the
    // step back gives "1".
    panel->commands.clear();
    b->SelectNextLink();
    b->SelectNextLink();
    b->SelectNextLink();
    b->SelectPrevLink();
    std::vector<std::string> order;
    for (const Report& r : panel->commands)
        order.emplace_back(reinterpret_cast<const MarkupLink*>(r.value)->arguments[0]);
    EXPECT_EQ(order, (std::vector<std::string>{"2", "1", "2", "1"}));
}

TEST_F(TextBoxes, TextsAccumulateOwnedAndBorrowed)
{
    TextBox* b = Box();
    Markup(b, "<A>one<end>");
    // Owned texts are joined and laid out as one, so the line break has to come from the text
    // itself. The borrowed text further down starts a new line without one.
    Markup(b, "<A>\n<end><B>two<end>");
    EXPECT_EQ(Runs(b), (std::vector<std::string>{"one", "two"}));
    Markup(b, "<C>three<end>", 1);
    EXPECT_EQ(Runs(b), (std::vector<std::string>{"one", "two", "three"}));
    b->Clear();
    EXPECT_TRUE(b->MarkupLines().empty());
}

TEST_F(TextBoxes, LayoutAlwaysEnds)
{
    // No width here has room for two characters of 9 pixels, and 0 and 5 have none for even one,
    // so layout must still move on by some text each time.
    for (int32_t width : {0, 5, 11, 14}) {
        auto* b = new TextBox(panel.get(), 40, 0, 0, width, 50, nullptr, nullptr, 0);
        Markup(b, "<A>abc def<end>");
        b->AppendText("abc def", TextBox::kDefaultColour, 0);
        int32_t characters = 0;
        for (const MarkupLine& l : b->MarkupLines())
            for (const MarkupRun& r : l.runs)
                characters += static_cast<int32_t>(r.end - r.begin);
        // Six letters must survive; the space may be lost at a line break.
        EXPECT_GE(characters, 6) << width;
        EXPECT_GE(b->GetLineCount(), 2) << width;
        delete b;
    }
}

TEST_F(TextBoxes, AWordWiderThanTheBoxBreaksAtItsWidthInTimeLinearInItsLength)
{
    // 300,000 characters in one word; each line holds 21 (189 pixels), the 22nd passes 190.
    auto* b = Box();
    const auto start = std::chrono::steady_clock::now();
    Markup(b, std::string(300000, 'w'));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0) << "a layout quadratic in the length takes minutes";
    const std::vector<std::string> runs = Runs(b);
    // Rounded up: 300,000 / 22 gives 13,636 full lines and one more with the remaining 8
    // characters.
    ASSERT_EQ(runs.size(), (300000 + 21) / 22);
    EXPECT_EQ(runs.front(), std::string(22, 'w'));
    EXPECT_EQ(runs.back(), std::string(300000 % 22, 'w'));
    b = Box();
    Markup(b, "a " + std::string(30, 'x') + " b");
    // The long word starts on a line of its own, breaks after 22 characters, and its last 8 share
    // a line with the text that follows.
    EXPECT_EQ(Runs(b), (std::vector<std::string>{"a", std::string(22, 'x'), std::string(8, 'x') + " b"}));
}

TEST_F(TextBoxes, MovingDoesNotChangeWhetherItShows)
{
    TextBox* shown = Box(60, 1);
    TextBox* hidden = Box(60, 1);
    hidden->Hide();
    // Nine rows in room for five, so both boxes need their bar when they are moved.
    for (TextBox* b : {shown, hidden})
        for (int i = 0; i < 9; ++i)
            b->AppendText("row", TextBox::kDefaultColour, 0);
    shown->MoveWindow(20, 20, 180, 60);
    hidden->MoveWindow(20, 20, 180, 60);
    EXPECT_EQ(shown->visible, 1);
    EXPECT_EQ(hidden->visible, 0);
    // The bar follows the new right edge: the box's width of 180 less the bar's default width of
    // 20.
    EXPECT_EQ(shown->GetScrollBar()->x, shown->x + 180 - 20);
}

TEST_F(TextBoxes, PaintsPlainLinesAndMarkupRuns)
{
    TextBox* b = Box();
    b->border = 0;
    b->AppendText("ab", 0x0000FF, 0);
    b->DrawBody(b->GetClippingImage());
    // Taken right of the two characters and below the 12 pixel line, so no text covers it.
    const uint16_t background = TestLayer::Pixel16(layer.screen, 10 + 100, 10 + 50);
    EXPECT_NE(TestLayer::Pixel16(layer.screen, 10 + 5, 10 + 2), background);
    // From here the box paints its mark-up in place of the plain line.
    Markup(b, "<COLOR=0 255 0>cd<end>");
    b->DrawBody(b->GetClippingImage());
    EXPECT_NE(TestLayer::Pixel16(layer.screen, 10 + 5, 10 + 2), background);
}
