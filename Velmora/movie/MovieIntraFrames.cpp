// Kinds 3 and 4: whole pictures of 16 x 16 macroblocks (four luma blocks, then blue and red
// difference), written straight into the target as each macroblock is decoded.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmora/movie/MovieBits.h"
#include "Velmora/movie/MovieCodecs.h"
#include "Velmora/movie/MovieColour.h"
#include "Velmora/movie/MovieStream.h"
#include "Velmora/movie/MovieTransform.h"
#include "Velmora/movie/MpegCodes.h"

namespace {

// Six blocks of transform output, row-major.
using MacroblockSamples = int32_t[6][64];

// Multiplies in 64 bits and keeps the low 32, so an oversized product from damaged data wraps
// instead of being a signed overflow.
int32_t WrapProduct(int64_t level, int32_t q) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(level * q))); }

// A hook, when set, replaces the built-in transform completely. It gets the same block and shift
// and has to leave its result in the block, because the callers read the samples from there.
void TransformBlock(const MovieStream& s, int32_t* block, int32_t shift)
{
    if (s.codecHooks.transform)
        s.codecHooks.transform(block, shift);
    else
        InverseTransformBlock(block, shift);
}

// Luma blocks lie in the order top left, top right, bottom left, bottom right: x = 9, y = 3 reads
// block 1, sample 3 * 8 + 1 = 25.
int32_t LumaAt(const MacroblockSamples& m, int32_t x, int32_t y) { return m[(y >> 3) * 2 + (x >> 3)][(y & 7) * 8 + (x & 7)]; }

// Method A on unshifted transform output: the index is bits 17-23 of each value.
void OutputMacroblockA(const MovieColourTables& t, const MacroblockSamples& m, const MovieFrameOutput& out, int32_t mbx, int32_t mby)
{
    // Macroblocks at the right and bottom edges can reach past the picture, so only the part
    // inside it is written.
    const int32_t columns = std::min(16, out.width - mbx), rows = std::min(16, out.height - mby);
    for (int32_t r = 0; r < rows; ++r) {
        uint16_t* row = out.target + static_cast<size_t>(mby + r) * static_cast<size_t>(out.rowStep);
        for (int32_t x = 0; x < columns; ++x) {
            // Each colour difference sample serves a 2 x 2 square of luma samples.
            const int32_t chroma = (r >> 1) * 8 + (x >> 1);
            // Negative values need no clamp here, since MethodAPair masks the index to 7 bits and
            // the tables hold the negative half at 64 to 127.
            const uint32_t pixel = MethodAPair(t, static_cast<uint32_t>(LumaAt(m, x, r) >> 17), static_cast<uint32_t>(m[4][chroma] >> 17),
                                               static_cast<uint32_t>(m[5][chroma] >> 17));
            if (out.doubled) {
                row[2 * (mbx + x)] = static_cast<uint16_t>(pixel);
                row[2 * (mbx + x) + 1] = static_cast<uint16_t>(pixel >> 16);
            } else {
                row[mbx + x] = static_cast<uint16_t>(pixel);
            }
        }
    }
}

// Method B on half-scale samples (0..127 for the full range): pairs of pixels take the rounded
// fields of the first and the truncated fields of the second.
void OutputMacroblockB(const MovieColourTables& t, const MacroblockSamples& m, const MovieFrameOutput& out, int32_t mbx, int32_t mby)
{
    // The clamp keeps s - 64 within -256..255, the range the lane tables cover. Without it a far
    // overshoot would wrap round to the entry of an opposite colour. A sample of 64 becomes c = 0,
    // index 320.
    auto lane = [](int32_t s) { return LaneIndex(std::clamp(s, -192, 319) - 64); };
    const int32_t columns = std::min(16, out.width - mbx), rows = std::min(16, out.height - mby);
    for (int32_t r = 0; r < rows; ++r) {
        uint16_t* row = out.target + static_cast<size_t>(mby + r) * static_cast<size_t>(out.rowStep);
        for (int32_t x = 0; x < columns; ++x) {
            const int32_t chroma = (r >> 1) * 8 + (x >> 1);
            const uint32_t pixel = MethodBPair(t, lane(LumaAt(m, x, r)), lane(m[4][chroma]), lane(m[5][chroma]));
            if (out.doubled) {
                row[2 * (mbx + x)] = static_cast<uint16_t>(pixel);
                row[2 * (mbx + x) + 1] = static_cast<uint16_t>(pixel >> 16);
            } else {
                // Without doubling, even columns take the low half and odd columns the high half
                // of their own sums, unlike method A, which takes the low half throughout.
                row[mbx + x] = static_cast<uint16_t>((x & 1) ? pixel >> 16 : pixel);
            }
        }
    }
}

// One block of the compact code; false when its data ran out or broke the code.
bool DecodeKind3Block(LsbBitReader& bits, const int32_t* q, int32_t* block)
{
    std::memset(block, 0, 64 * sizeof(int32_t));
    block[0] = WrapProduct(static_cast<int8_t>(bits.Read(8)), q[0]);
    for (int32_t p = 1; p < 64;) {
        const uint32_t code = bits.Peek(3);
        if ((code & 3) == 1) { // x01: a count of zeros
            // The two code bits are dropped and six bits of count remain. A count may carry p past
            // 63, which simply ends the block, as nothing is written for the skipped places.
            const uint32_t n = bits.Read(8) >> 2;
            if (n < 2)
                return false; // a count that does not occur: the block ends
            p += static_cast<int32_t>(n);
        } else if ((code & 3) == 3) { // x11: a value, or the escape to an 8-bit one
            // Moving the byte to the top and shifting back by 26 drops the code bits and extends
            // the sign of the other six: binary 00010111 gives 5.
            int32_t v = static_cast<int32_t>(bits.Read(8) << 24) >> 26;
            // -1 can serve as the escape because a level of -1 has its own three-bit code below.
            // The next byte then holds the level in full.
            if (v == -1)
                v = static_cast<int8_t>(bits.Read(8));
            block[kMovieCoefficientOrder[p]] = WrapProduct(v, q[kMovieCoefficientOrder[p]]);
            ++p;
        } else {
            bits.Skip(3);
            // Codes 0 and 4 skip one and two zeros; 2 and 6 are the levels 1 and -1, for which the
            // quantiser entry itself is the product.
            if (code == 0)
                ++p;
            else if (code == 4)
                p += 2;
            else
                block[kMovieCoefficientOrder[p]] = code == 2 ? q[kMovieCoefficientOrder[p]] : -q[kMovieCoefficientOrder[p]], ++p;
        }
        if (bits.Over())
            return false;
    }
    return !bits.Over();
}

} // namespace

void BuildKind3Quantiser(int32_t* table, int32_t q)
{
    // The weight rises linearly along the diagonals from a at the first coefficient to a + step at
    // the last. For q = 50, a = 19 and step = 16, so it runs from 19 to 35; for q = 100 it runs
    // from 8 to 10.
    const int32_t a = 22 * (100 - q) / 100 + 8, step = 50 * (100 - q) / 100 + 10 - a;
    const int32_t* b = MovieDequantBase();
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            table[r * 8 + c] = b[r * 8 + c] * ((r + c) * step / 14 + a);
}

void BuildKind4Quantiser(int32_t* table, int32_t q)
{
    const int32_t* b = MovieDequantBase();
    const double f = (107 - q) * 0.0625;
    // The matrix entry times f is taken in 16.16 fixed point and the product rounded back. With q
    // = 91, f is 1 and an entry is simply b[i] times the matrix value. At q = 100 the matrix is
    // left out and the weight is a flat 8.
    for (int32_t i = 0; i < 64; ++i)
        table[i] = q == 100 ? 8 * b[i] : static_cast<int32_t>((static_cast<int64_t>(b[i]) * static_cast<int64_t>(kMpegIntraMatrix[i] * f * 65536) + 32768) >> 16);
    table[0] = 8 * b[0];
}

// Each macroblock is a length byte and that many bytes, and the length also selects the coding.
// The colour tables must already be built. Data that ends early still returns true, with the
// remaining macroblocks left as the target had them.
bool DecodeKind3Frame(MovieStream& s, int32_t q, const uint8_t* data, size_t size, const MovieFrameOutput& out)
{
    int32_t* quant = s.quantiser;
    BuildKind3Quantiser(quant, q);
    const MovieColourTables& t = s.colour;
    MacroblockSamples m;
    size_t at = 0;
    for (int32_t mby = 0; mby < out.height; mby += 16)
        for (int32_t mbx = 0; mbx < out.width; mbx += 16) {
            if (at >= size)
                goto ended;
            const uint32_t type = data[at];
            const uint8_t* record = data + at + 1;
            if (at + 1 + type > size)
                goto ended;
            // Moving on by the stated length, not by the bits used, lets the next macroblock start
            // correctly even if this one was damaged.
            at += 1 + type;
            if (type >= 13) {
                LsbBitReader bits(record, type);
                for (int32_t b = 0; b < 6; ++b) {
                    // The result is not used: a block that broke off is transformed with the
                    // coefficients it got.
                    DecodeKind3Block(bits, quant, m[b]);
                    TransformBlock(s, m[b], 0);
                }
            } else if (type == 3 || type == 6 || type == 12) {
                int32_t values[6];
                for (int32_t k = 0; k < 6; ++k) {
                    // Three bytes give one value for all the luma and one for each colour
                    // difference; six give one per block; of twelve, the even-numbered bytes are
                    // used.
                    const int32_t from = type == 3 ? (k < 4 ? 0 : k - 3) : type == 6 ? k : 2 * k;
                    values[k] = static_cast<int8_t>(record[from]);
                }
                for (int32_t b = 0; b < 6; ++b) {
                    // The flat value's method-A index, placed in bits 17-23 as a sample would carry it.
                    const int32_t index = ((values[b] * quant[0] + 32768) >> 16) >> 1;
                    std::fill(m[b], m[b] + 64, (index & 127) << 17);
                }
            } else {
                continue; // the macroblock keeps what the target held
            }
            if (s.codecHooks.macroblockOutput)
                s.codecHooks.macroblockOutput(m, out, mbx, mby);
            else
                OutputMacroblockA(t, m, out, mbx, mby);
        }
    return true;
ended:
    MovieDebug(s, "movie: a kind-3 frame ends before its last macroblock\n");
    return true;
}

// The macroblocks form one continuous bit stream without lengths, so after an unknown code there
// is no place to resume and decoding stops there.
bool DecodeKind4Frame(MovieStream& s, int32_t q, bool methodB, const uint8_t* data, size_t size, const MovieFrameOutput& out)
{
    int32_t* quant = s.quantiser;
    BuildKind4Quantiser(quant, q);
    const MovieColourTables& t = s.colour;
    // Method B's output expects samples already scaled down, while method A's takes its index from
    // bits 17 up and needs the full values.
    const int32_t shift = methodB ? 17 : 0;
    MsbBitReader bits(data, size, 4);
    // Running first coefficients for luma, blue and red. They carry over from block to block
    // through the whole frame, so the blocks must be decoded in order.
    int32_t predictors[3] = {0, 0, 0};
    MacroblockSamples m;
    for (int32_t mby = 0; mby < out.height; mby += 16)
        for (int32_t mbx = 0; mbx < out.width; mbx += 16) {
            for (int32_t b = 0; b < 6; ++b) {
                int32_t* block = m[b];
                std::memset(block, 0, sizeof m[b]);
                int32_t length = 0;
                const int32_t dcSize = MatchMpegDcSize(bits.Peek(8), b >= 4, &length);
                if (dcSize < 0)
                    goto ended;
                bits.Skip(length);
                if (dcSize > 0) {
                    const int32_t v = static_cast<int32_t>(bits.Read(dcSize));
                    // A leading 1 means a positive difference, a leading 0 a negative one: with
                    // three bits, 101 is 5 and 010 is 2 - 7 = -5. Size 0 leaves the predictor
                    // alone.
                    predictors[b < 4 ? 0 : b - 3] += (v >> (dcSize - 1)) ? v : v - ((1 << dcSize) - 1);
                }
                block[0] = WrapProduct(predictors[b < 4 ? 0 : b - 3], quant[0]);
                // With the first coefficient alone the block is flat, so filling it replaces the
                // transform; the shift must be the same one the transform would apply.
                const bool coefficients = ReadMpegCoefficients(bits, quant, block, false);
                if (!coefficients)
                    std::fill(block, block + 64, block[0] >> shift);
                else
                    TransformBlock(s, block, shift);
            }
            // Tested before output, so a macroblock made partly of bits beyond the end is never
            // drawn.
            if (bits.Over())
                goto ended;
            if (s.codecHooks.macroblockOutput)
                s.codecHooks.macroblockOutput(m, out, mbx, mby);
            else if (methodB)
                OutputMacroblockB(t, m, out, mbx, mby);
            else
                OutputMacroblockA(t, m, out, mbx, mby);
        }
    return true;
ended:
    MovieDebug(s, "movie: a kind-4 frame ends before its last macroblock\n");
    return true;
}
