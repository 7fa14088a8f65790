// A multiplayer window's timers on the scheduler's manual clock: one timer an id, the data it
// carries, and nothing firing once taken or stopped.
#include <gtest/gtest.h>

#include <vector>

#include "Pravel/TestScreen.h"
#include "Velmora/frontend/MPWindowTimers.h"

namespace {

class TimedWindow : public BaseWindow {
public:
    explicit TimedWindow(BaseWindow* parentWindow) : BaseWindow(parentWindow, "timed", 0, 0, 10, 10, 0), timers(this, "Test") {}
    void WMTimer(TimerEvent*, uintptr_t userData) override
    {
        const int32_t id = static_cast<int32_t>(userData);
        fired.push_back(id);
        if (id == 2)
            taken.push_back(timers.Take(id)); // as the windows' handlers take their timers
    }
    MPWindowTimers timers;
    std::vector<int32_t> fired;
    std::vector<std::vector<uint8_t>> taken;
};

using MPWindowTimersTest = TestScreen;

TEST_F(MPWindowTimersTest, OneTimerAnIdCarryingItsData)
{
    auto* w = new TimedWindow(root);
    EXPECT_TRUE(w->timers.Start(1, 500));
    EXPECT_TRUE(w->timers.Start(2, 100, {7, 8}));
    EXPECT_FALSE(w->timers.Start(2, 100, {9})) << "a second start of a running id";
    Advance(100);
    EXPECT_EQ(w->fired, std::vector<int32_t>{2});
    ASSERT_EQ(w->taken.size(), 1u);
    EXPECT_EQ(w->taken[0], (std::vector<uint8_t>{7, 8})) << "the first start's data";
    EXPECT_FALSE(w->timers.Running(2));
    Advance(400);
    EXPECT_EQ(w->fired, (std::vector<int32_t>{2, 1}));
    Advance(500);
    EXPECT_EQ(w->fired, (std::vector<int32_t>{2, 1, 1})) << "a kept timer repeats";
    EXPECT_TRUE(w->timers.Take(3).empty());
    w->timers.StopAll();
    EXPECT_FALSE(w->timers.Running(1));
    Advance(1000);
    EXPECT_EQ(w->fired.size(), 3u);
    EXPECT_TRUE(w->timers.Start(2, 100)) << "free again once taken";
    delete w; // its timers go with it
    Advance(200);
}

} // namespace
