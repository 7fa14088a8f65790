// The ".j3d" model library: parse and write, the model cache, drawing the node tree, rays and
// box overlaps.
#include "Velmora/graphics/J3dModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dibutils/GxServices.h"
#include "platform/DebugSink.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// Sizes on disk, which ParseJ3d uses to check the file's length. A vertex is ten 4-byte words. A
// node is its name, three offsets and a spare word, three turns, four links, six shorts and two
// spare words: 32 + 16 + 12 + 16 + 12 + 8 = 96. Any change to the read or write order has to keep
// these sums.
constexpr size_t kHeaderBytes = 20, kVertexBytes = 40, kTriangleBytes = 6, kNameBytes = 32, kNodeBytes = 96, kMaterialBytes = 68;
// 256 MiB, the limit handed to ReadWholeFile for a model read from a plain file.
constexpr size_t kMaxModelFile = size_t(256) << 20;

// Takes little-endian values byte by byte, whatever the machine's own order, and moves p past
// them. It knows no end, so each read relies on ParseJ3d having compared the counts with the size
// first.
struct Reader {
    const uint8_t* p;
    uint32_t U32()
    {
        // Bytes 2C 01 00 00 give 44 + 1 * 256 = 300. Each byte is widened before its shift so the
        // top one cannot reach a sign bit.
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int16_t I16()
    {
        // Bytes FF FF become -1, the value a node's material uses for none.
        const int16_t v = static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8);
        p += 2;
        return v;
    }
    uint16_t U16() { return static_cast<uint16_t>(I16()); }
    float F32()
    {
        const uint32_t u = U32();
        float f;
        // Copies the bit pattern; reading the integer through a float pointer would break the
        // aliasing rules.
        std::memcpy(&f, &u, 4);
        return f;
    }
};

// The counterpart of Reader: it appends little-endian bytes to a vector that belongs to the caller
// and must outlive it.
struct Writer {
    std::vector<uint8_t>& out;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I16(int32_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8));
    }
    void F32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Name(const char* s)
    {
        char n[kNameBytes] = {};
        // At most 31 characters are copied into a zeroed field, so a terminator remains. ParseJ3d
        // refuses a name without one.
        std::strncpy(n, s, kNameBytes - 1);
        out.insert(out.end(), n, n + kNameBytes);
    }
};

// A position of a model in metres: finite and within 100 km, so no bound or radius built from
// them overflows.
bool UsableModelCoordinate(float v) { return std::isfinite(v) && std::fabs(v) <= 1e5f; }

bool Fail(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

} // namespace

// Reads the blocks in file order: header, vertices, indices, texture names, nodes, one texture
// byte per triangle, materials. It then cuts links that break the tree and turns node-relative
// indices into model-wide ones. Wrong ranges and non-finite geometry refuse the file, while a bad
// link, material or texture number is only replaced by -1. After a failure, out may be partly
// filled and must not be used.
bool ParseJ3d(const uint8_t* data, size_t size, J3dData& out, std::string& error)
{
    out = J3dData{};
    if (!data || size < kHeaderBytes)
        return Fail(error, "model file shorter than its header");
    Reader r{data};
    // Declarators are initialised left to right, so the counts are vertices, triangles, textures,
    // nodes and materials, in that order.
    const int32_t v = r.I32(), t = r.I32(), x = r.I32(), n = r.I32(), m = r.I32();
    if (v < 0 || t < 0 || x < 0 || n < 0 || m < 0)
        return Fail(error, "negative count in the model header");
    if (v > 65535)
        return Fail(error, "over 65535 vertices cannot be indexed in 16 bits");
    // Node 0 is the root that every tree walk starts from, so it has to exist.
    if (n < 1)
        return Fail(error, "model without nodes");
    // Summed in 64 bits, so large counts cannot wrap, and checked before any resize, so a false
    // count cannot force a huge allocation. With 3 vertices and one of everything else: 20 + 120 +
    // 7 + 32 + 96 + 68 = 343 bytes. Extra bytes at the end are accepted.
    const uint64_t need = kHeaderBytes + uint64_t(v) * kVertexBytes + uint64_t(t) * (kTriangleBytes + 1) + uint64_t(x) * kNameBytes +
                          uint64_t(n) * kNodeBytes + uint64_t(m) * kMaterialBytes;
    if (need > size)
        return Fail(error, "model file shorter than its counts say (" + std::to_string(need) + " bytes needed, " + std::to_string(size) + " given)");

    out.vertices.resize(static_cast<size_t>(v));
    for (J3dVertex& vx : out.vertices) {
        vx.x = r.F32(), vx.y = r.F32(), vx.z = r.F32();
        // The fourth word after a position or a normal is skipped, but it must be consumed to stay
        // aligned with the 40-byte record.
        r.U32();
        vx.nx = r.F32(), vx.ny = r.F32(), vx.nz = r.F32();
        r.U32();
        vx.u = r.F32(), vx.v = r.F32();
        if (!UsableModelCoordinate(vx.x) || !UsableModelCoordinate(vx.y) || !UsableModelCoordinate(vx.z) || !std::isfinite(vx.nx) || !std::isfinite(vx.ny) || !std::isfinite(vx.nz) ||
            !std::isfinite(vx.u) || !std::isfinite(vx.v))
            return Fail(error, "vertex " + std::to_string(&vx - out.vertices.data()) + " is not a finite point within 100 km");
    }
    // Kept apart for now: the indices are relative to a node's first vertex, and the nodes come
    // later in the file.
    std::vector<uint16_t> relative(static_cast<size_t>(t) * 3);
    for (uint16_t& i : relative)
        i = r.U16();
    for (int32_t i = 0; i < x; ++i) {
        const char* name = reinterpret_cast<const char*>(r.p);
        // The terminator is looked for within the field first, because building the string would
        // otherwise read on past it.
        if (!std::memchr(name, 0, kNameBytes))
            return Fail(error, "texture name " + std::to_string(i) + " is not terminated within 32 bytes");
        out.textureNames.emplace_back(name);
        r.p += kNameBytes;
    }
    out.nodes.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        J3dNode& node = out.nodes[static_cast<size_t>(i)];
        std::memcpy(node.name, r.p, kNameBytes);
        if (!std::memchr(node.name, 0, kNameBytes))
            return Fail(error, "node name " + std::to_string(i) + " is not terminated within 32 bytes");
        r.p += kNameBytes;
        for (float& f : node.offset)
            f = r.F32();
        r.U32();
        node.rotationY = r.F32(), node.rotationX = r.F32(), node.rotationZ = r.F32();
        if (!UsableModelCoordinate(node.offset[0]) || !UsableModelCoordinate(node.offset[1]) || !UsableModelCoordinate(node.offset[2]) || !std::isfinite(node.rotationY) ||
            !std::isfinite(node.rotationX) || !std::isfinite(node.rotationZ))
            return Fail(error, "node " + std::to_string(i) + ": offset or turn is not finite or not within 100 km");
        node.nextSibling = r.I32(), node.link2 = r.I32(), node.link3 = r.I32(), node.firstChild = r.I32();
        node.triangleCount = r.I16(), node.firstTriangle = r.I16(), node.vertexCount = r.I16(), node.firstVertex = r.I16();
        node.textureRuns = r.I16(), node.material = r.I16();
        r.I32(), r.I32();
        node.drawFlag = 1;
        // The node's own position in the list; m_boxes is indexed by it later.
        node.index = i;
        const std::string where = "node " + std::to_string(i) + ": ";
        // A flawed link or material loses only itself, so the rest of the model still shows.
        for (int32_t* link : {&node.nextSibling, &node.link2, &node.link3, &node.firstChild})
            if (*link < -1 || *link >= n) {
                // Links run from 0 to n - 1, with -1 for none. With 4 nodes, a link of 4 or -2 is
                // logged and becomes -1.
                platform::DebugPrintf("Model: %slink to node %d of %d dropped\n", where.c_str(), *link, n);
                *link = -1;
            }
        // Each count comes from 16 bits, so the sum is at most 65534 and cannot overflow an int.
        if (node.triangleCount < 0 || node.firstTriangle < 0 || node.firstTriangle + node.triangleCount > t)
            return Fail(error, where + "triangles outside the model's " + std::to_string(t));
        if (node.vertexCount < 0 || node.firstVertex < 0 || node.firstVertex + node.vertexCount > v)
            return Fail(error, where + "vertices outside the model's " + std::to_string(v));
        if (node.material < -1 || node.material >= m) {
            platform::DebugPrintf("Model: %smaterial %d of %d: the default material instead\n", where.c_str(), node.material, m);
            node.material = -1;
        }
    }
    out.triangleTextures.resize(static_cast<size_t>(t));
    // A triangle may name only a texture that is both in the file and within the model's fixed
    // slots. With 3 names, 0 to 2 pass and 3 becomes -1.
    const int32_t usable = std::min(x, J3dData::kMaxTextures);
    for (int32_t i = 0; i < t; ++i) {
        int8_t k = static_cast<int8_t>(*r.p++);
        if (k < -1 || k >= usable) {
            platform::DebugPrintf("Model: triangle %d names texture %d of %d: drawn untextured\n", i, k, usable);
            k = -1;
        }
        out.triangleTextures[static_cast<size_t>(i)] = k;
    }
    out.materials.resize(static_cast<size_t>(m));
    for (J3dMaterial& mat : out.materials) {
        // The file's first colour is the ambient one, its second the diffuse one.
        for (float& f : mat.ambient)
            f = r.F32();
        for (float& f : mat.diffuse)
            f = r.F32();
        for (float& f : mat.specular)
            f = r.F32();
        for (float& f : mat.emissive)
            f = r.F32();
        mat.power = r.F32();
        // Replaces the fourth value from the file, so writing the model back gives 1 there
        // whatever was read.
        mat.specular[3] = 1.0f;
    }

    // The links must form a tree from node 0: a link that reaches a node a second time is cut.
    std::vector<uint8_t> seen(static_cast<size_t>(n), 0);
    // The root counts as reached from the start, so a link back to it is cut too.
    seen[0] = 1;
    std::vector<int32_t> pending{0};
    // Marks the target and answers true the first time a node is reached. A later link to it is
    // set to -1 in the node itself, so all later walks end. Without this a loop of links would
    // keep them running forever.
    auto follow = [&](int32_t from, int32_t& link) {
        if (link < 0)
            return false;
        if (seen[static_cast<size_t>(link)]) {
            platform::DebugPrintf("Model: node links are not a tree: node %d reaches node %d again; the link is cut\n", from, link);
            link = -1;
            return false;
        }
        seen[static_cast<size_t>(link)] = 1;
        return true;
    };
    // Walks a row of siblings in the inner loop and leaves their children on the stack. A node's
    // child link is followed before its sibling link, so if both name node 2, the child link stays
    // and the sibling link is cut.
    while (!pending.empty()) {
        int32_t i = pending.back();
        pending.pop_back();
        while (i >= 0) {
            J3dNode& node = out.nodes[static_cast<size_t>(i)];
            if (follow(i, node.firstChild))
                pending.push_back(node.firstChild);
            i = follow(i, node.nextSibling) ? node.nextSibling : -1;
        }
    }

    // Indices become model-wide through the node that owns each triangle; a triangle of no node
    // keeps its number, which must still name a vertex.
    out.indices = relative;
    // Marks triangles that some node has claimed, so the last check looks only at the rest.
    std::vector<uint8_t> owned(static_cast<size_t>(t), 0);
    for (const J3dNode& node : out.nodes)
        for (int32_t k = node.firstTriangle; k < node.firstTriangle + node.triangleCount; ++k) {
            for (int c = 0; c < 3; ++c) {
                // Read from the untouched copy, not from out.indices. If two nodes claim one
                // triangle, the later node's base replaces the earlier one instead of being added
                // to it.
                const uint16_t rel = relative[static_cast<size_t>(k) * 3 + static_cast<size_t>(c)];
                if (rel >= node.vertexCount)
                    return Fail(error, "triangle " + std::to_string(k) + " names vertex " + std::to_string(rel) + " of node " + std::to_string(node.index) +
                                           "'s " + std::to_string(node.vertexCount));
                // With firstVertex 100, relative index 5 becomes 105. The range check above keeps
                // the sum below the vertex count, so it fits in 16 bits.
                out.indices[static_cast<size_t>(k) * 3 + static_cast<size_t>(c)] = static_cast<uint16_t>(node.firstVertex + rel);
            }
            owned[static_cast<size_t>(k)] = 1;
        }
    for (int32_t k = 0; k < t; ++k)
        for (int c = 0; c < 3 && !owned[static_cast<size_t>(k)]; ++c)
            if (relative[static_cast<size_t>(k) * 3 + static_cast<size_t>(c)] >= v)
                return Fail(error, "triangle " + std::to_string(k) + " names vertex past the model's " + std::to_string(v));
    return true;
}

// Writes the blocks in the order ParseJ3d reads them, with zeros in the spare words, and makes the
// indices node-relative again. The data is not validated here, so its counts and ranges must
// already agree.
std::vector<uint8_t> WriteJ3d(const J3dData& d)
{
    std::vector<uint8_t> out;
    Writer w{out};
    w.U32(static_cast<uint32_t>(d.vertices.size()));
    w.U32(static_cast<uint32_t>(d.indices.size() / 3));
    w.U32(static_cast<uint32_t>(d.textureNames.size()));
    w.U32(static_cast<uint32_t>(d.nodes.size()));
    w.U32(static_cast<uint32_t>(d.materials.size()));
    for (const J3dVertex& v : d.vertices) {
        w.F32(v.x), w.F32(v.y), w.F32(v.z), w.U32(0);
        w.F32(v.nx), w.F32(v.ny), w.F32(v.nz), w.U32(0);
        w.F32(v.u), w.F32(v.v);
    }
    // A copy, so triangles outside every node keep their model-wide number, just as the parser
    // leaves them.
    std::vector<uint16_t> relative = d.indices;
    for (const J3dNode& n : d.nodes)
        for (int32_t k = n.firstTriangle; k < n.firstTriangle + n.triangleCount && static_cast<size_t>(k) * 3 + 2 < relative.size(); ++k)
            for (int c = 0; c < 3; ++c)
                relative[static_cast<size_t>(k) * 3 + static_cast<size_t>(c)] = static_cast<uint16_t>(d.indices[static_cast<size_t>(k) * 3 + static_cast<size_t>(c)] - n.firstVertex);
    for (uint16_t i : relative)
        w.I16(i);
    for (const std::string& name : d.textureNames)
        w.Name(name.c_str());
    for (const J3dNode& n : d.nodes) {
        w.Name(n.name);
        w.F32(n.offset[0]), w.F32(n.offset[1]), w.F32(n.offset[2]), w.U32(0);
        w.F32(n.rotationY), w.F32(n.rotationX), w.F32(n.rotationZ);
        w.U32(static_cast<uint32_t>(n.nextSibling)), w.U32(static_cast<uint32_t>(n.link2)), w.U32(static_cast<uint32_t>(n.link3));
        w.U32(static_cast<uint32_t>(n.firstChild));
        w.I16(n.triangleCount), w.I16(n.firstTriangle), w.I16(n.vertexCount), w.I16(n.firstVertex), w.I16(n.textureRuns), w.I16(n.material);
        w.U32(0), w.U32(0);
    }
    // The reader takes exactly one byte per triangle, so this list must have indices.size() / 3
    // entries or the materials after it shift.
    for (int8_t k : d.triangleTextures)
        out.push_back(static_cast<uint8_t>(k));
    for (const J3dMaterial& m : d.materials) {
        for (float f : m.ambient)
            w.F32(f);
        for (float f : m.diffuse)
            w.F32(f);
        for (float f : m.specular)
            w.F32(f);
        for (float f : m.emissive)
            w.F32(f);
        w.F32(m.power);
    }
    return out;
}

// Loading hooks.

namespace {

// The default loader, for models lying as plain files. An unresolved path fails before anything is
// read.
bool ReadModelFile(const char* name, std::vector<uint8_t>& image)
{
    image.clear();
    const std::optional<std::string> path = platform::ResolvePath(name);
    return path && platform::ReadWholeFile(*path, image, kMaxModelFile);
}

// Every J3dModel reads its bytes through this pointer. It starts with plain files, and
// SetModelLoader or InstallWorldAllocators swaps it for all later loads.
J3dLoader g_loader = ReadModelFile;
GxArchiveReader* g_worldArchives = nullptr;
std::string g_worldFolder;

// Loads from the "3d" archive in the world folder. Only a bare name is accepted, and an empty
// member counts as a failure.
bool ReadWorldModel(const char* name, std::vector<uint8_t>& image)
{
    image.clear();
    if (!g_worldArchives || !platform::IsBareName(name))
        return false;
    GxArchiveReader& a = *g_worldArchives;
    a.PushArchiveDirectory();
    a.PushArchive();
    a.SetArchiveDirectory(g_worldFolder.c_str());
    // The result is kept in a variable so that the pops below run after a failure too. They undo
    // the pushes in reverse order, which gives the reader back its earlier archive and directory.
    const bool ok = a.SelectArchive("3d") && a.ReadArchiveMember(name, image) && !image.empty();
    a.PopArchive();
    a.PopArchiveDirectory();
    return ok;
}

} // namespace

void SetModelLoader(J3dLoader loader) { g_loader = loader; }

void InstallWorldAllocators(GxArchiveReader* archives, const std::string& graphicsFolder)
{
    // Only the pointer is kept, so the reader must outlive later model loads; the folder name is
    // copied.
    g_worldArchives = archives;
    g_worldFolder = graphicsFolder;
    g_loader = ReadWorldModel;
}

// The model.

namespace {

// Every node reached from node 0, each with its offset summed from the root; the parse has
// checked that the links form a tree.
template <typename Visit>
void WalkTree(const std::vector<J3dNode>& nodes, Visit visit)
{
    // Depth first: a node, then its children, then its next sibling; each item carries the
    // running offset of its parent.
    struct Item {
        int32_t node;
        float offset[3];
    };
    std::vector<Item> pending{{0, {0, 0, 0}}};
    while (!pending.empty()) {
        const Item it = pending.back();
        pending.pop_back();
        // Missing links are pushed like the others and dropped here.
        if (it.node < 0)
            continue;
        const J3dNode& n = nodes[static_cast<size_t>(it.node)];
        const float running[3] = {it.offset[0] + n.offset[0], it.offset[1] + n.offset[1], it.offset[2] + n.offset[2]};
        visit(n, running);
        // The sibling goes on the stack first, so the child is taken before it. It carries the
        // parent's offset, because a node's own offset moves its children but not its siblings.
        pending.push_back({n.nextSibling, {it.offset[0], it.offset[1], it.offset[2]}});
        pending.push_back({n.firstChild, {running[0], running[1], running[2]}});
    }
}

} // namespace

// Loads, parses, fetches renderer resources and then measures the boxes. On failure it leaves
// loaded false and a text in error, which the caller must check. Without a renderer the model
// still gets its data and bounds, but it cannot draw or test rays.
J3dModel::J3dModel(const char* name, GxRenderer* renderer) : m_renderer(renderer)
{
    std::vector<uint8_t> image;
    if (!g_loader || !name || !g_loader(name, image)) {
        error = "cannot read the model";
        return;
    }
    if (!ParseJ3d(image.data(), image.size(), m_data, error))
        return;
    if (m_renderer) {
        // Stops at the number of slots; ParseJ3d has already set triangles that name a later
        // texture to -1.
        for (size_t i = 0; i < m_data.textureNames.size() && i < J3dData::kMaxTextures; ++i) {
            m_textures[i] = m_renderer->GetTexture(m_data.textureNames[i].c_str(), 0x45);
            // A reference with a null handle is kept as well, because it still has to be released
            // in the destructor.
            if (!m_textures[i] || !m_textures[i]->handle)
                platform::DebugPrintf("Model %s: texture %s not found: drawn untextured\n", name, m_data.textureNames[i].c_str());
        }
        // Renderer buffers of the kind-0 vertices and the model-wide indices; a failure leaves
        // them null and the buffer draws draw nothing.
        const int32_t vertices = static_cast<int32_t>(m_data.vertices.size()), indices = static_cast<int32_t>(m_data.indices.size());
        m_vertexBuffer = m_renderer->CreateVertexBuffer(vertices, 0);
        if (void* p = m_renderer->LockVertexBuffer(m_vertexBuffer)) {
            // Copies whole structures, so J3dVertex must keep the layout of the renderer's kind-0
            // vertex.
            std::memcpy(p, m_data.vertices.data(), m_data.vertices.size() * sizeof(J3dVertex));
            m_renderer->UnlockVertexBuffer(m_vertexBuffer);
        }
        m_indexBuffer = m_renderer->CreateIndexBuffer(indices);
        if (void* p = m_renderer->LockIndexBuffer(m_indexBuffer)) {
            std::memcpy(p, m_data.indices.data(), m_data.indices.size() * sizeof(uint16_t));
            m_renderer->UnlockIndexBuffer(m_indexBuffer);
        }
    }

    // Boxes and bounds.
    m_boxes.assign(m_data.nodes.size(), J3dBox{});
    // Starts inside out, far beyond the 1e5 limit of a coordinate, so the first vertex replaces
    // both ends.
    for (int c = 0; c < 3; ++c) {
        boundsMin[c] = 1e8f;
        boundsMax[c] = -1e8f;
    }
    WalkTree(m_data.nodes, [this](const J3dNode& n, const float running[3]) {
        J3dBox& box = m_boxes[static_cast<size_t>(n.index)];
        for (int c = 0; c < 3; ++c) {
            box.min[c] = 1e8f;
            box.max[c] = -1e8f;
        }
        for (int32_t k = n.firstVertex; k < n.firstVertex + n.vertexCount; ++k) {
            const J3dVertex& vx = m_data.vertices[static_cast<size_t>(k)];
            const float p[3] = {vx.x, vx.y, vx.z};
            for (int c = 0; c < 3; ++c) {
                // The model's bounds take the offsets summed from the root, while the node's box
                // takes only its own. With a root offset of 10, a child offset of 5 and a vertex
                // at 1, the bounds see 16 and the child's box sees 6. Node turns enter neither.
                boundsMin[c] = std::min(boundsMin[c], p[c] + running[c]);
                boundsMax[c] = std::max(boundsMax[c], p[c] + running[c]);
                box.min[c] = std::min(box.min[c], p[c] + n.offset[c]);
                box.max[c] = std::max(box.max[c], p[c] + n.offset[c]);
            }
        }
        float diagonal = 0;
        for (int c = 0; c < 3; ++c) {
            box.centre[c] = (box.min[c] + box.max[c]) / 2;
            box.half[c] = std::fabs(box.max[c] - box.min[c]) / 2;
            diagonal += (box.max[c] - box.min[c]) * (box.max[c] - box.min[c]);
        }
        // Half the box's diagonal: sides 2, 4 and 4 give sqrt(36) / 2 = 3.
        box.radius = std::sqrt(diagonal) / 2;
    });
    float sum = 0;
    for (int c = 0; c < 3; ++c) {
        // The radius is measured from the model's origin, not from the middle of the box, so the
        // farther face counts on each axis. Reaches of 3, 4 and 0 give sqrt(9 + 16) = 5.
        const float e = std::max(std::fabs(boundsMin[c]), std::fabs(boundsMax[c]));
        sum += e * e;
    }
    radius = std::sqrt(sum);
    // Set last, so every early return above leaves the model marked as not loaded.
    loaded = true;
}

// Gives textures and buffers back through the renderer, which therefore has to outlive the model.
J3dModel::~J3dModel()
{
    if (!m_renderer)
        return;
    for (TextureRef* t : m_textures)
        if (t)
            m_renderer->ReleaseTexture(t);
    m_renderer->ReleaseIndexBuffer(m_indexBuffer);
    m_renderer->ReleaseVertexBuffer(m_vertexBuffer);
}

// Ignores case and answers the first match in file order. It searches the whole list, so it also
// finds nodes that no link reaches. The pointer is valid as long as the model.
const J3dNode* J3dModel::FindNode(const char* name) const
{
    if (!name)
        return nullptr;
    for (const J3dNode& n : m_data.nodes)
        if (platform::EqualsNoCase(n.name, name))
            return &n;
    return nullptr;
}

// Casting const away is allowed because this overload runs only on a model that is not const.
J3dNode* J3dModel::FindNode(const char* name) { return const_cast<J3dNode*>(static_cast<const J3dModel*>(this)->FindNode(name)); }

// The box includes the node's own offset but none of its parents'. When it answers false, out is
// left as it was.
bool J3dModel::GetNodeBox(J3dBox* out, const char* name) const
{
    const J3dNode* n = FindNode(name);
    if (!n || !out)
        return false;
    *out = m_boxes[static_cast<size_t>(n->index)];
    return true;
}

void J3dModel::SetMaterialAlpha(float value)
{
    // Changes the diffuse alpha only. DrawTree sorts nodes into passes by the ambient alpha, so no
    // node changes pass.
    for (J3dMaterial& m : m_data.materials)
        m.diffuse[3] = value;
}

// Drawing.

void J3dModel::Draw(bool cull, bool twoPass, bool useBuffers, bool layerPass, TextureRef* layerTexture)
{
    if (!loaded || !m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    // Kept in a member because DrawRange, further down, chooses between buffers and local indices
    // by it.
    m_useBuffers = useBuffers;
    auto bind = [this, &r](int32_t kind) {
        if (m_useBuffers)
            r.SetBuffers(m_vertexBuffer, m_indexBuffer, kind);
    };
    r.SetAlphaBlend(1);
    // Takes precedence over layerPass. Opaque nodes go first and fill the depth buffer;
    // translucent ones follow with depth writes off, so they are hidden by opaque parts but do not
    // hide each other.
    if (twoPass) {
        bind(0);
        DrawTree(0, cull, Pass::Opaque);
        r.PushRenderState();
        r.SetZWrite(0);
        DrawTree(0, cull, Pass::Translucent);
        r.PopRenderState();
    } else if (!layerPass) {
        bind(0);
        DrawTree(0, cull, Pass::All);
    } else {
        // The layer draw takes two rounds: the whole model with kind 5, then the opaque nodes
        // again with kind 4 and the layer texture. Buffers are bound again for each kind.
        m_shaderKind = 5;
        bind(5);
        DrawTree(0, cull, Pass::All);
        m_shaderKind = 4;
        r.PushRenderState();
        bind(4);
        // Stays on stage 0 for the whole second round, because DrawRange leaves textures alone
        // while the kind is 4.
        r.PushTexture(layerTexture, 0);
        DrawTree(0, cull, Pass::Opaque);
        r.PopRenderState();
        r.PopTexture(0);
        // Back to the value the other branches expect; they do not set the kind themselves.
        m_shaderKind = 0;
    }
}

void J3dModel::DrawTree(int32_t start, bool cull, Pass pass)
{
    // Siblings in a loop, children by recursion: the parse refused links that are not a tree.
    GxRenderer& r = *m_renderer;
    for (int32_t i = start; i >= 0; i = m_data.nodes[static_cast<size_t>(i)].nextSibling) {
        const J3dNode& n = m_data.nodes[static_cast<size_t>(i)];
        const J3dBox& box = m_boxes[static_cast<size_t>(i)];
        // Tested before this node's matrix is pushed, which fits a box that already includes the
        // node's offset but not its turns.
        const bool visible = !cull || r.IsBoxVisible({box.min[0], box.min[1], box.min[2]}, {box.max[0], box.max[1], box.max[2]});
        r.PushMatrix();
        r.Translate(n.offset[0], n.offset[1], n.offset[2]);
        r.RotateZ(n.rotationZ);
        r.RotateX(n.rotationX);
        r.RotateY(n.rotationY);
        // A node without material counts as opaque.
        const float alpha = n.material >= 0 ? m_data.materials[static_cast<size_t>(n.material)].ambient[3] : 1.0f;
        // A node with ambient alpha 1.0 is drawn in the opaque pass and one with 0.5 in the
        // translucent pass, so two passes draw each node at most once.
        const bool kept = pass == Pass::All || (pass == Pass::Opaque ? alpha >= 1.0f : alpha < 1.0f);
        // A name containing "Grp", in exactly this case, suppresses the node's own triangles but
        // not its children.
        if (kept && n.triangleCount > 0 && n.drawFlag == 1 && visible && !std::strstr(n.name, "Grp"))
            DrawNode(n);
        // Children are visited even if this box is out of view, since it covers only the node's
        // own vertices. A draw flag other than 1 hides the whole branch, while the siblings go on.
        if (n.firstChild >= 0 && n.drawFlag == 1)
            DrawTree(n.firstChild, cull, pass);
        // Popped before the next sibling, which must start from the parent's matrix.
        r.PopMatrix();
    }
}

void J3dModel::DrawNode(const J3dNode& n)
{
    if (n.material >= 0) {
        const J3dMaterial& j = m_data.materials[static_cast<size_t>(n.material)];
        GxMaterial m{};
        std::memcpy(m.diffuse, j.diffuse, sizeof m.diffuse);
        std::memcpy(m.ambient, j.ambient, sizeof m.ambient);
        std::memcpy(m.specular, j.specular, sizeof m.specular);
        std::memcpy(m.emissive, j.emissive, sizeof m.emissive);
        m.power = j.power;
        m_renderer->SetMaterial(m);
    }
    if (n.textureRuns <= 1) {
        TextureRef* t = nullptr;
        if (n.textureRuns == 1) {
            // Reading the first triangle is valid because DrawTree calls this only for nodes with
            // at least one.
            const int8_t k = m_data.triangleTextures[static_cast<size_t>(n.firstTriangle)];
            t = k >= 0 ? m_textures[k] : nullptr; // a run of texture -1 binds none
        }
        DrawRange(n.firstVertex, n.vertexCount, n.firstTriangle, n.triangleCount, t);
        return;
    }
    int32_t k = n.firstTriangle;
    const int32_t end = n.firstTriangle + n.triangleCount;
    // Splits the triangles wherever the texture changes: textures 2, 2, 5 make one draw of two
    // triangles and one of a single triangle.
    while (k < end) {
        const int8_t texture = m_data.triangleTextures[static_cast<size_t>(k)];
        int32_t runEnd = k + 1;
        while (runEnd < end && m_data.triangleTextures[static_cast<size_t>(runEnd)] == texture)
            ++runEnd;
        if (texture >= 0) {
            // The largest node-relative index tells how many vertices the run needs. Indices 0, 1,
            // 2, 2, 1, 5 give 5 + 1 = 6 vertices from firstVertex.
            int32_t largest = 0;
            for (int32_t j = k * 3; j < runEnd * 3; ++j)
                largest = std::max<int32_t>(largest, m_data.indices[static_cast<size_t>(j)] - n.firstVertex);
            DrawRange(n.firstVertex, largest + 1, k, runEnd - k, m_textures[texture]);
        }
        k = runEnd;
    }
}

void J3dModel::DrawRange(int32_t firstVertex, int32_t vertexCount, int32_t firstTriangle, int32_t triangleCount, TextureRef* texture)
{
    GxRenderer& r = *m_renderer;
    // The push here is matched by a pop on both ways out; both depend on the same test, so the
    // stack stays even.
    if (m_shaderKind != 4)
        r.PushTexture(texture, 0);
    if (m_useBuffers) {
        // The buffer draw wants the first index, not the first triangle, hence the factor 3.
        r.DrawBufferRange(firstVertex, vertexCount, firstTriangle * 3, triangleCount, m_shaderKind);
        if (m_shaderKind != 4)
            r.PopTexture(0);
        return;
    }
    // The renderer draws node-relative indices over the node's own vertices.
    std::vector<uint16_t>& local = m_localIndices;
    // A member used as scratch space, so its memory is reused from draw to draw.
    local.resize(static_cast<size_t>(triangleCount) * 3);
    // Turns model-wide numbers back into node-relative ones: with firstVertex 100, index 105
    // becomes 5, counted from the vertex pointer passed below.
    for (size_t j = 0; j < local.size(); ++j)
        local[j] = static_cast<uint16_t>(m_data.indices[static_cast<size_t>(firstTriangle) * 3 + j] - firstVertex);
    r.DrawMesh(m_data.vertices.data() + firstVertex, vertexCount, local.data(), triangleCount * 3);
    if (m_shaderKind != 4)
        r.PopTexture(0);
}

// Rays and overlaps.

bool J3dModel::IntersectSegment(const float origin[3], const float direction[3], int32_t* count, float (*points)[3], int32_t maximum, bool nearest)
{
    // count is read as well as written: new hits go after the *count points already there, so the
    // caller sets it first. The renderer is needed for the triangle test itself.
    if (!loaded || !m_renderer || !count)
        return false;
    // Hits are compared by t, which counts lengths of direction. In nearest mode a hit at 99999 or
    // beyond is not stored, though the answer is still true.
    float best = 99999.0f;
    bool any = false;
    m_hitNode = nullptr;
    const GxPoint3 o{origin[0], origin[1], origin[2]}, d{direction[0], direction[1], direction[2]};
    WalkTree(m_data.nodes, [&](const J3dNode& n, const float run[3]) {
        for (int32_t k = n.firstTriangle; k < n.firstTriangle + n.triangleCount; ++k) {
            GxPoint3 p[3];
            for (int c = 0; c < 3; ++c) {
                const J3dVertex& v = m_data.vertices[m_data.indices[static_cast<size_t>(k) * 3 + static_cast<size_t>(c)]];
                // Moved by the summed offsets only, without the node turns, so the ray must be
                // given in the model's own space.
                p[c] = {v.x + run[0], v.y + run[1], v.z + run[2]};
            }
            float t = 0, u = 0, w = 0;
            // Each vertex in turn as the first, as a guard against edge misses.
            if (!m_renderer->IntersectRayTriangle(o, d, p[0], p[1], p[2], &t, &u, &w) || !m_renderer->IntersectRayTriangle(o, d, p[1], p[2], p[0], &t, &u, &w) ||
                !m_renderer->IntersectRayTriangle(o, d, p[2], p[0], p[1], &t, &u, &w))
                continue;
            // Set before the room is checked, so a null points or a full list still gives a plain
            // yes or no.
            any = true;
            if (*count >= maximum || !points)
                continue;
            const float hit[3] = {o.x + t * d.x, o.y + t * d.y, o.z + t * d.z};
            if (!nearest) {
                std::memcpy(points[*count], hit, sizeof hit);
                ++*count;
            } else if (t < best) {
                // Nearest mode keeps overwriting points[0] and leaves *count unchanged. The node
                // is recorded only here, so m_hitNode stays null in the other mode.
                best = t;
                std::memcpy(points[0], hit, sizeof hit);
                m_hitNode = &n;
            }
        }
    });
    return any;
}

namespace {

struct Mat3 {
    double m[3][3];
};

Mat3 Multiply(const Mat3& a, const Mat3& b)
{
    // Must start at zero, since the loops add into it. For row vectors the product applies a first
    // and then b.
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// The whole-degree cosine table the game shares; the sine is read 270 degrees on.
double TableCos(double angle)
{
    // Adding 360 lifts small negative angles and the half rounds to a whole degree: 89.6 gives
    // 450.1, cut to 450, which leaves 90. A remainder that is still negative is wrapped on the
    // next line.
    const int index = static_cast<int>(angle + 360.5) % 360;
    return std::cos(static_cast<double>(index < 0 ? index + 360 : index) * 3.14159265358979323846 / 180.0);
}
double TableSin(double angle)
{
    // The 630.5 is 360 + 270 + 0.5. For 90 degrees it gives 720, remainder 0, and cos 0 = 1, the
    // sine of 90.
    const int index = static_cast<int>(angle + 630.5) % 360;
    return std::cos(static_cast<double>(index < 0 ? index + 360 : index) * 3.14159265358979323846 / 180.0);
}

Mat3 Placement(const float a[3])
{
    // Angles are in degrees; the first gets half a turn and the other two are reversed. An
    // attitude of all zeros thus gives a matrix that flips x and z and leaves y alone.
    const double y = a[0] + 180.0, x = 360.0 - a[1], z = 360.0 - a[2];
    const double cy = TableCos(y), sy = TableSin(y), cx = TableCos(x), sx = TableSin(x), cz = TableCos(z), sz = TableSin(z);
    const Mat3 ry{{{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}}};
    const Mat3 rx{{{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}}};
    const Mat3 rz{{{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}}};
    // With row vectors this turns about y first, then x, then z; matrix products do not commute,
    // so the order matters.
    return Multiply(Multiply(ry, rx), rz);
}

struct Oriented {
    double centre[3];
    double axis[3][3]; // rows of the placement: the box's axes for row vectors
    double half[3];
};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool Separated(const Oriented& a, const Oriented& b, const double* axis)
{
    // Parallel edges give a cross product of zero length, which can separate nothing. Skipping it
    // also keeps rounding noise from deciding.
    if (Dot(axis, axis) < 1e-12)
        return false;
    double ra = 0, rb = 0;
    for (int i = 0; i < 3; ++i) {
        // Half the box's extent along the axis, as the sum of what its three half sides
        // contribute. The axis need not have unit length, because the distance below scales with
        // it too.
        ra += a.half[i] * std::fabs(Dot(a.axis[i], axis));
        rb += b.half[i] * std::fabs(Dot(b.axis[i], axis));
    }
    double d[3] = {b.centre[0] - a.centre[0], b.centre[1] - a.centre[1], b.centre[2] - a.centre[2]};
    // Half sides of 1 and 1 with centres 3 apart along a unit axis give 3 > 2, a gap. Boxes that
    // just touch do not count as separated.
    return std::fabs(Dot(d, axis)) > ra + rb;
}

// The separating axis test: two boxes are apart exactly if a gap shows along one of 15 directions,
// the three axes of each box and the nine cross products of their edges. The first gap ends the
// test.
bool Overlap(const Oriented& a, const Oriented& b)
{
    for (int i = 0; i < 3; ++i)
        if (Separated(a, b, a.axis[i]) || Separated(a, b, b.axis[i]))
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double* u = a.axis[i];
            const double* v = b.axis[j];
            const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            if (Separated(a, b, c))
                return false;
        }
    return true;
}

Oriented Place(const J3dBox& box, const Mat3& r, const double offset[3])
{
    Oriented o{};
    for (int j = 0; j < 3; ++j) {
        // The box's centre is turned with the model and then moved, so an off-centre box swings
        // around the model's origin.
        o.centre[j] = offset[j];
        for (int i = 0; i < 3; ++i)
            o.centre[j] += box.centre[i] * r.m[i][j];
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            o.axis[i][j] = r.m[i][j];
        o.half[i] = box.half[i];
    }
    return o;
}

} // namespace

bool J3dModel::Collides(const J3dModel& other, const float positionA[3], const float attitudeA[3], const float positionB[3], const float attitudeB[3]) const
{
    if (!loaded || !other.loaded)
        return false;
    const Mat3 ra = Placement(attitudeA), rb = Placement(attitudeB);
    // This model is placed at the origin and the other at the difference of the positions, so only
    // their relative place matters.
    const double zero[3] = {0, 0, 0};
    const double offset[3] = {double(positionA[0]) - positionB[0], double(positionB[1]) - positionA[1], double(positionA[2]) - positionB[2]};
    // Tries every pair of node boxes and stops at the first overlap. It compares boxes, not
    // triangles, so true means the boxes meet.
    for (const J3dBox& ob : other.m_boxes) {
        const Oriented b = Place(ob, rb, offset);
        for (const J3dBox& tb : m_boxes)
            if (Overlap(Place(tb, ra, zero), b))
                return true;
    }
    return false;
}

// The cache.

namespace {

struct CacheEntry {
    J3dModel* model;
    std::string name;
    int32_t count;
};
// Null until InitModelCache runs; GetModel calls that itself, so no separate setup is needed.
std::vector<CacheEntry>* g_cache = nullptr;

} // namespace

void InitModelCache()
{
    if (!g_cache)
        g_cache = new std::vector<CacheEntry>();
}

void FreeModelCache()
{
    // Frees the list but not the models in it. A model released afterwards is no longer counted,
    // so ReleaseModel deletes it at once.
    delete g_cache;
    g_cache = nullptr;
}

// strnlen stops at width, so a fixed field without a terminator can be passed. "arrow" becomes
// "arrow.j3d"; a name with a dot stays as it is, and a null or empty one gives an empty string.
std::string ModelMemberName(const char* name, size_t width)
{
    std::string n(name ? name : "", name ? strnlen(name, width) : 0);
    if (n.empty() || n.find('.') != std::string::npos)
        return n;
    return n + ".j3d";
}

J3dModel* GetModel(const char* name, GxRenderer* renderer)
{
    if (!name)
        return nullptr;
    // Longer names were cut once; now they are refused, so two long names never meet as one.
    if (std::strlen(name) > 79)
        return nullptr;
    InitModelCache();
    for (CacheEntry& e : *g_cache)
        if (platform::EqualsNoCase(e.name, name)) {
            // A hit ignores the renderer argument: the model keeps the one it was first loaded
            // with. Each successful call needs its own ReleaseModel.
            ++e.count;
            return e.model;
        }
    J3dModel* m = new J3dModel(name, renderer);
    // A failed load is not cached, so the next call with this name tries again.
    if (!m->loaded) {
        delete m;
        return nullptr;
    }
    g_cache->push_back({m, name, 1});
    return m;
}

void ReleaseModel(J3dModel* model)
{
    if (!model)
        return;
    if (g_cache)
        for (auto it = g_cache->begin(); it != g_cache->end(); ++it)
            if (it->model == model) {
                // With two holders the first release only lowers the count to 1; the second erases
                // the entry and deletes the model. The erase invalidates the iterator, so the loop
                // must end here.
                if (--it->count == 0) {
                    g_cache->erase(it);
                    delete model;
                }
                return;
            }
    // Reached for a model the cache does not list, such as one made directly with new; it has no
    // count and is deleted at once.
    delete model;
}
