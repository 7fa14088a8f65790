// YCbCr to 16-bit colour for the transform-coded frames: method A (additive 7-bit tables, kinds
// 3 and 4) and method B (lanes summed, then saturation tables, kinds 4 to 7), and the clamp
// table that turns transform output into stored 8-bit samples. Each movie builds its own.
#pragma once
#include <cstdint>

struct MovieControl;

struct MovieColourTables {
    // Method A, by 7-bit index i standing for c = 2i + 1 as a signed byte.
    uint32_t lumaA[128], blueA[128], redA[128];
    // Method B: the lane entry for c (-256..255) at (c - 192) mod 512; the three 9-bit lanes of a
    // sum index their saturation tables, which cover every 9-bit index (the ones a negative lane
    // wraps to are black).
    uint32_t lumaB[512], blueB[512], redB[512];
    uint32_t saturationRed[512], saturationGreen[512], saturationBlue[512];
    // Entry for i (-512..511) at (i - 384) mod 1,024: min(max(i, -128), 127) + 128.
    uint8_t clamp[1024];
    // Or-ed into every pixel pair: the top bit of both pixels when the format has 15 field bits.
    uint32_t marker = 0;
    // What they were built for.
    int32_t redBits = 0, greenBits = 0, blueBits = 0, redShift = 0, greenShift = 0, blueShift = 0, brightness = -1, bitsPerPixel = 0;
};

// Method A's packing of a colour whose components may be negative: rounded fields in the low
// half, truncated ones in the high half, a negative field borrowing from the next one up.
uint32_t PackColourA(int32_t red, int32_t green, int32_t blue, const MovieControl& control);
// Builds the tables for the control's pixel format and brightness unless they already are.
void BuildMovieColourTables(MovieColourTables& tables, const MovieControl& control);

inline uint32_t MethodAPair(const MovieColourTables& t, uint32_t y, uint32_t cb, uint32_t cr)
{
    return (t.lumaA[y & 127] + t.blueA[cb & 127] + t.redA[cr & 127]) | t.marker;
}

inline uint32_t LaneIndex(int32_t c) { return static_cast<uint32_t>(c - 192) & 511; }

// Method B for lane indices: rounded fields low, truncated fields high.
inline uint32_t MethodBPair(const MovieColourTables& t, uint32_t y, uint32_t cb, uint32_t cr)
{
    const uint32_t sum = t.lumaB[y] + t.blueB[cb] + t.redB[cr];
    return t.saturationRed[sum >> 23] | t.saturationGreen[(sum >> 11) & 511] | t.saturationBlue[sum & 511] | t.marker;
}
