// j3dgen DESCRIPTION.txt OUTDIR: builds a ".j3d" model (y up, bow +z) and its bitmaps from a text
// list of named nodes made of simple shapes. Lines:
//   model NAME
//   texture NAME WIDTH HEIGHT 0xRRGGBB [0xRRGGBB]      (two colours: horizontal stripes)
//   material NAME R G B ALPHA
//   node NAME PARENT|- SHAPE SX SY SZ X Y Z [YAW PITCH ROLL] [material M] [texture T]
// SHAPE is box, cylinder, cone (both along z) or ellipsoid; SX SY SZ are the full sizes; the node
// sits at X Y Z in its parent's frame, turned by degrees. A description without model and nodes
// writes only its bitmaps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Velmora/graphics/J3dModel.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSegments = 12;

struct Shape {
    std::vector<J3dVertex> vertices;
    std::vector<uint16_t> indices; // node-relative
};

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
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f)
        Quad(s, faces[f], normals[f]);
    return s;
}

// A surface of revolution about z: radius scale r(t) at z(t) for t in 0..1, ends closed.
Shape Revolve(float x, float y, float z, int rings, float (*radius)(float), float (*height)(float))
{
    Shape s;
    for (int i = 0; i <= rings; ++i) {
        const float t = static_cast<float>(i) / rings;
        const float r = radius(t), h = height(t);
        // The surface's slope along its axis tilts the normal towards the narrowing end, so the
        // ends of ellipsoids and the sides of cones face the way they do.
        const float dt = 1e-3f, t0 = std::max(t - dt, 0.0f), t1 = std::min(t + dt, 1.0f);
        const float dr = (radius(t1) - radius(t0)) / (t1 - t0), dh = (height(t1) - height(t0)) / (t1 - t0);
        for (int j = 0; j <= kSegments; ++j) {
            const float a = 2 * kPi * j / kSegments;
            const float cx = std::cos(a), sy = std::sin(a);
            float nx = cx * (y / 2) * (z / 2) * dh, ny = sy * (x / 2) * (z / 2) * dh, nz = -dr * (x / 2) * (y / 2);
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length > 0)
                nx /= length, ny /= length, nz /= length;
            s.vertices.push_back({cx * r * x / 2, sy * r * y / 2, h * z / 2, nx, ny, nz, static_cast<float>(j) / kSegments, t});
        }
    }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            const uint16_t a = static_cast<uint16_t>(i * (kSegments + 1) + j), b = static_cast<uint16_t>(a + kSegments + 1);
            for (uint16_t k : {a, b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1)})
                s.indices.push_back(k);
        }
    return s;
}

Shape MakeShape(const std::string& kind, float x, float y, float z, bool& ok)
{
    ok = true;
    if (kind == "box")
        return Box(x, y, z);
    if (kind == "cylinder")
        return Revolve(x, y, z, 1, [](float) { return 1.0f; }, [](float t) { return 2 * t - 1; });
    if (kind == "cone")
        return Revolve(x, y, z, 1, [](float t) { return 1 - t; }, [](float t) { return 2 * t - 1; });
    if (kind == "ellipsoid")
        return Revolve(x, y, z, 8, [](float t) { return std::sin(kPi * t); }, [](float t) { return -std::cos(kPi * t); });
    ok = false;
    return {};
}

void StripeBitmap(int w, int h, uint32_t a, uint32_t b, std::vector<uint8_t>& out)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] = ((y / 4) % 2) ? b : a;
    EncodeFrameBmp24(px, w, h, out);
}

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
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "j3dgen: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string outDir = argv[2];
    platform::MakeFolders(outDir);
    J3dData d;
    std::string modelName;
    std::map<std::string, int32_t> materials, textures, nodes;
    std::vector<int32_t> lastChild;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#')
            continue;
        if (verb == "model") {
            words >> modelName;
        } else if (verb == "texture") {
            std::string name, ca, cb;
            int w = 0, h = 0;
            if (!(words >> name >> w >> h >> ca) || w <= 0 || h <= 0 || w > 1024 || h > 1024 || !platform::IsBareName(name))
                return Fail(lineNo, "texture NAME WIDTH HEIGHT COLOUR [COLOUR]");
            if (!(words >> cb))
                cb = ca;
            std::vector<uint8_t> bmp;
            StripeBitmap(w, h, static_cast<uint32_t>(std::stoul(ca, nullptr, 16)), static_cast<uint32_t>(std::stoul(cb, nullptr, 16)), bmp);
            if (!platform::WriteWholeFileAtomic(outDir + "/" + name + ".bmp", bmp.data(), bmp.size()))
                return Fail(lineNo, "cannot write " + name + ".bmp");
            textures[name] = static_cast<int32_t>(d.textureNames.size());
            d.textureNames.push_back(name);
        } else if (verb == "material") {
            std::string name;
            float r = 0, g = 0, b = 0, a = 1;
            if (!(words >> name >> r >> g >> b >> a))
                return Fail(lineNo, "material NAME R G B ALPHA");
            J3dMaterial m{};
            const float c[4] = {r, g, b, a};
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
            std::strncpy(n.name, name.c_str(), sizeof n.name - 1);
            n.offset[0] = x, n.offset[1] = y, n.offset[2] = z;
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
            angles.resize(3, 0.0f);
            n.rotationY = angles[0] * kPi / 180, n.rotationX = angles[1] * kPi / 180, n.rotationZ = angles[2] * kPi / 180;
            bool ok = false;
            const Shape s = MakeShape(kind, sx, sy, sz, ok);
            if (!ok)
                return Fail(lineNo, "unknown shape " + kind);
            n.firstVertex = static_cast<int32_t>(d.vertices.size());
            n.vertexCount = static_cast<int32_t>(s.vertices.size());
            n.firstTriangle = static_cast<int32_t>(d.indices.size() / 3);
            n.triangleCount = static_cast<int32_t>(s.indices.size() / 3);
            n.textureRuns = texture >= 0 ? 1 : 0;
            n.drawFlag = 1;
            n.index = static_cast<int32_t>(d.nodes.size());
            if (d.vertices.size() + s.vertices.size() > 32767 || d.indices.size() / 3 + s.indices.size() / 3 > 32767)
                return Fail(lineNo, "model too large");
            d.vertices.insert(d.vertices.end(), s.vertices.begin(), s.vertices.end());
            for (uint16_t i : s.indices)
                d.indices.push_back(static_cast<uint16_t>(i + n.firstVertex));
            d.triangleTextures.insert(d.triangleTextures.end(), s.indices.size() / 3, texture);
            if (d.nodes.empty()) {
                if (parent != "-")
                    return Fail(lineNo, "the first node is the root: its parent is -");
            } else {
                // A root's later siblings and every other node hang from a named parent.
                auto it = nodes.find(parent);
                if (it == nodes.end())
                    return Fail(lineNo, "unknown parent " + parent);
                J3dNode& p = d.nodes[static_cast<size_t>(it->second)];
                if (p.firstChild < 0)
                    p.firstChild = n.index;
                else
                    d.nodes[static_cast<size_t>(lastChild[static_cast<size_t>(it->second)])].nextSibling = n.index;
                lastChild[static_cast<size_t>(it->second)] = n.index;
            }
            nodes[name] = n.index;
            lastChild.push_back(-1);
            d.nodes.push_back(n);
        } else {
            return Fail(lineNo, "unknown line " + verb);
        }
    }
    if (modelName.empty() && d.nodes.empty() && !d.textureNames.empty())
        return 0; // a description of bitmaps only
    if (modelName.empty() || !platform::IsBareName(modelName + ".j3d") || d.nodes.empty()) {
        std::fprintf(stderr, "j3dgen: a model needs a name and at least one node\n");
        return 1;
    }
    const std::vector<uint8_t> bytes = WriteJ3d(d);
    J3dData check;
    std::string error;
    if (!ParseJ3d(bytes.data(), bytes.size(), check, error)) {
        std::fprintf(stderr, "j3dgen: %s\n", error.c_str());
        return 1;
    }
    if (!platform::WriteWholeFileAtomic(outDir + "/" + modelName + ".j3d", bytes.data(), bytes.size())) {
        std::fprintf(stderr, "j3dgen: cannot write %s.j3d\n", modelName.c_str());
        return 1;
    }
    std::printf("%s vertices=%zu triangles=%zu textures=%zu nodes=%zu\n", modelName.c_str(), d.vertices.size(), d.indices.size() / 3,
                d.textureNames.size(), d.nodes.size());
    return 0;
}
