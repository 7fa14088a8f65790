// One route planned to its end round a round island 50 km across, on 200 m cells, from 10 km off
// its shore to 10 km off the opposite shore: time, nodes and the end state.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/EngineTesting.h"
#include "engine/platforms/PathGrid.h"
#include "simshared/EngineServices.h"

namespace {

// A conical island on a sloping shelf in a sea 1000 m deep.
double IslandHeight(double x, double y)
{
    const double d = std::hypot(x, y);
    if (d <= 25000)
        return 300 * (1 - d / 25000);
    if (d <= 30000)
        return -1000 * (d - 25000) / 5000;
    return -1000;
}

void BM_PlanRoundIsland(benchmark::State& state)
{
    DrawnSea sea;
    sea.ground = IslandHeight;
    int slices = 0;
    for (auto _ : state) {
        PathGrid grid(&sea);
        grid.Plan(-35000, 1000, 35000, -1000, -8, 200);
        slices = 1;
        while (grid.GetState() == PathGrid::kSearching) {
            grid.Search();
            ++slices;
        }
        state.counters["nodes"] = grid.NodeCount();
        state.counters["end_state"] = grid.GetState();
    }
    state.counters["slices"] = slices;
}
BENCHMARK(BM_PlanRoundIsland)->Unit(benchmark::kMillisecond);

} // namespace
