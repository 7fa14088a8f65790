// The command line and the key-binding strings from arbitrary bytes: the options stay in their
// ranges, the name and address stay terminated, and the bindings keep ninety rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Velmora/shell/CommandLine.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The options name and join write the configuration file: into a folder of the fuzzer's own.
    static const bool once = [] {
        MutableInstallFolders().root = "commandline_fuzz";
        return true;
    }();
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CommandLineOptions options;
    ResetCommandLineOptions(options);
    ParseCommandLine(text, options, nullptr);
    if (options.maxPlayers < 2 || options.maxPlayers > 8 || options.seed == 0 || options.seed < -1)
        std::abort();
    if (!std::memchr(g_config.PlayerName, 0, sizeof g_config.PlayerName) ||
        !std::memchr(g_config.TCPDirectQueryAddress, 0, sizeof g_config.TCPDirectQueryAddress))
        std::abort();
    HotkeyTable table;
    const char* strings[4] = {text.c_str(), text.c_str(), "", text.c_str()};
    table.LoadFromConfig(strings);
    for (int32_t t = 0; t < 4; ++t)
        if (table.ConfigString(t).size() > 255)
            std::abort();
    char name[64];
    table.GetKeyName(table.GetKey(0), name, sizeof name, true);
    return 0;
}
