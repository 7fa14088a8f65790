// Repeatable fractal bottom detail: a 257 x 257 diamond-square table generated once per mission
// from a seed of the mission's position, tiled over the area one cell per kilometre, that
// roughens the deep sea floor and high ground without storing more data.
#pragma once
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
