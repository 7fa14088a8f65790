// Report-only timings: many small coloured draws in one frame on the off-screen device, and rays
// against a model of about 5,000 triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/graphics/J3dModel.h"

namespace {

// Each iteration is a frame of 10,000 draws, so a draw's share is the reported time divided by
// 10,000. The device and projection are set up before the loop and stay out of the timing.
void SmallDraws(benchmark::State& state)
{
    GxRendererD3D8 r;
    r.BuildModeList(true);
    r.SetViewport(0, 0, 320, 240);
    if (r.CreateDevice(nullptr, nullptr) != platform::gl::D3D_OK) {
        state.SkipWithError("no device");
        return;
    }
    r.SetPerspective(0.8f, 320.0f / 240.0f, 1, 1000);
    const GxColoredVertex v[3] = {{-1, -1, 50, 0xFFFF0000, 0, 0, 0}, {1, -1, 50, 0xFF00FF00, 0, 0, 0}, {0, 1, 50, 0xFF0000FF, 0, 0, 0}};
    const uint16_t i[3] = {0, 2, 1};
    for (auto _ : state) {
        r.BeginScene();
        r.Clear(3);
        for (int k = 0; k < 10000; ++k)
            r.DrawColoredMesh(v, 3, i, 3, 0, 0);
        r.EndScene();
    }
}
BENCHMARK(SmallDraws)->Unit(benchmark::kMillisecond);

// Loader hands out these bytes whatever name it is asked for, so Rays fills them before it makes
// its model.
std::vector<uint8_t> g_model;
bool Loader(const char*, std::vector<uint8_t>& image)
{
    image = g_model;
    return true;
}

void Rays(benchmark::State& state)
{
    // One node: a 50 x 50 grid of squares (5,000 triangles).
    J3dData d;
    constexpr int n = 50;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            d.vertices.push_back({static_cast<float>(x), static_cast<float>(y), std::sin(x * 0.3f) * 2, 0, 0, -1, 0, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // b is the vertex one row above a, 51 further on. The first square has a = 0 and b =
            // 51, giving triangles 0, 51, 1 and 1, 51, 52. The highest index is 2600; 16 bits hold
            // the indices for n up to 255.
            const uint16_t a = static_cast<uint16_t>(y * (n + 1) + x), b = static_cast<uint16_t>(a + n + 1);
            for (uint16_t k : {a, b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1)})
                d.indices.push_back(k);
        }
    J3dNode node{};
    node.nextSibling = node.link2 = node.link3 = node.firstChild = node.material = -1;
    node.vertexCount = static_cast<int32_t>(d.vertices.size());
    node.triangleCount = static_cast<int32_t>(d.indices.size() / 3);
    d.nodes.push_back(node);
    d.triangleTextures.assign(d.indices.size() / 3, -1);
    g_model = WriteJ3d(d);
    SetModelLoader(Loader);
    // Declared before m, which keeps its address in reach: locals are destroyed in reverse order,
    // so r outlives m.
    GxRendererD3D8 r; // no device needed for rays
    J3dModel m("grid", &r);
    float points[1][3];
    for (auto _ : state)
        for (int k = 0; k < 1000; ++k) {
            // Each ray starts over the middle of a square: k = 123 gives column 23, row 2, so x =
            // 23.5 and y = 2.5. The 1,000 rays cover rows 0 to 19.
            const float origin[3] = {static_cast<float>(k % n) + 0.5f, static_cast<float>(k / n % n) + 0.5f, -10}, direction[3] = {0, 0, 1};
            int32_t count = 0;
            benchmark::DoNotOptimize(m.IntersectSegment(origin, direction, &count, points, 1, true));
        }
}
BENCHMARK(Rays)->Unit(benchmark::kMillisecond);

} // namespace
