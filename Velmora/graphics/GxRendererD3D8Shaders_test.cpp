// The vertex shaders of kinds 4 and 5: which files make which kind, and the constant registers and
// matrices they are given, on a scripted device that keeps what it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Velmora/graphics/GxArchive.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/graphics/J3dModel.h"
#include "platform/FileIO.h"
#include "platform/gl/FakeDirect3D.h"

namespace {

using namespace platform::gl;
using namespace gxstate;
using gxtest::FakeConfig;
using gxtest::g_log;
using gxtest::ScopedFake;

// A quarter turn in radians as a rounded float, so results that should be exactly 0 or 1 come out
// slightly off and are compared with a tolerance.
constexpr float kHalfPi = 1.5707963f;

FakeConfig Scripted()
{
    FakeConfig c;
    c.scripted = true;
    return c;
}

// Tests write shader files into a temporary folder, call the renderer, then read back from g_log
// what the device was given. The fake is declared before the renderer, so it is in place when the
// renderer is built and still there when the renderer is destroyed.
struct ShaderFixture : ::testing::Test {
    ShaderFixture() : fake(Scripted())
    {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array; folder
        // takes its own copy of the result before the array goes out of scope.
        char pattern[] = "/tmp/velmora-vsh-XXXXXX";
        folder = mkdtemp(pattern);
        r.BuildModeList(true);
        r.SetViewport(0, 0, 64, 48);
        EXPECT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
        // Set once the device exists; the tests then write their files and call
        // CreateVertexShaders themselves.
        r.textureFolder = folder;
    }
    ~ShaderFixture() override { std::filesystem::remove_all(folder); }
    // A name may hold a subfolder, which must already exist. The assertion leaves just this
    // helper: a failed write is recorded and the calling test runs on.
    void Write(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + "/" + name, text.data(), text.size()));
    }
    // Register n as four floats.
    std::array<float, 4> C(uint32_t n) const { return {g_log.constants[n * 4], g_log.constants[n * 4 + 1], g_log.constants[n * 4 + 2], g_log.constants[n * 4 + 3]}; }
    // A point (w 1) through four consecutive registers, one dot product each.
    std::array<float, 4> Through(uint32_t first, float x, float y, float z) const
    {
        std::array<float, 4> out{};
        for (uint32_t i = 0; i < 4; ++i) {
            const auto c = C(first + i);
            // Register first + i yields component i, because SetShaderMatrices uploads its
            // position matrices transposed. The fourth value is added unmultiplied, as the point's
            // w is 1.
            out[i] = x * c[0] + y * c[1] + z * c[2] + c[3];
        }
        return out;
    }
    static void ExpectRegister(const std::array<float, 4>& got, float x, float y, float z, float w, const char* what)
    {
        const float want[4] = {x, y, z, w};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[static_cast<size_t>(i)], want[i], 1e-4f) << what << " component " << i;
    }
    ScopedFake fake;
    GxRendererD3D8 r;
    std::string folder;
};

TEST_F(ShaderFixture, EachShaderFileMakesItsKindAndAFailureStopsTheRest)
{
    const std::string good = "void VertexShader() {}\n", bad = "#error broken\n";
    struct Case {
        const char* what;
        const char* caustic; // null: no file
        const char* simple;
        bool kind4, kind5;
    };
    // A missing file and a failing one differ: CreateVertexShaders skips a missing file and goes
    // on, but returns at the first failure. So "no caustic file" still makes kind 5, while
    // "caustic fails" makes neither, though the simple file is good.
    const Case cases[] = {
        {"both", good.c_str(), good.c_str(), true, true},
        {"no caustic file", nullptr, good.c_str(), false, true},
        {"no simple file", good.c_str(), nullptr, true, false},
        {"neither", nullptr, nullptr, false, false},
        {"caustic fails", bad.c_str(), good.c_str(), false, false},
        {"simple fails", good.c_str(), bad.c_str(), true, false},
    };
    for (const Case& c : cases) {
        // Both files go first, so a null entry really means no file and nothing is left from the
        // round before; removing an absent file is no error.
        std::filesystem::remove(folder + "/CausticShader.vsh");
        std::filesystem::remove(folder + "/SimpleVS2.vsh");
        if (c.caustic)
            Write("CausticShader.vsh", c.caustic);
        if (c.simple)
            Write("SimpleVS2.vsh", c.simple);
        g_log.deletedShaders.clear();
        // Kept now because CreateVertexShaders begins by releasing both shaders, which sets their
        // handles to 0.
        const uint32_t before4 = r.VertexShaderOfKind(4), before5 = r.VertexShaderOfKind(5);
        r.CreateVertexShaders();
        EXPECT_EQ(r.VertexShaderOfKind(4) != 0, c.kind4) << c.what;
        EXPECT_EQ(r.VertexShaderOfKind(5) != 0, c.kind5) << c.what;
        for (int kind = 4; kind <= 5; ++kind) {
            if (r.VertexShaderOfKind(kind)) {
                EXPECT_TRUE(IsShaderHandle(r.VertexShaderOfKind(kind))) << c.what;
            }
        }
        // The shaders of the set-up before are deleted first.
        for (uint32_t before : {before4, before5}) {
            // A kind that got no shader in the round before has handle 0, and no deletion is
            // expected for it.
            if (before) {
                EXPECT_NE(std::find(g_log.deletedShaders.begin(), g_log.deletedShaders.end(), before), g_log.deletedShaders.end()) << c.what;
            }
        }
    }
    // Kinds outside 4 and 5 answer 0 instead of indexing the two-entry handle array with kind - 4.
    EXPECT_EQ(r.VertexShaderOfKind(0), 0u);
    EXPECT_EQ(r.VertexShaderOfKind(6), 0u);
    Write("CausticShader.vsh", good);
    r.CreateVertexShaders();
    const uint32_t simple = r.VertexShaderOfKind(5);
    r.ReleaseVertexShader(4);
    EXPECT_EQ(r.VertexShaderOfKind(4), 0u);
    EXPECT_EQ(r.VertexShaderOfKind(5), simple) << "one kind goes alone";
    r.ReleaseVertexShaders();
    EXPECT_EQ(r.VertexShaderOfKind(4), 0u);
    EXPECT_EQ(r.VertexShaderOfKind(5), 0u);
}

TEST_F(ShaderFixture, AKindWithoutItsShaderDrawsNothing)
{
    // With no caustic file, kind 4 is left with handle 0 while kind 5 gets a shader. Kind 0 needs
    // neither.
    Write("SimpleVS2.vsh", "void VertexShader() {}\n");
    r.CreateVertexShaders();
    GxVertexBuffer* vb = r.CreateVertexBuffer(3, 0);
    GxIndexBuffer* ib = r.CreateIndexBuffer(3);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    const uint16_t indices[3] = {0, 1, 2};
    std::memcpy(r.LockIndexBuffer(ib), indices, sizeof indices);
    r.UnlockIndexBuffer(ib);
    struct Case {
        int32_t kind;
        bool draws;
    };
    const Case cases[] = {{4, false}, {5, true}, {0, true}};
    r.BeginScene();
    for (const Case& c : cases) {
        // Emptied for each case, so the count below is of this one DrawBuffers call.
        g_log.draws.clear();
        g_log.drawShaders.clear();
        r.DrawBuffers(vb, ib, 3, 1, c.kind);
        // An assertion that ends the test, since drawShaders[0] is read next and must exist.
        ASSERT_EQ(g_log.draws.size(), c.draws ? 1u : 0u) << "kind " << c.kind;
        if (c.kind == 5) {
            EXPECT_EQ(g_log.drawShaders[0], r.VertexShaderOfKind(5));
        }
    }
    r.EndScene();
    r.ReleaseVertexBuffer(vb);
    r.ReleaseIndexBuffer(ib);
}

// The model image that ModelLoader hands out; it is global because a plain function can carry no
// state of its own.
std::vector<uint8_t> g_model;

// Ignores the file name and copies g_model out; an empty g_model counts as a failed load.
bool ModelLoader(const char*, std::vector<uint8_t>& image)
{
    image = g_model;
    return !image.empty();
}

TEST_F(ShaderFixture, LayerPassDrawsEveryNodeAtKindFiveThenOpaqueNodesAtKindFour)
{
    // Two square nodes of two triangles each: an opaque hull and a half-transparent window,
    // sharing one vertex buffer, so each draw names its node's range of it.
    J3dData d;
    for (int node = 0; node < 2; ++node) {
        J3dNode n{};
        std::snprintf(n.name, sizeof n.name, "%s", node ? "Window" : "Hull");
        // The hull links to node 1 as its sibling and the window ends the chain with -1.
        n.nextSibling = node ? -1 : 1;
        n.link2 = n.link3 = n.firstChild = -1;
        // The ranges follow on from each other: node 1 starts at vertex 4 and triangle 2.
        n.firstVertex = node * 4, n.vertexCount = 4, n.firstTriangle = node * 2, n.triangleCount = 2;
        n.material = node, n.drawFlag = 1, n.index = node;
        d.nodes.push_back(n);
        for (int k = 0; k < 4; ++k)
            d.vertices.push_back({static_cast<float>(k & 1), static_cast<float>(k >> 1), static_cast<float>(node), 0, 0, -1, 0, 0});
        // Indices count from the start of the shared vertex buffer, not from the node's first
        // vertex: the window's are 4, 5, 6, 6, 5, 7.
        for (int i : {0, 1, 2, 2, 1, 3})
            d.indices.push_back(static_cast<uint16_t>(node * 4 + i));
        d.triangleTextures.insert(d.triangleTextures.end(), 2, -1);
        J3dMaterial m{};
        for (int c = 0; c < 4; ++c)
            m.ambient[c] = m.diffuse[c] = 1;
        // The one value in which the two materials differ: 1 for the hull, 0.5 for the window.
        m.ambient[3] = node ? 0.5f : 1.0f;
        d.materials.push_back(m);
    }
    g_model = WriteJ3d(d);
    // Must be set before the model is built, as "two.j3d" exists nowhere but in g_model.
    SetModelLoader(ModelLoader);
    Write("CausticShader.vsh", "void VertexShader() {}\n");
    Write("SimpleVS2.vsh", "void VertexShader() {}\n");
    r.CreateVertexShaders();
    {
        // The inner block destroys the model before the loader is taken away and while the
        // renderer still lives.
        J3dModel model("two.j3d", &r);
        ASSERT_TRUE(model.loaded) << model.error;
        TextureRef* layer = r.GetEmptyTexture("layer", 0x5, 3);
        r.BeginScene();
        g_log.drawIndices.clear();
        g_log.drawShaders.clear();
        model.Draw(false, false, true, true, layer);
        r.EndScene();
        const std::vector<uint16_t> hull = {0, 1, 2, 2, 1, 3}, window = {4, 5, 6, 6, 5, 7};
        ASSERT_EQ(g_log.drawIndices.size(), 3u);
        EXPECT_EQ(g_log.drawIndices[0], hull);
        EXPECT_EQ(g_log.drawIndices[1], window);
        EXPECT_EQ(g_log.drawIndices[2], hull) << "the layer keeps to opaque nodes";
        // In step with drawIndices: the first pass draws hull and window with kind 5, then the
        // layer draws the hull again with kind 4.
        const std::vector<uint32_t> shaders = {r.VertexShaderOfKind(5), r.VertexShaderOfKind(5), r.VertexShaderOfKind(4)};
        EXPECT_EQ(g_log.drawShaders, shaders);
        EXPECT_EQ(r.TopTexture(0), nullptr) << "the layer texture is popped";
        r.ReleaseTexture(layer);
    }
    SetModelLoader(nullptr);
}

TEST_F(ShaderFixture, ShaderFilesAreTheBareNamesOfTheTextureFolder)
{
    Write("SimpleVS2.vsh", "void VertexShader() { oD0 = c[11]; }\n");
    // One entry is expected afterwards: the absent caustic file is skipped before the device is
    // asked for anything, and the simple source arrives unchanged.
    g_log.shaders.clear();
    r.CreateVertexShaders();
    ASSERT_EQ(g_log.shaders.size(), 1u);
    EXPECT_EQ(g_log.shaders[0], "void VertexShader() { oD0 = c[11]; }\n");
}

TEST_F(ShaderFixture, FromTheArchivesTheShadersAreMembersOfThe3dArchive)
{
    // The graphics folder's "3d" archive holds the caustic shader; the loose folder has the other.
    ASSERT_TRUE(std::filesystem::create_directories(folder + "/graphics/3d"));
    // 23 is the length of the text without its closing zero.
    ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + "/graphics/3d/CausticShader.vsh", "void VertexShader() {}\n", 23));
    Write("SimpleVS2.vsh", "void VertexShader() {}\n");
    Write("graphics/probe.txt", "x");
    FolderArchiveReader archive;
    archive.SetArchiveDirectory(folder.c_str());
    // The shader read has to look in "3d" instead. Reading probe.txt by its bare name afterwards
    // works only if this selection is back in force.
    ASSERT_TRUE(archive.SelectArchive("graphics"));
    r.archive = &archive;
    r.folderName = folder + "/graphics";
    r.readFromArchive = 1;
    r.CreateVertexShaders();
    EXPECT_NE(r.VertexShaderOfKind(4), 0u);
    EXPECT_EQ(r.VertexShaderOfKind(5), 0u) << "the loose file is not read";
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(archive.ReadArchiveMember("probe.txt", bytes)) << "the reader's folder and archive are given back";
    // The same renderer now reads the loose folder, which holds just the simple file, so the two
    // kinds change places.
    r.readFromArchive = 0;
    r.CreateVertexShaders();
    EXPECT_EQ(r.VertexShaderOfKind(4), 0u);
    EXPECT_NE(r.VertexShaderOfKind(5), 0u);
}

TEST_F(ShaderFixture, ConstantsFollowLightZeroTheViewAndTheWorldScale)
{
    // The camera pitched a quarter turn: world up is the view's +z.
    r.SetCameraView(0, 0, 0, 0, kHalfPi, 0);
    GxLight light{};
    light.type = 3;
    light.diffuse[1] = 0.8f;
    // Normalised to (0, -1, 0), turned by the view to (0, 0, -1) and negated, this gives the (0,
    // 0, 1) expected in register 8. Without the normalising, z would be 2.
    light.direction[1] = -2; // not unit length
    // Must come before SetShaderConstants, which reads light 0 back from the device.
    r.SetLight(0, &light);
    // Halves the fade distance: 400 / 2 = 200, and the factor becomes 1 / (200 - 1).
    r.worldScale = 2;
    r.SetShaderConstants(5);
    ExpectRegister(C(7), 20, 20, 20, 20, "highlight power");
    ExpectRegister(C(8), 0, 0, 1, 1, "towards the light");
    ExpectRegister(C(9), 0, 0, -1, 0, "towards the viewer");
    ExpectRegister(C(13), 1, 200, 1 / 199.0f, 255, "fog over the scaled distance");
    ExpectRegister(C(18), 0, 0, -1, 1, "downwards");
    ExpectRegister(C(20), 0.32f, 0.32f, 0.5f, 1, "tint facing down");
    ExpectRegister(C(21), 0.15f, 0.15f, 0.25f, 1, "tint facing up");
    r.worldScale = 1;
    r.SetShaderConstants(4);
    ExpectRegister(C(1), 1, 1, 1, 1, "one");
    ExpectRegister(C(24), 0, 0, 1, 1, "upwards");
    ExpectRegister(C(25), 0.8f - 1.4f, 0.8f - 1.35f, 0.8f - 1.3f, 0, "light 0's green");
    ExpectRegister(C(26), 1, 400, 1 / 399.0f, 255, "fade");
    ExpectRegister(C(28), 0.025f, 0.025f, 0.025f, 0.025f, "texture repeats");
    ExpectRegister(C(29), 100, 0.01f, 1, 0, "depth fade");
}

TEST_F(ShaderFixture, MatricesTakePointsAndNormalsWhereTheStacksPutThem)
{
    // World: scale 2, a quarter turn about y, then (1, 2, 3); the camera stands at x = 5.
    r.SetCameraView(5, 0, 0, 0, 0, 0);
    const uint32_t blendMode = r.TopRenderState().w[8];
    r.MatrixMode(0);
    // The call made last acts on a point first. (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0,
    // -2) and moved to (1, 2, 1); the camera at x = 5 then makes it (-4, 2, 1).
    r.Translate(1, 2, 3);
    r.RotateY(kHalfPi);
    r.Scale(2, 2, 2);
    // Kind 5 goes first because kind 4 sets blend mode 2 and the depth test, which would spoil the
    // check that the blend mode is unchanged.
    r.SetShaderMatrices(5);
    // No perspective set: the projection is the identity, so clip space is view space.
    ExpectRegister(Through(0, 1, 0, 0), -4, 2, 1, 1, "kind 5 position");
    ExpectRegister(Through(14, 1, 0, 0), -4, 2, 1, 1, "kind 5 view position");
    // Normals go through the inverse's rows: the turn without the scale's stretch.
    const auto n = std::array<float, 3>{C(4)[0], C(5)[0], C(6)[0]};
    EXPECT_NEAR(n[0], 0, 1e-5f);
    EXPECT_NEAR(n[1], 0, 1e-5f);
    // The x axis turns to -z, and the inverse of a scale by 2 halves it: -0.5, where the matrix
    // itself would give -2.
    EXPECT_NEAR(n[2], -0.5f, 1e-5f);
    EXPECT_EQ(r.TopRenderState().w[8], blendMode) << "kind 5 leaves the blend mode";

    r.SetShaderMatrices(4);
    ExpectRegister(Through(3, 1, 0, 0), -4, 2, 1, 1, "kind 4 position");
    ExpectRegister(Through(10, 1, 0, 0), -4, 2, 1, 1, "kind 4 view position");
    // The world matrix alone, so x stays 1 without the camera's 5 taken off.
    ExpectRegister(Through(18, 1, 0, 0), 1, 2, 1, 1, "kind 4 world position");
    // Kind 4 keeps the inverse's three rows in registers 7 to 9, so this matches register 6 of
    // kind 5.
    EXPECT_NEAR(C(9)[0], -0.5f, 1e-5f);
    const uint32_t* w = r.TopRenderState().w;
    EXPECT_EQ(w[8], 2u) << "blend mode";
    // 4 is Direct3D's less-or-equal comparison.
    EXPECT_EQ(Get(w, kZFunc), 4u);
    EXPECT_EQ(Get(w, kZEnable), 1u);
    EXPECT_EQ(Get(w, kSpecular), 0u);
}

} // namespace
