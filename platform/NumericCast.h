// Checked float-to-integer conversions: NaN gives the fallback, out-of-range values saturate.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

template <typename Int>
Int CheckedFloatToInt(double v, Int fallback = 0)
{
    if (std::isnan(v))
        return fallback;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    // The largest double strictly below max+1 (exact for every width up to 64 bits).
    constexpr double hiExclusive = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    if (v <= lo)
        return std::numeric_limits<Int>::min();
    if (v >= hiExclusive)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(v); // truncates toward zero, as the C conversion does
}

inline int32_t ToInt32(double v, int32_t fallback = 0) { return CheckedFloatToInt<int32_t>(v, fallback); }
inline int64_t ToInt64(double v, int64_t fallback = 0) { return CheckedFloatToInt<int64_t>(v, fallback); }
inline int16_t ToInt16(double v, int16_t fallback = 0) { return CheckedFloatToInt<int16_t>(v, fallback); }
inline uint32_t ToUInt32(double v, uint32_t fallback = 0) { return CheckedFloatToInt<uint32_t>(v, fallback); }
inline uint8_t ToUInt8(double v, uint8_t fallback = 0) { return CheckedFloatToInt<uint8_t>(v, fallback); }

} // namespace platform
