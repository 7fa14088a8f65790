// Terrain queries over grids made in the test: factors, interpolation at the edges, detail,
// ice thickness, ground triangles, refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/simclient/FractalDetail.h"
#include "Velmora/simclient/SolutionManager.h"
#include "platform/Paths.h"

namespace {

// A grid of columns x rows over extentKm whose sample at (c, r) is value(c, r).
std::unique_ptr<DemGrid> Grid(int columns, int rows, double extentKm, int (*value)(int, int))
{
    auto g = CreateDemGrid(columns, rows);
    g->widthExtent = g->heightExtent = extentKm;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            g->samples[static_cast<size_t>(r) * columns + c] = static_cast<int16_t>(value(c, r));
    return g;
}

class SolutionManagerTest : public ::testing::Test {
protected:
    void TearDown() override { FreeFractalDetail(); }
    SolutionManager sm{"no-world"};
};

TEST_F(SolutionManagerTest, FactorsOfTheAreaSizes)
{
    sm.SetGrids(Grid(600, 600, 1111.2, [](int, int) { return 0; }), nullptr, {}, nullptr);
    double fx = 0, fy = 0;
    sm.GetCellsPerMetre(&fx, &fy);
    EXPECT_DOUBLE_EQ(fx, 599.0 / 1111200.0);
    EXPECT_DOUBLE_EQ(fy, 599.0 / 1111200.0);
    double bx = 0, by = 0;
    sm.GetGridBounds(&bx, &by);
    EXPECT_DOUBLE_EQ(bx, 1111200.0);
}

TEST_F(SolutionManagerTest, InterpolationUpToTheEdges)
{
    // 3 x 3 cells over 2 km: a cell every 1000 m; elevation -100 c - 10 r (row 0 the north).
    sm.SetGrids(Grid(3, 3, 2.0, [](int c, int r) { return -100 * c - 10 * r; }), nullptr, {}, nullptr);
    struct Case {
        double x, y;
        bool inside;
        double elevation;
    };
    const Case cases[] = {
        {0, 2000, true, 0},        // north-west corner
        {2000, 2000, true, -200},  // the eastern edge: the last column, fraction 1
        {2000, 0, true, -220},     // south-east corner
        {500, 1500, true, -55},
        {2000.5, 1000, false, 0},
        {-1, 1000, false, 0},
    };
    for (const Case& c : cases) {
        double e = 12345;
        EXPECT_EQ(sm.GetTerrainAtDefault(c.x, c.y, &e, 0), c.inside) << c.x << " " << c.y;
        EXPECT_DOUBLE_EQ(e, c.inside ? c.elevation : 12345) << c.x << " " << c.y;
    }
    double col = 0, row = 0, x = 0, y = 0;
    ASSERT_TRUE(sm.MetresToCell(1500, 500, &col, &row));
    EXPECT_DOUBLE_EQ(col, 1.5);
    EXPECT_DOUBLE_EQ(row, 1.5);
    ASSERT_TRUE(sm.CellToMetres(col, row, &x, &y));
    EXPECT_DOUBLE_EQ(x, 1500);
    EXPECT_DOUBLE_EQ(y, 500);
}

TEST_F(SolutionManagerTest, DetailOnlyBelowTheShallows)
{
    sm.SetGrids(Grid(3, 3, 2.0, [](int c, int) { return c == 0 ? -300 : -400; }), nullptr, {}, nullptr);
    PrepareFractalDetail(4242, 0.1f);
    ASSERT_NE(FractalValueAt(1000, 1000), 0.0);
    double shallow = 0, deep = 0;
    ASSERT_TRUE(sm.GetTerrainAtDefault(0, 1000, &shallow, 1));
    ASSERT_TRUE(sm.GetTerrainAtDefault(1000, 1000, &deep, 1));
    EXPECT_DOUBLE_EQ(shallow, -300);
    EXPECT_NE(deep, -400);
}

TEST_F(SolutionManagerTest, IceThicknessInTenthsOfAMetre)
{
    sm.SetGrids(Grid(3, 3, 2.0, [](int, int) { return -50; }), nullptr, {0, 1, 0, 0, 0, 0, 0, 0, 0}, nullptr);
    double t = -1;
    int32_t type = -1;
    ASSERT_TRUE(sm.GetTerrainAt(0, 2000, 0, nullptr, &t, &type, nullptr));
    EXPECT_DOUBLE_EQ(t, 0.0);
    EXPECT_EQ(type, 0) << "no type grid";
    ASSERT_TRUE(sm.GetTerrainAt(1000, 2000, 0, nullptr, &t, nullptr, nullptr));
    EXPECT_DOUBLE_EQ(t, 0.1);
}

TEST_F(SolutionManagerTest, GroundHeightOverTriangles)
{
    // A plane shallower than the detail's reach, h = -x / 100 - y / 200: every triangle gives it.
    sm.SetGrids(Grid(11, 11, 10.0, [](int c, int r) { return -10 * c - 5 * (10 - r); }), nullptr, {}, nullptr);
    EXPECT_EQ(sm.GetGroundHeight(500, 500), -1.0) << "no cell size yet";
    sm.SetCellSize(300);
    for (const auto& p : {std::pair{300.0, 400.0}, {599.0, 310.0}, {310.0, 599.0}, {1234.0, 5678.0}})
        EXPECT_NEAR(sm.GetGroundHeight(p.first, p.second), -p.first / 100 - p.second / 200, 1e-9) << p.first;
    EXPECT_EQ(sm.GetGroundHeight(9900, 100), -1.0) << "a corner past the eastern edge";
}

TEST_F(SolutionManagerTest, GroundTrianglesTakeTheDetailedElevationOfTheirCorners)
{
    // Deep and uneven, so that every corner gets its own detail; cells of 700 m across grid cells
    // of 500 m.
    sm.SetGrids(Grid(41, 41, 20.0, [](int c, int r) { return -1000 - (c * 7919 + r * 104729) % 2500; }), nullptr,
                {}, nullptr);
    PrepareFractalDetail(99, 0.1f);
    const double s = 700;
    sm.SetCellSize(s);
    auto detailed = [&](double x, double y) {
        double e = 0;
        EXPECT_TRUE(sm.GetTerrainAtDefault(x, y, &e, 1)) << x << " " << y;
        return e;
    };
    // A point of the cell and the weights of its corners (south-west, north-west, south-east,
    // north-east) in the triangle holding it.
    struct Case {
        double fx, fy, w00, w01, w10, w11;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, 0},
        {0, 0.5, 0.5, 0.5, 0, 0},
        {0.5, 0, 0.5, 0, 0.5, 0},
        {0.25, 0.25, 0.5, 0.25, 0.25, 0},
        {0.75, 0.75, 0, 0.25, 0.25, 0.5},
        {1, 0.5, 0, 0, 0.5, 0.5},
    };
    for (const auto& cell : {std::pair{0, 0}, {3, 7}, {12, 5}, {26, 26}})
        for (const Case& c : cases) {
            const double x0 = cell.first * s, y0 = cell.second * s;
            const double expected = c.w00 * detailed(x0, y0) + c.w01 * detailed(x0, y0 + s) +
                                    c.w10 * detailed(x0 + s, y0) + c.w11 * detailed(x0 + s, y0 + s);
            EXPECT_NEAR(sm.GetGroundHeight(x0 + c.fx * s, y0 + c.fy * s), expected, 1e-6)
                << "cell " << cell.first << "," << cell.second << " at " << c.fx << "," << c.fy;
        }
}

TEST_F(SolutionManagerTest, AWrappingGridRepeatsAndRefusesPositionsWithoutAPlace)
{
    // 5 x 3 cells over 4 km east-west, wrapping east-west: a period of 4000 m.
    auto g = Grid(5, 3, 4.0, [](int c, int r) { return -100 * c - 10 * r; });
    g->wrapX = 1;
    sm.SetGrids(std::move(g), nullptr, {}, nullptr);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        bool inside;
        double elevation;
    };
    const Case cases[] = {
        {1500, 2000, true, -160},
        {5500, 2000, true, -160},  // one period east
        {-2500, 2000, true, -160}, // one period west
        {4000, 4000, true, 0},     // the period's end is its start
        {1500, 4000.5, false, 0},  // north-south does not wrap
        {inf, 2000, false, 0},
        {-inf, 2000, false, 0},
        {nan, 2000, false, 0},
        {1500, nan, false, 0},
    };
    for (const Case& c : cases)
        for (int detail : {0, 1}) {
            double e = 12345, t = 12345;
            int32_t type = 12345;
            EXPECT_EQ(sm.GetTerrainAt(c.x, c.y, detail, &e, &t, &type, nullptr), c.inside) << c.x << " " << c.y;
            EXPECT_DOUBLE_EQ(e, c.inside ? c.elevation : 12345) << c.x << " " << c.y;
        }
}

TEST_F(SolutionManagerTest, TheElevationQueryAgreesBitForBitWithTheFullQuery)
{
    // The elevation-only query has a shortcut for the common case; everywhere it must give the
    // full query's answer: plain and wrapping grids, one so wide that its positions' detail cells
    // lie beyond 32 bits, positions inside, on the edges, outside and not numbers.
    PrepareFractalDetail(7, 0.1f);
    struct Area {
        const char* name;
        double extentKm;
        int32_t wrapX, wrapY;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Area& a : {Area{"plain", 20.0, 0, 0}, Area{"wrapping", 20.0, 1, 1}, Area{"wide", 1.0e10, 0, 0}}) {
        auto g = Grid(41, 41, a.extentKm, [](int c, int r) { return -1000 - (c * 7919 + r * 104729) % 2500 + (c == 3) * 3000; });
        g->wrapX = a.wrapX;
        g->wrapY = a.wrapY;
        sm.SetGrids(std::move(g), nullptr, {}, nullptr);
        const double span = a.extentKm * 1000;
        std::vector<std::pair<double, double>> points = {
            {0, 0}, {span, span}, {span, 0}, {0, span}, {-1, 10}, {10, -1}, {span * 1.0001, 5}, {nan, 5}, {5, nan}};
        for (int k = 0; k < 400; ++k)
            points.emplace_back(span * ((k * 7919) % 1013) / 1000.0 - span * 0.005,
                                span * ((k * 104729) % 997) / 990.0);
        int inside = 0;
        for (const auto& [x, y] : points)
            for (int detail : {0, 1}) {
                double quick = 12345, full = 54321;
                const bool found = sm.GetTerrainAtDefault(x, y, &quick, detail);
                ASSERT_EQ(found, sm.GetTerrainAt(x, y, detail, &full, nullptr, nullptr, nullptr))
                    << a.name << " " << x << " " << y;
                if (!found)
                    continue;
                ++inside;
                EXPECT_EQ(std::memcmp(&quick, &full, sizeof quick), 0)
                    << a.name << " " << x << " " << y << " detail " << detail << ": " << quick << " " << full;
            }
        EXPECT_GT(inside, 600) << a.name;
    }
}

TEST_F(SolutionManagerTest, RefusedAreasAndGrids)
{
    sm.SetGrids(Grid(3, 3, 2.0, [](int, int) { return -10; }), nullptr, {}, nullptr);
    EXPECT_FALSE(sm.LoadArea(57, 5, 2, 7, 13, false, "", ""));
    EXPECT_NE(sm.GetElevationGrid(), nullptr) << "month 13 fails before anything is freed";
    EXPECT_FALSE(sm.LoadArea(57, 5, 2, 7, 6, false, "../grid.dgd", "types.dgd"));
    EXPECT_NE(sm.GetElevationGrid(), nullptr) << "names must be bare";
    EXPECT_FALSE(sm.LoadArea(57, 5, 2, 7, 6, false, "", "")) << "no world database here";
    EXPECT_EQ(sm.GetElevationGrid(), nullptr);
    double e = 0;
    EXPECT_FALSE(sm.GetTerrainAtDefault(0, 0, &e, 0));

    auto narrow = std::make_unique<DemGrid>();
    narrow->width = 1;
    narrow->height = 5;
    narrow->widthExtent = narrow->heightExtent = 1;
    narrow->samples.assign(5, 0);
    sm.SetGrids(std::move(narrow), nullptr, {}, nullptr);
    EXPECT_EQ(sm.GetElevationGrid(), nullptr) << "one column would divide by zero";

    auto g = Grid(3, 3, 2.0, [](int, int) { return 0; });
    DemGrid* raw = g.get();
    EXPECT_TRUE(sm.SetCellElevation(raw, 2, 2, 40000.0));
    EXPECT_EQ(raw->samples[4], 32767) << "the last cell writes the one before it";
    EXPECT_FALSE(sm.SetCellElevation(raw, 3, 0, 1.0));
}

} // namespace

// The game and the tools pass folders relative to the working folder; the terrain reader's own
// folder must not be put in front of them.
TEST(SolutionManagerFolder, ARelativeWorldFolderOpensItsDatabase)
{
    ASSERT_TRUE(platform::MakeFolders("install/disc/world"));
    DemHeader h;
    h.name = "Relative folder world";
    h.rows = 4;
    h.columns.fill(4);
    ASSERT_TRUE(CloseDem(CreateDemFile(platform::AbsolutePath("install/disc/world/VeltDEM.dem"), h)));
    SolutionManager relative("install/disc/world");
    EXPECT_TRUE(relative.Loaded());
    SolutionManager missing("install/disc/nothing");
    EXPECT_FALSE(missing.Loaded());
}
