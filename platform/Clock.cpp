// Steady-clock backend of the process clock.
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};
} // namespace

int64_t SystemClock::NowMilliseconds() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemClock::CounterNow() const
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

Clock& CurrentClock()
{
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_systemClock;
}

void SetCurrentClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

void SleepMilliseconds(int64_t ms)
{
    // Under a manual clock a sleep is time passing, never a real wait.
    if (auto* manual = dynamic_cast<ManualClock*>(&CurrentClock()); manual && ms > 0) {
        manual->Advance(ms);
        return;
    }
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
