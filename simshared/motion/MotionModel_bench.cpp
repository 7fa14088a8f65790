// A state read of a turning body beside the closed-form read of the same turn, in one run.
#include <benchmark/benchmark.h>

#include "simshared/motion/MotionModel.h"

namespace {

constexpr double kStep = 1e-4; // a million reads stay inside the turn

// A submarine in a long slow turn with a speed change ahead: several channels hold commands.
void StartTurn(MotionModel& model)
{
    model.SetVel(0, 6);
    model.TurnTo(0, 200, 2000, 2000);
    model.ScheduleSpeedChange(0, 5000, 20, 9);
    MotionState s;
    model.GetState(1, s);
}

MotionInit Submarine()
{
    MotionInit init;
    init.heading = 10;
    init.z = -80;
    return init;
}

void BM_StateReadInTurn(benchmark::State& state)
{
    const MotionInit init = Submarine();
    MotionModel model(3, 0, &init);
    StartTurn(model);
    double t = 1;
    MotionState s;
    for (auto _ : state) {
        t += kStep;
        model.GetState(t, s);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateReadInTurn)->Iterations(1000000);

void BM_ClosedFormTurnRead(benchmark::State& state)
{
    const MotionInit init = Submarine();
    MotionModel model(3, 0, &init);
    StartTurn(model);
    double dt = 0;
    for (auto _ : state) {
        dt += kStep;
        MotionStateBlock b = model.StateAfter(dt);
        benchmark::DoNotOptimize(b);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClosedFormTurnRead)->Iterations(1000000);

} // namespace
