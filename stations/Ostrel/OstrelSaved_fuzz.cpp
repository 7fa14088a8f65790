// Fuzz target: the narrowband sonar's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Ostrel/OstrelSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OstrelSaved saved;
    if (ReadOstrelBlock(data, size, saved))
        (void)WriteOstrelBlock(saved);
    return 0;
}
