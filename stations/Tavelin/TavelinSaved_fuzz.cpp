// Fuzz target: the sound speed station's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Tavelin/TavelinSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TavelinSaved saved;
    if (ReadTavelinBlock(data, size, saved))
        (void)WriteTavelinBlock(saved);
    return 0;
}
