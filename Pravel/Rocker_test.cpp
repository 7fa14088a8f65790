// Rockers: the step at the press, the repeats while held, the halves of both orientations and
// the rest frame after the release.
#include "Pravel/Rocker.h"

#include "Pravel/ControlsTesting.h"

namespace {

// Presses and releases a 40 x 40 rocker at 100, 100 through the panel's coordinates and compares
// the commands that reach the panel with the manual clock. Make serves the three-frame strip,
// shows the rocker and loads it, which puts it on its rest frame before a test begins.
class Rockers : public ControlsTest {
protected:
    Rocker* Make(int32_t orientation)
    {
        ServeStrip("rocker.bmp", 40, 40, 3);
        auto* r = new Rocker(panel.get(), 9, "rocker.bmp", 3, 100, 100, 40, 40, orientation, 500, 100);
        r->Show();
        r->loadMemObjects();
        return r;
    }
};

} // namespace

TEST_F(Rockers, AHeldPressRepeatsUntilTheRelease)
{
    Rocker* r = Make(0);
    EXPECT_EQ(r->GetFrameIndex(), Rocker::kRestFrame);
    const int64_t start = clock.NowMilliseconds();
    Down(110, 120); // the left half
    EXPECT_EQ(r->GetFrameIndex(), 0);
    RunUntil(start + 1000);
    Up(110, 120);
    // Two more seconds show that the release ended the repeats.
    RunUntil(start + 3000);
    std::vector<Report> expected;
    // One step at the press, the next after the delay of 500 ms, then one for each interval of 100
    // up to and including 1000.
    for (int64_t t : {0, 500, 600, 700, 800, 900, 1000})
        expected.push_back(Report{start + t, 9, 0});
    EXPECT_EQ(panel->commands, expected);
    EXPECT_EQ(r->GetFrameIndex(), Rocker::kRestFrame);
    EXPECT_EQ(GetCaptureWindow(), nullptr);
}

TEST_F(Rockers, EachOrientationSplitsItsOwnWay)
{
    struct Case {
        int32_t orientation, x, y;
        intptr_t value;
        int32_t frame;
    };
    // 19 and 20 are the pixels on either side of the middle; the coordinate across the split must
    // make no difference.
    const Case cases[] = {
        {0, 5, 5, 0, 0}, {0, 19, 35, 0, 0}, {0, 20, 5, 1, 2}, {0, 35, 35, 1, 2},
        {1, 5, 5, 0, 0}, {1, 35, 19, 0, 0}, {1, 5, 20, 1, 2}, {1, 35, 35, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.x << "," << c.y);
        // The panel is shared by all cases, so earlier commands would spoil the count.
        panel->commands.clear();
        Rocker* r = Make(c.orientation);
        Down(100 + c.x, 100 + c.y);
        EXPECT_EQ(r->GetFrameIndex(), c.frame);
        Up(100 + c.x, 100 + c.y);
        // Twice the initial delay, enough for a timer that outlived the release to add a second
        // command.
        RunUntil(clock.NowMilliseconds() + 1000);
        ASSERT_EQ(panel->commands.size(), 1u);
        EXPECT_EQ(panel->commands[0].value, c.value);
        EXPECT_EQ(r->GetFrameIndex(), Rocker::kRestFrame);
        delete r;
    }
}

TEST_F(Rockers, ADisabledRockerStaysAtRest)
{
    Rocker* r = Make(0);
    r->Enable(0);
    Down(110, 120);
    RunUntil(clock.NowMilliseconds() + 1000);
    Up(110, 120);
    EXPECT_TRUE(panel->commands.empty());
    EXPECT_EQ(r->GetFrameIndex(), Rocker::kRestFrame);
}
