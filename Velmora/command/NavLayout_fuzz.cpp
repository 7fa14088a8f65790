// Fuzz target: any bytes as the navigation screen's layout section, with and without markers.
#include <cstddef>
#include <cstdint>

#include "Velmora/command/NavChartFrame.h"
#include "simshared/motion/MemorySaveStream.h" // the fuzz target links no test host

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool markers : {true, false}) {
        MemorySaveStream stream(data, size);
        NavLayout layout;
        if (ReadNavLayout(stream, layout, markers) && (layout.cornerMode < 0 || layout.cornerMode > 2 || layout.closed > 1))
            __builtin_trap();
    }
    return 0;
}
