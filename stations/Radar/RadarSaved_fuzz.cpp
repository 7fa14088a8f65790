// Fuzz target: the radar station's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Radar/RadarSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RadarSaved saved;
    if (ReadRadarBlock(data, size, saved))
        (void)WriteRadarBlock(saved);
    return 0;
}
