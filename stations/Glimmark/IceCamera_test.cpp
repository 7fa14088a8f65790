// The under-ice camera's picture over a fake ice field: cell colours, the lamp level, the cells'
// places, and the pictures it does not paint.
#include <gtest/gtest.h>

#include <cmath>

#include "simshared/EngineServices.h"
#include "stations/Glimmark/IceCamera.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"

// The frame's station side, for the objects linked into this test.
namespace {
WidgetDefinition g_noIceWidgets[1] = {};
const StationConstants g_noIceStation = {g_noIceWidgets, 0, nullptr, 0, 9200, "glimmark", "glimmark.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noIceStation; }

namespace {

// Ice of one thickness everywhere, or thicker east of x = 1000.
struct FakeIceField : SolutionManagerInterface {
    double thickness = 0, eastThickness = -1;
    int32_t calls = 0;
    bool GetTerrainAt(double x, double, int, double* elevation, double* ice, int32_t*, double*) override
    {
        ++calls;
        if (elevation)
            *elevation = -300;
        if (ice)
            *ice = eastThickness >= 0 && x > 1000 ? eastThickness : thickness;
        return true;
    }
    bool GetTerrainAtDefault(double, double, double*, int) override { return false; }
    double GetGroundHeight(double, double) override { return -1; }
    void GetGridBounds(double*, double*) override {}
};

TEST(IceCamera, ThicknessColours)
{
    struct Case {
        double thickness;
        uint32_t colour;
    };
    for (const Case& c : {Case{2, 0x0028FF}, Case{0.1, 0x00020C}, Case{0, 0}, Case{1, 0x00147F}, Case{3, 0x003C7E}, Case{-1, 0},
                          Case{NAN, 0}})
        EXPECT_EQ(IceColour(c.thickness), c.colour) << c.thickness;
}

TEST(IceCamera, TheLampsFollowTheMeanThickness)
{
    struct Case {
        double thickness;
        int32_t level;
    };
    for (const Case& c : {Case{2, 10}, Case{5, 10}, Case{0.2, 1}, Case{0.19, 0}, Case{1, 5}, Case{0, 0}}) {
        FakeIceField field;
        field.thickness = c.thickness;
        const IcePicture p = PaintIcePicture(&field, 1000, 1000, 338, 277);
        ASSERT_TRUE(p.painted);
        EXPECT_EQ(p.level, c.level) << c.thickness;
        EXPECT_EQ(field.calls, 1600);
    }
}

TEST(IceCamera, CellsCoverFourHundredMetresRoundTheBoat)
{
    // Thick ice east of x = 1000, the boat at x = 1000: the columns whose centres map east of it show it
    // (40 cells of 7 pixels leave the inner width's last 38 pixels unpainted).
    FakeIceField field;
    field.thickness = 0.1;
    field.eastThickness = 2;
    const IcePicture p = PaintIcePicture(&field, 1000, 5000, 338, 277);
    ASSERT_EQ(p.colours.size(), 1600u);
    EXPECT_EQ(p.cellWidth, 7);
    EXPECT_EQ(p.cellHeight, 6);
    for (int32_t col = 0; col < 40; ++col)
        EXPECT_EQ(p.colours[static_cast<size_t>(col)], col >= 23 ? 0x0028FFu : 0x00020Cu) << col;
}

TEST(IceCamera, NothingIsPaintedBeforeTheBoatIsKnownOrInsideTheMargins)
{
    FakeIceField field;
    field.thickness = 2;
    EXPECT_FALSE(PaintIcePicture(&field, 0, 0, 338, 277).painted);
    EXPECT_EQ(field.calls, 0);
    EXPECT_TRUE(PaintIcePicture(&field, 0, 1, 338, 277).painted);
    for (const auto& [w, h] : {std::pair{20, 277}, std::pair{338, 20}, std::pair{10, 10}, std::pair{0, 0}, std::pair{-5, 300}})
        EXPECT_FALSE(PaintIcePicture(&field, 50, 50, w, h).painted) << w << " x " << h;
}

} // namespace
