// The frame of a running mission: the area and time goals are checked at most once per half
// second of game time, however many frames pass.
#include <gtest/gtest.h>

#include "Utils/HiResClock.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"

namespace {

int g_checks = 0;

TEST(MissionRun, GoalsCheckedAtMostEveryHalfSecond)
{
    platform::ManualClock clock(1);
    platform::ScopedClock scoped(clock);
    ASSERT_TRUE(CreateTimeManager());
    CreateEntityTable();
    GetTimeManager()->Resync();
    SetAreaAndTimeGoalCheck([] { ++g_checks; });
    struct Step {
        int frames;
        int64_t msPerFrame;
        int checksAfter;
    };
    // 0.1 s frames: checks past 0.5 s at 0.6, 1.2 and 1.8 s; then one 5 s frame: one check.
    const Step steps[] = {{20, 100, 3}, {1, 5000, 4}, {50, 5, 4}, {1, 300, 5}};
    for (const Step& s : steps) {
        for (int f = 0; f < s.frames; ++f) {
            clock.Advance(s.msPerFrame);
            UpdateSimulationFrame();
        }
        EXPECT_EQ(g_checks, s.checksAfter) << "at " << GameClockTime();
    }
    EXPECT_NEAR(GetLastGoalCheckTime(), 7.55, 1e-9);
    SetAreaAndTimeGoalCheck(nullptr);
    DestroyEntityTable();
    DestroyTimeManager();
}

} // namespace
