// The engine's name tables, classifications, random helpers, courses and speeds to a target,
// weapon ranges and the mount table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// Checks the lookups, classifications, random helpers, steering functions and mount table against
// known answers, largely through tables of cases whose failure message names the row. Tests that
// need live objects build a Platforms fixture, which starts an engine on a small database and
// makes platforms at chosen positions, headings and speeds. Some then overwrite motion fields, so
// the expected speeds follow from numbers set in the test and not from the database. No fixture is
// shared between tests.
TEST(EngineUtilities, NameTables)
{
    // Pairs such as SUB and sub, or helo and Helo, pin the exact lookups; returntobase, strike and
    // ssm pin those that ignore case.
    struct Case {
        int (*lookup)(std::string_view);
        const char* name;
        int expected;
    } cases[] = {
        {PlatformCategoryFromName, "SUB", 1},
        {PlatformCategoryFromName, "sub", 15},
        {PlatformCategoryFromName, "PROJECTILE", 10},
        {PlatformCategoryFromName, "DOWNED_PILOT", 12},
        {TargetClassFromName, "HOSTILE", 4},
        {TargetClassFromName, "hostile", 10},
        {SensorKindFromName, "Passive Sonar", 7},
        {SensorKindFromName, "Sonar", 0},
        {AirOrderFromName, "returntobase", 4},
        {AirOrderFromName, "", 8},
        {AirOrderFromName, "SEARCH", 18},
        {AirOrderFromName, "LOITER", 19},
        {MissionRoleFromName, "strike", 3},
        {MissionRoleFromName, "Patrol", 9},
        {PlatformTypeFromName, "helo", 9},
        {PlatformTypeFromName, "bullet", 12},
        {PlatformTypeFromName, "Helo", 12},
        {WeaponClassMask, "ssm", 4},
        {WeaponClassMask, "SAM", 8},
        {WeaponClassMask, "ABM", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lookup(c.name), c.expected) << c.name;
}

TEST(EngineUtilities, OctalDigitsReadAsDecimal)
{
    struct Case {
        // 32767 is the largest value of five octal digits; 32768 needs a sixth, which is dropped.
        int32_t n, expected;
    } cases[] = {{493, 755}, {0, 0}, {7, 7}, {8, 10}, {32767, 77777}, {32768, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OctalDigitsToDecimal(c.n), c.expected) << c.n;
}

TEST(EngineUtilities, Classifications)
{
    // The position is the category: 3, 4, 9 and 12 share the air group, while 5 has none although
    // its neighbour 6 is land.
    const int groups[] = {9, 0, 1, 2, 2, 9, 3, 9, 9, 2, 9, 9, 2};
    for (int category = 0; category <= 12; ++category)
        EXPECT_EQ(PlatformTypeGroup(category), groups[category]) << category;
    // The same two categories in both directions, with different answers that are also far from
    // the default of 50.
    EXPECT_EQ(DefaultHitChance(3, 8), 1);
    EXPECT_EQ(DefaultHitChance(8, 3), 0);
    EXPECT_EQ(DefaultHitChance(1, 2), 80);
    EXPECT_EQ(DefaultHitChance(4, 4), 50);
    EXPECT_TRUE(IsEngageablePair(1, 3));
    EXPECT_FALSE(IsEngageablePair(1, 2));
    // Fails because neither side is 1; the pair above fails because of the 2, and the one below
    // because both sides are equal.
    EXPECT_FALSE(IsEngageablePair(3, 4));
    EXPECT_FALSE(IsEngageablePair(1, 1));
    struct RoleCase {
        uint8_t weights[7];
        int role;
        const char* why;
    };
    // In the first row the ones in places 4 to 6 are smaller than the winning 3, so they would win
    // if the search ran past the four target groups.
    const RoleCase roles[] = {
        {{0, 3, 3, 0, 1, 1, 1}, 1, "the earlier of equal weights; groups past 3 do not count"},
        {{0, 0, 0, 0, 1, 1, 1}, 2, "no weight: against the air"},
        {{5, 0, 0, 2, 0, 0, 0}, 3, "the smallest weight"},
        {{100, 0, 0, 0, 0, 0, 0}, 2, "a weight of 100 or more does not count"},
        {{200, 40, 0, 0, 0, 0, 0}, 1, "the one weight that counts"},
    };
    for (const RoleCase& c : roles)
        EXPECT_EQ(PreferredRole(c.weights), c.role) << c.why;
}

TEST(EngineUtilities, RandomBetweenStaysInsideItsBounds)
{
    // A fixed seed makes every run draw the same values.
    RandomGenerator random(12345);
    for (int i = 0; i < 1000; ++i) {
        // The high bound is the first argument. ASSERT stops at the first bad draw, where EXPECT
        // could report up to a thousand.
        const double v = RandomBetween(random, 30.0, 10.0);
        ASSERT_GE(v, 10.0);
        ASSERT_LE(v, 30.0);
        const double s = RandomScaled(random, 100.0);
        ASSERT_GE(s, 0.0);
        ASSERT_LE(s, 100.0);
    }
    // Bounds given the wrong way round: the low one wins.
    EXPECT_EQ(RandomBetween(random, 10.0, 20.0), 20.0);
}


// A few platforms of a small database for the geometry and speed helpers.
struct Platforms {
    // The settings are queued before the database and both are dispatched here, so Make can rely
    // on an engine that has read them.
    Platforms()
    {
        ship = db.AddFrigate("Kestrel");
        sub = db.AddSubmarine("Varg");
        plane = db.AddAircraft("Harrow");
        WriteEngineMsg(*engine.ToEngineQueue(), MakeIni(0));
        WriteEngineMsg(*engine.ToEngineQueue(), db.Addresses());
        DispatchToEngineMessages(engine);
    }
    // The fixture owns the platform; the returned pointer is valid as long as the fixture lives.
    // Ids count up from 1 in each fixture.
    SimPlatform* Make(int16_t entity, double x, double y, double heading, double knots)
    {
        SimPlatform* p = SimPlatform::Create(engine, entity, ++lastId, false);
        p->Motion()->InitMotion(x, y, 0, heading, 0, 0);
        p->Motion()->SetSpeedKnots(knots);
        made.emplace_back(p);
        return p;
    }
    // Members are destroyed in reverse order: the platforms in made go first, then the engine they
    // were created in, then the database whose addresses it was given.
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t ship = 0, sub = 0, plane = 0;
    int32_t lastId = 0;
    std::vector<std::unique_ptr<SimPlatform>> made;
};

TEST(EngineUtilities, AngleOffLineBetween)
{
    struct Case {
        // The angle folds both ways along the course: (0, -1000) is dead astern yet gives 0, and
        // (-1000, 1000) bears 315, which is 135 from course 90 and folds to 45.
        double x, y, heading, angle;
    } cases[] = {
        {0, 1000, 0, 0}, {0, -1000, 0, 0}, {1000, 0, 0, 90}, {1000, 1000, 0, 45}, {-1000, 1000, 90, 45}, {500, 0, 90, 0},
    };
    for (const Case& c : cases) {
        Platforms w;
        SimPlatform* b = w.Make(w.ship, 0, 0, c.heading, 10);
        SimPlatform* a = w.Make(w.ship, c.x, c.y, 0, 0);
        EXPECT_NEAR(AngleOffLineBetween(*a, *b), c.angle, 1e-9) << c.x << "," << c.y << " off " << c.heading;
    }
}

TEST(EngineUtilities, CoursesToATarget)
{
    // In the crossing row the target bears 90 and moves north at half the own speed, so the lead
    // is asin(10/20) = 30 degrees and the course 60. At 50 km the expected course has no lead
    // although the target also crosses at half speed.
    struct Case {
        const char* what;
        double x, y, course, knots, ownKnots, expected;
    } cases[] = {
        {"far off: the bearing itself", 0, 50000, 90, 10, 20, 0},
        {"crossing ahead: leads by 30 degrees", 10000, 0, 0, 10, 20, 60},
        {"standing still: straight at it", 0, -8000, 0, 0, 20, 180},
    };
    for (const Case& c : cases) {
        Platforms w;
        SimPlatform* own = w.Make(w.ship, 0, 0, 0, c.ownKnots);
        SimPlatform* target = w.Make(w.ship, c.x, c.y, c.course, c.knots);
        EXPECT_NEAR(PursuitCourseTo(*own, c.ownKnots, *target), c.expected, 1e-6) << c.what;
    }
    // The same crossing through an order record: 60 with the target at 10 knots, and the plain
    // bearing of 90 once its speed is 0.
    Platforms w;
    SimPlatform* own = w.Make(w.ship, 0, 0, 0, 20);
    OrderRecord point(own);
    point.X() = 10000;
    point.Y() = 0;
    EXPECT_NEAR(InterceptCourseToRecord(*own, 20, point, 0, 10), 60, 1e-6);
    EXPECT_NEAR(InterceptCourseToRecord(*own, 20, point, 0, 0), 90, 1e-6);
}

TEST(EngineUtilities, PursuitAndTransitSpeeds)
{
    Platforms w;
    SimPlatform* ship = w.Make(w.ship, 0, 0, 0, 17);
    SimPlatform* sub = w.Make(w.sub, 0, 0, 0, 0);
    PlatformMotion& m = *sub->Motion();
    // With these limits the pursuit speed is held between 3 and 0.9 * 30 = 27 knots.
    m.maxSpeed = 30;
    m.slowSpeed = 3;
    // The submarine stands still, so nothing is taken off its range: 10 m becomes 10 m/s, about
    // 19.68 knots, which lies inside the limits.
    struct Case {
        const char* what;
        SimPlatform* p;
        double range, expected;
    } pursuit[] = {
        {"a ship keeps its speed", ship, 100, 17},
        {"far off: 0.9 of the top speed", sub, 50000, 27},
        {"close: the range's worth", sub, 10, 10 * 1.0936 * 0.0005 * 3600},
        {"on top of it: the slow speed", sub, 0, 3},
    };
    for (const Case& c : pursuit)
        EXPECT_NEAR(PursuitSpeed(*c.p, PointXY{0, c.range, 0}), c.expected, 1e-9) << c.what;
    // Kinds other than 0 and 1 give 0 even though the object still has its motion. The kind is put
    // back before the submarine is used again.
    sub->SetKind(5);
    EXPECT_EQ(PursuitSpeed(*sub, PointXY{0, 50000, 0}), 0) << "not a platform";
    sub->SetKind(SimPlatform::kKind);

    SimPlatform* plane = w.Make(w.plane, 0, 0, 0, 300);
    PlatformMotion& a = *plane->Motion();
    a.maxSpeed = 500;
    a.speedBandHigh = 350;
    // The plane's normal speed is 0.9 * 500 = 450 knots. A fuel of 1e-3 makes any real burn exceed
    // the 0.45 share and gives 350, while a fuel of 0 skips the sum and stays at 450.
    struct TransitCase {
        const char* what;
        SimPlatform* p;
        double fuel, expected;
    } transit[] = {
        {"a submarine", sub, 0, 27},
        {"a plane with fuel to spare", plane, 1e12, 450},
        {"a plane short of fuel", plane, 1e-3, 350},
        {"a plane whose fuel is not counted", plane, 0, 450},
    };
    for (const TransitCase& c : transit) {
        c.p->Motion()->fuel = c.fuel;
        EXPECT_NEAR(TransitSpeed(*c.p, PointXY{0, 100000, 0}), c.expected, 1e-9) << c.what;
    }
}

TEST(EngineUtilities, WeaponRangeAndMounts)
{
    Platforms w;
    ObjectRecord record{};
    record.maxRange = 9000;
    EXPECT_EQ(GetWeaponMaxRange(&record), 9000);
    EXPECT_EQ(GetWeaponMaxRange(nullptr), 0);

    SimWorld& world = w.engine.World();
    SetMountIdCounter(world, 41);
    EXPECT_EQ(NextMountId(world), 42);
    EXPECT_EQ(GetMountIdCounter(world), 42);
    // The largest positive id; the next one must be the lowest negative value.
    SetMountIdCounter(world, 0x7FFFFFFF);
    EXPECT_EQ(NextMountId(world), static_cast<int32_t>(0x80000000u)) << "wraps as a 32-bit counter";
    SimObject mount;
    mount.SetKind(6);
    // Entered under 42 by hand, since NextMountId hands out a number without adding to the table.
    world.weaponMounts[42] = &mount;
    EXPECT_EQ(FindWeaponMount(world, 42), &mount);
    EXPECT_EQ(FindWeaponMount(world, 43), nullptr);
}

} // namespace
