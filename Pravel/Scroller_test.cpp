// Scroll bars: thumb layout, range and position rules, arrows held and clicked on the manual
// clock, track pages, dragging, and scroll groups.
#include "Pravel/Scroller.h"

#include "Pravel/ControlsTesting.h"

namespace {

// Exercises scroll bars through a panel that records each position report, mouse calls such as
// Down, Move and Up, and a manual clock. Most tests build a bar with Vertical, set a range, clear
// the earlier reports, and then compare the position with what the panel received. Expected pixels
// follow from the geometry: 20-pixel arrows on a 140-pixel bar leave 100 pixels of track, and a
// 9-pixel thumb leaves 91 of travel. The scroll group test needs no bar and uses plain listening
// windows.
class ScrollBars : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The strips are served before a test builds a bar that names them.
        ServeStrip("up.bmp", 20, 20, 3);
        ServeStrip("down.bmp", 20, 20, 3);
        panel->Show();
    }
    // A vertical bar of 20 x 140 at (100, 100) with 20-pixel arrows and a proportional thumb.
    Scroller* Vertical()
    {
        auto* s = new Scroller(panel.get(), 100, 100, 20, 140, 0, 30, 1, nullptr, "up.bmp", "down.bmp", nullptr, 20, 20);
        s->Show();
        // Reports made while the bar is built and shown are dropped, so a test starts from an
        // empty record.
        panel->scrolls.clear();
        return s;
    }
    std::vector<intptr_t> Positions() const
    {
        std::vector<intptr_t> out;
        for (const Report& r : panel->scrolls)
            out.push_back(r.value);
        return out;
    }
};

} // namespace

TEST_F(ScrollBars, AProportionalThumbFollowsRangeAndPosition)
{
    Scroller* s = Vertical();
    s->SetRange(1, 10, 0, 100);
    EXPECT_EQ(s->thumbH, 9);
    EXPECT_EQ(s->thumbW, 20);
    s->SetPosition(50);
    EXPECT_EQ(s->thumbY, 66); // 20 + round(91 x 50 / 100)
    // thumbY counts from the top of the bar, while the thumb window's own y includes the bar's
    // 100: 100 + 66 = 166.
    EXPECT_EQ(s->Thumb()->y, 166);
    s->SetPosition(100);
    EXPECT_EQ(s->thumbY + s->thumbH, 120); // the end of the track
    s->SetRange(1, 10, 0, 0, 10);
    EXPECT_EQ(s->thumbH, 100); // everything visible: the thumb fills the track
    ASSERT_FALSE(panel->scrolls.empty());
    EXPECT_EQ(panel->scrolls.back().id, 30); // the scroll id goes with every report
}

TEST_F(ScrollBars, PositionsAreClampedAndReported)
{
    Scroller* s = Vertical();
    s->SetRange(1, 10, 0, 100);
    panel->scrolls.clear();
    // The result tells whether the request was in range, not whether the bar moved: 150 gives
    // false, yet the bar goes to 100 and reports it.
    EXPECT_FALSE(s->SetPosition(150));
    EXPECT_EQ(s->GetPosition(), 100);
    EXPECT_TRUE(s->SetPosition(0));
    EXPECT_FALSE(s->SetPosition(-3));
    // The last 0 comes from the request for -3, made when the bar already stood at 0: a clamped
    // request is reported even if the position stays the same.
    EXPECT_EQ(Positions(), (std::vector<intptr_t>{100, 0, 0}));
}

TEST_F(ScrollBars, RangeCorrections)
{
    struct Case {
        int32_t line, page, low, high;
        int32_t wantLine, wantPage, wantHigh;
    };
    // In turn: a maximum below the minimum is raised to it (20 becomes 50), zero steps become 1,
    // and a negative line step becomes 1 while a negative minimum is kept.
    const Case cases[] = {
        {1, 10, 50, 20, 1, 10, 50},
        {0, 0, 0, 100, 1, 1, 100},
        {-4, 5, -10, 10, 1, 5, 10},
    };
    for (const Case& c : cases) {
        // A new bar for each case keeps corrected values from carrying over into the next.
        Scroller* s = Vertical();
        s->SetRange(c.line, c.page, c.low, c.high);
        EXPECT_EQ(s->lineStep, c.wantLine);
        EXPECT_EQ(s->pageStep, c.wantPage);
        EXPECT_EQ(s->minimum, c.low);
        EXPECT_EQ(s->maximum, c.wantHigh);
        EXPECT_GE(s->visibleAmount, 1);
        delete s;
    }
    Scroller* s = Vertical();
    s->SetRange(1, 10, 0, 100);
    panel->scrolls.clear();
    s->SetRange(1, 10, 0, 100); // unchanged: nothing happens
    EXPECT_TRUE(panel->scrolls.empty());
}

TEST_F(ScrollBars, AnArrowHeldASecondMovesSeventeenLinesAndAClickOne)
{
    Scroller* s = Vertical();
    s->SetRange(1, 10, 0, 100);
    panel->scrolls.clear();
    int64_t start = clock.NowMilliseconds();
    // The down arrow covers y 220 to 239, the last 20 pixels of a bar that starts at 100 and is
    // 140 long.
    Down(110, 230); // the down arrow
    RunUntil(start + 1000);
    Up(110, 230);
    EXPECT_EQ(s->GetPosition(), 17);
    // As many reports as lines: each step moves by the line step of 1 and is reported separately,
    // the first 250 ms after the press.
    EXPECT_EQ(panel->scrolls.size(), 17u);
    EXPECT_EQ(panel->scrolls.front().time, start + 250);
    EXPECT_EQ(GetCaptureWindow(), nullptr);

    start = clock.NowMilliseconds();
    Down(110, 105); // the up arrow, a short click
    // 100 ms is shorter than the 250 ms before the first repeat, so the single line up comes from
    // the release.
    RunUntil(start + 100);
    EXPECT_EQ(s->GetPosition(), 17); // nothing at the press
    Up(110, 105);
    EXPECT_EQ(s->GetPosition(), 16);
    EXPECT_TRUE(panel->commands.empty()); // arrows scroll, they send no commands
}

TEST_F(ScrollBars, TrackPressesPageAtTheRelease)
{
    Scroller* s = Vertical();
    s->SetRange(1, 10, 0, 100);
    s->SetPosition(50); // thumb at 166..174
    // y 200 lies between the thumb's end at 174 and the down arrow at 220, so the release pages
    // forward by 10.
    Down(110, 200);
    EXPECT_EQ(s->GetPosition(), 50);
    Up(110, 200);
    EXPECT_EQ(s->GetPosition(), 60);
    // At position 60 the thumb starts at y 175, so 130 is on the track above it and pages back.
    Down(110, 130);
    Up(110, 130);
    EXPECT_EQ(s->GetPosition(), 50);

    auto* bare = new Scroller(panel.get(), 300, 100, 20, 140, 0, 40, 0, nullptr, "up.bmp", "down.bmp", nullptr, 20, 20);
    bare->Show();
    Down(310, 200); // no thumb: the track does not react
    Up(310, 200);
    EXPECT_EQ(bare->GetPosition(), 0);
}

TEST_F(ScrollBars, DraggingTheThumbFollowsThePointer)
{
    Scroller* s = Vertical();
    s->SetRange(1, 10, 0, 100);
    panel->scrolls.clear();
    Down(110, 122); // on the thumb at 120..128, 2 pixels below its top
    EXPECT_TRUE(s->Dragging());
    Move(110, 130);
    Move(110, 167); // thumb top at 165: 45 of 91
    // The pointer at 167 less the grab offset of 2 puts the top at 165, 45 pixels below the
    // track's start: 45 x 100 / 91 = 49.45, rounded to 49.
    EXPECT_EQ(s->GetPosition(), 49);
    EXPECT_TRUE(panel->scrolls.empty()); // sent only at the release
    Move(110, 400);
    EXPECT_EQ(s->GetPosition(), 100);
    Up(110, 400);
    EXPECT_FALSE(s->Dragging());
    EXPECT_EQ(Positions(), (std::vector<intptr_t>{100}));

    s->SetNotifyWhileDragging(1);
    // At position 100 the thumb covers y 211 to 219, so this press grabs it 4 pixels below its
    // top.
    Down(110, 215);
    Move(110, 170);
    Up(110, 170);
    EXPECT_EQ(s->GetPosition(), 51); // thumb top at 66: round(46 x 100 / 91)
    // The 100 is left from the first drag; the second reports 51 at the move and again at the
    // release.
    EXPECT_EQ(Positions(), (std::vector<intptr_t>{100, 51, 51}));
}

TEST_F(ScrollBars, AThumbThatFillsTheTrackStaysAtTheMinimum)
{
    Scroller* s = Vertical();
    // With minimum and maximum both 5 the thumb fills the track and has no travel, so a drag has
    // no pixel distance to turn into a position.
    s->SetRange(1, 10, 5, 5, 10);
    Down(110, 150);
    Move(110, 170);
    Move(110, 90);
    Up(110, 90);
    EXPECT_EQ(s->GetPosition(), 5);
}

TEST_F(ScrollBars, ScrollGroupsPassPositionsToTheOthers)
{
    struct Listener : public BaseWindow {
        Listener() : BaseWindow(nullptr, "l", 0, 0, 1, 1, 0) {}
        int32_t handleScroll(int32_t position, intptr_t) override
        {
            seen.push_back(position);
            return 1;
        }
        std::vector<int32_t> seen;
    } a, b, c;
    ScrollGroup group;
    group.Add(&a);
    group.Add(&b);
    group.Add(&c);
    // Adding a member again must not enter it twice, or b would receive the 7 two times.
    group.Add(&b);
    EXPECT_EQ(group.Count(), 3u);
    group.Broadcast(&a, 7);
    group.Remove(&c);
    // The sender is left out and c has been removed, so only a receives the 9.
    group.Broadcast(&b, 9);
    EXPECT_EQ(a.seen, (std::vector<int32_t>{9}));
    EXPECT_EQ(b.seen, (std::vector<int32_t>{7}));
    EXPECT_EQ(c.seen, (std::vector<int32_t>{7}));
}

TEST_F(ScrollBars, HorizontalBarsLayOutAlongTheirWidth)
{
    ServeStrip("left.bmp", 20, 20, 3);
    ServeStrip("right.bmp", 20, 20, 3);
    auto* s = new Scroller(panel.get(), 100, 300, 140, 20, 1, 50, 1, nullptr, "left.bmp", "right.bmp", nullptr, 20, 20);
    s->SetRange(1, 10, 0, 100);
    s->SetPosition(50);
    // The second arrow starts at 100 + 140 - 20 = 220; along the width the thumb gets the same 9
    // and 66 as in the vertical bar.
    EXPECT_EQ(s->ArrowB()->x, 220);
    EXPECT_EQ(s->thumbW, 9);
    EXPECT_EQ(s->thumbX, 66);
    EXPECT_EQ(s->thumbH, 20);
}
