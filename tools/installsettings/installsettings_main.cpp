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

// The sample install's folders under its root.
const struct {
    const char* value;
    const char* folder; // empty: the root itself
} kFolders[] = {
    {"rootInstallPath", ""},
    {"cdInstallPath", "disc"},
    {"sfxInstallPath", "sfx"},
    {"musicInstallPath", "music"},
    {"graphicsInstallPath", "graphics"},
    {"interfaceInstallPath", "interface"},
    {"dbInstallPath", "database"},
    {"scenarioInstallPath", "scenario"},
};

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
    SetRegistryCompany("Zorvek");
    SetRegistryProduct("Halvorine");
    SetRegistryVersion("1.0");
    RegistryKey key = nullptr;
    if (!CreateProductKey(&key, kHiveLocalMachine, true)) {
        std::fprintf(stderr, "installsettings: cannot create the product key in %s\n", settingsFile.c_str());
        return 1;
    }
    bool ok = true;
    for (const auto& f : kFolders)
        ok = WriteRegistryString(key, f.value, *f.folder ? platform::JoinPath(root, f.folder).c_str() : root.c_str()) && ok;
    ok = WriteRegistryString(key, "aLetter", "e") && ok;
    CloseRegistryKey(key);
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
