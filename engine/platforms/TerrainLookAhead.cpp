/*
 * Samples the ground along a platform's path and corrects an ordered height or course that would
 * bring it too close. Query is the entry: it has Refresh fill the samples and their highest and
 * lowest ground, raises the height if needed, then tries other headings, calling Refresh for each.
 * The extremes and the cache key are shared state, so after a search they describe the last
 * heading tried. Save and Restore carry that state along with the samples.
 */
#include "engine/platforms/TerrainLookAhead.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/EngineUtilities.h"
#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"
#include "simshared/NavMath.h"
#include "simshared/RecordWriter.h"

namespace {

constexpr double kStep = 400.0;
constexpr double kCell = 300.0;
constexpr double kTurnStep = 5.0;
// 72 turns of 5 degrees make a full circle, so the last heading tried is the original one.
constexpr int kTurns = 72;
constexpr double kRadiansPerDegree = 0.01745329237161969;
constexpr double kNoLowGround = 999999.0;

// trunc, kept inside 32 bits for positions far off any map.
int32_t Trunc32(double v)
{
    // Converting NaN or an out-of-range double to an integer is undefined, hence this test and the
    // clamp below.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

} // namespace

// A negative count becomes 0. The samples are sized from the sampleCount member, so that member
// has to be declared before them.
TerrainLookAhead::TerrainLookAhead(SolutionManagerInterface* terrain, int32_t count, double clearanceMetres)
    : sampleCount(std::max(count, 0)), clearance(clearanceMetres), samples(static_cast<size_t>(sampleCount)),
      m_terrain(terrain)
{
}

std::array<double, 4> TerrainLookAhead::CellCornerHeights(double x, double y) const
{
    const double cx = Trunc32(x / kCell), cy = Trunc32(y / kCell);
    const double corners[4][2] = {{cx, cy}, {cx, cy + 1}, {cx + 1, cy}, {cx + 1, cy + 1}};
    std::array<double, 4> h;
    for (int i = 0; i < 4; ++i) {
        double e = 0;
        const bool known =
            m_terrain && m_terrain->GetTerrainAtDefault(kCell * corners[i][0], kCell * corners[i][1], &e, 1);
        // Unknown ground becomes NaN, which fails every comparison in Refresh and so affects
        // neither extreme.
        h[i] = known ? e : std::numeric_limits<double>::quiet_NaN();
    }
    return h;
}

void TerrainLookAhead::Refresh(double x, double y, double heading, double vx, double vy)
{
    const int32_t c = Trunc32(x / kStep + 0.5), d = Trunc32(y / kStep + 0.5);
    // Results are reused within the same 400 m cell and 1 degree of heading; x = 500 gives cell 1,
    // x = 700 cell 2. The velocity is not compared. The 5 degree steps in Query exceed the
    // tolerance, so each one samples afresh.
    if (c == cellX && d == cellY && std::fabs(lastHeading - heading) <= 1.0)
        return;
    cellX = c;
    cellY = d;
    lastHeading = heading;
    highestGround = kNoGround;
    lowestGround = kNoLowGround;
    const double r = std::sqrt(vx * vx + vy * vy);
    // Without horizontal speed the direction is zero and every sample falls on the platform's own
    // position.
    const double ux = r > 0 ? vx / r : 0.0, uy = r > 0 ? vy / r : 0.0;
    for (int32_t i = 0; i < sampleCount; ++i) {
        const double along = kStep * i;
        samples[static_cast<size_t>(i)] = CellCornerHeights(x + along * ux, y + along * uy);
        for (int corner = 0; corner < 4; ++corner) {
            const double h = samples[static_cast<size_t>(i)][static_cast<size_t>(corner)];
            if (h > groundThreshold && h > highestGround) {
                highestGround = h;
                // Sample and corner in one number: corner 2 of sample 3 is 14. Equal heights keep
                // the nearest sample.
                highestIndex = corner + 4 * i;
            }
            if (h < lowestGround)
                lowestGround = h;
        }
    }
}

void TerrainLookAhead::Query(double x, double y, double z, double vx, double vy, double heading, double* course,
                             double* height)
{
    Refresh(x, y, heading, vx, vy);
    if (height) {
        const double ceiling = highestGround + climbMargin;
        // With ground at 100, climbMargin 50 and clearance 30, a platform at 120 ordered to 110
        // gets 130. An order already at 150 or more stays as it is.
        if (z < ceiling && *height < ceiling)
            *height = std::max(*height, highestGround + clearance);
    }
    if (!course || z >= highestGround + clearance)
        return;
    const double u = std::sqrt(vx * vx + vy * vy);
    double lx, ly, rx, ry;
    ProjectPoint(x, y, heading - kTurnStep, u, lx, ly);
    ProjectPoint(x, y, heading + kTurnStep, u, rx, ry);
    // Turn toward the lower side.
    const double step = GroundHeight(m_terrain, rx, ry) > GroundHeight(m_terrain, lx, ly) ? -kTurnStep : kTurnStep;
    double best = 0.0, bestLow = kNoLowGround;
    for (int i = 0; i < kTurns; ++i) {
        // fmod keeps the sign, so turning left past north gives a negative heading, which is
        // brought back into 0 to 360.
        heading = std::fmod(heading + step, 360.0);
        if (heading < 0)
            heading += 360.0;
        const double a = heading * kRadiansPerDegree;
        Refresh(x, y, heading, u * std::sin(a), u * std::cos(a));
        // The first heading that clears the ground wins, so the turn is the smallest on the chosen
        // side. If none does, the heading with the lowest single corner is used.
        if (z >= highestGround + clearance) {
            *course = heading;
            return;
        }
        if (lowestGround < bestLow) {
            bestLow = lowestGround;
            best = heading;
        }
    }
    *course = best;
}

bool TerrainLookAhead::Save(SaveStreamInterface& stream) const
{
    // The fixed part takes 80 bytes and the samples follow, four doubles each. Restore reads the
    // fields in this same order, so both must change together.
    RecordWriter out(stream);
    out.I32(sampleCount);
    out.I32(cellX);
    out.I32(cellY);
    out.Zeros(4);
    out.F64(lastHeading);
    out.F64(highestGround);
    out.I32(highestIndex);
    out.Zeros(4);
    for (double v : {lowestGround, clearance, climbMargin, groundThreshold})
        out.F64(v);
    out.Zeros(8); // where the samples' address stood: meaningless in a file
    for (const auto& s : samples)
        for (double h : s)
            out.F64(h);
    return out.Flush();
}

bool TerrainLookAhead::Restore(SaveStreamInterface& stream)
{
    uint8_t image[kImageBytes];
    if (stream.Read(image, kImageBytes) != 1)
        return false;
    platform::ByteReader in(image, kImageBytes);
    // The samples go into our own buffer: a record of another size is not ours.
    if (in.I32() != sampleCount)
        return false;
    // Samples are read into a temporary buffer before any member is assigned, so a short stream
    // leaves the object unchanged.
    std::vector<uint8_t> bytes(static_cast<size_t>(sampleCount) * kSampleBytes);
    if (!bytes.empty() && stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != 1)
        return false;
    cellX = in.I32();
    cellY = in.I32();
    in.Skip(4);
    lastHeading = in.F64();
    highestGround = in.F64();
    highestIndex = in.I32();
    in.Skip(4);
    lowestGround = in.F64();
    clearance = in.F64();
    climbMargin = in.F64();
    groundThreshold = in.F64();
    platform::ByteReader s(bytes);
    for (auto& sample : samples)
        for (double& h : sample)
            h = s.F64();
    return true;
}
