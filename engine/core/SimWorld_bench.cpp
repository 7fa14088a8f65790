// A thousand engine-driven ships and submarines manoeuvring for ten simulated minutes at
// compression 32, the game reading every message: the ratio of simulated time to CPU time; and the
// same with the sample doctrines running on every platform ("surfacepatrol" on the ships,
// "SUBpatrol" on the submarines, read from content/doctrine), whose interpreter's share of the
// CPU is found with perf (README); these platforms are armed as the game arms them (its salvo
// limit), though being one side they find no enemy to fire at. The third splits the fleet into
// battle groups of two hostile sides, each group far out of the others' sensor reach, so that
// sensors find enemies, tracks form, are shared and time out and doctrines hear of them; its
// salvo limit stays 0, so no torpedo flies and what it measures is sensing and tracking (armed,
// the groups fire about 480 torpedoes in the ten minutes). Its argument is the fleet's size. A
// data link is a side's, and a mission's task groups are its sides: the groups take the eight
// sides in turn, two coalitions of four allied sides, so a link spans a quarter of the groups.
#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "platform/Rand15.h"

namespace {

enum class Fleet { kOneSide, kDoctrines, kBattleGroups };

// Battle groups of 20: four rows of five 2.5 km apart, the two front rows one side (even), the two
// back rows the other (odd); groups 150 km apart, beyond the 40 km radars' reach, ten groups to a row.
MsgCreatePlatform BattleGroupPlatform(int i, int16_t ship, int16_t sub, platform::Rand15& rng)
{
    MsgCreatePlatform m = BenchFleetPlatform(i, ship, sub, rng);
    const int group = i / 20, member = i % 20;
    m.x = (group % 10) * 150000.0 + (member % 5) * 2500.0;
    m.y = (group / 10) * 150000.0 + (member / 5) * 2500.0;
    m.side = static_cast<uint8_t>(2 * (group % 4) + member / 10);
    return m;
}

void ThousandPlatforms(benchmark::State& state, Fleet fleet, int count)
{
    constexpr double kSimulated = 600.0;
    const bool doctrines = fleet != Fleet::kOneSide;
    double cpuSeconds = 0;
    int64_t messages = 0;
    int64_t contacts = 0;
    int64_t sidePicture = 0;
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
        MsgIni ini = MakeIni(0);
        if (fleet == Fleet::kDoctrines)
            ini.settings.salvoLimit = 8; // the game's default
        send(ini);
        send(MakeTimeManagerMsg(&clock));
        send(db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &sea;
        send(world);
        engine.RunUntil(0.0, hook);
        if (doctrines)
            engine.World().databaseFolder = VELMORA_CONTENT_DIR;
        if (fleet == Fleet::kBattleGroups) {
            MsgAlliances alliances{};
            for (int side = 0; side < 8; ++side)
                alliances.friendlyRows[side] = side % 2 ? 0xAA : 0x55;
            send(alliances);
            engine.RunUntil(0.0, hook);
        }
        platform::Rand15 rng(3);
        for (int i = 0; i < count; ++i) {
            send(fleet == Fleet::kBattleGroups ? BattleGroupPlatform(i, ship, sub, rng)
                                               : BenchFleetPlatform(i, ship, sub, rng));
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
        for (int i = 1; i <= count; ++i)
            if (SimPlatform* p = engine.World().FindPlatform(i))
                contacts += p->targets.Count();
        if (fleet == Fleet::kBattleGroups)
            for (const SideTracks& side : engine.World().sideTracks)
                sidePicture += side.tracks.Count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["simulated/cpu"] = kSimulated * iterations / cpuSeconds;
    state.counters["messages"] = static_cast<double>(messages) / iterations;
    if (fleet == Fleet::kBattleGroups) {
        // CPU microseconds a platform costs per simulated second, and its growth over the
        // smallest fleet run before in this process.
        static std::map<int, double> costByCount;
        const double cost = cpuSeconds * 1e6 / (kSimulated * iterations * count);
        costByCount[count] = cost;
        state.counters["us/platform-s"] = cost;
        // A platform's contacts at the end: what its updates sort and step.
        state.counters["contacts/platform"] = static_cast<double>(contacts) / (iterations * count);
        // A side's common picture at the end: what a submarine diving off the link copies, and
        // steps from then on. It grows with the fleet (eight sides at most), the rest does not.
        state.counters["tracks/side"] = static_cast<double>(sidePicture) / (iterations * 8);
        if (costByCount.begin()->first < count)
            state.counters["cost vs smallest"] = cost / costByCount.begin()->second;
    }
}
void BM_ThousandPlatformsTenMinutes(benchmark::State& state) { ThousandPlatforms(state, Fleet::kOneSide, 1000); }
BENCHMARK(BM_ThousandPlatformsTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ThousandPlatformsTenMinutesWithDoctrine(benchmark::State& state)
{
    ThousandPlatforms(state, Fleet::kDoctrines, 1000);
}
BENCHMARK(BM_ThousandPlatformsTenMinutesWithDoctrine)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ThousandPlatformsTenMinutesWithSensors(benchmark::State& state)
{
    ThousandPlatforms(state, Fleet::kBattleGroups, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ThousandPlatformsTenMinutesWithSensors)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000);

} // namespace
