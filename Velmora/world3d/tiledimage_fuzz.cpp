// Fuzzes the tiled image: a BMP from the input becomes an 8- or 16-bit source, and rectangles
// from the input are copied into a keyed or plain tiled image of a size from the input, then drawn.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Velmora/graphics/GxImage3.h"
#include "Velmora/world3d/FuzzInputTesting.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/TiledImage.h"
#include "dibutils/GxServices.h"
#include "dibutils/dibRaw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is read in a fixed order: mode, width, height, rectangle count, six numbers for
    // each rectangle. What is left after them is the bitmap, so these reads have to come before
    // the parse.
    FuzzInput in{data, size};
    const uint8_t mode = in.Byte();
    const int32_t width = in.Word(), height = in.Word();
    const size_t rectangles = in.Byte() % 8;
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < rectangles * 6; ++i)
        numbers.push_back(in.Word());
    // The rest is the bitmap.
    DibInfo info;
    const GxServices services;
    if (!ParseDibBytes(services, in.p, in.left, "fuzz", info) || !info.pixelData || info.width > 2048 || info.height > 2048)
        return 0;
    // All 256 entries exist and start at zero, so a pixel index beyond a short colour table still
    // reads inside the palette.
    std::vector<uint16_t> palette(256, 0);
    std::vector<uint8_t> pixels;
    GxImage3 image;
    image.kind = kGxImageMemory;
    image.width = info.width, image.height = info.height;
    if (info.bitCount == 8) {
        const uint32_t colours = info.colorCount ? info.colorCount : 256;
        for (uint32_t i = 0; i < colours && i < 256; ++i) {
            const uint8_t* c = info.colorTable + 4 * i;
            // The table holds blue, green, red and a spare byte; they are packed as 565, so pure
            // red becomes 0xF800.
            palette[i] = static_cast<uint16_t>((c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3);
        }
        image.bitsPerPixel = 8;
        image.palette = palette.data();
        image.pitch = static_cast<uint32_t>(info.width);
        for (int32_t y = 0; y < info.height; ++y) {
            const uint8_t* row = DibRow(info, y);
            pixels.insert(pixels.end(), row, row + info.width);
        }
    } else {
        // These rows are read as three bytes per pixel and stored as 565, low byte first, with no
        // padding between rows.
        image.bitsPerPixel = 16;
        image.pitch = static_cast<uint32_t>(info.width) * 2;
        for (int32_t y = 0; y < info.height; ++y) {
            const uint8_t* row = DibRow(info, y);
            for (int32_t x = 0; x < info.width; ++x) {
                const uint8_t* c = row + 3 * x;
                const uint16_t v = static_cast<uint16_t>((c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3);
                pixels.push_back(static_cast<uint8_t>(v)), pixels.push_back(static_cast<uint8_t>(v >> 8));
            }
        }
    }
    if (pixels.empty())
        return 0;
    image.pixels = pixels.data();
    RecordingRenderer renderer;
    // The low three bits of mode give the flags. The first rectangle number also serves as the
    // 16-bit argument, or 0 when there are no rectangles.
    TiledImage tiles(&renderer, width, height, mode & 1, mode & 2, mode & 4, static_cast<uint16_t>(numbers.empty() ? 0 : numbers[0]));
    for (size_t i = 0; i < rectangles; ++i) {
        // The six numbers are passed on unclamped, so the copy also meets rectangles outside
        // either image.
        const int32_t* n = &numbers[i * 6];
        tiles.CopyImage(&image, n[0], n[1], n[2], n[3], n[4], n[5]);
    }
    tiles.DrawScaled(mode, 1, 1, 0, 0);
    // The vectors own the pixels and the palette, so the image lets go of both before it is
    // destroyed.
    image.pixels = nullptr;
    image.palette = nullptr;
    return 0;
}
