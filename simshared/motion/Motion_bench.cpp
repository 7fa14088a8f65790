// Benchmarks: state reads of a manoeuvring body, and the registry sweep over a moving fleet.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "simshared/motion/MotionModel.h"
#include "simshared/motion/SpatialRegistry.h"

namespace {

void BM_StateReadsAtAdvancingTimes(benchmark::State& state)
{
    MotionInit init;
    init.heading = 30;
    init.z = -60;
    MotionModel model(3, 0, &init);
    model.SetVel(0, 8);
    model.TurnTo(0, 250, 400, 400);
    model.ScheduleSpeedChange(30, 5, 15, 12);
    double t = 0;
    MotionState s;
    for (auto _ : state) {
        // Every few hundred reads a new order, as the engine gives them.
        if (static_cast<long>(t * 10) % 3000 == 0)
            model.TurnTo(t, static_cast<long>(t) % 2 ? 90 : 270, 300, 300);
        model.GetState(t, s);
        benchmark::DoNotOptimize(s);
        t += 0.1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateReadsAtAdvancingTimes)->Iterations(1000000);

class Boat : public SpatialItem {
public:
    Boat(double px, double py, double pvx, double pvy) : x(px), y(py), vx(pvx), vy(pvy)
    {
        // Cells are 2^10 = 1024 wide at this shift, and two boats overlap when closer than 40 + 40
        // = 80, so a sweep needs only adjoining cells.
        radius = 40;
        cellShift = 10;
    }
    void GetPosition(double& px, double& py, double& pz) override
    {
        px = x;
        py = y;
        pz = -2;
    }
    void GetState(MotionState& s) override
    {
        s = MotionState{};
        s.x = x;
        s.y = y;
    }
    double x, y, vx, vy;
};

void BM_RegistryThousandMovingPlatforms(benchmark::State& state)
{
    // The registry keeps plain pointers and is declared first, so the boats are destroyed before
    // it; its destructor drops them without a call into any.
    WorldSpatialRegistry reg;
    std::vector<std::unique_ptr<Boat>> fleet;
    for (int i = 0; i < 1000; ++i) {
        fleet.push_back(std::make_unique<Boat>((i * 7919) % 40000, (i * 104729) % 40000, (i % 7) - 3, (i % 5) - 2));
        reg.RegisterItem(fleet.back().get());
    }
    size_t nearby = 0;
    for (auto _ : state) {
        for (auto& b : fleet) {
            // A boat moves 30 at most along an axis per pass, so few change cells.
            b->x += b->vx * 10;
            b->y += b->vy * 10;
        }
        const SpatialPair* pairs = nullptr;
        // UpdateAll comes before the queries because it refreshes each boat's cellKey, which
        // FindNearby uses to look up the cell.
        benchmark::DoNotOptimize(reg.UpdateAll(&pairs));
        for (auto& b : fleet)
            nearby += reg.FindNearby(b.get()).size();
    }
    benchmark::DoNotOptimize(nearby);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RegistryThousandMovingPlatforms);

} // namespace
