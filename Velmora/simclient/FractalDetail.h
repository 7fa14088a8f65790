// Repeatable fractal bottom detail: a 257 x 257 diamond-square table generated once per mission
// from a seed of the mission's position, tiled over the area one cell per kilometre, that
// roughens the deep sea floor and high ground without storing more data.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kFractalSize = 256;

// Fills (n + 1) x (n + 1) values; nothing unless n is a power of two above 1.
void GenerateFractalDetail(float* buffer, int n, int32_t seed, float scale, float roughness);

// The mission's table: made (or remade) from seed (-1: the last seed) with scale 1.
void PrepareFractalDetail(int32_t seed, float roughness);
void InstallFractalDetail(std::vector<float> table);
void FreeFractalDetail();
bool HasFractalDetail();

// The table value at a position in metres, one cell per cellSize metres (1.0 without a table).
double FractalValueScaled(double x, double y, double cellSize);
double FractalValueAt(double x, double y);
// Depths below 340 m and heights above 200 m get h x (1 + value / 2); the rest is unchanged.
double ApplyFractalDetail(double x, double y, double h);

// The table's values row by row, null without a table; it holds until the table is remade or
// freed. Samplers take it once a query and apply it inline below.
namespace fractal_detail {
extern const float* g_values;
}
inline const float* FractalTable() { return fractal_detail::g_values; }

// Whether v + 0.5 lies in (0, 2^32), as it does for every position of a mission: its table cell
// is then one 32-bit remainder (FractalTableCellNear).
inline bool FractalTableCellIsNear(double v)
{
    v += 0.5;
    return v > 0 && v < 4294967296.0;
}
inline int FractalTableCellNear(double v)
{
    return static_cast<int>(static_cast<uint32_t>(v + 0.5) % (kFractalSize + 1));
}

// The table cell of a position already in cells: integer part of v + 0.5, negative as 0, modulo 257.
inline int FractalTableCell(double v)
{
    if (FractalTableCellIsNear(v))
        return FractalTableCellNear(v);
    v += 0.5;
    if (!(v > 0))
        return 0;
    if (v < 9.0e18)
        return static_cast<int>(static_cast<int64_t>(v) % (kFractalSize + 1));
    return static_cast<int>(std::fmod(v, static_cast<double>(kFractalSize + 1)));
}

// ApplyFractalDetail over a table taken with FractalTable, at the table's row and column of the
// position (FractalTableCell of its kilometres), which a caller may share between positions.
inline double ApplyFractalDetailAt(const float* table, int row, int column, double h)
{
    if (!(h < -340.0 || h > 200.0))
        return h;
    const double value = table ? table[static_cast<size_t>(row) * (kFractalSize + 1) + static_cast<size_t>(column)] : 1.0;
    return h + value * 2000.0 * (h / 4000.0);
}

inline double ApplyFractalDetailFrom(const float* table, double x, double y, double h)
{
    return ApplyFractalDetailAt(table, FractalTableCell(y * 0.001), FractalTableCell(x * 0.001), h);
}
