// Fuzz target: arbitrary bytes as a mission file, plain (first byte even) or packed, read and
// written back.
#include <cstdint>

#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/missions/ScenarioWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool packed = data[0] & 1;
    ScenarioDocument document;
    if (document.LoadFromMemory(data + 1, size - 1, packed ? "f.mup" : "f.ms", packed, true))
        ScenarioWriter::Write(document);
    return 0;
}
