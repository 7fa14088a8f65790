// A renderer for tests of the 3D world: no device, every call of interest written to a log, the
// sphere test answered by a rule the test sets, and each mesh draw counted.
#pragma once
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/graphics/J3dModel.h"

// Triangle draws, from memory or from buffers, raise meshDraws; line and point draws do not. Most
// state setters do nothing, so a test can only check the state that is logged or stored here.
class RecordingRenderer final : public GxRenderer {
public:
    // Entries stand in call order. Tests match and parse their text, so changing the wording or
    // number format of a Note breaks those that look for it.
    std::vector<std::string> log;
    int32_t meshDraws = 0;
    float lastPerspectiveFar = 0;
    // Everything is visible until a test puts in its own rule. It must stay callable, since
    // calling an empty std::function throws.
    std::function<bool(float x, float y, float z, float radius)> visible = [](float, float, float, float) { return true; };

    // All values arrive as double, so formats may use only floating conversions such as %g or
    // %.4f; %d would be undefined. Arguments beyond those the format names are ignored, which is
    // why they can default to 0.
    void Note(const char* format, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0, double f = 0, double g = 0)
    {
        // Longer text is cut at 255 characters rather than written past the array.
        char text[256];
        std::snprintf(text, sizeof text, format, a, b, c, d, e, f, g);
        log.emplace_back(text);
    }
    // True if some entry begins with the prefix; rfind from position 0 tries only the start of the
    // text. The match does not end at a word, so "SetLight 1" also finds an entry for light 10.
    bool Logged(const std::string& prefix) const
    {
        for (const std::string& l : log)
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    void BeginScene() override { Note("BeginScene"); }
    void Clear(uint8_t flags) override { Note("Clear %g", flags); }
    void EndScene() override { Note("EndScene"); }
    void FlushBatches() override {}
    void SetBatchMode(int32_t) override {}
    void SetTextureBatching(uint8_t) override {}
    void SetViewport(int32_t, int32_t, int32_t, int32_t) override {}
    void SetPerspective(float fov, float aspect, float n, float f) override
    {
        // nearPlane and farPlane belong to the base class and are kept current for code that reads
        // them from there. lastPerspectiveFar holds only the latest call.
        nearPlane = n, farPlane = f, lastPerspectiveFar = f;
        Note("SetPerspective %.6g %.6g %g %g", fov, aspect, n, f);
    }
    void SetOrthographic(float l, float r, float t, float b, float n, float f) override { Note("SetOrthographic %g %g %g %g %g %g", l, r, t, b, n, f); }
    // Depth of each matrix stack (world, view, projection, texture) above where the test began.
    int32_t matrixDepth[4] = {};
    int32_t matrixMode = 0;
    // A mode outside 0 to 3 selects stack 0, which keeps the index within the four counters.
    void MatrixMode(int32_t mode) override { matrixMode = mode >= 0 && mode < 4 ? mode : 0; }
    // Only the depth is tracked, with no matrix behind it. A stack that ends at 0 had as many pops
    // as pushes, and a negative depth means too many pops.
    void PushMatrix() override { ++matrixDepth[matrixMode]; }
    // Counts as a push like any other, so it needs its own PopMatrix in the same mode.
    void PushIdentity() override { ++matrixDepth[matrixMode]; }
    void PopMatrix() override { --matrixDepth[matrixMode]; }
    void Translate(float x, float y, float z) override { Note("Translate %g %g %g", x, y, z); }
    void Scale(float, float, float) override {}
    void RotateX(float) override {}
    void RotateY(float) override {}
    void RotateZ(float) override {}
    void Rotate(float, float, float, float) override {}
    void TranslateGlobal(float, float, float) override {}
    void ScaleGlobal(float, float, float) override {}
    void RotateXGlobal(float) override {}
    void RotateYGlobal(float) override {}
    void RotateZGlobal(float) override {}
    void RotateGlobal(float, float, float, float) override {}
    void SetCameraView(float x, float y, float z, float roll, float pitch, float yaw) override
    {
        Note("SetCameraView %g %g %g %.4f %.4f %.4f", x, y, z, roll, pitch, yaw);
    }
    void DrawMesh(const GxVertex*, int32_t, const uint16_t*, int32_t) override { ++meshDraws; }
    // With keepMeshes on, the vertices of every coloured mesh drawn.
    bool keepMeshes = false;
    std::vector<std::vector<GxColoredVertex>> coloredMeshes;
    // Copies the vertices, because the caller's array need not outlive the call. Every coloured
    // draw is counted, but vertices are kept only while keepMeshes is on.
    void DrawColoredMesh(const GxColoredVertex* v, int32_t count, const uint16_t*, int32_t, int32_t, int32_t) override
    {
        ++meshDraws;
        if (keepMeshes)
            coloredMeshes.emplace_back(v, v + count);
    }
    // Squares and half squares (colour of each) and line draws (vertex count of each).
    std::vector<uint32_t> squares, halfSquares;
    std::vector<int32_t> lineDraws;
    // Notes the colour and then runs the base version, so whatever that draws through the virtual
    // methods is recorded as well.
    void DrawSquare(float x, float y, float z, float yaw, float pitch, float roll, float s, uint32_t colour) override
    {
        squares.push_back(colour);
        GxRenderer::DrawSquare(x, y, z, yaw, pitch, roll, s, colour);
    }
    void DrawHalfSquare(float x, float y, float z, float yaw, float pitch, float roll, float s, uint32_t colour) override
    {
        halfSquares.push_back(colour);
        GxRenderer::DrawHalfSquare(x, y, z, yaw, pitch, roll, s, colour);
    }
    std::vector<GxScreenVertex> screenVertices;
    // Vertices of successive draws are joined into one list without a mark between them; a test
    // that needs them apart must clear the list or count.
    void DrawScreenMesh(const GxScreenVertex* v, int32_t count, const uint16_t*, int32_t, int32_t) override
    {
        ++meshDraws;
        screenVertices.insert(screenVertices.end(), v, v + count);
    }
    void DrawMesh2UV(const GxVertex2UV*, int32_t, const uint16_t*, int32_t, int32_t, int32_t) override { ++meshDraws; }
    void DrawLines(const GxVertex*, int32_t, const uint16_t*, int32_t, int32_t) override {}
    void DrawColoredLines(const GxColoredVertex*, int32_t count, const uint16_t*, int32_t, int32_t) override { lineDraws.push_back(count); }
    void DrawColoredPoints(const GxColoredVertex*, int32_t, const uint16_t*, int32_t, int32_t) override {}
    // With buffers on, each buffer is memory of exactly its size, so a write past it is caught by
    // the address sanitizer.
    bool buffers = false;
    // Growing the outer vector moves the inner ones, but their heap blocks stay where they are, so
    // handles already given out remain valid.
    std::vector<std::vector<uint8_t>> bufferMemory;
    int32_t lastBufferVertices = 0, lastBufferTriangles = 0;
    // The kind picks the vertex size: 2 for two texture coordinates, 1 for coloured, anything else
    // for plain. The handle is the address of the bytes themselves. The count must not be
    // negative, as the cast would turn it into a huge size.
    GxVertexBuffer* CreateVertexBuffer(int32_t count, int32_t kind) override
    {
        if (!buffers)
            return nullptr;
        const size_t size = kind == 2 ? sizeof(GxVertex2UV) : kind == 1 ? sizeof(GxColoredVertex) : sizeof(GxVertex);
        bufferMemory.emplace_back(size * static_cast<size_t>(count));
        return reinterpret_cast<GxVertexBuffer*>(bufferMemory.back().data());
    }
    // Indices are 16 bits wide, so 6 indices take exactly 12 bytes.
    GxIndexBuffer* CreateIndexBuffer(int32_t count) override
    {
        if (!buffers)
            return nullptr;
        bufferMemory.emplace_back(sizeof(uint16_t) * static_cast<size_t>(count));
        return reinterpret_cast<GxIndexBuffer*>(bufferMemory.back().data());
    }
    // The memory stays in bufferMemory until the recorder is destroyed, so its contents can still
    // be read after a release.
    void ReleaseVertexBuffer(GxVertexBuffer*) override {}
    void ReleaseIndexBuffer(GxIndexBuffer*) override {}
    // Since the handle is the address of the memory, locking only hands it back, and null stays
    // null.
    void* LockVertexBuffer(GxVertexBuffer* b) override { return b; }
    void UnlockVertexBuffer(GxVertexBuffer*) override {}
    void* LockIndexBuffer(GxIndexBuffer* b) override { return b; }
    void UnlockIndexBuffer(GxIndexBuffer*) override {}
    // Counted as a draw, but the last buffer sizes are left as they were.
    void DrawBufferRange(int32_t, int32_t, int32_t, int32_t, int32_t) override { ++meshDraws; }
    void DrawBuffers(GxVertexBuffer*, GxIndexBuffer*, int32_t vertexCount, int32_t triangleCount, int32_t) override
    {
        ++meshDraws;
        // Only the latest buffer draw is remembered; earlier counts are overwritten.
        lastBufferVertices = vertexCount, lastBufferTriangles = triangleCount;
    }
    void SetBuffers(GxVertexBuffer*, GxIndexBuffer*, int32_t) override {}
    // Names of the textures pushed on stage 0 (empty for none).
    std::vector<std::string> stageZero;
    // A history of pushes rather than a stack: pops do not shorten it, and other stages leave no
    // entry. The name is copied, so it can be read after the texture is gone.
    void PushTexture(TextureRef* t, int32_t stage) override
    {
        if (stage == 0)
            stageZero.push_back(t ? t->name : "");
    }
    void PopTexture(int32_t) override {}
    void SetTopTexture(TextureRef*, int32_t) override {}
    void SetCullNone(uint8_t) override {}
    void SetZWrite(uint8_t) override {}
    void SetZTest(uint8_t) override {}
    void SetZTestLessEqual(uint8_t) override {}
    void SetAlphaBlend(uint8_t) override {}
    void SetDither(uint8_t) override {}
    void SetFillMode(int32_t mode) override { Note("SetFillMode %g", mode); }
    void SetTextureClamp(uint8_t) override {}
    void SetBlendMode(int32_t mode) override { Note("SetBlendMode %g", mode); }
    void SetAdditiveLayer(uint8_t) override {}
    void SetTextureLayer(uint8_t) override {}
    void SetFog(int32_t mode, float r, float g, float b, float start, float end, float density) override
    {
        Note("SetFog %g %.4f %.4f %.4f %g %g %g", mode, r, g, b, start, end, density);
    }
    void SetLighting(uint8_t) override {}
    void SetMaterial(const GxMaterial&) override {}
    // A null light leaves no entry. Otherwise only the index and direction are noted, to four
    // decimals, and the colours are not.
    void SetLight(int32_t index, const GxLight* light) override
    {
        if (light)
            Note("SetLight %g %.4f %.4f %.4f", index, light->direction[0], light->direction[1], light->direction[2]);
    }
    void DisableLight(int32_t index) override { Note("DisableLight %g", index); }
    void PushRenderState() override {}
    void PopRenderState() override {}
    void PushTextureStages() override {}
    void PopTextureStages() override {}
    // Points pass through unchanged, so positions a test sees have had no camera or world matrix
    // applied.
    void TransformPoint(GxPoint3* out, const GxPoint3& in) override { *out = in; }
    void InverseTransformPoint(GxPoint3* out, const GxPoint3& in) override { *out = in; }
    uint8_t IsSphereVisible(float x, float y, float z, float radius) override { return visible(x, y, z, radius) ? 1 : 0; }
    // Origin and direction are both zero, so the ray points nowhere and picking by it has no
    // meaning in these tests.
    void GetPickRay(int32_t, int32_t, GxPoint3* origin, GxPoint3* direction) override { *origin = *direction = {0, 0, 0}; }
    // Empty textures live here, 16-bit texels, so what is copied into them can be read back.
    struct Texels {
        int32_t side = 0;
        uint32_t format = 0;
        std::vector<uint16_t> texels;
    };
    // Keyed by texture name. A map keeps its entries in place as others are added, so pixels from
    // an earlier lock stay valid until that same name is created again.
    std::map<std::string, Texels> textures;
    int32_t locks = 0;
    // Fails for null and for a name that CreateTexture never saw, leaving out untouched and locks
    // unchanged. The pitch is in bytes: a side of 256 texels gives 512.
    bool LockTexture(GxTextureLock* out, TextureRef* texture) override
    {
        auto it = texture ? textures.find(texture->name) : textures.end();
        if (it == textures.end())
            return false;
        ++locks;
        out->pixels = it->second.texels.data();
        out->width = out->height = it->second.side;
        out->pitch = it->second.side * 2;
        out->format = it->second.format;
        return true;
    }
    void UnlockTexture(TextureRef*) override {}
    // Answers null and stores no texels, so a texture known only from a file cannot be locked
    // here.
    GxTextureHandle LoadTextureFile(const char* name, uint32_t) override
    {
        log.push_back(std::string("LoadTextureFile ") + name);
        return nullptr;
    }
    // The order of the format tests matters: 0x100 together with 0x4 gives 25 even if 0x80 is set,
    // and 0x80 comes before 0x100 alone, so 0x180 gives 23.
    GxTextureHandle CreateTexture(const char* name, uint32_t flags, int32_t sizeIndex) override
    {
        // Creating a name a second time reuses its entry and replaces its size, format and texels.
        Texels& t = textures[name];
        // Index 1 gives a side of 1, 9 gives 256 and 12 gives 2048; anything outside 1 to 12 falls
        // back to 256.
        t.side = sizeIndex >= 1 && sizeIndex <= 12 ? 1 << (sizeIndex - 1) : 256;
        // The 16-bit formats by their flags: A1R5G5B5, R5G6B5, X1R5G5B5.
        t.format = (flags & 0x100) && (flags & 0x4) ? 25 : (flags & 0x80) ? 23 : (flags & 0x100) ? 24 : 21;
        // A fill other than zero lets a test tell texels that were never written from ones written
        // as 0.
        t.texels.assign(static_cast<size_t>(t.side) * t.side, 0x5555);
        // The handle is the number of textures, at least 1 by now, so it is not null. It is no
        // address and must not be followed, and creating an existing name again does not give a
        // new number.
        return reinterpret_cast<GxTextureHandle>(textures.size());
    }
    // The texels are kept, so a test can still inspect them after the texture is destroyed.
    void DestroyTexture(GxTextureHandle) override {}
};

// The file image of a model of one untextured triangle, in one node of that name.
inline std::vector<uint8_t> OneTriangleModel(const std::vector<J3dVertex>& corners, const char* node)
{
    J3dData d;
    // The caller must give at least three corners, since these indices and the vertex count below
    // refer to the first three.
    d.vertices = corners;
    d.indices = {0, 1, 2};
    J3dNode n{};
    // Copies at most one byte less than the array holds. The node was zeroed above, so even a name
    // that is too long ends in a null byte.
    std::strncpy(n.name, node, sizeof n.name - 1);
    // -1 marks an absent link; the 0 left by zeroing would be the index of this very node.
    n.nextSibling = n.link2 = n.link3 = n.firstChild = -1;
    n.triangleCount = 1, n.vertexCount = 3, n.material = -1, n.drawFlag = 1;
    d.nodes.push_back(n);
    // One entry for each triangle, so it has to grow along with the indices; -1 stands for no
    // texture.
    d.triangleTextures = {-1};
    return WriteJ3d(d);
}
