// Fuzzes the ice-floe resampler: grid sizes, extents, spacing and concentrations from the input;
// it answers one byte per target cell or nothing, never reads outside a grid, and stays in 0..18.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/world3d/FuzzInputTesting.h"
#include "Velmora/world3d/WorldMath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const int32_t tw = in.Byte() % 64, th = in.Byte() % 64, sw = in.Byte() % 16, sh = in.Byte() % 16;
    const double textent = in.Word() / 16.0, sextent = in.Word() / 16.0, spacing = in.Word() / 8.0;
    DemGrid target, source;
    target.width = tw, target.height = th, target.widthExtent = target.heightExtent = textent;
    source.width = sw, source.height = sh, source.widthExtent = source.heightExtent = sextent;
    target.samples.assign(static_cast<size_t>(tw) * static_cast<size_t>(th), 0);
    source.samples.assign(static_cast<size_t>(sw) * static_cast<size_t>(sh), 0);
    for (int16_t& v : source.samples)
        v = static_cast<int16_t>(in.Word() % 300);
    platform::Rand15 random(in.Byte());
    int rows = 0;
    const std::vector<uint8_t> out = ResampleDemGrid(&target, &source, spacing, random, [&rows] { ++rows; });
    if (!out.empty() && (out.size() != target.samples.size() || rows != th))
        std::abort();
    for (uint8_t v : out)
        if (v > 18)
            std::abort();
    return 0;
}
