// The plot's arithmetic: world and screen, zoom and pan limits, the mouse drags of the solution
// and the residual strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/Vantrel/VantrelFakes.h"

namespace {

TEST(VantrelPlot, WorldAndScreenAgreeWithinAPixel)
{
    TmaWorld w;
    for (double zoom : {0.0390625, 2.5, 160.0}) {
        w.model.plot.zoom = zoom;
        w.model.plot.centre = {12345.5, -6789.25};
        for (int32_t sx : {0, 17, 192, 384}) {
            for (int32_t sy : {0, 150, 299}) {
                const tma::Point p = w.model.ToWorld(sx, sy);
                int32_t bx, by;
                w.model.ToScreen(p, &bx, &by);
                EXPECT_LE(std::abs(bx - sx), 1) << zoom << " " << sx;
                EXPECT_LE(std::abs(by - sy), 1) << zoom << " " << sy;
            }
        }
    }
    // North is up, east is right.
    w.model.plot.zoom = 2.5;
    w.model.plot.centre = {0, 0};
    int32_t x, y;
    w.model.ToScreen({0, 10000}, &x, &y);
    EXPECT_EQ(x, 192);
    EXPECT_LT(y, 150);
}

TEST(VantrelPlot, ZoomStopsAtItsLimitsAndTheButtonThenCentres)
{
    TmaWorld w;
    for (int i = 0; i < 20; ++i)
        w.model.ZoomIn();
    EXPECT_EQ(w.model.plot.zoom, 160);
    for (int i = 0; i < 20; ++i)
        w.model.ZoomOut(false);
    EXPECT_EQ(w.model.plot.zoom, 0.0390625);
    w.model.plot.centre = {5000, 5000};
    w.ownX = 100;
    w.model.ZoomOut(true);
    EXPECT_EQ(w.model.plot.zoom, 0.0390625);
    EXPECT_EQ(w.model.plot.centre.x, 100);
}

TEST(VantrelPlot, PansMoveByATenthAndFarOffRecentres)
{
    TmaWorld w;
    w.model.plot.zoom = 2.5;
    const double pixel = 385 / 2.5;
    w.model.Pan(-1, 0);
    EXPECT_NEAR(w.model.plot.centre.x, -38.5 * pixel, 1e-9);
    w.model.Pan(1, 0);
    EXPECT_NEAR(w.model.plot.centre.x, -1 * pixel, 1e-9);
    w.model.plot.centre = {0, 0};
    w.model.Pan(0, 1);
    EXPECT_NEAR(w.model.plot.centre.y, 30 * 300 / 2.5, 1e-9);
    w.model.plot.centre = {10000001, 0};
    w.model.Pan(1, 0);
    EXPECT_EQ(w.model.plot.centre.x, 0) << "beyond 10,000 km the pan centres on the own ship";
}

TEST(VantrelPlot, StripHalfRangeFollowsTheZoom)
{
    TmaWorld w;
    const struct {
        double zoom;
        int32_t k;
    } cases[] = {{0.0390625, 5}, {2.5, 5}, {25, 5}, {40, 3}, {160, 1}, {1000, 1}};
    for (const auto& c : cases) {
        w.model.plot.zoom = c.zoom;
        EXPECT_EQ(w.model.Strip().halfRange, c.k) << c.zoom;
    }
    const StripFrame f = w.model.Strip();
    EXPECT_EQ(f.x0, 4);
    EXPECT_EQ(f.y0, 13);
    EXPECT_EQ(f.w, 50);
    EXPECT_EQ(f.h, 78);
}

// A track seen along 0 degrees from an own ship at the origin, 600 s apart.
std::vector<ContactSolutionModel::Shown> TwoBearings(double bearing2)
{
    return {{400.5, 0, 0, {0, 0}, 7}, {1000, bearing2, 0, {0, 0}, 7}};
}

TEST(VantrelPlot, ResidualsSitOnTheCentreForATrueSolutionAndAtTheEdgeBeyondTheHalfRange)
{
    TmaWorld w;
    PlotState& p = w.model.plot;
    p.present = w.clock = 1000;
    p.zoom = 2.5;
    p.reference = {0, 10000};
    p.referenceTime = 1000;
    p.course = 0;
    p.speed = 0;
    const StripFrame f = w.model.Strip();
    auto dots = w.model.Residuals(TwoBearings(0));
    ASSERT_EQ(dots.size(), 2u);
    for (const StripDot& d : dots)
        EXPECT_EQ(d.x, f.x0 + f.w / 2);
    EXPECT_EQ(dots[0].y, f.y0 + f.h) << "the earliest lies on the lower edge";
    EXPECT_EQ(dots[1].y, f.y0 + f.h - (599 * f.h) / 660);

    dots = w.model.Residuals(TwoBearings(30));
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[1].x, f.x0) << "30 degrees off lies at the strip's edge";
}

TEST(VantrelPlot, AResidualMovesItsDotByNineTenthsOfItsDegreesTruncatedTowardTheCentre)
{
    // The solution lies due north; the later detection is off by the case's bearing. Half the
    // strip, 25 pixels, spans k degrees of nine-tenths of the difference.
    const struct {
        double zoom, bearing;
        int32_t dx; // from the centre column
    } cases[] = {
        {2.5, 2.2, -9},  // -1.98 of 5: -9.9
        {2.5, 1.1, -4},  // -0.99 of 5: -4.95, not -5
        {2.5, 357, 13},  // across north: +2.7 of 5
        {2.5, 354, 25},  // +5.4 held at the edge
        {40, 2.2, -16},  // -1.98 of 3: -16.5
        {40, 357, 22},   // +2.7 of 3: 22.5
        {40, 177, -25},  // all but behind: held at the other edge
    };
    for (const auto& c : cases) {
        TmaWorld w;
        PlotState& p = w.model.plot;
        p.present = w.clock = 1000;
        p.zoom = c.zoom;
        p.reference = {0, 10000};
        p.referenceTime = 1000;
        p.course = 0;
        p.speed = 0;
        const StripFrame f = w.model.Strip();
        const auto dots = w.model.Residuals(TwoBearings(c.bearing));
        ASSERT_EQ(dots.size(), 2u);
        EXPECT_EQ(dots[0].x, f.x0 + f.w / 2) << c.zoom << " " << c.bearing;
        EXPECT_EQ(dots[1].x, f.x0 + f.w / 2 + c.dx) << c.zoom << " " << c.bearing;
    }
}

TEST(VantrelPlot, TheCrewSolutionIsCarriedToTheLatestDetection)
{
    // A contact crossing east at 10 kn, 5 km north; the crew solved it truly 48 s ago and has
    // bearings since. Its dots stay on the centre column however old its pass.
    TmaStraightRun run(-3000, 5000, 90, 10);
    std::vector<ContactSolutionModel::Shown> shown;
    for (double t = 1000; t > 400; t -= 20)
        shown.push_back({t, tma::Bearing({}, run.At(t)), 0, {}, 0});
    for (double age : {0.0, 48.0, 300.0}) {
        TmaWorld w;
        w.settings.crew = true;
        PlotState& p = w.model.plot;
        p.present = w.clock = 1000;
        p.referenceTime = 1000 - age;
        p.reference = run.At(p.referenceTime);
        p.head = run.At(p.referenceTime - 2);
        p.course = 90;
        p.speed = 10;
        const StripFrame f = w.model.Strip();
        for (const StripDot& d : w.model.Residuals(shown))
            EXPECT_EQ(d.x, f.x0 + f.w / 2) << age << " s after the pass";
    }
}

TEST(VantrelPlot, DragsRecomputeCourseAndSpeedUpToTheCap)
{
    struct Case {
        int32_t mode;
        double toX, toY; // the pointer, in world metres
        double course, knots;
    };
    // The reference point north of the own ship at 10 km; the detections ran 600 s.
    const double ref = 10000;
    const Case cases[] = {
        {1, 0, ref - 3086.4, 0, 10},     // tail 3086 m behind in 600 s: 10 knots north
        {1, 0, ref - 1e6, 0, 10},        // far too fast: the old tail stays
        {3, 3086.4, ref, 45, 14.14},     // head dragged east: from the kept tail
        {3, 1e6, ref, 90, 99.5},         // capped
    };
    for (const Case& c : cases) {
        TmaWorld w;
        PlotState& p = w.model.plot;
        p.present = w.clock = 1000;
        p.zoom = 40;
        p.reference = {0, ref};
        p.referenceTime = 1000;
        p.course = 0;
        p.speed = 10;
        p.earliest = 400;
        p.latest = 1000;
        p.tail = {0, ref - tma::KnotsToMs(10) * 600};
        int32_t sx, sy;
        w.model.ToScreen({c.toX, c.toY}, &sx, &sy);
        p.dragMode = c.mode;
        std::vector<_Action> out;
        w.model.Move(sx, sy, out);
        EXPECT_NEAR(p.course, c.course, 1) << c.mode << " " << c.toX;
        EXPECT_NEAR(p.speed, c.knots, 0.3) << c.mode << " " << c.toX;
        EXPECT_LE(p.speed, 99.5);
        EXPECT_FALSE(out.empty()) << "the read-outs follow";
    }
}

TEST(VantrelPlot, ATailDragWithoutAnEarliestTimeLeavesTheSpeed)
{
    TmaWorld w;
    PlotState& p = w.model.plot;
    p.present = 0;
    w.clock = 0;
    p.earliest = -1;
    p.speed = 12;
    p.dragMode = 1;
    std::vector<_Action> out;
    w.model.Move(10, 10, out);
    EXPECT_TRUE(std::isfinite(p.speed));
}

TEST(VantrelPlot, BearingLinesRunToTheRangeOrFiveHundredKilometres)
{
    struct Case {
        int32_t list;
        double mid, bearing, range, ownX, ownY;
        bool shown;
    } cases[] = {
        {8, 900, 90, 0, 100, 200, true},      // bare: 500 km east, no triangle
        {8, 800, 0, 0, 0, 0, true},           // bare: 500 km north
        {3, 950, 45, 4000, -50, 0, true},     // ranged: to the range, with a triangle
        {3, 300, 45, 4000, 0, 0, false},      // before the window
        {11, 400, 270, 0, 0, 0, true},        // at the window start
    };
    TmaWorld w;
    TmaFakeTrack& t = w.list.Add('S', 1, 5);
    for (const Case& c : cases) {
        ContactDetection d;
        d.first = d.latest = c.mid;
        d.bearing = c.bearing;
        d.range = c.range;
        d.ownX = c.ownX;
        d.ownY = c.ownY;
        t.lists[static_cast<size_t>(c.list)].push_back(d);
    }
    const std::vector<ContactSolutionModel::BearingLine> lines = w.model.BearingLines(t, 400);
    size_t expected = 0;
    for (const Case& c : cases) {
        if (!c.shown)
            continue;
        // Lines come list by list in record order; find this case's.
        const auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.list == c.list && l.from.x == c.ownX && l.from.y == c.ownY;
        });
        ASSERT_NE(it, lines.end()) << c.mid;
        const double length = c.range > 0 ? c.range : 500000;
        EXPECT_NEAR(it->to.x, c.ownX + length * std::sin(c.bearing * tma::kRadians), 1e-6) << c.mid;
        EXPECT_NEAR(it->to.y, c.ownY + length * std::cos(c.bearing * tma::kRadians), 1e-6) << c.mid;
        EXPECT_EQ(it->ranged, c.range > 0) << c.mid;
        ++expected;
    }
    EXPECT_EQ(lines.size(), expected);

    // A flagged first record is still filling and is not drawn, unless it is the only one.
    TmaFakeTrack& u = w.list.Add('S', 2, 6);
    ContactDetection flagged;
    flagged.first = flagged.latest = 900;
    flagged.flag = 1;
    u.lists[0].push_back(flagged);
    EXPECT_EQ(w.model.BearingLines(u, 0).size(), 1u);
    u.lists[0].push_back(flagged);
    EXPECT_EQ(w.model.BearingLines(u, 0).size(), 1u);
}

TEST(VantrelPlot, RightClickOpensTheMenuNearThePointer)
{
    TmaWorld w;
    std::vector<_Action> out;
    EXPECT_TRUE(w.model.RightDown(3, 100, false, false, 55, 62, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].target, 13461);
    EXPECT_EQ(out[0].value, 2);
    EXPECT_EQ(out[0].count, 48);
    EXPECT_EQ(out[0].pointer, 152);
    out.clear();
    w.model.RightDown(3, 100, true, false, 55, 62, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(w.model.plot.zoom, 1.25) << "Ctrl zooms out";
}

} // namespace
