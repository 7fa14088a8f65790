// One crew pass over 20 tracks of 15 lists of 100 records each, beside a plain loop that computes
// the bearing (atan2) of every record from its own-ship point, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>

#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/Vantrel/VantrelFakes.h"

namespace {

// Times the model's crew pass on a filled TmaWorld and, as a yardstick, a bare atan2 loop over the
// same records. FillTracks builds the world for both before timing starts, and one straight run is
// the target behind all the tracks.
TmaStraightRun g_benchRun(5000, 10000, 90, 10);
EntityIdField g_benchField{};

const int32_t* BenchField(int32_t id)
{
    // Any id gets the same run. The one shared field is overwritten by the next call, so the
    // returned address holds only the latest id.
    g_benchField = {id, &g_benchRun};
    return &g_benchField.id;
}

void FillTracks(TmaWorld& w)
{
    w.clock = 20000;
    // The oldest record lies 99 * 100 = 9900 before the clock, so all of them fall inside this
    // window.
    w.model.window = 14400;
    for (int32_t n = 1; n <= 20; ++n) {
        TmaFakeTrack& t = w.list.Add('S', static_cast<uint8_t>(n), n);
        for (auto& list : t.lists) {
            for (int i = 0; i < 100; ++i) {
                ContactDetection d;
                d.latest = d.first = w.clock - i * 100.0;
                d.ownX = i * 10.0;
                d.ownY = -i * 5.0;
                d.bearing = tma::Bearing({d.ownX, d.ownY}, g_benchRun.At(d.latest));
                d.course = 90;
                list.push_back(d);
            }
        }
    }
    w.settings.crew = true;
    w.settings.skill = 80;
    w.model.host.entityField = &BenchField;
}

void CrewPass(benchmark::State& state)
{
    TmaWorld w;
    FillTracks(w);
    std::vector<_Action> out;
    for (auto _ : state) {
        for (auto& t : w.list.tracks)
            t->solution.time = 0;
        out.clear();
        w.model.CrewPass(out);
        benchmark::DoNotOptimize(w.list.tracks[0]->solution.x);
    }
}
BENCHMARK(CrewPass);

void BearingLoop(benchmark::State& state)
{
    TmaWorld w;
    FillTracks(w);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& t : w.list.tracks)
            for (const auto& list : t->lists)
                for (const ContactDetection& d : list)
                    sum += std::atan2(5000 - d.ownX, 10000 - d.ownY);
        // Keeps the compiler from dropping a sum that nothing else reads.
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BearingLoop);

} // namespace
