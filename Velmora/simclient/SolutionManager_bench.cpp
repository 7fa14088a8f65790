// Terrain queries per second beside a plain bilinear lookup in a flat array of the same samples.
#include <benchmark/benchmark.h>

#include <vector>

#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/simclient/FractalDetail.h"
#include "Velmora/simclient/SolutionManager.h"

namespace {

// Times SolutionManager's terrain queries against two hand-written lookups over one synthetic grid
// of 600 x 600 samples. Area builds the grid, hands it to the manager and keeps a flat copy for
// the plain lookups, so both sides read the same heights. Each benchmark makes its own Area before
// the timed loop, walks the sequence of Coordinate, adds the results into a sum and reports its
// iterations as items.
struct Area {
    Area()
    {
        auto g = CreateDemGrid(600, 600);
        g->widthExtent = g->heightExtent = 1111.2;
        for (size_t k = 0; k < g->samples.size(); ++k)
            g->samples[k] = static_cast<int16_t>(-(static_cast<int>(k * 7919 % 4000)));
        // The copy must come before the move in the next line, which leaves g empty.
        flat = g->samples;
        sm.SetGrids(std::move(g), nullptr, {}, nullptr);
        sm.SetCellSize(1024);
        PrepareFractalDetail(1, 0.1f);
    }
    SolutionManager sm{"no-world"};
    std::vector<int16_t> flat;
};

// Points spread over the area, the same sequence for every benchmark.
double Coordinate(int64_t i, int axis) { return static_cast<double>((i * (axis ? 48271 : 69621)) % 1100000); }

// The plain lookup: bilinear in the flat array, nothing else.
double FlatAt(const std::vector<int16_t>& flat, double x, double y)
{
    // 600 samples have 599 gaps over 1111200 m, about 1855 m each.
    const double f = 599.0 / 1111200.0;
    const double c = x * f, r = 599 - y * f;
    const int ci = static_cast<int>(c), ri = static_cast<int>(r);
    const double fx = c - ci, fy = r - ri;
    const int16_t* s = flat.data() + ri * 600 + ci;
    return (s[0] * (1 - fx) + s[1] * fx) * (1 - fy) + (s[600] * (1 - fx) + s[601] * fx) * fy;
}

void BM_FlatBilinear(benchmark::State& state)
{
    Area a;
    int64_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += FlatAt(a.flat, Coordinate(i, 0), Coordinate(i, 1));
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_FlatBilinear);

// The ground triangle over four plain lookups: the baseline of the ground height.
void BM_FlatGroundTriangle(benchmark::State& state)
{
    Area a;
    // Must equal the cell size Area sets, or this baseline covers other triangles than
    // BM_GetGroundHeight.
    const double s = 1024;
    int64_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        const double x = Coordinate(i, 0), y = Coordinate(i, 1);
        // Truncation rounds down because no coordinate is negative: x = 69621 lies in cell 67, so
        // ci = 68608.
        const double ci = static_cast<int64_t>(x / s) * s, cj = static_cast<int64_t>(y / s) * s;
        const double h00 = FlatAt(a.flat, ci, cj), h01 = FlatAt(a.flat, ci, cj + s);
        const double h10 = FlatAt(a.flat, ci + s, cj), h11 = FlatAt(a.flat, ci + s, cj + s);
        const double fx = (x - ci) / s, fy = (y - cj) / s;
        // At i = 1, fx = 0.989 and fy = 0.140 add up to more than 1, so the triangle at h11 is
        // used. On the diagonal both forms agree.
        sum += fx + fy <= 1 ? h00 + (h10 - h00) * fx + (h01 - h00) * fy
                            : h11 + (h01 - h11) * (1 - fx) + (h10 - h11) * (1 - fy);
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_FlatGroundTriangle);

void BM_GetTerrainAtWithDetail(benchmark::State& state)
{
    Area a;
    int64_t i = 0;
    double sum = 0, e = 0;
    for (auto _ : state) {
        // Coordinates stay below 1100000 m, inside the 1111200 m grid.
        a.sm.GetTerrainAtDefault(Coordinate(i, 0), Coordinate(i, 1), &e, 1);
        sum += e;
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_GetTerrainAtWithDetail);

void BM_GetGroundHeight(benchmark::State& state)
{
    Area a;
    int64_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += a.sm.GetGroundHeight(Coordinate(i, 0), Coordinate(i, 1));
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_GetGroundHeight);

} // namespace
