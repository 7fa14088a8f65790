// The periscope's line of sight, lamps and ESM bar.
#include "stations/Periscope/PeriscopeLogic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Does the arithmetic behind the station: turning and zooming the sight, blinking the mast lamps,
// counting ESM lamps and choosing a mast order. Results depend only on the arguments and the
// object's own fields, so the windows fetch mast state, time and detections first and send the
// outcome to the host themselves.
void ScopeSight::PanBy(double step)
{
    bearing += step * fieldOfView * 0.022222222222222223;
    if (bearing < 0)
        bearing += 360.0;
    if (bearing >= 360.0)
        bearing -= 360.0;
}

void ScopeSight::TiltBy(double step)
{
    elevation = std::clamp(elevation + step * fieldOfView * 0.022222222222222223, kLowestElevation, kHighestElevation);
}

double ScopeSight::TrueBearing() const
{
    const double b = bearing + heading;
    return b >= 360.0 ? b - 360.0 : b;
}

bool ScopeSight::ElevationStep(int32_t step)
{
    if (step < 0 && elevation < kHighestElevation) {
        TiltBy(5);
        return true;
    }
    if (step > 0 && elevation > kLowestElevation) {
        TiltBy(-5);
        return true;
    }
    return false;
}

bool ScopeSight::ZoomStep(int32_t step)
{
    if (step < 0 && fieldOfView < kWidestField) {
        fieldOfView = std::min(fieldOfView * 1.25, kWidestField);
        return true;
    }
    if (step > 0 && fieldOfView > kNarrowestField) {
        fieldOfView = std::max(fieldOfView * 0.8, kNarrowestField);
        return true;
    }
    return false;
}

void FormatScopeBearing(double trueBearing, char* text)
{
    // The fmod keeps the cast in range and the loops short. 359.6 becomes 360 after rounding and
    // wraps to 000; a value that is not finite also shows 000.
    int32_t b = std::isfinite(trueBearing) ? static_cast<int32_t>(std::trunc(std::fmod(trueBearing, 3600.0) + 0.5)) : 0;
    while (b > 359)
        b -= 360;
    while (b < 0)
        b += 360;
    std::snprintf(text, 4, "%03u", static_cast<unsigned>(b) % 360u);
}

void ScopeLamps::Tick(int32_t state, double remaining)
{
    // A damaged mast settles at once with both lamps off, whatever time remains.
    if (remaining <= 0 || state == 2) {
        settled = true;
        lowered = state == 0 ? 1 : 0;
        raised = state == 1 ? 1 : 0;
        return;
    }
    if (state == 0) {
        raised = 0;
        lowered ^= 1;
    } else {
        lowered = 0;
        raised ^= 1;
    }
}

EsmReading ReadEsmBar(const EsmDetection* detections, int32_t count)
{
    EsmReading r;
    for (int32_t i = 0; detections && i < count; ++i) {
        // Intensity 100 seen one second ago gives 100 x 1 x 0.5 = 50, then 4.995, so 4 lamps. From
        // two seconds on a detection adds nothing.
        const double e = detections[i].intensity * std::max(0.0, 2.0 - detections[i].age) * 0.5;
        r.strongest = std::max(r.strongest, e);
    }
    r.lamps = std::clamp(static_cast<int32_t>(r.strongest * 0.0999), 0, 10);
    return r;
}

int32_t ScopeOrderFor(int32_t state, int32_t position)
{
    if (state == 2)
        return 3;
    if (state == 1 && position == 1)
        return 1;
    if (state == 0 && position == 0)
        return 2;
    return 0;
}
