// A widget command through the station host: the sample station answers with 29 widget
// settings (its text shows a number), which the host window carries out, then the finish.
#include <benchmark/benchmark.h>

#include "Pravel/Scheduler.h"
#include "Pravel/ToolkitTesting.h"
#include "Velmora/command/DLLHostWindow.h"
#include "stations/sample/SampleStation.h"

static void WidgetSettingRoundTrip(benchmark::State& state)
{
    TestLayer layer;
    StartToolkitOn(layer);
    InitScheduler();
    {
        BaseWindow top(nullptr, "bench", 0, 0, 800, 600, 0);
        const std::string folder = std::string(VELMORA_BINARY_DIR) + "/lib";
        StationWindow station(&top, folder.c_str(), "SampleStation.DLL", 0, 0, 800, 550, 1, nullptr, true);
        if (!station.Bound()) {
            state.SkipWithError("SampleStation did not load");
        } else {
            for (auto _ : state)
                benchmark::DoNotOptimize(station.handleCommand(kSampleBurst, 0));
            state.SetItemsProcessed(state.iterations());
        }
    }
    ShutdownScheduler();
    ShutdownWidgetLibrary();
}
BENCHMARK(WidgetSettingRoundTrip);
