// Fuzz target: any bytes as the navigation screen's layout section, with and without markers,
// and as the chart's whole section (the layout, then the map's view state).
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
    MemorySaveStream stream(data, size);
    NavChartSection section;
    if (ReadNavChartSection(stream, section) && section.map)
        for (const MapViewState::Text& t : section.map->texts)
            (void)t.text.size();
    return 0;
}
