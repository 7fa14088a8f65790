// Fuzz target: arbitrary bytes as "editor.ini"; what is read writes and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Velmora/editor/EditorSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EditorSettings settings;
    settings.Read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (settings.recent.size() > EditorSettings::kMaxRecent)
        std::abort();
    EditorSettings back;
    back.Read(settings.Write());
    if (!settings.recent.empty() && (back.recent != settings.recent || back.fullOptions != settings.fullOptions))
        std::abort();
    return 0;
}
