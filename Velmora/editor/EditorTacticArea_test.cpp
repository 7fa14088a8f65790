// Tactic patterns, boxes, leg figures and the chain of waypoints.
#include "Velmora/editor/EditorTacticArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Velmora/editor/EditorTesting.h"

namespace {

class TacticTest : public EditorTest {
protected:
    // The walk uses the list's own cursor, which Rewind puts back to the start, so calling this in
    // the middle of another walk over the same list would disturb that walk. The pairs come out in
    // list order, which lets the tests compare order as well as position.
    std::vector<std::pair<double, double>> Points(CursorList<EditorWaypoint>& list)
    {
        std::vector<std::pair<double, double>> out;
        list.Rewind();
        while (EditorWaypoint* w = list.Next())
            out.emplace_back(w->GridX(), w->GridY());
        return out;
    }
};

TEST_F(TacticTest, PatternsPlaceFourWaypointsInTheirOrder)
{
    using P = std::vector<std::pair<double, double>>;
    // The points are the expected grid positions for an object at (10, 10) and a press at (14,
    // 14). For code 5 the midpoint of columns 10 and 14 is 12, and for code 7 a quarter of the 4
    // cells is 1, which gives (11, 11).
    struct Case {
        int32_t code;
        P points;
        bool closed;
    } cases[] = {
        // Side midpoints: bottom, right, top, left of the rectangle from the object to the point.
        {5, {{12, 10}, {14, 12}, {12, 14}, {10, 12}}, true},
        {10, {{12, 10}, {14, 12}, {12, 14}, {10, 12}}, true},
        // Along the line: a quarter, a half, three quarters, the point.
        {7, {{11, 11}, {12, 12}, {13, 13}, {14, 14}}, false},
        {4, {{11, 11}, {12, 12}, {13, 13}, {14, 14}}, false},
        {9, {{11, 11}, {12, 12}, {13, 13}, {14, 14}}, false},
    };
    for (const Case& c : cases) {
        EditorPlatform* p = Add(kCategorySurf, 130, 10, 10);
        p->tacticCode = c.code;
        p->CreatePatternWaypoints(p->tacticWaypoints, 14, 14, false);
        EXPECT_EQ(Points(p->tacticWaypoints), c.points) << c.code;
        EditorWaypoint* last = p->GetLastTacticWaypoint();
        // In a closed pattern the last waypoint's next link leads back to the platform itself, so
        // code that follows next must stop there or it goes round again.
        EXPECT_EQ(last->next == p, c.closed) << c.code;
        EXPECT_EQ(p->GetFirstTacticWaypoint()->previous, p);
        EXPECT_NE(p->arrow, nullptr);
        // Five is the platform and its four waypoints. The count holds for each case because the
        // document is emptied at the end of every round.
        EXPECT_EQ(document->objects.Count(), 5) << "the four waypoints join the document";
        document->DeleteAllObjects();
    }
}

TEST_F(TacticTest, TheTransitPathRunsTowardThePlatform)
{
    EditorPlatform* p = Add(kCategorySurf, 130, 10, 10);
    p->CreateTransitWaypoints(14, 14);
    // The list starts at the pressed point and steps a quarter of the way, here one cell, toward
    // the platform. It stops at (11, 11), because the platform is reached through the last
    // waypoint's next link and not by a waypoint on top of it.
    EXPECT_EQ(Points(p->transitWaypoints), (std::vector<std::pair<double, double>>{{14, 14}, {13, 13}, {12, 12}, {11, 11}}));
    EditorWaypoint* first = p->transitWaypoints.First();
    EXPECT_EQ(first->previous, nullptr);
    EXPECT_EQ(p->transitWaypoints.Last()->next, p);
    p->transitWaypoints.Rewind();
    while (EditorWaypoint* w = p->transitWaypoints.Next())
        EXPECT_EQ(w->measureToPrevious, 0);
    // The platform's course follows its tactic, not its transit path.
    EXPECT_EQ(p->course, 0);
}

TEST_F(TacticTest, CourseIsTheTruncatedBearingToTheFirstWaypoint)
{
    EditorPlatform* p = Add(kCategorySurf, 130, 10, 10);
    p->tacticCode = 7;
    // East and 1 row south of east: a bearing just over 90.
    p->CreatePatternWaypoints(p->tacticWaypoints, 30, 10.5, false);
    // The arguments are the east part and then the north part, which gives a compass bearing. Rows
    // grow southward, so half a row south is -0.5 north. The result is about 91.43 degrees, which
    // the cast cuts to 91.
    const double expected = std::atan2(20.0, -0.5) * 180 / M_PI;
    EXPECT_EQ(p->course, static_cast<int32_t>(expected));
    EXPECT_EQ(p->course, 91);
    // Due east stays 90 whatever the metres round to.
    EditorPlatform* east = Add(kCategorySurf, 130, 10.3, 40.7);
    // The first waypoint of code 5 is the middle of the side on the object's own row: column (10.3
    // + 30.9) / 2 = 20.6, row 40.7. The bearing is therefore exactly east, and truncation would
    // turn the slightest shortfall into 89.
    east->tacticCode = 5;
    east->CreatePatternWaypoints(east->tacticWaypoints, 30.9, 45.1, false);
    EXPECT_EQ(east->course, 90);
}

TEST_F(TacticTest, BoxesAreCentredOrRunFromTheObject)
{
    struct Case {
        int32_t code;
        // Offsets from the object in grid units: left, top, right, bottom. The press at (23, 22)
        // is 3 columns and 2 rows from the object at (20, 20), and the centred codes 0 and 2
        // mirror that to -3 and -2.
        double box[4];
    } cases[] = {
        {0, {-3, -2, 3, 2}}, {2, {-3, -2, 3, 2}}, {1, {0, 0, 3, 2}}, {3, {0, 0, 3, 2}}, {8, {0, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        EditorPlatform* p = Add(kCategorySurf, 130, 20, 20);
        p->tacticCode = c.code;
        ASSERT_TRUE(p->SetBoxFromGrid(23, 22));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p->box[i], c.box[i]) << c.code << " " << i;
        EXPECT_NE(p->boxOutline, nullptr);
        p->ClearTactic();
        EXPECT_EQ(p->boxOutline, nullptr);
        // Clearing the tactic leaves code 11 behind, not 0, since 0 is itself a code with a box.
        EXPECT_EQ(p->tacticCode, 11);
    }
}

TEST_F(TacticTest, WrappingHugeOrBrokenValuesEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // A size of 101 points wraps with a period of 100, so -1 becomes 99 and 250 becomes 50. An out
    // of -1 asks for the range check alone: near 1e300 neighbouring doubles lie far more than 100
    // apart, so no exact remainder is worth naming. Where ok is false, out is not looked at.
    struct Case {
        double in;
        bool ok;
        double out;
    } cases[] = {{5, true, 5}, {-1, true, 99}, {250, true, 50}, {1e300, true, -1}, {-1e300, true, -1}, {nan, false, 0}, {inf, false, 0}, {-inf, false, 0}};
    for (const Case& c : cases) {
        double v = c.in;
        EXPECT_EQ(WrapGridValue(v, 101), c.ok) << c.in;
        if (c.ok && c.out >= 0) {
            EXPECT_DOUBLE_EQ(v, c.out) << c.in;
        }
        if (c.ok) {
            EXPECT_TRUE(v >= 0 && v < 100) << c.in;
        }
    }
}

TEST_F(TacticTest, LegTimeIsLengthOverTheStartsSpeed)
{
    // 1828.8 m: 2000 yards, an hour at one knot of 2000 yards.
    EditorPlatform* p = Add(kCategorySurf, 130, 10, 10, 0, 1);
    p->tacticCode = 6;
    EditorWaypoint* w = p->AddTacticWaypoint(10 + 1.8288, 10);
    EXPECT_NEAR(w->GetLegLength(), 1828.8, 1e-6);
    EXPECT_NEAR(w->GetLegTime(), 3600, 1e-6);
    EXPECT_NEAR(w->GetRouteTime(), 3600, 1e-6);
    // A start that does not move gives a leg time of zero instead of a division by zero.
    p->speed = 0;
    EXPECT_EQ(w->GetLegTime(), 0);
    // A second leg adds to the route.
    auto* second = new EditorWaypoint(view.get(), 10 + 2 * 1.8288, 10);
    p->AppendWaypoint(p, p->tacticWaypoints, second);
    // The second leg starts at w, so w's speed counts and not the speed of the waypoint it leads
    // to: 1828.8 m at 2 knots takes 1800 s. The platform's speed is still 0, so the first leg adds
    // nothing and the route time is 1800 s too.
    w->speed = 2;
    document->AddObject(second);
    EXPECT_NEAR(second->GetLegTime(), 1800, 1e-6);
    EXPECT_NEAR(second->GetRouteTime(), 1800, 1e-6);
}

TEST_F(TacticTest, TheOnlyWaypointOfATacticCannotGo)
{
    EditorPlatform* p = Add(kCategorySurf, 130, 10, 10);
    p->tacticCode = 6;
    EditorWaypoint* only = p->AddTacticWaypoint(12, 12);
    EXPECT_FALSE(p->CanRemoveWaypoint(only));
    // The new waypoint lands halfway between the platform at (10, 10) and the waypoint at (12,
    // 12), and it becomes the head of the chain, so both neighbours' links have to change.
    EditorWaypoint* inserted = p->InsertWaypointBefore(only, nullptr);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GridX(), 11);
    EXPECT_EQ(p->GetFirstTacticWaypoint(), inserted);
    EXPECT_EQ(inserted->previous, p);
    EXPECT_EQ(inserted->next, only);
    EXPECT_EQ(only->previous, inserted);
    EXPECT_TRUE(p->CanRemoveWaypoint(only));
    // Deleting the middle of the chain closes it.
    document->DeleteObject(inserted);
    EXPECT_EQ(only->previous, p);
    EXPECT_EQ(p->tacticWaypoints.Count(), 1);
}

TEST_F(TacticTest, WaypointsWriteTheirTacticBetweenMarkers)
{
    EditorPlatform* sub = Add(kCategorySub, 100, 10, 10, -100);
    sub->tacticCode = 6;
    EditorWaypoint* w = sub->AddTacticWaypoint(12, 12);
    w->depth = 200;
    std::string plain;
    w->WriteToMission(plain);
    // Metres north count from the bottom of the area while rows count from the top, so row 12
    // becomes 100000 - 12000 = 88000. The submarine's depth of 200 is written with its sign
    // turned.
    EXPECT_EQ(plain, "WAYPOINT 12000.000000 88000.000000 -200 10\n");
    w->tacticCode = 1;
    // Code 1 runs its box from the object, so the corners written are the waypoint itself and the
    // point (13, 13), both as absolute metres.
    w->SetBoxFromGrid(13, 13);
    std::string boxed;
    w->WriteToMission(boxed);
    EXPECT_EQ(boxed, "WAYPOINT 12000.000000 88000.000000 -200 10\nBEGINWAYPOINTTACTIC\nTACTIC LADDERBOX\n"
                     "BOX 12000.000000 88000.000000 13000.000000 87000.000000\nENDWAYPOINTTACTIC\n");
    w->duration = 90;
    std::string timed;
    w->WriteToMission(timed);
    // The duration is the last line before the end marker, and the search covers both lines
    // together to hold that order.
    EXPECT_NE(timed.find("DURATION 90.000000\nENDWAYPOINTTACTIC\n"), std::string::npos);
    // A surface ship's waypoint keeps its depth as it is.
    EditorPlatform* ship = Add(kCategorySurf, 130, 30, 30);
    ship->tacticCode = 6;
    EditorWaypoint* sw = ship->AddTacticWaypoint(31, 31);
    sw->depth = 200;
    std::string shipLine;
    sw->WriteToMission(shipLine);
    EXPECT_EQ(shipLine, "WAYPOINT 31000.000000 69000.000000 200 10\n");
}

TEST_F(TacticTest, ATargetKindWithoutATargetFails)
{
    EditorPlatform* p = Add(kCategorySurf, 130, 10, 10);
    p->tacticCode = 6;
    EditorWaypoint* w = p->AddTacticWaypoint(12, 12);
    EXPECT_TRUE(w->Validate());
    w->targetKind = 1;
    EXPECT_FALSE(w->Validate());
    // Exactly one box is recorded, which also shows that the earlier successful Validate raised
    // none.
    EXPECT_EQ(boxes, std::vector<int32_t>{1587});
    EditorPlatform* target = Add(kCategorySurf, 130, 20, 20);
    w->SetTacticTarget(target, 2);
    EXPECT_TRUE(w->Validate());
    // Deleting the target must clear every trace of it in the waypoint: the pointer, which would
    // otherwise dangle, and the hull id, which goes back to -1.
    document->DeleteObject(target);
    EXPECT_EQ(w->tacticTarget, nullptr);
    EXPECT_EQ(w->targetHullId, -1);
}

} // namespace
