// Explode on arbitrary bytes: must end cleanly and never write past its bounded output.
#include "platform/dcl/Dcl.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    platform::ExplodeBuffer(data, size, out, 1 << 20);
    if (out.size() > (1u << 20))
        std::abort();
    return 0;
}
