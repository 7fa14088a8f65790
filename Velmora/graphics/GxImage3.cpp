// Locking and release of the layer's images.
#include "Velmora/graphics/GxImage3.h"

#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/gl/D3D8.h"

namespace {
// Opens an image's pixels for drawing and gives them up again, whatever stands behind the image.
// Lock fills in pixels, pitch and depth from the surface, the parent or the texture, View copies
// them into the record the raster takes, and Unlock clears the pointer, except for a memory image,
// whose pixels stay. The pixel mode kept here is shared by the whole process and is 565 until it
// is set.
int32_t g_pixelMode = kPixelMode565;
} // namespace

int32_t GxPixelMode() { return g_pixelMode; }
void SetGxPixelMode(int32_t mode) { g_pixelMode = mode; }

bool GxImage3::Lock()
{
    if (locked)
        return false;
    if (surface) {
        if (isView) {
            const GxImage3* root = parent;
            bitsPerPixel = root ? root->bitsPerPixel : 0;
            pitch = root ? root->pitch : 0;
            // The offset counts from the parent's first pixel: with a pitch of 1600 and 16 bits,
            // viewTop 10 and viewLeft 20 give 10 * 1600 + 20 * 2 = 16040 bytes. The parent has to
            // be locked first, otherwise the view locks with null pixels.
            pixels = root && root->pixels ? root->pixels + static_cast<size_t>(viewTop) * pitch + static_cast<size_t>(viewLeft) * (bitsPerPixel / 8)
                                          : nullptr;
        } else {
            platform::gl::LockedRect lr;
            if (surface->LockRect(&lr, nullptr, platform::gl::LOCK_NOSYSLOCK) != platform::gl::D3D_OK)
                return false;
            pixels = static_cast<uint8_t*>(lr.bits);
            pitch = static_cast<uint32_t>(lr.pitch);
            bitsPerPixel = static_cast<int32_t>(platform::gl::BytesPerPixel(surface->GetDesc().format) * 8);
        }
    } else if (texture) {
        GxTextureLock lock;
        if (!renderer || !renderer->LockTexture(&lock, texture))
            return false;
        pixels = static_cast<uint8_t*>(lock.pixels);
        pitch = static_cast<uint32_t>(lock.pitch);
        // Rows are padded, so the pitch does not tell the depth of a narrow texture.
        bitsPerPixel = static_cast<int32_t>(platform::gl::BytesPerPixel(static_cast<platform::gl::Format>(lock.format)) * 8);
        // A texture image is made without a size; the lock tells it.
        if (width == 0 && height == 0) {
            width = lock.width;
            height = lock.height;
        }
    }
    locked = 1;
    return true;
}

bool GxImage3::Unlock()
{
    if (!locked)
        return false;
    if (surface) {
        // A view only borrowed its parent's pixels and took no surface lock, so unlocking the
        // surface here would end the parent's lock.
        if (!isView && surface->UnlockRect() != platform::gl::D3D_OK)
            return false;
        pixels = nullptr;
    } else if (texture) {
        if (renderer)
            renderer->UnlockTexture(texture);
        pixels = nullptr;
    }
    locked = 0;
    return true;
}

void GxImage3::Destroy()
{
    if (locked)
        Unlock();
    if (isView)
        return;
    delete[] palette;
    palette = nullptr;
    if (kind == kGxImageMemory)
        delete[] pixels;
    pixels = nullptr;
    if (surface)
        surface->Release();
    surface = nullptr;
    if (texture && renderer)
        renderer->ReleaseTexture(texture);
    texture = nullptr;
}

PixelView GxImage3::View() const
{
    PixelView v;
    v.bits = pixels;
    v.width = width;
    v.height = height;
    v.pitch = static_cast<int32_t>(pitch);
    v.bitsPerPixel = bitsPerPixel;
    v.palette = palette;
    return v;
}
