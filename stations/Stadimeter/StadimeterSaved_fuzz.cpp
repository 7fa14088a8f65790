// Fuzz target: the stadimeter's saved-block reader (with its photograph), then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Stadimeter/StadimeterSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StadimeterSaved saved;
    ReadStadimeterBlock(data, size, saved);
    (void)WriteStadimeterBlock(saved);
    return 0;
}
