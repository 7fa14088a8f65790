// Draw commands (9) through the test host: one DLLHandleCommand and DLLFinishedCommand each.
#include <benchmark/benchmark.h>

#include "stations/testhost/StationTestHost.h"

// Times one draw command, handled and finished, per iteration. The library is loaded and sent its
// opening commands before the loop, and 12 follows after it, so only drawing into the test host's
// screen image is measured.
static void DrawRoundTrip(benchmark::State& state)
{
    TestStation station;
    if (!station.Load(std::string(VELMORA_BINARY_DIR) + "/lib/SampleStation.so", nullptr)) {
        state.SkipWithError("SampleStation.so did not load");
        return;
    }
    station.Command(10, 0, 0);
    station.Command(15, 0, (550 << 16) | 800);
    const intptr_t screen = reinterpret_cast<intptr_t>(TestServices::Get().Screen());
    for (auto _ : state)
        benchmark::DoNotOptimize(station.Command(9, 0, screen).finished);
    state.SetItemsProcessed(state.iterations());
    station.Command(12, 0, 0);
}
BENCHMARK(DrawRoundTrip);
