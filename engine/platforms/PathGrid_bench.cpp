// One route planned to its end round a round island 50 km across, on 200 m cells, from 10 km off
// its shore to 10 km off the opposite shore: time, nodes and the end state.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/platforms/PathGrid.h"
#include "simshared/EngineServices.h"

namespace {

// A conical island on a sloping shelf in a sea 1000 m deep.
class IslandSea final : public SolutionManagerInterface {
public:
    static double Height(double x, double y)
    {
        const double d = std::hypot(x, y);
        if (d <= 25000)
            return 300 * (1 - d / 25000);
        if (d <= 30000)
            return -1000 * (d - 25000) / 5000;
        return -1000;
    }
    bool GetTerrainAt(double x, double y, int, double* e, double* i, int32_t* t, double* h) override
    {
        if (e)
            *e = Height(x, y);
        if (i)
            *i = 0;
        if (t)
            *t = 0;
        if (h)
            *h = 0;
        return true;
    }
    bool GetTerrainAtDefault(double x, double y, double* e, int) override
    {
        if (e)
            *e = Height(x, y);
        return true;
    }
    double GetGroundHeight(double x, double y) override { return Height(x, y); }
    void GetGridBounds(double* x, double* y) override { *x = *y = 1e6; }
};

void BM_PlanRoundIsland(benchmark::State& state)
{
    IslandSea sea;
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
