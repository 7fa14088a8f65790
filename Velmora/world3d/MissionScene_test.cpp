#include "Velmora/world3d/MissionScene.h"

#include <gtest/gtest.h>

#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SceneObjectList.h"
#include "Velmora/world3d/WorldScene.h"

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

TEST(MissionScene, RaisedMastsAndPaidOutCablesAreDrawnBelowFullDamageOnly)
{
    std::vector<SceneMast> masts(5);
    masts[0].name = "SSX9 Periscope", masts[0].raised = 8, masts[0].offset[1] = 12;
    masts[1].name = "SSX9 Radar", masts[1].raised = 6;
    masts[2].name = "SSX9 ESM", masts[2].raised = 0; // lowered
    masts[3].name = "Snorkel", masts[3].raised = 5;  // no model row
    masts[4].kind = 1, masts[4].raised = 300, masts[4].points = {{0, -10, -20}, {0, -200, -60}};
    const struct {
        int32_t damage;
        size_t masts, cables;
    } cases[] = {{0, 2, 1}, {99, 2, 1}, {100, 0, 0}, {150, 0, 0}};
    for (const auto& c : cases) {
        const SetPieceDraws d = OwnShipDraws(masts, c.damage, 3.0);
        EXPECT_EQ(d.masts.size(), c.masts) << c.damage;
        EXPECT_EQ(d.cables.size(), c.cables) << c.damage;
    }
    const SetPieceDraws d = OwnShipDraws(masts, 0, 3.0);
    ASSERT_EQ(d.masts.size(), 2u);
    EXPECT_EQ(d.masts[0].row, 0);
    EXPECT_DOUBLE_EQ(d.masts[0].turn, 0);
    EXPECT_DOUBLE_EQ(d.masts[0].offset[1], 12);
    EXPECT_EQ(d.masts[1].row, 1);
    EXPECT_DOUBLE_EQ(d.masts[1].turn, 3.0);
    // The cable's points, then its hull end.
    EXPECT_EQ(d.cables[0].size(), 3u);
}

TEST(MissionScene, OnlyMinesAndSatellitesGrowInTheSonarView)
{
    for (const char* name : {"Moored Mine", "Influence Mine", "Contact Mine", "Satellite"})
        EXPECT_TRUE(IsSonarScaledClass(name)) << name;
    for (const char* name : {"BRENN", "Mine", "moored mine", ""})
        EXPECT_FALSE(IsSonarScaledClass(name)) << name;
    EXPECT_FALSE(IsSonarScaledClass(nullptr));
    EXPECT_DOUBLE_EQ(SonarViewScale(true), 40.0);
    EXPECT_DOUBLE_EQ(SonarViewScale(false), 1.0);
}

TEST(MissionScene, TheSetPiecesDressTheOwnShipAndLeaveNothingBehindWhenItIsGone)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    double ownBlock[7] = {100, 200, -18, 90, 0, 0, 0};
    SceneObject* own = scene.AddObject(ownBlock, 32, 0);
    MissionSceneServices s;
    s.scene = &scene;
    s.renderer = &r;
    s.ownShip = [&own] { return own; };
    s.className = "K7V";
    const size_t before = scene.List(0)->Objects().size();
    ASSERT_TRUE(SetUpMissionScene(s));
    EXPECT_FALSE(SetUpMissionScene(s)) << "one set of set pieces at a time";
    EXPECT_NE(own->postDraw, nullptr);
    // The crack object stands in both layers.
    EXPECT_EQ(scene.List(0)->Objects().size(), before + 1);
    EXPECT_EQ(scene.List(1)->Objects().size(), 1u);
    // The own ship leaves the scene before the set pieces go.
    scene.RemoveObject(own);
    own = nullptr;
    UpdateOwnShipScene();
    TearDownMissionScene();
    EXPECT_FALSE(MissionSceneSetUp());
    EXPECT_EQ(scene.List(0)->Objects().size(), before - 1);
    EXPECT_TRUE(scene.List(1)->Objects().empty());
}

} // namespace
