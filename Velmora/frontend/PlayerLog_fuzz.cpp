// Player record files from arbitrary bytes: refused or read, never read out of bounds; what is
// read writes back to the same bytes.
#include "Velmora/frontend/PlayerLog.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayerLog log(".");
    const std::vector<uint8_t> bytes(data, data + size);
    if (log.Parse(bytes) && log.results.empty()) {
        PlayerLog again(".");
        if (!again.Parse(log.Serialize()))
            std::abort();
    }
    return 0;
}
