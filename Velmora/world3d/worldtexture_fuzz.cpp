// Fuzzes the textures the sky, clouds and particles load: a main bitmap and its alpha bitmap
// ("NAMEa.bmp") from the input, decoded as the renderer's texture loader decodes them before
// it fills a texture. Input: a 32-bit little-endian length of the main bitmap, the main bitmap,
// then the alpha bitmap.
#include <cstdint>
#include <vector>

#include "Velmora/world3d/FuzzInputTesting.h"
#include "dibutils/GxServices.h"
#include "dibutils/dibRaw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    uint32_t mainSize = 0;
    for (int i = 0; i < 4; ++i)
        mainSize |= static_cast<uint32_t>(in.Byte()) << (8 * i);
    if (mainSize > in.left)
        mainSize = static_cast<uint32_t>(in.left);
    const uint8_t* mainBytes = in.p;
    const uint8_t* alphaBytes = in.p + mainSize;
    const size_t alphaSize = in.left - mainSize;
    const GxServices services;
    DibInfo main, alpha;
    if (!ParseDibBytes(services, mainBytes, mainSize, "fuzz", main) || !main.pixelData || (main.bitCount != 8 && main.bitCount != 24))
        return 0;
    if (static_cast<int64_t>(main.width) * main.height > 4096 * 4096)
        return 0;
    const bool haveAlpha = ParseDibBytes(services, alphaBytes, alphaSize, "fuzza", alpha) && alpha.pixelData;
    std::vector<uint32_t> argb;
    if (haveAlpha) {
        DibToArgb(main, &alpha, argb);
    } else if (main.bitCount == 8) {
        std::vector<uint32_t> palette;
        DibPaletteArgb(main, palette);
        uint32_t sum = 0;
        for (int32_t y = 0; y < main.height; ++y) {
            const uint8_t* row = DibRow(main, y);
            for (int32_t x = 0; x < main.width; ++x)
                sum += row[x] < palette.size() ? palette[row[x]] : 0xFF000000u;
        }
        argb.push_back(sum);
    } else {
        DibToArgb(main, nullptr, argb);
    }
    volatile uint32_t sink = 0;
    for (uint32_t v : argb)
        sink = sink + v;
    return 0;
}
