// Link-set costs with 1,000 links: linking, notifying, and the destruction that tells everyone.
#include "simshared/SimObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kLinks = 1000;

// Does the base's work as well as counting, so on reason 1 the timing includes the base's attempt
// to remove a sender that NotifyLinks has already dropped.
class Counter : public SimObject {
public:
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override
    {
        ++notices;
        SimObject::OnLinkNotify(sender, senderKind, reason);
    }
    long notices = 0;
};

std::vector<std::unique_ptr<Counter>> MakeMembers()
{
    std::vector<std::unique_ptr<Counter>> members;
    for (int i = 0; i < kLinks; ++i)
        members.push_back(std::make_unique<Counter>());
    return members;
}

void BM_SimObjectLink(benchmark::State& state)
{
    auto members = MakeMembers();
    for (auto _ : state) {
        SimObject hub;
        for (auto& m : members)
            hub.Link(m.get());
        // Unlinking is kept out of the timing. It also empties the hub, so the hub's destructor,
        // which runs after timing resumes, has nobody to tell.
        state.PauseTiming();
        for (auto& m : members)
            hub.Unlink(m.get());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_SimObjectLink);

void BM_SimObjectNotify(benchmark::State& state)
{
    auto members = MakeMembers();
    SimObject hub;
    for (auto& m : members)
        hub.Link(m.get());
    // Reason 2 is not kReasonDestroyed, so no link is dropped and each iteration walks the same
    // 1,000 entries.
    for (auto _ : state)
        benchmark::DoNotOptimize(hub.NotifyLinks(2));
    state.SetItemsProcessed(state.iterations() * kLinks);
    for (auto& m : members)
        hub.Unlink(m.get());
}
BENCHMARK(BM_SimObjectNotify);

void BM_SimObjectDestroyLinked(benchmark::State& state)
{
    auto members = MakeMembers();
    for (auto _ : state) {
        state.PauseTiming();
        auto hub = std::make_unique<SimObject>();
        for (auto& m : members)
            hub->Link(m.get());
        state.ResumeTiming();
        // The timed part: the destructor removes the hub from 1,000 members' sets and calls each
        // handler. The members end up without links, ready for the next iteration.
        hub.reset();
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_SimObjectDestroyLinked);

} // namespace
