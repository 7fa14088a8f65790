// Kinds 5, 6 and 7: 16 x 16 macroblocks either transform-coded or copied from the previous
// picture by a whole-pixel vector with a brightness offset; kind 7 pictures are shown but never
// become the reference.
#include <algorithm>
#include <cstring>
#include <new>

#include "Velmora/movie/MovieBits.h"
#include "Velmora/movie/MovieCodecs.h"
#include "Velmora/movie/MovieColour.h"
#include "Velmora/movie/MovieStream.h"
#include "Velmora/movie/MovieTransform.h"
#include "Velmora/movie/MpegCodes.h"

namespace {

// Decodes pictures into words that each hold two luma samples and one blue and red pair, and turns
// those words into pixels separately. DecodeMotionPicture checks the header, allocates the
// pictures on the first frame and runs DecodeMacroblock over the grid, which takes each block from
// the bit stream or from the previous picture. ConvertMotionPicture then draws the result, and
// FinishMotionPicture makes it the reference. They must run in that order, because finishing swaps
// the picture that converting reads.
int32_t Read16Signed(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// 0; 10 bbbb: b + 1; 11 bbbb: b - 16.
int32_t ReadSmallValue(MsbBitReader& bits)
{
    if (!bits.Read(1))
        return 0;
    const uint32_t code = bits.Read(5);
    // Zero has its own one-bit code, so the positive side starts at 1 and the range is -16..16:
    // 00011 gives 4 and 10011 gives 3 - 16 = -13.
    return (code & 16) ? static_cast<int32_t>(code & 15) - 16 : static_cast<int32_t>(code & 15) + 1;
}

// Collects a whole macroblock before anything is packed, so one that breaks off leaves the output
// picture untouched.
struct MacroblockWork {
    uint8_t luma[16][16];
    uint8_t chroma[2][8][8]; // blue, red
};

// Drops the 16 fraction bits and limits the value to the range the clamp table covers; the table
// then limits it to a byte centred on 128. A value of 50 is stored as 178.
uint8_t StoredSample(const MovieColourTables& t, int32_t v) { return t.clamp[(std::clamp(v >> 16, -512, 511) - 384) & 1023]; }

// One transform-coded block into 8 x 8 stored samples at out, rows `stride` bytes apart.
void DecodeCodedBlock(MovieStream& s, MsbBitReader& bits, uint8_t* out, int32_t stride)
{
    const int32_t* q = s.quantiser;
    int32_t block[64] = {};
    // The product is formed unsigned so that it wraps. As q[0] is 32768, half of 65536, a coded
    // 100 ends up as 50 above the centre.
    block[0] = static_cast<int32_t>(static_cast<uint32_t>(bits.ReadSigned(8)) * static_cast<uint32_t>(q[0]));
    const bool coefficients = ReadMpegCoefficients(bits, q, block, true);
    // Without further coefficients all 64 samples are equal, so one lookup stands in for the
    // transform.
    if (!coefficients) {
        const uint8_t v = StoredSample(s.colour, block[0]);
        for (int32_t r = 0; r < 8; ++r)
            std::memset(out + r * stride, v, 8);
        return;
    }
    if (s.codecHooks.transform)
        s.codecHooks.transform(block, 0);
    else
        InverseTransformBlock(block, 0);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            out[r * stride + c] = StoredSample(s.colour, block[r * 8 + c]);
}

// The even pixel's luma is in the top byte and the odd pixel's in the next; blue and red fill the
// low two bytes.
uint32_t LumaOf(uint32_t word, int32_t x) { return (x & 1) ? (word >> 16) & 255 : word >> 24; }

// Copies whose source leaves the picture take the nearest sample inside it; true when one did.
bool CopyPredictedLumaBlock(const MotionPictures& p, int32_t x0, int32_t y0, int32_t offset, uint8_t* out, int32_t stride)
{
    const uint32_t* ref = p.previous.data();
    // Tested against the real picture size, not the padded one, so the padding of the reference is
    // not a source for these copies.
    bool clamped = x0 < 0 || y0 < 0 || x0 + 8 > p.width || y0 + 8 > p.height;
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t y = std::clamp(y0 + r, 0, p.height - 1);
        const uint32_t* row = ref + static_cast<size_t>(y) * static_cast<size_t>(p.words);
        for (int32_t c = 0; c < 8; ++c) {
            const int32_t x = std::clamp(x0 + c, 0, p.width - 1);
            // The offset is added unsigned and the low byte kept, which makes negative offsets
            // work: 100 with an offset of -3 gives 97.
            out[r * stride + c] = static_cast<uint8_t>(LumaOf(row[x >> 1], x) + static_cast<uint32_t>(offset));
        }
    }
    return clamped;
}

// component 0 blue, 1 red; pairs across, every other row down.
bool CopyPredictedChromaBlock(const MotionPictures& p, int32_t pair0, int32_t y0, int32_t component, int32_t offset, uint8_t* out)
{
    const uint32_t* ref = p.previous.data();
    const int32_t pairs = (p.width + 1) / 2, shift = component == 0 ? 8 : 0;
    // The last of the eight rows read is y0 + 14, since the copy takes every second picture row.
    bool clamped = pair0 < 0 || y0 < 0 || pair0 + 8 > pairs || y0 + 14 >= p.height;
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t y = std::clamp(y0 + 2 * r, 0, p.height - 1);
        const uint32_t* row = ref + static_cast<size_t>(y) * static_cast<size_t>(p.words);
        for (int32_t c = 0; c < 8; ++c)
            out[r * 8 + c] = static_cast<uint8_t>((row[std::clamp(pair0 + c, 0, pairs - 1)] >> shift) + static_cast<uint32_t>(offset));
    }
    return clamped;
}

// Each colour difference row is written into two picture rows. That repetition is what allows the
// chroma copy to read every other row.
void PackMacroblock(const MacroblockWork& w, uint32_t* out, int32_t words)
{
    for (int32_t r = 0; r < 16; ++r) {
        uint32_t* row = out + static_cast<size_t>(r) * static_cast<size_t>(words);
        for (int32_t k = 0; k < 8; ++k)
            row[k] = static_cast<uint32_t>(w.luma[r][2 * k]) << 24 | static_cast<uint32_t>(w.luma[r][2 * k + 1]) << 16 |
                     static_cast<uint32_t>(w.chroma[0][r >> 1][k]) << 8 | w.chroma[1][r >> 1][k];
    }
}

// False when the data ran out inside it.
bool DecodeMacroblock(MovieStream& s, MsbBitReader& bits, int32_t kind, int32_t mbx, int32_t mby, uint32_t* out, bool* clamped)
{
    const MotionPictures& p = s.motion;
    uint32_t predicted = 0; // bit b: block b copied
    if (kind != 5) {
        // A single 1 copies all six blocks and 00 codes all six. Otherwise the code is 01 and six
        // flags, and the mask removes the 01: 01001111 copies the four luma blocks and codes both
        // colour blocks.
        if (bits.Peek(1))
            predicted = 63, bits.Skip(1);
        else if (bits.Peek(2) == 0)
            bits.Skip(2);
        else
            predicted = bits.Read(8) & 63;
    }
    int32_t vx = 0, vy = 0;
    // One vector serves all copied blocks, and it is in the stream only when at least one block is
    // copied; reading it otherwise would put the later bits out of step.
    if (predicted) {
        vx = ReadSmallValue(bits);
        vy = ReadSmallValue(bits);
    }
    MacroblockWork w;
    for (int32_t b = 0; b < 6; ++b) {
        uint8_t* target = b < 4 ? &w.luma[(b >> 1) * 8][(b & 1) * 8] : &w.chroma[b - 4][0][0];
        const int32_t stride = b < 4 ? 16 : 8;
        if (!(predicted >> b & 1)) {
            DecodeCodedBlock(s, bits, target, stride);
        } else {
            // The offset is coded as d - 64, so that 0 (one bit) copies the samples unchanged.
            const int32_t offset = ReadSmallValue(bits);
            // The vector counts luma pixels. For chroma vx is halved to count pairs, rounding down
            // so that -3 becomes -2, while vy stays whole because the words are stored for every
            // row.
            if (b < 4)
                *clamped |= CopyPredictedLumaBlock(p, mbx + (b & 1) * 8 + vx, mby + (b >> 1) * 8 + vy, offset, target, stride);
            else
                *clamped |= CopyPredictedChromaBlock(p, mbx / 2 + (vx >> 1), mby + vy, b - 4, offset, target);
        }
        if (bits.Over())
            return false;
    }
    PackMacroblock(w, out + static_cast<size_t>(mby) * static_cast<size_t>(p.words) + static_cast<size_t>(mbx / 2), p.words);
    return true;
}

} // namespace

void BuildMotionQuantiser(int32_t* table, int32_t quantiser)
{
    const int32_t* b = MovieDequantBase();
    table[0] = 32768;
    // The factor 4096 against the final shift by 16 makes this matrix * quantiser * b / 16,
    // rounded. At quantiser 16 the entry is the plain product of matrix and b.
    for (int32_t i = 1; i < 64; ++i)
        table[i] = static_cast<int32_t>((static_cast<int64_t>(kMpegIntraMatrix[i]) * quantiser * 4096 * b[i] + 32768) >> 16);
}

bool DecodeMotionPicture(MovieStream& s, const uint8_t* payload, size_t size, int32_t kind)
{
    if (size < 16)
        return false;
    const int32_t width = Read16Signed(payload + 8), height = Read16Signed(payload + 10);
    MotionPictures& p = s.motion;
    // The first usable frame fixes the size for the whole movie. Later frames must match it, since
    // copied blocks rely on the reference having the same layout.
    if (p.previous.empty()) {
        if (width < 2 || height < 2)
            return false;
        p.width = width, p.height = height;
        // Sizes are rounded up to whole macroblocks, so that edge macroblocks can be packed
        // without clipping: a 100 x 100 picture gets 56 words a row and 112 rows.
        p.words = (width + 15) / 16 * 8, p.rows = (height + 15) / 16 * 16;
        const size_t words = static_cast<size_t>(p.words) * static_cast<size_t>(p.rows);
        try {
            p.previous.assign(words, 0);
            p.current.assign(words, 0);
            p.kind7.assign(words, 0);
        } catch (const std::bad_alloc&) {
            // Resetting everything leaves previous empty, so the next frame tries the allocation
            // again and does not take a half-built set for a complete one.
            p = MotionPictures();
            MovieDebug(s, "movie: no memory for %d x %d pictures; the frame is skipped\n", width, height);
            return false;
        }
    } else if (width != p.width || height != p.height) {
        MovieDebug(s, "movie: a %d x %d frame in a %d x %d movie; the frame is skipped\n", width, height, p.width, p.height);
        return false;
    }
    BuildMotionQuantiser(s.quantiser, static_cast<int8_t>(payload[13]));
    MsbBitReader bits(payload + 16, size - 16, 2);
    // The output is a different buffer from the reference, so copied blocks see the finished
    // previous picture and not the macroblocks just written.
    std::vector<uint32_t>& out = kind == 7 ? p.kind7 : p.current;
    bool clamped = false, ended = false;
    for (int32_t mby = 0; mby < height; mby += 16)
        for (int32_t mbx = 0; mbx < width; mbx += 16) {
            if (!ended && DecodeMacroblock(s, bits, kind, mbx, mby, out.data(), &clamped))
                continue;
            if (!ended)
                MovieDebug(s, "movie: a kind-%d frame ends before its last macroblock; the rest repeats the last picture\n", kind);
            // Once set, no more bits are read; this macroblock and all later ones are copied from
            // the reference, so the whole picture is still defined.
            ended = true;
            for (int32_t r = 0; r < 16; ++r) {
                const size_t at = static_cast<size_t>(mby + r) * static_cast<size_t>(p.words) + static_cast<size_t>(mbx / 2);
                std::copy(p.previous.begin() + static_cast<std::ptrdiff_t>(at), p.previous.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          out.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    if (clamped)
        MovieDebug(s, "movie: a kind-%d frame copies blocks from outside the picture; they take its nearest edge\n", kind);
    return true;
}

void ConvertMotionPicture(MovieStream& s, int32_t kind, uint16_t* target, int32_t pitch)
{
    const MotionPictures& p = s.motion;
    const MovieColourTables& t = s.colour;
    const uint32_t* picture = kind == 7 ? p.kind7.data() : p.current.data();
    // A stored sample v stands for c = v - 128: its lane entry sits at (v - 320) mod 512.
    for (int32_t y = 0; y + 1 < p.height; ++y) {
        const uint32_t* row = picture + static_cast<size_t>(y) * static_cast<size_t>(p.words);
        uint16_t* out = target + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int32_t k = 0; 2 * k + 1 < p.width; ++k) {
            const uint32_t w = row[k];
            const uint32_t cb = (((w >> 8) & 255) + 192) & 511, cr = ((w & 255) + 192) & 511;
            // The first pixel of a pair takes the rounded low half of its own sum and the second
            // the truncated high half of its own; they share only the colour difference indices.
            out[2 * k] = static_cast<uint16_t>(MethodBPair(t, ((w >> 24) + 192) & 511, cb, cr));
            out[2 * k + 1] = static_cast<uint16_t>(MethodBPair(t, (((w >> 16) & 255) + 192) & 511, cb, cr) >> 16);
        }
    }
}

void FinishMotionPicture(MovieStream& s, int32_t kind)
{
    // The swap moves no samples. The old reference becomes the buffer for the next picture, and
    // its leftover contents do no harm because decoding fills every macroblock.
    if (kind != 7)
        s.motion.previous.swap(s.motion.current);
}
