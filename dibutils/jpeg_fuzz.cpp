// Feeds arbitrary bytes to the JPEG reader in both 16-bit formats.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dibutils/dibUtils.h"
#include "platform/DebugSink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::SetDebugHook([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    for (bool to565 : {true, false}) {
        DibPicture picture;
        DecodeJpeg(GxServices{}, data, size, "fuzz.jpg", to565, picture);
    }
    return 0;
}
