// Fuzz target: any bytes as an ".sdf" file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Velmora/command/StationDefinitionFile.h"

// Feeds arbitrary bytes to the reader and, when they are accepted, walks each text to its
// terminator and writes everything out again, so that a sanitizer can catch a missing terminator
// or a bad pointer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StationDefinitions read;
    if (ReadStationDefinitions(data, size, read, nullptr)) {
        size_t total = 0;
        for (const WidgetDefinition& d : read.widgets)
            total += d.text ? std::strlen(d.text) : 0;
        std::vector<uint8_t> again;
        WriteStationDefinitions(read.widgets.data(), static_cast<int32_t>(read.widgets.size()), read.ids.data(),
                                static_cast<int32_t>(read.ids.size()), read.screenGraphic.get(), read.graphicsGroup.get(), again);
        (void)total;
    }
    return 0;
}
