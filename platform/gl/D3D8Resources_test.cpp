// Whole rows of pixels converted at once give what the pixel-by-pixel conversions give.
#include "platform/gl/D3D8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace platform::gl;

namespace {

// Holds the row converters to the single-pixel ones, format by format over this list. SourceBytes
// supplies packed pixels for the unpacking test, while the packing test makes its own colours from
// a fixed seed plus a few edge values. Both inputs are the same on every run, so a failure can be
// repeated.
const Format kFormats[] = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5,
                           FMT_A4R4G4B4, FMT_X4R4G4B4, FMT_R3G3B2, FMT_A8R3G3B2, FMT_A8};

// Every 16-bit pattern, and for wider pixels a spread of byte values that reaches each bit.
std::vector<uint8_t> SourceBytes(uint32_t bpp, uint32_t& count)
{
    std::vector<uint8_t> bytes;
    if (bpp <= 2) {
        count = 65536 / (bpp == 1 ? 256 : 1);
        for (uint32_t v = 0; v < count; ++v)
            for (uint32_t i = 0; i < bpp; ++i)
                bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return bytes;
    }
    count = 4099; // odd, so that no row length is a multiple of a vector width
    uint32_t state = 12345;
    for (uint32_t v = 0; v < count * bpp; ++v) {
        // Bytes come from bits 16 to 23, because the lowest bits of such a generator repeat after
        // very few steps.
        state = state * 214013u + 2531011u;
        bytes.push_back(static_cast<uint8_t>(state >> 16));
    }
    return bytes;
}

TEST(PixelRows, UnpackRowMatchesUnpackPixelForEveryFormat)
{
    for (Format f : kFormats) {
        const uint32_t bpp = BytesPerPixel(f);
        uint32_t count = 0;
        const std::vector<uint8_t> src = SourceBytes(bpp, count);
        // The extra last element keeps its marker only if UnpackRow stops after count pixels.
        std::vector<uint32_t> row(count + 1, 0xDEADBEEFu);
        UnpackRow(src.data(), f, count, row.data());
        for (uint32_t x = 0; x < count; ++x)
            ASSERT_EQ(row[x], UnpackPixel(&src[static_cast<size_t>(x) * bpp], f)) << "format " << f << " pixel " << x;
        EXPECT_EQ(row[count], 0xDEADBEEFu) << "format " << f << " wrote past the row";
    }
}

TEST(PixelRows, PackRowMatchesPackPixelForEveryFormat)
{
    std::vector<uint32_t> argb;
    uint32_t state = 777;
    for (int i = 0; i < 5003; ++i) {
        state = state * 214013u + 2531011u;
        argb.push_back(state ^ (state << 13));
    }
    for (uint32_t c : {0u, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u, 0x80808080u, 0x7F7F7F7Fu, 0x01020304u})
        argb.push_back(c);
    for (Format f : kFormats) {
        const uint32_t bpp = BytesPerPixel(f);
        // Both buffers start with the same filler and have 4 spare bytes, so comparing them whole
        // also catches a write past the row.
        std::vector<uint8_t> row(argb.size() * bpp + 4, 0xAB), one(argb.size() * bpp + 4, 0xAB);
        PackRow(argb.data(), f, static_cast<uint32_t>(argb.size()), row.data());
        for (size_t x = 0; x < argb.size(); ++x)
            PackPixel(&one[x * bpp], f, argb[x]);
        EXPECT_EQ(row, one) << "format " << f;
    }
}

} // namespace
