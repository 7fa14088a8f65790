// The intensity meter: its step from the bar's length and the levels it takes.
#include "stations/frame/IntensityMeter.h"

#include <gtest/gtest.h>

#include "Velmora/graphics/GxLayer3D3D.h"
#include "stations/testhost/StationTestHost.h"

namespace {

// Builds meters without a parent on the test host's layer and checks the step the constructor
// derives and the level SetLevel keeps. No test here loads the bitmaps, so drawing is exercised
// only on its early way out.
TEST(IntensityMeter, ItsStepIsTheBarsLengthOverTheStepCountAndAtLeastOnePixel)
{
    struct Case {
        int32_t w, h;
        bool horizontal;
        int32_t steps, step;
    };
    // An upright bar divides its height: 10 / 9 is 1. Across, 5 / 9 is 0 and is raised to 1, and a
    // count of 0 or less skips the division.
    const Case cases[] = {{90, 10, true, 9, 10}, {95, 10, true, 9, 10}, {10, 90, false, 9, 10}, {90, 10, false, 9, 1},
                          {5, 10, true, 9, 1},   {90, 10, true, 0, 1},  {90, 10, true, -3, 1}};
    for (const Case& c : cases) {
        IntensityMeter meter{nullptr, "meter", 0, 0, c.w, c.h, c.horizontal, c.steps, TestServices::Get().Layer()};
        EXPECT_EQ(meter.step, c.step) << c.w << "x" << c.h << (c.horizontal ? " across" : " upright") << " in " << c.steps;
    }
}

TEST(IntensityMeter, ALevelAboveOneHundredLeavesTheLastOne)
{
    IntensityMeter meter{nullptr, "meter", 0, 0, 90, 10, true, 9, TestServices::Get().Layer()};
    // One meter takes the levels in turn, so 100.5 must leave the 40 before it and 250 the 100.
    const double levels[] = {40, 100.5, 100, 250, 0};
    const double shown[] = {40, 40, 100, 100, 0};
    for (size_t i = 0; i < std::size(levels); ++i) {
        meter.SetLevel(levels[i]);
        EXPECT_EQ(meter.level, shown[i]) << levels[i];
    }
    // Without its bitmaps loaded it draws nothing and does not fail.
    meter.DrawWindow(TestServices::Get().Screen());
}

} // namespace
