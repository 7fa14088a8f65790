// Fuzz target for the motion model's save image reader: any bytes are refused or restored, and a
// restored model saves back to an image that restores to the same bytes and can be run.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "simshared/motion/MemorySaveStream.h"
#include "simshared/motion/MotionModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MotionModel model(3, 0, nullptr);
    MemorySaveStream in(data, size);
    if (!model.Restore(in))
        return 0;
    MemorySaveStream first;
    model.Save(first);
    MotionModel again(3, 0, nullptr);
    MemorySaveStream reread(first.Bytes());
    if (!again.Restore(reread))
        std::abort();
    MemorySaveStream second;
    again.Save(second);
    if (second.Bytes() != first.Bytes())
        std::abort();
    // A restored model must also run without harm a little way on.
    MotionState state;
    again.GetState(again.referenceTime + 1.0, state);
    again.GetState(again.referenceTime - 0.5, state);
    return 0;
}
