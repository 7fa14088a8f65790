// Scrolling text lists: measured and unmeasured lines, line heights, the timed roll on the clock
// and its end handed to the parent, the plain two-pixel roll, the shadowed drawing and clicks.
#include "Pravel/ScrollingTextList.h"

#include <fstream>

#include "Pravel/ControlsTesting.h"
#include "dibutils/PixelView.h"

namespace {

// Hands timer ticks and clicks on to a record.
class RollParent : public BaseWindow {
public:
    // The clock is kept by reference, so it must outlive this window.
    explicit RollParent(const platform::ManualClock& c) : BaseWindow(nullptr, "credits", 0, 0, 800, 600, 0), clock(c) { visible = 1; }
    // Keeps the time and the timer's user data, which shows when a roll ended and which timer
    // drove it.
    void WMTimer(TimerEvent*, uintptr_t userData) override { ticks.push_back({clock.NowMilliseconds(), userData}); }
    void WMLButtonDown(int32_t x, int32_t y) override { clicks.push_back({x, y}); }
    const platform::ManualClock& clock;
    std::vector<std::pair<int64_t, uintptr_t>> ticks;
    std::vector<std::pair<int32_t, int32_t>> clicks;
};

// Builds fonts of known glyph size and lists under a recording parent, so positions can be worked
// out by hand.
class ScrollingLists : public ControlsTest {
protected:
    // Every glyph advance wide (width - 1 drawn, spacing 1) and height high.
    std::unique_ptr<Font> MakeFont(int32_t advance, int32_t height)
    {
        // The test name and glyph size in the folder name keep fonts of different tests and sizes
        // apart.
        const std::string dir = std::string("rollfont_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                std::to_string(advance) + "x" + std::to_string(height);
        platform::MakeFolders(dir);
        // The drawn width is one less than the advance because the spacing of 1 makes up the rest.
        // The stream is a temporary, so the file is written and closed before the font is built
        // below.
        std::ofstream(dir + "/roll.dim", std::ios::binary) << "font Roll\ndef_width " << advance - 1 << "\ndef_height " << height
                                                          << "\nblock_width 32\nblock_height 32\nx_offset 0\ny_offset 0\nspacing 1\n";
        layer.Serve(dir + "/roll.bmp", [](TestLayer& l) { return l.Filled(512, 512, 8, 255); });
        layer.Serve("roll.bmp", [](TestLayer& l) { return l.Filled(512, 512, 8, 255); });
        return std::make_unique<Font>((dir + "/roll.bmp").c_str(), 1, Font::OnFailure::Report);
    }
    ScrollingTextList* MakeList(int32_t h, Font* f)
    {
        // A second call in one test replaces the parent, so the test must be finished with the
        // first list by then.
        parent = std::make_unique<RollParent>(clock);
        // h is passed twice: as the height and as startY, so the last line rests on the bottom
        // edge.
        auto* list = new ScrollingTextList(parent.get(), 50, 0, 0, 800, h, h);
        list->SetFont(f);
        return list;
    }
    void TearDown() override
    {
        // The parent refers to the fixture's clock, so it goes before the base class tears down.
        parent.reset();
        ControlsTest::TearDown();
    }
    std::unique_ptr<RollParent> parent;
};

} // namespace

TEST_F(ScrollingLists, MeasuredLinesAreCentredOrSplitAtTheirTab)
{
    auto narrow = MakeFont(8, 14), wide = MakeFont(9, 14);
    ScrollingTextList* list = MakeList(600, narrow.get());
    list->AddLine("ABCDEFGHIJ\tsecond", 400, 0, 1); // first column 80 pixels
    // Each line is measured with the font set when it is added, so the switch leaves the first
    // line's columns where they are.
    list->SetFont(wide.get());
    list->AddLine("ABCDEFGHI", 250, 0, 1); // 81 pixels
    list->AddLine("tab\tkept", 30, 0, 0);  // unmeasured: x stays, no split
    const auto& l = list->lines;
    // The centred line is 9 x 9 = 81 wide; half of it, cut to 40, gives 250 - 40 = 210.
    EXPECT_EQ((std::vector<int32_t>{l[0].x, l[0].secondX, l[1].x, l[2].x}), (std::vector<int32_t>{310, 410, 210, 30}));
    EXPECT_EQ(l[0].text, "ABCDEFGHIJ");
    EXPECT_EQ(l[0].second, "second");
    EXPECT_EQ(l[2].text, "tab\tkept");
    EXPECT_FALSE(l[2].hasSecond);
}

TEST_F(ScrollingLists, TheLineHeightGrowsWithTheTallestMeasuredLine)
{
    auto small = MakeFont(8, 14), tall = MakeFont(8, 22);
    ScrollingTextList* list = MakeList(600, small.get());
    for (int i = 0; i < 3; ++i)
        list->AddLine("line", 400, 0, 1);
    // 14 plus a gap of 6; the second and third lines leave it alone, since 14 does not exceed 20.
    EXPECT_EQ(list->lineHeight, 20);
    list->SetFont(tall.get());
    list->AddLine("tall", 400, 0, 1);
    EXPECT_EQ(list->lineHeight, 28);
    list->SetFont(small.get());
    list->AddLine("small again", 400, 0, 1);
    EXPECT_EQ(list->lineHeight, 28);

    ScrollingTextList* flat = MakeList(600, small.get());
    flat->AddLine("a", 10, 0, 0);
    flat->AddLine("b", 10, 0, 0);
    flat->loadMemObjects();
    EXPECT_EQ(flat->lineHeight, 0);
    // With a line height of 0 nothing separates the lines, so both land on startY.
    EXPECT_EQ(flat->lines[0].y, flat->lines[1].y);
}

TEST_F(ScrollingLists, ATimedRollFollowsTheClockAndHandsOnItsLastTick)
{
    auto f = MakeFont(8, 14);
    ScrollingTextList* list = MakeList(600, f.get());
    for (int i = 0; i < 3; ++i)
        list->AddLine("credit", 400, 0, 1);
    const int64_t start = clock.NowMilliseconds();
    list->StartTimedRoll(3000, 2.0 / 3.0, 0.0, 20);
    // The first line's top at 599 x 2/3, the others below it.
    EXPECT_EQ((std::vector<int32_t>{list->lines[0].y, list->lines[1].y, list->lines[2].y}), (std::vector<int32_t>{399, 419, 439}));
    list->StartTimedRoll(100, 0.0, 0.0, 5); // ignored while rolling
    // Had the second call counted, the end would be at start + 100.
    EXPECT_EQ(list->rollEnd, start + 3000);
    RunUntil(start + 1500);
    // Halfway from S = 399 + 3 x 20 to E = -20: P = 459 - 239, the first line 60 above it.
    EXPECT_EQ(list->lines[0].y, 160);
    RunUntil(start + 3000);
    // The tick at exactly 3000 ms still belongs to the roll, which ends at the first tick later
    // than its end time, 20 ms on.
    EXPECT_TRUE(parent->ticks.empty());
    RunUntil(start + 3020);
    ASSERT_EQ(parent->ticks.size(), 1u);
    EXPECT_EQ(parent->ticks[0], (std::pair<int64_t, uintptr_t>{start + 3020, ScrollingTextList::kRollTimer}));
    EXPECT_EQ(list->rolling, 0);
    EXPECT_EQ(list->timer, nullptr);
    // The last tick overshoots slightly: p is -22 at 3020 ms, which puts the last line's top at
    // -42.
    EXPECT_LT(list->lines[2].y, -list->lineHeight + 1) << "every line above the top edge";
    // Two more seconds without another tick show that the timer was really stopped.
    RunUntil(start + 5000);
    EXPECT_EQ(parent->ticks.size(), 1u);
}

TEST_F(ScrollingLists, APlainTimerRollsTwoPixelsATickUntilAllLinesAreGone)
{
    auto f = MakeFont(8, 14);
    ScrollingTextList* list = MakeList(30, f.get());
    list->AddLine("one", 100, 0, 1);
    list->loadMemObjects();
    EXPECT_EQ(list->lines[0].y, 10);
    // The handle goes into the list's own field because StopScrolling stops only the timer it
    // finds there.
    list->timer = list->StartTimer(7, 10);
    RunUntil(clock.NowMilliseconds() + 100);
    EXPECT_EQ(list->lines[0].y, -10);
    RunUntil(clock.NowMilliseconds() + 1000);
    ASSERT_EQ(parent->ticks.size(), 1u);
    EXPECT_EQ(parent->ticks[0].second, 7u);
    // At -20 the line still counts as showing, so one more tick takes it to -22 and ends the roll.
    EXPECT_EQ(list->lines[0].y, -22) << "stops at the first tick that leaves no line showing";
}

TEST_F(ScrollingLists, LinesAreDrawnInTheirColourOverABlackShadow)
{
    auto f = MakeFont(8, 14);
    ScrollingTextList* list = MakeList(100, f.get());
    list->AddLine("W", 20, 0, 0);
    list->AddLine("W", 60, 0x0000FF, 0);
    // Unmeasured lines leave the line height at 0, so the rows are set by hand to a y inside the
    // list, where DrawBody does not skip them.
    list->lines[0].y = list->lines[1].y = 10;
    GxImage3* target = layer.Filled(200, 100, 16, 0x1234);
    list->DrawBody(target);
    const int32_t mode = layer.PixelMode();
    EXPECT_EQ(UnpackColor(TestLayer::Pixel16(target, 20, 10), mode), UnpackColor(PackColor(0xFFFFFF, mode), mode));
    // The glyph is 7 pixels wide and covers x 20 to 26; its shadow covers 21 to 27, so only the
    // shadow reaches 27.
    EXPECT_EQ(TestLayer::Pixel16(target, 27, 11), 0) << "the shadow one pixel down and right";
    // One pixel left of the text the background is unchanged, so the shadow falls to the right
    // only.
    EXPECT_EQ(TestLayer::Pixel16(target, 19, 10), 0x1234);
    EXPECT_EQ(TestLayer::Pixel16(target, 60, 10), PackColor(0x0000FF, mode));
    layer.FreeImage(target);
}

TEST_F(ScrollingLists, AClickCountsAsAClickOnTheParent)
{
    auto f = MakeFont(8, 14);
    ScrollingTextList* list = MakeList(100, f.get());
    list->WMLButtonDown(12, 34);
    // The parent receives the coordinates exactly as the list got them.
    EXPECT_EQ(parent->clicks, (std::vector<std::pair<int32_t, int32_t>>{{12, 34}}));
}
