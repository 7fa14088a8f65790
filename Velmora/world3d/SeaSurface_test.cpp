// The sea surface: flat tiles at level 0, sea level on every tile edge, no water over ice, the
// buffers never overrun, the drawing mode and the sun glint.
#include "Velmora/world3d/SeaSurface.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"
#include "platform/DebugSink.h"

namespace {

// A sea floor that answers only whether a point lies in a tile with ice.
struct IceOnlyFloor final : SeaFloorModule {
    // While this is empty no point counts as ice, so a fixture starts with open water.
    std::function<bool(double, double)> ice;
    // Writes a depth of -500 but returns false through the comma operator.
    bool FloorHeight(double, double, double* h) override { return *h = -500, false; }
    double WaterHeight(double, double) override { return 0; }
    double CellSize() override { return 1024; }
    bool IsInIceTile(double x, double y) override { return ice && ice(x, y); }
    void SetTransparentWater(bool) override {}
    void SetWaterAnimation(int32_t) override {}
    void SetDetailMode(int32_t) override {}
    void SetTerrainQuery(TerrainQuery) override {}
    void SetGroundHeightQuery(GroundHeightQuery) override {}
    void SetLodDistance(double) override {}
    void Update(const CameraPose&, double) override {}
    void UpdateOrigin(const CameraPose&, double) override {}
    void Draw(int32_t) override {}
    void SetFloorMesh(bool) override {}
    void DrawUnderwaterEffects(double) override {}
    void DrawIceSpikes() override {}
};

// Members are destroyed in reverse order, so the sea goes before the scene and the renderer it
// points to. The floor pointer is borrowed from the object handed over by the maker and must not
// be deleted here.
struct SeaFixture {
    RecordingRenderer r;
    IceOnlyFloor* floor = nullptr;
    std::unique_ptr<WorldScene> scene;
    std::unique_ptr<SeaSurface> sea;
    SeaFixture()
    {
        // Set before the sea is built, because its constructor is where the buffers are created.
        r.buffers = true;
        WorldModuleMakers makers;
        makers.seaFloor = [this](GxRenderer*, Environment*) {
            auto f = std::make_unique<IceOnlyFloor>();
            floor = f.get();
            return f;
        };
        scene = std::make_unique<WorldScene>(&r, 800, 600, nullptr, makers);
        sea = std::make_unique<SeaSurface>(scene.get(), &r, scene->GetEnvironment());
    }
    int32_t VisibleTiles() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < 17; ++i)
            for (int32_t j = 0; j < 17; ++j)
                n += sea->TileAt(i, j)->visible ? 1 : 0;
        return n;
    }
    const GxVertex2UV* Vertices() const { return reinterpret_cast<const GxVertex2UV*>(r.bufferMemory[0].data()); }
};

// Builds a level camera whose origin is the position cut towards zero to a multiple of 2000: x =
// 1000 gives 0, y = 2000 gives 2000.
CameraPose At(double x, double y, double z) { return {x, y, z, 0, 0, 0, std::trunc(x / 2000) * 2000, std::trunc(y / 2000) * 2000}; }

TEST(SeaSurface, LevelZeroIsFlatWithTwoTrianglesPerVisibleTile)
{
    // The negative level checks that anything below zero is treated like zero.
    for (int32_t level : {0, -3}) {
        SeaFixture f;
        f.r.visible = [](float x, float, float, float) { return x > -10000 && x < 10000; };
        f.sea->SetWaterAnimation(level);
        // A wave time other than zero shows that the flatness comes from the level and not from
        // the clock.
        f.sea->SetWaveTime(123);
        f.sea->UpdateAndDraw(At(1000, 2000, 30));
        const int32_t tiles = f.VisibleTiles();
        ASSERT_GT(tiles, 0);
        // Two unshared triangles make six vertices per tile. Even all 289 tiles need just 1734, so
        // the buffer limit cannot disturb this count.
        EXPECT_EQ(f.sea->VertexCount(), 6 * tiles);
        EXPECT_EQ(f.r.lastBufferTriangles, 2 * tiles);
        for (int32_t k = 0; k < f.sea->VertexCount(); ++k)
            ASSERT_EQ(f.Vertices()[k].y, 0.0f);
    }
}

TEST(SeaSurface, EveryTileEdgeLiesAtSeaLevelWhateverTheWaves)
{
    SeaFixture f;
    f.sea->SetWaterAnimation(9);
    // The amplitude starts at 0 and is set in UpdateTiles. Without this frame all heights would be
    // 0 and the edge checks would prove nothing.
    f.sea->UpdateAndDraw(At(0, 0, 30)); // the sea state reaches the waves
    f.sea->SetWaveTime(37.5);
    double inside = 0;
    // Negative tiles are included to cover the remainder of negative coordinates. The step of 397
    // gives eleven offsets from 1 to 3971, none of them on an edge.
    for (int32_t k = -3; k <= 3; ++k)
        for (int32_t t = 1; t < 4096; t += 397) {
            EXPECT_EQ(f.sea->HeightAt(k * 4096, t + k * 1000), 0.0f);
            EXPECT_EQ(f.sea->HeightAt(t - k * 1000, k * 4096), 0.0f);
            inside = std::max(inside, std::fabs(static_cast<double>(f.sea->HeightAt(k * 4096 + t, 4096 + t))));
        }
    EXPECT_GT(inside, 0.1) << "the waves must move the inside of the tiles";
}

TEST(SeaSurface, ATileOverIceIsNotDrawn)
{
    SeaFixture f;
    // At level 0 a visible tile costs exactly six vertices, which lets the final check turn hidden
    // tiles into a vertex count.
    f.sea->SetWaterAnimation(0);
    f.sea->UpdateAndDraw(At(0, 0, 30));
    const int32_t open = f.sea->VertexCount();
    // Ice in the tiles east of x = 10000.
    f.floor->ice = [](double x, double) { return x > 10000; };
    f.sea->UpdateAndDraw(At(0, 0, 30));
    int32_t iced = 0;
    for (int32_t i = 0; i < 17; ++i)
        for (int32_t j = 0; j < 17; ++j) {
            const GridTile* t = f.sea->TileAt(i, j);
            // Tests the tile's centre, as the sea does: a tile starting at 8192 has its centre at
            // 10240 and is iced, one starting at 4096 is not.
            if (t->x + 2048 > 10000) {
                EXPECT_FALSE(t->visible);
            }
            iced += t->x + 2048 > 10000 ? 1 : 0;
        }
    ASSERT_GT(iced, 0);
    // Holds only if the iced tiles were all visible in the first frame; the camera is the same in
    // both.
    EXPECT_EQ(f.sea->VertexCount(), open - 6 * iced);
}

TEST(SeaSurface, ARefinementWantingMoreThanTheBuffersWritesNonePastThem)
{
    platform::DebugCapture capture;
    SeaFixture f;
    f.sea->SetWaterAnimation(9);
    // Accepts everything as visible, so that the low camera and the highest level ask for more
    // triangles than fit.
    f.r.visible = [](float, float, float, float) { return true; };
    for (int frame = 0; frame < 2; ++frame)
        f.sea->UpdateAndDraw(At(100, 100, 6));
    // Integer division rounds 6400 down to 2133 whole triangles, or 6399 vertices.
    EXPECT_EQ(f.sea->VertexCount(), SeaSurface::kBufferEntries / 3 * 3);
    EXPECT_EQ(f.sea->IndexCount(), f.sea->VertexCount());
    EXPECT_EQ(f.r.lastBufferTriangles, SeaSurface::kBufferEntries / 3);
    // Said once a run, not once a frame.
    EXPECT_EQ(capture.Text().find("SeaSurface"), capture.Text().rfind("SeaSurface"));
    // Needed beside the check above, which would also pass with no message at all, since both
    // searches would then return npos.
    EXPECT_NE(capture.Text().find("SeaSurface"), std::string::npos);
}

TEST(SeaSurface, BumpMappingNeedsSunAndNoStorm)
{
    struct Case {
        // The detail value differs from 3 in each row, so a result of 3 can come only from the
        // bump mapping branch.
        bool bump, storm;
        int32_t sunlit, detail, mode;
    } cases[] = {{true, false, 1, 2, 3}, {true, true, 1, 2, 2}, {true, false, 0, 1, 1}, {false, false, 1, 0, 0}, {true, true, 0, 0, 0}};
    for (const Case& c : cases) {
        SeaFixture f;
        Environment& e = *f.scene->GetEnvironment();
        e.storm = c.storm, e.sunlit = c.sunlit;
        f.sea->SetBumpMapping(c.bump);
        f.sea->SetDetailMode(c.detail);
        EXPECT_EQ(f.sea->DrawingMode(), c.mode) << c.bump << c.storm << c.sunlit;
    }
}

// Compares suns above and below the 0.8 height limit, on both sides of the horizon. The sunlit
// flag and bump mapping must be on, as the glint is painted only when mode 3 is drawn.
TEST(SeaSurface, AnOverheadSunLeavesTheGlintEmpty)
{
    for (float sunY : {0.9f, -0.85f, 0.3f}) {
        SeaFixture f;
        Environment& e = *f.scene->GetEnvironment();
        e.sunlit = 1, e.storm = false;
        // The z part is worked out from the height so that the direction keeps length 1.
        e.sunDirection[0] = 0, e.sunDirection[1] = sunY, e.sunDirection[2] = std::sqrt(1 - sunY * sunY);
        e.sun[0] = e.sun[1] = e.sun[2] = 1;
        f.sea->SetBumpMapping(true);
        f.sea->UpdateAndDraw(At(0, 0, 30));
        ASSERT_TRUE(f.r.textures.count("waterEnvMap"));
        int32_t lit = 0;
        for (uint16_t t : f.r.textures["waterEnvMap"].texels)
            lit += t != 0 ? 1 : 0;
        // Heights 0.9 and -0.85 give negative speckle counts. At 0.3 there are about 400 tries,
        // but many land on the same texel or off the texture, so far fewer texels are lit.
        if (std::fabs(sunY) >= 0.8f)
            EXPECT_EQ(lit, 0) << sunY;
        else
            EXPECT_GT(lit, 50) << sunY;
    }
}

} // namespace
