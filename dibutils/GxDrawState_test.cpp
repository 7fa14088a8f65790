// The software raster against expected pixels: thin and thick lines, pen masks, rectangles,
// fills, circles and rings, the draw-state stack, and clipping that never writes outside.
#include "dibutils/GxDrawState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using PixelSet = std::set<std::pair<int, int>>;
// No canvas fill used in these tests has this value, and it differs from the ink, so a stray write
// of ink changes it.
constexpr uint16_t kGuard = 0xABCD;
constexpr uint16_t kInk = 0xFFFF;

// A 16-bit image inside a guard border: any write outside the view shows in the border.
struct Canvas {
    // The sizes of the guarded store come from the view size plus a border on both sides: a 23 by
    // 17 view with border 8 gets a stride of 39 and 39 * 33 = 1287 pixels, all guard first, before
    // the view's own pixels are overwritten with the fill.
    Canvas(int w, int h, uint16_t fill = 0, int border = 8)
        : width(w), height(h), border(border), stride(w + 2 * border), store(size_t(stride) * (h + 2 * border), kGuard)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                At(x, y) = fill;
    }
    // Takes view coordinates without checking them; values down to -border are still inside the
    // store and give guard pixels.
    uint16_t& At(int x, int y) { return store[size_t(y + border) * stride + x + border]; }
    PixelView View()
    {
        PixelView v;
        // The view borrows the store and starts at its first inner pixel, so it must not outlive
        // the canvas.
        v.bits = reinterpret_cast<uint8_t*>(&At(0, 0));
        v.width = width;
        v.height = height;
        // The pitch is in bytes and spans the guard columns too: for a width of 23 it is 39 * 2 =
        // 78. Running off the end of a row therefore lands in the guard, not in the next image
        // row.
        v.pitch = stride * 2;
        v.bitsPerPixel = 16;
        return v;
    }
    // Collects exact matches of one value, so blended pixels do not count. Comparing sets makes
    // the order of drawing irrelevant.
    PixelSet Inked(uint16_t value = kInk)
    {
        PixelSet s;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) == value)
                    s.insert({x, y});
        return s;
    }
    // Checks the border by value, whatever the view itself holds.
    bool GuardIntact() const
    {
        for (int y = 0; y < height + 2 * border; ++y)
            for (int x = 0; x < stride; ++x) {
                const bool inside = x >= border && x < border + width && y >= border && y < border + height;
                if (!inside && store[size_t(y) * stride + x] != kGuard)
                    return false;
            }
        return true;
    }
    // The declaration order matters: members are initialised in this order, and the constructor
    // sizes store from the member stride.
    int width, height, border, stride;
    std::vector<uint16_t> store;
};

// Both corners are included: Box(2, 4, 8, 6) has 7 * 3 = 21 pixels. Corners in the wrong order
// give an empty set.
PixelSet Box(int x1, int y1, int x2, int y2)
{
    PixelSet s;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            s.insert({x, y});
    return s;
}

// Taking the first set by value leaves the caller's set alone. An outline is an outer box minus
// its hole, for example 121 - 81 = 40 pixels for a one-pixel frame 11 pixels wide.
PixelSet Minus(PixelSet a, const PixelSet& b)
{
    for (const auto& p : b)
        a.erase(p);
    return a;
}

PixelSet Union(PixelSet a, const PixelSet& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// The thin walk done one step at a time, end point excluded, for comparison with the raster's
// clipped walk.
PixelSet ReferenceThinSegment(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int w, int h)
{
    // The doubled differences of two int coordinates can exceed 32 bits, so the whole walk uses
    // 64-bit values.
    PixelSet s;
    const int64_t dx = x1 - x0, dy = y1 - y0, adx = std::llabs(dx), ady = std::llabs(dy);
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int64_t x = x0, y = y0;
    // Pixels off the image are dropped but the walk goes on, so the error term enters the image
    // with the value it would have without clipping. That is what a clipped walk has to reproduce.
    auto plot = [&] {
        if (x >= 0 && y >= 0 && x < w && y < h)
            s.insert({int(x), int(y)});
    };
    // Equal differences go to the y loop, and so does a segment of no length, which plots nothing
    // there; callers add the end point themselves.
    if (2 * ady < 2 * adx) {
        // From (0,0) to (3,1) e starts at 2 - 3 = -1, becomes 1 after the first pixel, then steps
        // y and drops to -3, giving (0,0), (1,0), (2,1). An e of exactly 0 steps too, so on ties
        // the pixels depend on the direction of the walk.
        int64_t e = 2 * ady - adx;
        while (x != x1) {
            plot();
            if (e >= 0) {
                y += sy;
                e += 2 * ady - 2 * adx;
            } else {
                e += 2 * ady;
            }
            x += sx;
        }
    } else {
        int64_t e = 2 * adx - ady;
        while (y != y1) {
            plot();
            y += sy;
            if (e >= 0) {
                x += sx;
                e += 2 * adx - 2 * ady;
            } else {
                e += 2 * adx;
            }
        }
    }
    return s;
}

// GoogleTest builds a new fixture for each test, so pen settings do not leak between tests, but
// they do persist through the loops inside one.
class RasterTest : public ::testing::Test {
protected:
    RasterTest()
    {
        // The mode comes first because the colour is packed for the mode in force: white in 555
        // would be 0x7FFF, and Inked would find nothing.
        state.SetPixelMode(kPixelMode565);
        state.SetColor(0xFFFFFF); // packs to 0xFFFF
    }
    GxDrawState state;
};

} // namespace

TEST_F(RasterTest, ThinLinesPlotTheWalkThatIncludesTheEndPoint)
{
    struct Case {
        int x1, y1, x2, y2;
        PixelSet expected;
    };
    // Both major axes, both directions, a single point and an exact diagonal. The last case has
    // ties: e starts at 4 - 4 = 0, so x steps right after the first pixel, from (0,4) to (1,3).
    const Case cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {2, 2, 2, 2, {{2, 2}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {5, 0, 5, 3, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}},
        {0, 4, 2, 0, {{0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8);
        state.DrawLine(canvas.View(), c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(canvas.Inked(), c.expected) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
}

TEST_F(RasterTest, ClippedThinLinesMatchTheStepByStepWalk)
{
    // Deterministic spread of segments, many reaching far outside a small image.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps without undefined behaviour, and the shift drops the low bits,
    // which repeat quickly in such a generator. A range of 40 takes the remainder by 81 and gives
    // -40 to 40.
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(2 * range + 1)) - range;
    };
    for (int i = 0; i < 400; ++i) {
        // The first half stays near the 23 by 17 image, where many segments touch it; the second
        // half mostly exercises long clipped walks.
        const int range = i < 200 ? 40 : 3000;
        // Declarators are evaluated left to right, so the sequence is the same on each compiler;
        // the same calls as function arguments would have no fixed order.
        const int x0 = next(range), y0 = next(range), x1 = next(range), y1 = next(range);
        Canvas canvas(23, 17);
        const RasterPoint pts[2] = {{x0, y0}, {x1, y1}};
        state.DrawPolyline(canvas.View(), pts, 2);
        PixelSet expected = ReferenceThinSegment(x0, y0, x1, y1, 23, 17);
        // The reference leaves the end point out while the polyline draws its last point, so it is
        // added here when it lies on the image.
        if (x1 >= 0 && y1 >= 0 && x1 < 23 && y1 < 17)
            expected.insert({x1, y1});
        // ASSERT stops at the first differing segment instead of reporting hundreds.
        ASSERT_EQ(canvas.Inked(), expected) << x0 << "," << y0 << " -> " << x1 << "," << y1;
        ASSERT_TRUE(canvas.GuardIntact());
    }
}

TEST_F(RasterTest, StraightLinesAlongAnAxisMatchTheStepByStepWalk)
{
    // Both directions of each axis, inside, clipped at either end and wholly outside.
    const int segments[][4] = {{2, 3, 19, 3},  {19, 3, 2, 3},   {-50, 0, 50, 0}, {40, 16, -9, 16}, {0, 17, 22, 17}, {4, -1, 9, -1},
                               {5, 2, 5, 14},  {5, 14, 5, 2},   {0, -30, 0, 30}, {22, 40, 22, 5},  {23, 0, 23, 16}, {-1, 3, -1, 9},
                               {7, 7, 8, 7},   {7, 7, 7, 8}};
    // Row 17, row -1, column 23 and column -1 lie one pixel outside the image, so those segments
    // must leave it blank.
    for (const auto& g : segments) {
        Canvas canvas(23, 17);
        state.DrawLine(canvas.View(), g[0], g[1], g[2], g[3]);
        PixelSet expected = ReferenceThinSegment(g[0], g[1], g[2], g[3], 23, 17);
        if (g[2] >= 0 && g[3] >= 0 && g[2] < 23 && g[3] < 17)
            expected.insert({g[2], g[3]});
        ASSERT_EQ(canvas.Inked(), expected) << g[0] << "," << g[1] << " -> " << g[2] << "," << g[3];
        ASSERT_TRUE(canvas.GuardIntact());
    }
}

TEST_F(RasterTest, LinesFromFarAwayCrossTheImageOnTheSamePixelsAsTheFullWalk)
{
    // Segments through two points of the image, stretched far beyond it in both directions.
    const int pairs[][4] = {{1, 2, 20, 9}, {3, 15, 7, 0}, {22, 1, 0, 4}, {5, 5, 6, 16}, {0, 0, 22, 16}, {11, 3, 12, 3}};
    for (const auto& p : pairs) {
        // The ends move out by whole multiples of the difference, so the line still passes through
        // both points. For (1,2) to (20,9) a stretch of 1000 starts at (-18999, -6998) and ends at
        // (19020, 7009). Both ends are off the image, so no end point needs adding.
        for (int64_t stretch : {1000, 40000}) {
            const int64_t dx = p[2] - p[0], dy = p[3] - p[1];
            const int x0 = int(p[0] - dx * stretch), y0 = int(p[1] - dy * stretch);
            const int x1 = int(p[2] + dx * stretch), y1 = int(p[3] + dy * stretch);
            Canvas canvas(23, 17);
            state.DrawLine(canvas.View(), x0, y0, x1, y1);
            const PixelSet expected = ReferenceThinSegment(x0, y0, x1, y1, 23, 17);
            // Without this, two empty sets would compare equal and the case would prove nothing.
            EXPECT_FALSE(expected.empty());
            ASSERT_EQ(canvas.Inked(), expected) << x0 << "," << y0 << " -> " << x1 << "," << y1;
        }
    }
}

TEST_F(RasterTest, PolylineDrawsEachSegmentWithoutItsEndAndThenTheLastPoint)
{
    Canvas canvas(10, 10);
    const RasterPoint pts[3] = {{1, 1}, {4, 1}, {4, 3}};
    state.DrawPolyline(canvas.View(), pts, 3);
    // The corner (4,1) comes from the start of the second segment, since the first stops at (3,1);
    // (4,3) is the final point.
    EXPECT_EQ(canvas.Inked(), (PixelSet{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}}));
}

TEST_F(RasterTest, RoundPenMasksHaveTheExpectedHalfWidths)
{
    struct Case {
        int width;
        std::vector<int32_t> rows;
    };
    // Each entry is the half width h of one pen row. As the discs in the next test show, an odd
    // pen covers x - h to x + h and an even one x - 1 - h to x + h, so a 0 means one pixel for
    // width 3 but two for width 2.
    const Case cases[] = {
        {1, {0}},
        {2, {0, 0}},
        {3, {0, 1, 0}},
        {4, {0, 1, 1, 0}},
        {5, {1, 2, 2, 2, 1}},
        {7, {1, 2, 3, 3, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        const int32_t* mask = state.PenMask(c.width);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(std::vector<int32_t>(mask, mask + c.width), c.rows) << "width " << c.width;
    }
    EXPECT_EQ(state.PenMask(5), state.PenMask(5)); // made once and kept
}

TEST_F(RasterTest, ThickPointsAreDiscsOfThePenWidth)
{
    struct Case {
        int width;
        PixelSet expected; // around (10, 10)
    };
    // Even pens have no middle pixel and reach one further left and up: width 4 around 10 covers 8
    // to 11.
    const Case cases[] = {
        {3, {{10, 9}, {9, 10}, {10, 10}, {11, 10}, {10, 11}}},
        {4, Union(Union(Box(9, 8, 10, 8), Box(8, 9, 11, 10)), Box(9, 11, 10, 11))},
        {2, Box(9, 9, 10, 10)},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 20);
        state.SetPenWidth(c.width);
        state.SetPenShape(0); // a point is a disc whatever the shape
        state.DrawPoint(canvas.View(), 10, 10);
        EXPECT_EQ(canvas.Inked(), c.expected) << "width " << c.width;
    }
    Canvas canvas(20, 20);
    state.SetPenWidth(1);
    state.DrawPoint(canvas.View(), 3, 4);
    EXPECT_EQ(canvas.Inked(), (PixelSet{{3, 4}}));
}

TEST_F(RasterTest, ThickLinesFillTheSegmentAndRoundPensAddEndDiscs)
{
    state.SetPenWidth(3);
    state.SetPenShape(0);
    Canvas flat(16, 12);
    state.DrawLine(flat.View(), 2, 5, 8, 5);
    EXPECT_EQ(flat.Inked(), Box(2, 4, 8, 6));

    state.SetPenShape(1);
    Canvas round(16, 12);
    state.DrawLine(round.View(), 2, 5, 8, 5);
    // The discs of width 3 at both ends have half widths 0, 1, 0, so only their middle rows reach
    // past the flat ends, at x = 1 and x = 9.
    EXPECT_EQ(round.Inked(), Union(Box(2, 4, 8, 6), {{1, 5}, {9, 5}}));

    state.SetPenShape(0);
    Canvas vertical(16, 12);
    state.DrawLine(vertical.View(), 5, 1, 5, 7);
    EXPECT_EQ(vertical.Inked(), Box(4, 1, 6, 7));

    // A diagonal band of width 5 (W - 1 = 4 between its long edges) and length 14.1: about 57 pixels, all near the line, one span
    // per row, covering the line itself away from the cut ends.
    Canvas diagonal(20, 20);
    state.SetPenWidth(5);
    state.DrawLine(diagonal.View(), 4, 4, 14, 14);
    const PixelSet band = diagonal.Inked();
    // The limits leave roughly a fifth either way around 57 for rounding at the edges. Half the
    // band is 2 across, or about 2.8 measured along x, so a difference of 4 allows about one more
    // pixel.
    EXPECT_GE(band.size(), 45u);
    EXPECT_LE(band.size(), 68u);
    for (const auto& [x, y] : band)
        EXPECT_LE(std::abs(x - y), 4) << x << "," << y;
    // In a row without holes the count equals last - first + 1; a row without ink must count 0.
    for (int y = 0; y < 20; ++y) {
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < 20; ++x)
            if (band.count({x, y})) {
                first = first < 0 ? x : first;
                last = x;
                ++count;
            }
        EXPECT_EQ(count, first < 0 ? 0 : last - first + 1) << "row " << y;
    }
    for (int d = 5; d <= 14; ++d)
        EXPECT_TRUE(band.count({d, d})) << d;
}

// Lines a pixel off an axis have end edges that cross less than a row; such an edge must not
// paint its whole row. Every inked pixel lies near the segment, and the line's own middle is
// covered.
TEST_F(RasterTest, ThickLinesStayNearTheirSegmentAtBothEnds)
{
    struct Case {
        int x0, y0, x1, y1, width;
    };
    // Slopes of one or two pixels over a long run in all four directions, then two near-diagonals.
    // No case is a single point, so the division by length2 below is defined.
    const Case cases[] = {
        {20, 10, 21, 110, 2}, {21, 110, 20, 10, 2}, {10, 20, 110, 21, 2}, {110, 21, 10, 20, 2},
        {60, 10, 59, 90, 2},  {10, 60, 90, 59, 2},  {20, 10, 21, 110, 3}, {10, 20, 110, 21, 4},
        {60, 60, 62, 14, 2},  {60, 60, 106, 62, 2}, {60, 60, 14, 58, 2},  {60, 60, 58, 106, 2},
        {60, 60, 95, 27, 2},  {60, 60, 27, 95, 2},
    };
    for (const Case& c : cases) {
        state.SetPenWidth(c.width);
        state.SetPenShape(0);
        Canvas canvas(128, 128);
        state.DrawLine(canvas.View(), c.x0, c.y0, c.x1, c.y1);
        const PixelSet inked = canvas.Inked();
        const double dx = c.x1 - c.x0, dy = c.y1 - c.y0, length2 = dx * dx + dy * dy;
        const std::string name = std::to_string(c.x0) + "," + std::to_string(c.y0) + " to " + std::to_string(c.x1) + "," +
                                 std::to_string(c.y1) + " width " + std::to_string(c.width);
        for (const auto& [x, y] : inked) {
            // From the pixel's centre to the nearest point of the segment.
            const double px = x + 0.5 - c.x0, py = y + 0.5 - c.y0;
            // Clamping t to the segment makes a pixel beyond an end measure its distance to that
            // end, so overshoot along the line fails as well as spread across it.
            const double t = std::clamp((px * dx + py * dy) / length2, 0.0, 1.0);
            const double distance = std::hypot(px - t * dx, py - t * dy);
            EXPECT_LE(distance, c.width / 2.0 + 1.0) << name << ": pixel " << x << "," << y;
        }
        const int steps = static_cast<int>(std::max(std::abs(dx), std::abs(dy)));
        // One sample per step of the longer axis, over the middle half: a run of 100 checks steps
        // 25 to 75 and leaves the cut ends out.
        for (int i = steps / 4; i <= 3 * steps / 4; ++i) {
            const int x = c.x0 + static_cast<int>(std::lround(dx * i / steps)), y = c.y0 + static_cast<int>(std::lround(dy * i / steps));
            // An even pen lies around the corner between pixels, so the pixel to the left, above
            // or diagonal may carry the line instead.
            const bool near = inked.count({x, y}) || inked.count({x - 1, y}) || inked.count({x, y - 1}) || inked.count({x - 1, y - 1});
            EXPECT_TRUE(near) << name << ": gap at " << x << "," << y;
        }
        EXPECT_TRUE(canvas.GuardIntact()) << name;
    }
}

TEST_F(RasterTest, ThickLinesJustOutsideTheImageLeaveItUntouched)
{
    state.SetPenWidth(3);
    state.SetPenShape(0);
    Canvas canvas(10, 10);
    // Width 3 at x = -2 covers columns -3 to -1, just short of the image.
    state.DrawLine(canvas.View(), -2, 2, -2, 8);
    state.DrawLine(canvas.View(), 2, -2, 8, -2);
    EXPECT_TRUE(canvas.Inked().empty());
    // One pixel nearer, the pen covers columns -2 to 0, so exactly column 0 appears.
    state.DrawLine(canvas.View(), -1, 2, -1, 8);
    EXPECT_EQ(canvas.Inked(), Box(0, 2, 0, 8));
}

TEST_F(RasterTest, RectangleOutlinesAndFrames)
{
    Canvas thin(30, 30);
    state.DrawRectangle(thin.View(), 20, 20, 10, 10); // corners in any order
    EXPECT_EQ(thin.Inked(), Minus(Box(10, 10, 20, 20), Box(11, 11, 19, 19)));

    state.SetPenWidth(3);
    Canvas centred(30, 30);
    state.DrawRectangle(centred.View(), 10, 10, 20, 20);
    // The pen straddles the edge: one pixel outside, one on it and one inside, so the hole starts
    // at 12.
    EXPECT_EQ(centred.Inked(), Minus(Box(9, 9, 21, 21), Box(12, 12, 18, 18)));

    state.SetFrameInside(true);
    Canvas inside(30, 30);
    state.DrawRectangle(inside.View(), 10, 10, 20, 20);
    // With the frame inside, the outer edge stays at 10 and 20 and the three pixels go inward, so
    // the hole starts at 13.
    EXPECT_EQ(inside.Inked(), Minus(Box(10, 10, 20, 20), Box(13, 13, 17, 17)));

    // Too small for a hole: the whole rectangle is filled.
    Canvas small(30, 30);
    state.DrawRectangle(small.View(), 10, 10, 15, 15);
    // The sides 10 to 12 and 13 to 15 meet in the six-pixel rectangle, with pen width 3 and the
    // inside frame still set.
    EXPECT_EQ(small.Inked(), Box(10, 10, 15, 15));
}

TEST_F(RasterTest, FillModesWriteBlendOrSkip)
{
    struct Case {
        int32_t pixelMode;
        int32_t fillMode;
        uint32_t background;
        uint16_t before;
        uint16_t after;
    };
    // Half of 0xFFFF over black in 565 is 15, 31, 15 per channel, packed as 0x7BEF; in 555 it is
    // 15 in each, giving 0x3DEF with the top bit clear. The opaque cases show red in the lowest
    // colour byte.
    const Case cases[] = {
        {kPixelMode565, kFillHalf, 0x000000, 0xFFFF, 0x7BEF},
        {kPixelMode555, kFillHalf, 0x000000, 0xFFFF, 0x3DEF},
        {kPixelMode565, kFillHalf, 0xFFFFFF, 0x0000, 0x7BEF},
        {kPixelMode565, kFillOpaque, 0x0000FF, 0x1234, 0xF800},
        {kPixelMode555, kFillOpaque, 0x00FF00, 0x1234, 0x03E0},
        {kPixelMode565, kFillNone, 0x000000, 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        // A state of its own for each case keeps one case's mode and colours out of the next.
        GxDrawState s;
        s.SetPixelMode(c.pixelMode);
        s.SetBackColor(c.background);
        s.SetFillMode(c.fillMode);
        Canvas canvas(6, 6, c.before);
        // The corners come reversed in both axes and are inclusive, so columns 1 to 4 and rows 2
        // to 4 are filled. The checks take two opposite corners and one neighbour beyond each
        // side.
        s.FillRectangle(canvas.View(), 4, 4, 1, 2);
        EXPECT_EQ(canvas.At(1, 2), c.after);
        EXPECT_EQ(canvas.At(4, 4), c.after);
        EXPECT_EQ(canvas.At(0, 2), c.before);
        EXPECT_EQ(canvas.At(5, 4), c.before);
        EXPECT_EQ(canvas.At(2, 1), c.before);
        EXPECT_EQ(canvas.At(2, 5), c.before);
    }
}

TEST_F(RasterTest, ThinCirclesOfSmallRadii)
{
    Canvas zero(10, 10);
    state.DrawCircle(zero.View(), 5, 5, 0);
    EXPECT_EQ(zero.Inked(), (PixelSet{{5, 5}}));

    Canvas one(10, 10);
    state.DrawCircle(one.View(), 5, 5, 1);
    EXPECT_EQ(one.Inked(), (PixelSet{{5, 4}, {4, 5}, {6, 5}, {5, 6}}));

    Canvas negative(10, 10);
    // A negative radius counts as 0 and leaves the centre pixel.
    state.DrawCircle(negative.View(), 5, 5, -7);
    EXPECT_EQ(negative.Inked(), (PixelSet{{5, 5}}));
}

TEST_F(RasterTest, ThinCircleIsSymmetricAndOnItsRadius)
{
    for (int r : {3, 7, 12}) {
        Canvas canvas(40, 40);
        state.DrawCircle(canvas.View(), 20, 20, r);
        const PixelSet ring = canvas.Inked();
        for (const auto& [x, y] : ring) {
            const double d = std::hypot(x - 20, y - 20);
            EXPECT_LT(std::fabs(d - r), 0.8) << r << ": " << x << "," << y;
            // Mirroring about 20 maps x to 40 - x. Swapping x and y is a valid reflection because
            // both centre coordinates are 20.
            EXPECT_TRUE(ring.count({40 - x, y}) && ring.count({x, 40 - y}) && ring.count({y, x}));
        }
        // Closed: every octant step moves to an 8-neighbour.
        EXPECT_GE(ring.size(), size_t(4 * r));
    }
}

TEST_F(RasterTest, RingsCoverThePenWidthAroundTheRadius)
{
    state.SetPenWidth(3);
    Canvas canvas(40, 40);
    state.DrawCircle(canvas.View(), 20, 20, 10);
    const PixelSet ring = canvas.Inked();
    // Outer radius 11, inner radius 8: the band between them is solid, outside it is empty.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const double d = std::hypot(x - 20, y - 20);
            // Distances near the two edges are left untested, since rounding decides those pixels;
            // the firm bands are checked on either side.
            if (d > 8.6 && d < 10.6) {
                EXPECT_TRUE(ring.count({x, y})) << x << "," << y;
            }
            if (d < 8.0 || d > 11.5) {
                EXPECT_FALSE(ring.count({x, y})) << x << "," << y;
            }
        }
    // On the axes there is no such doubt: 20 - 11 = 9 and 20 + 11 = 31 must be inked.
    EXPECT_TRUE(ring.count({20, 9}) && ring.count({20, 31}) && ring.count({9, 20}) && ring.count({31, 20}));
}

TEST_F(RasterTest, RingWiderThanItsCircleIsASolidDisc)
{
    state.SetPenWidth(6);
    Canvas canvas(20, 20);
    state.DrawCircle(canvas.View(), 10, 10, 2); // outer radius 4, no room for a hole
    const PixelSet disc = canvas.Inked();
    EXPECT_TRUE(disc.count({10, 10}));
    // A limit of 3.5 stays half a pixel within the outer radius, so edge rounding cannot fail the
    // test.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (std::hypot(x - 10, y - 10) <= 3.5) {
                EXPECT_TRUE(disc.count({x, y})) << x << "," << y;
            }
}

TEST_F(RasterTest, HorizontalAndVerticalLinesIgnoreThePenWidth)
{
    state.SetPenWidth(9);
    Canvas canvas(10, 10);
    // The arguments are two x values and then the row; the vertical call takes the column and then
    // two y values. Either order of ends works and both ends are drawn.
    state.DrawHLine(canvas.View(), 6, 2, 1);
    state.DrawVLine(canvas.View(), 8, 7, 4);
    EXPECT_EQ(canvas.Inked(), Union(Box(2, 1, 6, 1), Box(8, 4, 8, 7)));
}

TEST_F(RasterTest, LineToDrawsFromTheCurrentPointAndMovesIt)
{
    Canvas canvas(10, 10);
    state.MoveTo(1, 1);
    state.LineTo(canvas.View(), 1, 3);
    state.LineTo(canvas.View(), 3, 3);
    EXPECT_EQ(state.Values().currentX, 3);
    EXPECT_EQ(state.Values().currentY, 3);
    // The second line starts at (1,3), where the first one ended, without another MoveTo.
    EXPECT_EQ(canvas.Inked(), (PixelSet{{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(RasterTest, LinesOnEightBitImagesWriteTheIndexByte)
{
    std::vector<uint8_t> bytes(8 * 6, 0);
    PixelView v{bytes.data(), 8, 6, 8, 8, nullptr};
    state.SetForegroundIndex(7);
    state.DrawLine(v, 0, 0, 3, 1);
    std::vector<uint8_t> expected(8 * 6, 0);
    // The pitch equals the width, so pixel (x, y) is byte y * 8 + x; these are the same four
    // pixels as the first thin-line case.
    expected[0] = expected[1] = expected[8 + 2] = expected[8 + 3] = 7;
    EXPECT_EQ(bytes, expected);

    // Other primitives leave 8-bit images alone.
    state.DrawRectangle(v, 0, 0, 7, 5);
    state.DrawCircle(v, 3, 3, 2);
    state.SetFillMode(kFillOpaque);
    state.FillRectangle(v, 0, 0, 7, 5);
    EXPECT_EQ(bytes, expected);

    state.SetPenWidth(3);
    std::fill(bytes.begin(), bytes.end(), 0);
    state.SetPenShape(1); // no discs on 8-bit images
    state.DrawLine(v, 2, 2, 5, 2);
    // Columns 1 and 6 must stay 0: a round pen on a 16-bit image would ink them in row 2.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bytes[size_t(y) * 8 + x], (x >= 2 && x <= 5 && y >= 1 && y <= 3) ? 7 : 0) << x << "," << y;
}

TEST_F(RasterTest, NothingIsWrittenOutsideTheImage)
{
    // The distance between these two values does not fit in an int, so the raster needs wider
    // arithmetic for differences, clipping and pen offsets.
    const int big = INT_MAX, small = INT_MIN;
    for (int width : {1, 2, 3, 8, 40, 300}) {
        Canvas canvas(13, 9);
        const PixelView v = canvas.View();
        state.SetPenWidth(width);
        for (int shape : {0, 1}) {
            state.SetPenShape(shape);
            // Pairs flat pens with centred frames and round pens with inside frames, which covers
            // both settings without a further loop.
            state.SetFrameInside(shape == 1);
            const RasterPoint pts[] = {{-5, -5}, {20, 3}, {6, 40}, {small, big}, {big, small}, {-3, 4}};
            state.DrawPolyline(v, pts, 6);
            state.DrawLine(v, small, small, big, big);
            state.DrawLine(v, -1000000, 4, 1000000, 5);
            state.DrawPoint(v, 12, 8);
            state.DrawPoint(v, small, big);
            state.DrawCircle(v, 6, 4, 10);
            state.DrawCircle(v, 6, 4, big);
            state.DrawCircle(v, small, big, 3);
            state.DrawCircle(v, -2, -2, 5);
            state.DrawRectangle(v, -3, -3, 15, 11);
            state.DrawRectangle(v, small, small, big, big);
            state.DrawHLine(v, small, big, 8);
            state.DrawVLine(v, 12, small, big);
            state.SetFillMode(kFillHalf);
            state.FillRectangle(v, small, small, big, big);
        }
        EXPECT_TRUE(canvas.GuardIntact()) << "pen width " << width;
    }
}

TEST_F(RasterTest, ViewsWithoutPixelsOrWithAShortPitchDrawNothing)
{
    Canvas canvas(10, 10);
    PixelView noBits = canvas.View();
    noBits.bits = nullptr;
    PixelView shortPitch = canvas.View();
    // A row of ten 16-bit pixels needs 20 bytes.
    shortPitch.pitch = 10; // less than a row of 16-bit pixels
    for (const PixelView& v : {noBits, shortPitch, PixelView{}}) {
        state.DrawLine(v, 0, 0, 9, 9);
        state.DrawCircle(v, 5, 5, 3);
        state.DrawPoint(v, 1, 1);
        state.FillRectangle(v, 0, 0, 9, 9);
    }
    state.DrawPolyline(canvas.View(), nullptr, 4);
    // The short-pitch view and the null point list both used this canvas, so ink drawn through
    // either would show here.
    EXPECT_TRUE(canvas.Inked().empty());
}

TEST_F(RasterTest, SavedStatesComeBackInOrderAndTheStackIsBounded)
{
    state.SetPenWidth(2);
    state.PushDrawState();
    state.SetPenWidth(7);
    state.SetFillMode(kFillNone);
    state.PushDrawState();
    state.SetPenWidth(9);
    state.PopDrawState();
    EXPECT_EQ(state.GetPenWidth(), 7);
    state.PopDrawState();
    EXPECT_EQ(state.GetPenWidth(), 2);
    // The fill mode returns along with the pen width, so a push saves more than the pen; a push
    // also leaves the current values in force.
    EXPECT_EQ(state.GetFillMode(), kFillOpaque);
    state.PopDrawState(); // empty: nothing changes
    EXPECT_EQ(state.GetPenWidth(), 2);

    for (int i = 0; i < 30; ++i) {
        state.SetPenWidth(i);
        state.PushDrawState();
    }
    // Pushes onto a full stack are dropped rather than displacing older entries, which is why the
    // last pop that takes effect brings back width 0. Extra pops do nothing.
    EXPECT_EQ(state.StackDepth(), kDrawStateStackDepth);
    for (int i = 0; i < 30; ++i)
        state.PopDrawState();
    EXPECT_EQ(state.StackDepth(), 0);
    EXPECT_EQ(state.GetPenWidth(), 0); // the first state pushed
}

TEST_F(RasterTest, ColoursPackForThePixelModeAndSettersAnswerThePreviousValue)
{
    GxDrawState s;
    EXPECT_EQ(s.GetForegroundColor(), 0xFFFFFFu);
    EXPECT_EQ(s.Values().forePacked, 0xFFFF);
    s.SetPixelMode(kPixelMode565);
    EXPECT_EQ(s.SetForegroundColor(0x0000FF), 0xFFFFFFu);
    EXPECT_EQ(s.Values().forePacked, 0xF800);
    s.SetPixelMode(kPixelMode555);
    EXPECT_EQ(s.SetColor(0xFF0000), 0x0000FFu);
    EXPECT_EQ(s.Values().forePacked, 0x001F);
    EXPECT_EQ(s.SetBackColor(0x00FF00), 0xFFFFFFu);
    EXPECT_EQ(s.Values().backPacked, 0x03E0);
    // On a 32-bit display SetColor sets the index.
    s.SetPixelMode(kPixelMode32);
    // The answer is the previous index, 0, and the new one keeps the low byte of 0x1234; the
    // foreground colour stays as the 555 call left it.
    EXPECT_EQ(s.SetColor(0x1234), 0u);
    EXPECT_EQ(s.GetForegroundIndex(), 0x34);
    EXPECT_EQ(s.GetForegroundColor(), 0xFF0000u);
    EXPECT_EQ(s.SetPenWidth(4), 1);
    EXPECT_EQ(s.SetPenShape(0), 1);
    EXPECT_FALSE(s.SetFrameInside(true));
    EXPECT_EQ(s.SetFillMode(1), 2);
}
