// Map rendering speed: a full render of an 800 x 600 chart beside a plain per-pixel loop over the
// same grid, and a scroll of 40 pixels beside the full render.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "Pravel/GridView.h"
#include "Pravel/MapTesting.h"
#include "Pravel/ToolkitTesting.h"

namespace {

// A mission-area-sized grid (600 x 600 cells over 1111.2 km) of shelf sea, islands and a coast.
TestGrid& AreaGrid()
{
    // The lambda fills the grid once, on the first call; later calls return the same object, so
    // both benchmarks measure the same terrain.
    static TestGrid t = [] {
        TestGrid g(600, 600, 1111.2, 1111.2);
        for (int32_t j = 0; j < 600; ++j)
            for (int32_t i = 0; i < 600; ++i) {
                // The ramp adds up to 149 x 6 = 894 at the east edge. The sum stays between -850
                // and 1444, so the cast to 16 bits cannot overflow.
                const double v = 400 * std::sin(i * 0.031) * std::cos(j * 0.027) + 300 * std::sin((i + j) * 0.011) - 150 + (i > 450 ? (i - 450) * 6 : 0);
                g.at(i, j) = static_cast<int16_t>(v);
            }
        return g;
    }();
    return t;
}

struct BenchWorld {
    TestLayer layer;
    BenchWorld() { StartToolkitOn(layer); }
};

BenchWorld& World()
{
    // Built on first use and never deleted, so no destructor of the layer runs at program exit.
    static BenchWorld* w = new BenchWorld();
    return *w;
}

double Seconds(std::chrono::steady_clock::time_point a) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count(); }

// The plain loop: bilinear elevation, the band by linear search, the palette index.
void PlainLoop(const GridView& v, std::vector<uint8_t>& out)
{
    int32_t n = 0;
    const ColourBand* bands = DefaultColourBands(&n);
    // Grid units per pixel and the grid coordinate of pixel 0, for each axis.
    double cpp = v.ExtentX() / 800, off = v.CentreX() - v.ExtentX() / 2, cppY = v.ExtentY() / 600, offY = v.CentreY() - v.ExtentY() / 2;
    for (int32_t y = 0; y < 600; ++y) {
        const double gy = y * cppY + offY;
        for (int32_t x = 0; x < 800; ++x) {
            const double gx = x * cpp + off;
            double d = 0;
            if (!v.ElevationAt(gx, gy, &d)) {
                out[static_cast<size_t>(y) * 800 + x] = 0;
                continue;
            }
            int32_t b = 0;
            // Band limits may come in either order, hence min and max. The lower limit belongs to
            // the band and the upper does not; an elevation in no band ends with b == n.
            while (b < n && !(std::min(bands[b].first, bands[b].second) <= d && d < std::max(bands[b].first, bands[b].second)))
                ++b;
            out[static_cast<size_t>(y) * 800 + x] = static_cast<uint8_t>(b * 9);
        }
    }
}

void RenderAgainstPlainLoop(benchmark::State& state)
{
    // Called for its effect: the toolkit has to be running on the test layer before the view is
    // built.
    World();
    GridView v(nullptr, 1, 0, 0, 800, 600, AreaGrid().Map(), 0, nullptr, 0);
    v.MoveView(300, 300, 500, 1, 0);
    v.RenderAll();
    std::vector<uint8_t> plain(800 * 600);
    double render = 0, loop = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        v.RenderRect(0, 0, 800, 600);
        render += Seconds(t);
        t = std::chrono::steady_clock::now();
        PlainLoop(v, plain);
        loop += Seconds(t);
        benchmark::DoNotOptimize(plain.data());
    }
    // A ratio of the summed times, so below 1 the view beats the plain loop. The time the library
    // reports per iteration covers both.
    state.counters["render_over_loop"] = render / loop;
}
BENCHMARK(RenderAgainstPlainLoop)->Unit(benchmark::kMillisecond);

void ScrollAgainstFullRender(benchmark::State& state)
{
    World();
    GridView v(nullptr, 1, 0, 0, 800, 600, AreaGrid().Map(), 0, nullptr, 0);
    v.MoveView(300, 300, 500, 1, 0);
    v.RenderAll();
    const double step = 40 * v.ExtentX() / 800;
    double scroll = 0, full = 0;
    int32_t direction = 1;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        // The direction flips after every pass, so the centre swings between its start and one
        // step east and never drifts to the grid's edge.
        v.MoveView(v.CentreX() + direction * step, v.CentreY(), v.RequestedZoom(), 1, 0);
        scroll += Seconds(t);
        direction = -direction;
        t = std::chrono::steady_clock::now();
        v.RenderRect(0, 0, 800, 600);
        full += Seconds(t);
    }
    state.counters["scroll_over_full"] = scroll / full;
}
BENCHMARK(ScrollAgainstFullRender)->Unit(benchmark::kMillisecond);

} // namespace
