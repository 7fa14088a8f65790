// Painting one ping of 95 rows of 361 cells into the active display's history, against moving
// 95 x 361 16-bit pixels with memmove in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "stations/Pinnark/ActiveDisplayWindow.h"
#include "stations/Pinnark/ActiveSonar.h"
#include "stations/Pinnark/PinnarkFakes.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

namespace {
// One unused element stands here because C++ has no arrays of length zero.
WidgetDefinition g_benchWidgets[1] = {};
const StationConstants g_benchStation = {g_benchWidgets, 0, nullptr, 0, 9010, "pinnark", "sonar_active.bmp"};
} // namespace
// Defined between the two unnamed namespaces because it needs external linkage to be called from
// other translation units.
const StationConstants& GetStationConstants() { return g_benchStation; }

namespace {

// 361 cells match the plot width of the window below (381 less 10 on each side), so a cell falls
// on one pixel column.
constexpr int32_t kRows = 95, kCells = 361;

void PaintPing(benchmark::State& state)
{
    PinnarkFakeOwnShip own;
    ActiveSonarModel model;
    model.own = &own;
    ActiveDisplayWindow window(nullptr, "Active", 0, 0, 381, 415, TestServices::Get().Layer());
    window.SetModel(&model);
    model.display = &window;
    window.DrawWindow(TestServices::Get().Screen()); // makes the images
    PinnarkFakeChannel channel(kRows, kCells);
    std::vector<std::pair<int32_t, uint8_t>> cells;
    // Levels run 0 to 89 and repeat; with the threshold of 20 below, each row mixes erased and lit
    // cells.
    for (int32_t j = 0; j < kCells; ++j)
        cells.push_back({j, static_cast<uint8_t>(j % 90)});
    // Ranges are spread evenly in metres, from 770 (73152 / 95) up to 73152, about 80000 yards.
    for (int32_t i = 0; i < kRows; ++i)
        channel.Push(i + 1.0, 73152 * (i + 1) / kRows, 20, cells);
    for (auto _ : state) {
        // One iteration is a whole ping of 95 rows. With fresh false and no contact list, the time
        // covers painting without a search for echoes.
        for (const EchoRow& row : channel.rows)
            benchmark::DoNotOptimize(window.PaintRow(row, 0, false, nullptr, kRows));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PaintPing);

void MemmovePing(benchmark::State& state)
{
    // One row more than is moved, so that shifting 95 rows down by one stays inside the buffer.
    // Source and destination overlap, hence memmove.
    std::vector<uint16_t> picture(static_cast<size_t>(kCells) * (kRows + 1), 0x1234);
    for (auto _ : state) {
        std::memmove(picture.data() + kCells, picture.data(), static_cast<size_t>(kCells) * kRows * 2);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemmovePing);

} // namespace
