// Saved games from arbitrary bytes: the header and the state block of either layout; what is read
// is written and read back the same.
#include "Velmora/frontend/SavedGame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The state block where either layout has it: after the header's marker (the earlier one) or
    // after the goal clock.
    const size_t block = HasSectionLayout(data, size) ? kSavedBlockOffset : kSavedStateOffset;
    if (size > block) {
        SavedGameState state;
        if (ReadSavedGameState(data + block, size - block, state)) {
            const std::vector<uint8_t> again = WriteSavedGameState(state);
            SavedGameState back;
            if (!ReadSavedGameState(again.data(), again.size(), back) || back.gameTime != state.gameTime ||
                back.idCounter != state.idCounter || back.missionName != state.missionName || back.terrainName != state.terrainName)
                std::abort();
        }
    }
    SavedGameHeader header;
    if (!ReadSavedGameHeader(data, size, header, nullptr))
        return 0;
    const std::vector<uint8_t> again = WriteSavedGameHeader(header);
    SavedGameHeader back;
    if (!ReadSavedGameHeader(again.data(), again.size(), back, nullptr) || back.missionFile != header.missionFile ||
        back.description != header.description || back.seed != header.seed || back.entityId != header.entityId ||
        back.campaign != header.campaign || back.campaignFile != header.campaignFile)
        std::abort();
    return 0;
}
