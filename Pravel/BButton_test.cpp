// Bitmap buttons: the toggle animation on the manual clock, refused clicks, cycle buttons and
// radio groups.
#include "Pravel/BButton.h"

#include <memory>

#include "Pravel/ControlsTesting.h"
#include "Pravel/SimpleButton.h"

namespace {

// Drives buttons on a test panel by calling their click handlers directly and moving the clock,
// then checks the frames shown and the commands the panel received. Make serves a strip of 30 x 30
// frames and returns a loaded button with id 4; FramesAt samples the shown frame at given times
// after a start. The radio group tests use SimpleButton members, which the group handles as
// BButton.
class BitmapButtons : public ControlsTest {
protected:
    BButton* Make(int32_t frames)
    {
        ServeStrip("anim.bmp", 30, 30, frames);
        auto* b = new BButton(panel.get(), 4, "anim.bmp", frames, 50, 50, 30, 30, 0);
        b->Show();
        b->loadMemObjects();
        return b;
    }
    // The frame shown at each of the times.
    std::vector<int32_t> FramesAt(BButton* b, int64_t start, std::initializer_list<int64_t> times)
    {
        std::vector<int32_t> shown;
        for (int64_t t : times) {
            RunUntil(start + t);
            shown.push_back(b->GetFrameIndex());
        }
        return shown;
    }
};

} // namespace

TEST_F(BitmapButtons, AClickAnimatesThroughTheFramesThenReports)
{
    BButton* b = Make(4);
    int64_t start = clock.NowMilliseconds();
    b->WMLButtonDown(5, 5);
    // The first tick comes 5 ms after the press and the next ones 60 ms apart, so each pair of
    // times lies just before and at a change.
    EXPECT_EQ(FramesAt(b, start, {4, 5, 64, 65, 124, 125}), (std::vector<int32_t>{0, 1, 1, 2, 2, 3}));
    RunUntil(start + 200);
    ASSERT_EQ(panel->commands.size(), 1u);
    // Frame 3 shows for the step of the frame it came from, then the toggle ends.
    EXPECT_EQ(panel->commands[0], (Report{start + 185, 4, 1}));
    EXPECT_EQ(b->state, 1);

    start = clock.NowMilliseconds();
    b->WMLButtonDown(5, 5);
    // The way back is shorter, with ticks at 5, 6, 66 and 126 ms, because the last frame has no
    // duration of its own.
    RunUntil(start + 500);
    ASSERT_EQ(panel->commands.size(), 2u);
    EXPECT_EQ(panel->commands[1].value, 2);
    EXPECT_EQ(b->GetFrameIndex(), 0);
    EXPECT_EQ(b->state, 2);
}

TEST_F(BitmapButtons, AClickDuringTheAnimationIsIgnored)
{
    BButton* b = Make(4);
    const int64_t start = clock.NowMilliseconds();
    b->WMLButtonDown(5, 5);
    RunUntil(start + 3);
    // At 3 ms the first tick is still pending, so only the timer refuses this click; the one at 70
    // ms meets a running animation.
    b->WMLButtonDown(5, 5);
    RunUntil(start + 70);
    b->WMLButtonDown(5, 5);
    RunUntil(start + 1000);
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(b->GetFrameIndex(), 3);
}

TEST_F(BitmapButtons, RefusedClicks)
{
    BButton* b = Make(2);
    b->Enable(0);
    b->WMLButtonDown(5, 5);
    b->Enable(1);
    b->SetClickRect(10, 10, 20, 20);
    // The point 5, 5 lies outside the new area, which begins at 10, 10, so this click is refused
    // although the button is enabled again.
    b->WMLButtonDown(5, 5);
    RunUntil(clock.NowMilliseconds() + 500);
    EXPECT_TRUE(panel->commands.empty());
}

TEST_F(BitmapButtons, OneFrameTogglesOnTheFirstTick)
{
    BButton* b = Make(1);
    const int64_t start = clock.NowMilliseconds();
    b->WMLButtonDown(5, 5);
    // A single frame has no next one, so the tick at 5 ms already ends the toggle.
    RunUntil(start + 5);
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0], (Report{start + 5, 4, 1}));
    EXPECT_EQ(b->GetFrameIndex(), 0);
}

TEST_F(BitmapButtons, AStripMissingFromTheArchiveGivesNoFrames)
{
    auto* b = new BButton(panel.get(), 4, "absent.bmp", 3, 10, 10, 0);
    EXPECT_EQ(b->w, 0);
    EXPECT_EQ(b->GetFrameCount(), 0);
    // SetState does nothing without frames, so the button stays released, which is 2.
    b->SetState(1);
    EXPECT_EQ(b->state, 2);
    ServeStrip("present.bmp", 24, 10, 3);
    auto* c = new BButton(panel.get(), 5, "present.bmp", 3, 10, 10, 0);
    EXPECT_EQ(c->w, 24);
    // The strip is 3 * 10 + 2 = 32 rows high, and (32 - 3 + 1) / 3 gives 10 again.
    EXPECT_EQ(c->h, 10);
}

TEST_F(BitmapButtons, CycleButtonStepsThroughItsFramesSilently)
{
    ServeStrip("cycle.bmp", 10, 10, 3);
    auto* c = new CycleButton(panel.get(), 6, "cycle.bmp", 3, 0, 0, 10, 10, 1, 0);
    c->Show();
    c->WMLButtonDown(1, 1);
    EXPECT_EQ(c->GetFrameIndex(), 0); // an indicator until enabled
    c->Enable(1);
    std::vector<int32_t> shown;
    for (int i = 0; i < 4; ++i) {
        c->WMLButtonDown(1, 1);
        shown.push_back(c->GetFrameIndex());
    }
    // The third click wraps from the last frame, 2, back to 0.
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 0, 1}));
    EXPECT_TRUE(panel->commands.empty());
    c->SetFrame(2);
    EXPECT_EQ(c->state, 2);

    auto* plain = new CycleButton(panel.get(), 8, "cycle.bmp", 3, 20, 0, 10, 10, 0, 0);
    plain->Enable(1);
    plain->WMLButtonDown(1, 1);
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0].id, 8);
    // The value is the frame number, still 0, because a button without the cycle flag does not
    // step.
    EXPECT_EQ(panel->commands[0].value, 0);
}

TEST_F(BitmapButtons, RadioGroupSelection)
{
    ServeStrip("radio.bmp", 10, 10, 2);
    RadioGroup group(2, 0);
    auto* a = new SimpleButton(panel.get(), 1, 0, 0, 10, 10, "radio.bmp", 2, SimpleButton::kToggle);
    auto* b = new SimpleButton(panel.get(), 2, 20, 0, 10, 10, "radio.bmp", 2, SimpleButton::kToggle);
    auto* extra = new SimpleButton(panel.get(), 3, 40, 0, 10, 10, "radio.bmp", 2, SimpleButton::kToggle);
    EXPECT_EQ(group.Add(a), 1);
    EXPECT_EQ(group.Add(b), 1);
    // The group was made for two members, so the third is refused.
    EXPECT_EQ(group.Add(extra), 0);
    group.SelectIndex(1);
    EXPECT_EQ(group.GetSelectedIndex(), 1);
    group.Select(a);
    EXPECT_EQ(b->GetState(), 2);
    EXPECT_EQ(group.GetSelectedIndex(), 0);
    a->SetState(2); // released through its own state
    EXPECT_EQ(group.GetSelectedIndex(), -1);
    group.SelectIndex(1);
    delete b; // a member that goes leaves the group
    // The deleted button was the selected one, so its removal clears the selection as well as the
    // place.
    EXPECT_EQ(group.GetSelectedIndex(), -1);
    EXPECT_EQ(group.Count(), 1);
    panel->children.Clear();
}

TEST_F(BitmapButtons, RadioGroupDeletedBeforeItsMembers)
{
    // A screen deletes its group in its destructor, before its base deletes the buttons.
    ServeStrip("radio.bmp", 10, 10, 2);
    auto group = std::make_unique<RadioGroup>(2, 1);
    auto* a = new SimpleButton(panel.get(), 1, 0, 0, 10, 10, "radio.bmp", 2, SimpleButton::kToggle);
    auto* b = new SimpleButton(panel.get(), 2, 20, 0, 10, 10, "radio.bmp", 2, SimpleButton::kToggle);
    group->Add(a);
    group->Add(b);
    group->SelectIndex(0);
    // The group's destructor clears each member's group pointer; otherwise deleting a member below
    // would call Remove on a group that no longer exists.
    group.reset();
    a->SetState(2);
    b->WMLButtonDown(1, 1);
    delete a;
    panel->children.Clear();
}
