// Fuzz target: any bytes as the container's saved section.
#include <cstddef>
#include <cstdint>

#include "Velmora/command/GameContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ContainerSection section;
    if (ReadContainerSection(data, size, section))
        for (const auto& log : section.logs)
            for (const auto& line : log)
                (void)line.text.size();
    return 0;
}
