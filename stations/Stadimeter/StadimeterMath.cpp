// The stadimeter's range, read-outs and class filter.
#include "stations/Stadimeter/StadimeterMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Works out the range from the photograph's split, formats the read-outs and filters classes by
// length. The functions share no state, and non-finite angles, ranges and sizes get a fixed
// fallback before any conversion to an integer.
double StadimeterRange(int32_t leftOffset, int32_t rightOffset, int32_t windowHeight, double fieldOfView, double targetHeight)
{
    if (windowHeight <= 0 || !std::isfinite(fieldOfView) || !std::isfinite(targetHeight))
        return 0;
    // In double: the offsets' quotient must not be cut to a whole number.
    const double d = static_cast<double>(leftOffset) - static_cast<double>(rightOffset);
    // Offsets 26 apart in a 260-high window with a 10-degree field give 1 degree; a target height
    // of 20 then yields about 1146.
    const double a = std::fabs(d / windowHeight) * fieldOfView * 0.017453292519944444;
    const double s = std::sin(a);
    return a != 0 && s != 0 ? targetHeight / s : 0;
}

void FormatStadimeterRange(double range, char* text)
{
    const double r = std::isfinite(range) ? std::clamp(std::trunc(range + 0.5), 0.0, 999999.0) : 999999.0;
    std::snprintf(text, 7, "%06u", static_cast<unsigned>(r) % 1000000u);
}

double ClampSilhouetteSize(double size)
{
    if (!std::isfinite(size))
        return 1;
    return std::clamp(size, 0.01, 1.0);
}

double NormaliseBowAngle(double angle)
{
    if (!std::isfinite(angle))
        return 0;
    angle = std::fmod(angle, 360.0);
    return angle < 0 ? angle + 360.0 : angle;
}

int32_t ShownBowAngle(double angle, bool* port)
{
    angle = NormaliseBowAngle(angle);
    if (port)
        *port = angle > 180;
    // 270 shows as 90 to port; 359.7 rounds to 0.
    return static_cast<int32_t>((angle > 180 ? 360 - angle : angle) + 0.5);
}

void FormatCourseEstimate(double angle, double bearing, char* text)
{
    const double c = std::isfinite(angle + bearing) ? std::fmod(std::fmod(angle + bearing + 180, 360) + 360, 360) : 0;
    // The remainder is needed after rounding: 359.6 becomes 360 and shows as 000.
    std::snprintf(text, 4, "%03u", static_cast<unsigned>(c + 0.5) % 360u);
}

std::vector<int32_t> ClassesFittingLength(const std::vector<ClassLengths>& classes, double photographedLength)
{
    std::vector<int32_t> kept;
    for (const ClassLengths& c : classes) {
        // A class with no lengths is kept. For 100, every length must lie within 80 to 125.
        const bool fits = !(photographedLength > 0) || std::all_of(c.lengths.begin(), c.lengths.end(), [&](double l) {
            return l >= 0.8 * photographedLength && l <= 1.25 * photographedLength;
        });
        if (fits)
            kept.push_back(c.classIndex);
    }
    return kept;
}
