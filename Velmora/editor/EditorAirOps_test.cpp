// Air corridors and air stations: their blocks, picking, the altitude check and what a
// station's deletion gives back to its host.
#include "Velmora/editor/EditorAirOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Velmora/editor/DragOutline.h"
#include "Velmora/editor/EditorTesting.h"
#include "Velmora/missions/MissionText.h"

namespace {

class AirOpsTest : public EditorTest {};

TEST_F(AirOpsTest, ACorridorFlownBackwardsWritesItsFarEndFirst)
{
    auto* c = new EditorAirCorridor(view.get(), 10, 10);
    document->AddObject(c);
    std::string block;
    c->WriteToMission(block);
    // No outline yet: width 0, direction -1, written from the second end.
    EXPECT_EQ(c->GetDirection(), -1);
    // Ends never set are cell (0, 0). Rows count down from 100000 m at 1000 m a cell, so row 0 is
    // written as 100000 and row 10 below as 90000.
    EXPECT_EQ(block.substr(0, block.find('\n')), "AIRCORRIDOR 0.000000 100000.000000 0.000000 100000.000000 0 0 15000 30000 \"" +
                                                     std::string(c->name) + "\"");
    c->SetEndpoints(10, 10, 20, 30);
    // One aircraft entry is enough to make the writer add the BEGIN and END part.
    c->aircraft.Append(new CorridorAircraft{170, 3});
    block.clear();
    c->WriteToMission(block);
    EXPECT_EQ(block, "AIRCORRIDOR 10000.000000 90000.000000 20000.000000 70000.000000 10 0 15000 30000 \"" + c->name +
                         "\"\nBEGIN\nAIRCRAFT 170 3\nEND\n\n");
    c->SetDirection(2);
    block.clear();
    c->WriteToMission(block);
    // The first 56 characters reach the whole metres of the fourth coordinate, enough to show both
    // ends swapped.
    EXPECT_EQ(block.substr(0, 56), "AIRCORRIDOR 20000.000000 70000.000000 10000.000000 90000");
}

TEST_F(AirOpsTest, ACorridorIsDrawnAsAnOutlineOfItsWidthDirectionAndSelection)
{
    auto* c = new EditorAirCorridor(view.get(), 10, 10);
    document->AddObject(c);
    c->SetEndpoints(10, 10, 50, 10);
    DragOutline* o = c->Outline();
    ASSERT_NE(o, nullptr);
    const auto ends = [](MapSegment* m) {
        double e[4];
        m->GetPositions(&e[0], &e[1], &e[2], &e[3]);
        return std::vector<double>(e, e + 4);
    };
    // An eastward corridor: the arrow runs west to east on one side, the plain line on the other,
    // both as far from the centre line and beyond both ends.
    std::vector<double> a = ends(o->SideArrow()), l = ends(o->SideLine());
    EXPECT_LT(a[0], 10);
    EXPECT_GT(a[2], 50);
    EXPECT_DOUBLE_EQ(a[1], a[3]);
    // The differences are signed, so this holds only if the two sides lie on opposite sides of row
    // 10.
    EXPECT_NEAR(a[1] - 10, 10 - l[1], 1e-9);
    const double narrow = std::abs(a[1] - 10);
    EXPECT_GT(narrow, 0);
    c->SetWidth(30);
    a = ends(o->SideArrow());
    // The width starts at 10, so 30 must put the side three times as far out.
    EXPECT_NEAR(std::abs(a[1] - 10), 3 * narrow, 1e-9);
    c->SetDirection(2);
    // The vector is a copy of the positions and has to be read again after each change.
    a = ends(o->SideArrow());
    EXPECT_GT(a[0], 50);
    EXPECT_LT(a[2], 10);
    c->SetSelected(1);
    // The outline is itself the segment of the centre line, hence the cast to put it beside its
    // two sides.
    for (MapSegment* m : {static_cast<MapSegment*>(o), o->SideArrow(), o->SideLine()})
        EXPECT_EQ(m->GetColor(), 0x0000ffu);
    c->SetVisibleAll(0, 0);
    for (MapSegment* m : {static_cast<MapSegment*>(o), o->SideArrow(), o->SideLine()})
        EXPECT_FALSE(m->IsVisible());
}

TEST_F(AirOpsTest, ACorridorIsPickedAtItsEndsAndMidpoint)
{
    auto* c = new EditorAirCorridor(view.get(), 10, 10);
    document->AddObject(c);
    c->SetEndpoints(10, 10, 50, 10);
    int32_t ax = 0, ay = 0, mx = 0, my = 0;
    view->GridToViewRounded(10, 10, &ax, &ay, 0);
    view->GridToViewRounded(30, 10, &mx, &my, 0);
    // The end squares reach 6 pixels with the right edge left out: 5 hits, 6 misses. The
    // midpoint's square reaches 3, so 2 hits and 5 misses.
    EXPECT_TRUE(c->HitTest(view.get(), ax + 5, ay));
    EXPECT_FALSE(c->HitTest(view.get(), ax + 6, ay));
    EXPECT_TRUE(c->HitTest(view.get(), mx + 2, my));
    EXPECT_FALSE(c->HitTest(view.get(), mx + 5, my));
}

TEST_F(AirOpsTest, APlatformsCorridorTravelsInsideItsBlockAndFollowsIt)
{
    EditorPlatform* p = Add(2, 130, 20, 20);
    EditorAirCorridor* c = p->AddAirCorridor();
    c->SetEndpoints(20, 20, 30, 20);
    std::string block;
    p->WriteToMission(block);
    EXPECT_NE(block.find("AIRCORRIDOR 20000.000000 80000.000000 30000.000000 80000.000000"), std::string::npos) << block;
    // The platform moves 5 columns and must take both ends along: 20 becomes 25 and 30 becomes 35.
    p->SetPosition(25, 20);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    c->GetEndpoints(&x1, &y1, &x2, &y2);
    EXPECT_DOUBLE_EQ(x1, 25);
    EXPECT_DOUBLE_EQ(x2, 35);
    document->DeleteObject(p);
    EXPECT_EQ(document->objects.Count(), 0);
}

TEST_F(AirOpsTest, AStationWritesItsHostAndOnlyTheAircraftItHas)
{
    EditorPlatform* host = Add(2, 130, 20, 20);
    // Set before the station is made, so the stored id and the one written agree.
    host->hullId = 4;
    auto* s = new EditorAirStation(view.get(), host, 30, 20);
    document->AddObject(s);
    std::string block;
    s->WriteToMission(block);
    EXPECT_EQ(block, "AIRSTATION \"" + s->name + "\"\nBEGIN\nPOS 30000.000000 80000.000000 5000.000000\nSOURCEOBJHULLID 4 \nEND\n\n");
    // With both slots empty there is no aircraft whose limits could be broken.
    EXPECT_TRUE(s->Validate());
    s->first.entity = 160;
    s->loadout1 = 0;
    block.clear();
    s->WriteToMission(block);
    // END straight after the first loadout shows that the empty second slot wrote nothing.
    EXPECT_NE(block.find("AIRCRAFT 160\nLOADOUT1 \"" + std::string(GetMissionRoleKeyword(0)) + "\" \nEND"), std::string::npos) << block;
}

TEST_F(AirOpsTest, AStationFliesNoLowerThanFiftyFeetOverTheGround)
{
    EditorPlatform* host = Add(2, 130, 20, 20);
    // Land of 50 m (150 ft) at column 90: the lowest altitude there is 200 ft.
    struct Case {
        double column;
        int32_t altitude;
        bool valid;
    } cases[] = {{90, 199, false}, {90, 200, true}, {90, 140, false}, {30, 49, false}, {30, 50, true}, {30, 10000, true}, {30, 9001, true}};
    // The valid column speaks for the ground limit alone; the ceiling of 9000 ft is added in the
    // expectation. So 10000 and 9001 count as valid in the table and must still fail, while 140 at
    // column 90 lies below the ground itself.
    for (const Case& c : cases) {
        auto* s = new EditorAirStation(view.get(), host, c.column, 50);
        document->AddObject(s);
        s->depth = c.altitude;
        s->first.entity = 160; // a helicopter: 3000 yd at most, 9000 ft
        // Emptied for each case, so a message left by an earlier one cannot count for this one.
        boxes.clear();
        EXPECT_EQ(s->Validate(), c.valid && c.altitude <= 9000) << c.column << " " << c.altitude;
        EXPECT_EQ(boxes.empty(), c.valid && c.altitude <= 9000);
    }
}

TEST_F(AirOpsTest, ADeletedStationGivesItsAircraftBack)
{
    EditorPlatform* host = Add(2, 130, 20, 20);
    const int32_t before = host->GetTotalAircraft();
    // Stands for the two aircraft the station is about to hold, one for each slot.
    host->AdjustAircraftCount(160, -2);
    auto* s = new EditorAirStation(view.get(), host, 30, 20);
    document->AddObject(s);
    // Both slots hold the same type, which must be given back twice, not once.
    s->first.entity = s->second.entity = 160;
    document->DeleteObject(s);
    EXPECT_EQ(host->GetTotalAircraft(), before);
    EXPECT_EQ(host->airStations.Count(), 0);
}

} // namespace
