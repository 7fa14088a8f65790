// The tile torus follows the camera by whole columns and rows; the triangle trees stay crack-free
// and inside their node pool.
#include "Velmora/world3d/TiledGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "Velmora/world3d/RecordingRendererTesting.h"

namespace {

// Records which tiles were dirty when the grid came to tessellate them.
class DirtyRecordingGrid final : public TiledGrid {
public:
    using TiledGrid::TiledGrid;
    std::set<std::pair<int32_t, int32_t>> dirty; // tile corners
    void Tessellate() override
    {
        dirty.clear();
        ForEachTile([this](GridTile* t, int32_t, int32_t) {
            if (t->dirty)
                dirty.insert({t->x, t->y});
        });
        TiledGrid::Tessellate();
    }
};

TEST(TiledGrid, AMoveOfOneTileMarksTheWrappedColumnOrRowAndAJumpOfFiveMarksAll)
{
    constexpr int32_t s = 1000, n = 9;
    constexpr double start = 20000; // away from the double-width cell 0
    struct Case {
        double dx, dy;
        size_t dirty;
    } cases[] = {{1, 0, n}, {-1, 0, n}, {0, 1, n}, {0, -1, n}, {4, 0, 4 * n}, {5, 0, n * n}, {0, -5, n * n}, {1, 1, 2 * n - 1}};
    for (const Case& c : cases) {
        RecordingRenderer r;
        DirtyRecordingGrid grid(&r, n, s);
        grid.Update(start, start, 10, 0, 0, 0, 0, 0);
        ASSERT_EQ(grid.dirty.size(), static_cast<size_t>(n * n));
        grid.Update(start + c.dx * s, start + c.dy * s, 10, 0, 0, 0, 0, 0);
        EXPECT_EQ(grid.dirty.size(), c.dirty) << c.dx << " " << c.dy;
        // A single step marks the column or row now at the leading edge.
        const int32_t east = grid.OriginX() + (n - 1) * s, north = grid.OriginY() + (n - 1) * s;
        for (const auto& [x, y] : grid.dirty) {
            if (c.dy == 0 && std::abs(c.dx) == 1) {
                EXPECT_EQ(x, c.dx > 0 ? east : grid.OriginX());
            }
            if (c.dx == 0 && std::abs(c.dy) == 1) {
                EXPECT_EQ(y, c.dy > 0 ? north : grid.OriginY());
            }
        }
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                EXPECT_EQ(grid.TileAt(i, j)->x, grid.OriginX() + j * s);
                EXPECT_EQ(grid.TileAt(i, j)->y, grid.OriginY() + i * s);
            }
    }
}

TEST(TiledGrid, CellZeroIsTwiceAsWideBecauseTheCellIsTruncated)
{
    constexpr int32_t s = 1000;
    struct Case {
        double x;
        int32_t cell;
    } cases[] = {{-1490, 0}, {-600, 0}, {0, 0}, {490, 0}, {510, 1}, {-1510, -1}, {1490, 1}, {1510, 2}};
    for (const Case& c : cases) {
        RecordingRenderer r;
        TiledGrid grid(&r, 17, s);
        grid.Update(c.x, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(grid.CellX(), c.cell) << c.x;
    }
}

// Counts the leaf triangles of each tile and keeps their edges.
class LeafGrid final : public LodGrid {
public:
    using LodGrid::LodGrid;
    int32_t leaves = 0;
    std::map<std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>, int32_t> edges;
    void RenderTriangle(TriNode* node, int32_t lx, int32_t ly, float, int32_t rx, int32_t ry, float, int32_t ax, int32_t ay, float) override
    {
        if (node->leftChild) {
            const int32_t mx = (lx + rx) >> 1, my = (ly + ry) >> 1;
            RenderTriangle(node->leftChild, ax, ay, 0, lx, ly, 0, mx, my, 0);
            RenderTriangle(node->rightChild, rx, ry, 0, ax, ay, 0, mx, my, 0);
            return;
        }
        ++leaves;
        const std::pair<int32_t, int32_t> p[3] = {{lx, ly}, {rx, ry}, {ax, ay}};
        for (int k = 0; k < 3; ++k) {
            auto a = p[k], b = p[(k + 1) % 3];
            if (b < a)
                std::swap(a, b);
            ++edges[{a, b}];
        }
    }
};

float Flat(int32_t, int32_t) { return 0; }

TEST(LodGrid, DepthZeroLeavesTwoTrianglesPerVisibleTile)
{
    RecordingRenderer r;
    r.visible = [](float x, float, float, float) { return x > 0; };
    LeafGrid grid(&r, Flat, 5, 1024);
    grid.maxSplitDepth = 0;
    grid.Update(10, 10, 1, 0, 0, 0, 0, 0);
    grid.Render();
    int32_t visible = 0;
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j)
            visible += grid.TileAt(i, j)->visible ? 1 : 0;
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, 25);
    EXPECT_EQ(grid.leaves, 2 * visible);
    EXPECT_EQ(grid.NodesUsed(), 0);
}

TEST(LodGrid, RefinementNearTheCameraLeavesNoCracks)
{
    RecordingRenderer r;
    LeafGrid grid(&r, Flat, 3, 4096);
    grid.maxSplitDepth = 10;
    grid.Update(700, 300, 5, 0, 0, 0, 0, 0);
    grid.Render();
    ASSERT_GT(grid.leaves, 200);
    // Inside the grid every leaf edge is shared by exactly two leaves; on its rim by one.
    const int32_t lo = grid.OriginX(), hi = grid.OriginX() + 3 * 4096;
    for (const auto& [edge, count] : grid.edges) {
        const auto [a, b] = edge;
        const bool rim = (a.first == b.first && (a.first == lo || a.first == hi)) || (a.second == b.second && (a.second == lo || a.second == hi));
        EXPECT_EQ(count, rim ? 1 : 2) << a.first << "," << a.second << " - " << b.first << "," << b.second;
    }
}

TEST(LodGrid, AnExhaustedPoolStopsSplittingInsideIt)
{
    RecordingRenderer r;
    LeafGrid grid(&r, Flat, 17, 4096);
    grid.maxSplitDepth = 30;
    grid.Update(100, 100, 1, 0, 0, 0, 0, 0);
    EXPECT_LE(grid.NodesUsed(), LodGrid::kPoolSize);
    EXPECT_GE(grid.NodesUsed(), LodGrid::kPoolSize - 1);
    grid.Render();
    // Every node used is a leaf or a parent of two: the mesh is coarser, not broken.
    EXPECT_EQ(grid.leaves, 2 * 17 * 17 + grid.NodesUsed() / 2);
}

} // namespace
