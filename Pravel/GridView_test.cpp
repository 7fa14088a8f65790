/*
 * Checks the map view on small made-up grids, from its limits and motion down to single palette
 * indices. Each test fills a grid, builds a view over it through the fixture, moves or configures
 * the view, and then reads back its state or the 8-bit render surface. Pixel checks call RenderAll
 * first, because they look at what the last render left. Animated moves run on the fixture's
 * clock, which the test advances itself. The view works on the grid through a pointer, so the
 * tests declare the grid before the view and it is destroyed after it.
 */
#include "Pravel/GridView.h"

#include <gtest/gtest.h>

#include "Pravel/ControlsTesting.h"
#include "Pravel/MapTesting.h"

namespace {

class GridViewTest : public ControlsTest {
protected:
    std::unique_ptr<GridView> View(const MapGrid* g, int32_t w, int32_t h, const ColourBand* bands = nullptr, int32_t count = 0)
    {
        auto v = std::make_unique<GridView>(panel.get(), 7, 0, 0, w, h, g, 0, bands, count);
        // The panel serves as parent during construction only. The view is then taken out of it,
        // because the returned unique_ptr is what deletes the view.
        panel->RemoveChild(v.get());
        return v;
    }
    // Index of the render surface at (x, y).
    static int32_t RenderIndex(const GridView& v, int32_t x, int32_t y)
    {
        const GxImage3* s = v.RenderSurface();
        // Rows are stepped by the pitch, which may be larger than the visible width.
        return s->pixels[static_cast<size_t>(y) * s->pitch + x];
    }
};

TEST_F(GridViewTest, SetGridCentresOnTheGridWithTheSmallerExtentAndLimitsFromTheLarger)
{
    TestGrid t(101, 51, 100, 50);
    auto v = View(t.Map(), 400, 300);
    EXPECT_DOUBLE_EQ(v->CentreX(), 50);
    EXPECT_DOUBLE_EQ(v->CentreY(), 25);
    // The smaller extent, 50, is the starting zoom, while the upper limit of 120 is 1.2 times the
    // larger extent, 100.
    EXPECT_DOUBLE_EQ(v->Zoom(), 50);
    EXPECT_DOUBLE_EQ(v->MinZoom(), 1);
    EXPECT_DOUBLE_EQ(v->MaxZoom(), 120);
}

TEST_F(GridViewTest, ZoomStopsAtOneKilometreAndWhereTheViewCoversTheGrid)
{
    TestGrid t(101, 51, 100, 50);
    auto v = View(t.Map(), 400, 300);
    struct Case {
        double zoom, expected;
    };
    // 400 x 300 pixels over 100 x 50 km: the 50 rows of cells fill the 300 pixels at a zoom of
    // 50 x 50 / (51 x 0.75) km across the 400.
    for (const Case c : {Case{0.2, 1.0}, Case{1.0, 1.0}, Case{30, 30}, Case{500, 50.0 * 50 / (51 * 0.75)}}) {
        // The request of 500 ends at 2500 / 38.25 = 65.36, well under the MaxZoom of 120: here
        // covering the grid is the tighter limit.
        v->MoveView(50, 25, c.zoom, 1, 0);
        EXPECT_NEAR(v->Zoom(), c.expected, 1e-9) << c.zoom;
    }
    // The view never hangs over a non-wrapping grid.
    v->MoveView(-40, 400, 20, 1, 0);
    double gx = 0, gy = 0;
    // The requested centre lies past the low x edge and the high y edge, so the pixel at x 0 in
    // the last row is the corner that would hang over on both axes.
    v->PixelToGrid(0, 299, &gx, &gy);
    EXPECT_GE(gx, -0.1);
    EXPECT_LE(gy, 50.1);
}

TEST_F(GridViewTest, GridsUnderTwoByTwoAreRefusedAndViewsKeepTwoPixels)
{
    for (auto [c, r] : {std::pair{1, 50}, std::pair{50, 1}, std::pair{0, 0}}) {
        // The grid is built with at least one sample each way, and only then are the counts
        // overwritten with the sizes under test.
        TestGrid t(std::max(c, 1), std::max(r, 1), 10, 10);
        t.grid.cols = c;
        t.grid.rows = r;
        auto v = View(t.Map(), 100, 100);
        EXPECT_EQ(v->Grid(), nullptr) << c << "x" << r;
        v->MoveView(3, 3, 5, 1, 0);
        // With the grid refused, the move to 3 has no effect and the centre stays at 0.
        EXPECT_EQ(v->CentreX(), 0);
    }
    TestGrid t(11, 11, 10, 10);
    auto v = View(t.Map(), 0, 0);
    EXPECT_EQ(v->ViewWidth(), 2);
    EXPECT_EQ(v->ViewHeight(), 2);
    v->RenderAll();
    // A size of 0 is raised to 2 on both axes; this would catch an extent divided by a zero size.
    EXPECT_TRUE(std::isfinite(v->ExtentX()));
}

TEST_F(GridViewTest, UndefinedMovesAreIgnored)
{
    TestGrid t(101, 101, 100, 100);
    auto v = View(t.Map(), 100, 100);
    v->MoveView(40, 60, 30, 1, 0);
    v->RenderAll();
    for (double bad : {NAN, INFINITY}) {
        // One bad argument drops the whole call: the valid 50 and 30 beside it must not be taken
        // over either, so all three values are compared afterwards.
        v->MoveView(bad, 50, 30, 1, 0);
        v->MoveView(50, 50, bad, 1, 0);
        v->SetViewDirect(50, bad, 30);
        EXPECT_DOUBLE_EQ(v->CentreX(), 40);
        EXPECT_DOUBLE_EQ(v->CentreY(), 60);
        EXPECT_DOUBLE_EQ(v->Zoom(), 30);
    }
}

TEST_F(GridViewTest, AFourStepMoveStartsAtOnceAndLandsOnTheThirdTick)
{
    TestGrid t(201, 201, 200, 200);
    auto v = View(t.Map(), 200, 200);
    v->MoveView(100, 100, 20, 1, 0);
    const int64_t start = clock.NowMilliseconds();
    v->MoveView(140, 100, 20, 4, 0);
    // The first of the four steps is taken inside MoveView and covers 0.55 of the way: 100 + 22 =
    // 122. That leaves three steps for the clock ticks.
    EXPECT_NEAR(v->CentreX(), 100 + 0.55 * 40, 1e-9);
    RunUntil(start + 60);
    EXPECT_NE(v->CentreX(), 140);
    RunUntil(start + 90);
    EXPECT_DOUBLE_EQ(v->CentreX(), 140);
    // A new target given during a move is reached by the same animation.
    v->MoveView(100, 100, 20, 4, 0);
    // Stops the clock part way through, so the next call meets a running animation with its old
    // target still at 100.
    RunUntil(clock.NowMilliseconds() + 25);
    v->MoveView(60, 100, 20, 4, 0);
    RunUntil(clock.NowMilliseconds() + 200);
    EXPECT_DOUBLE_EQ(v->CentreX(), 60);
}

TEST_F(GridViewTest, AScrollRendersOnlyTheUncoveredStripsAndMatchesAFullRender)
{
    TestGrid t = ConeIsland();
    auto v = View(t.Map(), 160, 120);
    v->MoveView(60, 45, 30, 1, 0);
    v->RenderAll();
    const double cpp = v->ExtentX() / 160;
    struct Case {
        int32_t dx, dy;
        int64_t pixels;
    };
    // Only uncovered pixels may be counted. A shift of 3, 4 uncovers 4 full rows (640) and 3
    // columns of the other 116 rows (348), 988 in all, with the shared corner counted once. A
    // shift of 170 exceeds the width of 160, so nothing can be kept and all 19200 pixels are
    // rendered.
    for (const Case c : {Case{7, 0, 7 * 120}, Case{0, -5, 5 * 160}, Case{3, 4, 4 * 160 + 3 * 116}, Case{-170, 0, 160 * 120}}) {
        v->renderedPixels = 0;
        // Moving the centre by -dx pixels shifts the picture by +dx. The requested zoom is passed
        // back unchanged because cpp was worked out once and has to hold for every case.
        v->MoveView(v->CentreX() - c.dx * cpp, v->CentreY() - c.dy * cpp, v->RequestedZoom(), 1, 0);
        EXPECT_EQ(v->renderedPixels, c.pixels) << c.dx << "," << c.dy;
        // What the scroll left equals a render from scratch at the new place.
        std::vector<uint8_t> scrolled;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x)
                scrolled.push_back(static_cast<uint8_t>(RenderIndex(*v, x, y)));
        // The scrolled picture has been copied out by now, since this render overwrites the same
        // surface.
        v->Rerender();
        v->RenderAll();
        int32_t differ = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x)
                differ += scrolled[static_cast<size_t>(y) * 160 + x] != RenderIndex(*v, x, y);
        EXPECT_EQ(differ, 0) << c.dx << "," << c.dy;
    }
}

TEST_F(GridViewTest, AFixedCentreIgnoresPansButNotZooms)
{
    TestGrid t(201, 201, 200, 200);
    auto v = View(t.Map(), 200, 200);
    v->MoveView(100, 100, 20, 1, 0);
    v->SetFixedCentre(80, 90);
    v->PanXPlus();
    v->PanYMinus();
    EXPECT_DOUBLE_EQ(v->CentreX(), 80);
    EXPECT_DOUBLE_EQ(v->CentreY(), 90);
    const double z = v->Zoom();
    v->ZoomByFactor();
    // Half the zoom value means half the distance shown, so this step zooms in.
    EXPECT_DOUBLE_EQ(v->Zoom(), z / 2);
}

TEST_F(GridViewTest, PanningAWrappingGridKeepsTheCentreInsideOnePeriod)
{
    TestGrid t(101, 51, 100, 50);
    t.grid.wrapX = 1;
    auto v = View(t.Map(), 200, 100);
    v->MoveView(50, 25, 40, 1, 0);
    for (int i = 0; i < 40; ++i) {
        v->PanXPlus();
        EXPECT_GE(v->CentreX(), 0);
        // The bound is strict because on a wrapping grid 100 is the same place as 0.
        EXPECT_LT(v->CentreX(), 100);
    }
}

TEST_F(GridViewTest, ShadeLevelsFitTheBandsAndThePaletteLayout)
{
    struct Case {
        int32_t levels, bands, overlay;
        bool shaded;
        int32_t expected;
    };
    // The bands and one black run, each L entries long, must stay below 256. With 30 bands, 31 x 9
    // = 279 is too many and 31 x 8 = 248 fits; with 31 bands, 32 x 8 = 256 is already refused and
    // 7 is left. A request of 40 is cut to 32, and 0 is raised to 1.
    for (const Case c : {Case{9, 24, 0, false, 9}, Case{9, 30, 0, false, 8}, Case{9, 16, 7, false, 9}, Case{9, 16, 11, true, 9},
                         Case{9, 31, 0, false, 7}, Case{40, 1, 1, false, 32}, Case{0, 1, 0, false, 1}})
        EXPECT_EQ(FitShadeLevels(c.levels, c.bands, c.overlay, c.shaded), c.expected) << c.bands << " " << c.overlay;
    TestGrid t(21, 21, 20, 20);
    auto v = View(t.Map(), 64, 64);
    v->RenderAll();
    ASSERT_EQ(v->BandCount(), 24);
    ASSERT_EQ(v->ShadeLevels(), 9);
    const uint8_t* p = v->Palette();
    // 24 x 9 band entries, 9 black, then the magenta filler from 225 on.
    for (int e = 216; e < 225; ++e)
        EXPECT_EQ(p[e * 4] | p[e * 4 + 1] | p[e * 4 + 2], 0) << e;
    EXPECT_EQ(p[224 * 4], 0);
    EXPECT_EQ(p[225 * 4], 255);
    EXPECT_EQ(p[225 * 4 + 1], 0);
    EXPECT_EQ(p[225 * 4 + 2], 255);
    // Band 0 after sorting is -10000..-6000 (0x000040): levels run from dark to bright blue.
    EXPECT_LT(p[0], p[8 * 4]);
}

TEST_F(GridViewTest, AFlatGridGivesTheMiddleShadeForAnyReliefAngle)
{
    TestGrid t(41, 41, 40, 40, 250);
    for (double angle : {0.5, 1.75, 20.0}) {
        auto v = View(t.Map(), 64, 64);
        v->SetReliefAngle(angle);
        v->BuildShadeGrid();
        // The corner 0, 0 is included because it lacks neighbours on two sides and still has to
        // come out flat.
        for (auto [i, j] : {std::pair{0, 0}, std::pair{5, 7}, std::pair{20, 20}})
            EXPECT_EQ(v->ShadeByteAt(i, j), 128) << angle;
    }
}

TEST_F(GridViewTest, SlopesFacingTheLightAreBrighter)
{
    // Rising to the east, the slope faces west: lit from the west it is bright, from the east dark.
    TestGrid t(41, 41, 40, 40);
    for (int32_t j = 0; j < 41; ++j)
        for (int32_t i = 0; i < 41; ++i)
            t.at(i, j) = static_cast<int16_t>(i * 30);
    auto v = View(t.Map(), 64, 64);
    v->SetLightAzimuth(270);
    // The shades are rebuilt after each change of azimuth, so that ShadeByteAt answers for the new
    // light.
    v->BuildShadeGrid();
    const int32_t west = v->ShadeByteAt(10, 10);
    v->SetLightAzimuth(90);
    v->BuildShadeGrid();
    EXPECT_GT(west, 200);
    EXPECT_LT(v->ShadeByteAt(10, 10), 50);
}

TEST_F(GridViewTest, ABandBoundaryTakesTheUpperBandAndOutsideTheGridIsBlack)
{
    // One column of samples at 100 m and one at 0 m, no shading: pixels land on exact values.
    const ColourBand bands[2] = {{0xff0000, 0, 100}, {0x00ff00, 100, 200}};
    TestGrid t(3, 3, 2, 2, 100);
    for (int j = 0; j < 3; ++j)
        t.at(2, j) = 0;
    auto v = View(t.Map(), 40, 40, bands, 2);
    // With one level per band the palette index is simply the band number, and the black entry
    // follows at 2 x 1 = 2.
    v->SetShadeLevels(1);
    v->SetMargins(0.49); // lets the view hang over the grid
    v->MoveView(1, 1, 4, 1, 0);
    v->RenderAll();
    double gx = 0, gy = 0;
    v->PixelToGrid(20, 20, &gx, &gy);
    // No valid index is negative, so a range that no pixel falls into fails the checks below.
    int32_t atHundred = -1, atZero = -1, outside = -1;
    for (int32_t x = 0; x < 40; ++x) {
        v->PixelToGrid(x, 20, &gx, &gy);
        // Columns 0 and 1 both hold 100, so interpolation between them gives exactly 100.
        if (gx >= 0 && gx < 0.5)
            atHundred = RenderIndex(*v, x, 20);
        // From 1.9 to 2.0 the elevation falls from 10 to 0, which is inside the band 0..100.
        if (gx >= 1.9 && gx <= 2.0)
            atZero = RenderIndex(*v, x, 20);
        if (gx < -0.2)
            outside = RenderIndex(*v, x, 20);
    }
    EXPECT_EQ(atHundred, 1); // 100 m: the band 100..200
    EXPECT_EQ(atZero, 0);
    EXPECT_EQ(outside, 2); // the no-data entry n x L
    EXPECT_EQ(v->Palette()[2 * 4] | v->Palette()[2 * 4 + 1] | v->Palette()[2 * 4 + 2], 0);
}

TEST_F(GridViewTest, TheDitherMatrixIsTheOrderedSixteenBySixteen)
{
    const uint16_t row0[6] = {0, 223, 48, 207, 14, 237};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(DitherThreshold(0, k), row0[k]) << k;
    int32_t lowest = 255, highest = 0;
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) {
            lowest = std::min<int32_t>(lowest, DitherThreshold(a, b));
            highest = std::max<int32_t>(highest, DitherThreshold(a, b));
        }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 254);
    // The pattern repeats every 16 pixels both ways.
    EXPECT_EQ(DitherThreshold(3, 5), DitherThreshold(19, 37));
}

TEST_F(GridViewTest, AnOverlayWhoseSizeDoesNotMatchItsBytesIsIgnored)
{
    TestGrid t(11, 11, 10, 10, -100);
    const ColourBand ice[1] = {{0xffffff, 0, 50}};
    auto v = View(t.Map(), 40, 40);
    v->SetOverlayBands(ice, 1);
    std::vector<uint8_t> bytes(10, 20);
    // Ten bytes are given for a claimed 100 x 100 overlay, which would need 10000.
    v->SetOverlay(bytes.data(), bytes.size(), 100, 100, -20000, 0, 0);
    v->RenderAll();
    const int32_t n = v->BandCount(), L = v->ShadeLevels();
    EXPECT_LT(RenderIndex(*v, 20, 20), n * L); // band colours, no overlay
    std::vector<uint8_t> whole(121, 20);
    v->SetOverlay(whole.data(), whole.size(), 11, 11, -20000, 0, 0);
    v->RenderAll();
    // The overlay entries follow the n x L band entries and the L black ones: with 24 bands and 9
    // levels the first is 225. The byte value 20 falls in the only overlay band, 0..50.
    EXPECT_EQ(RenderIndex(*v, 20, 20), (n + 1) * L); // the overlay band, one level
}

TEST_F(GridViewTest, ARenderSurfaceTooWideForTheSampleRecordsStaysUnrendered)
{
    TestGrid t(11, 11, 10, 10);
    auto v = View(t.Map(), 40, 40);
    v->SetRenderModeFixed(70000, 2);
    v->renderedPixels = 0;
    v->RenderAll();
    EXPECT_EQ(v->renderedPixels, 0);
    // The refusal must not stick: a width that fits renders all 300 x 2 = 600 pixels.
    v->SetRenderModeFixed(300, 2);
    v->RenderAll();
    EXPECT_EQ(v->renderedPixels, 600);
}

TEST_F(GridViewTest, TheSampleBuffersGoWithTheLastView)
{
    // Counted against the number at the start, so views alive elsewhere do not matter.
    const int32_t before = LiveGridViewCount();
    {
        TestGrid t(11, 11, 10, 10);
        auto a = View(t.Map(), 40, 40);
        auto b = View(t.Map(), 40, 40);
        EXPECT_EQ(LiveGridViewCount(), before + 2);
    }
    EXPECT_EQ(LiveGridViewCount(), before);
}

} // namespace
