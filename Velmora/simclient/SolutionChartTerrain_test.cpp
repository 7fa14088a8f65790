// The chart's view of the terrain manager: grid records and forwarded queries.
#include "Velmora/simclient/SolutionChartTerrain.h"

#include <gtest/gtest.h>

#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/simclient/FractalDetail.h"
#include "Velmora/simclient/SolutionManager.h"
#include "platform/Paths.h"

namespace {

std::unique_ptr<DemGrid> ChartTestGrid(int columns, int rows, double extentKm)
{
    auto g = CreateDemGrid(columns, rows);
    g->widthExtent = g->heightExtent = extentKm;
    for (size_t k = 0; k < g->samples.size(); ++k)
        g->samples[k] = static_cast<int16_t>(-10 * static_cast<int>(k));
    return g;
}

TEST(SolutionChartTerrain, TheGridRecordCarriesSizesExtentsAndSamples)
{
    auto dem = ChartTestGrid(5, 4, 20);
    dem->projection = CreateMapProjection(57, 5, 0);
    const MapGrid g = MapGridFromDem(*dem);
    EXPECT_EQ(g.cols, 5);
    EXPECT_EQ(g.rows, 4);
    EXPECT_EQ(g.extentX, 20);
    EXPECT_EQ(g.projectionKind, 0);
    ASSERT_EQ(g.samples, dem->samples.data());
    double lat = 0, lon = 0, wantLat = 0, wantLon = 0;
    ASSERT_TRUE(g.toLatLon(g.context, 2, 1.5, &lat, &lon));
    ASSERT_TRUE(DemGridToLatLon(dem.get(), 2, 1.5, &wantLat, &wantLon));
    EXPECT_EQ(lat, wantLat);
    EXPECT_EQ(lon, wantLon);
    // Samples that do not fill the sizes are not handed on.
    dem->samples.pop_back();
    EXPECT_EQ(MapGridFromDem(*dem).samples, nullptr);
}

TEST(SolutionChartTerrain, QueriesGoToTheTerrainManager)
{
    SolutionManager sm("no-world");
    std::vector<uint8_t> ice(3 * 3, 7);
    sm.SetGrids(ChartTestGrid(3, 3, 2.0), ChartTestGrid(2, 2, 2.0), ice, nullptr);
    SolutionChartTerrain t(sm);
    double c = 0, r = 0;
    ASSERT_TRUE(t.MetresToCell(1000, 1000, &c, &r));
    EXPECT_NEAR(c, 1, 1e-9);
    int32_t cols = 0, rows = 0;
    ASSERT_TRUE(t.IceGridSize(&cols, &rows));
    EXPECT_EQ(cols, 2);
    size_t size = 0;
    ASSERT_NE(t.IceThickness(&size), nullptr);
    EXPECT_EQ(size, 9u);
    FreeFractalDetail();
}

// The chart's auxiliary overlay is the ice byte buffer of the area's ice, loaded with the ice
// flags a mission uses: the low byte of every ice-grid sample, as many as its cells.
TEST(SolutionChartTerrain, TheAuxiliaryOverlayIsTheIceByteBuffer)
{
    SolutionManager sm(platform::JoinPath(VELMORA_BINARY_DIR, "sample/disc/world"));
    if (!sm.Loaded())
        GTEST_SKIP() << "no sample install in this build";
    SolutionChartTerrain t(sm);
    size_t size = 99;
    int32_t cols = -1, rows = -1;
    EXPECT_EQ(t.AuxiliaryOverlay(&size, &cols, &rows), nullptr) << "no area loaded";
    EXPECT_EQ(size, 0u);
    // The Arctic in March: under ice.
    ASSERT_TRUE(sm.LoadArea(80, 20, 2, 7, 3, false, "", ""));
    const uint8_t* bytes = t.AuxiliaryOverlay(&size, &cols, &rows);
    ASSERT_NE(bytes, nullptr);
    ASSERT_NE(sm.GetIceGrid(), nullptr);
    EXPECT_EQ(cols, sm.GetIceGrid()->width);
    EXPECT_EQ(rows, sm.GetIceGrid()->height);
    ASSERT_EQ(size, static_cast<size_t>(cols) * static_cast<size_t>(rows));
    for (size_t k = 0; k < size; k += 97)
        EXPECT_EQ(bytes[k], static_cast<uint8_t>(sm.GetIceGrid()->samples[k] & 0xFF)) << k;
    // Ice loaded without the buffer's flag leaves the chart none.
    ASSERT_TRUE(sm.LoadIceData(3, 3));
    EXPECT_EQ(t.AuxiliaryOverlay(&size, &cols, &rows), nullptr);
    EXPECT_EQ(size, 0u);
    FreeFractalDetail();
}

} // namespace
