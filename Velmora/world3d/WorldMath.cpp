// Wave sum, periodic scatter and ice floes.
#include "Velmora/world3d/WorldMath.h"

#include <algorithm>
#include <cmath>

#include "Utils/FastMath.h"
#include "Velmora/media/dem/DemGrid.h"

namespace {

// One wave train: a scales the cosine, l divides the distance, p divides the time, and f is a
// phase in radians.
struct Wave {
    double a, l, p, f;
};

// The rows run from the largest l to the smallest, so a small n keeps the longest waves.
// WaveHeight's upper limit of 30 must match the number of rows.
const Wave kWaves[30] = {
    {0.33, 57.8597, 1.34103955049, 3.6611},
    {1.113, 43.7343, 1.16596911309, 2.2733},
    {1.245, 32.5052, 1.00522262057, 0.8286},
    {0.26, 28.9572, 0.948722615771, 0.8285},
    {1.065, 26.7558, 0.911957823917, 3.891},
    {0.44, 24.5894, 0.874238102404, 1.1397},
    {1.424, 21.0182, 0.808347955964, 3.3748},
    {0.337, 18.2076796809, 0.752325415995, 4.0723},
    {0.762, 17.1993648962, 0.731157808564, 1.6074},
    {0.643, 15.800369416, 0.700759214434, 1.5361},
    {0.326, 15.0701737304, 0.684366255295, 4.0088},
    {0.165, 14.8771256511, 0.680069071832, 1.8742},
    {1.059, 12.9156236119, 0.633595828449, 3.5341},
    {0.534, 10.8418314578, 0.580597232399, 5.9136},
    {0.626, 9.60266355816, 0.546378919635, 4.3834},
    {0.557, 8.22990210728, 0.505794409146, 3.5408},
    {0.088, 7.60302432488, 0.486218351146, 2.5452},
    {0.106, 7.56072440415, 0.484785956658, 5.3979},
    {0.444, 7.04578933068, 0.468074687633, 0.6248},
    {0.367, 6.23297438372, 0.440222572592, 4.8507},
    {0.341, 5.53700047017, 0.414916936641, 2.8659},
    {0.058, 5.20182764296, 0.402184541193, 3.7818},
    {0.28, 4.92580797517, 0.391362005063, 2.7001},
    {0.28, 4.38198082204, 0.36908031303, 4.8528},
    {0.048, 4.10270920623, 0.357143692298, 3.3636},
    {0.021, 4.0921792635, 0.356666227469, 5.1664},
    {0.085, 4.0622590458, 0.355392987924, 2.7854},
    {0.278, 3.67964709766, 0.33820425407, 1.4339},
    {0.05, 3.35780479711, 0.323084534476, 2.4682},
    {0.096, 3.30190479781, 0.320378900444, 3.0851},
};

} // namespace

// Adds n cosines looked up by whole degrees and returns their mean, so the result cannot exceed
// the mean amplitude of the trains used. The clamp keeps the index inside kWaves and the divisor
// above zero.
double WaveHeight(double x, double y, double t, int32_t n)
{
    n = std::clamp(n, 1, 30);
    const double* cosines = CosineTable();
    // A direction 30 degrees from the x axis, scaled by 100.
    const double s = 86.6 * x + 50.0 * y;
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Wave& w = kWaves[i];
        const double e = s / w.l - t / w.p + w.f;
        // The cosine is even, so dropping the sign is harmless and keeps the index from going
        // negative. The extra 0.5 makes the truncation round to the nearest degree, and the 360 is
        // a full turn. At the origin the first train has 3.6611 rad: 209.77 + 360.5 truncates to
        // 570, which gives index 210.
        const double degrees = std::fabs(e) * 57.29578 + 360.5;
        // Far from the origin the phase grows without bound; fmod keeps the index exact.
        const int k = static_cast<int>(std::fmod(std::trunc(degrees), 360.0));
        sum += w.a * cosines[k];
    }
    return sum / n;
}

TiledScatter::TiledScatter(int32_t count, float period, uint32_t seed) : m_period(period), m_half(period / 2)
{
    platform::Rand15 random(seed);
    // A negative count gives an empty scatter; cast to size_t unchanged it would ask for an
    // enormous vector.
    m_points.resize(static_cast<size_t>(std::max(count, 0)));
    for (ScatterPoint& p : m_points) {
        // Each point takes two draws from one sequence, x before y. Another order or an additional
        // draw would move the points a given seed produces.
        p.x = static_cast<float>(random.Next() / 32767.0 * period);
        p.y = static_cast<float>(random.Next() / 32767.0 * period);
        p.z = 0;
    }
}

ScatterPoint TiledScatter::PointNear(double x, double y, double, int32_t index) const
{
    // An index out of range gives a zero point. A period that is not above zero, NaN included,
    // gives the stored point unshifted, as there is no tile to repeat.
    if (index < 0 || index >= Count() || !(m_period > 0))
        return index >= 0 && index < Count() ? m_points[static_cast<size_t>(index)] : ScatterPoint{0, 0, 0};
    const ScatterPoint& p = m_points[static_cast<size_t>(index)];
    auto near = [this](double at, float offset) {
        // Floor, not truncation: below zero a truncated base lies a whole period off, and one
        // correction step would leave the copy more than half a period away.
        double v = m_period * std::floor(at / m_period) + offset;
        const double d = v - at;
        // The first guess is less than a period below the position and at most one above it, so a
        // single correction is enough. With period 1000, offset 300 and position 1900 the guess
        // 1300 is 600 short and becomes 2300. The strict comparisons keep a copy exactly half a
        // period away.
        if (d < -m_half)
            v += m_period;
        if (d > m_half)
            v -= m_period;
        return static_cast<float>(v);
    };
    return {near(x, p.x), near(y, p.y), p.z};
}

// Scatters one or two points in each cell of a coarse field, then compares each target sample's
// squared distances to its nearest and second nearest point. Near a point the ratio is small and
// the sample becomes ice; along the border between two points it nears 100 percent and stays
// water. Higher concentration therefore widens the floes and narrows the leads.
std::vector<uint8_t> ResampleDemGrid(const DemGrid* target, const DemGrid* source, double spacing, platform::Rand15& random,
                                     const std::function<void()>& progress)
{
    // A target side of one sample is refused because the steps below divide by the side minus one.
    // A source side of one sample is fine.
    if (!target || !source || target->width <= 1 || target->height <= 1 || source->width <= 0 || source->height <= 0)
        return {};
    if (spacing == 0)
        spacing = 20;
    // Gives the number of target samples along one side of a field cell, at least 2. An extent of
    // 100 over 40 samples has steps of 2.56, so a spacing of 20 gives 7.8, cut to 7, plus 1: 8.
    // Huge ratios stop at 1000001 and unusable ones give 2.
    auto cells = [spacing](double extent, int32_t samples) {
        const double step = extent / (samples - 1);
        const double q = step > 0 ? spacing / step : 0;
        if (!std::isfinite(q) || q < 1 || q > 1e6)
            return q > 1e6 ? 1000001 : 2;
        return static_cast<int32_t>(q) + 1;
    };
    const int32_t width = target->width, height = target->height;
    const int32_t mx = cells(target->widthExtent, width), my = cells(target->heightExtent, height);
    // Samples are looked up two cells in from the field's edge and search two cells to each side;
    // the 5 extra cells hold that margin.
    const int32_t cx = (width + mx - 1) / mx + 5, cy = (height + my - 1) / my + 5;

    struct Cell {
        int32_t count = 0;
        double x[2] = {}, y[2] = {};
    };
    std::vector<Cell> field(static_cast<size_t>(cx) * static_cast<size_t>(cy));
    for (int32_t row = 0; row < cy; ++row)
        for (int32_t col = 0; col < cx; ++col) {
            Cell& c = field[static_cast<size_t>(row) * cx + col];
            // The low bit of a draw chooses one or two points. The product is taken in 64 bits,
            // since two sides of 1000001 would overflow 32.
            const int32_t k = static_cast<int32_t>(std::min<int64_t>(int64_t(mx) * my, (random.Next() & 1) + 1));
            while (c.count < k) {
                const double px = col + (random.Next() % 10000) * 0.0001, py = row + (random.Next() % 10000) * 0.0001;
                bool repeated = false;
                for (int32_t i = 0; i < c.count; ++i)
                    repeated = repeated || (c.x[i] == px && c.y[i] == py);
                // Two equal points would always be nearest and second nearest together, giving a
                // ratio of 100 and open water around them, so the point is drawn again.
                if (repeated)
                    continue;
                c.x[c.count] = px, c.y[c.count] = py;
                ++c.count;
            }
        }

    std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t j = 0; j < width; ++j) {
            double c = 0;
            // Maps the first and last target samples onto the first and last source samples:
            // column 39 of 40 falls on column 4 of 5.
            const double sx = double(j) * (source->width - 1) / (width - 1), sy = double(r) * (source->height - 1) / (height - 1);
            if (!DemGridValueAt(source, sx, sy, &c))
                continue;
            uint8_t& byte = out[static_cast<size_t>(r) * width + j];
            // A negative concentration means no ice, not the low byte of a negative number.
            if (c <= 0)
                continue;
            if (c < 100) {
                const double fx = double(j) / mx + 2, fy = double(r) / my + 2;
                // No point of the field is farther from a sample than this, so the first one found
                // replaces it.
                const double start = double(cx) * cx + double(cy) * cy;
                double d1 = start, d2 = start;
                const int32_t fc = static_cast<int32_t>(fx), fr = static_cast<int32_t>(fy);
                for (int32_t row = fr - 2; row <= fr + 2; ++row)
                    for (int32_t col = fc - 2; col <= fc + 2; ++col) {
                        if (row < 0 || col < 0 || row >= cy || col >= cx)
                            continue;
                        const Cell& cell = field[static_cast<size_t>(row) * cx + col];
                        for (int32_t i = 0; i < cell.count; ++i) {
                            const double d = (cell.x[i] - fx) * (cell.x[i] - fx) + (cell.y[i] - fy) * (cell.y[i] - fy);
                            if (d < d1)
                                d2 = d1, d1 = d;
                            else if (d < d2)
                                d2 = d;
                        }
                    }
                // The distances are squared, so a nearest point half as far away as the second
                // gives 25: ice at a concentration of 70, water at 20.
                const double q = d2 > 0 ? d1 * 100 / d2 : 0;
                if (q > c)
                    continue;
            }
            // Thickness grows with concentration plus a random part of up to 0.45: at 70 percent
            // the byte runs from 11 to 16. Only ice samples draw here, so a change in one sample's
            // ice shifts the random part of all later ones.
            byte = static_cast<uint8_t>(((random.Next() % 10) * 0.5 * 0.1 + std::min(c, 100.0) * 0.007 + 0.7) * 10);
        }
        if (progress)
            progress();
    }
    return out;
}
