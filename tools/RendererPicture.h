// What the off-screen viewers share: the renderer's back buffer as 0x00RRGGBB pixels, and the
// comparison with a golden picture (a match when at most 1 % of the pixels differ by more than
// 16 in a channel).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "dibutils/GxServices.h"
#include "dibutils/dibRaw.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/gl/D3D8.h"

inline bool ReadBackBuffer(GxRendererD3D8& r, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    platform::gl::Surface* bb = r.GetBackBuffer();
    if (!bb)
        return false;
    const platform::gl::SurfaceDesc d = bb->GetDesc();
    pixels.assign(static_cast<size_t>(d.width) * d.height, 0);
    const uint32_t bpp = platform::gl::BytesPerPixel(d.format);
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x)
            pixels[static_cast<size_t>(y) * d.width + x] = platform::gl::UnpackPixel(bb->Bits() + static_cast<size_t>(y) * bb->Pitch() + x * bpp, d.format) & 0xFFFFFF;
    bb->Release();
    width = static_cast<int32_t>(d.width);
    height = static_cast<int32_t>(d.height);
    return true;
}

// False when the golden file is no picture of the same size; otherwise the differing pixels.
inline bool ComparePicture(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, const std::string& golden, size_t& differing)
{
    std::vector<uint8_t> bytes;
    DibInfo info;
    std::vector<uint32_t> expected;
    const GxServices services;
    if (!platform::ReadWholeFile(golden, bytes) || !ParseDibBytes(services, bytes.data(), bytes.size(), golden.c_str(), info) ||
        !DibToArgb(info, nullptr, expected) || info.width != width || info.height != height || expected.size() != pixels.size())
        return false;
    differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>((pixels[i] >> (8 * c)) & 0xFF) - static_cast<int>((expected[i] >> (8 * c)) & 0xFF)) > 16) {
                ++differing;
                break;
            }
    return true;
}

inline bool PicturesMatch(size_t differing, size_t total) { return differing * 100 <= total; }
