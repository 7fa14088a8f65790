// Distance and square-root shortcuts and the whole-degree cosine table with the point rotation
// built on it. The tables are filled once, on first use, and are read-only after that.
#pragma once
#include <cstdint>

// Octagonal estimate of the distance: M + 0.414... x m of the integer-truncated |dx| and |dy|.
double OctagonalDistance(double x1, double y1, double x2, double y2);
// Newton's iteration from above, at most maxSteps refinements (x below 1 answers x itself).
double NewtonSqrt(double x, int maxSteps);
// Square root with 7 mantissa bits from a table; x must not be negative (negative answers 0).
float FastSqrt(float x);
// Fills the square-root table (also done on first use of FastSqrt).
void BuildFastSqrtTable();
double Distance3D(double x1, double y1, double z1, double x2, double y2, double z2);

// Fills the 360-entry table of cos(whole degrees) with exact 1, 0, -1, 0 at 0, 90, 180, 270.
// Safe to call any number of times from any thread.
void InitCosineTable();
// The table (filled if it was not yet): entry d = cos(d degrees), d in 0..359.
const double* CosineTable();
// Whole-degree cosine and sine of an angle in degrees through the table: entries
// trunc(a + 360.5) and trunc(a + 630.5), taken modulo 360 into 0..359 for any angle.
double TableCos(double degrees);
double TableSin(double degrees);

// Turns (x, y, z) in place between a body frame (x to starboard, y along the bow, z up) and the
// world frame (x east, y north, z up). Forward maps body to world (roll, then pitch, then
// heading); inverse maps world to body. Angles are rounded to whole degrees.
void RotatePoint(double& x, double& y, double& z, double heading, double pitch, double roll, bool inverse);
