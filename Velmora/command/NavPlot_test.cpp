// The navigation plot: latitude/longitude entries and read-backs, route names and counts, waypoint
// hits, the route a click draws, the click selection's notifications, drags, settings and values.
#include "Velmora/command/NavPlot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/ControlsTesting.h"
#include "Pravel/MapTesting.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NtdsFlatSea.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/graphics/GxArchive.h"
#include "Velmora/simclient/ContactManager.h"

namespace {

// A record's six fields run degrees, minutes and south flag, then the same three for the
// longitude. For example, -33.5 and -70.25 give {33, 30, 1, 70, 15, 1}.
TEST(NavPlotRecords, LatitudeAndLongitudeReadBack)
{
    // The awkward inputs are the wraps. 190 less 360 is -170, so 170 west; 540 less 360 is 180 and
    // -180 also becomes 180, both with the west flag clear because the range is open at -180.
    const struct {
        double lat, lon;
        NavPlotLatLong want;
    } cases[] = {
        {90, 0, {90, 0, 0, 0, 0, 0}},
        {10 + 59.996 / 60, 0, {11, 0, 0, 0, 0, 0}}, // minutes that round to 60 carry
        {0, 190, {0, 0, 0, 170, 0, 1}},             // east of 180 reads as west
        {-33.5, -70.25, {33, 30, 1, 70, 15, 1}},
        {0, -180, {0, 0, 0, 180, 0, 0}},            // (-180, 180]
        {0, 540, {0, 0, 0, 180, 0, 0}},
        {91, 10, {}},                               // beyond the pole: nothing
        {-90.5, 10, {}},
    };
    for (const auto& c : cases) {
        const NavPlotLatLong r = LatLongRecord(true, c.lat, c.lon);
        // The whole record is compared at once, so a wrong hemisphere flag fails just as a wrong
        // degree does. Padding added to the record would be compared too.
        EXPECT_EQ(0, std::memcmp(&r, &c.want, sizeof r)) << c.lat << " " << c.lon << ": " << r.latitudeDegrees << " "
                                                         << r.latitudeMinutes << " " << r.south << " " << r.longitudeDegrees
                                                         << " " << r.longitudeMinutes << " " << r.west;
    }
    // 10, 10 is a good position, so the zeros here can come only from the failed conversion, not
    // from the coordinates.
    const NavPlotLatLong failed = LatLongRecord(false, 10, 10);
    EXPECT_EQ(failed.latitudeDegrees + failed.longitudeDegrees, 0);
}

TEST(NavPlotRecords, EntriesAreCheckedFieldByField)
{
    // The last entry has four fields out of range and still yields 1172, because the first bad
    // field in record order decides the text. 180 degrees with 60 minutes passes the degree check
    // and fails on the minutes, hence 1175.
    const struct {
        NavPlotLatLong entry;
        int32_t text;
    } cases[] = {
        {{90, 0, 0, 10, 0, 0}, 0},   {{90, 59, 0, 10, 0, 0}, 0}, // no combined bound
        {{91, 0, 0, 10, 0, 0}, 1172}, {{-1, 0, 0, 10, 0, 0}, 1172}, {{10, 60, 0, 10, 0, 0}, 1173},
        {{10, 0, 0, 181, 0, 0}, 1174}, {{10, 0, 0, 180, 60, 0}, 1175}, {{91, 60, 0, 181, 60, 0}, 1172},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LatLongEntryError(c.entry), c.text) << c.entry.latitudeDegrees << " " << c.entry.latitudeMinutes;
    double lat = 0, lon = 0;
    // 10 + 30/60 = 10.5 and 20 + 15/60 = 20.25; the flags set to 1 then make both negative.
    LatLongDegrees({10, 30, 1, 20, 15, 1}, &lat, &lon);
    EXPECT_DOUBLE_EQ(lat, -10.5);
    EXPECT_DOUBLE_EQ(lon, -20.25);
}

TEST(NavPlotRecords, RouteNamesCountsHitsAndSteps)
{
    // The name holds seven characters and a terminator. A minus sign uses one of the seven, so
    // -1234567 keeps only six digits.
    const struct {
        int32_t id;
        const char* name;
    } names[] = {{7, "7"}, {1234567, "1234567"}, {123456789, "1234567"}, {-1234567, "-123456"}};
    for (const auto& n : names) {
        char name[8];
        // Filling the buffer first means that a missing terminator shows up as trailing x
        // characters instead of passing on a lucky zero byte.
        std::memset(name, 'x', sizeof name);
        FormatRouteName(n.id, name);
        EXPECT_STREQ(name, n.name);
    }
    EXPECT_EQ(RouteCount(6), 4);
    EXPECT_EQ(RouteCount(-2), 0);
    EXPECT_EQ(RouteCount(3), 3);
    // Around (100, 50) the box covers x 96 to 103 and y 46 to 53. The points pair the last pixel
    // inside with the first one outside, so an edge that shifts by one pixel fails.
    const struct {
        int32_t x, y;
        bool hit;
    } hits[] = {{96, 50, true}, {104, 50, false}, {103, 50, true}, {95, 50, false}, {100, 46, true}, {100, 54, false}, {100, 53, true}};
    for (const auto& h : hits)
        EXPECT_EQ(WaypointBoxHit(100, 50, h.x, h.y), h.hit) << h.x << "," << h.y;
    // The 300 pixels from ship to click are split into three steps of 100. Waypoint 0 already lies
    // one step out at 200, and the last one falls on the click itself at 400; the ship's own
    // position is not a waypoint.
    for (int32_t j = 0; j < 3; ++j) {
        const GxPoint p = RouteStepPixel(100, 80, 400, 80, j, 3);
        EXPECT_EQ(p.x, 200 + 100 * j);
        EXPECT_EQ(p.y, 80);
    }
    // Heading 090: the cone's points bear 105 and 075, 1000 m out, with a true degree.
    double points[2][2];
    // x runs east and y north, so a bearing's sine gives x and its cosine y. Point 0 is course +
    // 15 (y about -258.8), point 1 is course - 15 (y about +258.8). The tolerance of 1e-9 would
    // expose a shortened pi.
    ConePoints(0, 0, 90, points);
    EXPECT_NEAR(points[0][0], 1000 * std::sin(105 * 3.141592653589793 / 180), 1e-9);
    EXPECT_NEAR(points[0][1], 1000 * std::cos(105 * 3.141592653589793 / 180), 1e-9);
    EXPECT_NEAR(points[1][1], 1000 * std::cos(75 * 3.141592653589793 / 180), 1e-9);
}

// A platform that stays at the metres it was built with, so its pixel depends only on the view.
class PlotPlatform final : public TacticalObject {
public:
    PlotPlatform(int32_t kind, double x, double y) : m_x(x), m_y(y)
    {
        SetMapKind(kind);
        SetSymbol(32, 0, 2);
    }
    double GetX() override { return m_x; }
    double GetY() override { return m_y; }

private:
    double m_x, m_y;
};

// A weapon with a fixed course of 90 degrees, which puts its cone points on bearings 105 and 75.
class PlotWeapon final : public TacticalObject {
public:
    PlotWeapon(double x, double y, int32_t colour) : m_x(x), m_y(y)
    {
        SetMapKind(kOwnLaunched);
        SetSymbol(32, 0, colour);
    }
    double GetX() override { return m_x; }
    double GetY() override { return m_y; }
    double GetCourse() override { return 90; }
    int GetPlatformType() override { return 8; }

private:
    double m_x, m_y;
};

// One notification as it arrived. A value that is a pointer leads to storage the plot reuses for
// its next notification, so tests must not follow it after a later one has come in.
struct Note {
    int32_t id;
    intptr_t value;
};

// A plot 700 x 300 at 10 pixels a kilometre, the own ship at its centre (350, 150) = (50 km, 50 km).
class NavPlotTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Land from column 82 (82 km east) in the grid the plot checks.
        for (int32_t j = 0; j < 101; ++j)
            for (int32_t i = 82; i < 101; ++i)
                sea.at(i, j) = 20;
        // The land is described twice, by the grid heights and by the terrain. Cells are 1 km
        // apart, so 81500 m is half a cell west of column 82; change one and the other has to
        // follow, or the two disagree about where the water ends.
        terrain->landEastOf = 81500;
        NavPlotWorld world;
        world.map.objects = &objects;
        world.map.ownShip = [this]() -> TacticalObject* { return &own; };
        // The empty deleter lends the grid to the plot: the fixture's sea owns it, and the plot
        // must not free it when its world goes.
        world.grid = std::shared_ptr<const MapGrid>(sea.Map(), [](const MapGrid*) {});
        world.terrain = terrain;
        world.toLatLon = [](double c, double r, double* lat, double* lon) { return TestGrid::LatLon(nullptr, c, r, lat, lon); };
        // Row 0 lies at 60 N and column 0 at longitude 0, with 111.2 rows and 55.6 columns to a
        // degree. It returns true even for cells outside the grid, so refusing those is left to
        // the plot.
        world.fromLatLon = [](double lat, double lon, double* c, double* r) {
            *c = lon * 55.6;
            *r = (60 - lat) * 111.2;
            return true;
        };
        // Route and waypoint records are copied while the notification is being delivered, since
        // the pointer is good only until the next one.
        world.notify = [this](int32_t id, intptr_t value) {
            notes.push_back({id, value});
            if (id == kNavPlotRouteDrawn)
                drawn = *reinterpret_cast<const NavPlotRouteExport*>(value);
            if (id == kNavPlotWaypointMoved)
                moved = *reinterpret_cast<const NavPlotWaypoint*>(value);
        };
        world.showError = [this](int32_t text) { errors.push_back(text); };
        plot = std::make_unique<NavPlot>(panel.get(), 14002, 0, 0, 700, 300, world, TestFont());
        // The fixture owns the plot through a unique_ptr, so the panel is made to let go of it and
        // keeps no pointer to a plot already destroyed.
        panel->RemoveChild(plot.get());
        // 70 cells across 700 pixels give 10 pixels a cell. The left edge is column 50 - 35 = 15,
        // so pixel x shows column 15 + x/10: 450 is 60 km, 690 is 84 km.
        plot->SetViewDirect(50, 50, 70);
        // A frame drawn places the symbols with the view's own transform.
        GxImage3* image = layer.Filled(700, 300, 16, 0);
        plot->RenderToImage(image, 1);
        layer.FreeImage(image);
    }
    void TearDown() override
    {
        // The plot goes first, because its world points into this fixture and its parent panel
        // belongs to the base class.
        plot.reset();
        ControlsTest::TearDown();
    }
    // The metres under a pixel, by the plot's own view.
    std::pair<double, double> Metres(int32_t x, int32_t y)
    {
        double c = 0, r = 0, mx = 0, my = 0;
        // Going through the plot's own view gives expected metres that include its pixel rounding,
        // which fixed arithmetic at 10 pixels a kilometre could miss.
        plot->PixelToGrid(x, y, &c, &r);
        terrain->CellToMetres(c, r, &mx, &my);
        return {mx, my};
    }
    void Click(int32_t x, int32_t y)
    {
        // Press and release on the same pixel with no move between them, so no drag can begin.
        plot->WMLButtonDown(x, y);
        plot->WMLButtonUp(x, y);
    }
    // A route the station gives, editable, points in metres.
    void GiveRoute(int32_t id, std::vector<std::pair<double, double>> points, uint8_t checked = 1)
    {
        NavPlotRoute r{};
        r.id = id;
        // The count is the full number of points even when more than four are given; only the
        // first four are copied, as the record has no room for others.
        r.count = static_cast<int32_t>(points.size());
        r.terrainChecked = checked;
        for (size_t i = 0; i < points.size() && i < 4; ++i) {
            r.points[i][0] = points[i].first;
            r.points[i][1] = points[i].second;
        }
        // The route added last becomes the current one, which is what lets the tests press on its
        // waypoints straight away.
        plot->AddRoute(id, &r, true);
    }

    MapObjectList objects;
    PlotPlatform own{0, 50000, 50000};
    // 101 points each way at 1 km spacing cover 0 to 100 km. Rows count from the north, so y in
    // metres is 100000 less 1000 times the row.
    TestGrid sea{101, 101, 100, 100, -500};
    std::shared_ptr<NtdsFlatSea> terrain = std::make_shared<NtdsFlatSea>();
    std::unique_ptr<NavPlot> plot;
    std::vector<Note> notes;
    std::vector<int32_t> errors;
    NavPlotRouteExport drawn{};
    NavPlotWaypoint moved{};
};

TEST_F(NavPlotTest, ARouteOfThreeDrawnByOneClickLiesEvenlyOnTheWayToIt)
{
    // The symbol's pixel comes from the frame drawn in SetUp and may be one off 350, so the
    // expectations below build on ox and not on 350.
    const int32_t ox = own.SymbolX(), oy = own.SymbolY();
    ASSERT_NEAR(ox, 350, 1);
    plot->BeginRoute(1234, 3, true);
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kWaypoint);
    EXPECT_FALSE(plot->SetTool(NtdsMapView::kWaypoint)) << "a tool during a tool is refused";
    // The pointer has to move over the plot once before a click can draw the route.
    plot->WMMouseMove(600, 150);
    // 300 pixels are 30 km, so the last waypoint lands at 80 km, just short of the land at 81.5
    // km, and the terrain check lets the route through.
    plot->WMLButtonDown(ox + 300, oy);
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kNoTool);
    // The station gets one notification for the whole route, not one for each waypoint.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, kNavPlotRouteDrawn);
    EXPECT_EQ(drawn.id, 1234);
    EXPECT_EQ(drawn.count, 3);
    const PlotRoute* route = plot->FindRoute(1234);
    ASSERT_NE(route, nullptr);
    EXPECT_STREQ(route->name, "1234");
    for (int32_t j = 0; j < 3; ++j) {
        const GxPoint p = plot->WaypointPixel(*route->waypoints[j]);
        EXPECT_EQ(p.x, ox + 100 * (j + 1)) << j;
        EXPECT_EQ(p.y, oy) << j;
        const auto [mx, my] = Metres(ox + 100 * (j + 1), oy);
        EXPECT_NEAR(drawn.points[j][0], mx, 1) << j;
        EXPECT_NEAR(drawn.points[j][1], my, 1) << j;
        EXPECT_EQ(drawn.positions[j].latitudeDegrees, 59) << j; // 60 N less 50 km
    }
}

TEST_F(NavPlotTest, ARouteClickOnLandOrBeforeThePointerEntersDrawsNothing)
{
    plot->BeginRoute(5, 2, true);
    // This is open water, so the press is ignored only because no move came before it.
    plot->WMLButtonDown(300, 150);
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kWaypoint) << "the pointer has not entered yet";
    plot->WMMouseMove(690, 150);
    plot->WMLButtonDown(690, 150); // 84 km east: land
    // A click refused for land leaves the tool armed, so the player can click again elsewhere.
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kWaypoint);
    EXPECT_TRUE(notes.empty());
    plot->CancelTool();
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kNoTool);
}

TEST_F(NavPlotTest, ClicksTellTheStationWhatTheyPicked)
{
    Click(350, 150);
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_EQ(notes[0].id, kNavPlotOwnShip);
    EXPECT_EQ(reinterpret_cast<const NavPlotPlatform*>(notes[0].value)->platformId, own.Serial());
    Click(20, 20);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].id, kNavPlotNothing);
    EXPECT_EQ(notes[1].value, 0);
    // A waypoint under the press: its index, and no object selection.
    GiveRoute(9, {{55000, 50000}, {60000, 50000}});
    notes.clear();
    Click(450, 150);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, kNavPlotWaypointPicked);
    // Indices start at 0: the waypoint at 60 km, under pixel 450, is the second one given.
    EXPECT_EQ(notes[0].value, 1);
    EXPECT_FALSE(own.Selected());
}

TEST_F(NavPlotTest, ADraggedWaypointMovesOnlyWhereTheWaterAllows)
{
    GiveRoute(9, {{55000, 50000}, {60000, 50000}});
    plot->WMLButtonDown(450, 150);
    plot->WMMouseMove(460, 160);
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kWaypointDrag);
    // The release is 10 pixels below the last move, which shows that the drop point comes from the
    // release itself.
    plot->WMLButtonUp(460, 170);
    ASSERT_EQ(notes.back().id, kNavPlotWaypointMoved);
    EXPECT_NEAR(moved.x, Metres(460, 170).first, 1);
    EXPECT_NEAR(moved.y, Metres(460, 170).second, 1);
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kNoTool);
    // Onto land: back where the drag began, nothing sent.
    const size_t before = notes.size();
    // Pixel 680 is 83 km east, on land. The press still reports the pick, then the refused drop
    // puts the waypoint back at the position remembered when the drag began.
    plot->WMLButtonDown(460, 170);
    plot->WMMouseMove(680, 170);
    plot->WMLButtonUp(680, 170);
    EXPECT_EQ(notes.size(), before + 1) << "only the pick";
    const GxPoint p = plot->WaypointPixel(*plot->FindRoute(9)->waypoints[1]);
    EXPECT_EQ(p.x, 460);
    EXPECT_EQ(p.y, 170);
    // A route without the terrain check takes the land.
    GiveRoute(10, {{60000, 50000}}, 0);
    // Route 10 is now current, so the press takes its waypoint at 60 km, and its cleared terrain
    // flag lets the drop at 83 km stand.
    plot->WMLButtonDown(450, 150);
    plot->WMMouseMove(680, 150);
    plot->WMLButtonUp(680, 150);
    EXPECT_EQ(notes.back().id, kNavPlotWaypointMoved);
    EXPECT_NEAR(moved.x, Metres(680, 150).first, 1);
}

// A waypoint dragged far leaves no range and bearing line behind, nor one that a later move of
// the pointer would start.
TEST_F(NavPlotTest, ADraggedWaypointLeavesNoMeasureBehind)
{
    GiveRoute(9, {{55000, 50000}, {60000, 50000}});
    plot->WMLButtonDown(450, 150);
    for (int32_t x = 455; x <= 500; x += 5)
        plot->WMMouseMove(x, 120);
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kWaypointDrag);
    EXPECT_EQ(plot->MeasureState(), 0) << "a measure while dragging";
    plot->WMLButtonUp(500, 120);
    ASSERT_EQ(notes.back().id, kNavPlotWaypointMoved);
    // These moves come with no button down. A press point left over from the drag would make them
    // start a measure.
    plot->WMMouseMove(300, 200);
    plot->WMMouseMove(250, 250);
    EXPECT_EQ(plot->MeasureState(), 0) << "a measure after the drop";
}

TEST_F(NavPlotTest, TheEdgeScrollsWhileARouteIsDrawnOrAWaypointDragged)
{
    // Drawing a route: nothing moves until the pointer has entered the plot.
    plot->BeginRoute(5, 1, true);
    EXPECT_TRUE(plot->EdgeScrollTimerRunning());
    // x = 0 is the west edge and would scroll at once if the pointer had already entered.
    plot->EdgeScrollStep(GxPoint{0, 150});
    EXPECT_EQ(plot->CentreX(), 50);
    plot->WMMouseMove(300, 150);
    plot->EdgeScrollStep(GxPoint{0, 150});
    EXPECT_LT(plot->CentreX(), 50) << "the pointer at the west edge";
    plot->CancelTool();
    EXPECT_FALSE(plot->EdgeScrollTimerRunning());

    // Dragging: the waypoint stays under the pointer as the chart moves under it.
    plot->SetViewDirect(50, 50, 70);
    GiveRoute(9, {{55000, 50000}, {60000, 50000}});
    plot->WMLButtonDown(450, 150);
    plot->WMMouseMove(460, 160);
    ASSERT_EQ(plot->ToolMode(), NtdsMapView::kWaypointDrag);
    EXPECT_TRUE(plot->EdgeScrollTimerRunning());
    // 299 is the last pixel row. Rows grow southward, so scrolling south raises the centre's row.
    plot->EdgeScrollStep(GxPoint{460, 299});
    EXPECT_GT(plot->CentreY(), 50) << "the pointer at the south edge";
    GxImage3* image = layer.Filled(700, 300, 16, 0);
    plot->RenderToImage(image, 1);
    layer.FreeImage(image);
    const GxPoint p = plot->WaypointPixel(*plot->FindRoute(9)->waypoints[1]);
    EXPECT_EQ(p.x, 460);
    EXPECT_EQ(p.y, 299);
    plot->WMLButtonUp(460, 250);
    EXPECT_FALSE(plot->EdgeScrollTimerRunning());
}

TEST_F(NavPlotTest, LatitudeEntriesAreRefusedWithTheirTextAndMoveTheSelectedWaypoint)
{
    GiveRoute(9, {{55000, 50000}, {60000, 50000}});
    // A latitude entry acts on the selected waypoint, so one has to be picked first; the notes are
    // then cleared to count only what the entry sends.
    plot->WMLButtonDown(450, 150);
    plot->WMLButtonUp(450, 150);
    notes.clear();
    plot->SetWaypointLatLong({91, 0, 0, 1, 0, 0});
    EXPECT_EQ(errors, std::vector<int32_t>{1172});
    ASSERT_EQ(notes.size(), 1u) << "the station hears the waypoint as it stays";
    EXPECT_NEAR(moved.x, 60000, 1);
    // 59 deg 30 min N, 1 deg 0 min E: row 55.6, column 55.6.
    plot->SetWaypointLatLong({59, 30, 0, 1, 0, 0});
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_NEAR(moved.x, 55600, 1);
    EXPECT_NEAR(moved.y, 100000 - 55600, 1);
    EXPECT_EQ(moved.position.latitudeDegrees, 59);
    EXPECT_EQ(moved.position.latitudeMinutes, 30);
    NavPlotLatLong back{};
    EXPECT_TRUE(plot->GetWaypointLatLong(9, 1, &back));
    EXPECT_EQ(back.longitudeDegrees, 1);
    EXPECT_FALSE(plot->GetWaypointLatLong(9, 2, &back));
    EXPECT_FALSE(plot->GetWaypointLatLong(8, 0, &back));
    // Off the grid.
    plot->SetWaypointLatLong({50, 0, 0, 1, 0, 0});
    EXPECT_EQ(errors.back(), 1239);
}

TEST_F(NavPlotTest, RoutesFromTheStationKeepFourAndAListAddsOnlyNewIds)
{
    GiveRoute(3, {{51000, 50000}, {52000, 50000}, {53000, 50000}, {54000, 50000}});
    NavPlotRoute six{};
    six.id = 4;
    six.count = 6;
    plot->AddRoute(4, &six, true);
    EXPECT_EQ(plot->FindRoute(4)->count, 4);
    NavPlotRoute again{}, fresh{};
    again.id = 3;
    again.count = 1;
    fresh.id = 7;
    fresh.count = 1;
    // The null entry counts towards the list's three and has to be skipped. Route 3 comes back
    // with one point, so overwriting a known route would show in its count.
    const NavPlotRoute* entries[] = {&again, &fresh, nullptr};
    const NavPlotRouteList list{3, entries};
    plot->ShowAllRoutes(true, &list);
    EXPECT_EQ(plot->Routes().size(), 3u);
    EXPECT_EQ(plot->FindRoute(3)->count, 4) << "a known id is left as it is";
    plot->ShowAllRoutes(false, nullptr);
    // Adding route 7 from the list did not make it current; route 4, the last one given singly,
    // still is.
    ASSERT_EQ(plot->Routes().size(), 1u);
    EXPECT_EQ(plot->Routes()[0]->id, 4) << "the current route stays";
    plot->DeleteCurrentRoute();
    EXPECT_TRUE(plot->Routes().empty());
}

TEST_F(NavPlotTest, CommandsTruthViewAndTheViewPart)
{
    EXPECT_EQ(plot->DoCommand(1042), 1);
    EXPECT_EQ(plot->DoCommand(1040), 1);
    EXPECT_TRUE(plot->SetTool(NtdsMapView::kWaypoint));
    EXPECT_FALSE(plot->SetTool(NtdsMapView::kWaypoint));
    EXPECT_EQ(plot->DoCommand(1041), 1);
    plot->CancelTool();
    plot->Hide();
    EXPECT_EQ(plot->DoCommand(1003), 1);
    plot->Show();

    ContactManager contacts;
    auto* track = new ContactTrack(&contacts);
    track->letter = 'S';
    track->number = 3;
    track->SetSolution(0, 40000, 52000, -50, 0, 0, 45, 15);
    contacts.AddTrack(track);
    plot->SetTruthView(true);
    plot->SelectContactByKey('S', 3);
    EXPECT_FALSE(track->Selected()) << "the truth view shows platforms, not contacts";
    plot->SetTruthView(false);
    plot->SelectContactByKey('S', 3);
    EXPECT_TRUE(track->Selected());

    plot->SetViewDirect(40, 60, 30);
    const std::vector<uint8_t> part = plot->SaveViewPart();
    ASSERT_EQ(part.size(), kPlotViewPartBytes);
    // The view is moved away first, so the equal bytes below can come only from loading the saved
    // part.
    plot->SetViewDirect(10, 10, 80);
    plot->LoadViewPart(part);
    EXPECT_EQ(plot->SaveViewPart(), part);
}

TEST_F(NavPlotTest, TheChartsLabelAndNameSwitchesFlipThePlotsOwn)
{
    NtdsMapWorld world;
    world.objects = &objects;
    auto chart = std::make_unique<NtdsMapView>(panel.get(), 1, 0, 0, 400, 300, sea.Map(), terrain.get(), world, TestFont());
    panel->RemoveChild(chart.get());
    // Starting the two label switches at opposite values shows that the chart flips the plot's
    // switch and does not copy its own: the chart goes to false while the plot goes to true.
    plot->showLabels = false; // the plot keeps its own switches
    chart->ToggleLabels();
    EXPECT_FALSE(chart->showLabels);
    EXPECT_TRUE(plot->showLabels);
    chart->ToggleNames();
    EXPECT_TRUE(chart->showNames);
    EXPECT_TRUE(plot->showNames);
    plot->ToggleNames(); // the plot's own flips only itself
    EXPECT_FALSE(plot->showNames);
    EXPECT_TRUE(chart->showNames);
}

TEST_F(NavPlotTest, SettingsAndValuesReachThePlotThroughTheFactory)
{
    WidgetDefinition d{};
    d.id = 14002;
    d.type = 17;
    d.widget = static_cast<BaseWindow*>(plot.get());
    NavPlotRoute r{};
    r.id = 12;
    r.count = 1;
    r.points[0][0] = 60000;
    r.points[0][1] = 50000;
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    // Operation 10 hands over a route, with the record's address in data; operation 7 below
    // removes the current route, leaving none.
    a.operation = 10;
    a.target = 12;
    a.value = 1;
    a.data = reinterpret_cast<intptr_t>(&r);
    EXPECT_EQ(DoWidgetAction(&d, &a), 1);
    ASSERT_NE(plot->CurrentRoute(), nullptr);
    EXPECT_EQ(plot->CurrentRoute()->id, 12);
    NavPlotLatLong out{};
    _Action v{};
    v.code = DLLACTION_WIDGETVALUE;
    // Operation 9 reads a waypoint back: the target is the route, the value the waypoint's index,
    // and the answer is written to the record that data points to.
    v.operation = 9;
    v.target = 12;
    v.value = 0;
    v.data = reinterpret_cast<intptr_t>(&out);
    EXPECT_EQ(ApplyWidgetAction(&d, &v), 1);
    EXPECT_EQ(out.latitudeDegrees, 59);
    EXPECT_EQ(out.longitudeDegrees, 1);
    a.operation = 7;
    EXPECT_EQ(DoWidgetAction(&d, &a), 1);
    EXPECT_EQ(plot->CurrentRoute(), nullptr);
}

// The station that starts a route has its own folder selected, which holds no cursors: the
// waypoint tool's cursor still comes from the game's, and the station's folder is selected after.
TEST_F(NavPlotTest, ARouteAStationStartsTakesTheGamesWaypointCursor)
{
    // The process id in the folder name keeps test runs at the same time from sharing files.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("velmora_navplot_cursor_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "graphics/cursor");
    std::filesystem::create_directories(root / "orlenta/own");
    std::FILE* f = std::fopen((root / "graphics/cursor/waypoint.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("BM", f);
    std::fclose(f);
    FolderArchiveReader archives;
    archives.SetArchiveDirectory((root / "orlenta").c_str());
    layer.UseArchives(&archives, (root / "graphics").string());
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    // Operation 6 starts a route for the player to draw, which arms the waypoint tool and so asks
    // for its cursor.
    a.operation = 6;
    a.target = 3;
    a.count = 4;
    EXPECT_TRUE(plot->Setting(a));
    EXPECT_EQ(plot->ToolMode(), NtdsMapView::kWaypoint);
    EXPECT_EQ(layer.cursor, "waypoint.bmp");
    EXPECT_TRUE(layer.cursorRead) << "the cursor was looked for in the station's folder";
    EXPECT_TRUE(archives.SelectArchive("own")) << "the station's folder is no longer selected";
    plot->CancelTool();
    // The layer holds a pointer to the local archive reader, so it is detached before the reader
    // goes out of scope.
    layer.UseArchives(nullptr, "");
    std::filesystem::remove_all(root);
}

// A homing weapon's cone is drawn in its own colour, and in red while the engine flags it.
TEST_F(NavPlotTest, AWeaponsConeTurnsRedWhileTheEngineFlagsIt)
{
    PlotWeapon weapon(45000, 45000, 2);
    auto coneColours = [&]() {
        // Lines of earlier frames would otherwise be counted again.
        layer.lines.clear();
        GxImage3* image = layer.Filled(700, 300, 16, 0);
        plot->RenderToImage(image, 1);
        layer.FreeImage(image);
        std::vector<uint32_t> out;
        // Cone lines start at the weapon's symbol. 1000 m is 10 pixels at this zoom, so a limit of
        // 8 leaves room for rounding and drops shorter strokes from the same point.
        for (const auto& l : layer.lines)
            if (l.a.x == weapon.SymbolX() && l.a.y == weapon.SymbolY() && std::hypot(l.b.x - l.a.x, l.b.y - l.a.y) >= 8)
                out.push_back(l.colour);
        return out;
    };
    // Two lines are expected, one to each cone point.
    EXPECT_EQ(coneColours(), (std::vector<uint32_t>{TacticalColour(2), TacticalColour(2)}));
    weapon.MutableTrack().engineFlag = 1;
    EXPECT_EQ(coneColours(), (std::vector<uint32_t>{0x0000FF, 0x0000FF}));
    // Once the flag is cleared the weapon's own colour returns, so the red is chosen afresh for
    // each frame and not stored.
    weapon.MutableTrack().engineFlag = 0;
    EXPECT_EQ(coneColours(), (std::vector<uint32_t>{TacticalColour(2), TacticalColour(2)}));
}

} // namespace
