#include "Velmora/world3d/MissionScene.h"

#include <gtest/gtest.h>

namespace {

const auto kAllIce = [](double, double) { return true; };

TEST(MissionScene, ASurfacingUnderIceStartsACrackAtTheSailThatGrowsFromMinusTwelveToMinusSix)
{
    IceCracks cracks;
    struct Step {
        double z;
        float size;
        bool active;
    };
    // Rising from -20 m: nothing below -12, half at -9, full at -6, and it never shrinks.
    const Step steps[] = {{-20, 0, false}, {-12.5, 0, false}, {-11.9, 0.0166f, true}, {-9, 0.5f, true}, {-6, 1, true}, {-9, 1, true}};
    double t = 100;
    for (const Step& s : steps) {
        cracks.Update(1000, 2000, s.z, 90, SailOffset("K7V"), t, kAllIce);
        t += 1;
        EXPECT_EQ(cracks.Cracks()[0].active, s.active) << s.z;
        EXPECT_NEAR(cracks.Cracks()[0].size, s.size, 1e-3) << s.z;
    }
    // 6 m east of the reference point at heading 90.
    EXPECT_NEAR(cracks.Cracks()[0].x, 1006, 1e-3);
    EXPECT_NEAR(cracks.Cracks()[0].y, 2000, 1e-3);
    EXPECT_FLOAT_EQ(cracks.Cracks()[0].heading, 90);
}

TEST(MissionScene, NoCrackWithoutIceAndOldCracksFade)
{
    IceCracks cracks;
    cracks.Update(0, 0, -5, 0, 32, 10, [](double, double) { return false; });
    EXPECT_FALSE(cracks.Cracks()[0].active);
    cracks.Update(0, 0, -5, 0, 32, 10, kAllIce);
    ASSERT_TRUE(cracks.Cracks()[0].active);
    EXPECT_NEAR(cracks.Cracks()[0].y, 32, 1e-3);
    cracks.Update(0, 0, -20, 0, 32, 11, kAllIce);
    cracks.Update(0, 0, -20, 0, 32, 311.5, kAllIce);
    EXPECT_FALSE(cracks.Cracks()[0].active);
}

TEST(MissionScene, AFifthCrackReplacesTheOldest)
{
    IceCracks cracks;
    const double times[] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) {
        cracks.Update(i * 100.0, 0, -5, 0, 0, times[i], kAllIce);
        cracks.Update(i * 100.0, 0, -20, 0, 0, times[i], kAllIce);
    }
    for (const IceCracks::Crack& c : cracks.Cracks())
        EXPECT_TRUE(c.active);
    cracks.Update(900, 0, -5, 0, 0, 50, kAllIce);
    EXPECT_EQ(cracks.Growing(), 0);
    EXPECT_FLOAT_EQ(cracks.Cracks()[0].x, 900);
    EXPECT_FLOAT_EQ(cracks.Cracks()[1].x, 100);
}

TEST(MissionScene, OnlyTheRadarTurnsOnceEverySixPointTwoEightSeconds)
{
    for (const MastModelRow& row : kMastModelRows) {
        const double turn = MastTurn(row, 6.2832) - MastTurn(row, 0);
        EXPECT_NEAR(turn, std::string(row.name) == "Radar" ? 6.2832 : 0.0, 1e-9) << row.name;
    }
    EXPECT_EQ(MastModelName(kMastModelRows[1], "SSX9"), "Radar_SSX9.j3d");
    EXPECT_EQ(MastRowOf("SSX9 Radar Mast"), 1);
    EXPECT_EQ(MastRowOf("Varg Periscope"), 0);
    EXPECT_EQ(MastRowOf("Towed array"), -1);
    EXPECT_EQ(MastRowOf(nullptr), -1);
    EXPECT_DOUBLE_EQ(SailOffset("SSX9"), 32.0);
    EXPECT_DOUBLE_EQ(SailOffset("ssx9"), 0.0);
}

TEST(MissionScene, ALongCableIsCutToTheBuffer)
{
    const CablePoint attachment{1, 2, 3};
    for (size_t n : {size_t{0}, size_t{2}, size_t{255}, size_t{256}, size_t{10000}}) {
        std::vector<CablePoint> points(n, CablePoint{5, 5, -50});
        const std::vector<CablePoint> line = CableLine(points, attachment);
        EXPECT_EQ(line.size(), std::min<size_t>(n + 1, kCablePoints)) << n;
        EXPECT_DOUBLE_EQ(line.back().z, 3) << n;
    }
}

} // namespace
