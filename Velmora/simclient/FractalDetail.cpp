// Diamond-square noise on our own 15-bit generator, so the table never depends on the C library.
#include "Velmora/simclient/FractalDetail.h"

#include <cmath>

#include "platform/Rand15.h"

namespace {

// Never destroyed: the solution manager frees it from its own destructor, which may run at exit
// after this file's globals are gone.
std::vector<float>& g_table = *new std::vector<float>();
int32_t g_seed = 0;

float RandomInRange(platform::Rand15& random, float a, float b)
{
    return a + static_cast<float>(random.Next() & 0x7FFF) * 3.0518509e-05f * (b - a);
}

} // namespace

void GenerateFractalDetail(float* g, int n, int32_t seed, float scale, float roughness)
{
    if (!g || n <= 1 || (n & (n - 1)) != 0)
        return;
    platform::Rand15 random(static_cast<uint32_t>(seed));
    const int w = n + 1;
    auto at = [&](int i, int j) -> float& { return g[static_cast<size_t>(i) * w + j]; };
    // The table wraps with period n.
    auto wrap = [n](int k) { return ((k % n) + n) % n; };
    const float r = std::pow(2.0f, -roughness);
    at(0, 0) = at(0, n) = at(n, 0) = at(n, n) = 0.0f;
    float amplitude = r * scale;
    for (int half = n / 2; half != 0; half /= 2) {
        for (int i = half; i < n; i += 2 * half)
            for (int j = half; j < n; j += 2 * half) {
                const float mean =
                    (at(i - half, j - half) + at(i - half, j + half) + at(i + half, j - half) + at(i + half, j + half)) * 0.25f;
                at(i, j) = mean + amplitude * RandomInRange(random, -0.5f, 0.5f);
            }
        bool odd = true;
        for (int i = 0; i < n; i += half, odd = !odd) {
            for (int j = odd ? half : 0; j < n; j += 2 * half) {
                const float mean = (at(wrap(i - half), j) + at(wrap(i + half), j) + at(i, wrap(j - half)) +
                                    at(i, wrap(j + half))) * 0.25f;
                at(i, j) = mean + amplitude * RandomInRange(random, -0.5f, 0.5f);
                if (i == 0)
                    at(n, j) = at(i, j);
                if (j == 0)
                    at(i, n) = at(i, j);
            }
        }
        amplitude *= r;
    }
}

// Kept beside the table, so that queries read it without a call.
const float* fractal_detail::g_values = nullptr;

void PrepareFractalDetail(int32_t seed, float roughness)
{
    g_table.assign(static_cast<size_t>(kFractalSize + 1) * (kFractalSize + 1), 0.0f);
    if (seed != -1)
        g_seed = seed;
    GenerateFractalDetail(g_table.data(), kFractalSize, g_seed, 1.0f, roughness);
    fractal_detail::g_values = g_table.data();
}

void InstallFractalDetail(std::vector<float> table)
{
    if (table.size() == static_cast<size_t>(kFractalSize + 1) * (kFractalSize + 1)) {
        g_table = std::move(table);
        fractal_detail::g_values = g_table.data();
    }
}

void FreeFractalDetail()
{
    std::vector<float>().swap(g_table);
    fractal_detail::g_values = nullptr;
}
bool HasFractalDetail() { return !g_table.empty(); }

namespace {
double TableValue(double column, double row)
{
    const float* table = FractalTable();
    if (!table)
        return 1.0;
    return table[static_cast<size_t>(FractalTableCell(row)) * (kFractalSize + 1) + static_cast<size_t>(FractalTableCell(column))];
}
} // namespace

double FractalValueScaled(double x, double y, double s)
{
    if (!(s > 0))
        return 1.0;
    return TableValue(x / s, y / s);
}

double FractalValueAt(double x, double y) { return TableValue(x * 0.001, y * 0.001); }

double ApplyFractalDetail(double x, double y, double h) { return ApplyFractalDetailFrom(FractalTable(), x, y, h); }
