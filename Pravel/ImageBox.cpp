// Image boxes and screen-scaled image loading.
#include "Pravel/ImageBox.h"

#include <algorithm>
#include <cmath>

#include "Pravel/BackgroundLoad.h"
#include "Pravel/ScreenSize.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "platform/DebugSink.h"

ImageBox::ImageBox(BaseWindow* parentWindow, int32_t boxId, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t scale)
    : BaseWidget(parentWindow, boxId, px, py, pw, ph, scale)
{
}

ImageBox::~ImageBox() { FreeCopy(); }

void ImageBox::FreeCopy()
{
    // Only a copy made by SetImage is freed; an image that belongs to the caller is left alone.
    if (ownsCopy && shown && layer)
        layer->FreeImage(shown);
    if (ownsCopy)
        shown = nullptr;
    ownsCopy = false;
}

void ImageBox::SetImage(GxImage3* image)
{
    // The old copy has to go before shown is overwritten, which would lose the only pointer to it.
    FreeCopy();
    shown = image;
    if (image && (image->width != w || image->height != h)) {
        // If no copy can be made, shown becomes null and the box draws nothing; the caller's image
        // is untouched either way.
        GxImage3* copy = FilteredCopy(layer, image, w, h);
        shown = copy;
        ownsCopy = copy != nullptr;
    }
    InvalidateThisWin();
}

void ImageBox::DrawBody(GxImage3* target)
{
    if (shown && layer)
        layer->DrawImageTo(shown, 0, 0, target, 0, 0, false);
}

namespace {

// A new 16-bit image of the size with the bilinear stretch of the 16-bit source (the layer's own
// stretch; nearest neighbour on a layer without one).
GxImage3* Stretched(GxLayer3Base* layer, GxImage3* source, int32_t width, int32_t height)
{
    GxImage3* out = layer->CreateImage(width, height, 16, 1, nullptr);
    if (out && !layer->StretchImage(source, out)) {
        layer->FreeImage(out);
        return ResizeImageNearest(layer, source, width, height);
    }
    return out;
}

// An 8-bit image as a new 16-bit one of the same size; the 8-bit one is freed.
GxImage3* To16(GxLayer3Base* layer, GxImage3* image)
{
    // The caller must replace its pointer with the result: it may be the same image, or a new one
    // with the old already freed. When no 16-bit image can be made, the 8-bit one comes back.
    if (image->bitsPerPixel == 16)
        return image;
    GxImage3* wide = layer->CreateImage(image->width, image->height, 16, 1, nullptr);
    if (!wide)
        return image;
    layer->DrawImage(image, 0, 0, image->width, image->height, wide, 0, 0, false, 1.0f);
    layer->FreeImage(image);
    return wide;
}

} // namespace

GxImage3* LoadImageScaledToScreen(const char* name, int32_t frames, int32_t displayWidth, int32_t displayHeight)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer || !name)
        return nullptr;
    GxImage3* loaded = layer->LoadImage(name, 1, nullptr);
    if (!loaded || displayWidth == 800)
        return loaded;
    // 0.00125 is 1/800, so a 1024 x 768 display gives 1.28 on both axes.
    const double sx = displayWidth * 0.00125, sy = displayHeight / 600.0;
    loaded = To16(layer, loaded);
    if (frames == -1 || frames == 0) {
        GxImage3* whole = Stretched(layer, loaded, static_cast<int32_t>(std::lround(loaded->width * sx)),
                                             static_cast<int32_t>(std::lround(loaded->height * sy)));
        if (!whole)
            return loaded;
        layer->FreeImage(loaded);
        return whole;
    }
    // A strip holds the frames and frames - 1 gap rows: 3 frames in 62 rows give (62 - 3 + 1) / 3
    // = 20 rows each.
    const int32_t fh = frames > 0 ? (loaded->height - frames + 1) / frames : 0;
    if (frames < 0 || fh <= 0) {
        // Frames of no height cannot be scaled one by one.
        platform::DebugPrintf("LoadImageScaledToScreen: %s is %d rows, too few for %d frames; left unscaled\n", name, loaded->height,
                              frames);
        return loaded;
    }
    // Sizes are cut down, not rounded: 20 rows x 1.28 = 25.6 become 25. The new strip then has 3 x
    // 26 - 1 = 77 rows, with frames starting at 0, 26 and 52.
    const auto wide = static_cast<int32_t>(sx * loaded->width), o = static_cast<int32_t>(sy * fh);
    GxImage3* strip = wide > 0 && o > 0 ? layer->CreateImage(wide, frames * (o + 1) - 1, 16, 1, nullptr) : nullptr;
    if (!strip || !strip->pixels) {
        layer->FreeImage(strip);
        return loaded;
    }
    GxImage3 view;
    for (int32_t i = 0; i < frames; ++i) {
        // The view is a window on the pixels of the loaded image, so that image can be freed only
        // after the loop. Source frames start at 0, 21 and 42 in the example.
        layer->MakeClipImage(loaded, &view, 0, i * (fh + 1), loaded->width, fh);
        if (GxImage3* frame = Stretched(layer, &view, wide, o)) {
            layer->DrawImage(frame, 0, 0, wide, o, strip, 0, i * (o + 1), false, 1.0f);
            layer->FreeImage(frame);
        }
    }
    layer->FreeImage(loaded);
    return strip;
}

GxImage3* LoadImageScaledToScreen(const char* name, int32_t frames)
{
    // The design size stands if GetScreenSize leaves the values alone, and the image then comes
    // back unscaled.
    int32_t width = 800, height = 600;
    GetScreenSize(&width, &height);
    return LoadImageScaledToScreen(name, frames, width, height);
}
