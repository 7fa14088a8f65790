// The ground along a platform's way ahead, sampled every 400 m, so that the platform keeps its
// clearance above rising ground and can find a course whose way ahead is clear.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

class SaveStreamInterface;
class SolutionManagerInterface;

class TerrainLookAhead {
public:
    static constexpr double kNoGround = -999999.0;
    static constexpr uint32_t kImageBytes = 80; // the record before the samples
    static constexpr uint32_t kSampleBytes = 32;

    // Room for sampleCount samples (none below 0), not yet filled.
    TerrainLookAhead(SolutionManagerInterface* terrain, int32_t sampleCount, double clearance);

    // The ground at the corners of the 300 m cell holding (x, y), in the order (0, 0), (0, 1),
    // (1, 0), (1, 1); a corner the terrain cannot answer for is NaN and counts for nothing.
    std::array<double, 4> CellCornerHeights(double x, double y) const;
    // Samples the way ahead along the velocity, unless the platform is still within its 400 m
    // step and has turned no more than a degree since the last refresh.
    void Refresh(double x, double y, double heading, double vx, double vy);
    // Refreshes, then raises *height (the ordered height) above rising ground ahead and writes
    // *course when the way ahead is not clear. Either may be null.
    void Query(double x, double y, double z, double vx, double vy, double heading, double* course,
               double* height);

    bool Save(SaveStreamInterface& stream) const;
    // Refuses, changing nothing, a record cut short or one with another number of samples.
    bool Restore(SaveStreamInterface& stream);

    int32_t sampleCount;
    int32_t cellX = -1, cellY = -1;
    double lastHeading = -1.0;
    double highestGround = 0.0;
    int32_t highestIndex = 0;
    double lowestGround = 0.0;
    double clearance;
    double climbMargin = 200.0;
    double groundThreshold = kNoGround; // 0 for aircraft: only land above the sea counts
    std::vector<std::array<double, 4>> samples;

private:
    SolutionManagerInterface* m_terrain;
};
