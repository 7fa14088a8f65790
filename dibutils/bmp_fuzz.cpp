// Feeds arbitrary bytes to the BMP reader in every pixel mode, writes back what it accepts, and
// builds texture pixels from it (the file as its own alpha mask).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dibutils/dibRaw.h"
#include "dibutils/dibUtils.h"
#include "platform/DebugSink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::SetDebugHook([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    for (int32_t mode : {kPixelMode555, kPixelMode565, kPixelMode32}) {
        DibPicture picture;
        if (!DecodeBmp(GxServices{}, data, size, "fuzz.bmp", mode, picture))
            continue;
        std::vector<uint8_t> written;
        EncodeBmp24(picture, mode, written);
    }
    DibInfo info;
    if (ParseDibBytes(GxServices{}, data, size, "fuzz.bmp", info)) {
        std::vector<uint32_t> argb;
        DibToArgb(info, &info, argb);
        DibPaletteArgb(info, argb);
    }
    return 0;
}
