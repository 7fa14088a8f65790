// The abstract 3D renderer that the views, the world, the model library and the 2D layer draw
// through, with what it does without a device: the texture cache by name, the quads and the
// ray/triangle test. GxRendererD3D8 is its one implementation.
#pragma once
#include <cstdint>

#include "Utils/FlexLL.h"

namespace platform::gl {
class Texture;
class VertexBuffer;
class IndexBuffer;
}

using GxTextureHandle = platform::gl::Texture*;
using GxVertexBuffer = platform::gl::VertexBuffer;
using GxIndexBuffer = platform::gl::IndexBuffer;

// A cached texture by name. The name comes first, so a TextureRef pointer can stand for its name.
struct TextureRef {
    static constexpr int kNameSize = 80; // at most 79 characters are kept; longer names are cut
    char name[kNameSize];
    GxTextureHandle handle; // null when the load or creation failed
};

struct TextureCacheEntry {
    TextureRef* ref;
    int32_t count;
};

// Vertex kind 0: position, normal, one texture pair.
struct GxVertex {
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(GxVertex) == 32);

// Vertex kind 1: position, diffuse and specular ARGB, one texture pair.
struct GxColoredVertex {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(GxColoredVertex) == 28);

// Vertex kind 2: position, normal, two texture pairs.
struct GxVertex2UV {
    float x, y, z, nx, ny, nz, u0, v0, u1, v1;
};
static_assert(sizeof(GxVertex2UV) == 40);

// Vertex kind 3: transformed screen position with rhw, diffuse, specular, one texture pair.
struct GxScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(GxScreenVertex) == 32);

struct GxPoint3 {
    float x, y, z;
};

// A surface's colours under light (r, g, b, a each) and its shininess.
struct GxMaterial {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};
// A light: type 1 point, 2 spot, 3 directional (only directional lights are drawn).
struct GxLight {
    int32_t type;
    float diffuse[4], specular[4], ambient[4];
    float position[3], direction[3];
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};

// What LockTexture answers about level 0 of a texture.
struct GxTextureLock {
    void* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint32_t format = 0; // Direct3D format number
};

class GxRenderer {
public:
    GxRenderer();
    virtual ~GxRenderer();
    GxRenderer(const GxRenderer&) = delete;
    GxRenderer& operator=(const GxRenderer&) = delete;

    // Scene.
    virtual void BeginScene() = 0;
    virtual void Clear(uint8_t flags) = 0; // 1 depth, 2 colour
    virtual void EndScene() = 0;
    virtual void FlushBatches() = 0;
    // Collecting triangles instead of drawing them: 1 sorted back to front in local positions;
    // 2 back to front, 3 by texture name, 4 in order, in world positions; 0 draws at once.
    virtual void SetBatchMode(int32_t mode) = 0;
    virtual void SetTextureBatching(uint8_t flag) = 0;
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void Idle() {}

    // Transforms: the stack chosen by MatrixMode (0 world, 1 view, 2 projection, 3 texture).
    virtual void SetPerspective(float fieldOfView, float aspect, float nearPlane, float farPlane) = 0;
    virtual void SetOrthographic(float left, float right, float top, float bottom, float nearPlane, float farPlane) = 0;
    virtual void MatrixMode(int32_t mode) = 0;
    virtual void PushMatrix() = 0;
    virtual void PushIdentity() = 0;
    virtual void PopMatrix() = 0;
    virtual void Translate(float x, float y, float z) = 0;
    virtual void Scale(float x, float y, float z) = 0;
    virtual void RotateX(float angle) = 0;
    virtual void RotateY(float angle) = 0;
    virtual void RotateZ(float angle) = 0;
    virtual void Rotate(float angle, float x, float y, float z) = 0;
    virtual void TranslateGlobal(float x, float y, float z) = 0;
    virtual void ScaleGlobal(float x, float y, float z) = 0;
    virtual void RotateXGlobal(float angle) = 0;
    virtual void RotateYGlobal(float angle) = 0;
    virtual void RotateZGlobal(float angle) = 0;
    virtual void RotateGlobal(float angle, float x, float y, float z) = 0;
    virtual void SetCameraView(float x, float y, float z, float roll, float pitch, float yaw) = 0;

    // Drawing.
    virtual void DrawMesh(const GxVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount) = 0;
    virtual void DrawColoredMesh(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t, int32_t) = 0;
    virtual void DrawScreenMesh(const GxScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) = 0;
    // Two texture layers: with the texture layer on, stage 0's texture added to (additive layer) or
    // multiplied by stage 1's, each from its own coordinate pair.
    virtual void DrawMesh2UV(const GxVertex2UV* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t, int32_t) = 0;
    virtual void DrawLines(const GxVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) = 0;
    virtual void DrawColoredLines(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) = 0;
    // One point per vertex; the indices are not drawn and their count is what the counter adds.
    virtual void DrawColoredPoints(const GxColoredVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount, int32_t) = 0;

    // Buffers filled once and drawn from (vertex kinds 0 to 5; kinds 4 and 5 go through the
    // vertex shaders). Creation failures give null; release ignores null; a lock takes the whole
    // buffer and answers null on failure.
    virtual GxVertexBuffer* CreateVertexBuffer(int32_t count, int32_t kind) = 0;
    virtual GxIndexBuffer* CreateIndexBuffer(int32_t count) = 0;
    virtual void ReleaseVertexBuffer(GxVertexBuffer* buffer) = 0;
    virtual void ReleaseIndexBuffer(GxIndexBuffer* buffer) = 0;
    virtual void* LockVertexBuffer(GxVertexBuffer* buffer) = 0;
    virtual void UnlockVertexBuffer(GxVertexBuffer* buffer) = 0;
    virtual void* LockIndexBuffer(GxIndexBuffer* buffer) = 0;
    virtual void UnlockIndexBuffer(GxIndexBuffer* buffer) = 0;
    // Triangles of the buffers set last, their indices in firstVertex .. firstVertex + vertexCount - 1.
    virtual void DrawBufferRange(int32_t firstVertex, int32_t vertexCount, int32_t firstIndex, int32_t triangleCount, int32_t kind) = 0;
    virtual void DrawBuffers(GxVertexBuffer* vertices, GxIndexBuffer* indices, int32_t vertexCount, int32_t triangleCount, int32_t kind) = 0;
    virtual void SetBuffers(GxVertexBuffer* vertices, GxIndexBuffer* indices, int32_t kind) = 0;
    // Angles in degrees; the quad lies in its local x-y plane, corners (left, bottom) .. (right, top),
    // the top edge shifted by (topShiftX, topShiftY).
    virtual void DrawSquare(float x, float y, float z, float yaw, float pitch, float roll, float halfSize, uint32_t colour);
    virtual void DrawQuad(float x, float y, float z, float yaw, float pitch, float roll, float left, float right, float bottom, float top,
                          uint32_t colour, float topShiftX, float topShiftY);
    virtual void DrawHalfSquare(float x, float y, float z, float yaw, float pitch, float roll, float halfSize, uint32_t colour);

    // Textures per stage (0 to 3).
    virtual void PushTexture(TextureRef* texture, int32_t stage) = 0;
    virtual void PopTexture(int32_t stage) = 0;
    virtual void SetTopTexture(TextureRef* texture, int32_t stage) = 0;

    // Render state: setters change the top records only; every draw sends what differs from what
    // the device last received. Pushes copy the top record; pops return to the one below.
    virtual void SetCullNone(uint8_t flag) = 0;
    virtual void SetZWrite(uint8_t flag) = 0;
    virtual void SetZTest(uint8_t flag) = 0;          // less
    virtual void SetZTestLessEqual(uint8_t flag) = 0; // less-equal
    virtual void SetAlphaBlend(uint8_t flag) = 0;     // blend mode 2 or 0
    virtual void SetDither(uint8_t flag) = 0;
    virtual void SetFillMode(int32_t mode) = 0; // 1 point, 2 wireframe, 3 solid
    virtual void SetTextureClamp(uint8_t flag) = 0;
    // 0 opaque, 1 alpha-tested at 207, 2 and 3 blended, 4 bump-mapped environment, 5 colour
    // blend, 6 and 7 detail layer; other numbers are only stored.
    virtual void SetBlendMode(int32_t mode) = 0;
    virtual void SetAdditiveLayer(uint8_t flag) = 0;
    virtual void SetTextureLayer(uint8_t flag) = 0;
    // Mode 0 off, 1 linear (table), 2 exponential, 3 exponential squared, 4 on with no mode.
    virtual void SetFog(int32_t mode, float r, float g, float b, float start, float end, float density) = 0;
    // Lighting of meshes with normals (coloured and screen meshes are drawn unlit).
    virtual void SetLighting(uint8_t flag) = 0;
    // The device's material, and its lights 0 to 7: a null light only turns it off.
    virtual void SetMaterial(const GxMaterial& material) = 0;
    virtual void SetLight(int32_t index, const GxLight* light) = 0;
    virtual void DisableLight(int32_t index) = 0;
    virtual void PushRenderState() = 0;
    virtual void PopRenderState() = 0;
    virtual void PushTextureStages() = 0;
    virtual void PopTextureStages() = 0;

    // Queries on the current stack's top and the view volume.
    virtual void TransformPoint(GxPoint3* out, const GxPoint3& in) = 0;
    virtual void InverseTransformPoint(GxPoint3* out, const GxPoint3& in) = 0;
    virtual uint8_t IsSphereVisible(float x, float y, float z, float radius) = 0;
    virtual uint8_t IsBoxVisible(const GxPoint3&, const GxPoint3&) { return 1; }
    // The ray through a screen point (from the screen origin); the direction is not normalised.
    virtual void GetPickRay(int32_t screenX, int32_t screenY, GxPoint3* origin, GxPoint3* direction) = 0;

    // The texture cache: names compare without regard to letter case. A failed load stays cached
    // with a null handle and is not retried.
    virtual TextureRef* GetTexture(const char* name, uint32_t flags);
    virtual TextureRef* GetEmptyTexture(const char* name, uint32_t flags, int32_t sizeIndex);
    // By name or by the TextureRef (its name); the last release destroys the texture.
    virtual void ReleaseTexture(const char* key);
    void ReleaseTexture(const TextureRef* ref) { ReleaseTexture(ref ? ref->name : nullptr); }
    virtual bool LockTexture(GxTextureLock* out, TextureRef* texture) = 0;
    virtual void UnlockTexture(TextureRef* texture) = 0;

    // Front faces only; t is not limited (hits behind the origin count).
    virtual uint8_t IntersectRayTriangle(const GxPoint3& origin, const GxPoint3& direction, const GxPoint3& v0, const GxPoint3& v1,
                                         const GxPoint3& v2, float* t, float* u, float* v);

    // Texture resources, called by the cache on a miss and on the last release.
    virtual GxTextureHandle LoadTextureFile(const char* name, uint32_t flags) = 0;
    virtual GxTextureHandle CreateTexture(const char* name, uint32_t flags, int32_t sizeIndex) = 0;
    virtual void DestroyTexture(GxTextureHandle texture) = 0;

    // Reference count of a cached name (0 when absent).
    int32_t TextureCount(const char* name) const;
    int32_t CachedTextures() const { return m_cache.Count(); }

    float nearPlane = 5.0f;
    float farPlane = 20000.0f;
    float orthoLeft = 0, orthoRight = 0, orthoTop = 0, orthoBottom = 0;
    uint8_t orthographic = 0;
    int32_t viewportX1 = 0, viewportY1 = 0, viewportX2 = 0, viewportY2 = 0;
    uint32_t clearColour = 0;
    int32_t primitiveCount = 0;

protected:
    // Destroys every texture still cached and frees the records (the device's last act).
    void DropCachedTextures();

private:
    TextureCacheEntry* FindEntry(const char* name) const;
    TextureRef* AddEntry(const char* name);
    // A cached texture by name, or a new entry that loads the file or, when empty, makes a blank one.
    TextureRef* CachedTexture(const char* name, uint32_t flags, int32_t sizeIndex, bool empty);

    FlexLL m_cache;
};
