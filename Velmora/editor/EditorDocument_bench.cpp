// Opening and writing a mission of 2,000 platforms in the editor beside the game's own reader
// and writer on the same text: the editor builds map objects and resolves their partners on
// top of the reading, and writes through the same block writers.
#include <benchmark/benchmark.h>

#include <string>

#include "Velmora/editor/EditorDocument.h"
#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/missions/ScenarioWriter.h"

namespace {

// Builds the text in memory, so no file access enters the timings. Hull ids run from 1 to 2000 and
// match the names, "Ship 1" to "Ship 2000".
std::string BigMission()
{
    std::string text = "VERSION 2\nLATLONG 57 5\n";
    for (int i = 1; i <= 2000; ++i) {
        // For i = 3 this gives alliance 0, x position 1030 and a waypoint at x 2030; only ship 1
        // is driveable.
        text += "ENTITY 130 SURFENTITY\nHULLID " + std::to_string(i) + "\nALLIANCE " + std::to_string(i % 3) + "\nPOS " +
                std::to_string(1000 + i * 10) + " 5000 0\nSPEED 10\nDRIVEABLE " + (i == 1 ? "1" : "0") + "\nUNIQUENAME \"Ship " + std::to_string(i) +
                "\"\nTACTIC PIMWAYPOINTS\nWAYPOINT " + std::to_string(2000 + i * 10) + " 6000 0 10\n";
        // Each ship names the one before it as leader, so the formation is a single chain 2,000
        // deep, and a leader's block always precedes its follower's.
        if (i > 1)
            text += "FORMATIONLEADERHULLID " + std::to_string(i - 1) + "\n";
        text += "END\n\n";
    }
    return text;
}

void BM_ReaderLoad(benchmark::State& state)
{
    const std::string text = BigMission();
    for (auto _ : state) {
        // Constructed inside the loop, so each pass also times building and destroying the
        // document.
        ScenarioDocument d;
        d.LoadFromMemory(text.data(), text.size(), "big.mu", false, false);
        benchmark::DoNotOptimize(d.objects.size());
    }
}
BENCHMARK(BM_ReaderLoad)->Unit(benchmark::kMillisecond);

void BM_EditorLoad(benchmark::State& state)
{
    const std::string text = BigMission();
    // One document serves every pass, unlike BM_ReaderLoad, so from the second pass on the load
    // runs on a document already loaded.
    EditorDocument d(nullptr, EditorServices{});
    for (auto _ : state) {
        d.LoadFromMemory(text.data(), text.size(), "big.mu", false, false);
        benchmark::DoNotOptimize(d.objects.Count());
    }
}
BENCHMARK(BM_EditorLoad)->Unit(benchmark::kMillisecond);

void BM_ReaderWrite(benchmark::State& state)
{
    const std::string text = BigMission();
    ScenarioDocument d;
    // Loading before the loop keeps parsing out of the measured time.
    d.LoadFromMemory(text.data(), text.size(), "big.mu", false, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScenarioWriter::Write(d).size());
}
BENCHMARK(BM_ReaderWrite)->Unit(benchmark::kMillisecond);

void BM_EditorWrite(benchmark::State& state)
{
    const std::string text = BigMission();
    EditorDocument d(nullptr, EditorServices{});
    d.LoadFromMemory(text.data(), text.size(), "big.mu", false, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.BuildMissionText().size());
}
BENCHMARK(BM_EditorWrite)->Unit(benchmark::kMillisecond);

} // namespace
