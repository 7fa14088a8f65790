// Push buttons: the three click behaviours by old state, releases outside, refused presses,
// radio groups, auto-repeat on the manual clock, enabling and states; rollover highlight.
#include "Pravel/SimpleButton.h"

#include "Pravel/ControlsTesting.h"

namespace {

// Drives real buttons on a test panel with simulated pointer moves, presses and releases, then
// compares the frame shown, the stored state, the commands the panel received and the sounds
// played. Make builds the usual button: id 7 at (100, 100), 40 by 20 pixels, loaded and with a
// click sound, so a press at (110, 105) lands on its pixel (10, 5). Timer tests move a manual
// clock, which makes the expected times exact.
class PushButtons : public ControlsTest {
protected:
    SimpleButton* Make(int32_t mode, int32_t frames = 3)
    {
        ServeStrip("push.bmp", 40, 20, frames);
        auto* b = new SimpleButton(panel.get(), 7, 100, 100, 40, 20, "push.bmp", frames, mode);
        b->SetClickSound("click.wav", 0);
        b->Show();
        b->loadMemObjects();
        return b;
    }
};

// One row of the click table: the mode and state before the click, what the press leaves behind,
// and the command values the panel gets at the press and at the release. States are 1 for pressed
// and 2 for released.
struct ModeCase {
    int32_t mode, oldState;
    int32_t frameAfterPress, stateAfterPress;
    std::vector<intptr_t> sentAtPress, sentAtRelease;
};

} // namespace

TEST_F(PushButtons, ClickByModeAndOldState)
{
    // Push sends 0 at the release, the other modes send the new state at the press. Mode 5 matches
    // no named mode: it ends pressed each time and sends 1 even from pressed, because only latch
    // treats a repeated press as no change.
    const ModeCase cases[] = {
        {SimpleButton::kPush, 2, 1, 1, {}, {0}},
        {SimpleButton::kPush, 1, 1, 1, {}, {0}},
        {SimpleButton::kLatch, 2, 1, 1, {1}, {}},
        {SimpleButton::kLatch, 1, 1, 1, {}, {}},
        {SimpleButton::kToggle, 2, 1, 1, {1}, {}},
        {SimpleButton::kToggle, 1, 0, 2, {2}, {}},
        {5, 2, 1, 1, {1}, {}},
        {5, 1, 1, 1, {1}, {}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " old state " << c.oldState);
        // Each row starts with an empty panel, since every button is made at the same place with
        // the same id.
        panel->children.Clear();
        panel->commands.clear();
        SimpleButton* b = Make(c.mode);
        // Set before the click count is taken and before the press, so that only the click itself
        // is measured.
        b->SetState(c.oldState);
        const int32_t clicksBefore = sounds.clicks;
        Down(110, 105);
        EXPECT_EQ(b->GetFrameIndex(), c.frameAfterPress);
        EXPECT_EQ(b->state, c.stateAfterPress);
        std::vector<intptr_t> sent;
        for (const Report& r : panel->commands) {
            EXPECT_EQ(r.id, 7);
            sent.push_back(r.value);
        }
        EXPECT_EQ(sent, c.sentAtPress);
        // Latch on a pressed button is silent; every other case clicks.
        EXPECT_EQ(sounds.clicks - clicksBefore, c.mode == SimpleButton::kLatch && c.oldState == 1 ? 0 : 1);
        panel->commands.clear();
        Up(110, 105);
        sent.clear();
        for (const Report& r : panel->commands)
            sent.push_back(r.value);
        EXPECT_EQ(sent, c.sentAtRelease);
        // Holds for each mode: push gives up the capture at the release, a changing press in
        // another mode already during the press, and an unchanged latch at the release.
        EXPECT_EQ(GetCaptureWindow(), nullptr);
    }
}

TEST_F(PushButtons, AReleaseOutsideStillSendsInPushMode)
{
    SimpleButton* b = Make(SimpleButton::kPush);
    Down(110, 105);
    // The capture is what brings the release at (500, 400), far outside the button, back to it.
    EXPECT_EQ(GetCaptureWindow(), b);
    Up(500, 400);
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0].value, 0);
    EXPECT_EQ(b->GetFrameIndex(), 0);
    EXPECT_EQ(b->GetState(), 2);
}

TEST_F(PushButtons, RefusedPressesAndTheirReleasesDoNothing)
{
    // Two ways to refuse a press: the first pass shrinks the click rectangle, the second disables
    // the button. Both must leave pressed at 0, so that the release has nothing to finish.
    for (int disabled = 0; disabled < 2; ++disabled) {
        panel->children.Clear();
        panel->commands.clear();
        SimpleButton* b = Make(SimpleButton::kPush);
        if (disabled)
            b->Enable(0);
        else
            b->SetClickRect(0, 0, 10, 10); // the press at (10, 5) is outside
        Down(110, 105);
        EXPECT_EQ(b->pressed, 0);
        EXPECT_EQ(GetCaptureWindow(), nullptr);
        Up(110, 105);
        EXPECT_TRUE(panel->commands.empty());
        // The refused click leaves the look alone: frame 2 for the disabled button, frame 0 for
        // the other.
        EXPECT_EQ(b->GetFrameIndex(), disabled ? 2 : 0);
    }
}

TEST_F(PushButtons, APressedMemberOfAKeepPressedGroupIgnoresClicks)
{
    // The group's second argument decides whether its pressed member can be clicked off: 1 keeps
    // it pressed, 0 lets a toggle release it.
    for (int32_t value : {1, 0}) {
        panel->children.Clear();
        panel->commands.clear();
        RadioGroup group(2, value);
        ServeStrip("push.bmp", 40, 20, 3);
        auto* a = new SimpleButton(panel.get(), 1, 100, 100, 40, 20, "push.bmp", 3, SimpleButton::kToggle);
        auto* b = new SimpleButton(panel.get(), 2, 200, 100, 40, 20, "push.bmp", 3, SimpleButton::kToggle);
        panel->Show();
        group.Add(a);
        group.Add(b);
        Down(110, 105);
        Up(110, 105);
        EXPECT_EQ(group.GetSelectedIndex(), 0);
        Down(110, 105); // the pressed member again
        Up(110, 105);
        if (value) {
            EXPECT_EQ(a->GetState(), 1);
            EXPECT_EQ(group.GetSelectedIndex(), 0);
            // The second click ended at the top of WMLButtonDown, so only the first sent a
            // command.
            EXPECT_EQ(panel->commands.size(), 1u);
        } else {
            EXPECT_EQ(a->GetState(), 2);
            // Clicking the member off leaves the group with no selection, which it reports as -1;
            // both clicks sent a command.
            EXPECT_EQ(group.GetSelectedIndex(), -1);
            EXPECT_EQ(panel->commands.size(), 2u);
        }
        Down(210, 105); // the other member releases the first
        EXPECT_EQ(a->GetState(), 2);
        EXPECT_EQ(group.GetSelectedIndex(), 1);
        panel->children.Clear(); // members go before the group
    }
}

TEST_F(PushButtons, AutoRepeatSendsAfterTheDelayAtEachIntervalAndAtTheRelease)
{
    SimpleButton* b = Make(SimpleButton::kPush);
    b->SetAutoRepeat(250, 50);
    const int64_t start = clock.NowMilliseconds();
    Down(110, 105);
    // Ticks fall at 250, 300, 350 and 400, the last one due exactly when this run ends.
    RunUntil(start + 400);
    Up(110, 105);
    RunUntil(start + 600); // nothing more after the release
    std::vector<int64_t> times;
    for (const Report& r : panel->commands) {
        EXPECT_EQ(r.value, 0);
        times.push_back(r.time - start);
    }
    // 400 appears twice: once for the tick and once for the command that push mode sends at the
    // release.
    EXPECT_EQ(times, (std::vector<int64_t>{250, 300, 350, 400, 400}));
}

TEST_F(PushButtons, EnableAndStateShowTheirFrames)
{
    SimpleButton* b = Make(SimpleButton::kPush);
    b->Enable(0);
    EXPECT_EQ(b->GetFrameIndex(), 2);
    // GetState goes by the frame, and any frame but 0 reads as pressed, so the disabled look
    // answers 1.
    EXPECT_EQ(b->GetState(), 1);
    // Stores pressed while the button is disabled, so the next check can tell the frame from the
    // state.
    b->SetState(1);
    b->Enable(1);
    EXPECT_EQ(b->GetFrameIndex(), 0); // enabling shows frame 0 whatever the state
    // The state is already 1, but the call still has to bring the frame back from 0 to 1.
    b->SetState(1);
    EXPECT_EQ(b->GetFrameIndex(), 1);
    // An unknown value is stored as it is, while the frame stays on the last look.
    b->SetState(7);
    EXPECT_EQ(b->state, 7);
    EXPECT_EQ(b->GetFrameIndex(), 1);
    // Enabling and setting states from code never reports to the panel; only clicks and timer
    // ticks do.
    EXPECT_TRUE(panel->commands.empty());

    SimpleButton* two = Make(SimpleButton::kPush, 2);
    two->Enable(0);
    EXPECT_EQ(two->GetFrameIndex(), 0); // no disabled look in a 2-frame strip
}

TEST_F(PushButtons, AReloadKeepsTheLookItHad)
{
    // set brings the button to the look under test before the reload; frame is the one that must
    // still show afterwards.
    struct Case {
        const char* name;
        void (*set)(SimpleButton*);
        int32_t frame;
    };
    const Case cases[] = {
        {"released", [](SimpleButton*) {}, 0},
        {"pressed", [](SimpleButton* b) { b->SetState(1); }, 1},
        {"disabled", [](SimpleButton* b) { b->Enable(0); }, 2},
        {"enabled again", [](SimpleButton* b) { b->Enable(0); b->Enable(1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleButton* b = Make(SimpleButton::kToggle);
        c.set(b);
        // Dropping the strip and loading it links the frames afresh, and LinkFrames has to put the
        // earlier look back.
        b->unloadMemObjects();
        b->loadMemObjects();
        EXPECT_EQ(b->GetFrameIndex(), c.frame);
        b->loadMemObjects(); // a second load with the strip still held
        EXPECT_EQ(b->GetFrameIndex(), c.frame);
    }
}

TEST_F(PushButtons, AButtonDisabledBeforeItsFramesLoadShowsItsDisabledLook)
{
    // The strip with 3 frames has a disabled look to show; the one with 2 has none and stays on
    // frame 0.
    for (const int32_t frames : {3, 2}) {
        SCOPED_TRACE(frames);
        ServeStrip("push.bmp", 40, 20, frames);
        auto* b = new SimpleButton(panel.get(), 7, 100, 100, 40, 20, "push.bmp", frames, SimpleButton::kPush);
        b->Enable(0); // as a screen disables a button while building it
        b->Show();
        b->loadMemObjects();
        // LinkFrames picks this frame from the enabled flag, which is how the earlier Enable(0)
        // takes effect.
        EXPECT_EQ(b->GetFrameIndex(), frames >= 3 ? 2 : 0);
        b->Enable(1);
        EXPECT_EQ(b->GetFrameIndex(), 0);
    }
}

TEST_F(PushButtons, DrawsTheFrameOfItsState)
{
    SimpleButton* b = Make(SimpleButton::kPush);
    Down(110, 105);
    b->DrawBody(b->GetClippingImage());
    // The button covers columns 100 to 139 and rows 100 to 119, so these are its first and last
    // pixels, and column 140 is the first one outside.
    EXPECT_EQ(TestLayer::Pixel16(layer.screen, 100, 100), 2); // frame 1 holds the value 2
    EXPECT_EQ(TestLayer::Pixel16(layer.screen, 139, 119), 2);
    EXPECT_EQ(TestLayer::Pixel16(layer.screen, 140, 100), 0);
}

TEST_F(PushButtons, RolloverLightsUnderThePointerAndPlaysItsHoverSound)
{
    // Four frames are needed, because the highlight is frame 3.
    ServeStrip("roll.bmp", 40, 20, 4);
    auto* b = new RolloverButton(panel.get(), 9, 100, 100, 40, 20, "roll.bmp", 4, SimpleButton::kPush);
    panel->Show();
    b->SetHoverSound("hover.wav");
    Move(110, 105);
    EXPECT_EQ(b->GetFrameIndex(), 3);
    EXPECT_EQ(sounds.restarts, 1);
    Down(110, 105);
    EXPECT_EQ(b->GetFrameIndex(), 1);
    Up(110, 105);
    // The release shows frame 0 although the pointer is still over the button; the highlight
    // returns only when the pointer enters again.
    EXPECT_EQ(b->GetFrameIndex(), 0);
    ASSERT_EQ(panel->commands.size(), 1u);
    Move(300, 300);
    EXPECT_EQ(b->GetFrameIndex(), 0);
    Move(110, 105);
    EXPECT_EQ(b->GetFrameIndex(), 3);
    Move(300, 300);
    EXPECT_EQ(b->GetFrameIndex(), 0);
    b->Enable(0);
    Move(110, 105);
    EXPECT_EQ(b->GetFrameIndex(), 2); // a disabled button keeps its disabled look
}
