// The model library on models built here: the parse and its refusals, the cache, the node-tree
// draw on a scripted device, rays and box overlaps.
#include "Velmora/graphics/J3dModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "Velmora/graphics/GxArchive.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/DebugSink.h"
#include "platform/FileIO.h"
#include "platform/gl/FakeDirect3D.h"

namespace {

using namespace platform::gl;
using gxtest::g_log;

// A model under construction: boxes of two triangles a face would be too many here, so each
// node is one square (two triangles, both windings so rays hit from either side).
struct Builder {
    J3dData d;
    // Appends a square in the node's own XY plane and returns its index. The links stay -1, so
    // callers join nodes afterwards through d.nodes and that index; a reference kept from an
    // earlier call could dangle once the vector grows.
    int32_t Node(const char* name, float x, float y, float z, float half, int32_t material = -1, int8_t texture = -1)
    {
        J3dNode n{};
        // The zeroed node and the one byte held back leave a terminator after even the longest
        // name.
        std::strncpy(n.name, name, sizeof n.name - 1);
        n.offset[0] = x, n.offset[1] = y, n.offset[2] = z;
        n.nextSibling = n.link2 = n.link3 = n.firstChild = -1;
        // Both range starts are taken from the store sizes before this node's data is pushed. The
        // second node built therefore starts at vertex 4 and triangle 4.
        n.firstVertex = static_cast<int32_t>(d.vertices.size());
        n.vertexCount = 4;
        n.firstTriangle = static_cast<int32_t>(d.indices.size() / 3);
        n.triangleCount = 4;
        n.textureRuns = texture >= 0 ? 1 : 0;
        n.material = material;
        n.drawFlag = 1;
        n.index = static_cast<int32_t>(d.nodes.size());
        for (int k = 0; k < 4; ++k)
            d.vertices.push_back({(k & 1) ? half : -half, (k & 2) ? half : -half, 0, 0, 0, -1, 0, 0});
        // Indices in J3dData count over the whole model, so the node's first vertex is added to
        // each corner. Corner 3 of the second node becomes 4 + 3 = 7, and WriteJ3d turns it back
        // into a node-relative number.
        const uint16_t f = static_cast<uint16_t>(n.firstVertex);
        // Corners 0 to 3 run left-bottom, right-bottom, left-top, right-top. The first two
        // triangles share the diagonal from 1 to 2, and the last two repeat them with the winding
        // reversed.
        for (uint16_t i : {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1})
            d.indices.push_back(static_cast<uint16_t>(f + i));
        for (int k = 0; k < 4; ++k)
            d.triangleTextures.push_back(texture);
        d.nodes.push_back(n);
        return n.index;
    }
    int32_t Material(float alpha)
    {
        J3dMaterial m{};
        for (int c = 0; c < 4; ++c)
            m.ambient[c] = m.diffuse[c] = 1;
        // The opacity goes into the ambient colour's fourth component, while diffuse keeps 1. This
        // is the value that makes a node translucent in the two-pass test.
        m.ambient[3] = alpha;
        m.specular[3] = 1;
        d.materials.push_back(m);
        return static_cast<int32_t>(d.materials.size() - 1);
    }
    std::vector<uint8_t> Bytes() const { return WriteJ3d(d); }
};

std::map<std::string, std::vector<uint8_t>> g_files;

// Matches the name exactly, letter case included, so a test that asks for two spellings has to
// register both. An unregistered name fails the load.
bool MemoryLoader(const char* name, std::vector<uint8_t>& image)
{
    for (const auto& [k, v] : g_files)
        if (k == name) {
            image = v;
            return true;
        }
    return false;
}

struct ModelFixture : ::testing::Test {
    ModelFixture() : fake(Config())
    {
        r.BuildModeList(true);
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not permit.
        EXPECT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
        SetModelLoader(MemoryLoader);
        // The map is global and would otherwise carry one test's models into the next.
        g_files.clear();
    }
    // The loader is global too, so whatever a test installed is withdrawn here and does not
    // outlast the fixture.
    ~ModelFixture() override { SetModelLoader(nullptr); }
    static gxtest::FakeConfig Config()
    {
        gxtest::FakeConfig c;
        c.scripted = true;
        return c;
    }
    // Declared before the renderer so that the fake device interface is in place when the renderer
    // is built and is still there while it is destroyed.
    gxtest::ScopedFake fake;
    GxRendererD3D8 r;
};

// Hull with a "Grp" child that holds a "Propeller"; a mast beside the hull.
Builder Submarine()
{
    Builder b;
    const int32_t hull = b.Node("Hull", 0, 0, 0, 4);
    const int32_t grp = b.Node("PropGrp", 0, 0, -5, 1);
    const int32_t prop = b.Node("Propeller", 0, 0, -1, 0.5f);
    const int32_t mast = b.Node("Mast", 0, 3, 0, 0.25f);
    b.d.nodes[hull].firstChild = grp;
    b.d.nodes[grp].firstChild = prop;
    // Siblings share a parent, so the mast hangs from the hull and its height of 3 counts from
    // there. The propeller adds its group's offset to its own and ends at z -5 - 1 = -6.
    b.d.nodes[grp].nextSibling = mast;
    return b;
}

TEST(J3dParse, GeneratorOutputReadsBackExactly)
{
    Builder b = Submarine();
    b.d.textureNames = {"hull", "prop"};
    b.Material(0.5f);
    const std::vector<uint8_t> bytes = b.Bytes();
    J3dData d;
    std::string error;
    ASSERT_TRUE(ParseJ3d(bytes.data(), bytes.size(), d, error)) << error;
    EXPECT_EQ(d.indices, b.d.indices);
    EXPECT_EQ(d.textureNames, b.d.textureNames);
    ASSERT_EQ(d.nodes.size(), 4u);
    EXPECT_STREQ(d.nodes[2].name, "Propeller");
    EXPECT_EQ(d.nodes[1].nextSibling, 3);
    EXPECT_EQ(d.nodes[0].offset[0], 0.0f);
    EXPECT_EQ(d.materials[0].ambient[3], 0.5f);
    // Writing the parsed records again and comparing bytes covers the fields not compared one by
    // one above.
    EXPECT_EQ(WriteJ3d(d), bytes);
}

TEST(J3dParse, RefusesWhatDoesNotFitTheFile)
{
    struct Case {
        const char* what;
        // A case either spoils the records before they are written or cuts the bytes afterwards;
        // the second way reaches counts and sizes that the writer works out for itself.
        std::function<void(Builder&)> spoil;
        std::function<void(std::vector<uint8_t>&)> cut;
        const char* message;
    };
    // Numbers in the image are little-endian. Setting byte 19 to 0x80 turns on the sign bit of the
    // count at offset 16, and the bytes 0, 0, 1 make the first count 65536, one over the limit.
    // Node 3 is the last node, so with vertices 12 to 15 a count of 5 runs one past the 16 in the
    // file. Squaring 3e38 overflows a float although the value itself is finite, so a finiteness
    // check alone would let it through.
    const Case cases[] = {
        {"truncated", nullptr, [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }, "shorter"},
        {"negative count", nullptr, [](std::vector<uint8_t>& f) { f[19] = 0x80; }, "negative"},
        {"too many vertices", nullptr, [](std::vector<uint8_t>& f) { f[0] = 0, f[1] = 0, f[2] = 1; }, "65535"},
        {"triangles past the end", [](Builder& b) { b.d.nodes[3].triangleCount = 5; }, nullptr, "triangles"},
        {"vertices past the end", [](Builder& b) { b.d.nodes[3].vertexCount = 5; }, nullptr, "vertices"},
        {"index past the node", [](Builder& b) { b.d.nodes[0].vertexCount = 2; }, nullptr, "names vertex"},
        {"unterminated name", [](Builder& b) { std::memset(b.d.nodes[1].name, 'x', 32); }, nullptr, "terminated"},
        {"infinite vertex", [](Builder& b) { b.d.vertices[5].y = INFINITY; }, nullptr, "vertex 5 is not a finite point"},
        {"NaN vertex", [](Builder& b) { b.d.vertices[0].x = NAN; }, nullptr, "vertex 0 is not a finite point"},
        {"NaN normal", [](Builder& b) { b.d.vertices[2].nz = NAN; }, nullptr, "vertex 2 is not a finite point"},
        {"vertex whose square overflows", [](Builder& b) { b.d.vertices[7].z = 3e38f; }, nullptr, "within 100 km"},
        {"huge node offset", [](Builder& b) { b.d.nodes[2].offset[1] = -2e19f; }, nullptr, "node 2: offset or turn"},
        {"infinite node turn", [](Builder& b) { b.d.nodes[1].rotationX = -INFINITY; }, nullptr, "node 1: offset or turn"},
    };
    for (const Case& c : cases) {
        Builder b = Submarine();
        b.d.textureNames = {"a", "b"};
        b.Material(1);
        if (c.spoil)
            c.spoil(b);
        std::vector<uint8_t> bytes = b.Bytes();
        if (c.what == std::string("unterminated name")) // the writer terminates names: spoil the bytes
            for (size_t i = 0; i + 8 < bytes.size(); ++i)
                if (std::memcmp(&bytes[i], "xxxxxxxx", 8) == 0) {
                    // The first run of x's is the start of the name field, so filling 32 bytes
                    // from there overwrites the terminator the writer put at its end.
                    std::memset(&bytes[i], 'x', 32);
                    break;
                }
        if (c.cut)
            c.cut(bytes);
        J3dData d;
        std::string error;
        EXPECT_FALSE(ParseJ3d(bytes.data(), bytes.size(), d, error)) << c.what;
        // Checking the message as well makes sure the file was refused for the flaw planted in it
        // and not for some other reason.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// A flaw the model can be drawn around loses only the flawed part, with a debug line, so a
// ship or mast still shows.
TEST(J3dParse, ToleratesFlawsItCanDrawAround)
{
    struct Case {
        const char* what;
        std::function<void(Builder&)> spoil;
        std::function<bool(const J3dData&)> repaired;
        const char* message;
    };
    // Valid numbers here are nodes 0 to 3, textures 0 and 1, and material 0; a bad one becomes -1,
    // meaning none. In the sibling loop 1 leads to 3 and 3 back to 1. Only the link that closes
    // the loop is cut, so node 1 still reaches the mast.
    const Case cases[] = {
        {"link past the nodes", [](Builder& b) { b.d.nodes[0].firstChild = 9; }, [](const J3dData& d) { return d.nodes[0].firstChild == -1; }, "link"},
        {"spare link past the nodes", [](Builder& b) { b.d.nodes[1].link3 = -7; }, [](const J3dData& d) { return d.nodes[1].link3 == -1; }, "link"},
        {"own child", [](Builder& b) { b.d.nodes[2].firstChild = 2; }, [](const J3dData& d) { return d.nodes[2].firstChild == -1; }, "not a tree"},
        {"looping siblings", [](Builder& b) { b.d.nodes[3].nextSibling = 1; }, [](const J3dData& d) { return d.nodes[3].nextSibling == -1; }, "not a tree"},
        {"texture number", [](Builder& b) { b.d.triangleTextures[0] = 2; }, [](const J3dData& d) { return d.triangleTextures[0] == -1; }, "texture"},
        {"material", [](Builder& b) { b.d.nodes[1].material = 3; }, [](const J3dData& d) { return d.nodes[1].material == -1; }, "material"},
    };
    for (const Case& c : cases) {
        Builder b = Submarine();
        b.d.textureNames = {"a", "b"};
        b.Material(1);
        c.spoil(b);
        const std::vector<uint8_t> bytes = b.Bytes();
        J3dData d;
        std::string error;
        // The capture has to exist before the parse, since the debug lines are written while it
        // runs.
        platform::DebugCapture debug;
        ASSERT_TRUE(ParseJ3d(bytes.data(), bytes.size(), d, error)) << c.what << ": " << error;
        EXPECT_TRUE(c.repaired(d)) << c.what;
        EXPECT_NE(debug.Text().find(c.message), std::string::npos) << c.what << ": " << debug.Text();
        // The untouched nodes keep their links.
        EXPECT_EQ(d.nodes.size(), b.d.nodes.size()) << c.what;
    }
}

TEST_F(ModelFixture, OneModelPerNameWhateverTheCaseAndTheLastReleaseDestroysIt)
{
    Builder b = Submarine();
    b.d.textureNames = {"hull"};
    g_files["sub.j3d"] = b.Bytes();
    g_files["SUB.J3D"] = b.Bytes();
    J3dModel* m = GetModel("sub.j3d", &r);
    ASSERT_NE(m, nullptr);
    // The second request adds a user to the same model, so two releases are needed before it goes.
    // The texture count stays at 1 because the file's textures were loaded only once.
    EXPECT_EQ(GetModel("SUB.J3D", &r), m);
    EXPECT_EQ(r.TextureCount("hull"), 1);
    ReleaseModel(m);
    EXPECT_EQ(r.TextureCount("hull"), 1);
    ReleaseModel(m);
    EXPECT_EQ(r.TextureCount("hull"), 0) << "the model and its texture are gone";
    EXPECT_EQ(GetModel("missing.j3d", &r), nullptr);
    EXPECT_EQ(GetModel(std::string(80, 'n').c_str(), &r), nullptr) << "names over 79 characters are refused";
    // The cache is shared by the whole program and outlives the fixture, so it is emptied while
    // the renderer still exists.
    FreeModelCache();
}

TEST_F(ModelFixture, LoadsAtMostEightTexturesAndSetsBoxesAndRadius)
{
    Builder b = Submarine();
    for (int i = 0; i < 10; ++i)
        b.d.textureNames.push_back(std::string(1, static_cast<char>('a' + i)));
    g_files["ten"] = b.Bytes();
    J3dModel m("ten", &r);
    ASSERT_TRUE(m.loaded) << m.error;
    EXPECT_EQ(r.CachedTextures(), 8);
    EXPECT_NE(m.Texture(7), nullptr);
    J3dBox box{};
    // The lookup ignores letter case. The box is in the frame of the propeller's group, which
    // gives z -1 here, while the model bounds below add up the whole chain and reach -6.
    ASSERT_TRUE(m.GetNodeBox(&box, "propeller"));
    EXPECT_FLOAT_EQ(box.min[2], -1);
    EXPECT_FLOAT_EQ(box.half[0], 0.5f);
    EXPECT_FALSE(m.GetNodeBox(&box, "Rudder"));
    EXPECT_FLOAT_EQ(m.boundsMin[2], -6);
    // The radius runs from the model's origin to the farthest corner of its bounds: 4 and 4 from
    // the hull, 6 from the propeller, so the square root of 68, about 8.25.
    EXPECT_NEAR(m.radius, std::sqrt(4.0f * 4 + 4 * 4 + 6 * 6), 1e-4f);
}

TEST_F(ModelFixture, GroupNodesAreSkippedButNotTheirChildrenAndAClearedFlagHidesASubtree)
{
    g_files["sub"] = Submarine().Bytes();
    J3dModel m("sub", &r);
    ASSERT_TRUE(m.loaded);
    g_log.draws.clear();
    m.Draw(false, false, false, false, nullptr);
    // The group has four triangles like the other nodes, so it is not skipped for being empty.
    EXPECT_EQ(g_log.draws.size(), 3u) << "hull, propeller and mast; not the group";
    // FindNode gives access to the model's own record, so the change takes effect at the next Draw
    // without a reload.
    m.FindNode("PropGrp")->drawFlag = 0;
    g_log.draws.clear();
    m.Draw(false, false, false, false, nullptr);
    EXPECT_EQ(g_log.draws.size(), 2u) << "the propeller goes with its group";
}

TEST_F(ModelFixture, TwoPassDrawsTranslucentNodesLastWithoutDepthWrites)
{
    Builder b;
    const int32_t glass = b.Material(0.5f);
    const int32_t steel = b.Material(1.0f);
    const int32_t hull = b.Node("Hull", 0, 0, 0, 4, steel);
    const int32_t window = b.Node("Window", 0, 1, 0, 1, glass);
    // The deck has no material and counts as opaque. It follows the window in the tree, so a plain
    // tree walk would draw it last.
    const int32_t deck = b.Node("Deck", 0, 2, 0, 2);
    b.d.nodes[hull].firstChild = window;
    b.d.nodes[window].nextSibling = deck;
    b.d.nodes[window].vertexCount = 4;
    g_files["ship"] = b.Bytes();
    J3dModel m("ship", &r);
    ASSERT_TRUE(m.loaded);
    // Depth writes are switched on first so that the final check can tell whether Draw put them
    // back.
    r.SetZWrite(1);
    g_log.draws.clear();
    g_log.drawZWrite.clear();
    g_log.drawIndices.clear();
    m.Draw(false, true, false, false, nullptr);
    ASSERT_EQ(g_log.draws.size(), 3u) << "each node once";
    // The order is hull, deck, then window: the two opaque nodes write depth and the glass does
    // not.
    EXPECT_EQ(g_log.drawZWrite, (std::vector<uint32_t>{1, 1, 0}));
    EXPECT_EQ(r.TopRenderState().w[0] & gxstate::kZWrite.mask(), gxstate::kZWrite.mask()) << "restored after the pass";
}

TEST_F(ModelFixture, NearestRayHitIsTheSmallestDistanceAndItsNode)
{
    Builder b;
    // The farther square comes first in the tree, so keeping the first hit met would give the
    // wrong answer.
    const int32_t back = b.Node("Back", 0, 0, 10, 2);
    const int32_t front = b.Node("Front", 0, 0, 5, 2);
    b.d.nodes[back].nextSibling = front;
    g_files["targets"] = b.Bytes();
    J3dModel m("targets", &r);
    ASSERT_TRUE(m.loaded);
    // The ray starts at z -5 and meets Front after 10 units and Back after 15. Its x and y keep it
    // off the diagonal shared by the two triangles, where a hit could count for both. The point
    // returned is a position, z 5, and not the distance.
    const float origin[3] = {0.3f, 0.2f, -5}, direction[3] = {0, 0, 1};
    float points[4][3] = {};
    int32_t count = 0;
    ASSERT_TRUE(m.IntersectSegment(origin, direction, &count, points, 4, true));
    EXPECT_NEAR(points[0][2], 5, 1e-4f);
    ASSERT_NE(m.HitNode(), nullptr);
    EXPECT_STREQ(m.HitNode()->name, "Front");
    count = 0;
    ASSERT_TRUE(m.IntersectSegment(origin, direction, &count, points, 4, false));
    // At least two hits, one for each square; the reversed triangles may add more.
    EXPECT_GE(count, 2);
    const float away[3] = {5, 5, -5};
    count = 0;
    EXPECT_FALSE(m.IntersectSegment(away, direction, &count, points, 4, true));
}

// The tree is walked depth first: a node's children come before its next sibling, so the hits
// are listed in that order and, of two at one distance, the child's is the one kept.
TEST_F(ModelFixture, RayHitsFollowTheTreeChildrenBeforeSiblings)
{
    // Hull at height 10 with two children: Keel (off the ray, at x 5, height 2) holding Flag
    // (brought back onto the ray at height 3), and Keel's sibling Mast at the given height.
    auto build = [](float mastZ) {
        Builder b;
        const int32_t hull = b.Node("Hull", 0, 0, 10, 2);
        // Offsets add up down the tree. Keel lands at x 5, z 10 - 8 = 2, and spans x 4 to 6, clear
        // of the ray at 0.3. Flag lands at x 5 - 5 = 0, z 2 + 1 = 3. Mast undoes the hull's 10 and
        // ends at mastZ.
        const int32_t keel = b.Node("Keel", 5, 0, -8, 1);
        const int32_t flag = b.Node("Flag", -5, 0, 1, 1);
        const int32_t mast = b.Node("Mast", 0, 0, mastZ - 10, 1);
        b.d.nodes[hull].firstChild = keel;
        b.d.nodes[keel].firstChild = flag;
        b.d.nodes[keel].nextSibling = mast;
        return b.Bytes();
    };
    const float direction[3] = {0, 0, 1};
    float points[16][3] = {};
    int32_t count = 0;
    g_files["tree"] = build(6);
    J3dModel listed("tree", &r);
    ASSERT_TRUE(listed.loaded);
    const float below[3] = {0.3f, 0.2f, -5};
    ASSERT_TRUE(listed.IntersectSegment(below, direction, &count, points, 16, false));
    // Both windings of a square can report the same height, so equal neighbours are folded into
    // one before the order is compared.
    std::vector<float> heights;
    for (int32_t i = 0; i < count; ++i)
        if (heights.empty() || std::fabs(heights.back() - points[i][2]) > 1e-3f)
            heights.push_back(points[i][2]);
    const std::vector<float> expected = {10, 3, 6}; // the hull, the keel's flag, then the mast
    ASSERT_EQ(heights.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(heights[i], expected[i], 1e-3f) << i;
    g_files["tie"] = build(3);
    J3dModel tie("tie", &r);
    ASSERT_TRUE(tie.loaded);
    // From z 1 the flag and the mast are both 2 units away and the hull is 9, so only the order of
    // the walk can settle which node is kept.
    const float above[3] = {0.3f, 0.2f, 1};
    count = 0;
    ASSERT_TRUE(tie.IntersectSegment(above, direction, &count, points, 16, true));
    ASSERT_NE(tie.HitNode(), nullptr);
    EXPECT_STREQ(tie.HitNode()->name, "Flag") << "the flag and the mast at one distance: the flag is met first";
    EXPECT_NEAR(points[0][2], 3, 1e-4f);
}

TEST_F(ModelFixture, BoxesCollideWhenTheyOverlapAndNotApart)
{
    Builder b;
    b.Node("Box", 0, 0, 0, 1);
    // Moving two corners to z -1 and 1 makes the bounding box a cube reaching 1 from its centre on
    // each axis.
    b.d.vertices[0].z = -1; // give the square some depth
    b.d.vertices[3].z = 1;
    g_files["box"] = b.Bytes();
    J3dModel a("box", &r), c("box", &r);
    ASSERT_TRUE(a.loaded && c.loaded);
    const float zero[3] = {0, 0, 0};
    struct Case {
        float x, z, yaw;
        bool hit;
    };
    // Unturned cubes touch at a distance of 2. A yaw of 45 degrees stretches the second cube's
    // reach along x to about 1.41, so contact ends near 2.41: 2.3 hits and 2.5 misses. The
    // attitude is in degrees, unlike the node rotations, which are in radians.
    const Case cases[] = {{1.5f, 0, 0, true}, {2.5f, 0, 0, false}, {0, 1.9f, 0, true}, {0, 2.1f, 0, false}, {2.3f, 0, 45, true}, {2.5f, 0, 45, false}};
    for (const Case& k : cases) {
        const float position[3] = {k.x, 0, k.z}, attitude[3] = {k.yaw, 0, 0};
        EXPECT_EQ(a.Collides(c, zero, zero, position, attitude), k.hit) << k.x << " " << k.z << " " << k.yaw;
    }
}

} // namespace

namespace {

TEST_F(ModelFixture, TheWorldReaderTakesModelsFromTheThreeDArchive)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "velmora-j3d-world";
    // Clears what an interrupted earlier run may have left behind.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "graphics" / "3d");
    const std::vector<uint8_t> bytes = Submarine().Bytes();
    ASSERT_TRUE(platform::WriteWholeFileAtomic((root / "graphics" / "3d" / "sub.j3d").string(), bytes.data(), bytes.size()));
    FolderArchiveReader archives;
    archives.SetArchiveDirectory("elsewhere");
    // Replaces the memory loader set by the fixture, so it must come before the models are built.
    // With g_files empty, the model can only come from the folder.
    InstallWorldAllocators(&archives, (root / "graphics").string());
    J3dModel m("sub.j3d", &r);
    EXPECT_TRUE(m.loaded) << m.error;
    EXPECT_EQ(archives.CurrentArchive(), "") << "the archive selection is restored";
    J3dModel outside("../sub.j3d", &r);
    EXPECT_FALSE(outside.loaded);
    std::filesystem::remove_all(root);
}

} // namespace
