// The one monotonic millisecond clock of the process, replaceable by a manual clock in tests.
#pragma once
#include <atomic>
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowMilliseconds() const = 0;
    // A high-resolution counter and its ticks per second, as the hi-res clock reads them.
    virtual int64_t CounterNow() const = 0;
    virtual int64_t CounterFrequency() const = 0;
};

// Monotonic time since an arbitrary start (std::chrono::steady_clock).
class SystemClock final : public Clock {
public:
    int64_t NowMilliseconds() const override;
    int64_t CounterNow() const override;
    int64_t CounterFrequency() const override { return 1000000000; }
};

// A clock that only moves when told; safe to read from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t startMs = 0) : m_ms(startMs) {}
    int64_t NowMilliseconds() const override { return m_ms.load(std::memory_order_acquire); }
    int64_t CounterNow() const override { return NowMilliseconds() * 1000; }
    int64_t CounterFrequency() const override { return 1000000; }
    void Set(int64_t ms) { m_ms.store(ms, std::memory_order_release); }
    void Advance(int64_t ms) { m_ms.fetch_add(ms, std::memory_order_acq_rel); }

private:
    std::atomic<int64_t> m_ms;
};

// The process clock: the system clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (nullptr restores the system clock). The caller keeps it alive while installed.
void SetCurrentClock(Clock* clock);
inline int64_t Milliseconds() { return CurrentClock().NowMilliseconds(); }

// Installs a clock for the lifetime of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { SetCurrentClock(&clock); }
    ~ScopedClock() { SetCurrentClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// Sleep of the calling thread; 0 yields. Under a manual clock it advances that clock instead.
void SleepMilliseconds(int64_t ms);

} // namespace platform
