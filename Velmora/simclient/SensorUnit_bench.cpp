// One detection pass of a passive unit over 500 platforms, beside a plain loop that computes the
// same ranges and bearings over a flat array of positions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/simclient/TimedEvent.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

constexpr int kPlatforms = 500;

struct PassWorld {
    PassWorld()
    {
        channel.totalTime = 1.0;
        SetTimedEventChannel(&channel);
        record.mastLink = -1;
        record.kind = 7;
        record.sweepInterval = 5;
        const int32_t ranges[6] = {0, 4000, 8000, 12000, 16000, 20000};
        const int16_t values[6] = {100, 90, 70, 45, 20, 0};
        for (int i = 0; i < 6; ++i) {
            record.curveRanges[i] = ranges[i];
            record.curveValues[i] = values[i];
        }
        record.bandTop = 0;
        record.bandBottom = -1000;
        record.flags = 0x2001;
        record.idLetter = 'S';
        record.trackerCount = 4;
        record.beamWidth = 3;
        record.secondBeam = 3;
        for (auto& s : object.sensors)
            s = -1;
        object.sensors[0] = 0;
        for (auto& g : object.signatures)
            g = 100;
        for (int i = 0; i < kPlatforms; ++i) {
            auto e = std::make_unique<EntityMirror>();
            e->id = i + 1;
            e->object = &object;
            // A grid 1.5 km apart around the own ship: about half within the curve's range.
            const double x = (i % 25 - 12) * 1500.0, y = (i / 25 - 10) * 1500.0;
            e->motion->SetPosition(1.0, x, y, -50);
            positions.push_back({x, y, -50});
            entities.push_back(std::move(e));
        }
        SensorWorld& w = GetSensorWorld();
        w = SensorWorld{};
        w.forEachEntity = [this](const std::function<void(EntityMirror&)>& visit) {
            for (auto& e : entities)
                visit(*e);
        };
        w.findEntity = [this](int32_t id) { return id >= 1 && id <= kPlatforms ? entities[static_cast<size_t>(id - 1)].get() : nullptr; };
        w.gameTime = [] { return 1.0; };
        w.sensorRecord = [this](int32_t i) { return i == 0 ? &record : nullptr; };
        w.contacts = &contacts;
        w.ownId = 1;
        unit = std::make_unique<SensorUnit>(entities.front().get(), 0);
    }
    ~PassWorld()
    {
        unit.reset();
        DeleteAllTimedEvents();
        SetTimedEventChannel(nullptr);
        GetSensorWorld() = SensorWorld{};
    }
    struct Position {
        double x, y, z;
    };
    // As in the game, the contacts know the mount as a passive array: its detections fold into
    // one sample per 120 s window instead of a new sample each pass.
    static ContactWorld PassiveContactWorld()
    {
        ContactWorld w;
        w.sensor = [](int32_t mount, int32_t, double, ContactSensorInfo& out) {
            out.letter = 'S';
            out.kind = 7;
            return mount == 0;
        };
        return w;
    }
    ClockChannel channel;
    SensorRecord record{};
    ObjectRecord object{};
    ContactManager contacts{PassiveContactWorld()};
    std::vector<std::unique_ptr<EntityMirror>> entities;
    std::vector<Position> positions;
    std::unique_ptr<SensorUnit> unit;
};

void BM_PassiveDetectionPass(benchmark::State& state)
{
    PassWorld world;
    double t = 1.0;
    for (auto _ : state) {
        world.unit->DetectionPass(t);
        t += 5.0;
    }
    state.counters["contacts"] = static_cast<double>(world.unit->Contacts.size());
}
BENCHMARK(BM_PassiveDetectionPass);

void BM_PlainRangesAndBearings(benchmark::State& state)
{
    PassWorld world;
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : world.positions) {
            const double r = Range3D(p.x, p.y, p.z + 30);
            if (r < 20000)
                sum += BearingTo(p.x, p.y) + r;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainRangesAndBearings);

// The two above taken turn about, each turn timed: on a loaded machine the medians of the turns
// give a steadier ratio than two benchmarks run one after the other.
void BM_PassOverPlainLoop(benchmark::State& state)
{
    PassWorld world;
    double t = 1.0;
    std::vector<double> pass, loop;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        world.unit->DetectionPass(t);
        t += 5.0;
        auto middle = std::chrono::steady_clock::now();
        double sum = 0;
        for (const auto& p : world.positions) {
            const double r = Range3D(p.x, p.y, p.z + 30);
            if (r < 20000)
                sum += BearingTo(p.x, p.y) + r;
        }
        benchmark::DoNotOptimize(sum);
        auto end = std::chrono::steady_clock::now();
        pass.push_back(std::chrono::duration<double, std::nano>(middle - start).count());
        loop.push_back(std::chrono::duration<double, std::nano>(end - middle).count());
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double p = median(pass), l = median(loop);
    state.counters["pass ns"] = p;
    state.counters["loop ns"] = l;
    state.counters["ratio"] = l > 0 ? p / l : 0.0;
}
BENCHMARK(BM_PassOverPlainLoop);

} // namespace

namespace {

// What the pass spends placing the platforms alone (each pass at a new time, as in the game).
void BM_PlatformStates(benchmark::State& state)
{
    PassWorld world;
    double t = 1.0;
    for (auto _ : state) {
        double sum = 0;
        for (auto& e : world.entities)
            sum += e->StateAt(t).x;
        t += 5.0;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlatformStates);

} // namespace
