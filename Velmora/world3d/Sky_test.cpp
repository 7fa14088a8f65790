/*
 * Checks the dome, stars, sun, cloud and rain layers, single clouds and the lens flare through
 * what reaches a recording renderer: draw counts, vertices, colours and the matrix depth left
 * behind. Sky cases build a fresh fixture, set the environment, call a draw pass and read the
 * records, so nothing carries over between them. The records pile up within one fixture, which is
 * why some expected counts are sums over several calls. Depth wrapping, puff shade and fade, and
 * flare alpha are static functions and are checked directly against tables of values.
 */
#include "Velmora/world3d/Sky.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/world3d/EffectMath.h"
#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/LensFlare.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SkyCloud.h"

namespace {

uint32_t RedOf(uint32_t argb) { return (argb >> 16) & 0xFF; }

// Sky keeps raw pointers to the renderer and environment, so both are declared before it and are
// destroyed after it.
struct SkyFixture {
    RecordingRenderer r;
    Environment env;
    std::unique_ptr<Sky> sky;
    SkyFixture(bool buffers = true)
    {
        // The renderer and environment are set up before Sky is built, because the dome's buffer
        // is already read before the first draw.
        r.buffers = buffers;
        r.farPlane = 20000;
        r.viewportX2 = 160, r.viewportY2 = 120;
        for (int k = 0; k < 3; ++k)
            env.skyA[k] = 0.2f, env.skyB[k] = 0.5f, env.skyC[k] = 0.6f;
        env.twilight = 1;
        sky = std::make_unique<Sky>(&r, &env, 7);
    }
    // The dome as its vertex buffer holds it.
    const GxColoredVertex* Buffer() const { return reinterpret_cast<const GxColoredVertex*>(r.bufferMemory[0].data()); }
};

TEST(Sky, TheDomeIsDrawnFromItsBuffersAndRecolouredOnlyAfterALightingChange)
{
    SkyFixture f;
    f.env.lightingChanged = 0;
    // Vertex 40 lies in a middle ring of twelve, where both sky colours are mixed, so a change to
    // skyA must show there once recolouring happens.
    const uint32_t before = f.Buffer()[40].diffuse;
    f.env.skyA[2] = 0.9f;
    f.sky->DrawBackground(0, 0, 0);
    EXPECT_EQ(f.r.lastBufferVertices, 84);
    // 432 indices make 144 triangles.
    EXPECT_EQ(f.r.lastBufferTriangles, 144);
    EXPECT_EQ(f.Buffer()[40].diffuse, before) << "no lighting change, no recolouring";
    f.env.lightingChanged = 1;
    f.sky->DrawBackground(0, 0, 0);
    EXPECT_NE(f.Buffer()[40].diffuse, before);
    // A ring's colour blends the horizon colour into the zenith colour: the zenith is all A.
    EXPECT_EQ(f.Buffer()[72].diffuse & 0xFF, effects::Channel255(0.9f));
    // Vertex 0 is on the horizon ring, which keeps skyB's 0.5 although skyA has changed.
    EXPECT_EQ(f.Buffer()[0].diffuse & 0xFF, effects::Channel255(0.5));
    // A depth other than zero would mean a push without its pop.
    for (int32_t depth : f.r.matrixDepth)
        EXPECT_EQ(depth, 0);
}

TEST(Sky, WithoutBuffersTheDomeIsStillDrawn)
{
    SkyFixture f(false);
    f.env.lightingChanged = 1;
    f.sky->DrawBackground(0, 0, 0);
    // With no buffers the dome goes out as one ordinary mesh from the copy in memory.
    EXPECT_EQ(f.r.meshDraws, 1);
}

TEST(Sky, TheSunGlowsRedOnlyNearTheHorizon)
{
    struct Case {
        float sunY;
        uint32_t mostRed; // largest red gain over the horizon ring
        bool mask;
    } cases[] = {{1.0f, 0, false}, {0.0f, 102, true}, {0.13f, 77, false}, {-0.129f, 77, true}};
    for (const Case& c : cases) {
        SkyFixture f;
        // The first component is derived from the height so that the direction keeps unit length.
        f.env.sunDirection[0] = std::sqrt(1 - c.sunY * c.sunY), f.env.sunDirection[1] = c.sunY, f.env.sunDirection[2] = 0;
        f.env.lightingChanged = 1;
        f.env.sunlit = 1;
        f.sky->DrawBackground(0, 0, 0);
        uint32_t most = 0;
        // The subtraction is unsigned: a ring vertex with less red than the plain horizon would
        // wrap to a huge number and fail the comparison.
        for (int j = 0; j < 12; ++j)
            most = std::max(most, RedOf(f.sky->dome[j].diffuse) - effects::Channel255(0.5));
        EXPECT_NEAR(most, c.mostRed, 1) << c.sunY;
        for (int j = 0; j < 84; ++j)
            EXPECT_LE(RedOf(f.sky->dome[j].diffuse), 255u);
        EXPECT_EQ(f.r.squares.size(), 1u) << "the sun";
        EXPECT_EQ(f.r.halfSquares.size(), c.mask ? 1u : 0u) << c.sunY;
    }
}

TEST(Sky, StarsShowOnlyWithTheLowSun)
{
    SkyFixture f;
    f.env.twilight = 0;
    f.env.lowSun = 1;
    f.sky->DrawBackground(0, 0, 0);
    EXPECT_EQ(f.r.lastBufferVertices, 0) << "no dome without twilight";
    EXPECT_EQ(f.r.stageZero.size(), 1u);
}

TEST(Sky, ClearWeatherHasNoCeilingOrLayers)
{
    SkyFixture f;
    f.env.weather = 0;
    // The camera sits exactly at the cloud height, where the layers are strongest, so their
    // absence can come only from the weather.
    const CameraPose camera{0, 0, f.env.cloudHeight, 0, 0, 0, 0, 0};
    f.sky->DrawCloudCeiling(0.1, camera);
    f.sky->DrawCloudLayers(0.1, camera);
    EXPECT_EQ(f.r.meshDraws, 0);
    f.env.weather = 1;
    f.sky->DrawCloudCeiling(0.1, camera);
    f.sky->DrawCloudLayers(0.1, camera);
    EXPECT_EQ(f.r.meshDraws, 3) << "the ceiling and two layers";
}

TEST(Sky, CloudLayersFadeWithDistanceFromTheCloudHeight)
{
    // The expected k is (1 - |distance| / 500) squared: 100 below gives 0.8 squared, 0.64, and 499
    // gives 0.002 squared. At 500 nothing is submitted at all, on either side.
    struct Case {
        double distance;
        size_t layers;
        double k;
    } cases[] = {{0, 2, 1.0}, {250, 2, 0.25}, {-100, 2, 0.64}, {499, 2, 0.000004}, {500, 0, 0}, {-500, 0, 0}};
    for (const Case& c : cases) {
        SkyFixture f;
        f.env.weather = 2;
        // Layer A at depth 50: P = 0.75, so its alpha is 255 k (1 - P).
        f.sky->DrawCloudLayers(0, {0, 0, f.env.cloudHeight + c.distance, 0, 0, 0, 0, 0});
        ASSERT_EQ(f.r.screenVertices.size(), 4 * c.layers) << c.distance;
        if (c.layers) {
            EXPECT_EQ(f.r.screenVertices[0].diffuse >> 24, effects::Channel255(c.k * 0.25)) << c.distance;
        }
    }
}

TEST(Sky, LayerDepthsWrapToTheOtherEnd)
{
    // Rain moves by the length of its range, 210, and keeps its overshoot: 25 is 5 short of 30 and
    // lands 5 short of 240. Both cloud cases land at 1.5. The limits themselves count as inside.
    struct Case {
        float depth, after;
        bool moved;
    } cloud[] = {{0.5f, 1.5f, true}, {200.5f, 1.5f, true}, {100, 100, false}, {1, 1, false}, {200, 200, false}},
      rain[] = {{25, 235, true}, {245, 35, true}, {30, 30, false}, {240, 240, false}};
    for (Case c : cloud) {
        float d = c.depth;
        EXPECT_EQ(Sky::WrapCloudLayerDepth(d), c.moved) << c.depth;
        EXPECT_FLOAT_EQ(d, c.after) << c.depth;
    }
    for (Case c : rain) {
        float d = c.depth;
        EXPECT_EQ(Sky::WrapRainDepth(d), c.moved) << c.depth;
        EXPECT_FLOAT_EQ(d, c.after) << c.depth;
    }
}

TEST(Sky, RainKeepsFallingPastAStillCamera)
{
    SkyFixture f;
    const CameraPose still{0, 0, 10, 0, 0, 0, 0, 0};
    // The first call sets the starting point, so the difference measured afterwards belongs to a
    // single step.
    f.sky->DrawRain(0.1, still);
    const float before = f.sky->rainLayers[0].v;
    f.sky->DrawRain(0.1, still);
    EXPECT_NEAR(f.sky->rainLayers[0].v - before, 0.015 * 50 * 0.1, 1e-6) << "m = (0, 10, 0), a = 50 step";
    // Three layers of four vertices, over two calls.
    EXPECT_EQ(f.r.screenVertices.size(), 24u);
    for (int32_t depth : f.r.matrixDepth)
        EXPECT_EQ(depth, 0);
}

TEST(Sky, TheCeilingTextureStaysFixedToTheWorldFarFromTheOrigin)
{
    SkyFixture f;
    f.r.keepMeshes = true;
    f.env.weather = 1;
    // At a million units a float resolves only 1/16, so positions have to be taken relative to the
    // origin in the last two fields. The camera is 3 from it, hence x = 3, and the texture
    // coordinate must stay within 1 of 8 rather than grow with the world position.
    f.sky->DrawCloudCeiling(0.1, {1.0e6 + 3, -2.5e6, 10, 0, 0, 0, 1.0e6, -2.5e6});
    ASSERT_EQ(f.r.coloredMeshes.size(), 1u);
    const std::vector<GxColoredVertex>& disc = f.r.coloredMeshes[0];
    EXPECT_GT(disc[0].u - 8, -1.0f);
    EXPECT_LT(disc[0].u - 8, 1.0f);
    EXPECT_GT(disc[0].v - 8, -1.0f);
    EXPECT_LT(disc[0].v - 8, 1.0f);
    EXPECT_FLOAT_EQ(disc[0].x, 3);
}

TEST(SkyCloud, ShadeAndFadeOverAPuffsLife)
{
    EXPECT_DOUBLE_EQ(SkyCloud::PuffShade(0, 100), 1);
    EXPECT_DOUBLE_EQ(SkyCloud::PuffShade(60, 100), 0.4);
    EXPECT_DOUBLE_EQ(SkyCloud::PuffShade(90, 100), 0.4);
    EXPECT_DOUBLE_EQ(SkyCloud::PuffShade(30, 100), 0.7);
    const double fades[][2] = {{0.05, 0.5}, {0.5, 1}, {0.85, 0.5}, {1, 0}};
    for (const auto& f : fades)
        EXPECT_NEAR(SkyCloud::PuffFade(f[0]), f[1], 1e-12) << f[0];
}

TEST(SkyCloud, ACloudBeyondTheFarPlaneComesBackAtNinetyFivePercent)
{
    RecordingRenderer r;
    r.farPlane = 1000;
    Environment env;
    platform::Rand15 random(3);
    // Exactly at the far plane the cloud stays, because the comparison is strict.
    struct Case {
        double x;
        bool moved;
    } cases[] = {{1000, false}, {1000.5, true}, {5000, true}};
    for (const Case& c : cases) {
        SkyCloud cloud(&env, &random);
        cloud.Init(&r, 500, 25, 1, c.x, 0, 1400);
        cloud.Update(0, 0, 10, 0, 0, 0.1);
        if (c.moved) {
            // The direction of return is random, so only the distance can be checked; the
            // tolerance covers the float coordinates.
            EXPECT_NEAR(std::hypot(cloud.x, cloud.y), 950, 0.01) << c.x;
        } else {
            EXPECT_FLOAT_EQ(cloud.x, static_cast<float>(c.x));
        }
    }
}

TEST(SkyCloud, NoCloudsUnderWater)
{
    SkyFixture f;
    f.sky->DrawClouds(0.5, {0, 0, -1, 0, 0, 0, 0, 0});
    EXPECT_EQ(f.r.meshDraws, 0);
    std::vector<double> lives;
    // Lives are noted after the underwater call, so the change found below comes from the second
    // call alone.
    for (auto& c : f.sky->clouds)
        lives.push_back(c->puffs[0].lifeLeft);
    f.sky->DrawClouds(0.5, {0, 0, 10, 0, 0, 0, 0, 0});
    EXPECT_GT(f.r.meshDraws, 0);
    EXPECT_NE(f.sky->clouds[0]->puffs[0].lifeLeft, lives[0]);
}

TEST(LensFlare, AlphaFollowsIntensityAndAHiddenSunDrawsNothing)
{
    EXPECT_EQ(LensFlare::FlareAlpha(0.2), 15u);
    EXPECT_EQ(LensFlare::FlareAlpha(1.0), 76u);
    RecordingRenderer r;
    LensFlare flare(&r);
    const float sun[3] = {0, 25, 43};
    r.visible = [](float, float, float, float) { return false; };
    flare.Draw(sun, 0, 10, 0, 1);
    EXPECT_TRUE(r.squares.empty());
    // The early exit for a hidden sun must leave the matrix stack balanced as well.
    for (int32_t depth : r.matrixDepth)
        EXPECT_EQ(depth, 0);
    r.visible = [](float, float, float, float) { return true; };
    flare.Draw(sun, 0, 10, 0, 0.2);
    ASSERT_EQ(r.squares.size(), 8u);
    // The top byte 0x0F is the 15 that FlareAlpha gives for 0.2.
    EXPECT_EQ(r.squares[0], 0x0FB34DE5u);
    for (int32_t depth : r.matrixDepth)
        EXPECT_EQ(depth, 0);
}

} // namespace
