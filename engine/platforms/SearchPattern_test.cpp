/*
 * Checks the pattern points first by themselves and then as order records on a real platform. The
 * geometry tests pass no random source, which makes the points exact enough to compare with
 * worked-out coordinates; one test adds a seeded source to measure the jitter. The last test
 * builds an engine with one frigate and reads the records back from its lists.
 */
#include "engine/platforms/SearchPattern.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "Utils/RandomGenerator.h"
#include "simshared/EngineServices.h"
#include "simshared/NavMath.h"

namespace {

// Nine points are the centre, four legs out and four back. The legs cancel in pairs of opposite
// bearings, which is why the last point must be the centre (20000, 20000).
TEST(SearchPattern, ExpandingSquareGrowsThenShrinksBackToTheCentre)
{
    const std::vector<PatternPoint> points = SearchPatternPoints(0, 0, 0, 40000, 40000, nullptr);
    ASSERT_EQ(points.size(), 9u);
    EXPECT_EQ(points.front().kind, 0);
    // Legs as bearing and length, one per point after the centre.
    const double legs[8][2] = {{0, 9144},     {90, 9144},  {180, 18288}, {270, 18288},
                               {90, 18288},   {0, 18288},  {270, 9144},  {180, 9144}};
    for (size_t i = 0; i < 8; ++i) {
        const double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        EXPECT_NEAR(Range2D(dx, dy), legs[i][1], 0.01) << i;
        // The angle difference, not a plain subtraction, lets a bearing just under 360 count as
        // close to 0.
        EXPECT_NEAR(std::fabs(AngleDiff(BearingTo(dx, dy), legs[i][0])), 0, 0.01) << i;
    }
    EXPECT_NEAR(points.back().x, 20000, 0.01);
    EXPECT_NEAR(points.back().y, 20000, 0.01);
}

TEST(SearchPattern, LadderRunsOutAndBackAcrossTheArea)
{
    // 10000 wide, 20000 high: spacing 5000, two rungs across (n = 2), two climbs (m = 2).
    const std::vector<PatternPoint> points = SearchPatternPoints(8, 1000, 2000, 11000, 22000, nullptr);
    // The first corner, then four points for each of two climbs out, then eight for each of two
    // steps back: n + 2 going across, n + 1 returning and one shift, with n = 2.
    ASSERT_EQ(points.size(), 1u + 2 * 4 + 2 * 8);
    const double out[9][2] = {{1000, 2000},  {11000, 2000},  {11000, 7000},  {1000, 7000}, {1000, 12000},
                              {11000, 12000}, {11000, 17000}, {1000, 17000}, {1000, 22000}};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(points[i].x, out[i][0], 0.01) << i;
        EXPECT_NEAR(points[i].y, out[i][1], 0.01) << i;
        EXPECT_EQ(points[i].kind, i == 0 ? 8 : 1) << i;
    }
    // Corners at x = 11000 appear twice because the last step, 2 * 5000, already lands on the far
    // side before the point at dx is added.
    const double back[8][2] = {{6000, 22000},  {11000, 22000}, {11000, 22000}, {11000, 17000},
                               {11000, 17000}, {6000, 17000},  {1000, 17000},  {1000, 12000}};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(points[9 + i].x, back[i][0], 0.01) << i;
        EXPECT_NEAR(points[9 + i].y, back[i][1], 0.01) << i;
        EXPECT_EQ(points[9 + i].kind, 8) << i;
    }
    EXPECT_NEAR(points.back().x, 1000, 0.01);
    EXPECT_NEAR(points.back().y, 2000, 0.01);
}

TEST(SearchPattern, SmallOddAndOversizedAreas)
{
    // The two zero counts for big patterns come from the limit. The thin ladder has spacing 0.5
    // and 10000 climbs of four points, so it passes 2000 in the 500th; the huge square would need
    // over 10000 pairs of legs. A ladder without width or height keeps its first corner.
    struct Case {
        const char* what;
        int type;
        double x1, y1, x2, y2;
        size_t count;
    } cases[] = {
        {"ladder of zero width", 1, 500, 600, 500, 9000, 1},
        {"ladder of zero height", 8, 500, 600, 9000, 600, 1},
        {"perimeter", 3, 0, 0, 100, 200, 4},
        {"random point", 2, 0, 0, 100, 200, 1},
        {"no such pattern", 5, 0, 0, 100, 200, 0},
        {"thin ladder", 1, 0, 0, 1, 10000, 0},
        {"huge square", 0, -1e8, -1e8, 1e8, 1e8, 0},
        {"area off any map", 0, 0, 0, INFINITY, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchPatternPoints(c.type, c.x1, c.y1, c.x2, c.y2, nullptr).size(), c.count) << c.what;
    const std::vector<PatternPoint> perimeter = SearchPatternPoints(3, 0, 0, 100, 200, nullptr);
    const double corners[4][2] = {{0, 0}, {0, 200}, {100, 200}, {100, 0}};
    for (size_t i = 0; i < 4; ++i) {
        // Exact comparison works here because the perimeter copies the corners without projecting
        // them.
        EXPECT_EQ(perimeter[i].x, corners[i][0]);
        EXPECT_EQ(perimeter[i].y, corners[i][1]);
    }
}

TEST(SearchPattern, LadderBearingsJitterByHalfADegreeAtMost)
{
    RandomGenerator random(99);
    const std::vector<PatternPoint> points = SearchPatternPoints(1, 0, 0, 10000, 20000, &random);
    ASSERT_EQ(points.size(), 25u);
    EXPECT_NE(points[1].y, 0); // jittered off the line
    // The point lies 10000 out on a bearing of 90 plus or minus half a degree, so x falls short by
    // at most about 0.38 and y strays by at most about 87.3.
    EXPECT_NEAR(points[1].x, 10000, 10000 * (1 - std::cos(0.5 * M_PI / 180)) + 0.01);
    EXPECT_LE(std::fabs(points[1].y), 10000 * std::sin(0.5 * M_PI / 180) + 0.01);
}

// The platform is deleted in the destructor's body, while the engine still lives. The engine is
// declared after the database, so it is also destroyed before it.
struct Fixture {
    Fixture()
    {
        ship = db.AddFrigate("Kestrel");
        StartEngineWith(engine, db);
        p = SimPlatform::Create(engine, ship, 1, false);
    }
    ~Fixture() { engine.World().DeletePlatform(p); }
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t ship = 0;
    SimPlatform* p = nullptr;
};

TEST(SearchPattern, PointsStandInTheListLastMadeFirst)
{
    Fixture f;
    ASSERT_NE(f.p, nullptr);
    StartSearchPattern(*f.p, f.p->route, 3, 0, 0, 100, 200, 12, 0);
    EXPECT_EQ(f.p->searchArea[2], 100);
    EXPECT_EQ(f.p->searchArea[3], 200);
    // The corners in reverse order of making, since each record was put at the head.
    const double expected[4][2] = {{100, 0}, {100, 200}, {0, 200}, {0, 0}};
    f.p->route.Rewind();
    for (const auto& e : expected) {
        OrderRecord* o = f.p->route.Next();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->X(), e[0]);
        EXPECT_EQ(o->Y(), e[1]);
        EXPECT_EQ(o->kind, 3);
        EXPECT_EQ(o->Speed(), 12);
        EXPECT_TRUE(o->flags & OrderRecord::kSpeedOrdered);
        EXPECT_FALSE(o->flags & OrderRecord::kHeightOrdered);
        EXPECT_FALSE(o->flags & 0x02);
    }
    EXPECT_EQ(f.p->route.Next(), nullptr);

    // Heights keep the motion's floor height above the sea floor, 100 m down.
    DrawnSea floor;
    floor.ground = [](double, double) { return -100.0; };
    f.engine.World().terrain = &floor;
    f.p->Motion()->floorHeight = 10;
    // With ground at -100 and a floor height of 10 the lowest height is -90: -40 stays as ordered,
    // -150 is raised to it.
    struct Case {
        double height, z;
    } cases[] = {{-40, -40}, {-150, -90}};
    for (const Case& c : cases) {
        AddRoutePoint(*f.p, f.p->userOrders, 1, 5, 6, 0, c.height, -1);
        OrderRecord* user = f.p->userOrders.First();
        ASSERT_NE(user, nullptr);
        EXPECT_TRUE(user->flags & 0x02);
        EXPECT_TRUE(user->flags & OrderRecord::kHeightOrdered);
        EXPECT_FALSE(user->flags & OrderRecord::kSpeedOrdered);
        EXPECT_EQ(user->Z(), c.z) << c.height;
    }
    // The sea is a local made after the fixture and so is destroyed first; the world must let go
    // of it before the fixture deletes the platform.
    f.engine.World().terrain = nullptr;
}

} // namespace
