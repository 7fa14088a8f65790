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

void PrepareFractalDetail(int32_t seed, float roughness)
{
    g_table.assign(static_cast<size_t>(kFractalSize + 1) * (kFractalSize + 1), 0.0f);
    if (seed != -1)
        g_seed = seed;
    GenerateFractalDetail(g_table.data(), kFractalSize, g_seed, 1.0f, roughness);
}

void InstallFractalDetail(std::vector<float> table)
{
    if (table.size() == static_cast<size_t>(kFractalSize + 1) * (kFractalSize + 1))
        g_table = std::move(table);
}

void FreeFractalDetail() { std::vector<float>().swap(g_table); }
bool HasFractalDetail() { return !g_table.empty(); }

namespace {
// The table cell of a position already in cells: integer part of v + 0.5, negative as 0, modulo 257.
int TableCell(double v)
{
    v += 0.5;
    if (!(v > 0))
        return 0;
    // An integer remainder where the value fits, which is every position of a mission.
    if (v < 9.0e18)
        return static_cast<int>(static_cast<int64_t>(v) % (kFractalSize + 1));
    return static_cast<int>(std::fmod(v, static_cast<double>(kFractalSize + 1)));
}

double TableValue(double column, double row)
{
    if (g_table.empty())
        return 1.0;
    return g_table[static_cast<size_t>(TableCell(row)) * (kFractalSize + 1) + static_cast<size_t>(TableCell(column))];
}
} // namespace

double FractalValueScaled(double x, double y, double s)
{
    if (!(s > 0))
        return 1.0;
    return TableValue(x / s, y / s);
}

double FractalValueAt(double x, double y) { return TableValue(x * 0.001, y * 0.001); }

double ApplyFractalDetail(double x, double y, double h)
{
    if (h < -340.0 || h > 200.0)
        return h + FractalValueAt(x, y) * 2000.0 * (h / 4000.0);
    return h;
}
