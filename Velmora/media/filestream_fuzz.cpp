// Length-prefixed strings read from arbitrary bytes.
#include "Velmora/media/FileStream.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Reads up to 64 strings from a copy of the input, stopping at the first failure; the appended
// zero gives fmemopen one byte when the input is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    std::FILE* f = fmemopen(bytes.data(), size ? size : 1, "rb");
    if (!f)
        return 0;
    NamedFileStream stream(f);
    std::optional<std::string> text;
    for (int i = 0; i < 64 && stream.ReadString(text); ++i) {
    }
    return 0;
}
