// Scheduling and running a million events through the event queue, as the main loop runs them,
// each workload beside a plain std::priority_queue of (time, sequence) doing the same work.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <queue>
#include <vector>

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

// A million allocations and frees leave the allocator in a state that makes the next million
// faster or slower by a third, depending on what ran before: each run starts from the same state
// (free lists merged, free memory given back), so the order of the benchmarks does not decide.
void ResetAllocator(benchmark::State& state)
{
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}

void RunAll(EventTree& tree)
{
    while (ScheduledEvent* e = tree.Earliest())
        e->Execute();
}

constexpr int kEvents = 1000000;

void ScheduleAndRunOneMillion(int64_t& runs)
{
    EventTree tree;
    platform::Rand15 rng(7);
    for (int i = 0; i < kEvents; ++i)
        new CountingEvent(tree, 1.0 + (rng.Next() * 32768 + rng.Next()) * 1e-6, runs);
    RunAll(tree);
}

// The warm-up that MinWarmUpTime asks for does not run with the library here (1.7): the one timed
// run was the process's first, with every page of the queue and the events still to be touched.
// Each benchmark runs its workload once before timing instead, as a running engine has.
template <typename Workload>
void WarmUp(Workload workload)
{
    int64_t runs = 0;
    workload(runs);
}

void BM_ScheduleAndRunOneMillionEvents(benchmark::State& state)
{
    WarmUp(ScheduleAndRunOneMillion);
    int64_t runs = 0;
    for (auto _ : state) {
        ResetAllocator(state);
        ScheduleAndRunOneMillion(runs);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}

// A thousand periodic events, each run a thousand times: a million runs with rescheduling.
void ThousandPeriodicRunAThousandTimes(int64_t& runs)
{
    EventTree tree;
    platform::Rand15 rng(11);
    for (int i = 0; i < 1000; ++i)
        new RepeatingEvent(tree, 1.0 + rng.Next() * 1e-4, 0.5 + rng.Next() * 1e-5, 1000, runs);
    RunAll(tree);
}

void BM_ThousandPeriodicEventsRunAThousandTimes(benchmark::State& state)
{
    WarmUp(ThousandPeriodicRunAThousandTimes);
    int64_t runs = 0;
    for (auto _ : state)
        ThousandPeriodicRunAThousandTimes(runs);
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}

// The baseline: the same events (allocated, run through a virtual call, freed; as large as the
// engine's, with the same fields) in a binary heap of (time, sequence, event) with the same tie
// rule, and no way to take an event out early.
struct PlainQueue;
class PlainEvent {
public:
    virtual ~PlainEvent() = default;
    virtual void Execute(PlainQueue& q) = 0;

private:
    PlainQueue* m_queue = nullptr;
    int32_t m_type = 1;
    double m_time = 0;
    uint8_t m_active = 1;
    uint32_t m_handle = 0;
    uint64_t m_serial = 0;
};
struct PlainEntry {
    double time;
    uint64_t sequence;
    PlainEvent* event;
    bool operator<(const PlainEntry& o) const
    {
        // priority_queue keeps the largest on top: the one that runs first must compare largest.
        return time > o.time || (time == o.time && sequence < o.sequence);
    }
};
struct PlainQueue {
    std::priority_queue<PlainEntry> heap;
    uint64_t sequence = 0;
    void Push(double t, PlainEvent* e) { heap.push({t, sequence++, e}); }
    void RunAll()
    {
        while (!heap.empty()) {
            PlainEntry top = heap.top();
            heap.pop();
            top.event->Execute(*this);
        }
    }
};

class PlainCounting final : public PlainEvent {
public:
    explicit PlainCounting(int64_t& runs) : m_runs(runs) {}
    void Execute(PlainQueue&) override
    {
        ++m_runs;
        delete this;
    }

private:
    int64_t& m_runs;
};

class PlainRepeating final : public PlainEvent {
public:
    PlainRepeating(double time, double period, int left, int64_t& runs)
        : m_due(time), m_period(period), m_left(left), m_runs(runs)
    {
    }
    void Execute(PlainQueue& q) override
    {
        ++m_runs;
        if (--m_left <= 0) {
            delete this;
            return;
        }
        m_due += m_period;
        q.Push(m_due, this);
    }
    double m_due;

private:
    double m_period;
    int m_left;
    int64_t& m_runs;
};

void StdHeapScheduleAndRunOneMillion(int64_t& runs)
{
    PlainQueue q;
    platform::Rand15 rng(7);
    for (int i = 0; i < kEvents; ++i)
        q.Push(1.0 + (rng.Next() * 32768 + rng.Next()) * 1e-6, new PlainCounting(runs));
    q.RunAll();
}

void BM_StdHeapScheduleAndRunOneMillionEvents(benchmark::State& state)
{
    WarmUp(StdHeapScheduleAndRunOneMillion);
    int64_t runs = 0;
    for (auto _ : state) {
        ResetAllocator(state);
        StdHeapScheduleAndRunOneMillion(runs);
    }
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
static_assert(sizeof(PlainCounting) == sizeof(CountingEvent));

void StdHeapThousandPeriodicRunAThousandTimes(int64_t& runs)
{
    PlainQueue q;
    platform::Rand15 rng(11);
    for (int i = 0; i < 1000; ++i) {
        auto* e = new PlainRepeating(1.0 + rng.Next() * 1e-4, 0.5 + rng.Next() * 1e-5, 1000, runs);
        q.Push(e->m_due, e);
    }
    q.RunAll();
}

void BM_StdHeapThousandPeriodicEventsRunAThousandTimes(benchmark::State& state)
{
    WarmUp(StdHeapThousandPeriodicRunAThousandTimes);
    int64_t runs = 0;
    for (auto _ : state)
        StdHeapThousandPeriodicRunAThousandTimes(runs);
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}

// Each workload next to its baseline, each after a warm-up run of its own, so that neither
// inherits the other's state of the allocator.
BENCHMARK(BM_ScheduleAndRunOneMillionEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdHeapScheduleAndRunOneMillionEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandPeriodicEventsRunAThousandTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdHeapThousandPeriodicEventsRunAThousandTimes)->Unit(benchmark::kMillisecond);

} // namespace
