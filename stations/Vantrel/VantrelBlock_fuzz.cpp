// Fuzz target: the motion-analysis station's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/Vantrel/VantrelBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ContactSolutionModel model;
    if (ReadVantrelBlock(model, data, size))
        (void)WriteVantrelBlock(model);
    return 0;
}
