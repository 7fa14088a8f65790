// j3dgen DESCRIPTION.txt OUTDIR: builds a ".j3d" model (y up, bow +z) and its bitmaps from a text
// list of named nodes made of simple shapes. Lines:
//   model NAME [ALSO...]                             (the same model under further names)
//   texture NAME WIDTH HEIGHT 0xRRGGBB [0xRRGGBB]      (two colours: horizontal stripes)
//   material NAME R G B ALPHA
//   node NAME PARENT|- SHAPE SX SY SZ X Y Z [YAW PITCH ROLL] [material M] [texture T]
// SHAPE is box, cylinder, cone (both along z), ellipsoid or hull (a ship's hull along z: beam SX,
// depth SY, length SZ, with a pointed bow at +z, a narrower transom stern and a deck that rises
// towards the bow); SX SY SZ are the full sizes; the node
// sits at X Y Z in its parent's frame, turned by degrees. A description without model and nodes
// writes only its bitmaps.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Velmora/graphics/J3dModel.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// Reads the description line by line into one J3dData. A node line builds its shape as a separate
// list of vertices and triangles, then appends it to the arrays that all nodes share and links the
// node into the tree. Textures, materials and parents are looked up among the lines already read,
// so a name must be defined before a node uses it. Bitmaps are written as their lines are met, but
// the model is encoded only after the last line.
constexpr float kPi = 3.14159265f;
constexpr int kSegments = 12;

// The geometry of one node in its own frame. Three indices make a triangle, and numbering starts
// at 0 in each shape; main shifts the indices when it appends them to the model.
struct Shape {
    std::vector<J3dVertex> vertices;
    std::vector<uint16_t> indices; // node-relative
};

// Appends four new corners with one flat normal and the triangles 0 1 2 and 0 2 3, so the corners
// must be given in order around the edge. Corners are not shared between faces, because a shared
// vertex could hold only one normal. The texture covers the quad once.
void Quad(Shape& s, const float p[4][3], const float n[3])
{
    const uint16_t base = static_cast<uint16_t>(s.vertices.size());
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i)
        s.vertices.push_back({p[i][0], p[i][1], p[i][2], n[0], n[1], n[2], uv[i][0], uv[i][1]});
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        s.indices.push_back(static_cast<uint16_t>(base + i));
}

Shape Box(float x, float y, float z)
{
    Shape s;
    const float a = x / 2, b = y / 2, c = z / 2;
    // Faces wound clockwise seen from outside, as the renderer's front faces are.
    const float faces[6][4][3] = {
        {{-a, -b, -c}, {-a, b, -c}, {a, b, -c}, {a, -b, -c}}, {{a, -b, c}, {a, b, c}, {-a, b, c}, {-a, -b, c}},
        {{-a, -b, c}, {-a, b, c}, {-a, b, -c}, {-a, -b, -c}}, {{a, -b, -c}, {a, b, -c}, {a, b, c}, {a, -b, c}},
        {{-a, b, -c}, {-a, b, c}, {a, b, c}, {a, b, -c}},     {{-a, -b, c}, {-a, -b, -c}, {a, -b, -c}, {a, -b, c}},
    };
    // In the order of the faces above: -z, +z, -x, +x, +y, -y. The two tables must be changed
    // together.
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
        Quad(s, faces[f], normals[f]);
    return s;
}

// A surface of revolution about z: radius scale r(t) at z(t) for t in 0..1, ends closed.
Shape Revolve(float x, float y, float z, int rings, float (*radius)(float), float (*height)(float))
{
    // rings counts the bands, not the circles: 8 bands need 9 circles of 13 points, which makes
    // 117 vertices and 192 triangles.
    Shape s;
    for (int i = 0; i <= rings; ++i) {
        const float t = static_cast<float>(i) / rings;
        const float r = radius(t), h = height(t);
        // The surface's slope along its axis tilts the normal towards the narrowing end, so the
        // ends of ellipsoids and the sides of cones face the way they do.
        const float dt = 1e-3f, t0 = std::max(t - dt, 0.0f), t1 = std::min(t + dt, 1.0f);
        // Slopes by difference quotient. t0 and t1 are held within 0..1, so at either end the step
        // is one-sided, and dividing by t1 - t0 rather than a fixed step keeps the slope right
        // there.
        const float dr = (radius(t1) - radius(t0)) / (t1 - t0), dh = (height(t1) - height(t0)) / (t1 - t0);
        // The last point repeats the place of the first but has texture u = 1 instead of 0.
        // Without it the last segment would run the texture backwards from 11/12 to 0.
        for (int j = 0; j <= kSegments; ++j) {
            const float a = 2 * kPi * j / kSegments;
            const float cx = std::cos(a), sy = std::sin(a);
            // Each component is scaled by the other two half sizes, which keeps the normal square
            // to the surface when the sizes differ. On a cone dr is -1 and dh is 2, so nz is
            // positive and the normal leans towards the tip.
            float nx = cx * (y / 2) * (z / 2) * dh, ny = sy * (x / 2) * (z / 2) * dh, nz = -dr * (x / 2) * (y / 2);
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            // If two of the sizes are 0, all three components are 0; the normal then stays zero
            // instead of being divided by zero.
            if (length > 0)
                nx /= length, ny /= length, nz /= length;
            s.vertices.push_back({cx * r * x / 2, sy * r * y / 2, h * z / 2, nx, ny, nz, static_cast<float>(j) / kSegments, t});
        }
    }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            // A circle holds kSegments + 1 points, so b is the point next to a on the following
            // circle: i = 1, j = 2 gives a = 15 and b = 28.
            const uint16_t a = static_cast<uint16_t>(i * (kSegments + 1) + j), b = static_cast<uint16_t>(a + kSegments + 1);
            for (uint16_t k : {a, b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1)})
                s.indices.push_back(k);
        }
    return s;
}

// One flat-shaded triangle whose front (clockwise seen from outside) faces along outward.
void Facet(Shape& s, const float a[3], const float b[3], const float c[3], const float outward[3])
{
    // u and v are the edges from a, and n is their cross product, which points out of the side
    // from which a, b, c run clockwise.
    float u[3], v[3], n[3];
    for (int i = 0; i < 3; ++i)
        u[i] = b[i] - a[i], v[i] = c[i] - a[i];
    n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area has no direction to normalise. The hull does produce them: at the
    // bow its width is 0, so both deck edges meet in one point.
    if (length <= 0)
        return;
    // If the given order faces away from outward, the normal is negated and b and c change places,
    // so callers may pass the corners either way round. Only the sign of the product counts, so
    // outward need not have unit length.
    const bool flip = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] < 0;
    for (float& c : n)
        c = (flip ? -c : c) / length;
    const float* p[3] = {a, flip ? c : b, flip ? b : c};
    const uint16_t base = static_cast<uint16_t>(s.vertices.size());
    // Own vertices for each triangle keep the shading flat. Texture coordinates come from the
    // position, one unit for 8 units of length, so triangles that meet agree at their common
    // corners.
    for (int i = 0; i < 3; ++i)
        s.vertices.push_back({p[i][0], p[i][1], p[i][2], n[0], n[1], n[2], p[i][0] / 8, p[i][1] / 8 + p[i][2] / 8});
    for (uint16_t i = 0; i < 3; ++i)
        s.indices.push_back(static_cast<uint16_t>(base + i));
}

// Stations from stern (t = 0) to bow (t = 1), each a section of deck edge, bilge and keel.
Shape Hull(float beam, float depth, float length)
{
    // The hull is 21 cross sections of five points joined by 20 slices, with a deck on top and a
    // flat stern.
    Shape s;
    constexpr int kStations = 20;
    constexpr int kRing = 5; // port deck edge, port bilge, keel, starboard bilge, starboard deck edge
    std::vector<std::array<std::array<float, 3>, kRing>> rings;
    for (int i = 0; i <= kStations; ++i) {
        const float t = static_cast<float>(i) / kStations;
        // The half width is full between t = 0.2 and 0.65. Forward of that it falls with a square
        // root to 0 at the bow, about 53% at t = 0.9; aft it narrows evenly to 80% at the stern.
        float half = beam / 2;
        if (t > 0.65f)
            half *= std::sqrt(std::max(0.0f, (1 - t) / 0.35f));
        else if (t < 0.2f)
            half *= 0.8f + 0.2f * t / 0.2f;
        // The rise is 0 amidships, 1 at the bow and 0.15 at the stern. It is squared below, so the
        // deck curves up gently: by 0.45 of the depth at the bow, but only about 0.01 at the
        // stern.
        const float rise = t > 0.45f ? (t - 0.45f) / 0.55f : (t < 0.1f ? (0.1f - t) / 0.1f * 0.15f : 0);
        const float deck = depth / 2 + depth * 0.45f * rise * rise;
        // The keel lies at -0.5 of the depth and lifts at both ends, to +0.2 at the bow and -0.1
        // at the stern.
        const float keel = -depth / 2 + (t > 0.85f ? (t - 0.85f) / 0.15f * depth * 0.7f : 0.0f) + (t < 0.08f ? (0.08f - t) / 0.08f * depth * 0.4f : 0.0f);
        // The bilge sits 30% of the way up from keel to deck, and its points are set in to 92% of
        // the half width.
        const float bilge = keel + (deck - keel) * 0.3f;
        const float z = (t - 0.5f) * length;
        rings.push_back({{{-half, deck, z}, {-half * 0.92f, bilge, z}, {0, keel, z}, {half * 0.92f, bilge, z}, {half, deck, z}}});
    }
    for (int i = 0; i < kStations; ++i) {
        const auto& a = rings[static_cast<size_t>(i)];
        const auto& b = rings[static_cast<size_t>(i) + 1];
        // Four strips join neighbouring points of the two sections, each strip cut into two
        // triangles.
        for (int k = 0; k + 1 < kRing; ++k) {
            // The direction from the middle height of the section to the centre of the strip's
            // first triangle tells Facet which side is outside. Both triangles use it, and z can
            // stay 0 because only the side matters.
            const float mid[3] = {(a[k][0] + a[k + 1][0] + b[k][0]) / 3, (a[k][1] + a[k + 1][1] + b[k][1]) / 3, 0};
            const float centre = (a[0][1] + a[2][1]) / 2;
            const float out[3] = {mid[0], mid[1] - centre, 0};
            Facet(s, a[k].data(), a[k + 1].data(), b[k].data(), out);
            Facet(s, a[k + 1].data(), b[k + 1].data(), b[k].data(), out);
        }
        const float up[3] = {0, 1, 0};
        // The deck spans the port and starboard edges of both sections, again as two triangles.
        Facet(s, a[0].data(), a[4].data(), b[0].data(), up);
        Facet(s, a[4].data(), b[4].data(), b[0].data(), up);
    }
    const float aft[3] = {0, 0, -1};
    const auto& stern = rings[0];
    for (int k = 1; k + 1 < kRing; ++k)
        Facet(s, stern[0].data(), stern[static_cast<size_t>(k)].data(), stern[static_cast<size_t>(k) + 1].data(), aft);
    Facet(s, stern[0].data(), stern[3].data(), stern[4].data(), aft);
    return s;
}

// The profiles run from height -1 to 1 as t goes from 0 to 1. Cylinder and cone have straight
// sides, so one band is enough; the ellipsoid takes eight, at equal steps of angle. An unknown
// word clears ok and returns an empty shape. The lambdas capture nothing, which lets them convert
// to the function pointers Revolve takes.
Shape MakeShape(const std::string& kind, float x, float y, float z, bool& ok)
{
    ok = true;
    if (kind == "box")
        return Box(x, y, z);
    if (kind == "cylinder")
        return Revolve(x, y, z, 1, [](float) { return 1.0f; }, [](float t) { return 2 * t - 1; });
    if (kind == "cone")
        return Revolve(x, y, z, 1, [](float t) { return 1 - t; }, [](float t) { return 2 * t - 1; });
    if (kind == "hull")
        return Hull(x, y, z);
    if (kind == "ellipsoid")
        return Revolve(x, y, z, 8, [](float t) { return std::sin(kPi * t); }, [](float t) { return -std::cos(kPi * t); });
    ok = false;
    return {};
}

// Stripes are four rows high: rows 0 to 3 take a, 4 to 7 take b, and so on. Equal colours give a
// plain bitmap.
void StripeBitmap(int w, int h, uint32_t a, uint32_t b, std::vector<uint8_t>& out)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = ((y / 4) % 2) ? b : a;
    EncodeFrameBmp24(px, w, h, out);
}

// Returns the exit status, so main can report and stop in one statement.
int Fail(int line, const std::string& text)
{
    std::fprintf(stderr, "j3dgen: line %d: %s\n", line, text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: j3dgen DESCRIPTION.txt OUTDIR\n");
        return 2;
    }
    // Read whole through the file layer, which opens only regular files: a pipe or a device
    // would hold the reader.
    std::vector<uint8_t> source;
    if (!platform::ReadWholeFile(argv[1], source, size_t(16) << 20)) {
        std::fprintf(stderr, "j3dgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::istringstream in(std::string(source.begin(), source.end()));
    const std::string outDir = argv[2];
    // The folder must exist before the loop, because a texture line writes its bitmap at once.
    platform::MakeFolders(outDir);
    J3dData d;
    std::string modelName;
    std::vector<std::string> aliases;
    std::map<std::string, int32_t> materials, textures, nodes;
    // For each node the index of its latest child, or -1, so a new child can be linked without
    // walking the chain. It must grow in step with d.nodes.
    std::vector<int32_t> lastChild;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        // Blank lines and comments are counted too, so messages give the line number an editor
        // shows.
        ++lineNo;
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#')
            continue;
        if (verb == "model") {
            words >> modelName;
            for (std::string alias; words >> alias;)
                aliases.push_back(alias);
        } else if (verb == "texture") {
            std::string name, ca, cb;
            int w = 0, h = 0;
            if (!(words >> name >> w >> h >> ca) || w <= 0 || h <= 0 || w > 1024 || h > 1024 || !platform::IsBareName(name))
                return Fail(lineNo, "texture NAME WIDTH HEIGHT COLOUR [COLOUR]");
            // A single colour is used for both stripes.
            if (!(words >> cb))
                cb = ca;
            std::vector<uint8_t> bmp;
            StripeBitmap(w, h, static_cast<uint32_t>(std::stoul(ca, nullptr, 16)), static_cast<uint32_t>(std::stoul(cb, nullptr, 16)), bmp);
            if (!platform::WriteWholeFileAtomic(outDir + "/" + name + ".bmp", bmp.data(), bmp.size()))
                return Fail(lineNo, "cannot write " + name + ".bmp");
            // The number is the texture's place in textureNames, so it is taken before the name is
            // added.
            textures[name] = static_cast<int32_t>(d.textureNames.size());
            d.textureNames.push_back(name);
        } else if (verb == "material") {
            std::string name;
            float r = 0, g = 0, b = 0, a = 1;
            if (!(words >> name >> r >> g >> b >> a))
                return Fail(lineNo, "material NAME R G B ALPHA");
            J3dMaterial m{};
            const float c[4] = {r, g, b, a};
            // Ambient and diffuse get the same colour, with ALPHA as the fourth value.
            for (int i = 0; i < 4; ++i)
                m.ambient[i] = m.diffuse[i] = c[i];
            m.specular[3] = 1;
            m.power = 8;
            materials[name] = static_cast<int32_t>(d.materials.size());
            d.materials.push_back(m);
        } else if (verb == "node") {
            std::string name, parent, kind;
            float sx, sy, sz, x, y, z;
            if (!(words >> name >> parent >> kind >> sx >> sy >> sz >> x >> y >> z) || name.size() > 31)
                return Fail(lineNo, "node NAME PARENT SHAPE SX SY SZ X Y Z [YAW PITCH ROLL] [material M] [texture T]");
            J3dNode n{};
            // The copy leaves the last byte alone; it is still zero from the initialisation and
            // ends the string.
            std::strncpy(n.name, name.c_str(), sizeof n.name - 1);
            n.offset[0] = x, n.offset[1] = y, n.offset[2] = z;
            // -1 stands for no link. Nodes read later fill in firstChild and nextSibling.
            n.nextSibling = n.link2 = n.link3 = n.firstChild = -1;
            n.material = -1;
            int8_t texture = -1;
            std::string word;
            std::vector<float> angles;
            while (words >> word) {
                if (word == "material" && words >> word && materials.count(word))
                    n.material = materials[word];
                else if (word == "texture" && words >> word && textures.count(word))
                    texture = static_cast<int8_t>(textures[word]);
                else if (angles.size() < 3)
                    angles.push_back(std::stof(word));
                else
                    return Fail(lineNo, "unknown word " + word);
            }
            // Angles left out are 0: a lone 90 turns the node about y only.
            angles.resize(3, 0.0f);
            n.rotationY = angles[0] * kPi / 180, n.rotationX = angles[1] * kPi / 180, n.rotationZ = angles[2] * kPi / 180;
            bool ok = false;
            const Shape s = MakeShape(kind, sx, sy, sz, ok);
            if (!ok)
                return Fail(lineNo, "unknown shape " + kind);
            // These starts are the array sizes before this shape is appended, so they must be
            // taken first. After one box, the next node starts at vertex 24 and triangle 12.
            n.firstVertex = static_cast<int32_t>(d.vertices.size());
            n.vertexCount = static_cast<int32_t>(s.vertices.size());
            n.firstTriangle = static_cast<int32_t>(d.indices.size() / 3);
            n.triangleCount = static_cast<int32_t>(s.indices.size() / 3);
            n.textureRuns = texture >= 0 ? 1 : 0;
            n.drawFlag = 1;
            n.index = static_cast<int32_t>(d.nodes.size());
            // Checked before the arrays grow. The limit also makes sure that the shifted indices
            // below fit in 16 bits.
            if (d.vertices.size() + s.vertices.size() > 32767 || d.indices.size() / 3 + s.indices.size() / 3 > 32767)
                return Fail(lineNo, "model too large");
            d.vertices.insert(d.vertices.end(), s.vertices.begin(), s.vertices.end());
            // From numbering within the shape to numbering within the model: index 5 of a node
            // that starts at vertex 24 becomes 29.
            for (uint16_t i : s.indices)
                d.indices.push_back(static_cast<uint16_t>(i + n.firstVertex));
            // One entry for each triangle, -1 where the node has no texture.
            d.triangleTextures.insert(d.triangleTextures.end(), s.indices.size() / 3, texture);
            if (d.nodes.empty()) {
                if (parent != "-")
                    return Fail(lineNo, "the first node is the root: its parent is -");
            } else {
                // A root's later siblings and every other node hang from a named parent.
                auto it = nodes.find(parent);
                if (it == nodes.end())
                    return Fail(lineNo, "unknown parent " + parent);
                // p refers into d.nodes and is valid only until the push_back below, so the links
                // are set before the node is added.
                J3dNode& p = d.nodes[static_cast<size_t>(it->second)];
                // The parent points at its first child only; later ones hang from the child before
                // them. Children A, B and C give firstChild = A, A.nextSibling = B and
                // B.nextSibling = C.
                if (p.firstChild < 0)
                    p.firstChild = n.index;
                else
                    d.nodes[static_cast<size_t>(lastChild[static_cast<size_t>(it->second)])].nextSibling = n.index;
                lastChild[static_cast<size_t>(it->second)] = n.index;
            }
            // Entered only after the parent was looked up, so a node cannot find itself as its
            // parent.
            nodes[name] = n.index;
            lastChild.push_back(-1);
            d.nodes.push_back(n);
        } else {
            return Fail(lineNo, "unknown line " + verb);
        }
    }
    if (modelName.empty() && d.nodes.empty() && !d.textureNames.empty())
        return 0; // a description of bitmaps only
    // The name is tested with its extension because it becomes a file name in OUTDIR.
    if (modelName.empty() || !platform::IsBareName(modelName + ".j3d") || d.nodes.empty()) {
        std::fprintf(stderr, "j3dgen: a model needs a name and at least one node\n");
        return 1;
    }
    const std::vector<uint8_t> bytes = WriteJ3d(d);
    J3dData check;
    std::string error;
    // The encoded bytes are parsed again before any .j3d is written, so a model the parser refuses
    // leaves no model file from this run.
    if (!ParseJ3d(bytes.data(), bytes.size(), check, error)) {
        std::fprintf(stderr, "j3dgen: %s\n", error.c_str());
        return 1;
    }
    // The model's own name goes first; the further names get the same bytes and the same name
    // check.
    aliases.insert(aliases.begin(), modelName);
    for (const std::string& name : aliases)
        if (!platform::IsBareName(name + ".j3d") || !platform::WriteWholeFileAtomic(outDir + "/" + name + ".j3d", bytes.data(), bytes.size())) {
            std::fprintf(stderr, "j3dgen: cannot write %s.j3d\n", name.c_str());
            return 1;
        }
    std::printf("%s vertices=%zu triangles=%zu textures=%zu nodes=%zu\n", modelName.c_str(), d.vertices.size(), d.indices.size() / 3,
                d.textureNames.size(), d.nodes.size());
    return 0;
}
