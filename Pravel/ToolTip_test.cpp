// Tool tips on the manual clock: arming, showing, how long tips stay, keeping them on screen,
// the global switch, moving between areas, widget tips; and the light bar.
#include "Pravel/ToolTip.h"

#include <memory>

#include "Pravel/ControlsTesting.h"
#include "Pravel/LightBar.h"
#include "Pravel/SimpleButton.h"

namespace {

// Runs hint areas, their tips and the light bar against a manual clock and a test backend, so that
// each delay can be checked to the millisecond. A test usually makes an area on the shared panel,
// moves the pointer with Point, lets time pass with RunUntil and then looks at the tip, the cursor
// or the panel's recorded commands. The tip switch is global, so it is turned on before and after
// every test, whatever a test left behind.
class Tips : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont();
        SetToolTipsEnabled(1);
        panel->Show();
    }
    void TearDown() override
    {
        SetToolTipsEnabled(1);
        ControlsTest::TearDown();
    }
    // The pointer moves as the system would report it, and the move is dispatched.
    void Point(int32_t x, int32_t y)
    {
        // The backend position is set as well as the move sent, because ToolTip::WMTimer asks the
        // platform for the pointer when the arm delay ends and does not use the last move.
        backend.cursorX = x;
        backend.cursorY = y;
        Move(x, y);
    }
    HintArea* Area(int32_t id, const char* text, int32_t left, int32_t top)
    {
        auto* a = new HintArea(panel.get(), id, text, "hand.bmp", left, top, left + 100, top + 40, nullptr, nullptr);
        a->Show();
        return a;
    }
};

} // namespace

TEST_F(Tips, ATipShowsAfterTheArmDelayAndStaysByItsLength)
{
    struct Case {
        size_t length;
        int64_t stays;
    };
    // At 100 per character, 5 characters make 500 and are raised to the minimum of 1500, 30 give
    // 3000 unchanged, and 100 make 10000 and are cut to 6000.
    for (const Case c : {Case{5, 1500}, Case{30, 3000}, Case{100, 6000}}) {
        SCOPED_TRACE(c.length);
        HintArea* a = Area(1, std::string(c.length, 'x').c_str(), 100, 100);
        const int64_t start = clock.NowMilliseconds();
        Point(120, 110);
        // One millisecond before the arm delay of 750 ends; the next step lands exactly on it. The
        // hiding time is pinned in the same way below.
        RunUntil(start + 749);
        EXPECT_FALSE(a->IsTipVisible());
        RunUntil(start + 750);
        EXPECT_TRUE(a->IsTipVisible());
        // Right of the pointer and below it, unless too wide for the screen.
        EXPECT_EQ(a->Tip()->x, c.length < 50 ? 130 : 2);
        // The pointer's 110 plus the offset of 7 in ShowAt.
        EXPECT_EQ(a->Tip()->y, 117);
        RunUntil(start + 750 + c.stays - 1);
        EXPECT_TRUE(a->IsTipVisible());
        RunUntil(start + 750 + c.stays);
        EXPECT_FALSE(a->IsTipVisible());
        // Leaves the area's rectangle, so the next round's area at the same place is entered anew.
        Point(700, 500);
        delete a;
    }
}

TEST_F(Tips, ATipLeavesWhenThePointerLeftBeforeTheArmDelay)
{
    HintArea* a = Area(1, "Depth", 100, 100);
    const int64_t start = clock.NowMilliseconds();
    Point(120, 110);
    // No move is dispatched here, so the area is still armed and only the rectangle test in
    // WMTimer can keep the tip away; 300 lies outside 100 to 200.
    backend.cursorX = 300; // the pointer is elsewhere when the timer fires
    RunUntil(start + 800);
    EXPECT_FALSE(a->IsTipVisible());
}

TEST_F(Tips, ATipStaysOnTheScreen)
{
    HintArea* a = Area(1, "Periscope depth", 690, 550);
    ToolTip* tip = a->Tip();
    // The tip would start at 800 and run over the edge, so it is put at 800 - w - 1.
    tip->ShowAt(790, 300, false);
    EXPECT_EQ(tip->x + tip->w, 799); // its right edge 1 pixel inside the screen
    tip->ShowAt(100, 595, false);
    EXPECT_EQ(tip->y + tip->h, 599);
    // Side 0 places the tip left of the pointer, at 5 - w, which is negative, and -20 + 7 is above
    // the top; both are set to 2.
    tip->side = 0;
    tip->ShowAt(5, -20, false);
    EXPECT_EQ(tip->x, 2);
    EXPECT_EQ(tip->y, 2);
}

TEST_F(Tips, TipsDisabledChangeNeitherTipNorCursor)
{
    HintArea* a = Area(1, "Rudder", 100, 100);
    // A known cursor, different from the area's hand.bmp, makes an unwanted change visible.
    layer.SetCursor("arrow.bmp", true);
    SetToolTipsEnabled(0);
    const int64_t start = clock.NowMilliseconds();
    Point(120, 110);
    Point(125, 112);
    RunUntil(start + 2000);
    EXPECT_FALSE(a->IsTipVisible());
    EXPECT_EQ(layer.cursor, "arrow.bmp");
    SetToolTipsEnabled(1);
    // Switching tips on changes nothing by itself; the next move arms the area and sets its
    // cursor.
    Point(126, 112);
    EXPECT_EQ(layer.cursor, "hand.bmp");
}

TEST_F(Tips, MovingIntoAnotherAreaHidesTheFirstTipAtOnce)
{
    HintArea* a = Area(1, "Sonar", 100, 100);
    HintArea* b = Area(2, "Radar", 200, 100);
    const int64_t start = clock.NowMilliseconds();
    Point(150, 110);
    RunUntil(start + 800);
    ASSERT_TRUE(a->IsTipVisible());
    // The areas meet at x 200, and 260 lies in the second. Its move disarms the first, still
    // showing, area through HintArea::Current without waiting for a leave event.
    Point(260, 112);
    EXPECT_FALSE(a->IsTipVisible());
    EXPECT_EQ(HintArea::Current(), b);
    // The second area's delay counts from its own first move, made at 800.
    RunUntil(start + 800 + 750);
    EXPECT_TRUE(b->IsTipVisible());
}

TEST_F(Tips, AClickOnAnAreaHidesItsTipAndReportsIt)
{
    HintArea* a = Area(5, "Chart", 100, 100);
    Point(120, 110);
    RunUntil(clock.NowMilliseconds() + 800);
    ASSERT_TRUE(a->IsTipVisible());
    Down(120, 110);
    EXPECT_FALSE(a->IsTipVisible());
    // The command is sent on the press, so no release is needed.
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0].id, 5);
}

TEST_F(Tips, EveryWidgetsTipIsAHintAreaOverIt)
{
    ServeStrip("push.bmp", 40, 20, 3);
    auto* b = new SimpleButton(panel.get(), 7, 300, 300, 40, 20, "push.bmp", 3, SimpleButton::kPush);
    b->Show();
    b->SetToolTip("Fire tube one");
    auto* area = dynamic_cast<HintArea*>(b->GetToolTip());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->rect.left, 300);
    EXPECT_EQ(area->rect.bottom, 320);
    // The hint area does not count among the button's children.
    EXPECT_EQ(b->children.Count(), 0u);
    const int64_t start = clock.NowMilliseconds();
    Point(310, 305);
    RunUntil(start + 750);
    EXPECT_TRUE(area->IsTipVisible());
    EXPECT_EQ(area->Tip()->GetText(), "Fire tube one");
    Down(310, 305); // the button still gets its click, and the tip goes
    EXPECT_FALSE(area->IsTipVisible());
    EXPECT_EQ(b->GetFrameIndex(), 1);
    Up(310, 305);
    // One command in all, with the button's id: the area's own command does not show up at the
    // panel.
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0].id, 7);
}

TEST_F(Tips, AnAreaCoversItsDesignRectangleScaledUnderAScaledWindow)
{
    // A task-bar hint on the 800 x 600 design screen, shown at 640 x 480 and 1024 x 768; the
    // tool tip over a widget takes the widget's own, already scaled, rectangle.
    struct Case {
        int32_t width, height;
        GxRect area;
    };
    // Position and size are scaled separately and rounded down. At 1024, 503 becomes 643 and the
    // width 34 becomes 43, so the right edge is 686; scaling 537 itself would give 687.
    for (const Case c : {Case{640, 480, {402, 450, 429, 456}}, Case{800, 600, {503, 563, 537, 571}}, Case{1024, 768, {643, 720, 686, 730}}}) {
        SCOPED_TRACE(c.width);
        SetDesignScale(c.width, 800, c.height, 600);
        auto bar = std::make_unique<BaseWindow>(nullptr, "bar", 0, 0, c.width, c.height, 0);
        bar->scaled = 1;
        auto* area = new HintArea(bar.get(), 7542, "Depth", "arrow.bmp", 503, 563, 537, 571, nullptr, nullptr);
        EXPECT_EQ(area->rect.left, c.area.left);
        EXPECT_EQ(area->rect.top, c.area.top);
        EXPECT_EQ(area->rect.right, c.area.right);
        EXPECT_EQ(area->rect.bottom, c.area.bottom);
        EXPECT_EQ(area->x, c.area.left);
        EXPECT_EQ(area->w, c.area.right - c.area.left);
        ServeStrip("push.bmp", 40, 20, 3);
        auto* button = new SimpleButton(bar.get(), 9, 100, 100, 40, 20, "push.bmp", 3, SimpleButton::kPush);
        button->SetToolTip("Orders");
        auto* tip = dynamic_cast<HintArea*>(button->GetToolTip());
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->rect.left, button->x);
        EXPECT_EQ(tip->rect.right, button->x + button->w);
        EXPECT_EQ(tip->rect.bottom, button->y + button->h);
    }
    // The scale is global and would otherwise carry over into later tests.
    SetDesignScale(1, 1, 1, 1);
}

TEST_F(Tips, TheTipDrawsItsLinesInAFrame)
{
    HintArea* a = Area(1, "ab\ncde", 100, 100);
    ToolTip* tip = a->Tip();
    // The wider line, "cde", measures 27, and each line is 12 high with a gap of 1 between them.
    EXPECT_EQ(tip->w, 27 + 6);
    EXPECT_EQ(tip->h, 12 + 13 + 5);
    tip->SetTextColor(0xFFFFFF);
    tip->SetBackColor(0x0000FF);
    tip->ShowAt(200, 200, false);
    tip->DrawBody(tip->GetClippingImage());
    const uint16_t frame = TestLayer::Pixel16(layer.screen, tip->x, tip->y);
    // A point inside the frame and to the right of the first line's text, so it shows the plain
    // background.
    const uint16_t fill = TestLayer::Pixel16(layer.screen, tip->x + 30, tip->y + 5);
    EXPECT_NE(frame, fill);
    EXPECT_EQ(TestLayer::Pixel16(layer.screen, tip->x + 3, tip->y + 2), frame); // text in the text colour
    // The second line starts at 2 + 12 + 1 = 15.
    EXPECT_EQ(TestLayer::Pixel16(layer.screen, tip->x + 3, tip->y + 15), frame); // the second line
}

TEST_F(Tips, LightBarLightsItsLevel)
{
    ServeStrip("greenlight.bmp", 10, 10, 2);
    ServeStrip("yellowlight.bmp", 10, 10, 2);
    ServeStrip("redlight.bmp", 10, 10, 2);
    auto* bar = new LightBar(panel.get(), 50, 10, 10, 90, 10);
    auto lit = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < 9; ++i)
            n += bar->LightFrame(i);
        return n;
    };
    bar->SetLevel(9);
    EXPECT_EQ(lit(), 9);
    bar->SetLevel(4);
    EXPECT_EQ(lit(), 4);
    EXPECT_EQ(bar->LightFrame(3), 1);
    EXPECT_EQ(bar->LightFrame(4), 0);
    // Levels outside the range are ignored and not clamped, so the bar stays at 4.
    bar->SetLevel(10);
    bar->SetLevel(-1);
    EXPECT_EQ(lit(), 4);
    EXPECT_EQ(bar->GetLevel(), 4);
}

TEST_F(Tips, TheToolkitsShutDownMayDeleteTipsFirst)
{
    HintArea* a = Area(1, "Sonar", 100, 100);
    ASSERT_TRUE(RootWindows().Contains(a->Tip()));
    // This deletes the tip while the area still points to it. The area's destructor must therefore
    // look the tip up in the root window list before deleting it.
    DestroyRootWindows(); // as the shut-down does while screens still exist
    delete a;              // the area then finds its tip gone
}
