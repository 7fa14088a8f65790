// Fuzz target: arbitrary bytes as a mission opened in the editor (plain, or packed when the first
// byte is odd) and written back; what the editor wrote opens again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Velmora/editor/EditorDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EditorServices services;
    services.askPassword = [](std::string& typed) {
        typed = "fuzz";
        return true;
    };
    EditorDocument document(nullptr, services);
    const bool packed = size > 0 && (data[0] & 1);
    document.LoadFromMemory(data, size, packed ? "f.mup" : "f.mu", packed, false);
    const std::string text = document.BuildMissionText();
    document.password.clear();
    document.LoadFromMemory(text.data(), text.size(), "g.mu", false, false);
    document.BuildMissionText();
    return 0;
}
