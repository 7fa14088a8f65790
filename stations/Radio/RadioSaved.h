// The radio station's record in saved games: the ESM sweep, the cursor and the contact under it,
// the ready lamp, the radio traffic shown, and the float wire's state and motion, little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct RadioSaved {
    int32_t sweepParameter = 360;
    int32_t cursor = 0;
    int32_t contactNumber = 0;
    uint8_t contactLetter = ' ';
    int32_t readyPending = 0;
    bool radioMastDown = true;
    int32_t shown = 0; // kept only while the radio mast is down
    int32_t wireState = 0;
    int32_t wireMotion = 0;
};

std::vector<uint8_t> WriteRadioRecord(const RadioSaved& saved);
// False (out untouched) for a record that ends early, a bearing outside 0-359, a flag other than
// 0 or 1, a negative count or number, a wire state outside 0-4 or a motion outside 0-2.
bool ReadRadioRecord(SaveStreamInterface& stream, RadioSaved& out);
bool ReadRadioRecord(const uint8_t* bytes, size_t size, RadioSaved& out);
