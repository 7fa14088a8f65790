/*
 * Pins the map's scale bar choice, its range, bearing and position texts, drag measuring, the
 * read-out window and edge scrolling to worked numbers. Most tests build a map over a synthetic
 * grid and call its mouse and scroll handlers directly, then read the result back through the
 * accessors. Measuring depends on call order: press, moves, then release, with state kept in the
 * map between the calls. Where pixel distances matter, the view is first placed with MoveView so
 * that the expected values follow from a known centre. The screen-edge mapping is a free function
 * and is tested without any window.
 */
#include "Pravel/MapWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "Pravel/ControlsTesting.h"
#include "Pravel/MapTesting.h"

namespace {

class MapWindowTest : public ControlsTest {
protected:
    // The panel serves as parent only during construction. The child is removed again because the
    // returned unique_ptr deletes the map. The last argument, 0, builds it without a read-out
    // window.
    std::unique_ptr<MapWindow> Map(const MapGrid* g, int32_t w, int32_t h)
    {
        TestFont();
        auto m = std::make_unique<MapWindow>(panel.get(), 9, 0, 0, w, h, g, 0, nullptr, 0, 0);
        panel->RemoveChild(m.get());
        return m;
    }
};

TEST_F(MapWindowTest, TheScaleBarTakesTheLargestStepWithinNineTenthsOfTheRoom)
{
    TestGrid t(11, 11, 10, 10);
    auto m = Map(t.Map(), 400, 400);
    struct Case {
        double kmPerPixel;
        int32_t room;
        bool shown;
        int32_t length;
        const char* label;
    };
    // Nine tenths of 380 is 342 pixels. At 0.05 km per pixel that spans 17.1 km, so 10 km fits and
    // takes 10 / 0.05 = 200 pixels. At 1 km per pixel 200 km would fit as well, yet 100 km is
    // expected, so the steps go by tens. The last case leaves length 0 and the label empty.
    for (const Case c : {Case{0.05, 380, true, 200, "10 km"}, Case{1.0, 380, true, 100, "100 km"}, Case{0.0001, 380, true, 100, "10 m"},
                         Case{0.00001, 5, false, 0, ""}}) {
        int32_t length = 0;
        std::string label;
        EXPECT_EQ(m->ChooseScaleBarStep(c.kmPerPixel, c.room, &length, &label), c.shown) << c.kmPerPixel;
        EXPECT_EQ(length, c.length) << c.kmPerPixel;
        EXPECT_EQ(label, c.label) << c.kmPerPixel;
    }
}

TEST_F(MapWindowTest, RangeAndBearingTexts)
{
    TestGrid t(11, 11, 10, 10);
    auto m = Map(t.Map(), 100, 100);
    struct Case {
        double range, bearing;
        bool shown;
        const char *rangeText, *bearingText;
    };
    // 359.96 rounds to 360.0 at one decimal and must read 0.0, so the wrap has to take the
    // rounding into account. Below a kilometre the text turns to metres. A zero range returns
    // false but still fills both texts.
    for (const Case c : {Case{12.34, 359.96, true, "12.3 km", "0.0 deg"}, Case{0.5, 90, true, "500 m", "90.0 deg"},
                         Case{0, 10, false, "0 m", "10.0 deg"}}) {
        std::string r, b;
        EXPECT_EQ(m->FormatRangeBearing(c.range, c.bearing, &r, &b), c.shown);
        EXPECT_EQ(r, c.rangeText);
        EXPECT_EQ(b, c.bearingText);
    }
}

TEST_F(MapWindowTest, LatitudeAndLongitudeInDegreesAndMinutes)
{
    struct Case {
        double lat, lon;
        bool ok;
        int32_t latD, latM, lonD, lonM;
        bool north, east;
    };
    // 0.9999 degrees is 59.994 minutes, which rounds to 60 and carries into 13-00. Longitude 190
    // becomes 170 west, and -180 reads as 180 east because the range excludes -180.
    for (const Case c : {Case{12.9999, 5.5, true, 13, 0, 5, 30, true, true}, Case{-33.25, 190, true, 33, 15, 170, 0, false, false},
                         Case{45, -180, true, 45, 0, 180, 0, true, true}, Case{91, 0, false, 0, 0, 0, 0, false, false},
                         Case{-90.5, 0, false, 0, 0, 0, 0, false, false}}) {
        LatLongParts p{};
        ASSERT_EQ(SplitLatLong(c.lat, c.lon, &p), c.ok) << c.lat;
        if (!c.ok)
            continue;
        EXPECT_EQ(p.latDegrees, c.latD) << c.lat;
        EXPECT_EQ(p.latMinutes, c.latM) << c.lat;
        EXPECT_EQ(p.lonDegrees, c.lonD) << c.lon;
        EXPECT_EQ(p.lonMinutes, c.lonM) << c.lon;
        EXPECT_EQ(p.north, c.north);
        EXPECT_EQ(p.east, c.east);
    }
    TestGrid t(11, 11, 10, 10);
    auto m = Map(t.Map(), 100, 100);
    std::string text;
    ASSERT_TRUE(m->FormatLatLong(0, 0, &text));
    EXPECT_EQ(text, "60-00 N\n000-00 E");
}

TEST_F(MapWindowTest, ADragBeyondEightPixelsMeasuresFromThePressPoint)
{
    TestGrid t(201, 201, 200, 200);
    auto m = Map(t.Map(), 200, 200);
    m->MoveView(100, 100, 100, 1, 0);
    m->WMLButtonDown(100, 100);
    // Exactly 8 pixels equals dragThreshold and does not start measuring; the ninth does.
    m->WMMouseMove(108, 100);
    EXPECT_EQ(m->MeasureState(), 0);
    m->WMMouseMove(109, 100);
    EXPECT_EQ(m->MeasureState(), 2);
    m->WMMouseMove(150, 100);
    double range = 0, bearing = 0;
    m->MeasureRangeBearing(&range, &bearing);
    // The range is 50 pixels, counted from the press at 100 and not from 109, where measuring
    // began.
    EXPECT_NEAR(range, 50 * m->KmPerPixel(), 1e-6);
    EXPECT_NEAR(bearing, 90, 1e-9);
    m->WMMouseMove(100, 60);
    m->MeasureRangeBearing(&range, &bearing);
    EXPECT_NEAR(bearing, 0, 1e-9);
    m->WMLButtonUp(100, 60);
    EXPECT_EQ(m->MeasureState(), 0);
}

// The read-out under the pointer is a window of its own ("mapinfo", 19600) at the map's lower
// left, three lines high; the mouse over it is the map's, at the map's own place of the point.
TEST_F(MapWindowTest, ThePointersReadOutIsAWindowThatPassesTheMouseToTheMap)
{
    TestGrid t(401, 401, 400, 400);
    Font* f = TestFont();
    auto m = std::make_unique<MapWindow>(panel.get(), 9, 0, 0, 200, 200, t.Map(), 0, nullptr, 0, 1);
    panel->RemoveChild(m.get());
    m->MoveView(200, 200, 100, 1, 0);
    MapInfoWindow* info = m->InfoWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(m->FindChildById(19600), info);
    EXPECT_STREQ(info->name, "mapinfo");
    const int32_t fh = f->GetDefaultHeight();
    EXPECT_EQ(info->GetX() - m->GetX(), 10);
    EXPECT_EQ(info->h, 3 * fh);
    // The window's bottom lies three font heights above the view's bottom, plus the shadow offset,
    // so its top is six heights up.
    EXPECT_EQ(info->GetY() - m->GetY() + info->h, 200 + m->textShadowOffsetY - 3 * fh) << "three lines above the scale bar's place";
    m->showInfo = 1;
    EXPECT_EQ(Map(t.Map(), 200, 200)->InfoWindow(), nullptr) << "none without the flag";

    const int32_t ix = info->GetX() - m->GetX(), iy = info->GetY() - m->GetY();
    m->WMMouseMove(ix + 5, iy + 5);
    const std::string direct = m->InfoLine(0) + m->InfoLine(1);
    // Moving away first changes the lines, so the later match can only come from the move sent
    // through the read-out window.
    m->WMMouseMove(5, 5);
    ASSERT_NE(m->InfoLine(0) + m->InfoLine(1), direct) << "another place reads otherwise";
    info->WMMouseMove(5, 5);
    EXPECT_EQ(m->InfoLine(0) + m->InfoLine(1), direct);
    EXPECT_TRUE(m->InfoShows());
    // A press on it and a drag measure on the map from the press.
    info->WMLButtonDown(5, 5);
    // 35 pixels to the right passes the drag threshold; both points are in the read-out window's
    // own coordinates.
    info->WMMouseMove(40, 5);
    EXPECT_EQ(m->MeasureState(), 2);
    double range = 0, bearing = 0;
    m->MeasureRangeBearing(&range, &bearing);
    EXPECT_NEAR(bearing, 90, 1e-6);
    info->WMLButtonUp(40, 5);
    EXPECT_EQ(m->MeasureState(), 0);
    m->showInfo = 0;
    EXPECT_FALSE(m->InfoShows());
}

TEST_F(MapWindowTest, EdgeScrollWithoutMarginMovesByTheOvershoot)
{
    TestGrid t(401, 401, 400, 400);
    auto m = Map(t.Map(), 200, 200);
    m->MoveView(200, 200, 100, 1, 0);
    const double cpp = m->ExtentX() / 200;
    struct Case {
        int32_t x;
        double pixels;
    };
    // With edgeOvershoot 3, x = -5 scrolls by -5 - 3 = -8 pixels, and x = 202 lies 3 beyond the
    // last column, 199, giving 3 + 3 = 6.
    for (const Case c : {Case{-5, -8}, Case{202, 6}}) {
        // Centring again for each case keeps the previous scroll out of the measured difference.
        m->MoveView(200, 200, 100, 1, 0);
        const double before = m->CentreX();
        EXPECT_EQ(m->ScrollAtEdge(GxPoint{c.x, 100}, 1), 1);
        EXPECT_NEAR(m->CentreX() - before, c.pixels * cpp, cpp) << c.x;
    }
    // Inside the view nothing scrolls.
    EXPECT_EQ(m->ScrollAtEdge(GxPoint{100, 100}, 1), 0);
}

// A full-screen map scrolls at the screen's edges: near them the pointer stands at the view's
// edge (the task bar may cover the view's bottom rows), elsewhere at no edge.
TEST(MapWindowScreenEdges, TheScreensEdgesStandForTheViews)
{
    struct Case {
        GxPoint screen;
        int32_t viewW, viewH;
        GxPoint view;
        const char* edge; // the scroll cursor there, "" for none
    };
    // With margin 3, row 599 of 600 is one from the screen's end and becomes 560 - 1 = 559. A
    // middle position becomes column 4 or row 556, the first ones clear of the margins. Position 3
    // stays 3 and already counts as no edge.
    const Case cases[] = {
        {{1, 300}, 800, 560, {1, 556}, "l"},   {{798, 300}, 800, 560, {798, 556}, "r"}, {{400, 599}, 800, 560, {4, 559}, "d"},
        {{400, 1}, 800, 560, {4, 1}, "u"},     {{400, 300}, 800, 560, {4, 556}, ""},    {{799, 599}, 200, 150, {199, 149}, "dr"},
        {{0, 0}, 200, 150, {0, 0}, "ul"},      {{3, 3}, 200, 150, {3, 3}, ""},
    };
    for (const Case& c : cases) {
        const GxPoint p = ScreenEdgePoint(c.screen, 800, 600, c.viewW, c.viewH, 3);
        EXPECT_EQ(p.x, c.view.x) << c.screen.x << "," << c.screen.y;
        EXPECT_EQ(p.y, c.view.y) << c.screen.x << "," << c.screen.y;
        // The edge is worked out from the mapped point with the same margin, so a point that lands
        // one pixel wrong at a boundary changes the letters.
        const bool left = p.x < 3, right = p.x >= c.viewW - 3, up = p.y < 3, down = p.y >= c.viewH - 3;
        std::string edge = std::string(down ? "d" : up ? "u" : "") + (left ? "l" : right ? "r" : "");
        EXPECT_EQ(edge, c.edge) << c.screen.x << "," << c.screen.y;
    }
}

} // namespace
