// The periodic check of 50 area goals over 2,000 platforms, beside a plain loop of the same
// distance tests over a flat array of positions in the same run (counter "loop ns"; the check
// should stay within three times it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Velmora/goals/GoalManager.h"

namespace {

constexpr int kGoalBenchGoals = 50, kGoalBenchPlatforms = 2000;

// Platforms on a 40 km grid, none inside any goal's area, so every goal scans them all.
std::vector<GoalEntityView> GoalBenchPlatforms()
{
    std::vector<GoalEntityView> out;
    for (int i = 0; i < kGoalBenchPlatforms; ++i) {
        GoalEntityView e;
        e.id = i + 1;
        e.x = 1000.0 + (i % 50) * 800.0;
        e.y = 1000.0 + (i / 50) * 800.0;
        e.side = i % 3;
        e.knots = 8;
        e.platformType = 2;
        out.push_back(e);
    }
    return out;
}

double PlainDistanceLoop(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& centres,
                         double radius)
{
    int inside = 0;
    for (size_t g = 0; g < centres.size(); g += 2)
        for (size_t i = 0; i < xs.size(); ++i) {
            const double dx = xs[i] - centres[g], dy = ys[i] - centres[g + 1];
            inside += dx * dx + dy * dy < radius * radius;
        }
    return inside;
}

void BM_CheckAreaAndTimeGoals(benchmark::State& state)
{
    const std::vector<GoalEntityView> platforms = GoalBenchPlatforms();
    GoalServices services;
    services.entities = [&platforms](std::vector<GoalEntityView>& out) { out = platforms; };
    GoalManager manager(services);
    std::vector<double> centres;
    for (int g = 0; g < kGoalBenchGoals; ++g) {
        ScenarioGoal goal;
        goal.id = g + 1;
        goal.goalType = 0;
        goal.x = 1400.0 + (g % 10) * 800.0;
        goal.y = 1400.0 + (g / 10) * 800.0;
        goal.radius = 100;
        goal.side = g % 2 ? 1 : -1;
        manager.AddGoal(goal);
        centres.push_back(goal.x);
        centres.push_back(goal.y);
    }
    std::vector<double> xs, ys;
    for (const GoalEntityView& e : platforms) {
        xs.push_back(e.x);
        ys.push_back(e.y);
    }
    double loopNs = 0;
    int64_t loops = 0;
    for (auto _ : state) {
        manager.CheckAreaAndTimeGoals();
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainDistanceLoop(xs, ys, centres, 100));
        loopNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        ++loops;
        state.ResumeTiming();
    }
    state.counters["loop ns"] = loopNs / static_cast<double>(loops);
    if (manager.IsGoalTriggered(1))
        state.SkipWithError("a goal fired: the platforms were meant to stay outside");
}
BENCHMARK(BM_CheckAreaAndTimeGoals);

} // namespace
