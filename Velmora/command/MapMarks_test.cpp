// The chart's marks: text limits, the route's chain, length and time to go, ring radii.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Velmora/command/MapMarks.h"
#include "Velmora/command/MapObjectList.h"

namespace {

// Checks the marks' texts, route chain, remembered positions and ring radii on real objects,
// without a chart or a save stream. Each test declares its MapObjectList before its marks: the
// list registers itself for them, and the marks are destroyed before it. The route chain is
// global, so a test's waypoints must be gone when it ends.
TEST(MapMarks, TextMarkKeepsAtMostFiftyCharacters)
{
    struct Case {
        const char* text;
        std::string kept;
    };
    const std::string fifty(50, 'a');
    const std::string longer = fifty + "b";
    const Case cases[] = {{longer.c_str(), fifty}, {fifty.c_str(), fifty}, {"Wreck", "Wreck"}, {"", ""}, {nullptr, ""}};
    MapObjectList list;
    TextMark mark(0, 0);
    for (const Case& c : cases) {
        // An old text is set first, so the empty and null cases show that it is replaced.
        mark.SetText("old");
        mark.SetText(c.text);
        EXPECT_EQ(mark.Text(), c.kept) << (c.text ? c.text : "(none)");
    }
    EXPECT_EQ(mark.MapKind(), TacticalObject::kTextMark);
    EXPECT_EQ(mark.PickRadius(), 7);
}

TEST(MapMarks, RouteLengthRunsFromTheOwnShipThroughEveryOlderWaypoint)
{
    MapObjectList list;
    auto a = std::make_unique<RouteMark>(0, 1852);
    auto b = std::make_unique<RouteMark>(0, 3704);
    auto c = std::make_unique<RouteMark>(0, 5556);
    EXPECT_EQ(GetLastWaypoint(), c.get());
    EXPECT_EQ(FirstWaypoint(), a.get());
    // Three legs of 1852 m, the first from the ship to a; for a alone only that first leg counts.
    EXPECT_NEAR(c->DistanceNm(0, 0), 3.0, 1e-9);
    EXPECT_NEAR(a->DistanceNm(0, 0), 1.0, 1e-9);
    EXPECT_EQ(RouteMark::SecondsToGo(3.0, 0), -1);
    EXPECT_EQ(RouteMark::SecondsToGo(3.0, -2), -1);
    EXPECT_EQ(RouteMark::SecondsToGo(3.0, 5.0), 1111) << "5556 m at 5 m/s, cut";
    // Taking out the middle waypoint joins its neighbours; the newest going makes the one before last.
    b.reset();
    EXPECT_EQ(c->Previous(), a.get());
    EXPECT_EQ(a->Next(), c.get());
    EXPECT_NEAR(c->DistanceNm(0, 0), 3.0, 1e-9);
    c.reset();
    EXPECT_EQ(GetLastWaypoint(), a.get());
    EXPECT_EQ(a->Next(), nullptr);
    a.reset();
    EXPECT_FALSE(HasRoute());
}

TEST(MapMarks, ARouteMarkGoesBackWhereItWasOnlyWhenRemembered)
{
    MapObjectList list;
    RouteMark m(100, 200);
    // Nothing is remembered yet, so the mark must stay where it was made.
    m.RestorePosition();
    EXPECT_EQ(m.GetX(), 100);
    m.RememberPosition();
    m.MoveTo(500, 600);
    m.RestorePosition();
    EXPECT_EQ(m.GetX(), 100);
    EXPECT_EQ(m.GetY(), 200);
}

TEST(MapMarks, RingRadiusIsTheMeasuredDistance)
{
    MapObjectList list;
    // Offsets of 3 and 4 units make a 3-4-5 triangle, hence radius 5.
    RangeRingMark ring(1000, 1000, 1000 + 3 * 1828.8, 1000 + 4 * 1828.8);
    EXPECT_NEAR(ring.RingRadius(), 5.0, 1e-9);
    EXPECT_NEAR(ring.RadiusMetres(), 5 * 1828.8, 1e-6);
    struct Case {
        double radius;
        int32_t whole, tenths;
        int32_t newWhole, newTenths;
        double withWhole, withTenths;
    };
    // The 1e300 row passes the int range: its whole part is clamped to 2147483647 and its fraction
    // is 0, so a new whole of 1 gives exactly 1.
    const Case cases[] = {{12.37, 12, 3, 5, 8, 5.37, 12.8}, {0.0, 0, 0, 300, 9, 300.0, 0.9}, {7.99, 7, 9, 1, 0, 1.99, 7.0},
                          {1e300, 2147483647, 0, 1, 0, 1.0, 1e300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        // No case expects -1, so an output left unwritten fails.
        int32_t whole = -1, tenths = -1;
        SplitRingRadius(c.radius, &whole, &tenths);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(tenths, c.tenths);
        EXPECT_NEAR(RingRadiusWithWhole(c.radius, c.newWhole), c.withWhole, 1e-9);
        EXPECT_NEAR(RingRadiusWithTenths(c.radius, c.newTenths), c.withTenths, 1e-9);
    }
}

} // namespace
