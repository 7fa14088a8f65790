// Configuration text from arbitrary bytes: every value lands within its variable, every text
// stays terminated, and the written file reads back as it was.
#include "Velmora/media/Registry.h"
#include "Velmora/shell/ConfigFile.h"
#include "platform/SettingsStore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::SettingsStore store; // never the user's settings
    SetRegistryStore(&store);
    ReadConfigText(std::string(reinterpret_cast<const char*>(data), size));
    std::string out;
    for (const ConfigKey* row = g_configKeys; row->name; ++row) {
        if (row->type == kConfigText && !std::memchr(row->address, 0, static_cast<size_t>(row->maxLength)))
            std::abort();
        WriteConfigKey(out, *row);
    }
    // What was written reads back to the same values: no value can end early or start a key.
    ReadConfigText(out);
    std::string again;
    for (const ConfigKey* row = g_configKeys; row->name; ++row)
        WriteConfigKey(again, *row);
    if (again != out)
        std::abort();
    return 0;
}
