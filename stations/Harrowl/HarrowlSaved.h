// The DEMON sonar's block in saved games: the selected tracker (taken back as the pending track
// button), the scale, the mount, the array, the cursor's column and the turns per knot (int32
// each), then the cursor frequency (a double), little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct HarrowlSaved {
    int32_t button = -5; // -5: none pending
    int32_t scale = 0;
    int32_t mount = -1;
    int32_t array = 3;
    int32_t cursorX = 16;
    int32_t turnsPerKnot = 0;
    double cursorFrequency = 0;
};

std::vector<uint8_t> WriteHarrowlBlock(const HarrowlSaved& saved);
// False (out untouched) for a button other than -5 or -1..3, a scale outside 0..2, a mount other
// than none or the three arrays', an array other than 0, 1 or 3, a cursor off the picture, turns
// outside 0..30, a frequency that is not a number within 0..1000, or a stream that ends early.
bool ReadHarrowlBlock(SaveStreamInterface& stream, HarrowlSaved& out);
bool ReadHarrowlBlock(const uint8_t* bytes, size_t size, HarrowlSaved& out);
