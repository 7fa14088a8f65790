// The module loader over dlopen. Names written for the original platform ("X.DLL", "*.DLL")
// map to this platform's ("X.so", "*.so"); a library may also carry the "lib" prefix.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ModuleHandle = void*;

// "Brinemark.dll" -> "Brinemark.so", "*.DLL" -> "*.so"; other names unchanged.
std::string PlatformModuleName(std::string_view name);

// Loads the module at path (mapped and resolved without regard to case; "libX.so" is tried
// after "X.so"). Null on failure, with the loader's reason in error when given.
ModuleHandle LoadModule(std::string_view path, std::string* error = nullptr);
void* ModuleSymbol(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

// The module files of a folder that match a pattern such as "*.DLL", mapped and sorted.
std::vector<std::string> FindModules(std::string_view folder, std::string_view pattern);

} // namespace platform
