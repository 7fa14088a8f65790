// The save (into a memory stream) and the restore of a thousand platforms after a minute of
// sailing, each beside one memcpy of the same byte count into a buffer of that size: the
// counters "save/memcpy" and "restore/memcpy" are the ratio of the two processor times' minimums
// over the iterations (the least disturbed on a loaded machine), "bytes" the stream's length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/core/WorldSave.h"
#include "platform/Rand15.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Processor time, not wall time: on a shared machine the wall clock counts the other programs'
// turns as well.
struct Clock {
    using time_point = std::clock_t;
    static time_point now() { return std::clock(); }
};

double SecondsSince(Clock::time_point start)
{
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// An engine with the database, the sea and the clock it runs on.
struct BenchEngine {
    BenchEngine()
    {
        ship = db.AddFrigate("Kestrel");
        sub = db.AddSubmarine("Varg");
        sea.ground = [](double, double) { return -3000.0; };
        Send(MakeIni(0));
        Send(MakeTimeManagerMsg(&clock));
        Send(db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &sea;
        Send(world);
        engine.RunUntil(0.0, Hook());
    }
    std::function<void(int64_t)> Hook()
    {
        return [this](int64_t ms) {
            MsgQ& out = *engine.FromEngineQueue();
            while (out.PeekRead())
                out.ReleaseRead();
            clock.AddTime(static_cast<double>(ms) * 0.001 * 32);
        };
    }
    template <typename Msg>
    void Send(const Msg& m)
    {
        while (!WriteEngineMsg(*engine.ToEngineQueue(), m))
            engine.RunUntil(clock.GameTime(), Hook(), 1);
    }

    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock{32};
    SimEngine engine;
    int16_t ship = -1, sub = -1;
};

// The thousand platforms' world, saved once after its minute.
const std::vector<uint8_t>& ThousandPlatformsSaved()
{
    static const std::vector<uint8_t> bytes = [] {
        BenchEngine e;
        platform::Rand15 rng(3);
        for (int i = 0; i < 1000; ++i) {
            e.Send(BenchFleetPlatform(i, e.ship, e.sub, rng));
            MsgActivatePlatform a{};
            a.header.id = i + 1;
            e.Send(a);
            e.engine.RunUntil(0.0, e.Hook());
        }
        e.Send(MsgStartSim{});
        e.engine.RunUntil(60.0, e.Hook(), 100000000);
        return WorldSave::SaveBytes(e.engine, 0);
    }();
    return bytes;
}

// The seconds of one memcpy of n bytes into a buffer of that size.
double MemcpySeconds(const std::vector<uint8_t>& from)
{
    std::vector<uint8_t> to(from.size());
    const Clock::time_point start = Clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    return SecondsSince(start);
}

// A memory stream over a buffer written before, as the memcpy's is: the save's own cost, not the
// kernel's first touch of fresh pages.
class BufferStream final : public SaveStreamInterface {
public:
    explicit BufferStream(size_t size) : bytes(size, 1) {}
    int32_t Read(void*, uint32_t) override { return 0; }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        if (n > bytes.size() - used)
            return 0;
        std::memcpy(bytes.data() + used, buffer, n);
        used += n;
        return 1;
    }
    std::vector<uint8_t> bytes;
    size_t used = 0;
};

void BM_ThousandPlatformsSave(benchmark::State& state)
{
    const std::vector<uint8_t>& saved = ThousandPlatformsSaved();
    BenchEngine e;
    MemorySaveStream in(saved);
    if (!WorldSave::Restore(e.engine, in, 0).Ok()) {
        state.SkipWithError("the saved world does not restore");
        return;
    }
    BufferStream out(saved.size());
    double save = 1e9, copy = 1e9;
    for (auto _ : state) {
        out.used = 0;
        const Clock::time_point start = Clock::now();
        const bool ok = WorldSave::Save(e.engine, out, 0);
        const double s = SecondsSince(start);
        if (!ok || out.used != saved.size()) {
            state.SkipWithError("the save is not the stream restored");
            return;
        }
        save = std::min(save, s);
        copy = std::min(copy, MemcpySeconds(out.bytes));
        state.SetIterationTime(s);
    }
    state.counters["bytes"] = static_cast<double>(saved.size());
    state.counters["save/memcpy"] = save / copy;
    state.counters["memcpy ms"] = copy * 1000;
}
BENCHMARK(BM_ThousandPlatformsSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_ThousandPlatformsRestore(benchmark::State& state)
{
    const std::vector<uint8_t>& saved = ThousandPlatformsSaved();
    BenchEngine e;
    double restore = 1e9, copy = 1e9;
    for (auto _ : state) {
        MemorySaveStream in(saved);
        const Clock::time_point start = Clock::now();
        const bool ok = WorldSave::Restore(e.engine, in, 0).Ok();
        const double s = SecondsSince(start);
        if (!ok) {
            state.SkipWithError("the saved world does not restore");
            return;
        }
        restore = std::min(restore, s);
        copy = std::min(copy, MemcpySeconds(saved));
        state.SetIterationTime(s);
    }
    state.counters["bytes"] = static_cast<double>(saved.size());
    state.counters["restore/memcpy"] = restore / copy;
    state.counters["memcpy ms"] = copy * 1000;
}
BENCHMARK(BM_ThousandPlatformsRestore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
