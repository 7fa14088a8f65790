// The device-independent part of the renderer: the texture cache, the quads and the ray test.
#include "Velmora/graphics/GxRenderer.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Folds only A to Z, so bytes outside ASCII compare as they are, whatever the locale.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The cache key is the name as stored: at most 79 characters.
void CutName(const char* name, char (&out)[TextureRef::kNameSize])
{
    // Both storing and lookup pass through this cut, so two names that share their first 79
    // characters share one cache entry.
    std::snprintf(out, sizeof out, "%s", name);
}

// The two arguments differ in kind: the first is a cache entry, the second a bare string. The
// result is negative, zero or positive as in strcmp.
int CompareEntryName(const void* element, const void* key)
{
    const char* a = static_cast<const TextureCacheEntry*>(element)->ref->name;
    const char* b = static_cast<const char*>(key);
    for (;; ++a, ++b) {
        char ca = LowerChar(*a), cb = LowerChar(*b);
        // The unsigned casts keep the order the same whether the platform's char is signed or not.
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

GxPoint3 Sub(const GxPoint3& a, const GxPoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GxPoint3 Cross(const GxPoint3& a, const GxPoint3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const GxPoint3& a, const GxPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

GxRenderer::GxRenderer() : m_cache(CompareEntryName, 12) {}

GxRenderer::~GxRenderer()
{
    // Users release their textures first, and the device destroys what is left before this runs;
    // only records of textures that had no device remain to be freed here.
    while (TextureCacheEntry* e = static_cast<TextureCacheEntry*>(m_cache.First())) {
        // The name lives inside the record, so the entry must leave the list before the record is
        // freed.
        m_cache.Remove(e->ref->name);
        delete e->ref;
        delete e;
    }
}

// Ignores the counts, so every TextureRef still held elsewhere dangles afterwards. DestroyTexture
// is pure virtual here, so this must run while the derived object still exists, not from the base
// destructor.
void GxRenderer::DropCachedTextures()
{
    while (TextureCacheEntry* e = static_cast<TextureCacheEntry*>(m_cache.First())) {
        m_cache.Remove(e->ref->name);
        DestroyTexture(e->ref->handle);
        delete e->ref;
        delete e;
    }
}

// The name must not be null; the callers check that first.
TextureCacheEntry* GxRenderer::FindEntry(const char* name) const
{
    char key[TextureRef::kNameSize];
    CutName(name, key);
    return static_cast<TextureCacheEntry*>(m_cache.Find(key));
}

// The new entry starts with count 1, the caller's own reference, and a null handle. If either
// allocation fails, both are freed and nothing is inserted.
TextureRef* GxRenderer::AddEntry(const char* name)
{
    TextureRef* ref = new (std::nothrow) TextureRef{};
    TextureCacheEntry* e = new (std::nothrow) TextureCacheEntry{ref, 1};
    if (!ref || !e) {
        delete ref;
        delete e;
        return nullptr;
    }
    CutName(name, ref->name);
    m_cache.Insert(e, ref->name);
    return ref;
}

TextureRef* GxRenderer::CachedTexture(const char* name, uint32_t flags, int32_t sizeIndex, bool empty)
{
    if (!name)
        return nullptr;
    // On a hit the flags, size and empty arguments have no effect: the first request for a name
    // decides what the texture is.
    if (TextureCacheEntry* e = FindEntry(name)) {
        ++e->count;
        return e->ref;
    }
    TextureRef* ref = AddEntry(name);
    if (ref)
        ref->handle = empty ? CreateTexture(ref->name, flags, sizeIndex) : LoadTextureFile(ref->name, flags);
    return ref;
}

TextureRef* GxRenderer::GetTexture(const char* name, uint32_t flags) { return CachedTexture(name, flags, 0, false); }

TextureRef* GxRenderer::GetEmptyTexture(const char* name, uint32_t flags, int32_t sizeIndex)
{
    return CachedTexture(name, flags, sizeIndex, true);
}

void GxRenderer::ReleaseTexture(const char* key)
{
    if (!key)
        return;
    TextureCacheEntry* e = FindEntry(key);
    if (!e)
        return;
    if (e->count > 1) {
        --e->count;
        return;
    }
    // The key may be the name inside this very record, so it must not be read after the deletes
    // below.
    m_cache.Remove(e->ref->name);
    // The handle is null here if the load had failed, so implementations of DestroyTexture have to
    // accept null.
    DestroyTexture(e->ref->handle);
    delete e->ref;
    delete e;
}

int32_t GxRenderer::TextureCount(const char* name) const
{
    const TextureCacheEntry* e = name ? FindEntry(name) : nullptr;
    return e ? e->count : 0;
}

void GxRenderer::DrawQuad(float x, float y, float z, float yaw, float pitch, float roll, float left, float right, float bottom, float top,
                          uint32_t colour, float topShiftX, float topShiftY)
{
    const GxColoredVertex v[4] = {
        {left, bottom, 0, colour, 0, 0, 1},
        {right, bottom, 0, colour, 0, 1, 1},
        {left + topShiftX, top + topShiftY, 0, colour, 0, 0, 0},
        {right + topShiftX, top + topShiftY, 0, colour, 0, 1, 0},
    };
    // Both triangles share the edge from corner 1 to corner 2 and run clockwise with x right and y
    // up.
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    constexpr float kDegrees = 0.017453292f;
    // Works on whichever matrix stack is current and restores it at the end. The order of the
    // turns matters: yaw, pitch, roll.
    PushMatrix();
    Translate(x, y, z);
    RotateY(-yaw * kDegrees);
    RotateX(-pitch * kDegrees);
    RotateZ(-roll * kDegrees);
    DrawColoredMesh(v, 4, indices, 6, 0, 0);
    PopMatrix();
}

void GxRenderer::DrawSquare(float x, float y, float z, float yaw, float pitch, float roll, float s, uint32_t colour)
{
    DrawQuad(x, y, z, yaw, pitch, roll, -s, s, -s, s, colour, 0, 0);
}

void GxRenderer::DrawHalfSquare(float x, float y, float z, float yaw, float pitch, float roll, float s, uint32_t colour)
{
    DrawQuad(x, y, z, yaw, pitch, roll, -s, s, -s, 0, colour, 0, 0);
}

// Solves for the hit with cross products and delays the division until a hit is certain. Example:
// triangle (0,0,0), (1,0,0), (0,1,0), origin (0.25,0.5,3), direction (0,0,-1) give det 1, u 0.25,
// v 0.5, t 3.
uint8_t GxRenderer::IntersectRayTriangle(const GxPoint3& origin, const GxPoint3& direction, const GxPoint3& v0, const GxPoint3& v1,
                                         const GxPoint3& v2, float* t, float* u, float* v)
{
    const GxPoint3 e1 = Sub(v1, v0), e2 = Sub(v2, v0);
    const GxPoint3 p = Cross(direction, e2);
    const float det = Dot(e1, p);
    // A negative det means a back face and one near zero an edge-on ray; the negated test also
    // turns away NaN.
    if (!(det >= 0.0001f))
        return 0;
    const GxPoint3 tv = Sub(origin, v0);
    const float uu = Dot(tv, p);
    if (uu < 0 || uu > det)
        return 0;
    const GxPoint3 q = Cross(tv, e1);
    const float vv = Dot(direction, q);
    // u and v are still scaled by det, hence the comparison with det instead of 1. Points exactly
    // on an edge count as hits.
    if (vv < 0 || uu + vv > det)
        return 0;
    // t counts in lengths of direction, so it is a distance only if direction has unit length.
    // Outputs are written only on a hit, and null ones are skipped.
    if (t)
        *t = Dot(e2, q) / det;
    if (u)
        *u = uu / det;
    if (v)
        *v = vv / det;
    return 1;
}
