// Surfaces and textures kept in memory, and the reference counting they share.
#include "platform/gl/D3D8.h"
#include "platform/gl/GlScene.h"

#include <new>

namespace platform::gl {

namespace {
// Bounds one surface to 16384 x 16384; larger requests fail rather than exhaust memory.
constexpr uint32_t kMaxSide = 16384;
} // namespace

// Frees the object with its last reference. The count is returned from a local because m_refs no
// longer exists after the delete. Texture, VertexBuffer and IndexBuffer also drop half-built
// objects this way, which relies on a new object starting with one reference.
uint32_t RefCounted::Release()
{
    uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// A result of 0 marks a format that can't hold pixels here; Surface::Create and Texture::Create
// test for it and refuse.
uint32_t BytesPerPixel(Format format)
{
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        return 4;
    case FMT_R8G8B8:
        return 3;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_V8U8:
        return 2;
    case FMT_R3G3B2:
    case FMT_A8:
    case FMT_P8:
        return 1;
    default:
        return 0;
    }
}

// Narrows each channel by dropping its low bits, whereas UnpackPixel widens with rounding. Stored
// values still survive the round trip: a 5-bit 16 widens to 132, and 132 >> 3 is 16 again.
void PackPixel(uint8_t* dst, Format format, uint32_t argb)
{
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF, a = argb >> 24;
    uint32_t v = 0;
    switch (format) {
    case FMT_R5G6B5: v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
    case FMT_X1R5G5B5: v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    case FMT_A1R5G5B5: v = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    case FMT_A4R4G4B4: v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
    case FMT_X4R4G4B4: v = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
    default: v = argb; break;
    }
    uint32_t n = BytesPerPixel(format);
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(v >> (8 * i));
}

namespace {
// A channel of `bits` bits to 8, rounded.
constexpr uint32_t Widen(uint32_t x, int bits) { return bits == 0 ? 0u : (x * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); }

// Each channel value of a 4-, 5- and 6-bit field widened, looked up rather than divided.
template <int Bits>
struct WideTable {
    // One entry for each value the field can hold, so an index cut to Bits bits stays in range. In
    // kWide5, entry 16 is (16 * 255 + 15) / 31 = 132 and entry 31 is 255.
    uint8_t v[1u << Bits];
    constexpr WideTable() : v()
    {
        for (uint32_t i = 0; i < (1u << Bits); ++i)
            v[i] = static_cast<uint8_t>(Widen(i, Bits));
    }
};
constexpr WideTable<4> kWide4;
constexpr WideTable<5> kWide5;
constexpr WideTable<6> kWide6;

// Joins single bytes, so the address needs no alignment and the host's byte order doesn't matter.
uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
} // namespace

// Gathers the stored bytes into one value, low byte first, then cuts out the fields. Alpha starts
// at 255, so formats without an alpha field come back opaque: 0xF800 in FMT_R5G6B5 is red 31 and
// becomes 0xFFFF0000.
uint32_t UnpackPixel(const uint8_t* src, Format format)
{
    uint32_t v = 0;
    for (uint32_t i = 0, n = BytesPerPixel(format); i < n && i < 4; ++i)
        v |= uint32_t(src[i]) << (8 * i);
    uint32_t a = 255, r = 0, g = 0, b = 0;
    switch (format) {
    case FMT_A8R8G8B8: return v;
    case FMT_X8R8G8B8:
    case FMT_R8G8B8: return 0xFF000000u | (v & 0xFFFFFF);
    case FMT_R5G6B5: r = Widen(v >> 11, 5), g = Widen((v >> 5) & 63, 6), b = Widen(v & 31, 5); break;
    case FMT_X1R5G5B5: r = Widen((v >> 10) & 31, 5), g = Widen((v >> 5) & 31, 5), b = Widen(v & 31, 5); break;
    case FMT_A1R5G5B5:
        a = (v & 0x8000) ? 255 : 0, r = Widen((v >> 10) & 31, 5), g = Widen((v >> 5) & 31, 5), b = Widen(v & 31, 5);
        break;
    case FMT_A4R4G4B4: a = Widen(v >> 12, 4), r = Widen((v >> 8) & 15, 4), g = Widen((v >> 4) & 15, 4), b = Widen(v & 15, 4); break;
    case FMT_X4R4G4B4: r = Widen((v >> 8) & 15, 4), g = Widen((v >> 4) & 15, 4), b = Widen(v & 15, 4); break;
    case FMT_R3G3B2: r = Widen(v >> 5, 3), g = Widen((v >> 2) & 7, 3), b = Widen(v & 3, 2); break;
    case FMT_A8R3G3B2: a = v >> 8, r = Widen((v >> 5) & 7, 3), g = Widen((v >> 2) & 7, 3), b = Widen(v & 3, 2); break;
    case FMT_A8: a = v; break;
    default: break;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Gives common formats their own loops, with table lookups for the narrow channels, and leaves the
// others to UnpackPixel. Both ways must give equal results, so a change to one needs the same
// change in the other.
void UnpackRow(const uint8_t* src, Format format, uint32_t count, uint32_t* argb)
{
    switch (format) {
    case FMT_A8R8G8B8:
        for (uint32_t x = 0; x < count; ++x, src += 4)
            argb[x] = Read16(src) | (Read16(src + 2) << 16);
        return;
    case FMT_X8R8G8B8:
        for (uint32_t x = 0; x < count; ++x, src += 4)
            argb[x] = 0xFF000000u | Read16(src) | (uint32_t(src[2]) << 16);
        return;
    case FMT_R5G6B5:
        for (uint32_t x = 0; x < count; ++x, src += 2) {
            const uint32_t v = Read16(src);
            argb[x] = 0xFF000000u | (uint32_t(kWide5.v[v >> 11]) << 16) | (uint32_t(kWide6.v[(v >> 5) & 63]) << 8) | kWide5.v[v & 31];
        }
        return;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
        for (uint32_t x = 0; x < count; ++x, src += 2) {
            const uint32_t v = Read16(src);
            // The || binds tighter than the ?:, so the top bit counts only for FMT_A1R5G5B5. There
            // 0x7C00 gives 0x00FF0000, while FMT_X1R5G5B5 gives 0xFFFF0000.
            const uint32_t a = format == FMT_X1R5G5B5 || (v & 0x8000) ? 0xFF000000u : 0u;
            argb[x] = a | (uint32_t(kWide5.v[(v >> 10) & 31]) << 16) | (uint32_t(kWide5.v[(v >> 5) & 31]) << 8) | kWide5.v[v & 31];
        }
        return;
    case FMT_A4R4G4B4:
        for (uint32_t x = 0; x < count; ++x, src += 2) {
            const uint32_t v = Read16(src);
            argb[x] = (uint32_t(kWide4.v[v >> 12]) << 24) | (uint32_t(kWide4.v[(v >> 8) & 15]) << 16) | (uint32_t(kWide4.v[(v >> 4) & 15]) << 8) |
                      kWide4.v[v & 15];
        }
        return;
    default: {
        const uint32_t bpp = BytesPerPixel(format);
        for (uint32_t x = 0; x < count; ++x, src += bpp)
            argb[x] = UnpackPixel(src, format);
        return;
    }
    }
}

void PackRow(const uint32_t* argb, Format format, uint32_t count, uint8_t* dst)
{
    switch (format) {
    case FMT_R5G6B5:
        for (uint32_t x = 0; x < count; ++x, dst += 2) {
            const uint32_t c = argb[x];
            // Each shift moves a channel's top bits straight into place and the mask drops the
            // rest. From 0x00FF8040 come 0xF800, 0x0400 and 0x0008, so v is 0xFC08.
            const uint32_t v = ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F);
            dst[0] = static_cast<uint8_t>(v);
            dst[1] = static_cast<uint8_t>(v >> 8);
        }
        return;
    case FMT_X1R5G5B5:
        for (uint32_t x = 0; x < count; ++x, dst += 2) {
            const uint32_t c = argb[x];
            const uint32_t v = ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F);
            dst[0] = static_cast<uint8_t>(v);
            dst[1] = static_cast<uint8_t>(v >> 8);
        }
        return;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        for (uint32_t x = 0; x < count; ++x, dst += 4) {
            const uint32_t c = argb[x];
            dst[0] = static_cast<uint8_t>(c);
            dst[1] = static_cast<uint8_t>(c >> 8);
            dst[2] = static_cast<uint8_t>(c >> 16);
            dst[3] = static_cast<uint8_t>(c >> 24);
        }
        return;
    default: {
        const uint32_t bpp = BytesPerPixel(format);
        for (uint32_t x = 0; x < count; ++x, dst += bpp)
            PackPixel(dst, format, argb[x]);
        return;
    }
    }
}

// Adds up the bytes of one vertex, or returns 0 for a layout it refuses. Each texture set counts
// as two floats, so FVF_XYZ with diffuse and one set takes 12 + 4 + 8 = 24.
uint32_t VertexSize(uint32_t fvf)
{
    const bool xyz = fvf & FVF_XYZ, rhw = fvf & FVF_XYZRHW;
    // Equal means both position flags or neither, and a vertex needs exactly one.
    if (xyz == rhw)
        return 0;
    const uint32_t texSets = (fvf >> FVF_TEXCOUNT_SHIFT) & 0xF;
    if (texSets > 8)
        return 0;
    return (rhw ? 16 : 12) + ((fvf & FVF_NORMAL) ? 12 : 0) + ((fvf & FVF_DIFFUSE) ? 4 : 0) + ((fvf & FVF_SPECULAR) ? 4 : 0) + texSets * 8;
}

// Returns null for a format without a pixel size, a side of 0 or above kMaxSide, or a failed
// allocation of the object. A row of 5 pixels at 2 bytes fills 10 bytes but has a pitch of 12.
Surface* Surface::Create(uint32_t width, uint32_t height, Format format, ResourceType type)
{
    uint32_t bpp = BytesPerPixel(format);
    if (bpp == 0 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    Surface* s = new (std::nothrow) Surface();
    if (!s)
        return nullptr;
    s->m_desc = {format, type, width, height};
    // Rows padded to four bytes, as display memory rows are.
    s->m_pitch = (width * bpp + 3u) & ~3u;
    s->m_pixels.assign(static_cast<size_t>(s->m_pitch) * height, 0);
    return s;
}

// Hands out a pointer into m_pixels, one lock at a time. The pitch stays that of the whole surface
// even for a partial rect. With a pitch of 12 and 2-byte pixels, a rect at left 3, top 2 starts at
// byte 2 * 12 + 3 * 2 = 30.
HRESULT Surface::LockRect(LockedRect* out, const Rect* rect, uint32_t /*flags*/)
{
    if (!out || m_locked)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect) {
        // Right and bottom are exclusive, so they may equal the width and height. The sign and
        // order tests come first, which makes the casts to unsigned below lossless.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<uint32_t>(rect->right) > m_desc.width || static_cast<uint32_t>(rect->bottom) > m_desc.height)
            return D3DERR_INVALIDCALL;
        offset = static_cast<size_t>(rect->top) * m_pitch + static_cast<size_t>(rect->left) * BytesPerPixel(m_desc.format);
    }
    out->pitch = static_cast<int32_t>(m_pitch);
    out->bits = m_pixels.data() + offset;
    m_locked = true;
    return D3D_OK;
}

// Marks the surface dirty even if the caller only read, since LockRect ignores its flags and can't
// tell the difference.
HRESULT Surface::UnlockRect()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    dirty = true;
    return D3D_OK;
}

// Exchanges the storage without copying pixels. Size, format and pitch must match because m_desc
// and m_pitch stay behind. A locked surface is refused, as its caller's pointer would then lead
// into the other surface.
bool Surface::SwapContents(Surface& other)
{
    if (m_locked || other.m_locked || m_desc.width != other.m_desc.width || m_desc.height != other.m_desc.height ||
        m_desc.format != other.m_desc.format || m_pitch != other.m_pitch)
        return false;
    m_pixels.swap(other.m_pixels);
    dirty = other.dirty = true;
    return true;
}

// Halves each side per level, rounding down but not below 1, and stops at 1 x 1 even if more
// levels were requested. With levels 0, a 5 x 3 texture gets 5 x 3, 2 x 1 and 1 x 1.
Texture* Texture::Create(uint32_t width, uint32_t height, uint32_t levels, Format format)
{
    if (BytesPerPixel(format) == 0 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    Texture* t = new (std::nothrow) Texture();
    if (!t)
        return nullptr;
    uint32_t w = width, h = height;
    for (uint32_t i = 0; levels == 0 || i < levels; ++i) {
        Surface* s = Surface::Create(w, h, format, RTYPE_TEXTURE);
        if (!s) {
            // The destructor releases the levels added so far.
            t->Release();
            return nullptr;
        }
        t->m_levels.push_back(s);
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return t;
}

// Levels are released, not deleted, because a surface handed out by GetSurfaceLevel has its own
// reference and may outlive the texture.
Texture::~Texture()
{
    ForgetTextureName(glName);
    for (Surface* s : m_levels)
        s->Release();
}

HRESULT Texture::GetLevelDesc(uint32_t level, SurfaceDesc* out) const
{
    if (!out || level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    *out = m_levels[level]->GetDesc();
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(uint32_t level, Surface** out)
{
    if (!out || level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    m_levels[level]->AddRef();
    *out = m_levels[level];
    return D3D_OK;
}

HRESULT Texture::LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags)
{
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    return m_levels[level]->LockRect(out, rect, flags);
}

HRESULT Texture::UnlockRect(uint32_t level)
{
    if (level >= m_levels.size())
        return D3DERR_INVALIDCALL;
    return m_levels[level]->UnlockRect();
}

namespace {
// Bounds one buffer to 64 MiB.
constexpr uint32_t kMaxBufferBytes = 64u << 20;
} // namespace

bool Buffer::Allocate(uint32_t length)
{
    if (length == 0 || length > kMaxBufferBytes)
        return false;
    m_bytes.assign(length, 0);
    return true;
}

// Comparing size with what remains after offset, rather than adding the two, avoids wrapping on a
// huge size; offset must be tested first for the subtraction to hold. A size of 0 passes only if
// offset lies before the end.
HRESULT Buffer::Lock(uint32_t offset, uint32_t size, uint8_t** out, uint32_t /*flags*/)
{
    if (!out || m_locked || offset > m_bytes.size() || size > m_bytes.size() - offset || (size == 0 && offset == m_bytes.size()))
        return D3DERR_INVALIDCALL;
    *out = m_bytes.data() + offset;
    m_locked = true;
    return D3D_OK;
}

HRESULT Buffer::Unlock()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

VertexBuffer* VertexBuffer::Create(uint32_t length, uint32_t fvf)
{
    VertexBuffer* b = new (std::nothrow) VertexBuffer();
    if (b && !b->Allocate(length)) {
        b->Release();
        return nullptr;
    }
    if (b)
        b->m_fvf = fvf;
    return b;
}

IndexBuffer* IndexBuffer::Create(uint32_t length, Format format)
{
    if (format != FMT_INDEX16)
        return nullptr;
    IndexBuffer* b = new (std::nothrow) IndexBuffer();
    if (b && !b->Allocate(length)) {
        b->Release();
        return nullptr;
    }
    return b;
}

// Each strip or fan primitive after the first adds one vertex, so 4 triangles take 6. A count of 0
// gives 0, which ResolveStreamDraw refuses.
uint32_t PrimitiveVertices(PrimitiveType type, uint32_t count)
{
    switch (type) {
    case PT_POINTLIST: return count;
    case PT_LINELIST: return count * 2;
    case PT_LINESTRIP: return count ? count + 1 : 0;
    case PT_TRIANGLELIST: return count * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: return count ? count + 2 : 0;
    default: return 0;
    }
}

// Checks a draw against its buffers and reduces it to a vertex pointer, a count and indices based
// at 0. Without an index buffer, minIndex is the first vertex and vertexCount is ignored. The
// pointer leads into the vertex buffer's own bytes, and after a failure out may be partly changed.
HRESULT ResolveStreamDraw(const VertexBuffer* vb, uint32_t stride, const IndexBuffer* ib, uint32_t baseVertex, PrimitiveType type, uint32_t minIndex,
                          uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount, StreamDraw* out)
{
    // Counts are bounded (buffers hold at most 64 MiB), so sums in 64 bits cannot wrap.
    const uint64_t n = primitiveCount <= (1u << 26) ? PrimitiveVertices(type, primitiveCount) : 0;
    if (!out || !vb || vb->IsLocked() || stride == 0 || n == 0)
        return D3DERR_INVALIDCALL;
    const uint64_t held = vb->Length() / stride;
    out->indices.clear();
    if (!ib) {
        if (uint64_t(minIndex) + n > held)
            return D3DERR_INVALIDCALL;
        out->vertices = vb->Data() + static_cast<size_t>(minIndex) * stride;
        out->vertexCount = static_cast<uint32_t>(n);
        return D3D_OK;
    }
    if (ib->IsLocked() || vertexCount == 0 || uint64_t(startIndex) + n > ib->Count() || uint64_t(baseVertex) + minIndex + vertexCount > held)
        return D3DERR_INVALIDCALL;
    out->indices.resize(static_cast<size_t>(n));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t index = ib->At(startIndex + i);
        // Testing the lower bound first keeps the subtraction from wrapping. With minIndex 10 and
        // vertexCount 4, indices 10 to 13 pass and are stored as 0 to 3, to match a pointer that
        // starts at baseVertex + minIndex.
        if (index < minIndex || index - minIndex >= vertexCount)
            return D3DERR_INVALIDCALL;
        out->indices[i] = static_cast<uint16_t>(index - minIndex);
    }
    out->vertices = vb->Data() + (static_cast<size_t>(baseVertex) + minIndex) * stride;
    out->vertexCount = vertexCount;
    return D3D_OK;
}

StreamBindings::~StreamBindings()
{
    Rebind(m_stream, static_cast<VertexBuffer*>(nullptr));
    Rebind(m_indices, static_cast<IndexBuffer*>(nullptr));
}

// Only stream 0 is accepted. A stride of 0 is stored without complaint and makes the later Resolve
// fail.
HRESULT StreamBindings::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride)
{
    if (stream != 0)
        return D3DERR_INVALIDCALL;
    Rebind(m_stream, buffer);
    m_stride = stride;
    return D3D_OK;
}

HRESULT StreamBindings::SetIndices(IndexBuffer* buffer, uint32_t baseVertex)
{
    Rebind(m_indices, buffer);
    m_baseVertex = baseVertex;
    return D3D_OK;
}

HRESULT StreamBindings::Resolve(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount, StreamDraw* out) const
{
    return ResolveStreamDraw(m_stream, m_stride, nullptr, 0, type, startVertex, 0, 0, primitiveCount, out);
}

HRESULT StreamBindings::ResolveIndexed(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount,
                                       StreamDraw* out) const
{
    // Without this test, a null index buffer would send ResolveStreamDraw down its unindexed path,
    // where minIndex would pass for a first vertex.
    if (!m_indices)
        return D3DERR_INVALIDCALL;
    return ResolveStreamDraw(m_stream, m_stride, m_indices, m_baseVertex, type, minIndex, vertexCount, startIndex, primitiveCount, out);
}

} // namespace platform::gl
