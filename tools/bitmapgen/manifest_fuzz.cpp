// Any manifest text: parsing never fails badly, and every entry it accepts draws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/bitmapgen/BitmapGen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BitmapEntry> entries;
    std::string why;
    if (!ParseBitmapManifest(std::string_view(reinterpret_cast<const char*>(data), size), entries, &why))
        return 0;
    for (const BitmapEntry& e : entries) {
        DibPicture p;
        if (!DrawBitmapEntry(e, p, &why))
            std::abort(); // the parser accepted a shape the drawing does not know
    }
    return 0;
}
