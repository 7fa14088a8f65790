// Fuzz target: arbitrary text after the word BITMAP, read as the mission's picture and written back.
#include <cstdint>
#include <string>

#include "Velmora/missions/ScenarioBitmap.h"
#include "Velmora/missions/ScenarioTextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScenarioTextReader reader(text.c_str());
    std::unique_ptr<ScenarioBitmap> bitmap = ReadBitmapBlock(reader, size % 2 == 0);
    if (bitmap) {
        std::string out;
        WriteBitmapBlock(out, *bitmap);
    }
    return 0;
}
