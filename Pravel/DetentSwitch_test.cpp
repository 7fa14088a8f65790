// Detent switches: the position a click picks, the frame-by-frame turn to it, zones, levers
// and the guards on strips and positions.
#include "Pravel/DetentSwitch.h"

#include <cmath>

#include "Pravel/ControlsTesting.h"

namespace {

class DetentSwitches : public ControlsTest {
protected:
    // 48 x 48 frames, pivot in the middle, positions 0..P-1 at start + k x sweep / (P - 1).
    DetentSwitch* Make(int32_t frames, int32_t start, int32_t sweep, int32_t positions)
    {
        ServeStrip("detent.bmp", 48, 48, frames);
        auto* s = new DetentSwitch(panel.get(), 7, "detent.bmp", 100, 100, 48, 48, frames, start, sweep, positions, 0);
        s->SetCentre(24, 24);
        s->Show();
        s->loadMemObjects();
        return s;
    }
    // Clicks at a compass angle 20 pixels from the pivot and lets the knob arrive.
    void ClickAt(DetentSwitch* s, double degrees)
    {
        const double r = degrees / 57.29577951308232;
        s->WMLButtonDown(24 + static_cast<int32_t>(std::lround(20 * std::sin(r))), 24 - static_cast<int32_t>(std::lround(20 * std::cos(r))));
        RunUntil(clock.NowMilliseconds() + 2000);
    }
};

} // namespace

TEST_F(DetentSwitches, AClickPicksThePositionAtItsAngle)
{
    struct Case {
        int32_t start, sweep, positions;
        double angle;
        intptr_t expected;
    };
    const Case cases[] = {
        {0, 180, 5, 0, 0},   {0, 180, 5, 45, 1},  {0, 180, 5, 90, 2},  {0, 180, 5, 135, 3}, {0, 180, 5, 180, 4},
        {0, 180, 5, 30, 1},  {0, 180, 5, 20, 0},  {0, 180, 5, 200, 4}, {270, 180, 3, 0, 1}, {270, 180, 3, 90, 2},
        {45, 90, 3, 45, 0},  {45, 90, 3, 90, 1},  {45, 90, 3, 135, 2},
        // Left of the pivot the angle reads |d| + 90: straight left is 180, up-left 135, and just
        // left of straight up about 95.
        {0, 180, 5, 270, 4}, {0, 180, 5, 315, 3}, {0, 180, 5, 355, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "/" << c.sweep << "/" << c.positions << " at " << c.angle);
        panel->commands.clear();
        DetentSwitch* s = Make(c.positions, c.start, c.sweep, c.positions);
        ClickAt(s, c.angle);
        ASSERT_EQ(panel->CommandValues(), std::vector<intptr_t>{c.expected});
        EXPECT_EQ(s->GetState(), c.expected);
        delete s;
    }
}

TEST_F(DetentSwitches, TheDeadCentreDoesNothing)
{
    DetentSwitch* s = Make(9, 0, 180, 5);
    for (auto [x, y] : {std::pair{24, 24}, {35, 24}, {24, 13}, {13, 35}}) {
        s->WMLButtonDown(x, y);
        RunUntil(clock.NowMilliseconds() + 1000);
    }
    EXPECT_TRUE(panel->commands.empty());
    EXPECT_EQ(s->animating, 0);
}

TEST_F(DetentSwitches, TheKnobTurnsFrameByFrameAndReportsOnArrival)
{
    // Five positions over nine frames: position 2 is frame 4, reached through frames 1 to 3.
    DetentSwitch* s = Make(9, 0, 180, 5);
    const int64_t start = clock.NowMilliseconds();
    s->WMLButtonDown(44, 24); // 90 degrees
    EXPECT_EQ(s->targetFrame, 4);
    std::vector<int32_t> shown;
    for (int64_t t : {59, 60, 120, 180, 240})
        RunUntil(start + t), shown.push_back(s->GetFrameIndex());
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0], (Report{start + 240, 7, 2}));
    // Presses while it turns are ignored; the way back runs downwards.
    s->WMLButtonDown(24, 4);
    s->WMLButtonDown(44, 24);
    RunUntil(clock.NowMilliseconds() + 1000);
    EXPECT_EQ(panel->CommandValues(), (std::vector<intptr_t>{2, 0}));
    EXPECT_EQ(s->GetFrameIndex(), 0);
}

TEST_F(DetentSwitches, ZonesTakeOnlyTheirInterior)
{
    DetentSwitch* s = Make(9, 0, 180, 5);
    EXPECT_FALSE(s->AddZone(10, 10, 10, 20, 1));
    EXPECT_FALSE(s->AddZone(10, 20, 20, 10, 1));
    EXPECT_FALSE(s->AddZone(0, 0, 10, 10, 9));
    EXPECT_FALSE(s->AddZone(0, 0, 10, 10, -1));
    ASSERT_TRUE(s->AddZone(0, 0, 20, 20, 8));
    ASSERT_TRUE(s->AddZone(20, 0, 40, 20, 2));
    struct Case {
        int32_t x, y;
        std::vector<intptr_t> values;
    };
    const Case cases[] = {
        {0, 5, {}},  // on the left line
        {5, 0, {}},  // on the top line
        {20, 5, {}}, // on the first zone's right line and the second's left
        {30, 30, {}}, // in no zone: the angle rule does not apply
        {5, 5, {4}},  // frame 8 is position 4
        {30, 5, {1}}, // frame 2 is position 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        panel->commands.clear();
        s->WMLButtonDown(c.x, c.y);
        RunUntil(clock.NowMilliseconds() + 1000);
        EXPECT_EQ(panel->CommandValues(), c.values);
    }
}

TEST_F(DetentSwitches, ALeverReadsTheHeightAboveAndBelowItsCentre)
{
    DetentSwitch* s = Make(5, 0, 180, 5);
    s->SetLeverTravel(20);
    for (auto [y, expected] : {std::pair{24 - 25, 0}, {24 - 20, 0}, {24 + 20, 4}, {24 + 25, 4}, {24 - 15, 1}}) {
        SCOPED_TRACE(y);
        panel->commands.clear();
        s->WMLButtonDown(24, y);
        RunUntil(clock.NowMilliseconds() + 1000);
        EXPECT_EQ(panel->CommandValues(), std::vector<intptr_t>{expected});
    }
}

TEST_F(DetentSwitches, OneFrameStripsAndOutOfRangePositionsAreSafe)
{
    DetentSwitch* one = Make(1, 0, 180, 3);
    one->SetPosition(2);
    EXPECT_EQ(one->GetFrameIndex(), 0);
    one->WMLButtonDown(44, 24);
    RunUntil(clock.NowMilliseconds() + 500);
    EXPECT_EQ(one->GetFrameIndex(), 0);
    EXPECT_EQ(panel->CommandValues(), std::vector<intptr_t>{0});

    DetentSwitch* s = Make(9, 0, 180, 5);
    s->SetPosition(3);
    EXPECT_EQ(s->GetFrameIndex(), 6);
    for (int32_t bad : {-1, 5, 1000})
        s->SetPosition(bad);
    EXPECT_EQ(s->GetFrameIndex(), 6);
    EXPECT_EQ(s->GetState(), 3);
}

TEST_F(DetentSwitches, LimitsKeepAClickInsideThem)
{
    DetentSwitch* s = Make(9, 0, 180, 5);
    s->SetLimits(3, 1);
    ClickAt(s, 0);
    ClickAt(s, 180);
    EXPECT_EQ(panel->CommandValues(), (std::vector<intptr_t>{1, 3}));
}

TEST_F(DetentSwitches, ADisabledSwitchIgnoresClicks)
{
    DetentSwitch* s = Make(9, 0, 180, 5);
    s->Enable(0);
    ClickAt(s, 90);
    EXPECT_TRUE(panel->commands.empty());
    EXPECT_EQ(s->GetFrameIndex(), 0);
}
