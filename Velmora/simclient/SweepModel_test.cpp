// The radar's rotating sweep read back from a save: rows that span another range than the model's,
// or a beam that is no bearing, refuse the model (the painting divides by the span and the scope
// draws the beam); the model as saved reads back.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SweepModel.h"
#include "Velmora/simclient/TimeManager.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

TEST(RotatingSweepLoad, RowsOfAnotherSpanOrBeamAreRefused)
{
    ClockChannel channel;
    channel.totalTime = 1.0;
    SetTimedEventChannel(&channel);
    SensorUnit unit(nullptr, 0);
    unit.PingInterval = 4;
    struct Case {
        const char* what;
        double rangeScale; // NaN: as made
        double beamBearing;
        bool read;
    } cases[] = {
        {"as made", std::numeric_limits<double>::quiet_NaN(), 45, true},
        {"never swept", std::numeric_limits<double>::quiet_NaN(), -1, true},
        {"a span of almost nothing", 1e-300, 45, false},
        {"a span below zero", -8000, 45, false},
        {"a span far past the range", 1e300, 45, false},
        {"another span", 7999, 45, false},
        {"a beam past a turn", std::numeric_limits<double>::quiet_NaN(), 1e9, false},
        {"a beam below -1", std::numeric_limits<double>::quiet_NaN(), -2, false},
    };
    for (const Case& c : cases) {
        RotatingSweep model(unit, 8000, 50, false);
        RangeRow& row = model.Rows.back();
        if (c.rangeScale == c.rangeScale)
            row.rangeScale = c.rangeScale;
        row.beamBearing = c.beamBearing;
        MemorySaveStream out;
        model.Save(out);
        MemorySaveStream in(out.Bytes());
        std::unique_ptr<SweepModel> back = LoadSweepModel(unit, in);
        EXPECT_EQ(back != nullptr, c.read) << c.what;
    }
    SetTimedEventChannel(nullptr);
}

TEST(RotatingSweepLoad, ARangeWhoseStepUnderflowsIsRefused)
{
    ClockChannel channel;
    SetTimedEventChannel(&channel);
    SensorUnit unit(nullptr, 0);
    unit.PingInterval = 4;
    const struct {
        double range;
        double kept;
    } cases[] = {
        {8000, 8000},
        {std::numeric_limits<double>::denorm_min(), 5000},
        {std::numeric_limits<double>::min(), 5000}, // a normal range, a step below normal
        {std::numeric_limits<double>::min() * 64, std::numeric_limits<double>::min() * 64},
    };
    for (const auto& c : cases) {
        RotatingSweep model(unit, c.range, 50, false);
        EXPECT_EQ(model.MaxRange, c.kept) << c.range;
        EXPECT_GE(model.RowCount, 1) << c.range;
        EXPECT_EQ(model.Rows.size(), static_cast<size_t>(model.RowCount)) << c.range;
    }
    SetTimedEventChannel(nullptr);
}

} // namespace
