// Arbitrary bytes as a saved tactic: the restore reads only what the stream holds and leaves the
// tactic as it was when the record is short.
#include <cstdint>

#include "engine/platforms/Tactic.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySaveStream stream(data, size);
    Tactic t(42, "fuzz");
    const uint16_t id = t.uniqueId;
    int32_t target = 0;
    if (!t.Restore(stream, 1, &target) && (t.uniqueId != id || t.priority != 42))
        __builtin_trap();
    return 0;
}
