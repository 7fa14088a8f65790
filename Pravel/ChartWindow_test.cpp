/*
 * Pins down what a chart shows and does by driving real chart windows over small made-up grids and
 * reading back texts, lengths, modes and view positions. The fixture builds a chart on the shared
 * test panel and takes it off again, so each test holds its own. A made-up terrain and a chart
 * subclass that records rubber-band areas stand in for the collaborators. The label text source is
 * global to the library, so teardown has to put it back before the next test formats anything.
 */
#include "Pravel/ChartWindow.h"

#include <gtest/gtest.h>

#include "Pravel/ControlsTesting.h"
#include "Pravel/MapTesting.h"

namespace {

class ChartWindowTest : public ControlsTest {
protected:
    void TearDown() override
    {
        // Null brings back the built-in English texts; a source left set would change the labels
        // that later tests compare.
        SetChartTextSource(nullptr);
        ControlsTest::TearDown();
    }
    std::unique_ptr<ChartWindow> Chart(const MapGrid* g, int32_t w, int32_t h)
    {
        TestFont();
        auto c = std::make_unique<ChartWindow>(panel.get(), 11, 0, 0, w, h, g, 0, nullptr, 0, 1);
        // The unique_ptr owns the chart, so the panel must not keep it among its children.
        panel->RemoveChild(c.get());
        return c;
    }
};

// Records the rubber band's area.
class BandChart : public ChartWindow {
public:
    using ChartWindow::ChartWindow;
    // Returns 0 like the base, so recording does not change the outcome of the drag.
    int32_t OnAreaSelected(GxPoint a, GxPoint b) override
    {
        areas.push_back({a, b});
        return 0;
    }
    std::vector<std::pair<GxPoint, GxPoint>> areas;
};

// A terrain whose sea deepens eastwards and holds 0.5 m of ice north of y 1000; it answers only
// inside 0..2000 m.
class SlopeTerrain final : public ChartTerrain {
public:
    bool MetresToCell(double, double, double*, double*) override { return false; }
    bool CellToMetres(double, double, double*, double*) override { return false; }
    bool MetresToCellOffset(double, double, double*, double*) override { return false; }
    bool CellOffsetToMetres(double, double, double*, double*) override { return false; }
    double GroundHeight(double x, double) override { return -x; }
    // Outside the square it returns before writing, which lets a test see that the outs are
    // untouched. A non-zero detail lowers the elevation by 0.25, so the result shows whether
    // detail was passed on: x 300 gives -300 with detail 0 and -300.25 with detail 1.
    bool TerrainAt(double x, double y, int32_t detail, double* elevation, double* ice) override
    {
        if (x < 0 || y < 0 || x > 2000 || y > 2000)
            return false;
        if (elevation)
            *elevation = -x - (detail ? 0.25 : 0);
        if (ice)
            *ice = y > 1000 ? 0.5 : 0;
        return true;
    }
    bool IceGridSize(int32_t*, int32_t*) override { return false; }
    bool IceGridValueAt(double, double, double*) override { return false; }
    const uint8_t* IceThickness(size_t* size) override { return *size = 0, nullptr; }
    const uint8_t* AuxiliaryOverlay(size_t* size, int32_t*, int32_t*) override { return *size = 0, nullptr; }
};

// The chart's terrain queries are its terrain's answers, outside the area none, and nothing
// without a terrain.
TEST_F(ChartWindowTest, TerrainQueriesGoToTheChartsTerrain)
{
    TestGrid t(11, 11, 10, 10);
    SlopeTerrain slope;
    auto c = std::make_unique<ChartWindow>(panel.get(), 11, 0, 0, 100, 100, t.Map(), 0, nullptr, 0, 1, &slope);
    panel->RemoveChild(c.get());
    double e = 1, ice = 1;
    EXPECT_TRUE(c->QueryTerrainAt(300, 1500, 1, &e, &ice));
    EXPECT_EQ(e, -300.25);
    EXPECT_EQ(ice, 0.5);
    EXPECT_TRUE(c->QueryTerrainAtDefault(300, 500, &e, 0));
    EXPECT_EQ(e, -300);
    EXPECT_TRUE(c->QueryTerrainAt(10, 10, 0, nullptr, nullptr)) << "each out may be left out";
    // A value the terrain would not give here, so that any write on the failing query shows.
    e = 7;
    EXPECT_FALSE(c->QueryTerrainAtDefault(3000, 500, &e, 0));
    EXPECT_EQ(e, 7) << "no answer leaves the value";
    EXPECT_EQ(c->QueryGroundHeight(40, 0), -40);
    c->SetTerrain(nullptr);
    EXPECT_FALSE(c->QueryTerrainAt(300, 500, 0, &e, nullptr));
    // Without a terrain the height is -1, not 0, and the query above answers false.
    EXPECT_EQ(c->QueryGroundHeight(40, 0), -1);
}

TEST_F(ChartWindowTest, RangesInDataMilesAndYardsOrKilometres)
{
    TestGrid t(11, 11, 10, 10);
    auto c = Chart(t.Map(), 100, 100);
    struct Case {
        int32_t units;
        double km;
        const char* text;
    };
    // The expected texts come from 0.9144 m to the yard and 2000 yards to the data mile: 0.9144 km
    // is 1000 yd, and 3.6576 / 1.8288 is 2.00 dm. Below a kilometre the metric form changes to
    // metres.
    for (const Case k : {Case{2, 0.9144, "1000 yd"}, Case{1, 3.6576, "2.00 dm"}, Case{0, 0.25, "250 m"}, Case{0, 12.25, "12.2 km"}}) {
        c->units = k.units;
        std::string r, b;
        ASSERT_TRUE(c->FormatRangeBearing(k.km, 359.97, &r, &b));
        EXPECT_EQ(r, k.text);
        // At one decimal 359.97 rounds to 360.0, which has to read as 0.0.
        EXPECT_EQ(b, "0.0 deg");
    }
}

TEST_F(ChartWindowTest, DepthsInMetresOrFeet)
{
    TestGrid t(11, 11, 10, 10, -100);
    auto c = Chart(t.Map(), 100, 100);
    struct Case {
        int32_t units;
        const char* last;
    };
    // Only units 2 turns depths into feet: 100 / 0.3048 is 328.08, shown as 328. Units 1 gives
    // ranges in data miles but keeps depths in metres.
    for (const Case k : {Case{2, "Depth 328 ft"}, Case{1, "Depth 100 m"}, Case{0, "Depth 100 m"}}) {
        c->units = k.units;
        std::string text;
        ASSERT_TRUE(c->FormatLatLong(5, 5, &text));
        // The depth is the last line of the text; with no line break at all, rfind's npos + 1 is 0
        // and the whole text is compared.
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), k.last);
    }
}

TEST_F(ChartWindowTest, ATextWithTheWrongConversionsFallsBackToTheBuiltInOne)
{
    static const char* const kTexts[] = {"%s %s %s", "%1.1f kilometres"};
    struct Source {
        // Three text conversions against a single double: formatting with it would read arguments
        // that were not passed, so the built-in text has to be used.
        static const char* Bad(int32_t id) { return id == 10 ? kTexts[0] : nullptr; }
        static const char* Good(int32_t id) { return id == 10 ? kTexts[1] : nullptr; }
    };
    SetChartTextSource(Source::Bad);
    EXPECT_EQ(FormatChartText(10, "f", 2.5), "2.5 km");
    SetChartTextSource(Source::Good);
    EXPECT_EQ(FormatChartText(10, "f", 2.5), "2.5 kilometres");
}

TEST_F(ChartWindowTest, TheChartScaleTakesTheLargestRowWithinHalfTheRoom)
{
    TestGrid t(11, 11, 10, 10);
    auto c = Chart(t.Map(), 400, 400);
    struct Case {
        int32_t units;
        double kmPerPixel;
        int32_t length;
        const char* label;
    };
    // Half of 380 is 190 pixels. At 0.05 km per pixel 5 km takes 100 pixels and 10 km would take
    // 200, so 5 km is chosen; 5 dm is 9.144 km, or 182.88 pixels, rounded to 183.
    for (const Case k : {Case{0, 0.05, 100, "5 km"}, Case{0, 1.0, 100, "100 km"}, Case{0, 0.002, 50, "100 m"}, Case{2, 0.05, 183, "5 dm"}}) {
        c->units = k.units;
        int32_t length = 0;
        std::string label;
        ASSERT_TRUE(c->ChooseScaleBarStep(k.kmPerPixel, 380, &length, &label));
        EXPECT_EQ(length, k.length) << k.kmPerPixel;
        EXPECT_EQ(label, k.label);
    }
}

TEST_F(ChartWindowTest, OverlayModesCycleThroughThoseWithData)
{
    TestGrid t(11, 11, 10, 10, -50);
    auto c = Chart(t.Map(), 100, 100);
    // One byte for each of the 11 x 11 grid points, as the sizes of 0 below take the grid's.
    std::vector<uint8_t> ice(121, 12);
    c->SetIceOverlay(ice.data(), ice.size(), 0, 0);
    std::vector<int32_t> modes;
    for (int i = 0; i < 3; ++i) {
        modes.push_back(c->GetOverlayMode());
        c->CycleOverlayMode(1);
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{0, 2, 0}));
    // Ice bytes of the wrong size are not taken.
    c->SetIceOverlay(ice.data(), 120, 0, 0);
    // The loop left the chart in mode 2, so it starts again from 0. Staying at 0 after the cycle
    // shows that the earlier 121 bytes are no longer offered either.
    c->SetOverlayMode(0);
    c->CycleOverlayMode(1);
    EXPECT_EQ(c->GetOverlayMode(), 0);
}

TEST_F(ChartWindowTest, CellsAtLeast1Point3KilometresTallAreShadedEveryCell)
{
    struct Case {
        double km;
        int32_t step;
    };
    for (const Case k : {Case{1.2, 2}, Case{1.3, 1}}) {
        // Eleven points span ten cells, so each cell is k.km tall.
        TestGrid t(11, 11, 10 * k.km, 10 * k.km);
        auto c = Chart(t.Map(), 100, 100);
        // With a step of 2 there are (2 + 11 - 2) / 2 + 1 = 6 shade columns, the last being 5;
        // with a step of 1 there are 11, the last being 10. The column after the last reads as -1.
        c->BuildShadeGrid();
        // Shade columns: (n + cols - 2) / n + 1.
        EXPECT_EQ(c->ShadeByteAt(10 / k.step, 0) >= 0, true) << k.km;
        EXPECT_EQ(c->ShadeByteAt(10 / k.step + 1, 0), -1) << k.km;
    }
}

TEST_F(ChartWindowTest, ZoomAndPanCommands)
{
    TestGrid t(201, 101, 200, 100);
    auto c = Chart(t.Map(), 200, 200);
    c->defaultMoveSteps = 1;
    c->MoveView(100, 50, 40, 1, 0);
    struct Case {
        int32_t command;
        double dx, dy, zoom;
    };
    // Measured at zoom 40. The first two cases go to 20 and back to 40, so the extents hold again
    // when the pans start; reordering the cases would break that.
    const double fifthX = 0.2 * c->ExtentX(), fifthY = 0.2 * c->ExtentY();
    for (const Case k : {Case{kChartZoomIn, 0, 0, 20}, Case{kChartZoomOut, 0, 0, 40}, Case{kChartPanRight, fifthX, 0, 40},
                         Case{kChartPanLeft, -fifthX, 0, 40}, Case{kChartPanDown, 0, fifthY, 40}, Case{kChartPanUp, 0, -fifthY, 40}}) {
        const double x = c->CentreX(), y = c->CentreY();
        EXPECT_EQ(c->DoCommand(k.command), 1);
        EXPECT_NEAR(c->CentreX() - x, k.dx, 1e-9) << k.command;
        EXPECT_NEAR(c->CentreY() - y, k.dy, 1e-9) << k.command;
        EXPECT_NEAR(c->Zoom(), k.zoom, 1e-9) << k.command;
    }
    // Each command halves the zoom: 40 falls to 1.25 in five steps, and the sixth would give 0.625
    // but stops at 1.
    for (int i = 0; i < 10; ++i)
        c->DoCommand(kChartZoomIn);
    EXPECT_DOUBLE_EQ(c->Zoom(), 1);
    for (int i = 0; i < 10; ++i)
        c->DoCommand(kChartZoomOut);
    // Stops where the view covers the grid's 100 km height.
    EXPECT_NEAR(c->Zoom(), 100.0 * 100 / 101, 1e-6);
    EXPECT_EQ(c->DoCommand(999), 0);
}

TEST_F(ChartWindowTest, ARubberBandReportsItsAreaUnlessOver8000Pixels)
{
    TestGrid t(1001, 101, 1000, 100);
    t.grid.wrapX = 1;
    TestFont();
    // Built here and not through Chart(), which makes a plain ChartWindow without the recording.
    BandChart c(panel.get(), 12, 0, 0, 200, 200, t.Map(), 0, nullptr, 0, 0);
    panel->RemoveChild(&c);
    c.areaSelectEnabled = 1;
    // With panning off and area selection on, the drag draws a band and leaves the view where it
    // is.
    c.panMode = 0;
    c.MoveView(500, 50, 20, 1, 0);
    c.WMLButtonDown(20, 30);
    c.WMMouseMove(80, 30);
    c.WMMouseMove(120, 90);
    c.WMLButtonUp(120, 90);
    ASSERT_EQ(c.areas.size(), 1u);
    EXPECT_EQ(c.areas[0].first.x, 20);
    EXPECT_EQ(c.areas[0].first.y, 30);
    EXPECT_EQ(c.areas[0].second.x, 120);
    EXPECT_EQ(c.areas[0].second.y, 90);
    // Dragged with the mouse captured far beyond the view.
    c.MoveView(500, 50, 1, 1, 0);
    c.WMLButtonDown(20, 30);
    c.WMMouseMove(80, 30);
    c.WMMouseMove(9000, 30);
    // The band is 9000 - 20 = 8980 pixels wide, over the limit, so the count stays at the 1 of the
    // first drag.
    c.WMLButtonUp(9000, 30);
    EXPECT_EQ(c.areas.size(), 1u);
}

} // namespace
