// Screenshots through the 2D layer's screen grab and the bitmap utilities' screenshot writer.
#include "Velmora/shell/Screenshot.h"

#include <cstdio>
#include <cstring>

#include "Velmora/graphics/GxLayer3Base.h"
#include "dibutils/dibUtils.h"
#include "platform/ByteIO.h"
#include "platform/Paths.h"

// Ownership of the returned image passes to the caller, who hands it back to the same layer's
// FreeImage, as CaptureScreen does.
GxImage3* CaptureScreenRect(GxLayer3Base& layer, int32_t x, int32_t y, int32_t width, int32_t height)
{
    GxImage3* image = layer.CreateImage(width, height, 16, kGxImageMemory, nullptr);
    // An image without pixels counts as a failure too, and is given back before null is returned.
    if (!image || !image->pixels) {
        layer.FreeImage(image);
        return nullptr;
    }
    layer.GrabScreen(image, x, y, width, height);
    return image;
}

DibPicture CaptureScreen(GxLayer3Base& layer, int32_t width, int32_t height)
{
    DibPicture picture;
    if (width <= 0 || height <= 0)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = 16;
    // Rows are packed at two bytes a pixel: 800 x 600 gives a pitch of 1600 and 960,000 bytes. The
    // zero fill is what leaves the picture black when the capture fails.
    picture.pitch = width * 2;
    picture.pixels.assign(size_t(picture.pitch) * size_t(height), 0);
    if (GxImage3* image = CaptureScreenRect(layer, 0, 0, width, height)) {
        // The layer's image has its own pitch, so the rows are copied one at a time, and only the
        // packed width of each.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(picture.pixels.data() + size_t(row) * picture.pitch, image->pixels + size_t(row) * image->pitch, size_t(picture.pitch));
        layer.FreeImage(image);
    }
    return picture;
}

bool ScreenshotBytes(GxLayer3Base& layer, int32_t pixelMode, int32_t width, int32_t height, std::vector<uint8_t>& out)
{
    if (width <= 0 || height <= 0)
        return false;
    return EncodeScreenshotBmp24(CaptureScreen(layer, width, height), pixelMode, out);
}

bool WriteScreenshotPicture(const DibPicture& picture, int32_t pixelMode, const std::string& path)
{
    std::vector<uint8_t> bytes;
    // A width of 0 marks the empty picture. The file is touched only once encoding has succeeded.
    return picture.width > 0 && EncodeScreenshotBmp24(picture, pixelMode, bytes) &&
           platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

bool WriteScreenshot(GxLayer3Base& layer, int32_t pixelMode, int32_t width, int32_t height, const std::string& path)
{
    std::vector<uint8_t> bytes;
    return ScreenshotBytes(layer, pixelMode, width, height, bytes) && platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

std::string NextScreenshotName(const std::string& folder, int64_t now)
{
    // The number is padded to at least eight digits: 1234 gives dump00001234.bmp, and if that
    // exists, dump00001235.bmp. The name is not reserved, so write the file before asking for
    // another.
    for (int64_t n = now;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "dump%08lld.bmp", static_cast<long long>(n));
        const std::string path = folder.empty() ? std::string(name) : platform::JoinPath(folder, name);
        if (!platform::ResolvePath(path))
            return path;
    }
}
