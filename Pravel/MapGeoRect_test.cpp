// The geographic rectangle: its outline through the projection, new projections only for a new
// centre or kind, and points that do not project left out of the drawing.
#include "Pravel/MapGeoRect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Pravel/ControlsTesting.h"
#include "Pravel/MapTesting.h"

namespace {

// Tests the outline, the reuse of projections and the drawing of MapGeoRect against a flat
// projection and a grid lookup that undo each other's scaling. The services are plain function
// pointers without a context, so the fakes report and take their settings through two globals.
// SetUp resets both before each test, which keeps the tests independent of their order.
int g_made = 0;
double g_refuseEastOf = 1e9; // projection x (km) beyond which no point projects

// A flat projection in kilometres around its centre, matching TestGrid's positions.
class FlatProjection : public MapGeoProjection {
public:
    FlatProjection(double lat, double lon) : lat(lat), lon(lon) {}
    bool ToLatLon(double x, double y, double* latitude, double* longitude) const override
    {
        // Read at every call, so a test can change the limit and see it at the next draw without a
        // new projection.
        if (x > g_refuseEastOf)
            return false;
        *latitude = lat + y / 111.2;
        *longitude = lon + x / 55.6;
        return true;
    }
    double lat, lon;
};

std::unique_ptr<MapGeoProjection> MakeFlat(double lat, double lon, int32_t)
{
    ++g_made;
    return std::make_unique<FlatProjection>(lat, lon);
}

// The factors cancel those in FlatProjection: a centre at longitude 50 / 55.6 lands on gx 50, and
// x = -20 km from it on gx 30. Rows grow southwards, so y = -10 km from row 25 gives gy 35.
bool ToTestGrid(const MapGrid*, double lat, double lon, double* gx, double* gy)
{
    *gx = lon * 55.6;
    *gy = (60 - lat) * 111.2;
    return true;
}

class MapGeoRectTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_made = 0;
        g_refuseEastOf = 1e9;
        services.makeProjection = MakeFlat;
        services.toGrid = ToTestGrid;
    }
    std::unique_ptr<GridView> View(const MapGrid* g, int32_t w, int32_t h)
    {
        auto v = std::make_unique<GridView>(panel.get(), 7, 0, 0, w, h, g, 0, nullptr, 0);
        // Taken out of the panel again because the returned unique_ptr owns the view.
        panel->RemoveChild(v.get());
        return v;
    }
    MapGeoServices services;
};

TEST_F(MapGeoRectTest, TheOutlineRunsRoundTheBoxInTwentyPiecesASideFromTheSouthWestCorner)
{
    TestGrid t(101, 51, 100, 50);
    auto v = View(t.Map(), 200, 100);
    auto* box = new MapGeoRect(v.get(), 60 - 25 / 111.2, 50 / 55.6, services);
    box->SetSize(40, 20);
    const std::vector<double> p = box->OutlineGridPoints(v->Grid());
    // 4 * 20 + 1 = 81 points with two numbers each.
    ASSERT_EQ(p.size(), 162u);
    const struct {
        int index;
        double gx, gy;
    } corners[] = {{0, 30, 35}, {10, 50, 35}, {20, 70, 35}, {30, 70, 25}, {40, 70, 15}, {60, 30, 15}, {70, 30, 25}, {80, 30, 35}};
    // Indices 0, 20, 40 and 60 are the corners, 10, 30 and 70 lie halfway along a side, and 80
    // repeats the first corner.
    for (const auto& c : corners) {
        EXPECT_NEAR(p[c.index * 2], c.gx, 1e-9) << c.index;
        EXPECT_NEAR(p[c.index * 2 + 1], c.gy, 1e-9) << c.index;
    }
    for (size_t i = 0; i < 81; ++i) {
        const double gx = p[i * 2], gy = p[i * 2 + 1];
        const bool onEdge = std::abs(gx - 30) < 1e-9 || std::abs(gx - 70) < 1e-9 || std::abs(gy - 15) < 1e-9 || std::abs(gy - 35) < 1e-9;
        EXPECT_TRUE(onEdge) << i << ": " << gx << "," << gy;
    }
    box->Delete();
}

TEST_F(MapGeoRectTest, AProjectionIsMadeOnlyForANewCentreOrKind)
{
    TestGrid t(11, 11, 10, 10);
    auto v = View(t.Map(), 50, 50);
    auto* box = new MapGeoRect(v.get(), 59.9, 0.1, services);
    EXPECT_EQ(g_made, 1);
    // The made column is a running total that starts at the one from the constructor. Rows 1 and 4
    // repeat the current state and add nothing; the others change latitude, kind and longitude in
    // turn.
    const struct {
        double lat, lon;
        int32_t kind;
        int made;
    } steps[] = {{59.9, 0.1, 0, 1}, {59.8, 0.1, 0, 2}, {59.8, 0.1, 1, 3}, {59.8, 0.1, 1, 3}, {59.8, 0.2, 1, 4}};
    for (const auto& s : steps) {
        box->SetProjectionKind(s.kind);
        box->SetCentre(s.lat, s.lon);
        EXPECT_EQ(g_made, s.made) << s.lat << " " << s.lon << " " << s.kind;
    }
    double lat = 0, lon = 0;
    box->GetCentre(&lat, &lon);
    EXPECT_EQ(lat, 59.8);
    EXPECT_EQ(lon, 0.2);
    EXPECT_EQ(box->GetProjectionKind(), 1);
    box->Delete();
}

TEST_F(MapGeoRectTest, PiecesTouchingAPointThatDoesNotProjectAreNotDrawn)
{
    TestGrid t(101, 51, 100, 50);
    auto v = View(t.Map(), 200, 100);
    v->MoveView(50, 25, 100, 1, 0);
    auto* box = new MapGeoRect(v.get(), 60 - 25 / 111.2, 50 / 55.6, services);
    box->SetSize(40, 20);
    // With the shadow off each visible piece is one recorded line, so the counts below are counts
    // of pieces.
    box->SetShadow(0);
    const struct {
        double refuseEastOf;
        size_t lines;
    } cases[] = {
        {1e9, 80},
        // The right side (x = 20) and nothing beyond: the bottom's last piece, the right side's
        // twenty and the top's first piece are left out.
        {19.9, 58},
    };
    for (const auto& c : cases) {
        // At 19.9 the points 20 to 40 fail, which takes out pieces 19 to 40: 80 - 22 = 58.
        g_refuseEastOf = c.refuseEastOf;
        layer.lines.clear();
        v->DrawObjectsWrapped(layer.screen);
        EXPECT_EQ(layer.lines.size(), c.lines) << c.refuseEastOf;
    }
    // Without services nothing is drawn, and nothing breaks.
    auto* bare = new MapGeoRect(v.get(), 59.9, 0.5, MapGeoServices{});
    bare->SetSize(10, 10);
    // The first box is hidden so that any recorded line could only come from the bare one.
    box->SetVisible(0);
    layer.lines.clear();
    v->DrawObjectsWrapped(layer.screen);
    EXPECT_TRUE(layer.lines.empty());
    bare->Delete();
    box->Delete();
}

} // namespace
