// Fuzz target: the saved blocks of the fire-control model (selection, station, tube) and the
// target display's list of held-off seekers, each read from the input and, when taken, written
// back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stations/firecontrol/FireControlTesting.h"
#include "stations/firecontrol/HeldOffWeapons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryStream selection(data, size);
    WeaponPlatform platform;
    (void)platform.LoadSelection(selection);
    SteppedPlatform p;
    Tube* tube = p.platform.GetTube(6);
    const size_t stationBytes = LaunchStation::kSavedBytes;
    if (tube->Load(data, size)) {
        std::vector<uint8_t> out;
        tube->Save(out);
    }
    if (size > stationBytes && tube->LoadTube(data + stationBytes, size - stationBytes)) {
        std::vector<uint8_t> out;
        tube->SaveTube(out);
        p.StepTo(2);
    }
    MemoryStream list(data, size);
    std::set<int32_t> heldOff;
    if (ReadHeldOffWeapons(list, heldOff)) {
        MemoryStream out;
        WriteHeldOffWeapons(out, heldOff);
    }
    return 0;
}
