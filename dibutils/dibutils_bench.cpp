// Raster and rescaling speed: thin and thick lines, circles and rings on a screen-sized image, and
// the filtered zoom of a design-size picture to 1024 x 768.
#include <benchmark/benchmark.h>

#include <vector>

#include "dibutils/GxDrawState.h"
#include "dibutils/ImageZoom.h"

namespace {

// Times lines, circles and a filtered zoom drawn into 16-bit images in memory. Each benchmark sets
// up its images and pen before the timed loop, so allocation is not measured, and every pass draws
// over the same pixels. The view points into the vector's storage, so pixels must stay declared
// before view and keep its size.
struct Screen {
    Screen(int w, int h) : pixels(size_t(w) * h, 0), view{reinterpret_cast<uint8_t*>(pixels.data()), w, h, w * 2, 16, nullptr} {}
    std::vector<uint16_t> pixels;
    PixelView view;
};

void BM_Lines(benchmark::State& state)
{
    Screen screen(1024, 768);
    GxDrawState pen;
    pen.SetPenWidth(static_cast<int32_t>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        pen.SetColor(uint32_t(i) * 2654435761u);
        // The remainders give x from -40 to 1059 and y from -30 to 789, so some ends fall outside
        // the image.
        pen.DrawLine(screen.view, (i * 37) % 1100 - 40, (i * 91) % 820 - 30, (i * 53) % 1100 - 40, (i * 17) % 820 - 30);
        ++i;
    }
    benchmark::DoNotOptimize(screen.pixels.data());
}
BENCHMARK(BM_Lines)->Arg(1)->Arg(3)->Arg(8);

void BM_Circles(benchmark::State& state)
{
    Screen screen(1024, 768);
    GxDrawState pen;
    pen.SetPenWidth(static_cast<int32_t>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        // Radii run from 10 to 209, so circles centred near an edge reach past it.
        pen.DrawCircle(screen.view, (i * 37) % 1024, (i * 91) % 768, 10 + (i * 13) % 200);
        ++i;
    }
    benchmark::DoNotOptimize(screen.pixels.data());
}
BENCHMARK(BM_Circles)->Arg(1)->Arg(4);

void BM_Zoom800x600To1024x768(benchmark::State& state)
{
    Screen source(800, 600), dest(1024, 768);
    // Varied pixels keep the zoom from working on one flat colour.
    for (size_t i = 0; i < source.pixels.size(); ++i)
        source.pixels[i] = uint16_t(i * 2654435761u >> 7);
    GxDrawState pen;
    for (auto _ : state)
        ZoomPixels(source.view, Lanczos3Filter, 3.0, 1024, 768, dest.view, kPixelMode565, pen);
    benchmark::DoNotOptimize(dest.pixels.data());
}
BENCHMARK(BM_Zoom800x600To1024x768)->Unit(benchmark::kMillisecond);

} // namespace
