// Fuzz target: the radio station's saved-record reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Radio/RadioSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RadioSaved saved;
    if (ReadRadioRecord(data, size, saved))
        (void)WriteRadioRecord(saved);
    return 0;
}
