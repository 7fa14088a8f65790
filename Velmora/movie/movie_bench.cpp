// Decoding and output of a 640 x 240 frame of kinds 1 and 2 against a plain loop that turns the
// same 8-bit picture into 16 bits through the pixel table.
#include <benchmark/benchmark.h>

#include "Velmora/movie/MovieTesting.h"
#include "Velmora/movie/MovieVideo.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 240;

std::vector<uint8_t> BenchPicture()
{
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            p[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>((x / 3 + y / 2 + ((x ^ y) & 3)) & 0xFF);
    return p;
}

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
    d.Frame(1, movietest::KeyPayload(kWidth, kHeight, BenchPicture()));
    // Every block copied through one of two vectors.
    std::vector<uint8_t> delta;
    movietest::PutLe(delta, 2, 2);
    movietest::PutLe(delta, 0, 2);
    movietest::PutLe(delta, 0, 2);
    movietest::PutLe(delta, 1, 2);
    movietest::PutLe(delta, 0, 4);
    delta.insert(delta.end(), 8, 0); // both vectors (0, 0): block copies from the last picture
    std::vector<uint8_t> indices(kWidth * kHeight / 16 / 8, 0x55);
    delta.insert(delta.end(), indices.begin(), indices.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Frame(2, delta));
}
BENCHMARK(BM_MovieKind2Frame);

void BM_MoviePaletteBaseline(benchmark::State& state)
{
    BenchDecoder d;
    d.Frame(1, movietest::KeyPayload(kWidth, kHeight, BenchPicture()));
    const std::vector<uint8_t> picture = BenchPicture();
    for (auto _ : state) {
        for (size_t i = 0; i < picture.size(); ++i)
            d.target[i] = static_cast<uint16_t>(d.control.pixelTable[picture[i]]);
        benchmark::DoNotOptimize(d.target.data());
    }
}
BENCHMARK(BM_MoviePaletteBaseline);

} // namespace
