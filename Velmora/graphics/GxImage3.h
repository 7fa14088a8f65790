// One image of the 2D layer: a memory bitmap, the screen (the back buffer), a renderer texture,
// or a view into any of these that owns nothing.
#pragma once
#include <cstdint>

#include "dibutils/PixelView.h"

namespace platform::gl {
class Surface;
}
class GxRendererD3D8;
struct TextureRef;

enum : int32_t {
    kGxImageMemory = 1,
    kGxImageScreen = 2,
    kGxImageTexture = 3,
};

// The display's pixel mode for the whole process (0 X1R5G5B5, 1 R5G6B5, 2 X8R8G8B8).
int32_t GxPixelMode();
void SetGxPixelMode(int32_t mode);

struct GxImage3 {
    int32_t kind = 0;
    platform::gl::Surface* surface = nullptr; // the screen's back buffer (kind 2)
    TextureRef* texture = nullptr;            // kind 3
    uint8_t* pixels = nullptr;                // owned for kind 1; valid while locked for kinds 2 and 3
    int32_t bitsPerPixel = 0;
    uint16_t* palette = nullptr;              // 256 entries in the layer's 16-bit format (8-bit images)
    char text[256] = {};
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pitch = 0;
    int32_t viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0; // a screen view's place on the surface
    uint8_t isView = 0;
    GxImage3* parent = nullptr;
    uint8_t locked = 0;
    GxRendererD3D8* renderer = nullptr;

    // False when already locked or the surface or texture cannot be locked.
    bool Lock();
    // False when not locked or the surface refuses.
    bool Unlock();
    // Unlocks, then frees what the image owns (a view owns nothing).
    void Destroy();
    // The pixels as the raster sees them (no pixels while a surface or texture is unlocked).
    PixelView View() const;
};
