// Numeric pieces the 3D world and the terrain manager share: the sea's wave sum (also a smooth,
// repeatable noise), a periodic scatter of points, and ice floes from a concentration grid.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Rand15.h"

struct DemGrid;

// The sea-surface displacement at (x, y) and time t averaged over the first n of the 30 wave
// trains (n is clamped to 1..30).
double WaveHeight(double x, double y, double t, int32_t n);

struct ScatterPoint {
    float x, y, z;
};

// count points in a square tile of side period, repeated over the whole plane.
class TiledScatter {
public:
    TiledScatter(int32_t count, float period, uint32_t seed);
    virtual ~TiledScatter() = default;
    // The copy of point index nearest to (x, y); the point itself for an index out of range.
    virtual ScatterPoint PointNear(double x, double y, double z, int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(m_points.size()); }
    float Period() const { return m_period; }

private:
    float m_period;
    float m_half;
    std::vector<ScatterPoint> m_points;
};

// Ice-thickness bytes (tenths of a metre) of every target cell from the concentration grid
// (percent); empty for missing grids or zero sizes. random is seeded by the caller, so an area
// always gets the same floes.
std::vector<uint8_t> ResampleDemGrid(const DemGrid* target, const DemGrid* concentration, double featureSpacing, platform::Rand15& random,
                                     const std::function<void()>& progress);
