// One waterfall pass that adds one 512-cell row to a 541 x 189 waterfall (W = 512, H = 157),
// against moving the same W x H 16-bit picture with memmove in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "stations/testhost/NoStationHandlers.h"
#include "stations/Ulvane/BroadbandSonar.h"
#include "stations/Ulvane/UlvaneFakes.h"
#include "stations/Ulvane/WaterfallWindow.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

namespace {
WidgetDefinition g_benchWidgets[1] = {};
const StationConstants g_benchStation = {g_benchWidgets, 0, nullptr, 0, 9040, "ulvane", "ulvane.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_benchStation; }

namespace {

constexpr int32_t kBenchW = 512, kBenchH = 157;

void WaterfallPass(benchmark::State& state)
{
    UlvaneFakeOwnShip own;
    UlvaneFakeSweep sweep(kBenchH + 1, kBenchW);
    BroadbandSonar model;
    model.own = &own;
    model.AddSweep(&sweep.reply, 30.0, 2);
    WaterfallWindow window(nullptr, "waterfall", 0, 0, kBenchW + WaterfallWindow::kLeft + 4, kBenchH + WaterfallWindow::kTop + 2,
                           TestServices::Get().Layer());
    window.SetModel(&model);
    GxImage3* screen = TestServices::Get().Screen();
    std::vector<uint8_t> bins(kBenchW, 0);
    for (int32_t j = 0; j < kBenchW; j += 3)
        bins[static_cast<size_t>(j)] = static_cast<uint8_t>(20 + j % 70);
    double t = 0;
    for (int32_t i = 0; i < kBenchH; ++i)
        sweep.PushBins(++t, 10, 180, bins);
    window.DrawWindow(screen);
    // The host's row (one copy) is inside the loop, as it is in every pass of the game.
    for (auto _ : state) {
        sweep.PushBins(++t, 10, 180, bins);
        window.DrawWindow(screen);
    }
}
BENCHMARK(WaterfallPass);

void MemmovePicture(benchmark::State& state)
{
    std::vector<uint16_t> picture(static_cast<size_t>(kBenchW) * (kBenchH + 1), 0x1234);
    for (auto _ : state) {
        std::memmove(picture.data() + kBenchW, picture.data(), static_cast<size_t>(kBenchW) * kBenchH * 2);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemmovePicture);

} // namespace
