// Millisecond clock: (counter now - start) x 1000 / frequency, without 64-bit overflow.
#include "Utils/HiResClock.h"

#include <atomic>

#include "platform/Clock.h"

namespace {
// Written when the clock starts, read by any thread afterwards; the frequency is published last.
std::atomic<int64_t> g_start{0};
std::atomic<int64_t> g_frequency{0};
} // namespace

bool InitHiResClock(int64_t start)
{
    g_frequency.store(0, std::memory_order_release);
    g_start.store(0, std::memory_order_relaxed);
    const platform::Clock& clock = platform::CurrentClock();
    const int64_t frequency = clock.CounterFrequency();
    if (frequency <= 0)
        return false;
    if (start == 0)
        start = clock.CounterNow();
    g_start.store(start, std::memory_order_relaxed);
    g_frequency.store(frequency, std::memory_order_release);
    return true;
}

int64_t GetHiResMilliseconds()
{
    const int64_t frequency = g_frequency.load(std::memory_order_acquire);
    if (frequency <= 0)
        return 0;
    const int64_t ticks = platform::CurrentClock().CounterNow() - g_start.load(std::memory_order_relaxed);
    // Whole seconds and the remainder apart: ticks x 1000 would overflow after months at 1 GHz.
    return (ticks / frequency) * 1000 + (ticks % frequency) * 1000 / frequency;
}

int64_t HiResClockStart() { return g_start.load(std::memory_order_relaxed); }
