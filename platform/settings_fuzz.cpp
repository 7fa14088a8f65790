// Fuzzes the settings file parser: any bytes load or fail cleanly, and what loads reserialises stably.
#include "platform/SettingsStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::SettingsStore s;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (s.Parse(text)) {
        std::string once = s.Serialize();
        platform::SettingsStore t;
        if (!t.Parse(once) || t.Serialize() != once)
            std::abort();
    }
    return 0;
}
