// What the effects cost beyond the data they move: a particle creation at the smoke limit (the
// cull that makes room) against one with the list half full, and the update of twenty full
// wakes against writing as many vertices from an array.
#include <benchmark/benchmark.h>

#include <vector>

#include "Velmora/world3d/ParticleSystem.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SmokeTrail.h"
#include "Velmora/world3d/Wake.h"

namespace {

// Keeps the list at `kept` counted particles of long, varied lives, then times one creation.
void SmokeCreation(benchmark::State& state, int32_t kept)
{
    RecordingRenderer r;
    SmokeTrailList trails;
    ParticleSystem ps(&r, &trails, 5);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        while (ps.smokeCount < kept)
            ps.EmitSteam(0, 0, 0, 1, 0, 1, 5 + (i++ % 97), 0);
        state.ResumeTiming();
        ps.EmitSteam(0, 0, 0, 1, 0, 1, 30, 0);
    }
    state.counters["scans"] = ps.lastCullScans;
}
void BM_SmokeCreationAtTheLimit(benchmark::State& state) { SmokeCreation(state, ParticleSystem::kSmokeLimit); }
void BM_SmokeCreationHalfFull(benchmark::State& state) { SmokeCreation(state, ParticleSystem::kSmokeLimit / 2); }
BENCHMARK(BM_SmokeCreationAtTheLimit);
BENCHMARK(BM_SmokeCreationHalfFull);

struct BenchVessel {
    double x, y, z = 0, heading;
    bool nearby = false;
};

void BM_WakeUpdateTwentyWakes(benchmark::State& state)
{
    RecordingRenderer r;
    WakeList list(nullptr);
    std::vector<BenchVessel> vessels(20);
    for (size_t i = 0; i < vessels.size(); ++i) {
        vessels[i] = {1000.0 * i, 500, 0, 10.0 * i, false};
        BenchVessel& v = vessels[i];
        Wake* w = list.CreateWake(&r, &v.x, &v.y, &v.z, &v.heading, 10, 0, &v.nearby, 2, nullptr);
        w->width = 6;
    }
    list.UpdateAll(0, 0, 0.1, 0.1);
    double t = 0.1;
    for (auto _ : state) {
        t += 0.3; // past the far wakes' quarter second, so every vertex moves
        list.UpdateAll(0, 0, t, 0.05);
    }
}
BENCHMARK(BM_WakeUpdateTwentyWakes);

void BM_WakeVerticesFromAnArray(benchmark::State& state)
{
    std::vector<GxColoredVertex> source(20 * 2 * Wake::kVertices), target(source.size());
    std::vector<GxPoint3> spread(source.size(), GxPoint3{0.5f, 0, 0.25f});
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = {static_cast<float>(i), 0, static_cast<float>(i) * 0.5f, 0xFFFFFFFFu, 0, 0, 0};
    for (auto _ : state) {
        for (size_t i = 0; i < source.size(); ++i) {
            target[i] = source[i];
            target[i].x += spread[i].x * 0.3f, target[i].z += spread[i].z * 0.3f;
        }
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_WakeVerticesFromAnArray);

} // namespace
