// Block drawing the bitmap generators share, over any pixel sink put(x, y, colour) that clips.
#pragma once
#include <cstdint>

// The rectangle from (x0, y0) to (x1, y1), both corners included.
template <typename Put>
void FillBlock(Put&& put, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            put(x, y, colour);
}

// A filled block with a bevel of the given width: light over dark when raised, dark over light
// when sunken.
template <typename Put>
void BevelBlock(Put&& put, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t face, uint32_t light, uint32_t dark,
                bool sunken)
{
    FillBlock(put, x0, y0, x1, y1, face);
    const uint32_t tl = sunken ? dark : light, br = sunken ? light : dark;
    for (int32_t k = 0; k < width; ++k) {
        for (int32_t x = x0 + k; x <= x1 - k; ++x) {
            put(x, y0 + k, tl);
            put(x, y1 - k, br);
        }
        for (int32_t y = y0 + k; y <= y1 - k; ++y) {
            put(x0 + k, y, tl);
            put(x1 - k, y, br);
        }
    }
}
