// Decoding and output of a 640 x 240 frame of kinds 1 and 2 against a plain loop that turns the
// same 8-bit picture into 16 bits through the pixel table; the integer inverse transform against
// a textbook double-precision one; and 320 x 240 frames of kinds 3 and 5 against the same frames
// decoded with the textbook transform and a per-pixel floating-point colour conversion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>

#include "Velmora/movie/MovieBitWriter.h"
#include "Velmora/movie/MovieCodecs.h"
#include "Velmora/movie/MovieTesting.h"
#include "Velmora/movie/MovieTransform.h"
#include "Velmora/movie/MovieVideo.h"

namespace {

// Times frame decoding and the inverse transform beside plain versions of the same work, so the
// figures are meant to be read in pairs. Payloads and blocks are built before the timed loops,
// from formulas or fixed random seeds, to keep runs comparable. BenchDecoder and CodecBench join a
// control, a stream and a target buffer and pass one payload at a time to DecodeVideoFrame. The
// baselines either swap in plain functions through the codec hooks or do the colour step in their
// own loop.
constexpr int32_t kWidth = 640, kHeight = 240;

// A slanted gradient with a small pattern on top. The sum reaches 213 + 119 + 3 = 335 in the last
// columns and rows, so it wraps at 256 and leaves an edge in the picture.
std::vector<uint8_t> BenchPicture()
{
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            p[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>((x / 3 + y / 2 + ((x ^ y) & 3)) & 0xFF);
    return p;
}

// The stream points at the control and the control at the target's storage, all members of the
// same object, so a BenchDecoder must stay where it was built and not be copied.
struct BenchDecoder {
    MovieControl control;
    MovieStream s;
    std::vector<uint16_t> target = std::vector<uint16_t>(static_cast<size_t>(kWidth) * kHeight);
    BenchDecoder()
    {
        s.control = &control;
        control.target = target.data();
        s.bufferWidth = kWidth, s.bufferHeight = kHeight;
    }
    // The entry only borrows the payload's bytes, which must live until the call returns.
    bool Frame(int32_t kind, const std::vector<uint8_t>& payload)
    {
        MovieVideoEntry e;
        e.payload = payload.data(), e.size = static_cast<uint32_t>(payload.size()), e.kind = kind;
        return DecodeVideoFrame(s, e);
    }
};

void BM_MovieKind1Frame(benchmark::State& state)
{
    BenchDecoder d;
    const std::vector<uint8_t> key = movietest::KeyPayload(kWidth, kHeight, BenchPicture());
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Frame(1, key));
}
BENCHMARK(BM_MovieKind1Frame);

void BM_MovieKind2Frame(benchmark::State& state)
{
    BenchDecoder d;
    // The delta frame copies its blocks from the previous picture, so a key frame has to be
    // decoded first.
    d.Frame(1, movietest::KeyPayload(kWidth, kHeight, BenchPicture()));
    // Every block copied through one of two vectors.
    std::vector<uint8_t> delta;
    movietest::PutLe(delta, 2, 2);
    movietest::PutLe(delta, 0, 2);
    movietest::PutLe(delta, 0, 2);
    movietest::PutLe(delta, 1, 2);
    movietest::PutLe(delta, 0, 4);
    delta.insert(delta.end(), 8, 0); // both vectors (0, 0): block copies from the last picture
    // One bit for each 4 x 4 block: 640 * 240 / 16 = 9600 blocks, or 1200 bytes. 0x55 alternates
    // ones and zeros, so both vectors are used equally often.
    std::vector<uint8_t> indices(kWidth * kHeight / 16 / 8, 0x55);
    delta.insert(delta.end(), indices.begin(), indices.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Frame(2, delta));
}
BENCHMARK(BM_MovieKind2Frame);

void BM_MoviePaletteBaseline(benchmark::State& state)
{
    BenchDecoder d;
    // Decoded for its side effect on the control: the loop below reads pixelTable, which nothing
    // else here fills.
    d.Frame(1, movietest::KeyPayload(kWidth, kHeight, BenchPicture()));
    const std::vector<uint8_t> picture = BenchPicture();
    for (auto _ : state) {
        for (size_t i = 0; i < picture.size(); ++i)
            d.target[i] = static_cast<uint16_t>(d.control.pixelTable[picture[i]]);
        benchmark::DoNotOptimize(d.target.data());
    }
}
BENCHMARK(BM_MoviePaletteBaseline);

// Blocks as a coder makes them: smooth samples with some detail, through the forward transform,
// quantised coarsely, dequantised with the base.
std::vector<std::array<int32_t, 64>> BenchBlocks(size_t count)
{
    // The fixed seed gives both transform benchmarks the same blocks.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> slope(-6, 6), noise(-8, 8);
    const int32_t* b = MovieDequantBase();
    std::vector<std::array<int32_t, 64>> blocks(count);
    for (auto& block : blocks) {
        double pixels[64];
        // One slope for each direction and a base of -80 to 80, so the samples lie around zero
        // with no offset of 128.
        const double sx = slope(random), sy = slope(random), base = noise(random) * 10;
        for (int32_t i = 0; i < 64; ++i)
            pixels[i] = base + sx * (i % 8) + sy * (i / 8) + noise(random);
        for (int32_t at = 0; at < 64; ++at) {
            // u is the vertical frequency and v the horizontal one, matching the row-major layout
            // of pixels.
            const int32_t u = at / 8, v = at % 8;
            double f = 0;
            // The direct double sum takes 4096 terms a block, which is acceptable because it runs
            // outside the timed loop.
            for (int32_t i = 0; i < 64; ++i)
                f += pixels[i] * std::cos((2 * (i / 8) + 1) * u * M_PI / 16) * std::cos((2 * (i % 8) + 1) * v * M_PI / 16);
            f *= (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) / 4;
            // Rounds to a multiple of 8 and then applies the dequantising base. f = 21 becomes 3 *
            // 8 = 24 times the base and f = 3 becomes 0, so small coefficients vanish as they do
            // in coded pictures.
            block[static_cast<size_t>(at)] = static_cast<int32_t>(std::lround(f / 8)) * 8 * b[at];
        }
    }
    return blocks;
}

// The textbook separable inverse: the coefficients scaled back from the base, then rows and
// columns of cosine sums in double precision.
void PlainFloatTransform(int32_t* block, int32_t shift)
{
    // Filled on the first call and only read afterwards, so the cosines are not part of the cost
    // of later blocks.
    static double basis[8][8], scale[64];
    static bool ready = false;
    if (!ready) {
        for (int32_t n = 0; n < 8; ++n)
            for (int32_t k = 0; k < 8; ++k)
                basis[n][k] = (k ? 0.5 : 0.5 * M_SQRT1_2) * std::cos((2 * n + 1) * k * M_PI / 16);
        for (int32_t i = 0; i < 64; ++i) {
            const double au = i / 8 ? M_SQRT2 * std::cos((i / 8) * M_PI / 16) : 1, av = i % 8 ? M_SQRT2 * std::cos((i % 8) * M_PI / 16) : 1;
            // For the DC this is 8, which cancels the eighth from the two passes: a block holding
            // only 65536 at place 0 comes out as 65536 everywhere, the value PlainMacroblockOutput
            // takes as 1.
            scale[i] = au * av / 8192 * 65536;
        }
        ready = true;
    }
    double f[64], rows[64];
    for (int32_t i = 0; i < 64; ++i)
        f[i] = block[i] * scale[i];
    // Transforms along each row first and keeps the result in rows, so the column pass needs 8
    // terms a sample instead of 64.
    for (int32_t u = 0; u < 8; ++u)
        for (int32_t x = 0; x < 8; ++x) {
            double sum = 0;
            for (int32_t v = 0; v < 8; ++v)
                sum += f[u * 8 + v] * basis[x][v];
            rows[u * 8 + x] = sum;
        }
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            double sum = 0;
            for (int32_t u = 0; u < 8; ++u)
                sum += rows[u * 8 + x] * basis[y][u];
            // Writing into block is fine here, since its coefficients were copied to f before the
            // passes began.
            block[y * 8 + x] = static_cast<int32_t>(std::lround(sum)) >> shift;
        }
}

// Runs either transform over the same 256 blocks. Both must take coefficients in the scale of
// MovieDequantBase, or the two figures would not describe the same job.
void RunIdct(benchmark::State& state, void (*transform)(int32_t*, int32_t))
{
    const auto blocks = BenchBlocks(256);
    auto work = blocks;
    for (auto _ : state) {
        // The transforms work in place, so without a fresh copy the next round would transform its
        // own output. The copy is timed, equally for both.
        work = blocks;
        for (auto& block : work)
            transform(block.data(), 0);
        benchmark::DoNotOptimize(work.data());
    }
    // Reports blocks per second; the 256 must follow the count passed to BenchBlocks.
    state.SetItemsProcessed(state.iterations() * 256);
}

void BM_IdctInteger(benchmark::State& state) { RunIdct(state, InverseTransformBlock); }
BENCHMARK(BM_IdctInteger);

void BM_IdctPlainFloat(benchmark::State& state) { RunIdct(state, PlainFloatTransform); }
BENCHMARK(BM_IdctPlainFloat);

constexpr int32_t kCodecWidth = 320, kCodecHeight = 240;

uint16_t Plain565(double r, double g, double b)
{
    // Clamps before the conversion, because a negative double has no valid unsigned value, then
    // drops the low bits. 200.7 in 5 bits gives 200 >> 3 = 25.
    auto field = [](double v, int32_t bits) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)) >> (8 - bits); };
    return static_cast<uint16_t>(field(r, 5) << 11 | field(g, 6) << 5 | field(b, 5));
}

// Kind 3: every macroblock coded, each block a DC and a few values, runs and an escape.
std::vector<uint8_t> Kind3BenchPayload()
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> value(-20, 20), run(2, 6);
    // Width and height are stored low byte first: 320 is 64, 1 and 240 is 240, 0.
    std::vector<uint8_t> p{static_cast<uint8_t>(kCodecWidth), kCodecWidth >> 8, static_cast<uint8_t>(kCodecHeight), 0, 80, 0, 0, 0};
    for (int32_t mb = 0; mb < kCodecWidth * kCodecHeight / 256; ++mb) {
        // A new writer for each of the 300 macroblocks makes every one start on a byte boundary,
        // as its size byte requires.
        LsbBitWriter bits;
        for (int32_t b = 0; b < 6; ++b) {
            bits.Put(static_cast<uint32_t>(value(random) * 4) & 255, 8);
            // Counts the block positions written so far, the DC being the first. Six values bring
            // it to 7; with zeros = 4 and the escaped value it is 12, so the closing run is
            // written as 52.
            int32_t at = 1;
            for (int32_t k = 0; k < 6; ++k, ++at)
                bits.Put(static_cast<uint32_t>((value(random) & 63) << 2 | 3), 8);
            const int32_t zeros = run(random);
            bits.Put(static_cast<uint32_t>(zeros << 2 | 1), 8), at += zeros;
            bits.Put(63 << 2 | 3, 8), bits.Put(100, 8), ++at;
            bits.Put(static_cast<uint32_t>((64 - at) << 2 | 1), 8);
        }
        // The size has to fit one byte. Each block makes eleven 8-bit puts, so six blocks come to
        // 66 bytes.
        p.push_back(static_cast<uint8_t>(bits.Bytes().size()));
        p.insert(p.end(), bits.Bytes().begin(), bits.Bytes().end());
    }
    return p;
}

// Kind 5: every block a DC and a few MPEG codes.
std::vector<uint8_t> Kind5BenchPayload()
{
    std::mt19937 random(9);
    std::uniform_int_distribution<int32_t> value(-6, 6), run(0, 4), dc(-100, 100);
    // One writer serves the whole picture, so unlike kind 3 the macroblocks follow each other
    // without byte alignment.
    MsbBitWriter bits(2);
    for (int32_t mb = 0; mb < kCodecWidth * kCodecHeight / 256; ++mb)
        for (int32_t b = 0; b < 6; ++b) {
            bits.Put(static_cast<uint32_t>(dc(random)) & 255, 8);
            for (int32_t k = 0; k < 6; ++k)
                if (const int32_t v = value(random))
                    PutMpegCoefficient(bits, run(random), v, true);
            PutMpegEnd(bits);
        }
    // A 16-byte header with the width at bytes 8 and 9 and the height at 10 and 11, low byte
    // first.
    std::vector<uint8_t> p{0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(kCodecWidth), kCodecWidth >> 8, static_cast<uint8_t>(kCodecHeight), 0, 0, 4, 0, 0};
    const std::vector<uint8_t> data = bits.Bytes();
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// The stream is declared after the control it points at, so it is destroyed first.
struct CodecBench {
    std::unique_ptr<MovieControl> control = std::make_unique<MovieControl>();
    std::unique_ptr<MovieStream> s = std::make_unique<MovieStream>();
    std::vector<uint16_t> target = std::vector<uint16_t>(static_cast<size_t>(kCodecWidth) * kCodecHeight);
    CodecBench()
    {
        s->control = control.get();
        control->target = target.data();
        control->width = kCodecWidth, control->height = kCodecHeight;
        s->bufferWidth = kCodecWidth, s->bufferHeight = kCodecHeight;
        // Called only once the control and the buffer sizes are in place.
        SetUpMovieVideo(*s);
    }
    bool Frame(int32_t kind, const std::vector<uint8_t>& payload)
    {
        MovieVideoEntry e;
        e.payload = payload.data(), e.size = static_cast<uint32_t>(payload.size()), e.kind = kind;
        return DecodeVideoFrame(*s, e);
    }
};

void RunFrame(benchmark::State& state, int32_t kind, const std::vector<uint8_t>& payload, const MovieCodecHooks& hooks)
{
    CodecBench d;
    // Set after the constructor has run SetUpMovieVideo, so the hooks given here are the ones in
    // force while decoding; an empty set keeps the defaults.
    d.s->codecHooks = hooks;
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Frame(kind, payload));
}

void BM_MovieKind3Frame(benchmark::State& state) { RunFrame(state, 3, Kind3BenchPayload(), {}); }
BENCHMARK(BM_MovieKind3Frame);

// Signed samples to 16-bit colour, one floating-point conversion per pixel.
void PlainMacroblockOutput(const int32_t (*m)[64], const MovieFrameOutput& out, int32_t mbx, int32_t mby)
{
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Blocks 0 to 3 are the luma quarters, 4 and 5 the chroma at half size, all with 16
            // fraction bits. Pixel x = 10, y = 3 takes luma from block 1 at 3 * 8 + 2 = 26 and
            // chroma at 1 * 8 + 5 = 13. Only luma gets the 128 back, as the colour formula wants
            // chroma around zero.
            const double luma = m[(y >> 3) * 2 + (x >> 3)][(y & 7) * 8 + (x & 7)] / 65536.0 + 128;
            const double cb = m[4][(y >> 1) * 8 + (x >> 1)] / 65536.0, cr = m[5][(y >> 1) * 8 + (x >> 1)] / 65536.0;
            out.target[static_cast<size_t>(mby + y) * static_cast<size_t>(out.rowStep) + static_cast<size_t>(mbx + x)] =
                Plain565(luma + 1.402 * cr, luma - 0.34414 * cb - 0.71414 * cr, luma + 1.772 * cb);
        }
}

void BM_MovieKind3PlainBaseline(benchmark::State& state)
{
    MovieCodecHooks plain;
    // Replaces the transform and the output together; the parsing of the payload stays the same as
    // in BM_MovieKind3Frame.
    plain.transform = PlainFloatTransform;
    plain.macroblockOutput = PlainMacroblockOutput;
    RunFrame(state, 3, Kind3BenchPayload(), plain);
}
BENCHMARK(BM_MovieKind3PlainBaseline);

void BM_MovieKind5Frame(benchmark::State& state) { RunFrame(state, 5, Kind5BenchPayload(), {}); }
BENCHMARK(BM_MovieKind5Frame);

void BM_MovieKind5PlainBaseline(benchmark::State& state)
{
    CodecBench d;
    d.s->codecHooks.transform = PlainFloatTransform;
    const std::vector<uint8_t> payload = Kind5BenchPayload();
    for (auto _ : state) {
        // Calls the motion decoder directly instead of DecodeVideoFrame, so that the loop below
        // can take the place of the normal colour output.
        DecodeMotionPicture(*d.s, payload.data(), payload.size(), 5);
        const MotionPictures& p = d.s->motion;
        for (int32_t y = 0; y + 1 < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                // A word holds two neighbouring pixels: the even one's luma in the top byte, the
                // odd one's next, then the shared cb and cr. 0x90708080 gives luma 2 * (144 - 128)
                // + 128 = 160 and 2 * (112 - 128) + 128 = 96, both without colour.
                const uint32_t w = p.current[static_cast<size_t>(y * p.words + x / 2)];
                // Stored samples are half-range and signed around 128.
                const double luma = 2.0 * (static_cast<int32_t>((x & 1) ? (w >> 16 & 255) : w >> 24) - 128) + 128;
                const double cb = 2.0 * (static_cast<int32_t>(w >> 8 & 255) - 128), cr = 2.0 * (static_cast<int32_t>(w & 255) - 128);
                d.target[static_cast<size_t>(y * p.width + x)] = Plain565(luma + 1.402 * cr, luma - 0.34414 * cb - 0.71414 * cr, luma + 1.772 * cb);
            }
        // Closes the picture that DecodeMotionPicture began, so it comes after the loop has read
        // p.current and before the next decode.
        FinishMotionPicture(*d.s, 5);
        benchmark::DoNotOptimize(d.target.data());
    }
}
BENCHMARK(BM_MovieKind5PlainBaseline);

} // namespace
