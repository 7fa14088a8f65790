// Surfaces and textures kept in memory, and the reference counting they share.
#include "platform/gl/D3D8.h"

#include <new>

namespace platform::gl {

namespace {
// Bounds one surface to 16384 x 16384; larger requests fail rather than exhaust memory.
constexpr uint32_t kMaxSide = 16384;
} // namespace

uint32_t RefCounted::Release()
{
    uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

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

HRESULT Surface::LockRect(LockedRect* out, const Rect* rect, uint32_t /*flags*/)
{
    if (!out || m_locked)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect) {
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

HRESULT Surface::UnlockRect()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    dirty = true;
    return D3D_OK;
}

bool Surface::SwapContents(Surface& other)
{
    if (m_locked || other.m_locked || m_desc.width != other.m_desc.width || m_desc.height != other.m_desc.height ||
        m_desc.format != other.m_desc.format || m_pitch != other.m_pitch)
        return false;
    m_pixels.swap(other.m_pixels);
    dirty = other.dirty = true;
    return true;
}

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

Texture::~Texture()
{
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

} // namespace platform::gl
