// Fuzz target: the periscope's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Periscope/PeriscopeSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PeriscopeSaved saved;
    ReadPeriscopeBlock(data, size, saved);
    (void)WritePeriscopeBlock(saved);
    return 0;
}
