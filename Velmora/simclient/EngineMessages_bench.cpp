// Messages to the engine per second: builders into the queue, and the overflow list flushed
// while another thread drains the queue as the engine does.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/FakeEngineQueues.h"
#include "Velmora/simclient/ScenarioMessages.h"

namespace {

struct Link {
    Link()
    {
        ConnectEngine();
        SetSimulationRunning(true);
    }
    ~Link()
    {
        DisconnectEngine();
        SetSimulationRunning(false);
    }
    void DrainHere()
    {
        while (to.PeekRead())
            to.ReleaseRead();
    }
    MsgQ to{kToSimEngineSlots, 128, kToSimEngineMsgQName};
    MsgQ from{8, 128, kFromSimEngineMsgQName};
    FakeEngineQueues fake{&to, &from};
};

// One builder of each size class, the queue emptied whenever it is nearly full.
void BM_BuildersIntoTheQueue(benchmark::State& state)
{
    Link link;
    MsgAddOrderLayout order{};
    int64_t n = 0;
    for (auto _ : state) {
        QueueMotionCommand(5, 1.0, 2.0, 3, 4.0, false);
        SendCollision(5, 6, 1.0, false);
        sendAddOrderMsg(order, false, false);
        n += 3;
        if (n % 24 == 0)
            link.DrainHere();
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_BuildersIntoTheQueue);

// Bursts larger than the queue: most messages wait on the list and are flushed as the
// reader thread makes room.
void BM_OverflowWithADrainingReader(benchmark::State& state)
{
    Link link;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> read{0};
    std::thread reader([&] {
        while (!stop.load(std::memory_order_acquire)) {
            if (link.to.PeekRead()) {
                link.to.ReleaseRead();
                read.fetch_add(1, std::memory_order_relaxed);
            } else {
                std::this_thread::yield();
            }
        }
    });
    const int burst = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i)
            QueueMotionCommand(5, 1.0, 2.0, 3, 4.0, false);
        while (FlushEngineOverflow())
            std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    reader.join();
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_OverflowWithADrainingReader)->Arg(256)->UseRealTime();

} // namespace
