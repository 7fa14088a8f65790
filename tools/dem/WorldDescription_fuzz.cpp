// Fuzzes the reader of world descriptions and the terrain model over whatever it accepts.
#include "tools/dem/WorldGenerator.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WorldDescription world;
    std::string error;
    if (!ParseWorldDescription(std::string_view(reinterpret_cast<const char*>(data), size), world, &error))
        return 0;
    WorldModel model(world);
    for (double latitude : {89.9, 45.0, 0.0, -89.9})
        for (double longitude : {-180.0, 0.0, 179.9}) {
            double e = model.SurfaceElevation(latitude, longitude);
            model.TerrainType(latitude, longitude, e);
            model.IceConcentration(latitude, longitude, 3, e);
        }
    return 0;
}
