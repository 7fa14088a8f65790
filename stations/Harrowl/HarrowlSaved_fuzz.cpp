// Fuzz target: the DEMON sonar's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Harrowl/HarrowlSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HarrowlSaved saved;
    if (ReadHarrowlBlock(data, size, saved))
        (void)WriteHarrowlBlock(saved);
    return 0;
}
