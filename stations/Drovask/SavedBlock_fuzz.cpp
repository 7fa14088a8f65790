// Fuzz target: the ship-control station's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Drovask/SavedBlock.h"
#include "stations/Drovask/ShipControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ShipControl control;
    if (ReadShipControlBlock(control, data, size))
        (void)WriteShipControlBlock(control);
    return 0;
}
