// What the sea surface and the sea floor cost beyond the data they move: a frame of the sea
// (update, refinement, buffer fill) against filling as many vertices from precomputed heights,
// and a full sea-floor rebuild against asking the terrain for the same points alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SeaFloor.h"
#include "Velmora/world3d/SeaSurface.h"
#include "Velmora/world3d/WorldMath.h"

namespace {

CameraPose BenchCamera(double x) { return {x, 1000, 30, 0, -30, 0, std::trunc(x / 2000) * 2000, 0}; }

void BM_SeaSurfaceFrame(benchmark::State& state)
{
    RecordingRenderer r;
    r.buffers = true;
    Environment environment;
    SeaSurface sea(nullptr, &r, &environment);
    sea.SetWaterAnimation(6);
    double t = 0;
    for (auto _ : state) {
        sea.SetWaveTime(t += 0.05);
        sea.UpdateAndDraw(BenchCamera(1000));
    }
    state.counters["vertices"] = sea.VertexCount();
}
BENCHMARK(BM_SeaSurfaceFrame);

void BM_FillFromPrecomputedHeights(benchmark::State& state)
{
    const size_t n = 6000; // about a frame of the sea above
    std::vector<float> heights(n);
    for (size_t i = 0; i < n; ++i)
        heights[i] = static_cast<float>(WaveHeight(static_cast<double>(i) * 37, 11, 0, 6));
    std::vector<GxVertex2UV> out(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            out[i] = {static_cast<float>(i), heights[i], 0, 0, 1, 0, static_cast<float>(i) * 0.001f, 0, 0, 0};
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FillFromPrecomputedHeights);

bool BenchTerrain(double x, double y, bool, double* e, double* i, int32_t* t, double* h)
{
    *e = 40 * std::sin(x * 0.0003) + 30 * std::cos(y * 0.0002) - 20;
    *i = 0, *t = 2, *h = 0;
    return true;
}

void BM_SeaFloorFullRebuild(benchmark::State& state)
{
    RecordingRenderer r;
    Environment environment;
    SeaFloor floor(&r, &environment);
    floor.SetTerrainQuery(BenchTerrain);
    double x = 0;
    for (auto _ : state) {
        x += 4096 * 3; // past one tile: every tile is built again
        floor.Update(BenchCamera(x), 0);
    }
}
BENCHMARK(BM_SeaFloorFullRebuild);

void BM_SeaFloorPointsAlone(benchmark::State& state)
{
    // The points a full rebuild samples: 17 x 17 tiles of 5 x 5 or 3 x 3, their centres and the
    // lighting's second sample of each land, beach and floor vertex.
    double sum = 0;
    for (auto _ : state) {
        for (int32_t tile = 0; tile < 289; ++tile)
            for (int32_t k = 0; k < 25 * 2 + 1; ++k) {
                double e, i, h;
                int32_t t;
                BenchTerrain(tile * 4096.0 + k * 1024, k * 512.0, true, &e, &i, &t, &h);
                sum += e;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SeaFloorPointsAlone);

} // namespace
