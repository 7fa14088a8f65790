// Fuzz target: the broadband sonar's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Ulvane/UlvaneSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UlvaneSaved saved;
    if (ReadUlvaneBlock(data, size, saved))
        (void)WriteUlvaneBlock(saved);
    return 0;
}
