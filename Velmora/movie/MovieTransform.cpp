// The integer inverse transform: a scaled factorisation whose input carries the dequantisation
// base, so only the 1 / sqrt(2) factors and three odd-part products cost a multiplication.
#include "Velmora/movie/MovieTransform.h"

#include <cmath>

const uint8_t kMovieCoefficientOrder[64] = {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
                                            13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
                                            51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

namespace {

struct DequantBase {
    int32_t b[64];
    DequantBase()
    {
        double a[8];
        a[0] = 1;
        for (int32_t k = 1; k < 8; ++k)
            a[k] = std::sqrt(2.0) * std::cos(k * M_PI / 16);
        for (int32_t u = 0; u < 8; ++u)
            for (int32_t v = 0; v < 8; ++v)
                b[u * 8 + v] = static_cast<int32_t>(std::lround(8192 / (a[u] * a[v])));
    }
};

// The single-precision constants, widened: products are formed in double precision.
constexpr double kC2 = static_cast<double>(0.5411961f), kC6 = static_cast<double>(1.3065630f), kC4 = static_cast<double>(0.3826834f);

// Ties to even by the FPU's own rounding: adding 1.5 x 2^52 leaves no fraction bits. Exact for
// |v| < 2^51, which products of 32-bit values with these constants never reach.
inline int32_t RoundProduct(double v)
{
    constexpr double kMagic = 6755399441055744.0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>((v + kMagic) - kMagic))));
}

// Wrapping arithmetic: hostile coefficients overflow, and a wrapped sample is still a sample.
inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

template <int32_t kStep>
inline void Pass(int32_t* x, int32_t shift)
{
    const int32_t x0 = x[0], x1 = x[kStep], x2 = x[2 * kStep], x3 = x[3 * kStep], x4 = x[4 * kStep], x5 = x[5 * kStep], x6 = x[6 * kStep],
                  x7 = x[7 * kStep];
    const int32_t e0 = WrapAdd(x0, x4), e1 = WrapSub(x0, x4), t13 = WrapAdd(x2, x6), s = MovieHalfSqrt2(WrapSub(x2, x6));
    const int32_t E0 = WrapAdd(WrapAdd(e0, t13), s), E3 = WrapSub(WrapSub(e0, t13), s), E1 = WrapAdd(e1, s), E2 = WrapSub(e1, s);
    const int32_t z13 = WrapAdd(x3, x5), z10 = WrapSub(x5, x3), z11 = WrapAdd(x1, x7), z12 = WrapSub(x1, x7);
    const int32_t t7 = WrapAdd(z11, z13), t11 = MovieHalfSqrt2(WrapSub(z11, z13));
    const double z5 = kC4 * (static_cast<double>(z10) + static_cast<double>(z12));
    const int32_t B = RoundProduct(kC2 * z10 + z5), A = RoundProduct(kC6 * z12 - z5);
    // Straight into place: every input is already read.
    x[0] = WrapAdd(WrapAdd(E0, A), t7) >> shift, x[7 * kStep] = WrapSub(E0, WrapAdd(A, t7)) >> shift;
    x[kStep] = WrapAdd(WrapAdd(E1, t11), A) >> shift, x[6 * kStep] = WrapSub(E1, WrapAdd(t11, A)) >> shift;
    x[2 * kStep] = WrapAdd(WrapAdd(E2, B), t11) >> shift, x[5 * kStep] = WrapSub(E2, WrapAdd(B, t11)) >> shift;
    x[3 * kStep] = WrapAdd(E3, B) >> shift, x[4 * kStep] = WrapSub(E3, B) >> shift;
}

} // namespace

const int32_t* MovieDequantBase()
{
    static const DequantBase base;
    return base.b;
}

int32_t MovieHalfSqrt2(int32_t v) { return 2 * static_cast<int32_t>((static_cast<int64_t>(v) * 1518500250) >> 32); }

int64_t MovieRoundEven(double v)
{
    if (!(std::fabs(v) < 2251799813685248.0))
        return v > 0 ? INT64_C(2251799813685248) : -INT64_C(2251799813685248);
    constexpr double kMagic = 6755399441055744.0;
    return static_cast<int64_t>((v + kMagic) - kMagic);
}

void InverseTransformRow(int32_t* x)
{
    if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
        for (int32_t k = 1; k < 8; ++k)
            x[k] = x[0];
        return;
    }
    Pass<1>(x, 0);
}

void InverseTransformColumn(int32_t* x, int32_t shift)
{
    // A column with only its first value gives that value throughout, as the full pass would.
    if ((x[8] | x[16] | x[24] | x[32] | x[40] | x[48] | x[56]) == 0) {
        const int32_t v = x[0] >> shift;
        for (int32_t k = 0; k < 8; ++k)
            x[8 * k] = v;
        return;
    }
    Pass<8>(x, shift);
}

void InverseTransformBlock(int32_t* block, int32_t shift)
{
    for (int32_t r = 0; r < 8; ++r)
        InverseTransformRow(block + 8 * r);
    for (int32_t c = 0; c < 8; ++c)
        InverseTransformColumn(block + c, shift);
}
