// Metres to the feet and yards the launch panel shows, and back.
#include "stations/firecontrol/ShownUnits.h"

#include <algorithm>
#include <cmath>

namespace {

// Converts between metres and shown units, rounding to the nearest whole number and clamping
// before the cast.
int32_t Nearest(double v) { return static_cast<int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0)); }

} // namespace

int32_t ShownFromMetres(int32_t metres, double perMetre) { return Nearest(metres * perMetre); }

int32_t MetresFromShown(int32_t shown, int32_t oldMetres, double perMetre)
{
    if (!(perMetre > 0))
        return oldMetres;
    const int32_t was = ShownFromMetres(oldMetres, perMetre);
    int32_t metres = Nearest(shown / perMetre);
    // From 100 m, 329 ft divides to 100.28 and rounds back to 100; 329 exceeds the 328 shown,
    // giving 101.
    if (metres == oldMetres && shown != was && oldMetres > INT32_MIN && oldMetres < INT32_MAX)
        metres += shown > was ? 1 : -1;
    return metres;
}
