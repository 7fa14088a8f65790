// Checks shared by every routine that writes through a PixelView.
#include "dibutils/PixelView.h"

#include <cstdint>

bool IsDrawableView(const PixelView& view, int32_t bitsPerPixel)
{
    if (!view.bits || view.width <= 0 || view.height <= 0 || view.pitch <= 0)
        return false;
    const int64_t rowBytes = int64_t(view.width) * (bitsPerPixel / 8);
    if (view.pitch < rowBytes)
        return false;
    // 16- and 32-bit rows are addressed as whole pixels.
    const int32_t align = bitsPerPixel / 8;
    if (align > 1 && (reinterpret_cast<uintptr_t>(view.bits) % align != 0 || view.pitch % align != 0))
        return false;
    return true;
}
