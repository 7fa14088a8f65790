// The intercept sonar's block in saved games: the sweep id, the strongest signal, the read-out
// state, the cursor and the crew's alert times, little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct InterceptSaved {
    bool hasSweep = false;
    int32_t sweepId = 0;
    int32_t strongestBearing = 0;
    int32_t strongestIndex = 0;
    double strongestTime = 0;
    int32_t lastElapsed = 0;
    int32_t interval = 0;
    uint8_t label = 0;
    int32_t cursor = 0;
    bool pendingMark = false;
    double lastAlert[360] = {};
    double nextScan = 2.0;
    double markTime = 0;
};

std::vector<uint8_t> WriteInterceptBlock(const InterceptSaved& saved);
// False (out untouched) for a flag other than 0 or 1, a negative sweep id, a bearing outside
// 0..359, an intensity outside 0..100, a time that is not finite, or a stream that ends early.
bool ReadInterceptBlock(SaveStreamInterface& stream, InterceptSaved& out);
bool ReadInterceptBlock(const uint8_t* bytes, size_t size, InterceptSaved& out);
