// The 8 x 8 inverse transform of the transform-coded movie frames (kinds 3 to 7), with the
// coefficient order and the dequantisation base they share.
#pragma once
#include <cstdint>

// Coefficient positions (row x 8 + column) in the order the codecs code them.
extern const uint8_t kMovieCoefficientOrder[64];

// B[u][v] = round(8,192 / (a_u a_v)), row-major: a coefficient of level x B gives 65,536 times
// the textbook coefficient's share of the samples.
const int32_t* MovieDequantBase();

// v / sqrt(2) rounded down to an even number: the upper half of v x 1,518,500,250, doubled.
int32_t MovieHalfSqrt2(int32_t v);
// Nearest integer, ties to even.
int64_t MovieRoundEven(double v);

// One pass over x[0], x[step], ... x[7 step], in place.
void InverseTransformRow(int32_t* x);
void InverseTransformColumn(int32_t* x, int32_t shift);
// Rows, then columns; each output is 65,536 times the sample, or that >> shift.
void InverseTransformBlock(int32_t* block, int32_t shift);
