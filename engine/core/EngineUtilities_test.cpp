// The engine's name tables, classifications and random helpers.
#include <gtest/gtest.h>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineUtilities.h"

namespace {

TEST(EngineUtilities, NameTables)
{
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
        int32_t n, expected;
    } cases[] = {{493, 755}, {0, 0}, {7, 7}, {8, 10}, {32767, 77777}, {32768, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OctalDigitsToDecimal(c.n), c.expected) << c.n;
}

TEST(EngineUtilities, Classifications)
{
    const int groups[] = {9, 0, 1, 2, 2, 9, 3, 9, 9, 2, 9, 9, 2};
    for (int category = 0; category <= 12; ++category)
        EXPECT_EQ(PlatformTypeGroup(category), groups[category]) << category;
    EXPECT_EQ(DefaultHitChance(3, 8), 1);
    EXPECT_EQ(DefaultHitChance(8, 3), 0);
    EXPECT_EQ(DefaultHitChance(1, 2), 80);
    EXPECT_EQ(DefaultHitChance(4, 4), 50);
    EXPECT_TRUE(IsEngageablePair(1, 3));
    EXPECT_FALSE(IsEngageablePair(1, 2));
    EXPECT_FALSE(IsEngageablePair(3, 4));
    EXPECT_FALSE(IsEngageablePair(1, 1));
    const uint8_t weights[7] = {0, 3, 3, 0, 1, 1, 1};
    EXPECT_EQ(PreferredRole(weights), 1) << "the earlier of equal weights; groups past 3 do not count";
}

TEST(EngineUtilities, RandomBetweenStaysInsideItsBounds)
{
    RandomGenerator random(12345);
    for (int i = 0; i < 1000; ++i) {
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

} // namespace
