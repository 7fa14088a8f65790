// The progress dialog through its functions: steps and values, the frames they draw, the pause
// at the close on the manual clock, and harmlessness without a dialog.
#include "Pravel/ProgressBar.h"
#include "Pravel/ProgressDialog.h"
#include "Pravel/StaticText.h"
#include "Pravel/TestScreen.h"

namespace {

// Drives the progress dialog through its free functions and reads the outcome from the dialog's
// fields, from the number of frames drawn and from the millisecond clock. The fixture installs a
// frame hook that counts into g_frames and a lookup that supplies the opening title. SetUp zeroes
// the count before each test, and TearDown removes hook and lookup before the base fixture tears
// down.
int32_t g_frames = 0;
intptr_t CountFrame()
{
    ++g_frames;
    return 0;
}

class Progress : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        g_frames = 0;
        SetFrameHook(CountFrame);
        SetProgressTitleLookup([](int32_t id) { return id == 982 ? "Loading" : "?"; });
    }
    void TearDown() override
    {
        SetFrameHook(nullptr);
        SetProgressTitleLookup(nullptr);
        TestScreen::TearDown();
    }
};

} // namespace

TEST_F(Progress, StepsFillTheBarForwardOnlyAndEachChangeDrawsAFrame)
{
    OpenProgressDialog();
    ProgressDialog* dialog = GetProgressDialog();
    ASSERT_NE(dialog, nullptr);
    // The default dialog is 250 x 70 and centred on 400, 300, so half of each size comes off.
    EXPECT_EQ(dialog->x, 400 - 125);
    EXPECT_EQ(dialog->y, 300 - 35);
    EXPECT_STREQ(dialog->titleLine->GetText(), "Loading");
    EXPECT_EQ(dialog->bar->w, 250 - 30);
    EXPECT_EQ(dialog->bar->y - dialog->y, 70 - 15 - 15);
    // Opening draws one frame itself, which is why thirty steps later the count is 31.
    EXPECT_EQ(g_frames, 1);
    for (int i = 0; i < 30; ++i)
        PumpProgressDialog();
    EXPECT_DOUBLE_EQ(dialog->bar->GetValue(), 0.30);
    EXPECT_EQ(g_frames, 31);
    // 20 lies below the 30 already reached, so neither the bar nor the frame count moves.
    SetProgressValue(20);
    EXPECT_DOUBLE_EQ(dialog->bar->GetValue(), 0.30);
    EXPECT_EQ(g_frames, 31);
    // A value past the end fills the bar, and a further step still leaves the value at 100.
    SetProgressValue(250);
    EXPECT_DOUBLE_EQ(dialog->bar->GetValue(), 1.0);
    PumpProgressDialog();
    EXPECT_DOUBLE_EQ(dialog->value, 100);
    CloseProgressDialog();
}

TEST_F(Progress, StepSizeRestartAndTitle)
{
    OpenProgressDialogSized(300, 90, 20);
    ProgressDialog* dialog = GetProgressDialog();
    EXPECT_EQ(dialog->w, 300);
    EXPECT_EQ(dialog->bar->h, 20);
    SetProgressStep(25);
    PumpProgressDialog();
    PumpProgressDialog();
    EXPECT_DOUBLE_EQ(dialog->value, 50);
    SetProgressStep(-5); // held at 0
    PumpProgressDialog();
    EXPECT_DOUBLE_EQ(dialog->value, 50);
    // A restart changes nothing on screen, but the steps count from the minimum again.
    RestartProgress();
    SetProgressStep(10);
    PumpProgressDialog();
    EXPECT_DOUBLE_EQ(dialog->value, 50);
    // The target went back to 0 and took one step of 10, while the value holds the 50 already on
    // screen.
    EXPECT_DOUBLE_EQ(dialog->target, 10);
    const int32_t frames = g_frames;
    SetProgressTitle("Terrain");
    EXPECT_STREQ(dialog->titleLine->GetText(), "Terrain");
    EXPECT_EQ(g_frames, frames + 1);
    CloseProgressDialog();
}

TEST_F(Progress, OpeningASecondClosesTheFirstWithItsPause)
{
    OpenProgressDialog();
    ProgressDialog* first = GetProgressDialog();
    const int64_t before = platform::Milliseconds();
    OpenProgressDialog();
    // The manual clock moves only by the pause of the close that the second opening causes.
    EXPECT_EQ(platform::Milliseconds() - before, 1200);
    EXPECT_NE(GetProgressDialog(), nullptr);
    EXPECT_EQ(RootWindows().Count(), 1u) << "the first dialog is gone";
    (void)first;
    CloseProgressDialog();
    EXPECT_EQ(GetProgressDialog(), nullptr);
    EXPECT_EQ(RootWindows().Count(), 0u);
    // Two closes have now paused, 1200 ms each.
    EXPECT_EQ(platform::Milliseconds() - before, 2400);
}

TEST_F(Progress, EveryFunctionIsHarmlessWithoutADialog)
{
    const int64_t before = platform::Milliseconds();
    PumpProgressDialog();
    SetProgressTitle("x");
    RestartProgress();
    SetProgressStep(3);
    SetProgressValue(50);
    CloseProgressDialog();
    EXPECT_EQ(GetProgressDialog(), nullptr);
    EXPECT_EQ(g_frames, 0);
    EXPECT_EQ(platform::Milliseconds(), before);
    // A dialog deleted by the toolkit's shut-down is no longer reached.
    OpenProgressDialog();
    // The dialog goes without CloseProgressDialog here, so the later calls must find no dialog and
    // not a stale pointer.
    DestroyRootWindows();
    PumpProgressDialog();
    CloseProgressDialog();
    EXPECT_EQ(GetProgressDialog(), nullptr);
}
