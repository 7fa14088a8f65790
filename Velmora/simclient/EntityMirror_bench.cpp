// The entity mirror's frame costs: draining the engine's reports of 500 platforms, and the frame
// update of 500 and 2,000 platforms with collision tests.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntityUpdate.h"

namespace {

// n platforms on a grid 200 m apart, moving, every tenth touching its neighbour.
void Populate(MirrorFeed& feed, int n)
{
    std::string out;
    for (int i = 1; i <= n; ++i) {
        const int x = 10000 + (i % 50) * 200, y = 10000 + (i / 50) * 200;
        feed.Line("23 id=" + std::to_string(i) + " side=" + std::to_string(i % 3), out, nullptr);
        feed.Line("25 id=" + std::to_string(i) + " t=0 x=" + std::to_string(x) + " y=" + std::to_string(y) +
                      " z=0 speed=6 heading=" + std::to_string(i % 360),
                  out, nullptr);
    }
    for (int i = 10; i < n; i += 10)
        feed.world.touching.insert({FindEntity(i)->sceneObject, FindEntity(i + 1)->sceneObject});
}

void BM_PumpEngineMessages(benchmark::State& state)
{
    MirrorFeed feed;
    Populate(feed, 500);
    MsgQ* from = FromEngineQueue();
    std::vector<std::vector<uint8_t>> records;
    for (int i = 1; i <= 500; ++i) {
        std::vector<uint8_t> r;
        EngineRecordFromText("25 id=" + std::to_string(i) + " t=1 x=12000 y=12000 z=0 speed=8 heading=45", r, nullptr);
        records.push_back(r);
        EngineRecordFromText("27 id=" + std::to_string(i) + " t=1 vx=4 vy=4", r, nullptr);
        records.push_back(r);
    }
    size_t next = 0;
    int64_t n = 0;
    for (auto _ : state) {
        // What the engine reports of 500 platforms at compression 16 in one frame: a queue full.
        for (int k = 0; k < kFromSimEngineSlots - 1; ++k) {
            uint8_t* slot = from->ReserveWrite();
            std::memcpy(slot, records[next].data(), records[next].size());
            from->CommitWrite();
            next = (next + 1) % records.size();
        }
        PumpEngineMessages();
        n += kFromSimEngineSlots - 1;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_PumpEngineMessages);

void BM_UpdateAllEntities(benchmark::State& state)
{
    MirrorFeed feed;
    Populate(feed, static_cast<int>(state.range(0)));
    for (auto _ : state)
        feed.Advance(0.05);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateAllEntities)->Arg(500)->Arg(2000);

} // namespace
