#include "Velmora/world3d/WorldSceneBridge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"
#include "platform/FileIO.h"

namespace {

SceneLook Look(int32_t entity)
{
    SceneLook l;
    l.models[2] = "ship" + std::to_string(entity) + ".j3d";
    l.size = 60;
    l.otherLayer = entity == 100;
    return l;
}

TEST(WorldSceneBridge, TheFirstTransformBindsAnObjectToItsEntitysPlace)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    WorldSceneBridge bridge(&scene, Look);
    const int32_t own = bridge.AddObject(100, 32), other = bridge.AddObject(130, 16);
    EXPECT_EQ(bridge.Find(own), nullptr);
    const double at[7] = {1000, 2000, 0, 45, 0, 0, 5};
    bridge.SetTransform(own, at);
    SceneObject* o = bridge.Find(own);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->X(), 1000);
    EXPECT_EQ(o->Heading(), 45);
    EXPECT_EQ(o->size, 60);
    EXPECT_EQ(o->typeMask, 32);
    EXPECT_EQ(o->savedView[1], -10.0); // a surface ship is seen from above
    // Every level takes the one name the record gives.
    for (int level = 0; level < 3; ++level)
        EXPECT_STREQ(o->names[level][0], "ship100.j3d");
    EXPECT_TRUE(scene.List(1)->Contains(o)); // the player's own ship stands in both layers
    const double moved[7] = {1100, 2000, 0, 50, 0, 0, 5};
    bridge.SetTransform(own, moved);
    EXPECT_EQ(bridge.Find(own), o);
    EXPECT_EQ(o->X(), 1100);
    bridge.SetTransform(other, at);
    EXPECT_FALSE(scene.List(1)->Contains(bridge.Find(other)));
    EXPECT_EQ(bridge.ObjectOf(130), other);
    EXPECT_EQ(bridge.EntityOf(own), 100);

    bridge.SetDamageLook(other, 3);
    EXPECT_TRUE(bridge.Find(other)->dead);
    EXPECT_EQ(bridge.Find(other)->requestedVariant, 3);
    bridge.RemoveObject(other);
    EXPECT_EQ(bridge.Find(other), nullptr);
    EXPECT_EQ(scene.List(0)->Objects().size(), 1u);
}

TEST(WorldSceneBridge, EffectsWithoutModulesAreCountedAndCameraEventsReachTheScript)
{
    RecordingRenderer r;
    const char script[] = "1\n4 1 30 1\n0 0 50 -90 0 0 0\n0 0 0 0\n";
    platform::WriteWholeFileAtomic("camscript.dat", reinterpret_cast<const uint8_t*>(script), std::strlen(script));
    WorldScene scene(&r, 800, 600, ".");
    WorldSceneBridge bridge(&scene, Look);
    const int32_t ship = bridge.AddObject(130, 16);
    const double at[7] = {5000, 6000, 0, 0, 0, 0, 0};
    bridge.SetTransform(ship, at);
    bridge.Effect(WorldEffect{"Wake", ship, 0, 0, 0, 10, 0, ""});
    bridge.Effect(WorldEffect{"Wake", ship, 0, 0, 0, 10, 0, ""});
    bridge.Effect(WorldEffect{"SmokeTrail", ship, 0, 0, 0, 0, 0, "smktrl"});
    EXPECT_EQ(bridge.DroppedEffects().at("Wake"), 2);
    EXPECT_EQ(bridge.DroppedEffects().at("SmokeTrail"), 1);
    EXPECT_EQ(bridge.WaveHeightAt(5000, 6000), 0.0);
    EXPECT_TRUE(bridge.IceFeaturesNear(5000, 6000).empty());
    bridge.PlayCameraEvent(4, ship, 0);
    ASSERT_EQ(scene.GetCamera()->active.size(), 1u);
    EXPECT_EQ(scene.GetCamera()->active.front().first, bridge.Find(ship));
    bridge.MarkObject(ship);
    EXPECT_EQ(bridge.Find(ship)->marks & 1, 1);
    // Unknown handles are ignored.
    bridge.SetTransform(999, at);
    bridge.RemoveObject(999);
    EXPECT_FALSE(bridge.ModelsIntersect(ship, 999));
}

} // namespace
