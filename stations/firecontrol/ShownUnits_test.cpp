// Preset metres as the launch panel shows them in feet and yards, and edits coming back.
#include <gtest/gtest.h>

#include "stations/firecontrol/ShownUnits.h"

namespace {

TEST(ShownUnits, MetresShowInTheUnitsTheLabelsName)
{
    struct Case {
        int32_t metres;
        double perMetre;
        int32_t shown;
    } cases[] = {{0, kFeetPerMetre, 0},      {30, kFeetPerMetre, 98},    {60, kFeetPerMetre, 197},
                 {457, kFeetPerMetre, 1499}, {914, kYardsPerMetre, 1000}, {2743, kYardsPerMetre, 3000}};
    for (const Case& c : cases)
        EXPECT_EQ(ShownFromMetres(c.metres, c.perMetre), c.shown) << c.metres;
}

TEST(ShownUnits, AnEditMovesTheMetresAtLeastOneTheWayItWent)
{
    struct Case {
        int32_t shown, oldMetres;
        double perMetre;
        int32_t metres;
    } cases[] = {
        {330, 100, kFeetPerMetre, 101},  // typed: the nearest metre
        {329, 100, kFeetPerMetre, 101},  // one foot up from 328 rounds back to 100: a metre up
        {327, 100, kFeetPerMetre, 99},   // and one down
        {328, 100, kFeetPerMetre, 100},  // unchanged
        {1001, 915, kYardsPerMetre, 915}, // 915 m shows 1001 yd: unchanged
        {1002, 915, kYardsPerMetre, 916},
        {0, 5, kFeetPerMetre, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetresFromShown(c.shown, c.oldMetres, c.perMetre), c.metres) << c.shown << " from " << c.oldMetres;
}

} // namespace
