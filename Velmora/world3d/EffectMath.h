// Small helpers the sky and effect modules share: colour packing, the 15-bit generator's uniform
// draw, and the degree factor of their renderer rotations.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Rand15.h"

namespace effects {

constexpr double kDegToRad = 0.01745329238474369;

// A uniform value in [0, 1] from the owner's generator.
inline double Draw01(platform::Rand15& random) { return random.Next() / 32767.0; }

// A channel of 0..1 as 0..255, rounded and clamped.
inline uint32_t Channel255(double c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); }

inline uint32_t PackArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF); }

inline uint32_t AlphaOf(uint32_t argb) { return argb >> 24; }

// Whether every value is a finite number.
inline bool AllFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace effects
