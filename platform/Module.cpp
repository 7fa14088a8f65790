// dlopen backend of the module loader.
#include "platform/Module.h"
#include "platform/Paths.h"

#include <dlfcn.h>
#include <optional>

namespace platform {

std::string PlatformModuleName(std::string_view name)
{
    std::string n = NormalizeSeparators(name);
    // The length test comes first because size() - 4 would wrap around on a shorter name. "dll"
    // has three characters, so it passes through unchanged.
    if (n.size() >= 4 && EqualsNoCase(std::string_view(n).substr(n.size() - 4), ".dll"))
        return n.substr(0, n.size() - 4) + ".so";
    return n;
}

ModuleHandle LoadModule(std::string_view path, std::string* error)
{
    std::string mapped = PlatformModuleName(path);
    std::vector<std::string> candidates{mapped};
    std::string file = FileNamePart(mapped);
    // Searching backwards from position 0 tests just the start of the file name, so a name that
    // already has the prefix gets no second candidate. "mods/X.dll" gives "mods/X.so", then
    // "mods/libX.so".
    if (file.rfind("lib", 0) != 0)
        candidates.push_back(JoinPath(FolderPart(mapped), "lib" + file));
    std::string lastError = "no such module: " + mapped;
    for (const std::string& c : candidates) {
        std::optional<std::string> resolved = ResolvePath(c);
        if (!resolved)
            continue;
        std::string target = *resolved;
        if (target.find('/') == std::string::npos)
            target = "./" + target; // dlopen searches the library path for a bare name
        // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
        // keeps the module's exports from satisfying symbols of libraries loaded later.
        if (void* h = ::dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL))
            return h;
        const char* why = ::dlerror();
        lastError = why ? why : "dlopen failed";
    }
    if (error)
        *error = lastError;
    return nullptr;
}

void* ModuleSymbol(ModuleHandle module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return ::dlsym(module, name);
}

void FreeModule(ModuleHandle module)
{
    if (module)
        ::dlclose(module);
}

std::vector<std::string> FindModules(std::string_view folder, std::string_view pattern)
{
    return FindFiles(JoinPath(folder, PlatformModuleName(pattern)));
}

} // namespace platform
