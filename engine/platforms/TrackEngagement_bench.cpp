// Salvo planning: Track::Evaluate over 50 tracks, each with 20 registered platforms of 2 mounts
// and 4 magazine entries, firing refused (the platforms are not yet known to the game), beside a
// plain loop over the same (track, platform, entry) triples that computes range and value only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/TrackEngagement.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/NavMath.h"

namespace {

// Both benchmarks share one world, built by the first of them to ask for it and outside the timed
// loops. SalvoWorld registers each engager with each track, so Evaluate has every pairing to plan
// over. BM_SalvoPlanning times that planning, and BM_PlainTriples walks the same pairings with
// bare arithmetic as a floor to compare with. Triples counts the work of one pass, so both report
// the time for one triple and can be set side by side.
constexpr int kTracks = 50, kEngagers = 20;

struct SalvoWorld {
    SalvoWorld()
    {
        const int16_t heavy = db.AddTorpedo("Heavy"), light = db.AddTorpedo("Light");
        const int16_t ship = db.AddFrigate("Engager");
        ObjectRecord* o = db.ObjectOf(ship);
        // Cleared first, so that the two launchers added below are the only ones the engager
        // carries.
        for (auto& slot : o->launchers)
            slot = -1;
        for (int m = 0; m < 2; ++m) {
            LauncherRecord l{};
            l.storeCount = 4;
            l.arcHalfWidth = 180;
            l.rateOfFire = 4;
            l.maxGuidedInFlight = 8;
            l.rows = 1;
            l.columns = 4;
            for (auto& e : l.weaponEntities)
                e = -1;
            l.weaponEntities[0] = heavy;
            l.weaponEntities[1] = light;
            l.stockCounts[0] = l.stockCounts[1] = 8;
            o->launchers[m] = db.AddLauncher(l);
        }
        o->fuelCapacity = 0;
        const int16_t target = db.AddFrigate("Target");
        StartEngineWith(engine, db);
        int32_t id = 0;
        for (int i = 0; i < kEngagers; ++i) {
            SimPlatform* p = SimPlatform::Create(engine, ship, ++id, false);
            // Engagers stand 300 m apart along y = 0 and targets 200 m apart along y = 8000, so
            // each pair is at least 8000 m apart and the plain loop never divides by a zero range.
            p->Motion()->InitMotion(i * 300.0, 0, 0, 0, 0, 0);
            engagers.push_back(p);
        }
        for (int i = 0; i < kTracks; ++i) {
            SimPlatform* p = SimPlatform::Create(engine, target, ++id, false);
            p->Motion()->InitMotion(i * 200.0, 8000, 0, 90, 0, 0);
            targets.push_back(p);
            auto* t = new Track(p, -10.0);
            tracks.emplace_back(t);
            for (SimPlatform* e : engagers)
                t->RegisterEngagement(*e, 1, 0, -1);
        }
    }
    GameDatabaseBuilder db;
    SimEngine engine;
    std::vector<SimPlatform*> engagers, targets;
    std::vector<std::unique_ptr<Track>> tracks;
};

SalvoWorld& World()
{
    // Never deleted, so no engine teardown runs when the program exits.
    static SalvoWorld* w = new SalvoWorld;
    return *w;
}

int64_t Triples(SalvoWorld& w)
{
    int64_t n = 0;
    for (SimPlatform* e : w.engagers)
        for (auto& m : e->mounts)
            n += static_cast<int64_t>(m->entries.size());
    // Counts the entries the mounts really hold: 4 on each of 2 mounts for 20 engagers is 160, and
    // 50 tracks make 8000.
    return n * kTracks;
}

void BM_SalvoPlanning(benchmark::State& state)
{
    SalvoWorld& w = World();
    std::vector<EngagementCandidate> candidates;
    for (auto _ : state) {
        for (auto& t : w.tracks) {
            // Clearing keeps the capacity, so after the first passes the vector's growth is no
            // longer part of the time.
            candidates.clear();
            t->Evaluate(candidates, 0);
            benchmark::DoNotOptimize(candidates.data());
        }
    }
    // Inverted, the rate reads as seconds per triple: 8000 triples over 1000 iterations in one
    // second show as 125 ns.
    state.counters["triples"] = benchmark::Counter(static_cast<double>(Triples(w) * state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SalvoPlanning);

void BM_PlainTriples(benchmark::State& state)
{
    SalvoWorld& w = World();
    double sum = 0;
    for (auto _ : state) {
        for (auto& t : w.tracks) {
            MotionState ts;
            t->GetState(ts);
            for (SimPlatform* e : w.engagers) {
                MotionState es;
                e->GetState(es);
                const double range = Range2D(ts.x - es.x, ts.y - es.y);
                for (auto& m : e->mounts)
                    for (const MagazineEntry& entry : m->entries) {
                        const ObjectRecord& W = *entry.weaponRecord;
                        const double c = t->tracked->strength;
                        // Strength beyond the target's own adds nothing: against 100, a weapon of
                        // 40 scores 0.4 and one of 250 scores 1. Dividing by the run time in
                        // seconds then favours the quicker arrival.
                        sum += std::min<double>(W.strength, c) / c / (range / (W.maxSpeed * kKnotsToMetresPerSecond));
                    }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["triples"] = benchmark::Counter(static_cast<double>(Triples(w) * state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainTriples);

} // namespace
