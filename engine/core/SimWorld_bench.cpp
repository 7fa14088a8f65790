// A thousand engine-driven ships and submarines manoeuvring for ten simulated minutes at
// compression 32, the game reading every message: the ratio of simulated time to CPU time; and the
// same with the sample doctrines running on every platform ("surfacepatrol" on the ships,
// "SUBpatrol" on the submarines, read from content/doctrine), whose interpreter's share of the
// CPU is found with perf (README).
#include <benchmark/benchmark.h>

#include <ctime>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "platform/Rand15.h"

namespace {

enum class Fleet { kOneSide, kDoctrines };

void ThousandPlatforms(benchmark::State& state, Fleet fleet, int count)
{
    constexpr double kSimulated = 600.0;
    const bool doctrines = fleet != Fleet::kOneSide;
    double cpuSeconds = 0;
    int64_t messages = 0;
    for (auto _ : state) {
        GameDatabaseBuilder db;
        const int16_t ship = db.AddFrigate("Kestrel");
        const int16_t sub = db.AddSubmarine("Varg");
        DrawnSea sea;
        sea.ground = [](double, double) { return -3000.0; };
        FakeTimeManager clock(32);
        SimEngine engine;
        MsgQ& in = *engine.ToEngineQueue();
        MsgQ& out = *engine.FromEngineQueue();
        auto hook = [&](int64_t ms) {
            while (out.PeekRead()) {
                ++messages;
                out.ReleaseRead();
            }
            clock.AddTime(static_cast<double>(ms) * 0.001 * 32);
        };
        auto send = [&](const auto& m) {
            while (!WriteEngineMsg(in, m))
                engine.RunUntil(clock.GameTime(), hook, 1);
        };
        send(MakeIni(0));
        send(MakeTimeManagerMsg(&clock));
        send(db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &sea;
        send(world);
        engine.RunUntil(0.0, hook);
        if (doctrines)
            engine.World().databaseFolder = VELMORA_CONTENT_DIR;
        platform::Rand15 rng(3);
        for (int i = 0; i < count; ++i) {
            send(BenchFleetPlatform(i, ship, sub, rng));
            MsgActivatePlatform a{};
            a.header.id = i + 1;
            send(a);
            engine.RunUntil(0.0, hook);
            if (doctrines)
                if (SimPlatform* p = engine.World().FindPlatform(i + 1))
                    p->SetPendingDoctrine(i % 2 ? "surfacepatrol" : "SUBpatrol");
        }
        send(MsgStartSim{});
        const std::clock_t start = std::clock();
        for (double t = 0; t < kSimulated; t += 120) {
            engine.RunUntil(t, hook, 100000000);
            // New orders every two minutes, as doctrines give them.
            for (int i = 1; i <= count; ++i)
                if (SimPlatform* p = engine.World().FindPlatform(i)) {
                    DoctrineOrderCourse(*p, nullptr, rng.Next() % 360);
                    DoctrineOrderSpeed(*p, nullptr, 5 + rng.Next() % 15);
                    if (i % 2 == 0)
                        DoctrineOrderAltitude(*p, nullptr, -30.0 - rng.Next() % 150);
                }
        }
        engine.RunUntil(kSimulated, hook, 100000000);
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["simulated/cpu"] = kSimulated * iterations / cpuSeconds;
    state.counters["messages"] = static_cast<double>(messages) / iterations;
}
void BM_ThousandPlatformsTenMinutes(benchmark::State& state) { ThousandPlatforms(state, Fleet::kOneSide, 1000); }
BENCHMARK(BM_ThousandPlatformsTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ThousandPlatformsTenMinutesWithDoctrine(benchmark::State& state)
{
    ThousandPlatforms(state, Fleet::kDoctrines, 1000);
}
BENCHMARK(BM_ThousandPlatformsTenMinutesWithDoctrine)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
