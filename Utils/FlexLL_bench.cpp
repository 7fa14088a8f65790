// Skip list costs on 10,000 keys: insert, find and remove, in a shuffled order.
#include "Utils/FlexLL.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Times insertion, lookup and removal separately on records whose keys are multiples of 3. The
// list stores pointers into the record vector, so that vector must outlive the list and not be
// resized. Reported items are single operations, iterations times the key count.
constexpr int kKeys = 10000;

struct Record {
    int32_t key;
};

std::vector<Record> ShuffledRecords()
{
    std::vector<Record> records(kKeys);
    for (int i = 0; i < kKeys; ++i)
        records[i].key = i * 3;
    // A fixed seed gives each benchmark the same order, keeping runs comparable.
    std::shuffle(records.begin(), records.end(), std::mt19937(1234));
    return records;
}

void FillList(FlexLL& list, std::vector<Record>& records)
{
    for (Record& r : records)
        list.Insert(&r, FlexLLKey(r.key));
}

void BM_FlexLLInsert(benchmark::State& state)
{
    std::vector<Record> records = ShuffledRecords();
    for (auto _ : state) {
        // Construction and destruction fall inside the timed loop, so freeing the nodes counts
        // toward the insert cost.
        FlexLL list;
        FillList(list, records);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_FlexLLInsert);

void BM_FlexLLFind(benchmark::State& state)
{
    std::vector<Record> records = ShuffledRecords();
    FlexLL list;
    FillList(list, records);
    for (auto _ : state)
        for (const Record& r : records)
            benchmark::DoNotOptimize(list.Find(FlexLLKey(r.key)));
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_FlexLLFind);

void BM_FlexLLRemove(benchmark::State& state)
{
    std::vector<Record> records = ShuffledRecords();
    std::vector<Record> removalOrder = records;
    // Another seed makes removal order differ from insertion order; removal goes by key, so copied
    // records serve.
    std::shuffle(removalOrder.begin(), removalOrder.end(), std::mt19937(99));
    for (auto _ : state) {
        // Refilling is kept out of the measurement.
        state.PauseTiming();
        FlexLL list;
        FillList(list, records);
        state.ResumeTiming();
        for (const Record& r : removalOrder)
            benchmark::DoNotOptimize(list.Remove(FlexLLKey(r.key)));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_FlexLLRemove);

} // namespace
