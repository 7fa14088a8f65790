// A plain view of an image's locked pixels, and the 16-bit colour formats of the display.
// The raster, the image loader and the rescaler all work on this view; the 2D layer makes one
// from its GxImage3 (bits, width, height, pitch, depth, palette) and forwards to them.
#pragma once
#include <cstdint>

// Pixel modes of the display (set by the layer from the back buffer's format).
enum : int32_t {
    kPixelMode555 = 0, // X1R5G5B5
    kPixelMode565 = 1, // R5G6B5
    kPixelMode32 = 2,  // X8R8G8B8
};

struct PixelView {
    uint8_t* bits = nullptr;            // top-left pixel; null when the image is not locked
    int32_t width = 0;                  // pixels
    int32_t height = 0;                 // rows
    int32_t pitch = 0;                  // bytes from one row to the next (at least width x depth / 8)
    int32_t bitsPerPixel = 0;           // 8, 16 or 32
    const uint16_t* palette = nullptr;  // 256 entries in the display's 16-bit format (8-bit images)
};

struct RasterPoint {
    int32_t x;
    int32_t y;
};

// True when the view has pixels and a pitch that holds a whole row of its depth.
bool IsDrawableView(const PixelView& view, int32_t bitsPerPixel);

// Colours are 0x00BBGGRR (red in the lowest byte).
inline uint16_t PackColor565(uint32_t c)
{
    return static_cast<uint16_t>(((c >> 5) & 0x7E0) | ((c >> 19) & 0x1F) | ((c & 0xF8) << 8));
}
inline uint16_t PackColor555(uint32_t c)
{
    return static_cast<uint16_t>(((c >> 6) & 0x3E0) | ((c >> 19) & 0x1F) | ((c & 0xF8) << 7));
}
// 565 in pixel mode 1, 555 in modes 0 and 2.
inline uint16_t PackColor(uint32_t c, int32_t pixelMode)
{
    return pixelMode == kPixelMode565 ? PackColor565(c) : PackColor555(c);
}
// A 16-bit pixel back to 0x00BBGGRR, each channel expanded to 8 bits by a shift (565 in mode 1).
inline uint32_t UnpackColor(uint16_t p, int32_t pixelMode)
{
    uint32_t r, g, b = (p & 0x1Fu) << 3;
    if (pixelMode == kPixelMode565) {
        r = (p >> 8) & 0xF8u;
        g = (p >> 3) & 0xFCu;
    } else {
        r = (p >> 7) & 0xF8u;
        g = (p >> 2) & 0xF8u;
    }
    return r | (g << 8) | (b << 16);
}
// The 16-bit value that transparent copies skip.
inline uint16_t ColorKeyForMode(int32_t pixelMode)
{
    switch (pixelMode) {
    case kPixelMode555: return 0x7C1F;
    case kPixelMode32: return 0x00FF;
    default: return 0xF81F;
    }
}
