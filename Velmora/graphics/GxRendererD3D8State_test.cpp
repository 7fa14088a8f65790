// The renderer's state records, what the apply step sends, and the view-volume queries, on a
// scripted device that logs every state it receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/DebugSink.h"
#include "platform/gl/FakeDirect3D.h"

namespace {

using namespace platform::gl;
using namespace gxstate;
using gxtest::FakeConfig;
using gxtest::g_config;
using gxtest::g_log;
using gxtest::ScopedFake;

// Drives a real renderer against a fake Direct3D that logs what it is sent, so the tests can
// compare three things: the renderer's own records, the states that reached the device and the
// draws that came out. The first fixture creates the device, and its tests set state, draw to
// trigger the apply step and read the log. The second adds two textures and covers collected
// batches, model buffers and the size limits of direct draws. The log is shared and already holds
// the device's set-up traffic when a test body starts, so tests that count entries clear it first.
struct StateFixture : ::testing::Test {
    StateFixture() : fake(Config())
    {
        r.BuildModeList(true);
        r.SetViewport(0, 0, 64, 48);
        EXPECT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
    }
    static FakeConfig Config()
    {
        // The scripted set-up is handed to the fake's constructor, so it is in place before the
        // renderer is built.
        FakeConfig c;
        c.scripted = true;
        return c;
    }
    // Leaves the draw lists alone; tests that count draws clear those themselves.
    void ClearLog()
    {
        g_log.renderStates.clear();
        g_log.stageStates.clear();
        g_log.textures.clear();
    }
    // The triangle has no area, as only the state traffic caused by drawing matters here.
    void Draw()
    {
        const GxColoredVertex v[3] = {};
        const uint16_t i[3] = {0, 1, 2};
        r.DrawColoredMesh(v, 3, i, 3, 0, 0);
    }
    // Reads the renderer's top record, not what the device was sent. The type is qualified because
    // this method hides its name.
    uint32_t Field(gxstate::Field f) const { return Get(r.TopRenderState().w, f); }
    // Declared before the renderer so that it is built first and destroyed last; the renderer
    // never outlives the device it talks to.
    ScopedFake fake;
    GxRendererD3D8 r;
};

TEST_F(StateFixture, DepthTestOffKeepsItsFunctionAndOnChoosesLess)
{
    // Starts with function 4, so the off step has something other than SetZTest's own value to
    // preserve.
    r.SetZTestLessEqual(1);
    EXPECT_EQ(Field(kZFunc), 4u);
    EXPECT_EQ(Field(kZEnable), 1u);
    r.SetZTest(0);
    EXPECT_EQ(Field(kZEnable), 0u);
    EXPECT_EQ(Field(kZFunc), 4u);
    r.SetZTest(1);
    EXPECT_EQ(Field(kZFunc), 2u);
    EXPECT_EQ(Field(kZEnable), 1u);
}

TEST_F(StateFixture, BlendModesSetTheirFactorsTestAndReference)
{
    struct Case {
        int mode;
        uint32_t src, dst, blend, specular, test, func, ref;
    };
    // The order of the rows matters, as one renderer runs them all. Mode 0 writes neither function
    // nor reference, so its expected 5 and 0 are what mode 5 left behind; after mode 1 they would
    // be 7 and 207. The row for mode 4 holds with g400 clear.
    const Case cases[] = {
        {1, 2, 1, 0, 1, 1, 7, 207}, {2, 5, 6, 1, 1, 1, 5, 0}, {3, 5, 6, 1, 0, 1, 5, 0}, {4, 5, 6, 1, 1, 1, 5, 0},
        {5, 3, 4, 1, 0, 0, 5, 0},   {0, 2, 1, 0, 1, 0, 5, 0}, // 0 turns the test off and leaves function and reference
    };
    for (const Case& c : cases) {
        r.SetBlendMode(c.mode);
        const uint32_t* w = r.TopRenderState().w;
        EXPECT_EQ(Get(w, kSrcBlend), c.src) << c.mode;
        EXPECT_EQ(Get(w, kDestBlend), c.dst) << c.mode;
        EXPECT_EQ(Get(w, kAlphaBlend), c.blend) << c.mode;
        EXPECT_EQ(Get(w, kSpecular), c.specular) << c.mode;
        EXPECT_EQ(Get(w, kAlphaTest), c.test) << c.mode;
        EXPECT_EQ(Get(w, kAlphaFunc), c.func) << c.mode;
        EXPECT_EQ(w[kAlphaRefWord], c.ref) << c.mode;
        EXPECT_EQ(w[kBlendModeWord], static_cast<uint32_t>(c.mode));
    }
}

TEST_F(StateFixture, UnknownBlendModeOnlyStoresItsNumber)
{
    // Mode 1 gives the record distinctive values such as the reference 207, so a stray write by
    // the unknown mode would show.
    r.SetBlendMode(1);
    const RenderStateRecord before = r.TopRenderState();
    const StageRecord stage1 = r.TopStage(1);
    r.SetBlendMode(9);
    // Words 0 to 7 must be unchanged; the mode number lies outside them and is checked on its own.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.TopRenderState().w[i], before.w[i]) << i;
    EXPECT_EQ(r.TopRenderState().w[kBlendModeWord], 9u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.TopStage(1).w[i], stage1.w[i]);
}

TEST_F(StateFixture, OpaqueBlendEndsTheSecondLayerButNotTheAdditiveBit)
{
    r.SetTextureLayer(1);
    EXPECT_TRUE(r.TopRenderState().w[0] & kTextureLayerBit);
    r.SetBlendMode(0);
    EXPECT_FALSE(r.TopRenderState().w[0] & kTextureLayerBit);
    // One call has to raise both bits, since mode 0 has just cleared the texture layer.
    r.SetAdditiveLayer(1);
    EXPECT_TRUE(r.TopRenderState().w[0] & kAdditiveLayerBit);
    EXPECT_TRUE(r.TopRenderState().w[0] & kTextureLayerBit);
}

TEST_F(StateFixture, BumpModeSetsThreeStagesAndTheRotatingBumpMatrix)
{
    r.accumulatedTime = 10.0; // a = 1 radian
    ClearLog();
    r.SetBlendMode(4);
    EXPECT_EQ(Get(r.TopStage(0).w, kColorArg2), 0u);
    EXPECT_EQ(Get(r.TopStage(1).w, kColorOp), 22u);
    EXPECT_EQ(Get(r.TopStage(2).w, kColorOp), 7u);
    EXPECT_EQ(r.TopStage(2).w[kTexCoordWord], 1u);
    EXPECT_EQ(Get(r.TopStage(2).w, kAddressU), 1u);
    // Each log entry is stage, state, value, with floats stored as bits. Starting from 0 makes the
    // test fail if the matrix was never sent, as about -0.126 is expected.
    float m01 = 0;
    for (const auto& s : g_log.stageStates)
        if (s[0] == 1 && s[1] == TSS_BUMPENVMAT01)
            std::memcpy(&m01, &s[2], 4);
    EXPECT_NEAR(m01, -0.15f * std::sin(1.0f), 1e-6f);
}

TEST_F(StateFixture, FogModesChooseTableOrVertexFogAndPackTheColour)
{
    struct Case {
        int mode;
        uint32_t enable, table, vertex;
    };
    // Mode 0 comes last so that the checks after the loop also show that switching fog off keeps
    // the colour and range.
    const Case cases[] = {{1, 1, 3, 0}, {2, 1, 0, 1}, {3, 1, 0, 2}, {4, 1, 0, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        r.SetFog(c.mode, 1.0f, 0.5f, 0.25f, 10.0f, 20.0f, 0.01f);
        EXPECT_EQ(Field(kFogEnable), c.enable) << c.mode;
        // SetFog returns early for mode 0 and leaves the table and vertex modes of the case
        // before, so they are not compared.
        if (c.mode) {
            EXPECT_EQ(Field(kFogTableMode), c.table) << c.mode;
            EXPECT_EQ(Field(kFogVertexMode), c.vertex) << c.mode;
        }
    }
    // Opaque alpha, then 255, 127 (0.5 * 255 = 127.5, cut) and 63 (0.25 * 255 = 63.75, cut).
    EXPECT_EQ(r.TopRenderState().w[1], 0xFFFF7F3Fu);
    float end = 0;
    std::memcpy(&end, &r.TopRenderState().w[3], 4);
    EXPECT_EQ(end, 20.0f);
}

TEST_F(StateFixture, ASecondIdenticalDrawSendsNothingAndOneChangeSendsOneState)
{
    r.SetBlendMode(2);
    r.SetFog(1, 0, 0, 1, 5, 50, 0);
    // The first draw sends the differences built up so far and brings the shadow level with the
    // record; only then can a second draw be expected to send nothing.
    Draw();
    ClearLog();
    r.BeginScene();
    Draw();
    EXPECT_TRUE(g_log.renderStates.empty());
    EXPECT_TRUE(g_log.stageStates.empty());
    EXPECT_TRUE(g_log.textures.empty());
    // The first draw raised these counters, so a sum of zero also shows that they were reset in
    // between.
    EXPECT_EQ(r.renderStateChanges + r.stageChanges + r.textureChanges, 0);

    r.SetZWrite(0); // the device starts with depth writes on
    // A balanced push and pop must add no traffic: the record that comes back still has depth
    // writes off, and that one change is all the next draw may send.
    r.PushRenderState();
    r.PopRenderState();
    Draw();
    ASSERT_EQ(g_log.renderStates.size(), 1u);
    EXPECT_EQ(g_log.renderStates[0], (std::array<uint32_t, 2>{RS_ZWRITEENABLE, 0}));
    EXPECT_EQ(r.renderStateChanges, 1);
}

// A new device starts from its set-up state, sent to the device whole.
TEST_F(StateFixture, DeviceSetUpStartsFromItsRenderState)
{
    const struct Case {
        gxstate::Field field;
        uint32_t state, value;
    } cases[] = {
        {kCull, RS_CULLMODE, 1},       {kZEnable, RS_ZENABLE, 1}, {kZWrite, RS_ZWRITEENABLE, 1}, {kFill, RS_FILLMODE, 3},
        {kDither, RS_DITHERENABLE, 1}, {kLighting, RS_LIGHTING, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Field(c.field), c.value) << c.state;
        // No case expects 99, so it stands for "never sent". The loop keeps the last value logged,
        // the one the device is left with.
        uint32_t sent = 99;
        for (const auto& s : g_log.renderStates)
            if (s[0] == c.state)
                sent = s[1];
        EXPECT_EQ(sent, c.value) << "sent " << c.state;
    }
}

TEST_F(StateFixture, DeviceSetUpSendsEveryStageWithWrapForTheUnsetAddressModes)
{
    // The set-up's forced apply already ran: look at what it sent for stage 1.
    uint32_t addressU = 99, colourOp = 99, texCoord = 99;
    for (const auto& s : g_log.stageStates)
        if (s[0] == 1) {
            if (s[1] == TSS_ADDRESSU)
                addressU = s[2];
            if (s[1] == TSS_COLOROP)
                colourOp = s[2];
            if (s[1] == TSS_TEXCOORDINDEX)
                texCoord = s[2];
        }
    // The record's address mode is still 0 here and only the apply step turns it into wrap. The
    // other two are stage 1's set-up: operation disabled, coordinate set 1.
    EXPECT_EQ(addressU, 1u);
    EXPECT_EQ(colourOp, 1u);
    EXPECT_EQ(texCoord, 1u);
    // A forced apply marks the bindings unknown, so each stage is bound even though its texture is
    // null.
    EXPECT_EQ(g_log.textures.size(), 4u) << "each stage bound once, to nothing";
}

TEST_F(StateFixture, TexturesBindOncePerChangeAndClampSwitchesStageZero)
{
    // Its handle is null, yet it counts as a new binding because the apply step compares
    // references.
    TextureRef a{"a", nullptr};
    ClearLog();
    r.PushTexture(&a, 0);
    r.SetTextureClamp(1);
    Draw();
    Draw();
    // Two draws but one binding: the second finds the same reference already bound.
    ASSERT_EQ(g_log.textures.size(), 1u);
    EXPECT_EQ(g_log.textures[0].first, 0u);
    EXPECT_EQ(g_log.stageStates.size(), 2u) << "address U and V";
    r.PopTexture(0);
    Draw();
    // Popping uncovers the empty base entry, and unbinding the texture is a change that is sent
    // too.
    EXPECT_EQ(g_log.textures.size(), 2u);
}

TEST_F(StateFixture, PushCopiesTheWholeRecordAndTheStacksStopAtBothEnds)
{
    r.SetBlendMode(1);
    r.PushRenderState();
    // The reference has a word of its own next to the packed fields, so it would be lost if the
    // push copied less than the whole record.
    EXPECT_EQ(r.TopRenderState().w[kAlphaRefWord], 207u);
    EXPECT_EQ(r.TopRenderState().w[kBlendModeWord], 1u);
    r.SetBlendMode(2);
    r.PopRenderState();
    EXPECT_EQ(r.TopRenderState().w[kBlendModeWord], 1u);

    platform::DebugCapture debug;
    // One pop too many: the depth must stay at 0 and the message must name the function.
    r.PopRenderState();
    EXPECT_EQ(r.RenderStateDepth(), 0);
    EXPECT_NE(debug.Text().find("PopRenderState"), std::string::npos);
    // The count has to exceed kTextureStackDepth for the upper end to be reached. The top then
    // rests on the last entry, one below the depth.
    for (int i = 0; i < 150; ++i)
        r.PushRenderState();
    EXPECT_EQ(r.RenderStateDepth(), GxRendererD3D8::kTextureStackDepth - 1);
    // A pop at the base must leave a usable record, which the clamp setter then writes to and
    // reads back.
    r.PopTextureStages();
    r.SetTextureClamp(1);
    EXPECT_EQ(Get(r.TopStage(0).w, kAddressU), 3u);
}

TEST_F(StateFixture, SphereVisibilityAgainstNearFarAndSides)
{
    r.SetPerspective(1.5707964f, 1.0f, 5.0f, 100.0f); // 90 degrees: the sides are x = +-z
    struct Case {
        float x, y, z, radius;
        uint8_t visible;
    };
    // The inflated radius decides the close cases. At z = 101 the near side of the sphere is at
    // 99.98, just inside the far plane at 100. At x = -52 the distance to the left plane is (-52 +
    // 50) * 0.707 = -1.41, within the 5.1 allowed. At y = 70 it is -14.1 to the top plane, so the
    // sphere is out.
    const Case cases[] = {
        {0, 0, 5, 1, 1},        // across the near plane
        {0, 0, 3.99f, 1, 1},    // only its inflated radius reaches the near plane
        {0, 0, 2.9f, 1, 0},     // wholly before it
        {0, 0, 101.0f, 1, 1},   // across the far plane
        {0, 0, 102.03f, 1, 0},  // 1.02 r lies past the far plane
        {-60, 0, 50, 5, 0},     // left of the side plane
        {-52, 0, 50, 5, 1},     // touching it
        {0, 70, 50, 5, 0},      // above
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.IsSphereVisible(c.x, c.y, c.z, c.radius), c.visible) << c.x << " " << c.y << " " << c.z;

    // The world and view tops move the centre first.
    r.SetCameraView(0, 0, -200, 0, 0, 0);
    // From a camera at z = -200 this sphere is 50 ahead. The next is 205 ahead, beyond the far
    // plane at 100, though the same point passed before the camera moved.
    EXPECT_EQ(r.IsSphereVisible(0, 0, -150, 1), 1);
    EXPECT_EQ(r.IsSphereVisible(0, 0, 5, 1), 0);

    // The camera stays at z = -200, so these spheres are 200 deep, inside 1 to 1000, and only the
    // sides decide: 10.5 - 1.02 = 9.48 is within the right edge at 10, while 12 - 1.02 = 10.98 is
    // past it.
    r.SetOrthographic(-10, 10, 10, -10, 1, 1000);
    EXPECT_EQ(r.IsSphereVisible(10.5f, 0, 0, 1), 1);
    EXPECT_EQ(r.IsSphereVisible(12, 0, 0, 1), 0);
}

TEST_F(StateFixture, TransformPointFollowsTheChosenStack)
{
    r.SetPerspective(1.5707964f, 1.0f, 5.0f, 100.0f);
    // Mode 2 selects the projection, which shows the division by depth: x becomes 10 / 100 = 0.1,
    // and a point on the far plane gets z = 1.
    r.MatrixMode(2);
    GxPoint3 out{};
    r.TransformPoint(&out, {10, 0, 100});
    EXPECT_NEAR(out.x, 0.1f, 1e-5f);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);
    r.MatrixMode(0);
    r.Translate(1, 2, 3);
    r.TransformPoint(&out, {10, 0, 100});
    EXPECT_NEAR(out.x, 11.0f, 1e-5f);
    EXPECT_NEAR(out.z, 103.0f, 1e-4f);
    // The translation itself is the input, so undoing it must land on the origin.
    r.InverseTransformPoint(&out, {1, 2, 3});
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, 0.0f, 1e-5f);
}

TEST_F(StateFixture, PickRayRunsThroughTheScreenPointFromTheCamera)
{
    r.SetPerspective(1.5707964f, 64.0f / 48.0f, 5.0f, 100.0f);
    r.SetCameraView(7, 8, 9, 0, 0, 0);
    GxPoint3 origin{}, direction{};
    // The middle of a 64 by 48 viewport gives zero offsets, so the ray is the camera's forward
    // axis and starts at the camera's position.
    r.GetPickRay(32, 24, &origin, &direction);
    EXPECT_NEAR(origin.x, 7, 1e-4f);
    EXPECT_NEAR(origin.z, 9, 1e-4f);
    EXPECT_NEAR(direction.x, 0, 1e-5f);
    EXPECT_NEAR(direction.z, 1, 1e-5f);
    r.GetPickRay(64, 0, &origin, &direction); // top right corner: 45 degrees up, wider across
    EXPECT_NEAR(direction.y, 1.0f, 1e-4f);
    EXPECT_NEAR(direction.x, 64.0f / 48.0f, 1e-4f);
}

} // namespace

namespace {

// Adds two real 1 by 1 textures, so that the log can tell by handle which one was bound. The
// fixture owns them and releases each once; the TextureRefs only borrow the handles.
struct BatchFixture : StateFixture {
    BatchFixture()
    {
        for (int i = 0; i < 2; ++i)
            handles[i] = Texture::Create(1, 1, 1, FMT_A8R8G8B8);
        a = {"A", handles[0]};
        b = {"B", handles[1]};
    }
    ~BatchFixture() override
    {
        for (Texture* t : handles)
            t->Release();
    }
    // One triangle at depth z with the given texture on stage 0.
    void Triangle(TextureRef* t, float z)
    {
        const GxColoredVertex v[3] = {{0, 0, z, 0, 0, 0, 0}, {1, 0, z, 0, 0, 0, 0}, {0, 1, z, 0, 0, 0, 0}};
        const uint16_t i[3] = {0, 1, 2};
        // The texture is popped straight after the draw call. In batch mode the flush comes later,
        // so the right texture appears only if it was noted when the triangle was collected.
        r.PushTexture(t, 0);
        r.DrawColoredMesh(v, 3, i, 3, 0, 0);
        r.PopTexture(0);
    }
    // Lists the bindings in the order they were made; other stages are left out because their
    // traffic does not tell which run is being drawn.
    std::vector<Texture*> BoundOnStage0() const
    {
        std::vector<Texture*> out;
        for (const auto& t : g_log.textures)
            if (t.first == 0)
                out.push_back(t.second);
        return out;
    }
    Texture* handles[2] = {};
    TextureRef a{}, b{};
};

TEST_F(BatchFixture, DirectDrawsBeyondTheSmallBuffersDrawNothing)
{
    // One vertex over the limit. The same array serves the accepted draw of 2,000, so only the
    // count differs between the two.
    std::vector<GxColoredVertex> v(2001, GxColoredVertex{});
    const uint16_t i[3] = {0, 1, 2};
    g_log.draws.clear();
    r.DrawColoredMesh(v.data(), 2001, i, 3, 0, 0);
    EXPECT_TRUE(g_log.draws.empty());
    // A refused draw must not leave a buffer locked, or later draws could not fill it.
    EXPECT_FALSE(r.AnyDrawBufferLocked());
    r.DrawColoredMesh(v.data(), 2000, i, 3, 0, 0);
    ASSERT_EQ(g_log.draws.size(), 1u);
    EXPECT_EQ(g_log.draws[0][2], 2000u);
    EXPECT_FALSE(r.AnyDrawBufferLocked());
    // 3,003 is a multiple of three, so the size is the only reason to refuse it.
    std::vector<uint16_t> many(3003, 0);
    r.DrawColoredMesh(v.data(), 3, many.data(), 3003, 0, 0);
    EXPECT_EQ(g_log.draws.size(), 1u) << "3,003 indices draw nothing";
}

TEST_F(BatchFixture, TextureOrderDrawsOneRunPerTexture)
{
    r.SetBatchMode(3);
    // The textures alternate on purpose: drawn as submitted, this would take three runs.
    Triangle(&b, 10);
    Triangle(&a, 20);
    Triangle(&b, 30);
    ClearLog();
    g_log.draws.clear();
    g_log.drawIndices.clear();
    r.FlushBatches();
    ASSERT_EQ(g_log.draws.size(), 2u);
    // The second number of a logged draw is its triangle count: one for A, then two for B.
    EXPECT_EQ(g_log.draws[0][1], 1u);
    EXPECT_EQ(g_log.draws[1][1], 2u);
    EXPECT_EQ(BoundOnStage0(), (std::vector<Texture*>{handles[0], handles[1]}));
    EXPECT_EQ(g_log.drawIndices[0], (std::vector<uint16_t>{3, 4, 5})) << "A's triangle was the second submitted";
    // The flush has to switch collecting off to draw, or its own draws would be collected again,
    // so the test checks that the bit is back.
    EXPECT_EQ(r.TopRenderState().w[0] & kBatchTextureBit, kBatchTextureBit) << "collection goes on after the flush";
    g_log.draws.clear();
    r.FlushBatches();
    EXPECT_TRUE(g_log.draws.empty()) << "a flush empties the batch";
}

TEST_F(BatchFixture, DepthOrderDrawsFarthestFirstAndEqualNeighboursTogether)
{
    r.SetTextureBatching(1);
    // The depths are out of order and the textures mixed, so neither submission order nor plain
    // grouping by texture gives the expected result.
    Triangle(&a, 10);
    Triangle(&b, 50);
    Triangle(&a, 30);
    Triangle(&a, 40);
    Triangle(&b, 20);
    g_log.draws.clear();
    g_log.drawIndices.clear();
    r.FlushBatches();
    ASSERT_EQ(g_log.draws.size(), 4u); // B at 50, A at 40 and 30 together, B at 20, A at 10
    EXPECT_EQ(g_log.drawIndices[0], (std::vector<uint16_t>{3, 4, 5}));
    // Vertices are numbered by submission, three to a triangle: A at 40 came fourth (9 to 11) and
    // A at 30 third (6 to 8). They share a draw because no other texture lies between them in
    // depth.
    EXPECT_EQ(g_log.drawIndices[1], (std::vector<uint16_t>{9, 10, 11, 6, 7, 8}));
    EXPECT_EQ(g_log.drawIndices[2], (std::vector<uint16_t>{12, 13, 14}));
    EXPECT_EQ(g_log.drawIndices[3], (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(BatchFixture, AFullBatchIsDrawnBeforeItOverflows)
{
    r.SetBatchMode(4);
    std::vector<GxColoredVertex> v(3000, GxColoredVertex{});
    std::vector<uint16_t> i(3000);
    // Each index names its own vertex, so a draw of 3,000 indices really needs 3,000 vertices and
    // can't fit the small buffers in one piece.
    for (size_t k = 0; k < i.size(); ++k)
        i[k] = static_cast<uint16_t>(k);
    g_log.draws.clear();
    // Adds up triangles, not draws, as how a flush is split is free so long as each piece fits.
    auto triangles = [] {
        uint32_t n = 0;
        for (const auto& d : g_log.draws) {
            EXPECT_LE(d[2], 2000u) << "each draw fits the small buffers";
            n += d[1];
        }
        return n;
    };
    for (int n = 0; n < 3; ++n)
        r.DrawColoredMesh(v.data(), 3000, i.data(), 3000, 0, 0);
    // Two meshes make 6,000 vertices and a third would make 9,000. At this point 2 * 1,000
    // triangles are out and the third mesh is still waiting for the flush.
    EXPECT_EQ(triangles(), 2000u) << "the third draw would pass 8,000 vertices: the first two are flushed";
    r.FlushBatches();
    EXPECT_EQ(triangles(), 3000u);
    EXPECT_FALSE(r.AnyDrawBufferLocked());
}

TEST_F(BatchFixture, ModelBuffersDrawTheirRangesAndKindsWithoutAFormatNothing)
{
    GxVertexBuffer* vb = r.CreateVertexBuffer(6, 0);
    GxIndexBuffer* ib = r.CreateIndexBuffer(6);
    ASSERT_TRUE(vb && ib);
    void* v = r.LockVertexBuffer(vb);
    ASSERT_NE(v, nullptr);
    // A second lock gives null until the buffer is unlocked, so two callers can't write to it at
    // once.
    EXPECT_EQ(r.LockVertexBuffer(vb), nullptr) << "locked already";
    r.UnlockVertexBuffer(vb);
    auto* i = static_cast<uint16_t*>(r.LockIndexBuffer(ib));
    ASSERT_NE(i, nullptr);
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    std::memcpy(i, indices, sizeof indices);
    r.UnlockIndexBuffer(ib);

    r.SetBuffers(vb, ib, 0);
    // The caller may let go of its buffers; the ones set stay usable until the next set.
    r.ReleaseVertexBuffer(vb);
    r.ReleaseIndexBuffer(ib);
    g_log.draws.clear();
    g_log.drawIndices.clear();
    r.primitiveCount = 0;
    struct Case {
        const char* what;
        int32_t first, count, start, triangles, kind;
        bool draws;
    };
    // Only the first row is valid: indices 3 to 5 name vertices 3 to 5. The second offers vertices
    // 0 to 2 to those same indices. The third asks for six indices from position 3, ending at 9 in
    // a buffer of 6. The others have valid ranges and fail on the kind alone.
    const Case cases[] = {
        {"second triangle", 3, 3, 3, 1, 0, true},
        {"indices outside the range", 0, 3, 3, 1, 0, false},
        {"past the index buffer", 0, 6, 3, 2, 0, false},
        {"shader kind without its shader", 0, 3, 0, 1, 5, false},
        {"kind without a format", 0, 3, 0, 1, 6, false},
        {"no such kind", 0, 3, 0, 1, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counting from the state before each row keeps one wrong row from upsetting those after
        // it.
        const size_t before = g_log.draws.size();
        r.DrawBufferRange(c.first, c.count, c.start, c.triangles, c.kind);
        EXPECT_EQ(g_log.draws.size(), before + (c.draws ? 1 : 0));
    }
    ASSERT_EQ(g_log.drawIndices.size(), 1u);
    EXPECT_EQ(g_log.drawIndices[0], (std::vector<uint16_t>{3, 4, 5}));
    // Refused ranges must not be counted: only the single triangle drawn is.
    EXPECT_EQ(r.primitiveCount, 1);

    EXPECT_EQ(r.CreateVertexBuffer(0, 0), nullptr);
    EXPECT_EQ(r.CreateVertexBuffer(4, 9), nullptr);
    // This count times the size of a vertex no longer fits 32 bits, so it must be refused and not
    // wrap round to a small buffer.
    EXPECT_EQ(r.CreateVertexBuffer(0x7FFFFFFF, 2), nullptr) << "more bytes than a buffer holds";
    r.ReleaseVertexBuffer(nullptr);
    r.ReleaseIndexBuffer(nullptr);
    EXPECT_EQ(r.LockIndexBuffer(nullptr), nullptr);
}

TEST_F(BatchFixture, CollectedMeshesOfEachLayoutFlushInTheirOwnDraws)
{
    r.SetTextureBatching(1);
    // Three vertex layouts with different sizes: plain, coloured and with two coordinate sets.
    // They cannot share a draw, so one flush has to make three.
    const GxVertex mesh[3] = {{0, 0, 5, 0, 0, -1, 0, 0}, {1, 0, 5, 0, 0, -1, 0, 0}, {0, 1, 5, 0, 0, -1, 0, 0}};
    const GxVertex2UV layered[3] = {{0, 0, 6, 0, 0, -1, 0, 0, 0, 0}, {1, 0, 6, 0, 0, -1, 0, 0, 0, 0}, {0, 1, 6, 0, 0, -1, 0, 0, 0, 0}};
    const uint16_t i[3] = {0, 1, 2};
    g_log.draws.clear();
    r.DrawMesh(mesh, 3, i, 3);
    Triangle(&a, 7);
    r.DrawMesh2UV(layered, 3, i, 3, 0, 0);
    EXPECT_TRUE(g_log.draws.empty()) << "all three are collected";
    r.FlushBatches();
    EXPECT_EQ(g_log.draws.size(), 3u);
    EXPECT_FALSE(r.AnyDrawBufferLocked());
    g_log.draws.clear();
    // The second flush shows that each layout's collection was emptied, not just one of them.
    r.FlushBatches();
    EXPECT_TRUE(g_log.draws.empty());
}

TEST_F(BatchFixture, WithoutBuffersNothingDraws)
{
    // Set before the second renderer makes its device. The fixture's own renderer already has its
    // buffers, so it could not show this case.
    g_config.failBuffers = true;
    GxRendererD3D8 other;
    other.BuildModeList(true);
    other.SetViewport(0, 0, 64, 48);
    ASSERT_EQ(other.CreateDevice(nullptr, nullptr), D3D_OK);
    EXPECT_EQ(other.CreateVertexBuffer(4, 0), nullptr);
    EXPECT_EQ(other.CreateIndexBuffer(4), nullptr);
    g_log.draws.clear();
    const GxColoredVertex v[3] = {};
    const uint16_t i[3] = {0, 1, 2};
    other.DrawColoredMesh(v, 3, i, 3, 0, 0);
    other.DrawColoredPoints(v, 3, i, 3, 0);
    // Repeats the draw in collecting mode, so the flush also has to cope with having no buffers.
    other.SetTextureBatching(1);
    other.DrawColoredMesh(v, 3, i, 3, 0, 0);
    other.FlushBatches();
    EXPECT_TRUE(g_log.draws.empty());
}

} // namespace
