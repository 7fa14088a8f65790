// One million elevation samples across a mission area of a packed database.
#include "Velmora/media/dem/DemCoding.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace {

// A 6 x 6 degree area of rugged 60 x 60 cells, packed in two passes as the generator does.
std::string MakeArea()
{
    // The path is fixed and both benchmarks call this function, so each call builds the file
    // again, outside the timed loop.
    std::string path = (std::filesystem::temp_directory_path() / "dem_bench_area.dem").string();
    auto cell = [](int lat, int lon) {
        std::vector<int16_t> s(3600);
        for (int k = 0; k < 60; ++k)
            for (int j = 0; j < 60; ++j) {
                double y = lat + k / 60.0, x = lon + j / 60.0;
                double wave = 800 * std::sin(y * 3.1) * std::cos(x * 2.3);
                // The wave stays within 800 of -2000 and the last term adds 0 to 16, so the
                // samples fit 16 bits while neighbours still differ by uneven steps.
                s[k * 60 + j] = static_cast<int16_t>(-2000 + wave + (k * j) % 17);
            }
        return s;
    };
    DemHeader h;
    h.frequencies = {};
    std::vector<uint8_t> coded, scratch;
    for (int lat = 50; lat < 56; ++lat)
        for (int lon = 0; lon < 6; ++lon) {
            // The encoder appends to its output, so without this the bytes of earlier cells would
            // be counted again.
            coded.clear();
            std::vector<int16_t> s = cell(lat, lon);
            DeltaEncodeDemCell(s.data(), 60, 60, coded);
            for (uint8_t b : coded)
                ++h.frequencies[b];
        }
    // Packing is switched on only now, because the byte counts of all 36 cells have to be in the
    // header before the file is created.
    h.huffman = 1;
    DemDatabase* db = CreateDemFile(path, h);
    for (int lat = 50; lat < 56; ++lat)
        for (int lon = 0; lon < 6; ++lon)
            WriteDemCell(db, lat + 0.5, lon + 0.5, cell(lat, lon));
    CloseDem(db);
    return path;
}

void ScatteredSamples(benchmark::State& state)
{
    DemDatabasePtr db(OpenDem(MakeArea()));
    for (auto _ : state) {
        double sum = 0;
        // A walk that sweeps the area row by row, as grid sampling does.
        for (int i = 0; i < 1000; ++i)
            for (int j = 0; j < 1000; ++j) {
                double v = 0;
                // The walk ends at 50.001 + 999 * 0.005999 = 55.994, still inside the packed area.
                // One row of it crosses six cells, 21600 samples, which fits in kDemCacheBudget.
                DemElevationAt(db.get(), 50.001 + i * 0.005999, 0.001 + j * 0.005999, &v);
                sum += v;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(ScatteredSamples)->Unit(benchmark::kMillisecond);

void SampleGrid(benchmark::State& state)
{
    DemDatabasePtr db(OpenDem(MakeArea()));
    for (auto _ : state) {
        // The point 53, 3 is the middle of the packed area.
        auto grid = SampleDemGridAt(db.get(), 53, 3, 555.6, 555.6, 1000, 1000, true, nullptr);
        benchmark::DoNotOptimize(grid);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(SampleGrid)->Unit(benchmark::kMillisecond);

} // namespace
