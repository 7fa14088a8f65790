// The narrowband sonar's block in saved games: the sweep and analysis ids it asked for, the band,
// the tracker, the cursors, the array and the filter, little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct OstrelSaved {
    struct View {
        int32_t mount = 0;
        int32_t id = 0;
    };
    std::vector<View> sweeps, analyses; // at most one per array
    int32_t band = 5;
    int32_t selectedTracker = -1;
    int32_t bearingCursor = 0;
    bool trackerShown = false;
    int32_t array = 1;
    int32_t frequencyCursor = 0;
    bool filterOn = true;
};

std::vector<uint8_t> WriteOstrelBlock(const OstrelSaved& saved);
// False (out untouched) for more than three sweeps or analyses, a mount other than the three
// arrays', a negative id, a band, array, cursor or tracker out of range, a flag other than 0 or
// 1, or a stream that ends early.
bool ReadOstrelBlock(SaveStreamInterface& stream, OstrelSaved& out);
bool ReadOstrelBlock(const uint8_t* bytes, size_t size, OstrelSaved& out);
