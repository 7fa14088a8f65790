// The broadband sonar's block in saved games: the sweep ids it asked for, the wide-aperture
// sweep id, the two time scales, the tracker index and the audio switch, little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

// At most the nine sweeps the station asks for.
inline constexpr int32_t kMaxSavedSweeps = 9;

struct UlvaneSaved {
    struct Sweep {
        int32_t mount = 0;
        int32_t id = 0;
    };
    std::vector<Sweep> sweeps;
    bool hasWaa = false;
    int32_t waaId = 0;
    int32_t topScale = 0, bottomScale = 1;
    int32_t trackerIndex = -1;
    bool audioOn = true;
};

std::vector<uint8_t> WriteUlvaneBlock(const UlvaneSaved& saved);
// False (out untouched) for a count above nine or below zero, a negative id or mount, a time
// scale outside 0..2, a flag other than 0 or 1, or a stream that ends early.
bool ReadUlvaneBlock(SaveStreamInterface& stream, UlvaneSaved& out);
// The same over bytes in memory.
bool ReadUlvaneBlock(const uint8_t* bytes, size_t size, UlvaneSaved& out);
