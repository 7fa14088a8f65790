/*
 * Plans routes over seas drawn by small ground functions and checks the end state and the shape of
 * the chain. Follow runs a search to its end and collects the cells from the start to the goal,
 * and ExpectSoundRoute judges such a chain without knowing which way round the route went. The
 * depth is -10 throughout, against ground at -500 or above the surface, so the cases turn on where
 * the land lies and not on shallows.
 */
#include "engine/platforms/PathGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "simshared/EngineServices.h"
#include "simshared/NavMath.h"

namespace {

// A round island of the radius around (cx, cy), steep sided.
std::function<double(double, double)> Island(double cx, double cy, double radius)
{
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= radius ? 20.0 : -500.0; };
}

using Chain = std::vector<std::pair<double, double>>;

Chain Follow(PathGrid& grid)
{
    // The guard bounds the slices, so a search that never ended would fail its test instead of
    // hanging it.
    for (int guard = 0; grid.GetState() == PathGrid::kSearching && guard < 100000; ++guard)
        grid.Search();
    Chain chain;
    if (grid.GetState() != PathGrid::kFound && grid.GetState() != PathGrid::kNodeLimit)
        return chain;
    // The first cell is read before the loop, since a chain of one cell is done from the start.
    chain.emplace_back(grid.CurrentX(), grid.CurrentY());
    while (!grid.IsDone()) {
        grid.Advance();
        chain.emplace_back(grid.CurrentX(), grid.CurrentY());
    }
    return chain;
}

TEST(PathGrid, OpenWaterGivesTheGoalCellAlone)
{
    DrawnSea sea;
    PathGrid grid(&sea);
    grid.Plan(150, 250, 5130, 9990, -10, -1);
    EXPECT_EQ(grid.GetState(), PathGrid::kFound);
    EXPECT_EQ(grid.CellSize(), 200);
    EXPECT_TRUE(grid.IsDone());
    // 5130 / 200 is 25.65 and 9990 / 200 is 49.95, so the goal cell is (25, 49) with its corner at
    // (5000, 9800).
    EXPECT_EQ(grid.CurrentX(), 5000);
    EXPECT_EQ(grid.CurrentY(), 9800);
}

TEST(PathGrid, RefusesWhatCannotBeSearched)
{
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        int32_t cellSize;
        std::function<double(double, double)> ground;
    };
    // Land lies across the direct line in each case, as Plan would otherwise answer kFound before
    // its other checks. In the first, both ends fall in cell (0, 0). The last has a ring of land
    // from 700 to 1300 m around the goal: both ends are in water, and the search fails only when
    // the cells inside the ring run out.
    const Case cases[] = {
        {"land on the line, both ends in one cell", 1, 1, 199, 199, 200, Island(141, 141, 10)},
        {"goal on land", 0, 5000, 10000, 5000, 200, Island(10000, 5000, 2000)},
        {"start on land", 10000, 5000, 0, 5000, 200, Island(10000, 5000, 2000)},
        {"cells too large", 0, 5000, 200000, 5000, 30000, Island(100000, 5000, 2000)},
        {"goal walled in", 0, 0, 10000, 0,
         200, [](double x, double y) { return std::fabs(std::hypot(x - 10000, y) - 1000) < 300 ? 5.0 : -500.0; }},
    };
    for (const Case& c : cases) {
        DrawnSea sea;
        sea.ground = c.ground;
        PathGrid grid(&sea);
        grid.Plan(c.x0, c.y0, c.x1, c.y1, -10, c.cellSize);
        Follow(grid);
        EXPECT_EQ(grid.GetState(), PathGrid::kFailed) << c.what;
        EXPECT_TRUE(grid.IsDone()) << c.what;
    }
}

// Every leg of the chain at the depth is clear of ground, it runs from the start cell to the goal
// cell, and no three points in a row keep one direction.
void ExpectSoundRoute(SolutionManagerInterface& sea, const Chain& chain, double depth, std::pair<double, double> start,
                      std::pair<double, double> goal)
{
    // The checks below read the front and the back, so a shorter chain ends the function here.
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain.front(), start);
    EXPECT_EQ(chain.back(), goal);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        EXPECT_FALSE(TerrainBlocksPath(&sea, chain[i].first, chain[i].second, depth, chain[i + 1].first,
                                       chain[i + 1].second, depth, 20))
            << "leg " << i;
    auto sign = [](double v) { return (v > 0) - (v < 0); };
    for (size_t i = 0; i + 2 < chain.size(); ++i) {
        // Equal signs on both axes mean an unchanged direction, the same test by which Simplify
        // drops a cell.
        const bool same = sign(chain[i + 1].first - chain[i].first) == sign(chain[i + 2].first - chain[i + 1].first) &&
                          sign(chain[i + 1].second - chain[i].second) == sign(chain[i + 2].second - chain[i + 1].second);
        EXPECT_FALSE(same) << "point " << i + 1 << " is not a turn";
    }
}

TEST(PathGrid, GoesRoundAnIslandInEveryQuadrant)
{
    // With -1 the whole scene lies at negative coordinates, where the cells must still come out
    // right: -14000 / 200 is cell -70.
    for (double q : {1.0, -1.0}) {
        DrawnSea sea;
        sea.ground = Island(q * 20000, q * 20000, 3000);
        PathGrid grid(&sea);
        grid.Plan(q * 14000, q * 20000, q * 26000, q * 20000, -10, 200);
        const Chain chain = Follow(grid);
        ASSERT_EQ(grid.GetState(), PathGrid::kFound) << q;
        ExpectSoundRoute(sea, chain, -10, {std::floor(q * 70) * 200, std::floor(q * 100) * 200},
                         {std::floor(q * 130) * 200, std::floor(q * 100) * 200});
        // The island lies on the line between the ends, so a clear route needs at least one turn.
        EXPECT_GE(chain.size(), 3u);
    }
}

TEST(PathGrid, StraightRunKeepsItsTwoEnds)
{
    // A small rock blocks the straight line between the positions but not the row of cell corners.
    DrawnSea sea;
    // The rock spans y from 30 to 70 and the line runs at y = 50, while the cell corners of both
    // ends lie on y = 0. The search therefore runs, finds a straight row of cells and keeps its
    // first and last.
    sea.ground = [](double x, double y) { return x > 1050 && x < 1150 && y > 30 && y < 70 ? 5.0 : -500.0; };
    PathGrid grid(&sea);
    grid.Plan(100, 50, 2100, 50, -10, 200);
    const Chain chain = Follow(grid);
    EXPECT_EQ(grid.GetState(), PathGrid::kFound);
    EXPECT_EQ(chain, (Chain{{0, 0}, {2000, 0}}));
}

TEST(PathGrid, CellsWithoutAnswerAreNotEntered)
{
    // An island with a gap in it where the terrain has no data: the route never uses the gap.
    DrawnSea sea;
    sea.ground = Island(5000, 0, 2000);
    // The strip covers the direct line and cuts right through the island, which reaches from x =
    // 3000 to 7000.
    sea.unknown = [](double x, double y) { return std::fabs(y) < 400 && x > 2000 && x < 8000; };
    PathGrid grid(&sea);
    grid.Plan(0, 0, 10000, 0, -10, 200);
    const Chain chain = Follow(grid);
    ASSERT_EQ(grid.GetState(), PathGrid::kFound);
    for (const auto& [x, y] : chain)
        EXPECT_FALSE(sea.unknown(x, y)) << x << " " << y;
}

TEST(PathGrid, SlicingNeverChangesTheRoute)
{
    DrawnSea sea;
    sea.ground = [](double x, double y) {
        return (std::fabs(x - 6000) < 300 && y > -3000 && y < 4000) || std::hypot(x - 3000, y + 1500) < 800 ? 10.0
                                                                                                             : -500.0;
    };
    Chain reference;
    // From one expansion at a time to the whole search in one slice; the chain of the first run is
    // the reference for the others.
    for (int32_t slice : {1, 7, 500, 1 << 30}) {
        PathGrid grid(&sea);
        grid.SetSliceNodes(slice);
        grid.Plan(0, 0, 12000, 500, -10, 200);
        // One expansion handles the goal cell alone, so the search must still be running after
        // Plan.
        if (slice == 1) {
            EXPECT_EQ(grid.GetState(), PathGrid::kSearching);
        }
        const Chain chain = Follow(grid);
        ASSERT_EQ(grid.GetState(), PathGrid::kFound) << slice;
        if (reference.empty()) {
            reference = chain;
            // The goal's y of 500 is 2.5 cells, which rounds down to 400 m.
            ExpectSoundRoute(sea, chain, -10, {0, 0}, {12000, 400});
        }
        EXPECT_EQ(chain, reference) << slice;
    }
}

TEST(PathGrid, NodeLimitStopsWithAPartialChain)
{
    // A long wall across the way: the search runs out of nodes before finding its end.
    DrawnSea sea;
    sea.ground = [](double x, double y) { return std::fabs(x - 5000) < 300 && std::fabs(y) < 200000 ? 10.0 : -500.0; };
    PathGrid grid(&sea);
    grid.Plan(0, 0, 10000, 0, -10, 200);
    const Chain chain = Follow(grid);
    EXPECT_EQ(grid.GetState(), PathGrid::kNodeLimit);
    // 4572 nodes of 56 bytes are the first count past the budget. It is tested before an
    // expansion, which adds up to 8 nodes to at most 4571.
    EXPECT_GE(grid.NodeCount(), 4572);
    EXPECT_LT(grid.NodeCount(), 4572 + 8);
    ASSERT_FALSE(chain.empty());
    // The parent links of any node lead to the goal, so a partial chain ends there too; where it
    // begins is left open.
    EXPECT_EQ(chain.back(), (std::pair<double, double>{10000, 0}));
    grid.Clear();
    EXPECT_EQ(grid.GetState(), PathGrid::kIdle);
    EXPECT_EQ(grid.NodeCount(), 0);
    EXPECT_TRUE(grid.IsDone());
}

} // namespace
