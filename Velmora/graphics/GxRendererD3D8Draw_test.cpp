// The renderer's draws probed in pixels on an OpenGL device with a 32-bit back buffer: blend
// modes over a known background, alpha test, fog at known depths, lines, points and the two
// texture layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/gl/FakeDirect3D.h"

namespace {

using namespace platform::gl;
using gxtest::FakeConfig;
using gxtest::ScopedFake;

constexpr int kSide = 32;
constexpr uint32_t kBackground = 0xFF204080;

// Colours as 0..1 channels.
struct Rgb {
    double r, g, b;
};
Rgb Channels(uint32_t argb) { return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0}; }

struct DrawProbe : ::testing::Test {
    DrawProbe() : fake(Config())
    {
        r.BuildModeList(true);
        r.SetViewport(0, 0, kSide, kSide);
        created = r.CreateDevice(nullptr, nullptr) == D3D_OK;
        r.SetCullNone(1);
        r.SetZTest(0);
        r.SetLighting(0);
        r.clearColour = kBackground;
    }
    static FakeConfig Config()
    {
        FakeConfig c;
        c.desktop = {1024, 768, 60, FMT_X8R8G8B8}; // eight bits a channel, so the probes see the formulas
        return c;
    }
    void SetUp() override
    {
        ASSERT_TRUE(created) << "OpenGL must start with the off-screen driver";
        Begin();
    }
    void Begin()
    {
        r.BeginScene();
        r.Clear(2);
    }
    // Ends the scene and answers a pixel of the back buffer.
    uint32_t Pixel(int x, int y)
    {
        r.EndScene();
        Surface* bb = r.GetBackBuffer();
        uint32_t p = 0;
        std::memcpy(&p, bb->Bits() + y * bb->Pitch() + x * 4, 4);
        bb->Release();
        return p & 0xFFFFFF;
    }
    static void ExpectNear(uint32_t got, Rgb want, const std::string& what)
    {
        const double w[3] = {want.r, want.g, want.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double((got >> (16 - 8 * c)) & 0xFF), w[c] * 255.0, 3.0) << what << " channel " << c << " of " << std::hex << got;
    }
    // A screen rectangle of one colour.
    void ScreenQuad(uint32_t argb, float x1, float x2, float y1 = 0, float y2 = kSide)
    {
        const GxScreenVertex v[4] = {{x1 - 0.5f, y1 - 0.5f, 0.5f, 1, argb, 0, 0, 0},
                                     {x2 - 0.5f, y1 - 0.5f, 0.5f, 1, argb, 0, 1, 0},
                                     {x1 - 0.5f, y2 - 0.5f, 0.5f, 1, argb, 0, 0, 1},
                                     {x2 - 0.5f, y2 - 0.5f, 0.5f, 1, argb, 0, 1, 1}};
        const uint16_t i[6] = {0, 1, 2, 2, 1, 3};
        r.DrawScreenMesh(v, 4, i, 6, 0);
    }
    // World x, y of a pixel centre under the orthographic view of the whole viewport.
    static float X(int px) { return px + 0.5f - kSide / 2.0f; }
    static float Y(int py) { return kSide / 2.0f - (py + 0.5f); }
    TextureRef MakeTexture(const char* name, const uint32_t (&texels)[4])
    {
        Texture* t = nullptr;
        EXPECT_EQ(r.Device()->CreateTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), D3D_OK);
        LockedRect lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, texels + 2 * y, 8);
        t->UnlockRect(0);
        owned.push_back(t);
        TextureRef ref{};
        std::snprintf(ref.name, sizeof ref.name, "%s", name);
        ref.handle = t;
        return ref;
    }
    ~DrawProbe() override
    {
        // The device keeps its own references on what it has bound.
        for (Texture* t : owned)
            t->Release();
    }
    ScopedFake fake;
    GxRendererD3D8 r;
    bool created = false;
    std::vector<Texture*> owned;
};

TEST_F(DrawProbe, BlendModesOverAKnownBackground)
{
    const uint32_t source = 0x80C06010;
    const Rgb s = Channels(source), d = Channels(kBackground);
    const double sa = 128 / 255.0;
    const Rgb alpha{sa * s.r + (1 - sa) * d.r, sa * s.g + (1 - sa) * d.g, sa * s.b + (1 - sa) * d.b};
    const Rgb colour{s.r * s.r + (1 - s.r) * d.r, s.g * s.g + (1 - s.g) * d.g, s.b * s.b + (1 - s.b) * d.b};
    struct Case {
        int mode;
        Rgb want;
    };
    // Mode 1 tests alpha against 207, so this half-transparent source leaves the background.
    // Mode 4 adds the environment texels of stage 2 (black here) to the colour.
    const Case cases[] = {{0, s}, {1, d}, {2, alpha}, {3, alpha}, {4, alpha}, {5, colour}, {6, s}, {7, alpha}};
    TextureRef black = MakeTexture("black", {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
    r.PushTexture(&black, 2);
    for (const Case& c : cases) {
        r.EndScene();
        Begin();
        r.PushRenderState();
        r.PushTextureStages();
        r.SetBlendMode(c.mode);
        ScreenQuad(source, 0, 16);
        r.PopTextureStages();
        r.PopRenderState();
        ExpectNear(Pixel(5, 5), c.want, "mode " + std::to_string(c.mode));
        ExpectNear(Pixel(24, 5), d, "beside the quad in mode " + std::to_string(c.mode));
    }
    // A grey environment brightens the source before it is blended.
    TextureRef grey = MakeTexture("grey", {0xFF303030, 0xFF303030, 0xFF303030, 0xFF303030});
    r.SetTopTexture(&grey, 2);
    r.EndScene();
    Begin();
    r.SetBlendMode(4);
    ScreenQuad(source, 0, 16);
    const double g = 0x30 / 255.0;
    ExpectNear(Pixel(5, 5), {sa * std::min(1.0, s.r + g) + (1 - sa) * d.r, sa * (s.g + g) + (1 - sa) * d.g, sa * (s.b + g) + (1 - sa) * d.b},
               "mode 4 over a grey environment");
    r.PopTexture(2);
}

// A screen rectangle goes through the screen mesh: opaque whatever blend mode is set, tinted by
// the texture on top of stage 0, and the states as they were afterwards.
TEST_F(DrawProbe, AScreenRectangleIsAnOpaqueQuadOfTheTopTexture)
{
    const uint32_t colour = 0x40C06010;
    struct Case {
        const char* what;
        uint32_t texel;
    };
    const Case cases[] = {{"untextured", 0}, {"over a grey texture", 0xFF808080}};
    for (const Case& c : cases) {
        r.EndScene();
        Begin();
        TextureRef tint = MakeTexture(c.what, {c.texel, c.texel, c.texel, c.texel});
        r.PushTexture(c.texel ? &tint : nullptr, 0);
        r.SetBlendMode(2);
        r.SetZWrite(1);
        const auto before = r.TopRenderState();
        r.DrawScreenRect(4, 4, 12, 12, colour);
        EXPECT_EQ(r.TopRenderState().w[0], before.w[0]) << c.what << ": the render state comes back";
        r.PopTexture(0);
        const Rgb s = Channels(colour);
        const double k = c.texel ? 0x80 / 255.0 : 1.0;
        ExpectNear(Pixel(8, 8), {s.r * k, s.g * k, s.b * k}, c.what);
        ExpectNear(Pixel(20, 20), Channels(kBackground), std::string("outside, ") + c.what);
    }
    r.SetBlendMode(0);
}

TEST_F(DrawProbe, AlphaTestPassesFrom207)
{
    r.SetBlendMode(1);
    ScreenQuad(0xCEFFFFFF, 0, 16);
    ScreenQuad(0xCFFFFFFF, 16, 32);
    EXPECT_EQ(Pixel(5, 5), kBackground & 0xFFFFFF) << "206 fails";
    EXPECT_EQ(Pixel(24, 5), 0xFFFFFFu) << "207 passes";
}

TEST_F(DrawProbe, FogModesAtAKnownDepth)
{
    // A white square across the view at depth 20 under a 90-degree perspective.
    r.SetPerspective(static_cast<float>(M_PI / 2), 1, 1, 100);
    const float z = 20;
    const GxColoredVertex v[4] = {{-40, -40, z, 0xFFFFFFFF, 0, 0, 0}, {40, -40, z, 0xFFFFFFFF, 0, 0, 0}, {-40, 40, z, 0xFFFFFFFF, 0, 0, 0},
                                  {40, 40, z, 0xFFFFFFFF, 0, 0, 0}};
    const uint16_t i[6] = {0, 1, 2, 2, 1, 3};
    struct Case {
        int mode;
        float density;
        double factor; // of the surface's own colour
    };
    const Case cases[] = {{1, 0.04f, (30.0 - 20.0) / (30.0 - 10.0)}, {2, 0.04f, std::exp(-20 * 0.04)}, {3, 0.04f, std::exp(-(20 * 0.04) * (20 * 0.04))}};
    for (const Case& c : cases) {
        r.EndScene();
        Begin();
        r.SetFog(c.mode, 0, 0, 1, 10, 30, c.density); // blue fog
        r.DrawColoredMesh(v, 4, i, 6, 0, 0);
        ExpectNear(Pixel(16, 16), {c.factor, c.factor, 1.0}, "fog mode " + std::to_string(c.mode));
    }
}

TEST_F(DrawProbe, LinesAndPointsLandOnTheirPixels)
{
    r.SetOrthographic(-kSide / 2.0f, kSide / 2.0f, kSide / 2.0f, -kSide / 2.0f, 0, 100);
    // A white line along row 10 (no colours in the vertices: white).
    const GxVertex line[2] = {{X(0) - 0.5f, Y(10), 10, 0, 0, -1, 0, 0}, {X(31) + 0.5f, Y(10), 10, 0, 0, -1, 0, 0}};
    const uint16_t pair[2] = {0, 1};
    r.DrawLines(line, 2, pair, 2, 0);
    // A red line down column 20.
    const GxColoredVertex down[2] = {{X(20), Y(0) + 0.5f, 10, 0xFFFF0000, 0, 0, 0}, {X(20), Y(31) - 0.5f, 10, 0xFFFF0000, 0, 0, 0}};
    r.DrawColoredLines(down, 2, pair, 2, 0);
    // Two points; their seven indices are only counted.
    const GxColoredVertex points[2] = {{X(5), Y(25), 10, 0xFF00FF00, 0, 0, 0}, {X(26), Y(28), 10, 0xFFFFFF00, 0, 0, 0}};
    const uint16_t unused[7] = {};
    const int32_t before = r.primitiveCount;
    r.DrawColoredPoints(points, 2, unused, 7, 0);
    EXPECT_EQ(r.primitiveCount - before, 7);
    struct Case {
        int x, y;
        uint32_t want;
    };
    const Case cases[] = {{3, 10, 0xFFFFFF}, {28, 10, 0xFFFFFF}, {3, 11, kBackground & 0xFFFFFF}, {20, 3, 0xFF0000}, {20, 28, 0xFF0000},
                          {21, 3, kBackground & 0xFFFFFF}, {5, 25, 0x00FF00}, {26, 28, 0xFFFF00}, {6, 25, kBackground & 0xFFFFFF},
                          {5, 24, kBackground & 0xFFFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(DrawProbe, TwoLayersModulateOrAddTheirTexels)
{
    r.SetOrthographic(-kSide / 2.0f, kSide / 2.0f, kSide / 2.0f, -kSide / 2.0f, 0, 100);
    // Each pair of coordinates picks one texel: the first layer's top left, the second's bottom right.
    TextureRef a = MakeTexture("A", {0xFF804020, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    TextureRef b = MakeTexture("B", {0xFF000000, 0xFF000000, 0xFF000000, 0xFF408020});
    const GxVertex2UV v[4] = {{-16, 16, 10, 0, 0, -1, 0.25f, 0.25f, 0.75f, 0.75f},
                              {16, 16, 10, 0, 0, -1, 0.25f, 0.25f, 0.75f, 0.75f},
                              {-16, -16, 10, 0, 0, -1, 0.25f, 0.25f, 0.75f, 0.75f},
                              {16, -16, 10, 0, 0, -1, 0.25f, 0.25f, 0.75f, 0.75f}};
    const uint16_t i[6] = {0, 1, 2, 2, 1, 3};
    r.PushTexture(&a, 0);
    r.PushTexture(&b, 1);
    const Rgb ta = Channels(0x804020), tb = Channels(0x408020);
    struct Case {
        const char* what;
        uint8_t layer, additive;
        Rgb want;
    };
    const Case cases[] = {{"one layer", 0, 0, ta},
                          {"modulated", 1, 0, {ta.r * tb.r, ta.g * tb.g, ta.b * tb.b}},
                          {"added", 1, 1, {ta.r + tb.r, ta.g + tb.g, ta.b + tb.b}}};
    for (const Case& c : cases) {
        r.EndScene();
        Begin();
        r.SetAdditiveLayer(c.additive); // both layer bits
        r.SetTextureLayer(c.layer);
        r.DrawMesh2UV(v, 4, i, 6, 0, 0);
        ExpectNear(Pixel(16, 16), c.want, c.what);
        EXPECT_EQ(gxstate::Get(r.TopStage(0).w, gxstate::kColorOp), 4u) << "stage 0 modulates again after the draw";
        EXPECT_EQ(gxstate::Get(r.TopStage(1).w, gxstate::kColorOp), 1u) << "stage 1 is off again after the draw";
    }
    r.PopTexture(1);
    r.PopTexture(0);
}

TEST_F(DrawProbe, ArrayBatchesHoldWorldPositions)
{
    // A quad collected under a world move is drawn where the move put it, once, at the flush.
    r.SetOrthographic(-kSide / 2.0f, kSide / 2.0f, kSide / 2.0f, -kSide / 2.0f, 0, 100);
    const GxColoredVertex v[4] = {{-4, 4, 10, 0xFFFF0000, 0, 0, 0}, {4, 4, 10, 0xFFFF0000, 0, 0, 0}, {-4, -4, 10, 0xFFFF0000, 0, 0, 0},
                                  {4, -4, 10, 0xFFFF0000, 0, 0, 0}};
    const uint16_t i[6] = {0, 1, 2, 2, 1, 3};
    for (int mode : {1, 2}) {
        r.EndScene();
        Begin();
        r.SetBatchMode(mode);
        r.PushMatrix();
        r.Translate(8, 0, 0);
        r.DrawColoredMesh(v, 4, i, 6, 0, 0);
        // Mode 1 keeps local positions and draws under the matrices of the flush.
        if (mode == 2)
            r.PopMatrix();
        r.FlushBatches();
        if (mode == 1)
            r.PopMatrix();
        r.SetBatchMode(0);
        ExpectNear(Pixel(24, 16), Channels(0xFF0000), "moved quad in mode " + std::to_string(mode));
        ExpectNear(Pixel(16, 16), Channels(kBackground), "where it was in mode " + std::to_string(mode));
    }
}

} // namespace

namespace {

// A textured square's roll: the square turns by minus the roll, so a positive roll turns the
// picture clockwise as the viewer sees it (x right, y up), in the perspective the gauges use.
TEST_F(DrawProbe, ASquaresRollTurnsItsPictureClockwise)
{
    r.SetPerspective(0.78539816f, 1.0f, 1, 5000);
    r.SetCameraView(0, 0, 0, 0, 0, 0);
    r.MatrixMode(0);
    // The picture's right half is red, its left half transparent.
    TextureRef t = MakeTexture("half", {0x00000000, 0xFFFF0000, 0x00000000, 0xFFFF0000});
    r.SetAlphaBlend(1);
    struct Case {
        float roll;
        int x, y; // where the red half lies
    };
    const Case cases[] = {{0, 26, 16}, {90, 16, 26}, {-90, 16, 5}, {180, 5, 16}};
    auto drawAndRead = [&](float roll, int x, int y) {
        r.EndScene();
        Begin();
        r.PushTexture(&t, 0);
        r.DrawSquare(0, 0, 3, 0, 0, roll, 3 * 0.41421356f, 0xFFFFFFFF);
        r.FlushBatches();
        r.PopTexture(0);
        return Pixel(x, y) >> 16; // red, filtered
    };
    for (const Case& c : cases) {
        EXPECT_GT(drawAndRead(c.roll, c.x, c.y), 0x90u) << "roll " << c.roll;
        EXPECT_LT(drawAndRead(c.roll, kSide - 1 - c.x, kSide - 1 - c.y), 0x40u) << "roll " << c.roll << ": the other side";
    }
    // The same in a viewport of one quarter, as a gauge's rectangle in the screen.
    for (const auto& [left, top] : {std::pair{16, 0}, std::pair{0, 16}, std::pair{16, 16}}) {
        r.SetViewport(left, top, kSide / 2, kSide / 2);
        r.SetPerspective(0.78539816f, 1.0f, 1, 5000);
        EXPECT_GT(drawAndRead(90, left + 8, top + 13), 0x90u) << "viewport at " << left << "," << top << ": the red half below";
        EXPECT_LT(drawAndRead(90, left + 8, top + 2), 0x40u) << "viewport at " << left << "," << top << ": nothing above";
    }
}

} // namespace
