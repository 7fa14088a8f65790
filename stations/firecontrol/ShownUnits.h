// The presets keep depths and runs to enable in metres; the launch panel shows them in feet and
// yards, as its labels say. One conversion for every display of them, both ways.
#pragma once
#include <cstdint>

inline constexpr double kFeetPerMetre = 1.0936 * 3;
inline constexpr double kYardsPerMetre = 1.0936;
inline constexpr double kMetresPerYard = 0.9144;

// To the nearest whole unit.
int32_t ShownFromMetres(int32_t metres, double perMetre);
// An edited read-out back to metres. An edit that would round back to the metres it had still
// moves one metre the way it went, so the read-out's one-unit steps are never swallowed.
int32_t MetresFromShown(int32_t shown, int32_t oldMetres, double perMetre);
