// Scheduling and running a million events through the event tree, as the main loop runs them.
#include <benchmark/benchmark.h>

#include "engine/core/ScheduledEvent.h"
#include "platform/Rand15.h"

namespace {

class CountingEvent final : public ScheduledEvent {
public:
    CountingEvent(EventTree& tree, double time, int64_t& runs) : ScheduledEvent(tree, 1, time), m_runs(runs) {}
    void Execute() override
    {
        ++m_runs;
        delete this;
    }

private:
    int64_t& m_runs;
};

// A periodic event that runs a fixed number of times, like a motion step.
class RepeatingEvent final : public ScheduledEvent {
public:
    RepeatingEvent(EventTree& tree, double time, double period, int left, int64_t& runs)
        : ScheduledEvent(tree, 1, time), m_period(period), m_left(left), m_runs(runs)
    {
    }
    void Execute() override
    {
        ++m_runs;
        if (--m_left <= 0) {
            delete this;
            return;
        }
        SetTime(Time() + m_period);
        Reschedule();
    }

private:
    double m_period;
    int m_left;
    int64_t& m_runs;
};

void RunAll(EventTree& tree)
{
    while (ScheduledEvent* e = tree.Earliest())
        e->Execute();
}

void BM_ScheduleAndRunOneMillionEvents(benchmark::State& state)
{
    constexpr int kEvents = 1000000;
    int64_t runs = 0;
    for (auto _ : state) {
        EventTree tree;
        platform::Rand15 rng(7);
        for (int i = 0; i < kEvents; ++i)
            new CountingEvent(tree, 1.0 + (rng.Next() * 32768 + rng.Next()) * 1e-6, runs);
        RunAll(tree);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScheduleAndRunOneMillionEvents)->Unit(benchmark::kMillisecond);

// A thousand periodic events, each run a thousand times: a million runs with rescheduling.
void BM_ThousandPeriodicEventsRunAThousandTimes(benchmark::State& state)
{
    int64_t runs = 0;
    for (auto _ : state) {
        EventTree tree;
        platform::Rand15 rng(11);
        for (int i = 0; i < 1000; ++i)
            new RepeatingEvent(tree, 1.0 + rng.Next() * 1e-4, 0.5 + rng.Next() * 1e-5, 1000, runs);
        RunAll(tree);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThousandPeriodicEventsRunAThousandTimes)->Unit(benchmark::kMillisecond);

} // namespace
