// Fuzzes the model parser: any bytes parse or fail cleanly, and what parses writes back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Velmora/graphics/J3dModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    J3dData d;
    std::string error;
    if (ParseJ3d(data, size, d, error)) {
        const std::vector<uint8_t> once = WriteJ3d(d);
        J3dData again;
        if (!ParseJ3d(once.data(), once.size(), again, error) || WriteJ3d(again) != once)
            std::abort();
    }
    return 0;
}
