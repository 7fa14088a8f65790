// Millisecond clock over the process counter, driven by hand-set clocks.
#include "Utils/HiResClock.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {
// A counter at a chosen frequency, set by hand.
class CounterClock final : public platform::Clock {
public:
    CounterClock(int64_t frequency, int64_t now) : frequency(frequency), now(now) {}
    int64_t NowMilliseconds() const override { return 0; }
    int64_t CounterNow() const override { return now; }
    int64_t CounterFrequency() const override { return frequency; }
    int64_t frequency;
    int64_t now;
};
} // namespace

// CurrentClock is consulted again on every reading, so advancing the manual clock by 1500 ms shows
// up without starting again.
TEST(HiResClock, CountsMillisecondsFromTheStart)
{
    platform::ManualClock manual(5000);
    platform::ScopedClock scoped(manual);
    ASSERT_TRUE(InitHiResClock());
    EXPECT_EQ(GetHiResMilliseconds(), 0);
    EXPECT_EQ(HiResClockStart(), manual.CounterNow());
    manual.Advance(1500);
    EXPECT_EQ(GetHiResMilliseconds(), 1500);
}

// 7000000 - 2000000 = 5000000 ticks at 1 MHz, which is 5 whole seconds: 5000 ms.
TEST(HiResClock, AGivenStartCountIsKept)
{
    CounterClock counter(1000000, 7000000);
    platform::ScopedClock scoped(counter);
    ASSERT_TRUE(InitHiResClock(2000000));
    EXPECT_EQ(HiResClockStart(), 2000000);
    EXPECT_EQ(GetHiResMilliseconds(), 5000);
    // 999 ticks past the start are 999 x 1000 / 1000000 = 0 ms.
    counter.now = 2000999; // truncates
    EXPECT_EQ(GetHiResMilliseconds(), 0);
}

// InitHiResClock zeroes the frequency before it can fail, so a start made by an earlier test does
// not linger.
TEST(HiResClock, NoCounterMeansNoClock)
{
    CounterClock none(0, 12345);
    platform::ScopedClock scoped(none);
    EXPECT_FALSE(InitHiResClock());
    EXPECT_EQ(GetHiResMilliseconds(), 0) << "never a division by zero";
}

TEST(HiResClock, LongRunsAtHighFrequencyDoNotOverflow)
{
    // A nanosecond counter after about 290 years of ticks: ticks x 1000 would not fit 64 bits.
    const int64_t frequency = 1000000000;
    // Divided by the frequency this leaves a remainder of 550844693 ticks, so both terms of the
    // split sum count: the remainder adds 550 ms.
    const int64_t ticks = (int64_t(1) << 62) + 123456789;
    CounterClock counter(frequency, 1);
    platform::ScopedClock scoped(counter);
    ASSERT_TRUE(InitHiResClock(1));
    counter.now = 1 + ticks;
    // The 128-bit product holds ticks x 1000 whole, so one truncating division gives the exact
    // value to match.
    const int64_t expected = static_cast<int64_t>(static_cast<__int128>(ticks) * 1000 / frequency);
    EXPECT_EQ(GetHiResMilliseconds(), expected);
}
