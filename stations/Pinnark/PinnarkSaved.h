// The active sonar's block in saved games: the marker 5, the five channel ids (display channels,
// then high frequency), then range scale, mode, display range, review index, transmit type,
// display reference, cursor range and bearing, transmitting, last transmit time and the saved
// transmit type, little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct PinnarkSaved {
    bool hasChannel[5] = {};
    int32_t channelIds[5] = {};
    int32_t rangeScale = 80000, frequencyMode = 0, displayRange = 80000, reviewIndex = 0, transmitType = 1;
    int32_t reference = 0, cursorRange = 0, cursorBearing = 0;
    bool transmitting = false;
    double lastTransmitTime = 0;
    int32_t savedTransmitType = 1;
};

// Channel ids the game hands out stay below this.
inline constexpr int32_t kMaxChannelId = 1 << 24;

std::vector<uint8_t> WritePinnarkBlock(const PinnarkSaved& saved);
// False (out untouched) for a marker other than 5, a flag other than 0 or 1, a channel id outside
// 0..kMaxChannelId, a mode other than 0 or 6, a transmit type other than 0 or 1, a reference other
// than 0 or 180, a bearing outside 0..359, a range outside 0..1000000 (scales above 0), a
// non-finite time or a stream that ends early.
bool ReadPinnarkBlock(SaveStreamInterface& stream, PinnarkSaved& out);
bool ReadPinnarkBlock(const uint8_t* bytes, size_t size, PinnarkSaved& out);
