/*
 * Tests the world view through fake services: a recording renderer, an options reader, a callback
 * that catches the water setting written back, and a sea surface that notes what it is told.
 * Building a view reads the options and pushes them into its scene and its sea, so a test fills in
 * the fixture's options first, builds the view, then checks the scene or the fixture. The last
 * test goes through the global create, get and destroy functions instead and leaves no view
 * behind.
 */
#include "Velmora/world3d/WorldView.h"

#include <gtest/gtest.h>

#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"

namespace {

// The view owns the sea surface it gets from the maker, so the probe writes through pointers into
// the fixture, where a test can read the last values.
struct WaterLevelProbe final : SeaSurfaceModule {
    int32_t* level;
    bool* bump;
    WaterLevelProbe(int32_t* l, bool* b) : level(l), bump(b) {}
    void SetTransparentWater(bool) override {}
    void SetWaterAnimation(int32_t l) override { *level = l; }
    void SetDetailMode(int32_t) override {}
    void SetBumpMapping(bool on) override { *bump = on; }
    void SetWaveTime(double) override {}
    void UpdateAndDraw(const CameraPose&) override {}
};

// The service callbacks capture this, so a fixture has to stay in place and outlive the views
// built from it. The value -100 in written means that nothing was written back.
struct WorldViewFixture {
    RecordingRenderer renderer;
    WorldGraphicsOptions options;
    int32_t written = -100, level = -1;
    bool bump = false;
    WorldViewServices Services(bool bumpCapable)
    {
        WorldViewServices s;
        s.renderer = &renderer;
        s.bumpCapable = bumpCapable;
        s.readOptions = [this] { return options; };
        s.writeAnimWater = [this](int32_t v) { written = v; };
        s.makers.seaSurface = [this](WorldScene*, GxRenderer*, Environment*) { return std::make_unique<WaterLevelProbe>(&level, &bump); };
        return s;
    }
};

TEST(WorldView, TheSceneAdvancesAtMostFourTimesASecondAndAlwaysOnTheFirstFrame)
{
    WorldViewFixture f;
    WorldView view(f.Services(false));
    WorldScene& scene = *view.Scene();
    struct Frame {
        double time;
        double updatedAt;
    };
    // Frames 0.2 s apart: the first updates, the second not, the third (0.3 s after) again.
    const Frame frames[] = {{100.0, 100.0}, {100.2, 100.0}, {100.4, 100.4}, {100.6, 100.4}, {100.651, 100.651}};
    // The last frame comes 0.251 s after the update at 100.4, just over the quarter second, while
    // 100.6 is only 0.2 s after it.
    for (const Frame& fr : frames) {
        view.Update(fr.time, 0.05);
        EXPECT_DOUBLE_EQ(scene.updateTime, fr.updatedAt) << "frame at " << fr.time;
    }
    // A mission starting at midnight: time of day 0 is still after the initial -1.
    WorldView midnight(f.Services(false));
    // A value that no update here would give, so that 0.0 below can only come from the update
    // itself.
    midnight.Scene()->updateTime = 55;
    midnight.Update(0.0, 0.05);
    EXPECT_DOUBLE_EQ(midnight.Scene()->updateTime, 0.0);
}

TEST(WorldView, TerrainAnimWaterIsClampedWrittenBackAndTripledForTheSea)
{
    struct Case {
        int32_t configured, written, level;
    };
    // 7 is clamped to 3, written back, and reaches the sea as 9. 2 is already in range, so nothing
    // is written and -100 stays.
    const Case cases[] = {{7, 3, 9}, {-2, 0, 0}, {2, -100, 6}};
    for (const Case& c : cases) {
        WorldViewFixture f;
        f.options.terrainAnimWater = c.configured;
        WorldView view(f.Services(false));
        EXPECT_EQ(f.written, c.written) << c.configured;
        EXPECT_EQ(f.level, c.level) << c.configured;
        EXPECT_EQ(view.Options().terrainAnimWater, c.level / 3);
    }
}

TEST(WorldView, BumpMappingFollowsTheOptionOnlyWhenTheDeviceCanDoIt)
{
    for (bool capable : {false, true}) {
        WorldViewFixture f;
        f.options.embm = true;
        WorldView view(f.Services(capable));
        EXPECT_EQ(view.Scene()->bumpMapping, capable);
        EXPECT_EQ(f.bump, capable);
    }
}

TEST(WorldView, OptionsReachTheScene)
{
    WorldViewFixture f;
    f.options.localLights = false, f.options.wantRain = false, f.options.showTheDead = true, f.options.caustics = false;
    WorldView view(f.Services(false));
    const WorldScene& s = *view.Scene();
    EXPECT_FALSE(s.localLights);
    EXPECT_FALSE(s.rain);
    EXPECT_TRUE(s.showDead);
    EXPECT_FALSE(s.caustics);
    // The view's options change only when they are applied again. The reference s was taken before
    // that, so the call has to update the same scene.
    f.options.caustics = true;
    view.ApplyGraphicsSettings();
    EXPECT_TRUE(s.caustics);
}

TEST(WorldView, EachViewsRectangleSetsTheViewportAndTheAspect)
{
    WorldViewFixture f;
    WorldView view(f.Services(false));
    EXPECT_EQ(view.viewportWidth, 800);
    view.SetViewport(525, 20, 275, 220);
    EXPECT_EQ(view.viewportX, 525);
    EXPECT_EQ(view.viewportY, 20);
    // 275 / 220 is 1.25, the width over the height.
    EXPECT_FLOAT_EQ(view.Scene()->aspect, 275.0f / 220.0f);
    view.SetViewport(0, 0, 800, 500);
    EXPECT_FLOAT_EQ(view.Scene()->aspect, 1.6f);
    // An empty rectangle leaves the aspect as it was.
    view.SetViewport(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(view.Scene()->aspect, 1.6f);
}

TEST(WorldView, OneWorldViewAtATimeFromCreateToDestroy)
{
    WorldViewFixture f;
    EXPECT_EQ(GetWorldView(), nullptr);
    // With no view in place this call has to do nothing.
    ApplyGraphicsSettingsToWorld();
    ASSERT_TRUE(CreateWorldView(f.Services(false)));
    EXPECT_NE(GetWorldView(), nullptr);
    EXPECT_NE(GetWorldView()->Ice(), nullptr);
    // The first view is still there, so a second is refused.
    EXPECT_FALSE(CreateWorldView(f.Services(false)));
    DestroyWorldView();
    EXPECT_EQ(GetWorldView(), nullptr);
    DestroyWorldView();
}

} // namespace
