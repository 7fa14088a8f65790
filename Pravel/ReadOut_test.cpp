// Read-outs: raising and lowering digits within the range, values with blanks, the delayed
// commit on the manual clock, clicks outside the cells, wide read-outs, and rolling strips.
#include "Pravel/ReadOut.h"

#include "Pravel/ControlsTesting.h"

namespace {

// Places read-outs in a test panel, calls their mouse handlers with coordinates inside the widget,
// and checks the digits, the displayed frames and the commands the panel collected. RunUntil moves
// the manual clock, so each Report can be compared by its exact time, id and value. Strip
// read-outs get their bitmap from ServeStrip, which fixes the frame size and count that the
// expected frame numbers rest on.
class ReadOuts : public ControlsTest {
protected:
    // Three cells of 20 x 20 at the panel's origin.
    ReadOut* Make(int32_t count = 3)
    {
        auto* r = new ReadOut(panel.get(), 12, 0, 0, count * 20, 20, count, 1, 0);
        r->SetStrip("digits.bmp");
        return r;
    }
    static std::vector<int32_t> Digits(const ReadOut* r) { return r->digits; }
};

} // namespace

TEST_F(ReadOuts, ClicksRaiseAndLowerDigitsWithinTheRange)
{
    struct Case {
        int64_t shown;
        int32_t x;
        bool right;
        int64_t maxValue;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {99, 5, false, 1000, {1, 9, 9}},   // the first cell
        {99, 45, false, 1000, {0, 9, 0}},  // the last cell wraps from 9
        {99, 5, false, 150, {0, 9, 9}},    // 199 would pass the maximum
        {99, 5, true, 1000, {9, 9, 9}},    // lowering 0 wraps to 9
        {120, 25, true, 1000, {1, 1, 0}},
        {99, 60, false, 1000, {0, 9, 9}},  // right of the last cell: ignored
        {99, -1, false, 1000, {0, 9, 9}},
    };
    for (const Case& c : cases) {
        // A new read-out for each case, so no narrowed range or pending commit carries over.
        ReadOut* r = Make();
        r->SetMaxValue(c.maxValue);
        r->SetValue(c.shown, 0);
        if (c.right)
            r->WMRButtonDown(c.x, 5);
        else
            r->WMLButtonDown(c.x, 5);
        EXPECT_EQ(Digits(r), c.after) << c.shown << " at " << c.x;
        delete r;
    }
}

TEST_F(ReadOuts, PerDigitMaximaWrapEarlier)
{
    auto* r = new ReadOut(panel.get(), 12, 0, 0, 40, 20, 2, 1, 1);
    // Only the first cell gets the lower maximum of 5, so raising its 5 wraps to 0 and lowering
    // that returns to 5.
    r->SetDigitMax(0, 5);
    r->SetValue(50, 0);
    r->WMLButtonDown(5, 5);
    EXPECT_EQ(r->GetValue(), 0);
    r->WMRButtonDown(5, 5);
    EXPECT_EQ(r->GetValue(), 50);
}

TEST_F(ReadOuts, NegativeValuesBlankTheFirstDigit)
{
    ReadOut* r = Make(4);
    r->SetValue(-42, 0);
    EXPECT_EQ(Digits(r), (std::vector<int32_t>{ReadOut::kBlank, 0, 4, 2}));
    // The blank hides the number from GetValue; -42 itself cannot be read back.
    EXPECT_EQ(r->GetValue(), -1);
    r->SetValue(12345, 0); // the digits that fit
    EXPECT_EQ(r->GetValue(), 2345);
}

TEST_F(ReadOuts, TwoQuickClicksSendOneCommandAfterTheSecond)
{
    ReadOut* r = Make();
    r->SetValue(99, 0);
    const int64_t start = clock.NowMilliseconds();
    r->WMLButtonDown(45, 5);
    // The second click comes 500 ms before the first one's commit is due and restarts the full
    // delay.
    RunUntil(start + 1500);
    r->WMLButtonDown(45, 5);
    // One millisecond short of the commit.
    RunUntil(start + 1500 + 1999);
    EXPECT_TRUE(panel->commands.empty());
    RunUntil(start + 1500 + 2000 + 1000);
    ASSERT_EQ(panel->commands.size(), 1u);
    // The last digit went from 9 to 0 and then to 1, so 99 became 91, sent at 1500 + 2000.
    EXPECT_EQ(panel->commands[0], (Report{start + 3500, 12, 91}));
}

TEST_F(ReadOuts, ABlankDigitAtCommitBlanksAllAndSendsNothing)
{
    ReadOut* r = Make();
    r->SetValue(-5, 0);
    // The digits are blank, 0, 5. The click raises the 5, but the first cell is still blank when
    // the commit comes.
    r->WMLButtonDown(45, 5);
    RunUntil(clock.NowMilliseconds() + 2500);
    EXPECT_TRUE(panel->commands.empty());
    EXPECT_EQ(Digits(r), (std::vector<int32_t>{10, 10, 10}));
    auto* readOnly = new ReadOut(panel.get(), 13, 0, 40, 60, 20, 3, 0, 0);
    readOnly->WMLButtonDown(5, 5);
    EXPECT_EQ(readOnly->GetValue(), 0);
}

TEST_F(ReadOuts, TenDigitsAndMoreKeepTheirRange)
{
    ReadOut* r = Make(12);
    EXPECT_EQ(r->maxValue, 1000000000000LL);
    r->SetValue(987654321012LL, 0);
    EXPECT_EQ(r->GetValue(), 987654321012LL);
    r->SetMaxValue(500000000000LL);
    // Lowering the maximum pulls the shown value down with it.
    EXPECT_EQ(r->GetValue(), 500000000000LL);
    r->SetValue(487654321012LL, 0);
    r->WMLButtonDown(5, 5);
    EXPECT_EQ(r->GetValue(), 487654321012LL); // 587... would pass the maximum
    auto* zeroWidth = new ReadOut(panel.get(), 14, 0, 0, 0, 0, 3, 1, 0);
    zeroWidth->WMLButtonDown(0, 0); // cells of no width: nothing to click
    EXPECT_EQ(zeroWidth->GetValue(), 0);
}

TEST_F(ReadOuts, RangeLimitsReplaceTheShownValue)
{
    ReadOut* r = Make();
    r->SetValue(500, 0);
    r->SetMaxValue(300);
    EXPECT_EQ(r->GetValue(), 300);
    r->SetMaxValue(5000); // above 10^3: the maximum stays
    EXPECT_EQ(r->maxValue, 300);
    r->SetMinValue(400); // not below the maximum: ignored
    EXPECT_EQ(r->minValue, -1000);
    r->SetMinValue(350 - 100);
    // SetValue does not apply the limits, so 100 stands below the minimum of 250 until the next
    // SetMinValue lifts it to the new 200.
    r->SetValue(100, 0);
    r->SetMinValue(200);
    EXPECT_EQ(r->GetValue(), 200);
    EXPECT_TRUE(r->InRange(300));
    EXPECT_FALSE(r->InRange(301));
}

TEST_F(ReadOuts, AStripReadOutRollsToItsNewValueWithoutACommand)
{
    ServeStrip("odo.bmp", 10, 15, 40);
    auto* r = new StripReadOut(panel.get(), 15, 0, 0, 2, 40, 1, "odo.bmp", 0, 3);
    EXPECT_EQ(r->w, 20);
    EXPECT_EQ(r->h, 15);
    r->SetValue(2, 0);
    // Three in-between frames put digit d at frame 4 x d, so 2 stands at 8 and 5 at 20.
    EXPECT_EQ(r->DisplayedFrame(1), 8);
    const int64_t start = clock.NowMilliseconds();
    r->SetValue(5, 1);
    std::vector<int32_t> frames;
    // Twelve ticks lead from frame 8 to 20; the thirteenth finds nothing to move and ends the
    // roll.
    for (int i = 1; i <= 13; ++i) {
        RunUntil(start + 250 * i);
        frames.push_back(r->DisplayedFrame(1));
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20}));
    EXPECT_FALSE(r->Rolling());
    // The roll ended at 3250 ms, so a commit, had one been started, would have come by 5250.
    RunUntil(start + 6000);
    EXPECT_TRUE(panel->commands.empty());
}

TEST_F(ReadOuts, AClickedStripRollsThenCommits)
{
    ServeStrip("odo.bmp", 10, 15, 40);
    auto* r = new StripReadOut(panel.get(), 15, 0, 0, 1, 40, 1, "odo.bmp", 0, 3);
    r->SetValue(9, 0);
    EXPECT_EQ(r->DisplayedFrame(0), 36);
    const int64_t start = clock.NowMilliseconds();
    r->WMLButtonDown(3, 3); // 9 to 0 rolls forward through the end of the strip
    EXPECT_EQ(r->DisplayedFrame(0), 37);
    // The click showed 37, and three ticks bring 38, 39 and 0.
    RunUntil(start + 250 * 3);
    EXPECT_EQ(r->DisplayedFrame(0), 0);
    RunUntil(start + 250 * 4 + 2000);
    ASSERT_EQ(panel->commands.size(), 1u);
    // The tick at 1000 ms notices the arrival and starts the commit, which follows 2000 ms later.
    EXPECT_EQ(panel->commands[0], (Report{start + 1000 + 2000, 15, 0}));

    auto* missing = new StripReadOut(panel.get(), 16, 0, 0, 2, 40, 1, "absent.bmp", 0, 3);
    EXPECT_EQ(missing->w, 0);
    // With no strip there are no displayed frames and the click is ignored, yet a value can still
    // be set and read.
    missing->WMLButtonDown(0, 0);
    missing->SetValue(7, 1);
    EXPECT_EQ(missing->GetValue(), 7);
}
