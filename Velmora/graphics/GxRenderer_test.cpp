// The renderer's device-independent operations: the texture cache, the quads and the ray test.
#include "Velmora/graphics/GxRendererD3D8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gl/FakeDirect3D.h"

namespace {

using platform::gl::FMT_A8R8G8B8;
using platform::gl::Texture;

// A renderer without a device that records texture loads, destruction and quad drawing.
class RecordingRenderer : public GxRendererD3D8 {
public:
    // Stands in for the file loader: it notes the name as passed and makes a 4 by 4 texture, or
    // answers null when failLoads is set. One entry in loads therefore means one real load
    // attempt.
    GxTextureHandle LoadTextureFile(const char* name, uint32_t) override
    {
        loads.push_back(name);
        return failLoads ? nullptr : Texture::Create(4, 4, 1, FMT_A8R8G8B8);
    }
    GxTextureHandle CreateTexture(const char* name, uint32_t, int32_t sizeIndex) override
    {
        // Joins name and size index, so one string shows that both arrived, as in "scratch/9".
        creates.push_back(std::string(name) + "/" + std::to_string(sizeIndex));
        return Texture::Create(8, 8, 1, FMT_A8R8G8B8);
    }
    // Counts the call and still hands the texture to the base class, so counting does not replace
    // the release.
    void DestroyTexture(GxTextureHandle t) override
    {
        ++destroyed;
        GxRendererD3D8::DestroyTexture(t);
    }
    void PushMatrix() override { calls.push_back("push"); }
    void PopMatrix() override { calls.push_back("pop"); }
    // Whole numbers keep the recorded text exact: 10.0f, 20.0f, 30.0f become "translate 10,20,30".
    void Translate(float x, float y, float z) override { calls.push_back("translate " + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," + std::to_string(int(z))); }
    // Angles go in call order, so angles[0] belongs to the first rotation recorded, whichever axis
    // that was.
    void RotateX(float a) override { angles.push_back(a), calls.push_back("rx"); }
    void RotateY(float a) override { angles.push_back(a), calls.push_back("ry"); }
    void RotateZ(float a) override { angles.push_back(a), calls.push_back("rz"); }
    // Copies both arrays, because the caller may build them on its stack. Each draw replaces the
    // last one, so a test sees only the latest mesh.
    void DrawColoredMesh(const GxColoredVertex* v, int32_t n, const uint16_t* idx, int32_t ni, int32_t, int32_t) override
    {
        vertices.assign(v, v + n);
        indices.assign(idx, idx + ni);
        calls.push_back("mesh");
    }

    bool failLoads = false;
    std::vector<std::string> loads, creates, calls;
    std::vector<float> angles;
    std::vector<GxColoredVertex> vertices;
    std::vector<uint16_t> indices;
    int destroyed = 0;
};

class RendererTest : public testing::Test {
protected:
    // Declared before the renderer, so it is set up first and torn down after the renderer is
    // gone.
    gxtest::ScopedFake none{gxtest::FakeConfig{}, true};
    RecordingRenderer r;
};

TEST_F(RendererTest, CacheSharesNamesWithoutRegardToCaseAndFreesAtZero)
{
    TextureRef* a = r.GetTexture("Hull_Grey", 0);
    TextureRef* b = r.GetTexture("HULL_grey", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a->name, "Hull_Grey");
    EXPECT_NE(a->handle, nullptr);
    EXPECT_EQ(r.loads.size(), 1u);
    // Two gets in different case count as two holders of one entry, so two releases are needed to
    // free it.
    EXPECT_EQ(r.TextureCount("hull_grey"), 2);

    r.ReleaseTexture("hull_GREY");
    EXPECT_EQ(r.destroyed, 0);
    r.ReleaseTexture(a); // by the TextureRef, as by its name
    EXPECT_EQ(r.destroyed, 1);
    EXPECT_EQ(r.CachedTextures(), 0);
    r.ReleaseTexture("hull_grey"); // a third release finds nothing
    EXPECT_EQ(r.destroyed, 1);
    // The cast picks the overload by name, since a bare nullptr would fit the TextureRef overload
    // as well. A null name has to be tolerated.
    r.ReleaseTexture(static_cast<const char*>(nullptr));
}

TEST_F(RendererTest, FailedLoadIsCachedOnceWithANullHandle)
{
    r.failLoads = true;
    TextureRef* a = r.GetTexture("missing", 0x8);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->handle, nullptr);
    TextureRef* b = r.GetTexture("MISSING", 0x8);
    EXPECT_EQ(a, b);
    EXPECT_EQ(r.loads.size(), 1u) << "a failed load is not retried";
    // The failed entry was taken twice, so it also takes two releases before the cache is empty.
    r.ReleaseTexture("missing");
    r.ReleaseTexture("missing");
    EXPECT_EQ(r.CachedTextures(), 0);
}

TEST_F(RendererTest, EmptyTexturesShareTheCacheAndLongNamesAreCut)
{
    TextureRef* e = r.GetEmptyTexture("scratch", 0x104, 9);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(r.creates.size(), 1u);
    EXPECT_EQ(r.creates[0], "scratch/9");
    EXPECT_EQ(r.GetTexture("Scratch", 0), e) << "one cache for loaded and empty textures";
    EXPECT_TRUE(r.loads.empty());

    const std::string longName(100, 'q');
    TextureRef* l = r.GetTexture(longName.c_str(), 0);
    ASSERT_NE(l, nullptr);
    // A kept name holds at most 79 characters, so the 100 letters are cut to 79.
    EXPECT_EQ(std::string(l->name), std::string(79, 'q'));
    EXPECT_EQ(r.GetTexture((std::string(79, 'Q') + "zzz").c_str(), 0), l) << "names agree on their first 79 characters";
    // A null name yields no entry at all, unlike a failed load, which yields one with a null
    // handle.
    EXPECT_EQ(r.GetTexture(nullptr, 0), nullptr);
}

TEST_F(RendererTest, LeftoverTexturesAreDestroyedWithTheRenderer)
{
    Texture* t = nullptr;
    {
        RecordingRenderer local;
        TextureRef* ref = local.GetTexture("left", 0);
        t = ref->handle;
        t->AddRef(); // watch it outlive the renderer's reference
    }
    // The extra reference should be the last one, so releasing it leaves 0. Had the renderer kept
    // its own, this would answer 1.
    EXPECT_EQ(t->Release(), 0u) << "the renderer released its reference";
}

TEST_F(RendererTest, HalfSquareIsTheLowerHalfOfTheSquare)
{
    r.DrawHalfSquare(10, 20, 30, 90, 0, 0, 2, 0xFF00FF00);
    ASSERT_EQ(r.vertices.size(), 4u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const GxColoredVertex& v : r.vertices) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        EXPECT_EQ(v.diffuse, 0xFF00FF00u);
        EXPECT_EQ(v.specular, 0u);
        EXPECT_EQ(v.z, 0.0f);
    }
    EXPECT_EQ(minX, -2.0f);
    EXPECT_EQ(maxX, 2.0f);
    EXPECT_EQ(minY, -2.0f);
    EXPECT_EQ(maxY, 0.0f);
    // Corners 1 and 2 are the shared diagonal of the two triangles.
    EXPECT_EQ(r.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"push", "translate 10,20,30", "ry", "rx", "rz", "mesh", "pop"}));
    EXPECT_NEAR(r.angles[0], -90 * 0.017453292f, 1e-6f) << "yaw turns the other way, in radians";

    // The recorder now holds this quad in place of the half square, so the checks below read its
    // corners only.
    r.DrawQuad(0, 0, 0, 0, 0, 0, -1, 3, -2, 5, 0, 1, 1);
    // Texture corners and the shifted top edge.
    EXPECT_EQ(r.vertices[0].u, 0.0f);
    EXPECT_EQ(r.vertices[0].v, 1.0f);
    EXPECT_EQ(r.vertices[3].x, 4.0f);
    EXPECT_EQ(r.vertices[3].y, 6.0f);
    EXPECT_EQ(r.vertices[3].u, 1.0f);
    EXPECT_EQ(r.vertices[3].v, 0.0f);
}

TEST_F(RendererTest, RayTriangleAcceptsFrontFacesOnly)
{
    // The order of the corners sets the facing: this winding is the front for a ray travelling
    // towards positive z.
    const GxPoint3 v0{0, 0, 0}, v1{0, 1, 0}, v2{1, 0, 0};
    struct Case {
        const char* what;
        GxPoint3 origin, direction;
        uint8_t hit;
        float t;
    };
    // The first ray meets the plane z = 0 after 5 units, at (0.25, 0.25), inside the triangle. The
    // miss lands at (0.9, 0.9), where x + y = 1.8 exceeds 1. A hit behind the origin still counts,
    // with a negative t, so callers that care must check the sign.
    const Case cases[] = {
        {"front face hit", {0.25f, 0.25f, -5}, {0, 0, 1}, 1, 5},
        {"seen from behind", {0.25f, 0.25f, 5}, {0, 0, -1}, 0, 0},
        {"starts past it, points away: negative t", {0.25f, 0.25f, 5}, {0, 0, 1}, 1, -5},
        {"misses outside the edge", {0.9f, 0.9f, -5}, {0, 0, 1}, 0, 0},
        {"edge-on", {-1, 0.25f, 0}, {1, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = 0, u = 0, v = 0;
        EXPECT_EQ(r.IntersectRayTriangle(c.origin, c.direction, v0, v1, v2, &t, &u, &v), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-5f);
        }
    }
    // Three equal corners span no area, so there is nothing to hit; u and v may be null here.
    const GxPoint3 degenerate{0, 0, 0};
    float t = 0;
    EXPECT_EQ(r.IntersectRayTriangle({0, 0, -1}, {0, 0, 1}, degenerate, degenerate, degenerate, &t, nullptr, nullptr), 0);
}

} // namespace
