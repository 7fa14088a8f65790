// The inverse transform against a textbook one, its rounding helpers, the dequantisation base,
// the colour tables and the MPEG-1 code tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "Velmora/movie/MovieColour.h"
#include "Velmora/movie/MoviePlayer.h"
#include "Velmora/movie/MovieTransform.h"
#include "Velmora/movie/MpegCodes.h"

namespace {

// The textbook separable inverse DCT of the coefficients the integer transform takes
// (X = F x B, F with the DC at 8 times the mean), in the same units.
void PlainInverse(const int32_t* in, double* out)
{
    double f[64], tmp[64];
    for (int32_t i = 0; i < 64; ++i) {
        const int32_t u = i / 8, v = i % 8;
        const double au = u ? std::sqrt(2.0) * std::cos(u * M_PI / 16) : 1.0, av = v ? std::sqrt(2.0) * std::cos(v * M_PI / 16) : 1.0;
        // Takes the dequantisation scale back out, using the unrounded factors, to get the
        // textbook coefficient. A first value of 6,553,600 becomes 800, which is 8 times a mean of
        // 100.
        f[i] = in[i] * au * av / 8192.0;
    }
    // The first basis function is scaled by 1 / sqrt(2) in each direction, so a lone first
    // coefficient contributes an eighth of itself to every sample: 800 gives 100.
    auto c = [](int32_t k) { return k ? 1.0 : 1.0 / std::sqrt(2.0); };
    // The sum over u runs down the columns first, into tmp, and the next loops sum over v along
    // the rows. The integer transform goes the other way round, which makes no difference to the
    // exact result.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t v = 0; v < 8; ++v) {
            double s = 0;
            for (int32_t u = 0; u < 8; ++u)
                s += c(u) / 2 * f[u * 8 + v] * std::cos((2 * y + 1) * u * M_PI / 16);
            tmp[y * 8 + v] = s;
        }
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            double s = 0;
            for (int32_t v = 0; v < 8; ++v)
                s += c(v) / 2 * tmp[y * 8 + v] * std::cos((2 * x + 1) * v * M_PI / 16);
            out[y * 8 + x] = s * 65536;
        }
}

} // namespace

TEST(MovieTransform, AFlatBlockGivesItsValueEverywhere)
{
    // Only the first value is set, so rows and columns all take the shortcut for a lone first
    // value and the full pass does not run here.
    int32_t block[64] = {65536 * 100};
    InverseTransformBlock(block, 0);
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 65536 * 100) << i;
    int32_t shifted[64] = {65536 * 100};
    // 6,553,600 >> 17 is 50: a shift of 16 would return the sample 100, and the extra bit halves
    // it.
    InverseTransformBlock(shifted, 17);
    EXPECT_EQ(shifted[63], 50) << "kind 4's column pass shifts by 17";
}

TEST(MovieTransform, MatchesTheTextbookTransform)
{
    // Blocks as a coder makes them: random samples in -256..255 through the textbook forward
    // transform, rounded and cut to +-2,048, some with only their first coefficients, then
    // dequantised with the base as the codecs do.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> sample(-256, 255), count(1, 64);
    const int32_t* b = MovieDequantBase();
    auto c = [](int32_t k) { return k ? 1.0 : 1.0 / std::sqrt(2.0); };
    double worst = 0;
    for (int32_t n = 0; n < 10000; ++n) {
        int32_t pixels[64];
        for (int32_t& p : pixels)
            p = sample(random);
        // Positions beyond the first coefficients must stay zero; blocks with few of them then
        // reach the row and column shortcuts as well as the full pass.
        int32_t block[64] = {};
        const int32_t used = n % 2 ? 64 : count(random);
        for (int32_t k = 0; k < used; ++k) {
            const int32_t at = kMovieCoefficientOrder[k], u = at / 8, v = at % 8;
            double f = 0;
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    f += pixels[y * 8 + x] * std::cos((2 * y + 1) * u * M_PI / 16) * std::cos((2 * x + 1) * v * M_PI / 16);
            f *= c(u) * c(v) / 4;
            // The limit is applied before the base is multiplied in. With the largest base entry,
            // 107,619, the product is at most 220,403,712, well inside 32 bits.
            block[at] = std::clamp(static_cast<int32_t>(std::lround(f)), -2048, 2048) * b[at];
        }
        double plain[64];
        // The reference has to run first, because InverseTransformBlock overwrites the block it
        // reads.
        PlainInverse(block, plain);
        InverseTransformBlock(block, 0);
        for (int32_t i = 0; i < 64; ++i)
            worst = std::max(worst, std::fabs(block[i] - plain[i]) / 65536);
    }
    EXPECT_LE(worst, 1.0);
    // Both bounds are in samples; 0.01 of a sample is about 655 of the 65,536 output steps.
    EXPECT_LE(worst, 0.01) << "in fact within a small fraction of a sample";
}

TEST(MovieTransform, HalfSqrt2AndRounding)
{
    struct Case {
        int32_t v, m;
    };
    // The shift rounds down before the doubling, so the results are even and negative inputs move
    // away from zero: 100 gives 35.36, cut to 35 and doubled to 70, while -100 gives -35.36,
    // lowered to -36 and doubled to -72.
    for (const Case c : {Case{100, 70}, Case{-100, -72}, Case{1, 0}, Case{-1, -2}, Case{0, 0}, Case{65536, 46340}})
        EXPECT_EQ(MovieHalfSqrt2(c.v), c.m) << c.v;
    struct Round {
        double v;
        int64_t r;
    };
    // Halves go to the even neighbour on both sides of zero, so 2.5 falls to 2 while 3.5 rises to
    // 4.
    for (const Round c : {Round{2.5, 2}, Round{3.5, 4}, Round{-2.5, -2}, Round{-3.5, -4}, Round{1.49999, 1}, Round{-0.5, 0}, Round{7.0, 7}})
        EXPECT_EQ(MovieRoundEven(c.v), c.r) << c.v;
}

TEST(MovieTransform, DequantisationBaseAndOrder)
{
    const int32_t* b = MovieDequantBase();
    EXPECT_EQ(b[0], 8192);
    // Entries 1 and 8 mirror each other across the diagonal, as the base is a product of one row
    // factor and one column factor.
    EXPECT_EQ(b[1], 5906);
    EXPECT_EQ(b[8], 5906);
    EXPECT_EQ(b[63], 107619);
    // 64 distinct values among 64 entries means that no position is coded twice.
    std::set<int32_t> seen(kMovieCoefficientOrder, kMovieCoefficientOrder + 64);
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(kMovieCoefficientOrder[1], 8) << "the zigzag with rows and columns exchanged";
}

namespace {

// With sixGreen the record keeps its own default layout, which the tests below read as R5G6B5;
// otherwise it becomes 5-5-5 with red at bit 10.
std::unique_ptr<MovieControl> Format(bool sixGreen, int32_t brightness = 100)
{
    auto c = std::make_unique<MovieControl>();
    if (!sixGreen)
        c->redBits = 5, c->greenBits = 5, c->blueBits = 5, c->redShift = 10, c->greenShift = 5, c->blueShift = 0;
    c->brightness = brightness;
    return c;
}

} // namespace

TEST(MovieColour, MethodATables)
{
    const auto control = Format(true);
    const MovieControl& c = *control;
    auto tables = std::make_unique<MovieColourTables>();
    BuildMovieColourTables(*tables, c);
    // The 7-bit index is signed and stands for c = 2 i + 1, so 63 is the brightest entry, 127, and
    // 64 wraps round to the darkest, -127.
    const uint32_t white = tables->lumaA[63];
    EXPECT_EQ(white & 0xFFFF, 0xFFFFu) << "c = 127: 255 in each rounded field";
    EXPECT_EQ(white >> 16, 0xFFFFu) << "and in each truncated field";
    EXPECT_EQ(tables->lumaA[64] & 0xFFFF, 0u) << "c = -127: 1 in each component";
    // A strong blue difference on white: blue 31 + 28 leaves its field and adds one to green.
    const uint32_t blue = tables->blueA[63];
    // Pixels are formed by adding whole packed words, so carries run between fields. Blue gives 31
    // + 28 = 59, which leaves 27 in its field and carries one; green then becomes 63 - 11 + 1 =
    // 53.
    const uint32_t sum = white + blue;
    EXPECT_EQ(sum & 31, (31u + 28u) & 31);
    const int32_t greenDifference = -11; // [127 x -22,550] = -44, rounded to 6 bits toward zero
    EXPECT_EQ((sum >> 5) & 63, static_cast<uint32_t>(63 + greenDifference + 1) & 63);
    // Red -8 is -1 in a 5-bit field. The truncated half 0xF8000000 plus the rounded half
    // 0xFFFFF800 wraps to 0xF7FFF800.
    const uint32_t negative = PackColourA(-8, 0, 0, c);
    EXPECT_EQ(negative & 0xFFFF, 0xF800u);
    EXPECT_EQ(negative >> 16, 0xF7FFu) << "the negative rounded red borrows one from the truncated blue above it";
}

TEST(MovieColour, MethodBBrightnessAndClamp)
{
    auto full = std::make_unique<MovieColourTables>(), half = std::make_unique<MovieColourTables>();
    BuildMovieColourTables(*full, *Format(true, 100));
    BuildMovieColourTables(*half, *Format(true, 50));
    // Entries standing for components below full scale, where halving stays inside the range.
    int32_t compared = 0;
    for (int32_t i = 0; i < 384; ++i) {
        // Table entry i stands for a component value that rises by 2 per entry, from -177 for red
        // and from -133 for green.
        const int32_t red = -177 + 2 * i, green = -133 + 2 * i;
        if (red >= 8 && red <= 255) {
            const uint32_t a = full->saturationRed[i] >> 11 & 31, h = half->saturationRed[i] >> 11 & 31;
            // Each field is cut to 5 or 6 bits separately, so twice the half-brightness value may
            // differ from the full one by a single step.
            EXPECT_LE(std::abs(static_cast<int32_t>(2 * h) - static_cast<int32_t>(a)), 1) << i;
            ++compared;
        }
        if (green >= 8 && green <= 255) {
            const uint32_t a = full->saturationGreen[i] >> 5 & 63, h = half->saturationGreen[i] >> 5 & 63;
            EXPECT_LE(std::abs(static_cast<int32_t>(2 * h) - static_cast<int32_t>(a)), 1) << i;
        }
    }
    // Guards against a loop that compares nothing. Red lies in the tested range for i = 93 to 216,
    // which makes 124 entries.
    EXPECT_GT(compared, 100);
    // Grey in the middle of the range: lane entries for c = 0.
    const uint32_t grey = MethodBPair(*full, LaneIndex(0), LaneIndex(0), LaneIndex(0));
    const uint32_t dim = MethodBPair(*half, LaneIndex(0), LaneIndex(0), LaneIndex(0));
    EXPECT_NEAR(static_cast<double>(grey >> 11 & 31), 2.0 * (dim >> 11 & 31), 1.0);
    struct Clamp {
        int32_t i;
        uint8_t v;
    };
    // The table holds i + 128 limited to 0..255, rotated so that the mask turns negative indices
    // into valid ones: i = -512 lands on entry 128 and i = 0 on entry 640.
    for (const Clamp k : {Clamp{-512, 0}, Clamp{-129, 0}, Clamp{0, 128}, Clamp{127, 255}, Clamp{511, 255}})
        EXPECT_EQ(full->clamp[(k.i - 384) & 1023], k.v) << k.i;
}

TEST(MovieColour, FifteenBitFormatsSetTheTopBit)
{
    auto t555 = std::make_unique<MovieColourTables>(), t565 = std::make_unique<MovieColourTables>();
    BuildMovieColourTables(*t555, *Format(false));
    BuildMovieColourTables(*t565, *Format(true));
    int32_t clear565 = 0;
    // The steps 3, 5 and 7 thin out the 128 x 128 x 128 combinations to 21,242.
    for (uint32_t y = 0; y < 128; y += 3)
        for (uint32_t cb = 0; cb < 128; cb += 5)
            for (uint32_t cr = 0; cr < 128; cr += 7) {
                // A word carries two pixels, so the mask tests the top bit of both. Method A takes
                // the raw 0..127 index, while method B's lanes take a signed value, hence the -
                // 64.
                EXPECT_EQ(MethodAPair(*t555, y, cb, cr) & 0x80008000u, 0x80008000u);
                EXPECT_EQ(MethodBPair(*t555, LaneIndex(static_cast<int32_t>(y) - 64), LaneIndex(static_cast<int32_t>(cb) - 64),
                                      LaneIndex(static_cast<int32_t>(cr) - 64)) &
                              0x80008000u,
                          0x80008000u);
                // Counts dark R5G6B5 pixels with a clear top bit, to show that the bit is set for
                // the 15-bit layout alone.
                clear565 += !(MethodBPair(*t565, LaneIndex(static_cast<int32_t>(y) - 64), LaneIndex(0), LaneIndex(0)) & 0x8000);
            }
    EXPECT_GT(clear565, 0) << "R5G6B5's top bit is red's";
}

TEST(MpegCodes, EveryCodeHasItsLengthAndNoneIsAPrefixOfAnother)
{
    struct Table {
        const char* name;
        std::vector<MpegCode> codes;
        double kraft; // the share of bit patterns the table covers
    };
    // End of block and escape are read from the same bit position as the run and level codes, so
    // they have to take part in the prefix and coverage checks.
    std::vector<MpegCode> coefficients(kMpegCoefficientCodes, kMpegCoefficientCodes + kMpegCoefficientCodeCount);
    coefficients.push_back(kMpegEndOfBlock);
    coefficients.push_back(kMpegEscape);
    const std::vector<Table> tables{
        {"B.12", std::vector<MpegCode>(kMpegDcLumaSizes, kMpegDcLumaSizes + 9), 1 - 1.0 / 128},
        {"B.13", std::vector<MpegCode>(kMpegDcChromaSizes, kMpegDcChromaSizes + 9), 1 - 1.0 / 256},
        // Only 16-bit patterns with twelve leading zeros are unused.
        {"B.14", coefficients, 1 - 1.0 / 4096},
    };
    for (const Table& t : tables) {
        double kraft = 0;
        for (size_t i = 0; i < t.codes.size(); ++i) {
            const MpegCode& a = t.codes[i];
            ASSERT_GE(a.length, 2) << t.name;
            ASSERT_LE(a.length, 16) << t.name;
            ASSERT_LT(a.bits, 1u << a.length) << t.name;
            // A code of n bits covers 2^-n of all patterns. These powers of two add up exactly in
            // a double, so the total can be held to the exact share.
            kraft += std::ldexp(1.0, -a.length);
            for (size_t j = 0; j < t.codes.size(); ++j) {
                const MpegCode& b = t.codes[j];
                // A shorter b is examined when the two swap roles. Codes of equal length are
                // compared too, which catches duplicates.
                if (i == j || b.length < a.length)
                    continue;
                // Compares a with the leading bits of b: 10 and 1011 would clash, because 1011 >>
                // 2 is 10.
                EXPECT_NE(b.bits >> (b.length - a.length), a.bits) << t.name << ": code " << i << " starts code " << j;
            }
        }
        EXPECT_DOUBLE_EQ(kraft, t.kraft) << t.name;
    }
    // Lengths as the standard lists them, by the number of codes of each length.
    std::map<int32_t, int32_t> byLength;
    for (const MpegCode& c : coefficients)
        ++byLength[c.length];
    // The counts add up to 113: 111 run and level codes plus end of block and escape. Comparing
    // whole maps also rejects any length not listed, such as 9 or 11.
    const std::map<int32_t, int32_t> expected{{2, 2}, {3, 1}, {4, 2}, {5, 3}, {6, 5}, {7, 4}, {8, 8}, {10, 8}, {12, 16},
                                              {13, 16}, {14, 16}, {15, 16}, {16, 16}};
    EXPECT_EQ(byLength, expected);
    // Every run and level appears once, and each code decodes to itself.
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < kMpegCoefficientCodeCount; ++i) {
        const MpegCode& c = kMpegCoefficientCodes[i];
        EXPECT_TRUE(pairs.insert({c.run, c.level}).second);
        // The matcher looks at a 16-bit window with the code at its top, so a 3-bit code is
        // shifted up by 13. The zeros behind it cannot change the match, as no code starts
        // another.
        const MpegMatch m = MatchMpegCoefficient(static_cast<uint32_t>(c.bits) << (16 - c.length));
        EXPECT_EQ(m.symbol, MpegSymbol::Coefficient);
        EXPECT_EQ(m.length, c.length);
        EXPECT_EQ(m.run, c.run);
        EXPECT_EQ(m.level, c.level);
    }
    // The windows start with 10 for the end of a block and 000001 for the escape; twelve zeros
    // followed by 1111 belong to no code.
    EXPECT_EQ(MatchMpegCoefficient(0x8000).symbol, MpegSymbol::End);
    EXPECT_EQ(MatchMpegCoefficient(0x0400).symbol, MpegSymbol::Escape);
    EXPECT_EQ(MatchMpegCoefficient(0x000F).symbol, MpegSymbol::None);
    EXPECT_EQ(kMpegIntraMatrix[0], 8);
    // Entry 9 is row 1, column 1 of a row-major matrix; in zigzag order it would hold 22, so this
    // value also fixes the storage order.
    EXPECT_EQ(kMpegIntraMatrix[9], 16);
    EXPECT_EQ(kMpegIntraMatrix[63], 83);
}
