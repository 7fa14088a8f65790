// The credits screen's roll on the manual clock: it ends the program when its time is up, at a
// click, at Space or Enter, and never once the screen is unloaded.
#include <gtest/gtest.h>

#include "Pravel/TestScreen.h"
#include "Velmora/frontend/CreditsScreen.h"

namespace {

class CreditsScreenTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        SetDefaultFont(TestFont());
        ends = 0;
        screen = new CreditsScreen(root, 800, 600);
        root->AddOverlay(screen); // the root deletes it
        screen->endProgram = [] { ++ends; };
    }
    CreditsScreen* screen = nullptr;
    static inline int ends = 0;
};

TEST_F(CreditsScreenTest, TheRollEndsTheProgramOnceWhenItsTimeIsUp)
{
    const int32_t timers = TimerEventCount();
    screen->loadMemObjects();
    EXPECT_EQ(TimerEventCount(), timers + 1);
    Advance(CreditsScreen::kRollMs - 100);
    EXPECT_EQ(ends, 0);
    Advance(200);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(TimerEventCount(), timers);
    Advance(5000);
    EXPECT_EQ(ends, 1);
}

TEST_F(CreditsScreenTest, UnloadingTheScreenStopsTheRollsTimer)
{
    const int32_t timers = TimerEventCount();
    screen->loadMemObjects();
    Advance(30000);
    screen->unloadMemObjects();
    EXPECT_EQ(TimerEventCount(), timers);
    // The screen lives on unloaded (as when the main window goes first): its roll must not end
    // the program from there.
    Advance(CreditsScreen::kRollMs + 5000);
    EXPECT_EQ(ends, 0);
    // Loaded again, the roll starts over and runs its whole time.
    screen->loadMemObjects();
    Advance(CreditsScreen::kRollMs - 100);
    EXPECT_EQ(ends, 0);
    Advance(200);
    EXPECT_EQ(ends, 1);
}

TEST_F(CreditsScreenTest, AClickSpaceOrEnterEndItAndOtherKeysDoNot)
{
    const int32_t otherKeys[] = {27, 'a', 'A', 9, 8, '0', 10};
    // -1: a click on the roll.
    for (const int32_t ender : {int32_t{' '}, int32_t{13}, int32_t{-1}}) {
        SCOPED_TRACE(ender);
        ends = 0;
        auto* credits = new CreditsScreen(root, 800, 600);
        root->AddOverlay(credits);
        credits->endProgram = [] { ++ends; };
        credits->loadMemObjects();
        for (const int32_t code : otherKeys)
            EXPECT_EQ(credits->WMChar(code, 0), 0) << code;
        Advance(1000);
        EXPECT_EQ(ends, 0);
        if (ender < 0)
            credits->WMLButtonDown(400, 300);
        else
            EXPECT_EQ(credits->WMChar(ender, 0), 1);
        EXPECT_EQ(ends, 1);
        // Ended, the roll is stopped and a second ending does nothing.
        Advance(CreditsScreen::kRollMs);
        credits->WMLButtonDown(400, 300);
        EXPECT_EQ(ends, 1);
        credits->unloadMemObjects();
    }
}

} // namespace
