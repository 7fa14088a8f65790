// Fuzz target: the intercept sonar's saved-block reader, then a write of what it took.
#include <cstddef>
#include <cstdint>

#include "stations/Liscomb/InterceptSaved.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InterceptSaved saved;
    if (ReadInterceptBlock(data, size, saved))
        (void)WriteInterceptBlock(saved);
    return 0;
}
