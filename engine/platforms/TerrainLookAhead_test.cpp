/*
 * Checks the terrain look-ahead against ground given as plain functions of x and y, so that each
 * expected height, course and sample position can be worked out by hand. The terrain double
 * records the corners it is asked for, which shows both where the look-ahead sampled and whether
 * it sampled at all. The tests go from sampling to the ordered height, then the choice of course,
 * then the save image. Each look-ahead holds a pointer to the ground declared before it in the
 * same test, so the ground outlives it.
 */
#include "engine/platforms/TerrainLookAhead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Ground drawn by the test; every corner asked for is noted.
class DrawnGround final : public SolutionManagerInterface {
public:
    std::function<double(double, double)> ground = [](double, double) { return -500.0; };
    std::function<bool(double, double)> unknown = [](double, double) { return false; };
    std::set<std::pair<double, double>> asked;
    bool GetTerrainAt(double x, double y, int, double* e, double*, int32_t*, double*) override
    {
        // Forwards to the other query, so a corner is noted in the same set whichever of the two
        // calls is used.
        return GetTerrainAtDefault(x, y, e, 1);
    }
    bool GetTerrainAtDefault(double x, double y, double* e, int) override
    {
        // Noted before the unknown test, so a corner that gets no answer still counts as asked
        // for.
        asked.insert({x, y});
        if (unknown(x, y))
            return false;
        if (e)
            *e = ground(x, y);
        return true;
    }
    // Gives -1 where nothing is known and notes nothing in asked.
    double GetGroundHeight(double x, double y) override { return unknown(x, y) ? -1 : ground(x, y); }
    void GetGridBounds(double* x, double* y) override { *x = *y = 1e7; }
};

TEST(TerrainLookAhead, RefreshSamplesEvery400MetresAheadAndOnlyAfterAMove)
{
    DrawnGround ground;
    ground.ground = [](double x, double) { return -1000 + x / 10; };
    TerrainLookAhead look(&ground, 10, 50);
    look.Refresh(1000, 1000, 90, 5, 0);
    std::set<std::pair<double, double>> expected;
    for (int i = 0; i < 10; ++i) {
        // The sample at 1400 m falls in the cell starting at 1200 m, the last one at 4600 m in the
        // cell starting at 4500 m. Neighbouring cells share corners, which the set merges.
        const double cx = std::trunc((1000 + 400.0 * i) / 300) * 300;
        for (double dx : {0.0, 300.0})
            for (double dy : {900.0, 1200.0})
                expected.insert({cx + dx, dy});
    }
    EXPECT_EQ(ground.asked, expected);
    EXPECT_EQ(look.samples[9][0], -1000 + 4500 / 10.0); // the cell of 4600 m starts at 4500 m
    EXPECT_DOUBLE_EQ(look.highestGround, -1000 + 4800 / 10.0);
    // The last sample's corners (1, 0) and (1, 1) are equally high. The expected index 38 is the
    // first of them, so a tie keeps the earlier corner.
    EXPECT_EQ(look.highestIndex, 2 + 4 * 9);
    EXPECT_DOUBLE_EQ(look.lowestGround, -1000 + 900 / 10.0);

    struct Case {
        double x, y, heading;
        bool refreshes;
    } cases[] = {{1150, 1100, 90.5, false}, {1000, 1000, 91.5, true}, {1400, 1000, 90, true}, {1000, 1400, 90, true}};
    // The first case moves 150 m and 100 m and turns half a degree, which must not sample again.
    // The others change one thing each: a turn of 1.5 degrees, 400 m east, 400 m north.
    for (const Case& c : cases) {
        TerrainLookAhead again(&ground, 10, 50);
        again.Refresh(1000, 1000, 90, 5, 0);
        ground.asked.clear();
        again.Refresh(c.x, c.y, c.heading, 5, 0);
        EXPECT_EQ(!ground.asked.empty(), c.refreshes) << c.x << " " << c.y << " " << c.heading;
    }
}

TEST(TerrainLookAhead, CornersWithoutAnswerCountForNothing)
{
    DrawnGround ground;
    ground.ground = [](double x, double) { return x > 2000 ? 50.0 : -500.0; };
    // The way ahead reaches 3600 m, so its far part gets no answer. Were the -1 of GetGroundHeight
    // taken there, it would beat -500 as the highest ground.
    ground.unknown = [](double x, double) { return x > 2000; };
    TerrainLookAhead look(&ground, 10, 50);
    look.Refresh(0, 0, 90, 5, 0);
    EXPECT_EQ(look.highestGround, -500);
    EXPECT_EQ(look.lowestGround, -500);
}

TEST(TerrainLookAhead, OrderedHeightKeepsClearOfRisingGround)
{
    // The sea floor rises from 500 m to 350 m deep 1000 m ahead of a submarine heading east.
    DrawnGround ground;
    ground.ground = [](double x, double) { return x >= 2000 ? -350.0 : -500.0; };
    struct Case {
        double z, ordered, threshold, expected;
    } cases[] = {
        {-400, -450, TerrainLookAhead::kNoGround, -300}, // raised to floor + clearance
        {-400, -320, TerrainLookAhead::kNoGround, -300},
        {-400, -200, TerrainLookAhead::kNoGround, -200}, // already clear
        {-100, -450, TerrainLookAhead::kNoGround, -450}, // more than 200 m above the floor
        {-400, -450, 0.0, -450},                         // an aircraft's look-ahead ignores the sea floor
    };
    for (const Case& c : cases) {
        TerrainLookAhead look(&ground, 10, 50);
        look.groundThreshold = c.threshold;
        double height = c.ordered;
        // The expected -300 is the floor at -350 plus the clearance of 50. At -100 the platform is
        // 250 m above that floor, beyond the climb margin of 200, so the order stands.
        look.Query(1000, 0, c.z, 5, 0, 90, nullptr, &height);
        EXPECT_EQ(height, c.expected) << c.z << " " << c.ordered;
    }
}

TEST(TerrainLookAhead, CourseTurnsTowardTheLowerSide)
{
    // Land east of x = 1000, the sea floor rising toward it: heading north-east runs onto the land,
    // and turning left (the lower side) the first clear way is 10 degrees; turning right it
    // would have been 170.
    DrawnGround ground;
    ground.ground = [](double x, double) { return x > 1000 ? 100.0 : -500 + x * 0.01; };
    TerrainLookAhead look(&ground, 10, 20);
    double course = -1;
    look.Query(0, 0, -50, 5 * std::sin(M_PI / 4), 5 * std::cos(M_PI / 4), 45, &course, nullptr);
    // At 15 degrees the last sample, 3600 m out, lies 932 m east, in a cell whose far corner at
    // 1200 m is land. At 10 degrees it lies 625 m east and its cell ends at 900 m, still sea.
    EXPECT_EQ(course, 10);

    // A clear way ahead leaves the course alone.
    TerrainLookAhead clear(&ground, 10, 20);
    course = -1;
    clear.Query(0, 0, -50, 0, 5, 0, &course, nullptr);
    EXPECT_EQ(course, -1);
}

TEST(TerrainLookAhead, NoClearWayGivesTheLowestGround)
{
    // Land all round, lower at one corner south-west.
    DrawnGround ground;
    ground.ground = [](double x, double y) { return x == -1500 && y == -1500 ? 50.0 : 100.0; };
    TerrainLookAhead look(&ground, 10, 20);
    double course = -1;
    look.Query(0, 0, 0, 0, 5, 0, &course, nullptr);
    // The low corner bears 225 degrees, and neighbouring courses can touch its cell too, so the
    // test accepts a range and then samples along the chosen course to see that it meets the 50 m
    // corner.
    EXPECT_GT(course, 200);
    EXPECT_LT(course, 250);
    TerrainLookAhead check(&ground, 10, 20);
    const double a = course * M_PI / 180;
    check.Refresh(0, 0, course, std::sin(a), std::cos(a));
    EXPECT_EQ(check.lowestGround, 50);
}

TEST(TerrainLookAhead, SaveImageRoundTripsAndRefusesOtherSampleCounts)
{
    DrawnGround ground;
    ground.ground = [](double x, double y) { return -400 + x / 100 - y / 50; };
    TerrainLookAhead look(&ground, 4, 35);
    look.groundThreshold = 0;
    look.Refresh(5000, 7000, 30, 3, 4);
    MemorySaveStream out;
    ASSERT_TRUE(look.Save(out));
    const std::vector<uint8_t>& bytes = out.Bytes();
    ASSERT_EQ(bytes.size(), 80u + 4 * 32);
    EXPECT_EQ(bytes[0], 4);
    for (int i = 72; i < 80; ++i)
        EXPECT_EQ(bytes[static_cast<size_t>(i)], 0) << i;

    // Built with another clearance and no samples taken, so the equal second image shows that the
    // restore carried over what the image holds.
    TerrainLookAhead back(&ground, 4, 0);
    MemorySaveStream in(bytes);
    ASSERT_TRUE(back.Restore(in));
    MemorySaveStream again;
    back.Save(again);
    EXPECT_EQ(again.Bytes(), bytes);
    EXPECT_EQ(back.samples, look.samples);

    // Another count, or a record cut short: refused, nothing changed.
    for (int32_t count : {3, 5, 0}) {
        TerrainLookAhead other(&ground, count, 7);
        MemorySaveStream s(bytes);
        EXPECT_FALSE(other.Restore(s)) << count;
        EXPECT_EQ(other.clearance, 7);
        EXPECT_EQ(other.cellX, -1);
    }
    // Nothing at all, one byte short of the 80-byte head, the head without samples, and one byte
    // short of the full 208.
    for (size_t n : {0u, 79u, 80u, 207u}) {
        TerrainLookAhead cut(&ground, 4, 7);
        MemorySaveStream s(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        EXPECT_FALSE(cut.Restore(s)) << n;
        EXPECT_EQ(cut.clearance, 7);
    }
}

} // namespace
