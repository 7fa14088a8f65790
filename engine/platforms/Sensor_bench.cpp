// The detection pass over N engine platforms (about 3.3 sensors each of mixed kinds, spread over
// 200 x 200 km so that most pairs fail the range box, over a drawn sea floor with hills), beside a
// plain loop over the same sensor-target pairs that only computes their distance. Both report
// "pairs", the sensor-target pairs per iteration; their times per pair give the pass's cost as a
// ratio of the plain loop's. The passes timed follow a first one that made the tracks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/SimPlatform.h"
#include "platform/Rand15.h"

namespace {

struct SensorField {
    explicit SensorField(int n)
    {
        const int16_t radar = db.AddSensor("Radar", Sensor::kRadar, 40000, 4);
        const int16_t sonar = db.AddSensor("Sonar", Sensor::kPassiveSonar, 20000, 6);
        const int16_t lookout = db.AddSensor("Lookout", Sensor::kVisual, 15000, 10);
        const int16_t pinger = db.AddSensor("Pinger", Sensor::kActiveSonar, 10000, 8);
        const int16_t three = db.AddFrigate("Three");
        const int16_t four = db.AddFrigate("Four");
        const int16_t sets[2][4] = {{radar, sonar, lookout, -1}, {radar, sonar, lookout, pinger}};
        for (int k = 0; k < 2; ++k) {
            ObjectRecord& o = *db.ObjectOf(k ? four : three);
            std::fill(std::begin(o.sensors), std::end(o.sensors), int16_t(-1));
            std::copy(std::begin(sets[k]), std::end(sets[k]), o.sensors);
        }
        // Rolling hills that break the surface here and there.
        sea.ground = [](double x, double y) { return -200.0 + 250.0 * std::sin(x * 0.0003) * std::cos(y * 0.0002); };
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(0));
        WriteEngineMsg(q, MakeTimeManagerMsg(&clock));
        WriteEngineMsg(q, db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &sea;
        WriteEngineMsg(q, world);
        DispatchToEngineMessages(engine);
        engine.World().oceanEnvironment = &ocean;
        platform::Rand15 rng(11);
        for (int i = 0; i < n; ++i) {
            MsgCreatePlatform m{};
            m.header.id = i + 1;
            m.entityIndex = i % 3 == 0 ? four : three; // 3.33 sensors a platform
            m.flags = kCreateSimulated;
            m.side = static_cast<uint8_t>(i % 3);
            m.x = (rng.Next() % 20000) * 10.0;
            m.y = (rng.Next() % 20000) * 10.0;
            m.heading = static_cast<uint16_t>(rng.Next() % 360);
            m.launchTimeOrGuide = -1;
            Send(m);
            MsgActivatePlatform a{};
            a.header.id = i + 1;
            Send(a);
        }
        DispatchToEngineMessages(engine);
        Drain();
        SimWorld& w = engine.World();
        for (int i = 0; i < n; ++i) {
            SimPlatform* p = w.FindPlatform(i + 1);
            if (!p)
                continue;
            platforms.push_back(p);
            p->sensors.Rewind();
            while (Sensor* s = p->sensors.Next()) {
                s->on = 1;
                sensors.push_back(s);
            }
        }
        pairs = static_cast<int64_t>(sensors.size()) * (static_cast<int64_t>(platforms.size()) - 1);
    }
    template <typename Msg> void Send(const Msg& m)
    {
        while (!WriteEngineMsg(*engine.ToEngineQueue(), m))
            DispatchToEngineMessages(engine);
        Drain();
    }
    void Drain() { run.Drain(); }

    GameDatabaseBuilder db;
    FakeTimeManager clock;
    DrawnSea sea;
    FakeOcean ocean;
    SimEngine engine;
    EngineClockRun run{engine, clock};
    std::vector<SimPlatform*> platforms;
    std::vector<Sensor*> sensors;
    int64_t pairs = 0;
};

void BM_DetectionPass(benchmark::State& state)
{
    SensorField field(static_cast<int>(state.range(0)));
    // The first pass makes every track; the timed passes hold them, as a running world does.
    for (Sensor* s : field.sensors)
        s->Sweep();
    field.Drain();
    for (auto _ : state) {
        for (Sensor* s : field.sensors)
            s->Sweep();
        field.Drain();
    }
    state.counters["pairs"] = static_cast<double>(field.pairs);
}
BENCHMARK(BM_DetectionPass)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_DistanceLoop(benchmark::State& state)
{
    SensorField field(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (Sensor* s : field.sensors)
            for (SimPlatform* t : field.platforms) {
                if (t == s->platform)
                    continue;
                MotionState m;
                t->GetState(m);
                sum += std::hypot(m.x - s->position[0], m.y - s->position[1]);
            }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["pairs"] = static_cast<double>(field.pairs);
}
BENCHMARK(BM_DistanceLoop)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
