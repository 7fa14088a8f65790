// Fuzzes the grid file reader and the lookups on whatever it accepts.
#include "Velmora/media/dem/DemGrid.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto grid = ReadDemGridBytes(data, size);
    if (!grid)
        return 0;
    double v, latitude, longitude, gx, gy;
    int16_t rounded;
    const double points[][2] = {{0, 0}, {0.5, 0.5}, {-0.5, -1.5}, {1e9, 3}, {grid->width - 1.0, grid->height - 1.0},
                                {NAN, 0}, {0, INFINITY}};
    for (const auto& p : points) {
        DemGridValueAt(grid.get(), p[0], p[1], &v);
        DemGridValueAtRounded(grid.get(), p[0], p[1], &rounded);
        DemGridToLatLon(grid.get(), p[0], p[1], &latitude, &longitude);
        LatLonToDemGrid(grid.get(), p[0], p[1], &gx, &gy);
    }
    // What was read writes back to the same bytes.
    std::vector<uint8_t> again = DemGridBytes(grid.get());
    if (again.size() > size || !std::equal(again.begin(), again.end(), data))
        std::abort();
    return 0;
}
