// Arbitrary bytes as a terrain look-ahead's save image: the restore reads only what the stream
// holds, and a record it refuses leaves the look-ahead as it was.
#include <cstdint>

#include "engine/platforms/TerrainLookAhead.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TerrainLookAhead look(nullptr, 10, 50);
    MemorySaveStream before;
    look.Save(before);
    MemorySaveStream in(data, size);
    if (!look.Restore(in)) {
        MemorySaveStream after;
        look.Save(after);
        if (after.Bytes() != before.Bytes())
            __builtin_trap();
    }
    look.Refresh(1000, 2000, 45, 3, 3);
    double course = 0, height = -100;
    look.Query(1000, 2000, -100, 3, 3, 45, &course, &height);
    return 0;
}
