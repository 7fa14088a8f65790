// The device's 3D drawing, probed in pixels: blending over a known background, alpha test, fog
// at known depths, depth test, texture modulation, and the copy back into the back buffer.
#include "platform/gl/D3D8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace platform::gl;

namespace {

// These are the raw state numbers that SetRenderState takes. States holding a float, such as
// kFogStart or kFogDensity, take its bit pattern, which is why the tests pass them through Bits.
enum : uint32_t { kZEnable = 7, kZWrite = 14, kAlphaTest = 15, kSrcBlend = 19, kDestBlend = 20, kCull = 22, kZFunc = 23, kAlphaRef = 24,
                  kAlphaFunc = 25, kAlphaBlend = 27, kFogEnable = 28, kSpecular = 29, kFogColour = 34, kFogTableMode = 35, kFogStart = 36, kFogEnd = 37,
                  kFogDensity = 38, kFogVertexMode = 140 };

// The fields lie in the order kScreenFormat implies: position with rhw, the two colours, one
// texture pair. sizeof, 32 bytes, is passed as the stride, so a field added here without changing
// the format would shift what every vertex reads.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};
// The same order without rhw, 28 bytes, to be drawn with kWorldFormat. These positions go through
// the world, view and projection matrices.
struct WorldVertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};
// The count of texture pairs is a number held in the upper bits of the format, not a flag, hence
// the shifted 1.
constexpr uint32_t kScreenFormat = FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | (1u << FVF_TEXCOUNT_SHIFT);
constexpr uint32_t kWorldFormat = FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR | (1u << FVF_TEXCOUNT_SHIFT);
// Red 32, green 64 and blue 128: three different values, so that swapped channels show up in a
// probe.
constexpr uint32_t kBackground = 0xFF204080;
// Probes run from 0 to 15 in both directions, and half the side, 8, falls on a pixel boundary, so
// a half-screen quad covers whole columns.
constexpr int kSide = 16;

// Copies the bits instead of converting the value: 10 becomes 10.0f and then 0x41200000. Passing
// the integer 10 itself would be read back as a tiny float close to zero.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Each test starts with a device of its own, inside an open scene, over the cleared background.
// Pixel ends that scene, so a test that draws again after a probe has to begin a new one, and
// those that loop over cases also clear again.
class GlSceneTest : public testing::Test {
protected:
    void SetUp() override
    {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        // A failed assertion here leaves SetUp at once. GoogleTest then skips the test body but
        // still runs TearDown, so either pointer may be null there.
        ASSERT_NE(d3d, nullptr);
        PresentParameters pp;
        pp.backBufferWidth = pp.backBufferHeight = kSide;
        pp.backBufferFormat = FMT_X8R8G8B8; // eight bits a channel, so the probes see the formulas
        ASSERT_EQ(d3d->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
        // No culling. The screen quads run clockwise as seen and the world-space ones, with y
        // upwards, run the other way, so any culling mode would lose one of the two kinds.
        device->SetRenderState(kCull, 1);
        // With the depth test off, later draws cover earlier ones whatever their z; the test that
        // is about depth turns it on for itself.
        device->SetRenderState(kZEnable, 0);
        device->SetTextureStageState(0, 1, 1); // colour from the vertices alone
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
    }
    void TearDown() override
    {
        // The device goes before the object that created it, the reverse of the order in SetUp.
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    // A quad over the left half of the screen at depth z.
    void Quad(uint32_t argb, float z = 0.5f, float right = kSide / 2.0f)
    {
        // Pixel centres lie at whole coordinates in Direct3D 8, so edges at -0.5 and right - 0.5
        // cover columns 0 to right - 1 exactly. With the default right of 8 that is -0.5 to 7.5,
        // columns 0 to 7. The texture runs once across the quad, whatever its width.
        const ScreenVertex v[4] = {{-0.5f, -0.5f, z, 1, argb, 0, 0, 0},
                                   {right - 0.5f, -0.5f, z, 1, argb, 0, 1, 0},
                                   {-0.5f, kSide - 0.5f, z, 1, argb, 0, 0, 1},
                                   {right - 0.5f, kSide - 0.5f, z, 1, argb, 0, 1, 1}};
        // Set on each call, so a quad can follow a draw that used another format or a shader.
        device->SetVertexShader(kScreenFormat);
        // The assertion leaves Quad alone, not the test that called it: after a refused draw the
        // test goes on to its probes, with the failure recorded.
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }
    // Ends the scene first, because drawn pixels reach the CPU-side back buffer only then. A
    // second probe in a row finds the scene already ended and reads the same picture. The top byte
    // is masked off, since the format has no alpha to compare.
    uint32_t Pixel(int x, int y)
    {
        device->EndScene();
        Surface* bb = nullptr;
        device->GetBackBuffer(0, &bb);
        uint32_t p = 0;
        std::memcpy(&p, bb->Bits() + y * bb->Pitch() + x * 4, 4);
        bb->Release();
        return p & 0xFFFFFF;
    }
    // The wanted channels are fractions of 1, compared on the 0 to 255 scale. Three levels of
    // slack cover rounding in the shader, the blending and the framebuffer: a wanted 0.5 is 127.5
    // and accepts 125 to 130.
    static void ExpectNear(uint32_t got, double r, double g, double b, const char* what)
    {
        const double want[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            const double v = (got >> (16 - 8 * c)) & 0xFF;
            EXPECT_NEAR(v, want[c] * 255.0, 3.0) << what << " channel " << c << " of " << std::hex << got;
        }
    }
    Direct3D* d3d = nullptr;
    Device* device = nullptr;
};

TEST_F(GlSceneTest, BlendFactorsOverAKnownBackground)
{
    // Source 0x80C06010 over the background; the renderer's blend modes use these pairs.
    const double sa = 128 / 255.0, s[3] = {192 / 255.0, 96 / 255.0, 16 / 255.0}, d[3] = {32 / 255.0, 64 / 255.0, 128 / 255.0};
    // Holds the raw blend factor numbers: 2 is one, 3 and 4 are source colour and its inverse, 5
    // and 6 source alpha and its inverse. The opaque case has blending off, so its factors must
    // have no effect.
    struct Case {
        const char* name;
        uint32_t enable, src, dst;
    };
    const Case cases[] = {{"opaque", 0, 2, 1}, {"alpha", 1, 5, 6}, {"colour", 1, 3, 4}, {"one one", 1, 2, 2}};
    for (const Case& c : cases) {
        // Each case needs a fresh background, because blending reads what is already there. From
        // the second case on, the probes have already ended the scene.
        device->EndScene();
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
        device->SetRenderState(kAlphaBlend, c.enable);
        device->SetRenderState(kSrcBlend, c.src);
        device->SetRenderState(kDestBlend, c.dst);
        Quad(0x80C06010);
        const uint32_t got = Pixel(3, 3);
        double want[3];
        // For red, with source 192 over 32: alpha gives 0.502 x 192 + 0.498 x 32, about 112;
        // colour gives 0.753 x 192 + 0.247 x 32, about 152; one one gives 224.
        for (int i = 0; i < 3; ++i) {
            if (!c.enable)
                want[i] = s[i];
            else if (c.src == 5)
                want[i] = sa * s[i] + (1 - sa) * d[i];
            else if (c.src == 3)
                want[i] = s[i] * s[i] + (1 - s[i]) * d[i];
            else
                want[i] = std::min(1.0, s[i] + d[i]);
        }
        ExpectNear(got, want[0], want[1], want[2], c.name);
        // The quad ends at column 7, so column 12 shows whether copying the viewport back kept the
        // pixels that no draw touched.
        ExpectNear(Pixel(12, 3), d[0], d[1], d[2], "outside the quad");
    }
}

TEST_F(GlSceneTest, AlphaTestAtTwoHundredSeven)
{
    device->SetRenderState(kAlphaTest, 1);
    device->SetRenderState(kAlphaFunc, 7); // greater-equal
    device->SetRenderState(kAlphaRef, 207);
    // 0xCE is 206, one below the reference, on columns 0 to 7. The second quad has 0xCF, 207, on
    // columns 8 to 15; the two meet at 7.5 without overlapping, so each probe sees one of them.
    Quad(0xCEFFFFFF, 0.5f, 8);
    const ScreenVertex v[4] = {{7.5f, -0.5f, 0.5f, 1, 0xCFFFFFFF, 0, 0, 0},
                               {15.5f, -0.5f, 0.5f, 1, 0xCFFFFFFF, 0, 0, 0},
                               {7.5f, 15.5f, 0.5f, 1, 0xCFFFFFFF, 0, 0, 0},
                               {15.5f, 15.5f, 0.5f, 1, 0xCFFFFFFF, 0, 0, 0}};
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    // Compared exactly: a rejected fragment must leave the background bit for bit, and a passing
    // one writes plain white.
    EXPECT_EQ(Pixel(3, 3), kBackground & 0xFFFFFF) << "206 fails the test";
    EXPECT_EQ(Pixel(12, 3), 0xFFFFFFu) << "207 passes";
}

TEST_F(GlSceneTest, FogAtKnownDepths)
{
    // A white quad across the view at depth 20 (identity world and view, 90-degree projection).
    const float zn = 1, zf = 100, q = zf / (zf - zn);
    Matrix p;
    p.m[0][0] = p.m[1][1] = 1;
    p.m[2][2] = q;
    // With row vectors this element carries the view depth into w, which is what makes the
    // projection a perspective one.
    p.m[2][3] = 1;
    p.m[3][2] = -q * zn;
    device->SetTransform(TS_PROJECTION, p);
    const float z = 20;
    // At depth 20 a 90-degree view reaches from -20 to 20, so corners at 40 overfill it and the
    // middle probe is far from any edge.
    const WorldVertex v[4] = {{-40, -40, z, 0xFFFFFFFF, 0, 0, 0}, {40, -40, z, 0xFFFFFFFF, 0, 0, 0}, {-40, 40, z, 0xFFFFFFFF, 0, 0, 0},
                              {40, 40, z, 0xFFFFFFFF, 0, 0, 0}};
    struct Case {
        uint32_t table, vertex;
        double factor;
    };
    // Mode 3 is linear: (30 - 20) / (30 - 10) = 0.5. Modes 1 and 2 are exponential and exponential
    // squared; density times depth is 0.05 x 20 = 1, and 1 squared is still 1, so both give
    // exp(-1), about 0.368 or level 94.
    const Case cases[] = {{3, 0, 0.5}, {0, 1, std::exp(-1.0)}, {0, 2, std::exp(-1.0)}};
    for (const Case& c : cases) {
        device->EndScene();
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
        device->SetRenderState(kFogEnable, 1);
        // White fading into black leaves the fog factor itself in every channel, so the probe can
        // be compared with it directly.
        device->SetRenderState(kFogColour, 0xFF000000);
        device->SetRenderState(kFogTableMode, c.table);
        device->SetRenderState(kFogVertexMode, c.vertex);
        device->SetRenderState(kFogStart, Bits(10));
        device->SetRenderState(kFogEnd, Bits(30));
        device->SetRenderState(kFogDensity, Bits(0.05f));
        device->SetVertexShader(kWorldFormat);
        device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(WorldVertex));
        const uint32_t got = Pixel(8, 8);
        ExpectNear(got, c.factor, c.factor, c.factor, "fog");
    }
}

TEST_F(GlSceneTest, NearerSurfaceWinsWhicheverComesFirst)
{
    // SetUp cleared the colour alone. Depth starts at the far value 1, so that the first quad at
    // any place passes the test.
    device->Clear(CLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetRenderState(kZEnable, 1);
    device->SetRenderState(kZWrite, 1);
    // 2 is "less": a fragment has to be strictly nearer than the stored depth.
    device->SetRenderState(kZFunc, 2);
    Quad(0xFFFF0000, 0.3f, 8);  // near red on the left
    Quad(0xFF00FF00, 0.6f, 16); // far green everywhere
    Quad(0xFF0000FF, 0.2f, 4);  // nearer blue at the far left
    device->EndScene();
    // Column 6 has red at 0.3 and then green at 0.6, which must lose although drawn later. Column
    // 12 has green alone. At column 1 the blue at 0.2 comes last and must win over red.
    EXPECT_EQ(Pixel(6, 8), 0xFF0000u);
    EXPECT_EQ(Pixel(12, 8), 0x00FF00u);
    EXPECT_EQ(Pixel(1, 8), 0x0000FFu);
}

TEST_F(GlSceneTest, TextureModulatesTheVertexColour)
{
    Texture* t = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), D3D_OK);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Row by row from the top: red and green, then blue and white. Four different texels show a
    // flipped or transposed upload.
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    // Copied a row at a time, 8 bytes each, because the pitch of a locked surface may be larger
    // than the row.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, texels + 2 * y, 8);
    t->UnlockRect(0);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, 1, 4); // modulate
    device->SetTextureStageState(0, 2, 2); // texture
    device->SetTextureStageState(0, 3, 0); // diffuse
    // Point sampling gives each texel a flat 8 x 8 block of the 16-pixel quad, so probes do not
    // see mixtures of neighbours.
    device->SetTextureStageState(0, 16, 1); // point filters
    device->SetTextureStageState(0, 17, 1);
    Quad(0xFF808080, 0.5f, 16);
    device->EndScene();
    // Pixel (2, 2) lies in the red block: 255 x 128 / 255 leaves 128 in red and nothing elsewhere.
    // Pixel (13, 13) lies in the white one and shows the grey of the vertices.
    ExpectNear(Pixel(2, 2), 128 / 255.0, 0, 0, "top left texel");
    ExpectNear(Pixel(13, 13), 128 / 255.0, 128 / 255.0, 128 / 255.0, "bottom right texel");
    // Taken off the stage before the test gives up its reference, so that stage 0 does not go on
    // naming a released texture.
    device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GlSceneTest, DrawsOutsideAViewportOrWithBadIndicesAreRefused)
{
    // The contents do not matter, as each of these draws must be refused before anything is drawn.
    const ScreenVertex v[3] = {};
    // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
    const uint16_t bad[3] = {0, 1, 3};
    device->SetVertexShader(kScreenFormat);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 3, 1, bad, v, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
    // A format cannot give positions both to be transformed and already transformed.
    device->SetVertexShader(FVF_XYZ | FVF_XYZRHW);
    EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
    device->EndScene();
    // A valid format again, so that the ended scene is the one thing left to refuse.
    device->SetVertexShader(kScreenFormat);
    EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3DERR_INVALIDCALL) << "outside a scene";
}

} // namespace

namespace {

// Position, normal and one texture pair, 32 bytes with no colour. It serves both the lit
// fixed-function draws, coloured by the material, and the vertex shaders, whose kShaderInputs
// counts 3, 3 and 2 floats.
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v;
};

TEST_F(GlSceneTest, DirectionalLightShadesByTheNormal)
{
    // Identity transforms: the quad fills the view at depth 0.5, its normal given per case.
    struct Case {
        float nz;
        double shade; // light diffuse x material diffuse x cos, plus ambient x material ambient
    };
    // Facing the light the cosine is 1: 0.8 x 0.5 + 0.2 = 0.6, level 153. Turned away, the diffuse
    // part is cut off at zero instead of going negative, and the ambient 0.2, level 51, stays.
    const Case cases[] = {{-1, 0.8 * 0.5 + 0.2 * 1.0}, {1, 0.2 * 1.0}};
    Material m;
    m.diffuse = {0.5f, 0.5f, 0.5f, 1};
    m.ambient = {1, 1, 1, 1};
    Light l;
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = {0.8f, 0.8f, 0.8f, 1};
    l.ambient = {0.2f, 0.2f, 0.2f, 1};
    l.direction = {0, 0, 1}; // shining away from the viewer, onto faces whose normal is -z
    for (const Case& c : cases) {
        device->EndScene();
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
        device->SetRenderState(137, 1); // lighting
        device->SetMaterial(m);
        device->SetLight(0, l);
        device->LightEnable(0, true);
        const LitVertex v[4] = {{-1, -1, 0.5f, 0, 0, c.nz, 0, 0}, {1, -1, 0.5f, 0, 0, c.nz, 0, 0}, {-1, 1, 0.5f, 0, 0, c.nz, 0, 0}, {1, 1, 0.5f, 0, 0, c.nz, 0, 0}};
        device->SetVertexShader(FVF_XYZ | FVF_NORMAL | (1u << FVF_TEXCOUNT_SHIFT));
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
        ExpectNear(Pixel(8, 8), c.shade, c.shade, c.shade, "lit");
    }
}

TEST_F(GlSceneTest, PointLightsFadeWithDistanceAndStopAtTheirRange)
{
    // The quad faces the viewer at depth 0.5. Lighting is by vertex, and the lights stand on the
    // axis through its centre, so every corner (1, 1, 0.5) and the probe between them agree.
    const double px = 1, py = 1, pz = 0.5;
    struct Case {
        float x, y, z, a0, a1, range;
        bool lit; // whether the light reaches the probe at all
    };
    // From a light at the origin the corner is sqrt(1 + 1 + 0.25) = 1.5 away and the cosine is 0.5
    // / 1.5 = 1/3, so the first case gives 0.4 / 3 + 0.2 = 0.333, level 85. The third divides that
    // by 0.25 + 2 x 1.5 = 3.25, level 26. The fourth has a range of 1.25, short of 1.5.
    const Case cases[] = {
        {0, 0, 0, 1, 0, 10, true},     // in front: full diffuse by the angle, full ambient
        {0, 0, 0, 2, 0, 10, true},     // a constant term of 2 halves it
        {0, 0, 0, 0.25f, 2, 10, true}, // the linear term by the distance
        {0, 0, 0, 1, 0, 1.25f, false}, // out of range
        {0, 0, 1, 1, 0, 10, true},     // behind the face: its ambient alone
        {0, 0, 0, 1, 0, 0, true},      // no range given: the device's reach
    };
    Material m;
    m.diffuse = {0.5f, 0.5f, 0.5f, 1};
    m.ambient = {1, 1, 1, 1};
    for (const Case& c : cases) {
        device->EndScene();
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
        device->SetRenderState(137, 1);
        device->SetMaterial(m);
        Light l;
        l.type = LIGHT_POINT;
        l.diffuse = {0.8f, 0.8f, 0.8f, 1};
        l.ambient = {0.2f, 0.2f, 0.2f, 1};
        l.position = {c.x, c.y, c.z};
        l.attenuation0 = c.a0, l.attenuation1 = c.a1, l.range = c.range;
        device->SetLight(0, l);
        device->LightEnable(0, true);
        const LitVertex v[4] = {{-1, -1, 0.5f, 0, 0, -1, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 0, 0}, {-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0, 0}};
        device->SetVertexShader(FVF_XYZ | FVF_NORMAL | (1u << FVF_TEXCOUNT_SHIFT));
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
        const double dx = c.x - px, dy = c.y - py, dz = c.z - pz, d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // With the light behind the face dz is positive, and the cut at zero leaves the ambient
        // part alone.
        const double facing = std::max(-dz / d, 0.0); // the normal is -z
        // Attenuation divides ambient and diffuse alike, and beyond the range the light's ambient
        // goes too, so the face is black there.
        const double shade = c.lit ? (0.8 * 0.5 * facing + 0.2) / (c.a0 + c.a1 * d) : 0.0;
        ExpectNear(Pixel(8, 8), shade, shade, shade, "point light");
    }
}

} // namespace

namespace {

// Our vertex shaders take the kind-0 layout: position, normal, one texture pair.
const VertexElement kShaderInputs[3] = {{0, 3}, {1, 3}, {2, 2}};

// Clip position from c0 to c3 (one row each), colour from c4, fog factor from c5.x, specular
// colour from c6.
const char* const kConstantShader = R"(
void VertexShader()
{
    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));
    oD0 = c[4];
    oFog = c[5].x;
    oD1 = c[6];
}
)";

TEST_F(GlSceneTest, VertexShaderPlacesAndColoursFromItsConstants)
{
    uint32_t shader = 0;
    ASSERT_EQ(device->CreateVertexShader(kShaderInputs, 3, kConstantShader, &shader), D3D_OK);
    // SetVertexShader takes either a vertex format or a shader handle, so a handle has to be
    // recognisable as one.
    EXPECT_TRUE(IsShaderHandle(shader));
    // Identity rows: the quad's x -1 to 0 is the left half of the view.
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ASSERT_EQ(device->SetVertexShaderConstant(0, rows, 4), D3D_OK);
    const LitVertex v[4] = {{-1, -1, 0.5f, 0, 0, -1, 0, 0}, {0, -1, 0.5f, 0, 0, -1, 0, 0}, {-1, 1, 0.5f, 0, 0, -1, 0, 0}, {0, 1, 0.5f, 0, 0, -1, 0, 0}};
    struct Case {
        float colour[4];
        uint32_t fog, table;
        float factor;
        uint32_t specular;
        // Vertex fog at 0.25 keeps a quarter of the red and adds three quarters of white: (1,
        // 0.75, 0.75). The table mode gives (2 - 1) / 2 = 0.5 instead, so (1, 0.5, 0.5), which
        // tells the two sources apart.
        double want[3];
    };
    // Fog on in vertex mode takes the shader's factor towards white; the linear table mode takes
    // the depth (w 1 here, halfway from start 0 to end 2) and leaves the factor alone. The
    // specular colour (0, 0.5, 0) is added only with specular on.
    const Case cases[] = {{{0.25f, 0.5f, 0.75f, 1}, 0, 0, 0.2f, 0, {0.25, 0.5, 0.75}},
                          {{1, 0, 0, 1}, 0, 0, 0.2f, 0, {1, 0, 0}},
                          {{1, 0, 0, 1}, 1, 0, 0.25f, 0, {1, 0.75, 0.75}},
                          {{1, 0, 0, 1}, 1, 3, 0.25f, 0, {1, 0.5, 0.5}},
                          {{1, 0, 0, 1}, 0, 0, 0.2f, 1, {1, 0.5, 0}}};
    // c6 is written once and must keep its value through all the cases, while c4 and c5 change
    // before each draw with the same shader.
    const float green[4] = {0, 0.5f, 0, 0};
    ASSERT_EQ(device->SetVertexShaderConstant(6, green, 1), D3D_OK);
    for (const Case& c : cases) {
        device->EndScene();
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
        const float fog[4] = {c.factor, 0, 0, 0};
        device->SetVertexShaderConstant(4, c.colour, 1);
        device->SetVertexShaderConstant(5, fog, 1);
        device->SetRenderState(kFogEnable, c.fog);
        device->SetRenderState(kFogColour, 0xFFFFFFFF);
        device->SetRenderState(kSpecular, c.specular);
        device->SetRenderState(kFogTableMode, c.table);
        // Mode 1 would compute an exponential for fixed-function vertices; with a shader bound the
        // expected colour needs the factor from oFog.
        device->SetRenderState(kFogVertexMode, 1);
        device->SetRenderState(kFogStart, Bits(0));
        device->SetRenderState(kFogEnd, Bits(2));
        device->SetVertexShader(shader);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
        ExpectNear(Pixel(3, 8), c.want[0], c.want[1], c.want[2], "shaded");
        ExpectNear(Pixel(12, 8), 0x20 / 255.0, 0x40 / 255.0, 0x80 / 255.0, "outside the quad");
    }
    float back[4] = {};
    ASSERT_EQ(device->GetVertexShaderConstant(4, back, 1), D3D_OK);
    // The last case wrote (1, 0, 0, 1) to c4, so its first component reads back as 1.
    EXPECT_EQ(back[0], 1.0f);
    // Two registers from 95 are 95 and 96. The first would fit, but the call must still fail
    // because the second does not.
    EXPECT_EQ(device->SetVertexShaderConstant(95, rows, 2), D3DERR_INVALIDCALL) << "past the last register";
    EXPECT_EQ(device->DeleteVertexShader(shader), D3D_OK);
    // The stale handle can still be set; it is the draw that must be refused. A second delete of
    // the same handle is refused as well.
    device->SetVertexShader(shader);
    EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3DERR_INVALIDCALL) << "a deleted shader draws nothing";
    EXPECT_EQ(device->DeleteVertexShader(shader), D3DERR_INVALIDCALL);
}

TEST_F(GlSceneTest, VertexShadersOutliveADeviceReset)
{
    uint32_t shader = 0;
    ASSERT_EQ(device->CreateVertexShader(kShaderInputs, 3, kConstantShader, &shader), D3D_OK);
    // The scene is closed before the reset, and the handle made above is then used again without
    // creating the shader anew.
    device->EndScene();
    PresentParameters pp;
    pp.backBufferWidth = pp.backBufferHeight = kSide;
    pp.backBufferFormat = FMT_X8R8G8B8;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    device->BeginScene();
    device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
    // Six registers: the identity rows, green in c4 and the fog factor in c5. They are written
    // again after the reset, so the test relies on the shader surviving, not on the constants.
    const float rows[6][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 0}};
    device->SetVertexShaderConstant(0, rows, 6);
    const LitVertex v[4] = {{-1, -1, 0.5f, 0, 0, -1, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 0, 0}, {-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0, 0}};
    device->SetVertexShader(shader);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
    ExpectNear(Pixel(8, 8), 0, 1, 0, "drawn after the reset");
    EXPECT_EQ(device->DeleteVertexShader(shader), D3D_OK);
}

TEST_F(GlSceneTest, VertexShadersThatCannotBeBuiltAreRefused)
{
    // One declaration names register 0 twice, one names register 16 when 0 to 15 are valid, and
    // one asks for five floats where a register holds four.
    const VertexElement twice[2] = {{0, 3}, {0, 3}}, outside[1] = {{16, 3}}, wide[1] = {{0, 5}};
    struct Case {
        const char* what;
        const VertexElement* declaration;
        uint32_t count;
        const char* source;
    };
    // The undeclared case passes a count of 1, so of kShaderInputs only v0 is declared while the
    // source reads v1.
    const Case cases[] = {
        {"syntax", kShaderInputs, 3, "void VertexShader() { oPos = ; }"},
        {"no entry", kShaderInputs, 3, "void Other() {}"},
        {"undeclared register", kShaderInputs, 1, "void VertexShader() { oPos = v1; }"},
        {"register twice", twice, 2, kConstantShader},
        {"register 16", outside, 1, kConstantShader},
        {"five floats", wide, 1, kConstantShader},
        {"no source", kShaderInputs, 3, nullptr},
    };
    for (const Case& c : cases) {
        // Zero before each call, so the check below catches a handle handed out by a creation that
        // failed.
        uint32_t shader = 0;
        EXPECT_EQ(device->CreateVertexShader(c.declaration, c.count, c.source, &shader), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(shader, 0u) << c.what;
    }
}

TEST_F(GlSceneTest, BumpStageMovesTheNextStagesLookup)
{
    // Stage 1: a V8U8 map of du = 1 everywhere; stage 2 adds a texture whose left texel is red and
    // right texel green. The bump matrix's first element moves the lookup by half the texture.
    Texture* bump = nullptr;
    Texture* env = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, FMT_V8U8, POOL_MANAGED, &bump), D3D_OK);
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &env), D3D_OK);
    LockedRect lr;
    ASSERT_EQ(bump->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Two signed bytes per texel, du then dv. 127 is the largest value and stands for 1.
            static_cast<int8_t*>(lr.bits)[y * lr.pitch + 2 * x] = 127;
            static_cast<int8_t*>(lr.bits)[y * lr.pitch + 2 * x + 1] = 0;
        }
    bump->UnlockRect(0);
    ASSERT_EQ(env->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
    std::memcpy(lr.bits, texels, 8);
    env->UnlockRect(0);
    // Stage 0 stays off, as SetUp left it; the expected colours need stages 1 and 2 to work all
    // the same.
    device->SetTexture(1, bump);
    device->SetTexture(2, env);
    device->SetTextureStageState(1, 1, 22); // bump environment
    device->SetTextureStageState(1, 2, 2);
    device->SetTextureStageState(2, 1, 7); // add texture and current
    device->SetTextureStageState(2, 2, 2);
    device->SetTextureStageState(2, 3, 1);
    struct Case {
        float m00;
        double left[3], right[3];
    };
    // Column 2 looks up u = 2.5 / 16 = 0.16, the red texel; moved by 0.5 x 1 it is 0.66, the green
    // one. Column 13 goes from 0.84 to 1.34, which wraps round to 0.34 and finds red. With 0 in
    // the matrix nothing moves.
    const Case cases[] = {{0, {1, 0, 0}, {0, 1, 0}}, {0.5f, {0, 1, 0}, {1, 0, 0}}};
    for (const Case& c : cases) {
        device->EndScene();
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
        device->SetTextureStageState(1, 7, Bits(c.m00));
        // Black vertices, so the addition in stage 2 shows the looked-up texel alone.
        Quad(0xFF000000, 0.5f, 16);
        ExpectNear(Pixel(2, 8), c.left[0], c.left[1], c.left[2], "left");
        ExpectNear(Pixel(13, 8), c.right[0], c.right[1], c.right[2], "right");
    }
    device->SetTexture(1, nullptr);
    device->SetTexture(2, nullptr);
    bump->Release();
    env->Release();
}

} // namespace

namespace {

TEST_F(GlSceneTest, ALaterViewportKeepsWhatEarlierOnesDrewUnderIt)
{
    // Red over the whole screen first, then blue over a second viewport in the middle (4..11):
    // either over its left two columns only, or over all of it, then cleared to green in its top
    // left quarter and in the screen's top left corner (0..1), viewports whose corners are those
    // of earlier ones.
    struct Case {
        const char* what;
        bool clear;
        int x, y;
        uint32_t want;
    };
    const Case cases[] = {
        {"drawn in the second viewport", false, 5, 8, 0x0000FF},
        {"second viewport, not drawn there", false, 9, 8, 0xFF0000},
        {"outside the second viewport", false, 1, 1, 0xFF0000},
        {"cleared quarter", true, 5, 5, 0x00FF00},
        {"rest of the second viewport", true, 10, 10, 0x0000FF},
        {"cleared corner", true, 1, 1, 0x00FF00},
        {"outside both clears", true, 3, 3, 0xFF0000},
        {"far corner", true, 14, 14, 0xFF0000},
    };
    for (const Case& c : cases) {
        device->EndScene();
        // The case before left a small viewport set, which would confine both the clear and the
        // red quad.
        device->SetViewport({0, 0, kSide, kSide, 0.0f, 1.0f});
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
        Quad(0xFFFF0000, 0.5f, kSide);
        // The red is still in the framebuffer alone at this point, while the back buffer holds the
        // cleared background. Loading the back buffer under this viewport would wipe out the red,
        // which the probe at (9, 8) would show.
        device->SetViewport({4, 4, 8, 8, 0.0f, 1.0f});
        if (c.clear) {
            // These vertices are in screen coordinates, not relative to the viewport. The quad
            // spans columns 0 to 15 and the viewport cuts it to 4 to 11.
            Quad(0xFF0000FF, 0.5f, kSide);
            device->SetViewport({4, 4, 4, 4, 0.0f, 1.0f});
            // The clear has to reach what this scene already drew, or the blue copied back at its
            // end would cover the green again.
            device->Clear(CLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
            device->SetViewport({0, 0, 2, 2, 0.0f, 1.0f});
            device->Clear(CLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        } else {
            // Columns 0 to 5 cut to the viewport leave 4 and 5, so the probe at column 5 is blue
            // and the one at 9 is not drawn over.
            Quad(0xFF0000FF, 0.5f, 6);
        }
        EXPECT_EQ(Pixel(c.x, c.y), c.want) << c.what;
    }
}

} // namespace

namespace {

// A 1 x 1 texture of one colour.
Texture* Solid(Device* device, uint32_t argb)
{
    // The caller owns the returned reference and has to release it; null means the texture could
    // not be made.
    Texture* t = nullptr;
    if (device->CreateTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t) != D3D_OK)
        return nullptr;
    LockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    std::memcpy(lr.bits, &argb, 4);
    t->UnlockRect(0);
    return t;
}

TEST_F(GlSceneTest, DrawsAfterAPresentOrAReleaseUseWhatIsSetNow)
{
    // Texture colour alone on stage 0.
    device->SetTextureStageState(0, 1, 2);
    // Operation 2 selects the first argument and argument 2 is the texture, so the white vertices
    // do not affect the result.
    device->SetTextureStageState(0, 2, 2);
    Texture* red = Solid(device, 0xFFFF0000);
    ASSERT_NE(red, nullptr);
    device->SetTexture(0, red);
    Quad(0xFFFFFFFF, 0.5f, kSide);
    EXPECT_EQ(Pixel(8, 8), 0xFF0000u);
    // The present draws the screen with a texture of its own.
    ASSERT_EQ(device->Present(), D3D_OK);
    // The texture is not set again. The draw has to bind it anew, since the present left another
    // one bound in the context.
    device->BeginScene();
    Quad(0xFFFFFFFF, 0.5f, kSide);
    EXPECT_EQ(Pixel(8, 8), 0xFF0000u) << "after a present";
    // A texture made after another was released, in the same scene, may get its name.
    device->BeginScene();
    // Covers the left half with red; that texture is then released within the same scene, and the
    // left half must stay red at the end.
    Quad(0xFFFFFFFF, 0.5f, kSide / 2);
    device->SetTexture(0, nullptr);
    red->Release();
    Texture* green = Solid(device, 0xFF00FF00);
    ASSERT_NE(green, nullptr);
    // GL may give a new texture the number of a deleted one. A binding remembered by number alone
    // would then look unchanged and the right half would be drawn with stale state.
    device->SetTexture(0, green);
    const ScreenVertex right[4] = {{7.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                   {15.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                   {7.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                   {15.5f, 15.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, right, sizeof(ScreenVertex)), D3D_OK);
    EXPECT_EQ(Pixel(3, 8), 0xFF0000u) << "drawn before the release";
    EXPECT_EQ(Pixel(12, 8), 0x00FF00u) << "a texture made after the release";
    device->SetTexture(0, nullptr);
    green->Release();

    // Likewise a vertex shader made after another was deleted, with the same constants.
    device->SetTextureStageState(0, 1, 2);
    // Argument 0 is the vertex colour, so the probe sees what the shader wrote to oD0.
    device->SetTextureStageState(0, 2, 0);
    // The fifth row is c4, opaque blue. The second shader swaps x and z and so turns the same
    // constant into red.
    const float rows[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}};
    ASSERT_EQ(device->SetVertexShaderConstant(0, rows, 5), D3D_OK);
    const LitVertex v[4] = {{-1, -1, 0.5f, 0, 0, -1, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 0, 0}, {-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0, 0}};
    const char* const sources[2] = {kConstantShader, R"(
void VertexShader()
{
    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));
    oD0 = c[4].zyxw;
}
)"};
    const uint32_t want[2] = {0x0000FFu, 0xFF0000u};
    // The constants are written once, before the loop. The second program may get the number of
    // the first, but its uniforms start out empty, so the values have to be sent to it again.
    for (int i = 0; i < 2; ++i) {
        device->BeginScene();
        uint32_t shader = 0;
        ASSERT_EQ(device->CreateVertexShader(kShaderInputs, 3, sources[i], &shader), D3D_OK);
        device->SetVertexShader(shader);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
        EXPECT_EQ(Pixel(8, 8), want[i]) << "shader " << i;
        device->SetVertexShader(0);
        EXPECT_EQ(device->DeleteVertexShader(shader), D3D_OK);
    }
}

} // namespace

namespace {

TEST_F(GlSceneTest, StageZeroStatesThatKeepOrChangeTheVertexColour)
{
    // Diffuse 0x80C06010, specular 0x204000, blended by alpha over the background; stage 1 off.
    const double d[3] = {192 / 255.0, 96 / 255.0, 16 / 255.0}, a = 128 / 255.0, bg[3] = {32 / 255.0, 64 / 255.0, 128 / 255.0};
    const double s[3] = {32 / 255.0, 64 / 255.0, 0}, grey = 128 / 255.0;
    struct Case {
        const char* what;
        bool texture; // a 1 x 1 texture of 0x80808080 on stage 0, else none
        uint32_t colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2, specular;
        // The colour and alpha expected from stage 0, before blending.
        double colour[3], alpha;
    };
    // Without a texture the argument counts as opaque white: multiplying by it keeps the vertex
    // colour, its complement (flag 16) gives black, and selecting it gives white with alpha 1. At
    // stage 0 the current colour, argument 1, is the vertex colour.
    const Case cases[] = {
        {"stage off", false, 1, 2, 0, 1, 2, 0, 0, {d[0], d[1], d[2]}, a},
        {"times a missing texture", false, 4, 2, 0, 4, 2, 0, 0, {d[0], d[1], d[2]}, a},
        {"times the current colour", false, 4, 1, 2, 1, 2, 0, 0, {d[0], d[1], d[2]}, a},
        {"times a texture", true, 4, 2, 0, 4, 2, 0, 0, {d[0] * grey, d[1] * grey, d[2] * grey}, a * grey},
        {"times a complemented missing texture", false, 4, 2 | 16, 0, 1, 2, 0, 0, {0, 0, 0}, a},
        {"a missing texture alone", false, 2, 2, 0, 2, 2, 0, 0, {1, 1, 1}, 1},
        {"second argument", false, 3, 2, 0, 3, 2, 0, 0, {d[0], d[1], d[2]}, a},
        {"specular added", false, 1, 2, 0, 1, 2, 0, 1, {d[0] + s[0], d[1] + s[1], d[2] + s[2]}, a},
    };
    Texture* t = Solid(device, 0x80808080);
    ASSERT_NE(t, nullptr);
    // Each case carries the specular colour, so the ones with specular off also show that it is
    // then left out.
    const uint32_t diffuse = 0x80C06010, specular = 0x00204000;
    const ScreenVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, diffuse, specular, 0, 0},
                               {15.5f, -0.5f, 0.5f, 1, diffuse, specular, 1, 0},
                               {-0.5f, 15.5f, 0.5f, 1, diffuse, specular, 0, 1},
                               {15.5f, 15.5f, 0.5f, 1, diffuse, specular, 1, 1}};
    for (const Case& c : cases) {
        device->EndScene();
        device->BeginScene();
        device->Clear(CLEAR_TARGET, kBackground, 1.0f, 0);
        // The back buffer keeps no alpha to probe, so the stage's alpha is made visible as the
        // weight between its colour and the background.
        device->SetRenderState(kAlphaBlend, 1);
        device->SetRenderState(kSrcBlend, 5);
        device->SetRenderState(kDestBlend, 6);
        device->SetRenderState(kSpecular, c.specular);
        device->SetTexture(0, c.texture ? t : nullptr);
        // All six colour and alpha settings are written for each case, so nothing carries over
        // from the one before.
        const uint32_t states[6][2] = {{1, c.colourOp}, {2, c.colourArg1}, {3, c.colourArg2}, {4, c.alphaOp}, {5, c.alphaArg1}, {6, c.alphaArg2}};
        for (const auto& st : states)
            device->SetTextureStageState(0, st[0], st[1]);
        device->SetVertexShader(kScreenFormat);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
        double want[3];
        // For red in the textured case: alpha 0.502 x 0.502 = 0.252, colour 0.753 x 0.502 = 0.378,
        // so 0.252 x 0.378 + 0.748 x 0.125 = 0.189, about level 48.
        for (int i = 0; i < 3; ++i)
            want[i] = c.alpha * c.colour[i] + (1 - c.alpha) * bg[i];
        ExpectNear(Pixel(8, 8), want[0], want[1], want[2], c.what);
    }
    device->SetTexture(0, nullptr);
    t->Release();
}

} // namespace
