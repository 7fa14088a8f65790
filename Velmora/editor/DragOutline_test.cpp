// An air corridor's outline: its two sides a half width beside the centre line, past both ends.
#include "Velmora/editor/DragOutline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/editor/EditorTesting.h"

namespace {

using DragOutlineTest = EditorTest;

struct Ends {
    double x1, y1, x2, y2;
};

Ends EndsOf(MapSegment* s)
{
    Ends e{};
    s->GetPositions(&e.x1, &e.y1, &e.x2, &e.y2);
    return e;
}

// Signed distance in metres of (x, y) from the centre line, left of the direction of travel positive.
double Beside(const Ends& c, double x, double y, double cellX, double cellY)
{
    const double dx = (c.x2 - c.x1) * cellX, dy = (c.y2 - c.y1) * cellY;
    return (dx * (y - c.y1) * cellY - dy * (x - c.x1) * cellX) / std::hypot(dx, dy);
}

// Distance in metres of (x, y) along the centre line from its first end.
double Along(const Ends& c, double x, double y, double cellX, double cellY)
{
    const double dx = (c.x2 - c.x1) * cellX, dy = (c.y2 - c.y1) * cellY;
    return (dx * (x - c.x1) * cellX + dy * (y - c.y1) * cellY) / std::hypot(dx, dy);
}

TEST_F(DragOutlineTest, EachSideLiesAHalfWidthBesideTheLineAndReachesAsFarPastBothEnds)
{
    // Square cells keep the sums in metres exact; unequal ones would stretch a slanted line.
    const double cell = 100;
    const Ends cases[] = {{10, 20, 30, 20}, {30, 20, 10, 20}, {40, 10, 40, 60}, {10, 10, 40, 50}};
    for (const Ends& c : cases) {
        for (int32_t direction : {1, 2}) {
            DragOutline outline(view.get(), c.x1, c.y1, c.x2, c.y2, cell, cell);
            outline.SetHalfWidth(250);
            outline.SetDirection(direction);
            const Ends arrow = EndsOf(outline.SideArrow()), side = EndsOf(outline.SideLine());
            const double length = std::hypot(c.x2 - c.x1, c.y2 - c.y1) * cell;
            // The two sides lie on opposite sides, 250 m off.
            const double a1 = Beside(c, arrow.x1, arrow.y1, cell, cell), a2 = Beside(c, arrow.x2, arrow.y2, cell, cell);
            const double s1 = Beside(c, side.x1, side.y1, cell, cell), s2 = Beside(c, side.x2, side.y2, cell, cell);
            EXPECT_NEAR(std::fabs(a1), 250, 1e-6);
            EXPECT_NEAR(a1, a2, 1e-6);
            EXPECT_NEAR(s1, s2, 1e-6);
            EXPECT_NEAR(a1, -s1, 1e-6);
            // The arrow runs with the direction, from 250 m before one end to 250 m past the other.
            const double from = Along(c, arrow.x1, arrow.y1, cell, cell), to = Along(c, arrow.x2, arrow.y2, cell, cell);
            EXPECT_NEAR(direction == 1 ? from : to, -250, 1e-6);
            EXPECT_NEAR(direction == 1 ? to : from, length + 250, 1e-6);
            EXPECT_NEAR(std::min(Along(c, side.x1, side.y1, cell, cell), Along(c, side.x2, side.y2, cell, cell)), -250, 1e-6);
        }
    }
}

TEST_F(DragOutlineTest, MovedEndsMoveBothSidesAndTheColourReachesThem)
{
    DragOutline outline(view.get(), 10, 20, 30, 20, 100, 100);
    outline.SetEnds(10, 20, 10, 60);
    const Ends arrow = EndsOf(outline.SideArrow());
    EXPECT_NEAR(arrow.x1, arrow.x2, 1e-9);
    EXPECT_NE(arrow.x1, 10);
    outline.SetColor(0x0000ff);
    EXPECT_EQ(outline.SideArrow()->GetColor(), 0x0000ffu);
    EXPECT_EQ(outline.SideLine()->GetColor(), 0x0000ffu);
    // Both ends in one point: no division by nothing.
    outline.SetEnds(15, 15, 15, 15);
    const Ends still = EndsOf(outline.SideLine());
    EXPECT_TRUE(std::isfinite(still.x1) && std::isfinite(still.y2));
}

} // namespace
