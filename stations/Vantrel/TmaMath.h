// The arithmetic the motion-analysis station's plot, model and crew share: bearings clockwise
// from north, metres on the flat world plane, knots of a 2000-yard mile.
#pragma once
#include <cmath>

#include "stations/frame/StationRandom.h"

namespace tma {

constexpr double kRadians = 0.017453292519944444;
constexpr double kDegrees = 57.29577951307855;
constexpr double kYardsPerMetre = 1.0936;
constexpr double kMetresPerYard = 0.9144;

struct Point {
    double x = 0, y = 0;
};

// Knots to metres per second.
inline double KnotsToMs(double knots) { return knots * 2000.0 * kMetresPerYard * 0.0002777777777777778; }

inline double Bearing(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return 0;
    const double b = std::atan2(dx, dy) * kDegrees;
    return b < 0 ? b + 360.0 : b;
}
inline double Bearing(Point from, Point to) { return Bearing(to.x - from.x, to.y - from.y); }

inline double Distance(double dx, double dy) { return dx == 0 && dy == 0 ? 0 : std::sqrt(dx * dx + dy * dy); }
inline double Distance(Point a, Point b) { return Distance(b.x - a.x, b.y - a.y); }

// b - a folded into [-180, 180].
inline double BearingDifference(double a, double b)
{
    const double d = b - a;
    return d < -180 ? d + 360 : d > 180 ? d - 360 : d;
}

inline Point Polar(Point p, double angle, double metres)
{
    return {p.x + metres * std::sin(angle * kRadians), p.y + metres * std::cos(angle * kRadians)};
}
inline Point PolarYards(Point p, double angle, double yards) { return Polar(p, angle, yards * kMetresPerYard); }

// Where a point moving on course at knots is after seconds.
inline Point Advance(Point p, double course, double knots, double seconds)
{
    return Polar(p, course, KnotsToMs(knots) * seconds);
}

inline double WindowStart(double now, double window) { return now - window < 0 ? 0 : now - window; }

inline double Wrap360(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

inline bool Finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

using CrewRandom = ::StationRandom;

} // namespace tma
