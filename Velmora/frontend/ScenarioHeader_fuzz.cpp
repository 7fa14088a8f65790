// Mission headers from arbitrary text: bounded titles and values, never a read past the text.
#include "Velmora/frontend/FileList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScenarioHeader header;
    ScanScenarioHeader(std::string_view(reinterpret_cast<const char*>(data), size), 2, header);
    if (header.title.size() > 256 || header.difficulty < 0 || header.difficulty > 4)
        std::abort();
    return 0;
}
