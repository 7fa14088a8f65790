// Corridor ends at the grid's edges, the minefield dialog's checks and the mines' layout.
#include "Velmora/editor/EditorAreaTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int32_t kColumns = 200;
constexpr int32_t kRows = 150;

// The distance of (x, y) from the line through a and b, in cells.
double OffLine(double ax, double ay, double bx, double by, double x, double y)
{
    return std::fabs((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / std::hypot(bx - ax, by - ay);
}

TEST(AreaTools, CorridorEndsLieOnTheClickedLineAtTheGridEdges)
{
    struct Case {
        GridSegment clicked;
        GridSegment expected;
    } cases[] = {
        // Steep, downwards: the ends meet the upper edge (10 inside) and the lower edge.
        {{50, 40, 60, 60}, {35, 10, 105, 150}},
        // Steep, upwards: the first click's side is the lower edge.
        {{60, 60, 50, 40}, {105, 150, 35, 10}},
        // Shallow: the line leaves through the right edge and the left edge (10 inside).
        {{100, 70, 120, 72}, {10, 61, 200, 80}},
        // Vertical.
        {{30, 20, 30, 90}, {30, 10, 30, 150}},
        {{30, 90, 30, 20}, {30, 150, 30, 10}},
        // Level, both ways, and level on the lower edge itself.
        {{40, 50, 90, 50}, {10, 50, 200, 50}},
        {{90, 50, 40, 50}, {200, 50, 10, 50}},
        {{40, 150, 90, 150}, {10, 150, 200, 150}},
        // Two presses without a move: the segment of zeros still crosses the area.
        {{0, 0, 0, 0}, {0, 10, 0, 150}},
    };
    for (const Case& c : cases) {
        const GridSegment s = CorridorAcrossGrid(c.clicked, kColumns, kRows);
        EXPECT_NEAR(s.x1, c.expected.x1, 1e-9) << c.clicked.x1 << "," << c.clicked.y1;
        EXPECT_NEAR(s.y1, c.expected.y1, 1e-9) << c.clicked.x1 << "," << c.clicked.y1;
        EXPECT_NEAR(s.x2, c.expected.x2, 1e-9) << c.clicked.x1 << "," << c.clicked.y1;
        EXPECT_NEAR(s.y2, c.expected.y2, 1e-9) << c.clicked.x1 << "," << c.clicked.y1;
        const GridSegment& k = c.clicked;
        if (k.x1 != k.x2 || k.y1 != k.y2) {
            EXPECT_NEAR(OffLine(k.x1, k.y1, k.x2, k.y2, s.x1, s.y1), 0, 1e-9);
            EXPECT_NEAR(OffLine(k.x1, k.y1, k.x2, k.y2, s.x2, s.y2), 0, 1e-9);
        }
    }
}

TEST(AreaTools, EveryCorridorEndIsANumberInsideTheGrid)
{
    for (double y1 : {0.0, 10.0, 75.0, 150.0})
        for (double dy : {-3.0, -1e-12, 0.0, 1e-12, 3.0})
            for (double dx : {-5.0, 0.0, 5.0}) {
                const GridSegment s = CorridorAcrossGrid({100, y1, 100 + dx, y1 + dy}, kColumns, kRows);
                for (double v : {s.x1, s.y1, s.x2, s.y2})
                    ASSERT_TRUE(std::isfinite(v)) << y1 << " " << dx << " " << dy;
                for (double x : {s.x1, s.x2})
                    EXPECT_TRUE(x >= 0 && x <= kColumns) << x;
            }
}

TEST(AreaTools, MinefieldChecksComeInTheDialogsOrder)
{
    struct Case {
        const char* columns;
        const char* rows;
        int32_t mine, side;
        int32_t text;
    } cases[] = {
        {"10", "10", 0, 0, 0},
        {"1", "100", 2, 8, 0},
        {"11", "10", 0, 0, 680},
        // Rows before columns, mine type, side.
        {"0", "0", -1, -1, 472},
        {"5", "0", 0, 0, 472},
        {"0", "5", -1, -1, 473},
        {"5", "5", -1, -1, 474},
        {"5", "5", 0, -1, 475},
        {"5", "5", 0, 9, 475},
        // Negative counts and products past 32 bits.
        {"-3", "4", 0, 0, 473},
        {"4", "-3", 0, 0, 472},
        {"-20", "-20", 0, 0, 680},
        {"-1", "-1", 0, 0, 472},
        {"100000", "100000", 0, 0, 680},
        {"65536", "65536", 0, 0, 680},
        {"4294967296", "1", 0, 0, 680},
        {"99999999999999999999999", "0", 0, 0, 472},
        {"0", "99999999999999999999999", 0, 0, 472},
        {"99999999999999999999999", "99999999999999999999999", 0, 0, 680},
        // Typed text: blanks before, words after, nothing at all.
        {" 7x", "+2", 0, 0, 0},
        {"", "3", 0, 0, 473},
        {"abc", "3", 0, 0, 473},
    };
    for (const Case& c : cases) {
        MinefieldEntries e{c.columns, c.rows, "50", c.mine, c.side};
        EXPECT_EQ(CheckMinefieldEntries(e), c.text) << c.columns << " x " << c.rows;
    }
}

TEST(AreaTools, MinesLieRowByRowFromTheDragsStart)
{
    using P = std::vector<std::pair<double, double>>;
    // 3 columns x 2 rows dragged from (10, 20) to (30, 40).
    EXPECT_EQ(MinefieldPoints(10, 20, 30, 40, 3, 2), (P{{10, 20}, {20, 20}, {30, 20}, {10, 40}, {20, 40}, {30, 40}}));
    // Dragged up and to the left: the first mine is at the bottom right.
    EXPECT_EQ(MinefieldPoints(30, 40, 10, 20, 3, 2), (P{{30, 40}, {20, 40}, {10, 40}, {30, 20}, {20, 20}, {10, 20}}));
    // One column stands on the press point's x.
    EXPECT_EQ(MinefieldPoints(10, 20, 30, 40, 1, 3), (P{{10, 20}, {10, 30}, {10, 40}}));
    EXPECT_EQ(MinefieldPoints(10, 20, 30, 40, 1, 1), (P{{10, 20}}));
    EXPECT_EQ(MinefieldPoints(0, 0, 9, 9, 10, 10).size(), 100u);
    // Counts that never passed the dialog lay nothing rather than looping for ever.
    for (auto [c, r] : {std::pair{0, 5}, {5, -1}, {11, 10}, {100000, 100000}, {-100000, -100000}})
        EXPECT_TRUE(MinefieldPoints(0, 0, 9, 9, c, r).empty()) << c << " x " << r;
}

TEST(AreaTools, MineDepthIsBelowTheSurface)
{
    EXPECT_EQ(MineDepth(50), -50);
    EXPECT_EQ(MineDepth(-50), -50);
    EXPECT_EQ(MineDepth(0), 0);
}

}
