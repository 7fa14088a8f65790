// Implode then explode of arbitrary bytes gives them back exactly.
#include "platform/dcl/Dcl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> packed, unpacked;
    if (!platform::ImplodeBuffer(data, size, packed))
        std::abort();
    if (!platform::ExplodeBuffer(packed.data(), packed.size(), unpacked, size) || unpacked.size() != size ||
        (size && std::memcmp(unpacked.data(), data, size) != 0))
        std::abort();
    return 0;
}
