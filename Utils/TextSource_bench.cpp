// Reading a long text in memory token by token: the cost per token must not grow with the text.
#include "Utils/TextSource.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_ScanMemoryText(benchmark::State& state)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "12 ";
    for (auto _ : state) {
        const char* cursor = text.c_str();
        int value = 0;
        int64_t tokens = 0;
        while (TextSourceScan(nullptr, &cursor, "%d", &value) == 1)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanMemoryText)->Arg(1000)->Arg(100000);

} // namespace
