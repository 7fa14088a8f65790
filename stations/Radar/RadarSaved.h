// The radar station's block in saved games: display range and rings, the last report, the mast
// and the cursor, little-endian, 34 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct RadarSaved {
    int32_t rangeValue = 60000;
    int32_t rangeIndex = 5;
    int32_t ringIndex = 0;
    bool ringsShown = false;
    int32_t lastReported = -1;
    double lastMastUp = -999;
    bool sweepForced = false;
    int32_t cursorBearing = 0;
    int32_t cursorRange = 0;
};

constexpr size_t kRadarSavedSize = 34;

std::vector<uint8_t> WriteRadarBlock(const RadarSaved& saved);
// False (out untouched) for a block that ends early, an index outside 0-5, a flag other than 0 or
// 1, a bearing outside 0-359, a negative range or a time that is not finite.
bool ReadRadarBlock(SaveStreamInterface& stream, RadarSaved& out);
bool ReadRadarBlock(const uint8_t* bytes, size_t size, RadarSaved& out);
