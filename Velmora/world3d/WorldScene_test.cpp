/*
 * Checks a WorldScene on its own: layers, far plane, fog and clear colour, lightning, the render
 * passes and the camera view. The tests set the camera, weather or pass flags directly on the
 * scene, step it with Update, draw with Render where drawing matters, and then read the scene's
 * fields or what the recording renderer kept.
 */
#include "Velmora/world3d/WorldScene.h"

#include <gtest/gtest.h>

#include "Velmora/world3d/RecordingRendererTesting.h"

namespace {

// Counts strikes through a pointer to the test's own integer, which must outlive the scene that
// owns the module. AddLights returns its argument unchanged, so it claims no light slots.
struct CountingLightning final : LightningModule {
    int* strikes;
    explicit CountingLightning(int* s) : strikes(s) {}
    void Update(double) override {}
    void Strike(double, double, double) override { ++*strikes; }
    int32_t AddLights(int32_t first) override { return first; }
    void RemoveLights(int32_t) override {}
    void Draw() override {}
};

TEST(WorldScene, LayersAreClampedAndSurfaceObjectsAreSeenFromAbove)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    double surface[7] = {0, 0, 0}, below[7] = {0, 0, -1};
    scene.SetLayer(1);
    // Layer 5 is clamped to 1 and -3 to 0, but -1 means the current layer, here 1 through
    // SetLayer. That is why c ends in layer 1 although b, also negative, ends in 0.
    SceneObject* a = scene.AddObject(surface, 32, 5);
    SceneObject* b = scene.AddObject(below, 32, -3);
    SceneObject* c = scene.AddObject(surface, 32, -1);
    EXPECT_EQ(a->layer, 1);
    EXPECT_EQ(b->layer, 0);
    EXPECT_EQ(c->layer, 1);
    EXPECT_TRUE(scene.List(1)->Contains(a));
    EXPECT_TRUE(scene.List(0)->Contains(b));
    EXPECT_EQ(a->savedView[1], -10.0);
    EXPECT_EQ(b->savedView[1], 0.0);
    scene.AddObjectToOtherLayer(b);
    EXPECT_TRUE(scene.List(1)->Contains(b));
    // One removal must clear both lists, or the other layer would keep a pointer to a removed
    // object.
    scene.RemoveObject(b);
    EXPECT_FALSE(scene.List(0)->Contains(b));
    EXPECT_FALSE(scene.List(1)->Contains(b));
    scene.RemoveObject(nullptr);
    EXPECT_EQ(r.nearPlane, 5.0f);
}

TEST(WorldScene, TheFarPlaneShrinksAboveStormCloudsAndUnderWaterForOneFrame)
{
    struct Case {
        double z;
        int weather;
        float far;
    } cases[] = {{3000, 2, 32768 * 0.4f}, {3000, 3, 32768 * 0.4f}, {3000, 1, 32768}, {100, 3, 32768}, {-50, 1, 32768 * 0.25f}};
    for (const Case& c : cases) {
        RecordingRenderer r;
        WorldScene scene(&r, 800, 600, nullptr);
        scene.GetCamera()->z = c.z;
        scene.Update(43200, 0);
        scene.GetEnvironment()->weather = c.weather;
        scene.Render(43200, 0.05, false, 0, 3);
        EXPECT_FLOAT_EQ(r.lastPerspectiveFar, c.far) << c.z << " " << c.weather;
        // The shorter plane holds only while the frame is drawn: at 3000 m in weather 2 the
        // perspective gets 13107.2, and afterwards scene and renderer are both back at 32768.
        // Without that, the cut would carry over into the next frame.
        EXPECT_EQ(scene.farPlane, 32768.0f);
        EXPECT_EQ(r.farPlane, 32768.0f);
    }
}

TEST(WorldScene, AClearDaysFogGivesTheQuantisedClearColour)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    uint32_t target = 0;
    scene.SetClearColorTarget(&target);
    scene.GetCamera()->z = 100;
    scene.dayOfYear = 91;
    scene.Update(43200, 0);
    scene.Render(43200, 0.05, false, 0, 3);
    EXPECT_EQ(target, 0xFF545CA0u); // 255, 84, 92, 160
    EXPECT_TRUE(r.Logged("SetFog 2 0.3200 0.3500 0.6000 3000 32768 0.00015"));
    // Passing true with a colour overrides what the target receives, unquantised, for this frame
    // alone.
    scene.Render(43200, 0.05, true, 0xFF102030u, 3);
    EXPECT_EQ(target, 0xFF102030u);
    // With no target set, Render must leave the old variable alone, while ClearColour still
    // reports the fog's colour.
    scene.SetClearColorTarget(nullptr);
    scene.Render(43200, 0.05, false, 0, 3);
    EXPECT_EQ(target, 0xFF102030u);
    EXPECT_EQ(scene.ClearColour(), 0xFF545CA0u);
}

TEST(WorldScene, ThereIsLightningOnlyInAStormAndNeverOnAZeroStep)
{
    int strikes = 0;
    WorldModuleMakers makers;
    makers.lightning = [&strikes](GxRenderer*, Environment*) { return std::make_unique<CountingLightning>(&strikes); };
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr, makers);
    scene.GetEnvironment()->weather = 3;
    for (int i = 0; i < 4000; ++i)
        scene.Update(i, 0);
    EXPECT_EQ(strikes, 0);
    // The same 4000 steps now cover 1000 s of storm; the exact number of strikes is left open,
    // only that there are some.
    for (int i = 0; i < 4000; ++i)
        scene.Update(i, 0.25);
    EXPECT_GT(strikes, 0);
    const int stormStrikes = strikes;
    scene.GetEnvironment()->weather = 2;
    for (int i = 0; i < 4000; ++i)
        scene.Update(i, 0.25);
    EXPECT_EQ(strikes, stormStrikes);
}

TEST(WorldScene, WithoutAnyModuleEveryPassRunsAndTheLightingFlagIsClearedAfterAFrame)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    double block[7] = {45000, 45100, 0};
    scene.AddObject(block, 32, 0);
    // Each flag set is drawn from high up, close to the surface and under water, so a pass that
    // uses an absent module without a null check would crash here.
    for (int32_t flags : {0, 0x1FF, 0x180, 0x40}) {
        scene.passFlags = flags;
        for (double z : {3000.0, 10.0, -100.0}) {
            scene.GetCamera()->z = z;
            scene.GetEnvironment()->weather = 3;
            scene.Update(1000, 0.25);
            scene.Render(1000, 0.25, false, 0, 3);
            EXPECT_EQ(scene.GetEnvironment()->lightingChanged, 0);
        }
    }
    EXPECT_TRUE(r.Logged("EndScene"));
    // Night vision replaces the sun with a green light from above.
    EXPECT_TRUE(r.Logged("SetLight 0 0.0000 -1.0000 0.0000"));
}

TEST(WorldScene, TheViewIsHandedOverRelativeToTheLocalOriginWithTheHeightSecond)
{
    RecordingRenderer r;
    WorldScene scene(&r, 800, 600, nullptr);
    Camera& c = *scene.GetCamera();
    c.x = 45123, c.y = 47999, c.z = 300, c.heading = 90, c.pitch = -10;
    scene.Update(0, 0);
    scene.Render(0, 0, false, 0, 3);
    // The local origin here is (44000, 46000), so 45123 becomes 1123 and 47999 becomes 1999.
    // Angles go over in radians: pitch -10 degrees is -0.1745 and heading 90 is 1.5708.
    EXPECT_TRUE(r.Logged("SetCameraView 1123 300 1999 0.0000 -0.1745 1.5708")) << r.log.size();
    // 1.0472 is a 60 degree field of view, and 1.33333 the 800 by 600 aspect.
    EXPECT_TRUE(r.Logged("SetPerspective 1.0472 1.33333 5 32768"));
}

} // namespace
