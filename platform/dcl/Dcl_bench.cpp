// Implode and explode throughput on a megabyte of text-like data.
#include "platform/dcl/Dcl.h"
#include "platform/Rand15.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Measures ImplodeBuffer and ExplodeBuffer separately on identical input, a word mix built from a
// fixed seed. Building the input, and packing it for the explode run, happens before the timed
// loop.
std::vector<uint8_t> Sample()
{
    static const char* words[] = {"contact ", "bearing ", "range ", "depth ", "speed ", "course\n"};
    platform::Rand15 r(5);
    std::string s;
    // Whole words are appended, so the result can pass 1048576 bytes by up to 7.
    while (s.size() < (1u << 20))
        s += words[r.Next() % 6];
    return std::vector<uint8_t>(s.begin(), s.end());
}

void BM_Implode(benchmark::State& state)
{
    auto data = Sample();
    std::vector<uint8_t> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ImplodeBuffer(data.data(), data.size(), out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Explode(benchmark::State& state)
{
    auto data = Sample();
    std::vector<uint8_t> packed, out;
    platform::ImplodeBuffer(data.data(), data.size(), packed);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::ExplodeBuffer(packed.data(), packed.size(), out));
    // Counts unpacked bytes, as BM_Implode does, so the two rates compare.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

} // namespace

BENCHMARK(BM_Implode);
BENCHMARK(BM_Explode);
