// Fuzz target: the active sonar's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Pinnark/PinnarkSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PinnarkSaved saved;
    if (ReadPinnarkBlock(data, size, saved))
        (void)WritePinnarkBlock(saved);
    return 0;
}
