// What the display tests pin a long run of drawing with: a hash of a 16-bit picture's rows and a
// small repeatable sequence of numbers to drive the run.
#pragma once
#include <algorithm>
#include <cstdint>

#include "Velmora/graphics/GxImage3.h"

// FNV-1a over the top-left width x height pixels of a 16-bit image, continuing from hash.
inline uint64_t HashPictureRows(const GxImage3* image, int32_t width, int32_t height, uint64_t hash = 14695981039346656037ull)
{
    if (!image || !image->pixels)
        return hash;
    const size_t bytes = static_cast<size_t>(std::clamp(width, 0, image->width)) * 2;
    for (int32_t y = 0; y < height && y < image->height; ++y) {
        const uint8_t* line = image->pixels + static_cast<size_t>(y) * image->pitch;
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ line[i]) * 1099511628211ull;
    }
    return hash;
}

// A linear congruential sequence: the same numbers on every machine.
struct RepeatableSequence {
    uint32_t seed;
    uint32_t Next(uint32_t below)
    {
        seed = seed * 1103515245u + 12345u;
        return below ? (seed >> 8) % below : 0;
    }
};
