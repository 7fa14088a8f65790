// Covered buttons: the open, press and close cycle with its commands, blinking, the click sound
// of each press and the disabled look.
#include "Pravel/CoveredButton.h"

#include "Pravel/ControlsTesting.h"

namespace {

class CoveredButtons : public ControlsTest {
protected:
    // Six frames of 40 x 60: 0 closed, 1-2 opening (2 open), 3-5 the press.
    CoveredButton* Make()
    {
        ServeStrip("cover.bmp", 40, 60, 6);
        auto* b = new CoveredButton(panel.get(), 11, "cover.bmp", 6, 100, 100, 40, 60);
        b->SetClickSound("press.wav", 0);
        b->Show();
        b->loadMemObjects();
        return b;
    }
    void Press(int32_t x, int32_t y)
    {
        Down(100 + x, 100 + y);
        Up(100 + x, 100 + y);
        RunUntil(clock.NowMilliseconds() + 2000);
    }
};

} // namespace

TEST_F(CoveredButtons, OpenPressAndCloseRunTheirCycles)
{
    CoveredButton* b = Make();
    struct Step {
        int32_t x, y;
        intptr_t value;
        int32_t state, frame;
    };
    const Step steps[] = {
        {20, 40, 10, CoveredButton::kOpen, 2},   // closed: any press opens the cover
        {20, 40, 1, CoveredButton::kClosed, 0},  // open: a press below the cover presses the button
        {20, 10, 10, CoveredButton::kOpen, 2},   // closed again: a press on the cover opens it too
        {20, 10, 11, CoveredButton::kClosed, 0}, // open: a press on the cover closes it
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        panel->commands.clear();
        Press(s.x, s.y);
        EXPECT_EQ(panel->CommandValues(), std::vector<intptr_t>{s.value});
        EXPECT_EQ(b->state, s.state);
        EXPECT_EQ(b->GetFrameIndex(), s.frame);
        EXPECT_EQ(b->animating, 0);
    }
}

TEST_F(CoveredButtons, EveryPressOnTheButtonSounds)
{
    CoveredButton* b = Make();
    for (int i = 0; i < 3; ++i) {
        Press(20, 40);
        Press(20, 40);
    }
    EXPECT_EQ(sounds.clicks, 3);
    EXPECT_EQ(panel->CommandValues(), (std::vector<intptr_t>{10, 1, 10, 1, 10, 1}));
    EXPECT_EQ(b->state, CoveredButton::kClosed);
}

TEST_F(CoveredButtons, PressesWhileItMovesAreIgnored)
{
    CoveredButton* b = Make();
    Down(120, 140);
    RunUntil(clock.NowMilliseconds() + 30);
    Down(120, 140);
    RunUntil(clock.NowMilliseconds() + 2000);
    EXPECT_EQ(panel->CommandValues(), std::vector<intptr_t>{10});
    EXPECT_EQ(b->state, CoveredButton::kOpen);
}

TEST_F(CoveredButtons, BlinkingAlternatesThenReports)
{
    CoveredButton* b = Make();
    b->SetBlink(4, 500);
    Press(20, 40);
    const int64_t start = clock.NowMilliseconds();
    Down(120, 140);
    std::vector<int32_t> shown;
    std::vector<int64_t> times;
    int32_t last = -1;
    while (clock.NowMilliseconds() < start + 3000) {
        RunUntil(clock.NowMilliseconds() + 1);
        if (b->state == CoveredButton::kBlinking && b->GetFrameIndex() != last)
            shown.push_back(last = b->GetFrameIndex());
    }
    // Four blinks: the last frame stays, then 0 and the last frame again, then the cycle ends.
    EXPECT_EQ(shown, (std::vector<int32_t>{5, 0, 5}));
    EXPECT_EQ(panel->CommandValues(), (std::vector<intptr_t>{10, 1}));
    EXPECT_EQ(b->state, CoveredButton::kClosed);
    EXPECT_EQ(b->GetFrameIndex(), 0);
}

TEST_F(CoveredButtons, ADisabledButtonShowsItsLastFrameAndIgnoresPresses)
{
    CoveredButton* b = Make();
    b->Enable(0);
    EXPECT_EQ(b->GetFrameIndex(), 5);
    Press(20, 40);
    EXPECT_TRUE(panel->commands.empty());
    EXPECT_EQ(b->GetFrameIndex(), 5);
    b->unloadMemObjects();
    b->loadMemObjects();
    EXPECT_EQ(b->GetFrameIndex(), 5);
    b->Enable(1);
    EXPECT_EQ(b->GetFrameIndex(), 0);
    Press(20, 40);
    EXPECT_EQ(panel->CommandValues(), std::vector<intptr_t>{10});
}
