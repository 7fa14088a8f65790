// installsettings [--settings FILE] [--config] ROOT
// Writes the install folders and the language letter of the install at ROOT (absolute paths) to
// the settings store ($VELMORA_SETTINGS or ~/.config/velmora/settings.reg, or FILE). With
// --config it also writes ROOT/halvorine.ini with the defaults when there is none.
#include "Velmora/media/Registry.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/InstallPaths.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: installsettings [--settings FILE] [--config] ROOT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string settingsFile = platform::SettingsStore::DefaultLocation();
    std::string root;
    bool writeConfig = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc)
            settingsFile = argv[++i];
        else if (std::strcmp(argv[i], "--config") == 0)
            writeConfig = true;
        else if (argv[i][0] == '-' || !root.empty())
            return Usage();
        else
            root = argv[i];
    }
    if (root.empty())
        return Usage();
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    if (ec || !platform::FolderExists(root)) {
        std::fprintf(stderr, "installsettings: %s is not a folder\n", root.c_str());
        return 1;
    }
    root = absolute.lexically_normal().string();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();

    platform::SettingsStore store(settingsFile);
    std::string error;
    if (!store.Load(&error)) {
        std::fprintf(stderr, "installsettings: %s\n", error.c_str());
        return 1;
    }
    SetRegistryStore(&store);
    const InstallFolders folders = InstallFoldersUnder(root); // language "e"
    bool ok = WriteInstallPaths(folders);
    if (!ok || !store.Save(&error)) {
        std::fprintf(stderr, "installsettings: cannot write %s %s\n", settingsFile.c_str(), error.c_str());
        return 1;
    }

    if (writeConfig) {
        MutableInstallFolders().root = root;
        if (!platform::ResolvePath(ConfigFilePath())) {
            LoadConfigFile(); // a missing file is written with the defaults
            if (!platform::FileExists(ConfigFilePath())) {
                std::fprintf(stderr, "installsettings: cannot write %s\n", ConfigFilePath().c_str());
                return 1;
            }
        }
    }
    std::printf("settings in %s point at %s\n", settingsFile.c_str(), root.c_str());
    return 0;
}
