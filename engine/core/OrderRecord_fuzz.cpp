// Arbitrary bytes as a saved order record: the restore reads only what the stream holds, bounds
// its nesting and counts, and frees what it built when it fails.
#include <cstdint>
#include <memory>

#include "engine/core/OrderRecord.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySaveStream stream(data, size);
    std::unique_ptr<OrderRecord> order(OrderRecord::Restore(stream, 0x5A5A, nullptr));
    if (order) {
        MemorySaveStream out;
        order->Save(out, 0x5A5A);
    }
    return 0;
}
