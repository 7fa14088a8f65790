// Fuzz target: arbitrary configured key texts, and the key they give scrambling the input.
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/db/GameDatabase.h"

// Tries the input as a configured key and, if SetKey accepts it, scrambles a copy of the same
// bytes in mode 0 and then mode 1. Scramble then runs once more with the raw text as its key,
// accepted or not.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GameDatabase db;
    if (db.SetKey(text.c_str())) {
        std::vector<uint8_t> bytes(data, data + size);
        GameDatabase::Scramble(bytes.data(), static_cast<int32_t>(bytes.size()), db.GetKey(), 0);
        GameDatabase::Scramble(bytes.data(), static_cast<int32_t>(bytes.size()), db.GetKey(), 1);
    }
    std::vector<uint8_t> bytes(data, data + size);
    GameDatabase::Scramble(bytes.data(), static_cast<int32_t>(bytes.size()), text.c_str(), 1);
    return 0;
}
