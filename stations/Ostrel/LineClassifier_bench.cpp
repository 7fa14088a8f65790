// LineClassifier::Rebuild over 300 profiles of five tonals against 20 lines at the cursor,
// against a plain loop doing the same tolerance tests over flat arrays in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "stations/Ostrel/NarrowbandSonar.h"
#include "stations/Ostrel/OstrelFakes.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"

namespace {
WidgetDefinition g_benchWidgets[1] = {};
const StationConstants g_benchStation = {g_benchWidgets, 0, nullptr, 0, 9050, "ostrel", "NarrowBand.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_benchStation; }

namespace {

constexpr int32_t kBenchProfiles = 300, kBenchLines = 20;

// Tonals spread over the bands by a fixed generator; every tenth profile explains the first five
// lines, so the examination runs on before it stops.
struct ClassifierBench {
    OstrelFakeDatabase db;
    std::vector<int32_t> lines;
    ClassifierBench()
    {
        SonarRandom r;
        for (int32_t i = 0; i < kBenchLines; ++i)
            lines.push_back(40 + i * 97);
        const int32_t country = db.AddCountry("Ostria");
        for (int32_t p = 0; p < kBenchProfiles; ++p) {
            std::vector<int16_t> tonals;
            for (int32_t k = 0; k < 5; ++k)
                tonals.push_back(static_cast<int16_t>(p % 10 == 0 ? lines[static_cast<size_t>(k)] : 30 + r.Next() % 1970));
            db.AddProfile(tonals, {{1, 0, db.AddClass("Brenn", country)}});
        }
    }
};

void ClassifierRebuild(benchmark::State& state)
{
    ClassifierBench bench;
    LineClassifier classifier;
    classifier.SetDatabase(&bench.db);
    for (auto _ : state) {
        benchmark::DoNotOptimize(classifier.Rebuild(bench.lines, true));
    }
}
BENCHMARK(ClassifierRebuild);

// The same tests over a flat array of tonals, counting the qualifying profiles.
void FlatToleranceLoop(benchmark::State& state)
{
    ClassifierBench bench;
    std::vector<int16_t> flat;
    for (const ProfileRecord& p : bench.db.profiles)
        flat.insert(flat.end(), p.thresholds, p.thresholds + 5);
    for (auto _ : state) {
        {
            int32_t qualifying = 0;
            for (int32_t p = 0; p < kBenchProfiles; ++p) {
                const int16_t* tonals = flat.data() + p * 5;
                bool taken[5] = {};
                bool explained = true;
                for (int32_t line : bench.lines) {
                    bool found = false;
                    for (int i = 0; i < 5 && !found; ++i)
                        if (!taken[i] && tonals[i] > 0 && ToneMatches(tonals[i], line))
                            taken[i] = found = true;
                    if (!found) {
                        explained = false;
                        break;
                    }
                }
                qualifying += explained;
            }
            benchmark::DoNotOptimize(qualifying);
        }
    }
}
BENCHMARK(FlatToleranceLoop);

} // namespace
