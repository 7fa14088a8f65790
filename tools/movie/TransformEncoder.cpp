// The encoder of kinds 3 to 7: colour planes in each kind's sample units, the textbook forward
// transform, quantisation by the player's own tables, and the block codes.
#include "tools/movie/TransformEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmora/movie/MovieBitWriter.h"
#include "Velmora/movie/MovieCodecs.h"
#include "Velmora/movie/MovieStream.h"
#include "Velmora/movie/MovieTransform.h"
#include "Velmora/movie/MovieVideo.h"

namespace {

// What a decoded sample stands for in each kind: signed full range (kind 3, kind 4 by method A),
// unsigned full range (kind 4 by method B, shown as half) and signed half range (kinds 5-7).
enum class Units { SignedFull, UnsignedFull, SignedHalf };

// Method B shows luma about 14 below full range; its coder lifts luma to meet it.
constexpr double kMethodBLumaLift = 14;

// The picture split for coding, in the sample units of its kind. Chroma has half the luma's width
// and height, so a 16x16 macroblock has four luma blocks and one of each colour.
struct Planes {
    int32_t width = 0, height = 0; // luma, whole macroblocks
    std::vector<double> luma, blue, red;
    double Luma(int32_t x, int32_t y) const { return luma[static_cast<size_t>(y * width + x)]; }
    double Chroma(int32_t c, int32_t x, int32_t y) const { return (c ? red : blue)[static_cast<size_t>(y * (width / 2) + x)]; }
};

Planes MakePlanes(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, Units units)
{
    Planes p;
    // Rounded up to whole macroblocks: a height of 120 becomes 128.
    p.width = (w + 15) / 16 * 16, p.height = (h + 15) / 16 * 16;
    p.luma.resize(static_cast<size_t>(p.width * p.height));
    std::vector<double> cb(p.luma.size()), cr(p.luma.size());
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            // Positions beyond the picture repeat its last row or column, which avoids a hard edge
            // inside the outer blocks.
            const uint32_t c = pixels[static_cast<size_t>(std::min(y, h - 1) * w + std::min(x, w - 1))];
            // Method A adds its fields without saturating: a colour past either end would wrap, so
            // its pictures keep clear of both.
            const double low = units == Units::SignedFull ? 16 : 0, high = units == Units::SignedFull ? 232 : 255;
            const double r = std::clamp<double>(c >> 16 & 255, low, high), g = std::clamp<double>(c >> 8 & 255, low, high),
                         b = std::clamp<double>(c & 255, low, high);
            const double Y = 0.299 * r + 0.587 * g + 0.114 * b, Cb = -0.168736 * r - 0.331264 * g + 0.5 * b,
                         Cr = 0.5 * r - 0.418688 * g - 0.081312 * b;
            const size_t at = static_cast<size_t>(y * p.width + x);
            switch (units) {
            case Units::SignedFull: // headroom: method A's 7-bit index wraps past the ends
                p.luma[at] = std::clamp(Y - 128, -124.0, 123.0), cb[at] = std::clamp(Cb, -124.0, 123.0), cr[at] = std::clamp(Cr, -124.0, 123.0);
                break;
            case Units::UnsignedFull: // the shift by 17 rounds down: one up centres it
                p.luma[at] = std::clamp(Y + kMethodBLumaLift, 0.0, 254.0) + 1, cb[at] = std::clamp(Cb + 128, 0.0, 254.0) + 1,
                cr[at] = std::clamp(Cr + 128, 0.0, 254.0) + 1;
                break;
            case Units::SignedHalf: // the integer part rounds down: half up centres it
                p.luma[at] = std::clamp((Y + kMethodBLumaLift - 128) / 2, -64.0, 63.0) + 0.5, cb[at] = std::clamp(Cb / 2, -64.0, 63.0) + 0.5,
                cr[at] = std::clamp(Cr / 2, -64.0, 63.0) + 0.5;
                break;
            }
        }
    p.blue.resize(p.luma.size() / 4), p.red.resize(p.luma.size() / 4);
    for (int32_t y = 0; y < p.height / 2; ++y)
        for (int32_t x = 0; x < p.width / 2; ++x) {
            double b = 0, r = 0;
            // Each chroma sample is the mean of a 2x2 square; k / 2 picks the row and k % 2 the
            // column. The centring added above survives the averaging.
            for (int32_t k = 0; k < 4; ++k) {
                const size_t at = static_cast<size_t>((2 * y + k / 2) * p.width + 2 * x + k % 2);
                b += cb[at], r += cr[at];
            }
            p.blue[static_cast<size_t>(y * (p.width / 2) + x)] = b / 4, p.red[static_cast<size_t>(y * (p.width / 2) + x)] = r / 4;
        }
    return p;
}

// Block b (0-3 luma, 4 blue, 5 red) of the macroblock at (mbx, mby), row-major.
void BlockSamples(const Planes& p, int32_t mbx, int32_t mby, int32_t b, double* out)
{
    // mbx and mby are pixel positions, not macroblock numbers, so chroma halves them. Block 3
    // starts 8 right and 8 down.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            out[y * 8 + x] = b < 4 ? p.Luma(mbx + (b & 1) * 8 + x, mby + (b >> 1) * 8 + y) : p.Chroma(b - 4, mbx / 2 + x, mby / 2 + y);
}

// The textbook forward transform: the DC is 8 times the mean. One dimension over in[k x step].
void ForwardTransform8(const double* in, int32_t step, double* out)
{
    // Filled on the first call and kept for the rest.
    static double cosines[8][8];
    static bool ready = false;
    if (!ready) {
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t n = 0; n < 8; ++n)
                cosines[k][n] = std::cos((2 * n + 1) * k * M_PI / 16) * (k ? 0.5 : 0.5 / std::sqrt(2.0));
        ready = true;
    }
    for (int32_t k = 0; k < 8; ++k) {
        double s = 0;
        for (int32_t n = 0; n < 8; ++n)
            s += in[n * step] * cosines[k][n];
        out[k * step] = s;
    }
}

void ForwardTransform(const double* in, double* out)
{
    // Rows first, then columns of the result. The output keeps row-major order, with vertical
    // frequency going down.
    double rows[64];
    for (int32_t y = 0; y < 8; ++y)
        ForwardTransform8(in + 8 * y, 1, rows + 8 * y);
    for (int32_t v = 0; v < 8; ++v)
        ForwardTransform8(rows + v, 8, out + v);
}

// Levels in coefficient order: [0] the DC level, [1..63] the AC levels.
struct BlockLevels {
    int32_t level[64] = {};
};

// Samples to levels. The DC has its own scale and range because the kinds code it differently; the
// AC levels share one limit on both sides.
BlockLevels Quantise(const double* samples, const int32_t* q, double dcScale, int32_t dcLow, int32_t dcHigh, int32_t limit)
{
    double f[64];
    ForwardTransform(samples, f);
    const int32_t* b = MovieDequantBase();
    BlockLevels l;
    l.level[0] = std::clamp(static_cast<int32_t>(std::lround(f[0] * dcScale)), dcLow, dcHigh);
    for (int32_t p = 1; p < 64; ++p) {
        // Levels are stored in coding order, while f, b and q are indexed by place in the block. A
        // zero quantiser gives level 0 instead of a division by zero.
        const int32_t at = kMovieCoefficientOrder[p];
        l.level[p] = q[at] ? std::clamp(static_cast<int32_t>(std::lround(f[at] * b[at] / q[at])), -limit, limit) : 0;
    }
    return l;
}

void PutHeader(std::vector<uint8_t>& p, int32_t w, int32_t h)
{
    for (int32_t v : {w, h}) {
        p.push_back(static_cast<uint8_t>(v));
        p.push_back(static_cast<uint8_t>(v >> 8));
    }
}

// Kind 3's block code from position 1 up to `last`.
void PutKind3Block(LsbBitWriter& w, const BlockLevels& l, int32_t last)
{
    w.Put(static_cast<uint32_t>(l.level[0]) & 255, 8);
    for (int32_t p = 1; p < 64;) {
        int32_t next = p;
        // Levels past last count as zeros, which is how the caller shortens a record.
        while (next < 64 && (next > last || l.level[next] == 0))
            ++next;
        for (int32_t zeros = next - p; zeros > 0;) {
            // Runs of 2 to 63 zeros take one 8-bit code, a single zero only 3 bits.
            if (zeros >= 2) {
                const int32_t n = std::min(zeros, 63);
                w.Put(static_cast<uint32_t>(n << 2 | 1), 8);
                zeros -= n;
            } else {
                w.Put(0, 3);
                --zeros;
            }
        }
        // There is no end code: trailing zeros are written out, and the block is over once 64
        // positions are covered.
        if (next == 64)
            break;
        // 1 and -1 have 3-bit codes and -32 to 31 take 8 bits. As -1 never uses the 8-bit form,
        // its pattern there, 63, is free to announce a full byte for larger levels.
        const int32_t v = l.level[next];
        if (v == 1)
            w.Put(2, 3);
        else if (v == -1)
            w.Put(6, 3);
        else if (v >= -32 && v <= 31)
            w.Put(static_cast<uint32_t>((v & 63) << 2 | 3), 8);
        else
            w.Put(63 << 2 | 3, 8), w.Put(static_cast<uint32_t>(v) & 255, 8);
        p = next + 1;
    }
}

// Each nonzero level is sent with the number of zeros before it. Trailing zeros are left to the
// end code.
void PutMpegLevels(MsbBitWriter& w, const BlockLevels& l, bool motionEscape)
{
    int32_t run = 0;
    for (int32_t p = 1; p < 64; ++p) {
        if (l.level[p] == 0) {
            ++run;
            continue;
        }
        PutMpegCoefficient(w, run, l.level[p], motionEscape);
        run = 0;
    }
    PutMpegEnd(w);
}

std::vector<uint8_t> EncodeKind3(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, int32_t quality)
{
    const Planes planes = MakePlanes(pixels, w, h, Units::SignedFull);
    int32_t q[64];
    BuildKind3Quantiser(q, quality);
    // The sample weight of one DC level; 8 * mean / a is the same level that Quantise finds, so
    // flat and coded macroblocks agree.
    const double a = q[0] / 8192.0;
    std::vector<uint8_t> out;
    PutHeader(out, w, h);
    out.insert(out.end(), {static_cast<uint8_t>(quality), 0, 0, 0});
    for (int32_t mby = 0; mby < h; mby += 16)
        for (int32_t mbx = 0; mbx < w; mbx += 16) {
            double samples[6][64];
            bool flat = true;
            int32_t flatValues[6];
            for (int32_t b = 0; b < 6; ++b) {
                BlockSamples(planes, mbx, mby, b, samples[b]);
                double mean = 0, spread = 0;
                for (double v : samples[b])
                    mean += v / 64;
                for (double v : samples[b])
                    spread = std::max(spread, std::fabs(v - mean));
                // Flat means that no sample in the six blocks strays more than 1.5 from its
                // block's mean; the macroblock is then sent as DC levels alone.
                flat = flat && spread <= 1.5;
                flatValues[b] = std::clamp(static_cast<int32_t>(std::lround(8 * mean / a)), -128, 127);
            }
            // The first byte is the length of what follows: 3 for one luma level and two colours,
            // 6 for all six blocks.
            if (flat) {
                const bool oneLuma = flatValues[0] == flatValues[1] && flatValues[0] == flatValues[2] && flatValues[0] == flatValues[3];
                if (oneLuma)
                    out.insert(out.end(), {3, static_cast<uint8_t>(flatValues[0]), static_cast<uint8_t>(flatValues[4]), static_cast<uint8_t>(flatValues[5])});
                else {
                    out.push_back(6);
                    for (int32_t v : flatValues)
                        out.push_back(static_cast<uint8_t>(v));
                }
                continue;
            }
            BlockLevels levels[6];
            for (int32_t b = 0; b < 6; ++b)
                levels[b] = Quantise(samples[b], q, 8192.0 / q[0], -128, 127, 127);
            // A record holds at most 255 bytes: the highest positions go first when it would not fit.
            for (int32_t last = 63;; last -= 4) {
                // Each attempt starts with an empty writer. last falls through 63, 59 and so on to
                // -1, where only DC levels and zero runs remain: 6 blocks of 16 bits, 12 bytes,
                // which fits.
                LsbBitWriter bits;
                for (const BlockLevels& l : levels)
                    PutKind3Block(bits, l, last);
                std::vector<uint8_t> record = bits.Bytes();
                if (record.size() > 255 && last > 0)
                    continue;
                // At least 13 bytes, so a coded record's length can't be taken for the 3 or 6 of a
                // flat one.
                record.resize(std::max<size_t>(record.size(), 13), 0);
                out.push_back(static_cast<uint8_t>(record.size()));
                out.insert(out.end(), record.begin(), record.end());
                break;
            }
        }
    return out;
}

std::vector<uint8_t> EncodeKind4(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, int32_t quality, bool methodA)
{
    const Planes planes = MakePlanes(pixels, w, h, methodA ? Units::SignedFull : Units::UnsignedFull);
    int32_t q[64];
    BuildKind4Quantiser(q, quality);
    std::vector<uint8_t> out;
    PutHeader(out, w, h);
    out.insert(out.end(), {static_cast<uint8_t>(quality), 0, 0, static_cast<uint8_t>(methodA ? 0 : 2)});
    MsbBitWriter bits(4);
    // The last DC level of luma, blue and red. They start at 0 in each frame and run on from
    // macroblock to macroblock, so blocks must be coded in order.
    int32_t predictors[3] = {0, 0, 0};
    for (int32_t mby = 0; mby < h; mby += 16)
        for (int32_t mbx = 0; mbx < w; mbx += 16)
            for (int32_t b = 0; b < 6; ++b) {
                double samples[64];
                BlockSamples(planes, mbx, mby, b, samples);
                const BlockLevels l = Quantise(samples, q, 8192.0 / q[0], -255, 510, 255);
                int32_t& predictor = predictors[b < 4 ? 0 : b - 3];
                const int32_t difference = std::clamp(l.level[0] - predictor, -255, 255);
                // Adds the difference actually sent, not the level wanted. From 0 to level 400 the
                // first block sends 255, and the next at the same level sends the missing 145.
                predictor += difference;
                PutMpegDc(bits, difference, b >= 4);
                PutMpegLevels(bits, l, false);
            }
    const std::vector<uint8_t> data = bits.Bytes();
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace

TransformEncoder::TransformEncoder(int32_t width, int32_t height)
    : width_(width), height_(height), control_(std::make_unique<MovieControl>()), decoder_(std::make_unique<MovieStream>()),
      target_(static_cast<size_t>(width) * static_cast<size_t>(height))
{
    // The decoder gets plain pointers to control_ and target_, so both must stay in place as long
    // as it is used, and target_ must not be resized.
    decoder_->control = control_.get();
    control_->target = target_.data();
    control_->width = width, control_->height = height;
    decoder_->bufferWidth = width, decoder_->bufferHeight = height;
}

// Defined here, where the included headers give the unique_ptr members the complete types they
// need for deletion.
TransformEncoder::~TransformEncoder() = default;

namespace {

// A reference sample of the decoder's picture, the nearest inside one for positions outside.
struct Reference {
    // Refers to the decoder's own pictures without copying, so it sees whatever frame was decoded
    // last.
    const MotionPictures& p;
    double Luma(int32_t x, int32_t y) const
    {
        x = std::clamp(x, 0, p.width - 1), y = std::clamp(y, 0, p.height - 1);
        // One word holds two neighbouring pixels: the even one's luma in the top byte, the odd
        // one's below it, then the blue and red they share.
        const uint32_t w = p.previous[static_cast<size_t>(y * p.words + x / 2)];
        return static_cast<double>((x & 1) ? (w >> 16 & 255) : w >> 24) - 128;
    }
    double Chroma(int32_t c, int32_t pair, int32_t y) const
    {
        // Chroma is halved only across, so y here is a full picture row.
        pair = std::clamp(pair, 0, (p.width + 1) / 2 - 1), y = std::clamp(y, 0, p.height - 1);
        const uint32_t w = p.previous[static_cast<size_t>(y * p.words + pair)];
        return static_cast<double>(c ? (w & 255) : (w >> 8 & 255)) - 128;
    }
    // Block b moved by (vx, vy), as the decoder copies it.
    void Block(int32_t mbx, int32_t mby, int32_t b, int32_t vx, int32_t vy, double* out) const
    {
        // Chroma moves by half the vector across, rounded down, so -3 becomes -2. Going down it
        // takes every second row, since the stored picture has chroma in each row.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                out[y * 8 + x] = b < 4 ? Luma(mbx + (b & 1) * 8 + vx + x, mby + (b >> 1) * 8 + vy + y)
                                       : Chroma(b - 4, mbx / 2 + (vx >> 1) + x, mby + vy + 2 * y);
    }
};

// The offset that best brings the reference block to the target, and the error left. Targets
// carry the half that centres the decoder's rounding down; stored samples are whole.
double PredictionError(const double* target, const double* reference, int32_t* offset)
{
    double mean = 0;
    // The mean difference is the offset with the least squared error. If the reference is 10
    // throughout and the target 13.5, the offset is 3 and the error 0.
    for (int32_t i = 0; i < 64; ++i)
        mean += (target[i] - 0.5 - reference[i]) / 64;
    *offset = std::clamp(static_cast<int32_t>(std::lround(mean)), -16, 16);
    double error = 0;
    for (int32_t i = 0; i < 64; ++i) {
        const double d = target[i] - (reference[i] + *offset + 0.5);
        error += d * d;
    }
    return error;
}

// What the decoder makes of the levels, and its error against the target.
double CodedError(const BlockLevels& l, const int32_t* q, const double* target)
{
    int32_t block[64] = {};
    // Rebuilds the coefficients in block order with the same quantiser, so the error includes what
    // quantising lost.
    block[0] = l.level[0] * q[0];
    bool ac = false;
    for (int32_t p = 1; p < 64; ++p)
        if (l.level[p]) {
            block[kMovieCoefficientOrder[p]] = l.level[p] * q[kMovieCoefficientOrder[p]];
            ac = true;
        }
    // With only a DC the block is constant, so it is filled directly without the transform.
    if (ac)
        InverseTransformBlock(block, 0);
    else
        std::fill(block, block + 64, block[0]);
    double error = 0;
    for (int32_t i = 0; i < 64; ++i) {
        // The transform's result carries 16 fraction bits, and the shift rounds down; the half
        // matches the one in the targets.
        const double d = target[i] - (std::clamp(block[i] >> 16, -128, 127) + 0.5);
        error += d * d;
    }
    return error;
}

} // namespace

std::vector<uint8_t> TransformEncoder::Encode(int32_t kind, const std::vector<uint32_t>& pixels, int32_t quality, bool kind4MethodA)
{
    std::vector<uint8_t> out;
    // These two kinds code each picture by itself and return here, leaving the decoder and its
    // reference pictures as they were.
    if (kind == 3 || kind == 4)
        return kind == 3 ? EncodeKind3(pixels, width_, height_, quality) : EncodeKind4(pixels, width_, height_, quality, kind4MethodA);
    // Quality 100 would give 0 and is raised to 1; quality 60 gives 10, and larger is coarser.
    const int32_t quantiser = std::max(1, (100 - quality) / 4);
    int32_t q[64];
    BuildMotionQuantiser(q, quantiser);
    const Planes planes = MakePlanes(pixels, width_, height_, Units::SignedHalf);
    out.assign(8, 0);
    PutHeader(out, width_, height_);
    out.insert(out.end(), {0, static_cast<uint8_t>(quantiser), 0, 0});
    MsbBitWriter bits(2);
    // Kind 5 never predicts, and the others can't until the decoder holds a picture.
    const bool predict = kind != 5 && !decoder_->motion.previous.empty();
    const Reference reference{decoder_->motion};
    for (int32_t mby = 0; mby < height_; mby += 16)
        for (int32_t mbx = 0; mbx < width_; mbx += 16) {
            double samples[6][64];
            BlockLevels levels[6];
            for (int32_t b = 0; b < 6; ++b) {
                // The levels are worked out even for blocks that may be predicted, because their
                // error is what prediction is measured against.
                BlockSamples(planes, mbx, mby, b, samples[b]);
                // Half-range samples: the DC level is twice the mean, F00 / 4.
                levels[b] = Quantise(samples[b], q, 0.25, -128, 127, 511);
            }
            uint32_t predicted = 0;
            int32_t vx = 0, vy = 0, offsets[6] = {};
            if (predict) {
                // The vector: a search over even steps within 16, then its neighbours.
                auto lumaCost = [&](int32_t x, int32_t y) {
                    // Luma alone decides the vector. The offsets found on the way are thrown away
                    // and worked out again for the final vector.
                    double cost = 0, ref[64];
                    int32_t offset = 0;
                    for (int32_t b = 0; b < 4; ++b) {
                        reference.Block(mbx, mby, b, x, y, ref);
                        cost += PredictionError(samples[b], ref, &offset);
                    }
                    return cost;
                };
                // Standing still is the starting point and a vector must be strictly better to
                // replace it, so flat areas don't pick up random motion.
                double best = lumaCost(0, 0);
                for (int32_t y = -16; y <= 16; y += 2)
                    for (int32_t x = -16; x <= 16; x += 2)
                        if (const double c = lumaCost(x, y); c < best)
                            best = c, vx = x, vy = y;
                // The centre is fixed before the loops, as vx and vy change while they run. The
                // bounds keep the refined vector within 16 too.
                const int32_t cx = vx, cy = vy;
                for (int32_t y = std::max(cy - 1, -16); y <= std::min(cy + 1, 16); ++y)
                    for (int32_t x = std::max(cx - 1, -16); x <= std::min(cx + 1, 16); ++x)
                        if (const double c = lumaCost(x, y); c < best)
                            best = c, vx = x, vy = y;
                for (int32_t b = 0; b < 6; ++b) {
                    double ref[64];
                    reference.Block(mbx, mby, b, vx, vy, ref);
                    const double copyError = PredictionError(samples[b], ref, &offsets[b]);
                    // Copying costs far fewer bits, so it may be somewhat worse: if coding leaves
                    // an error of 100, a copy with up to 136 is accepted.
                    if (copyError <= CodedError(levels[b], q, samples[b]) * 1.2 + 16)
                        predicted |= 1u << b;
                }
            }
            if (kind != 5) {
                // All six predicted is the single bit 1, none is 00, and a mixture is 01 followed
                // by one bit for each block, block 0 lowest.
                if (predicted == 63)
                    bits.Put(1, 1);
                else if (predicted == 0)
                    bits.Put(0, 2);
                else
                    bits.Put(0x40 | predicted, 8);
            }
            // One vector serves the whole macroblock and is sent only if some block uses it.
            if (predicted)
                PutSmallValue(bits, vx), PutSmallValue(bits, vy);
            for (int32_t b = 0; b < 6; ++b) {
                if (predicted >> b & 1) {
                    // A predicted block is just its offset, with no levels and no end code.
                    PutSmallValue(bits, offsets[b]);
                    continue;
                }
                bits.Put(static_cast<uint32_t>(levels[b].level[0]) & 255, 8);
                PutMpegLevels(bits, levels[b], true);
            }
        }
    const std::vector<uint8_t> data = bits.Bytes();
    out.insert(out.end(), data.begin(), data.end());
    // The player's decoder keeps the pictures the next frames predict from.
    MovieVideoEntry e;
    // The entry points into out, so the frame must be decoded before out changes.
    e.payload = out.data(), e.size = static_cast<uint32_t>(out.size()), e.kind = kind;
    // Later frames predict from this decoded picture, not from the source, so losses don't build
    // up between encoder and player. Kind 5 frames are decoded as well, since a later frame may
    // refer to them.
    DecodeVideoFrame(*decoder_, e);
    return out;
}
