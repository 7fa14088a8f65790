// Fuzz target: the weapon inventory's stream reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/firecontrol/WeaponInventory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto inventory = WeaponInventory::FromBytes(data, size);
    for (int32_t s = 0; s < inventory->GetStationCount(); ++s) {
        (void)inventory->GetLoadedWeaponId(s);
        (void)inventory->CountLoadedAt(inventory->GetRoomIndex(s), inventory->GetLoadedWeaponId(s));
    }
    (void)inventory->SaveBytes();
    return 0;
}
