// Registry access over the settings store: the product key Software\<company>\<product>\<version>
// under one of two hives, and typed values in it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

struct RegistryKeyData;
using RegistryKey = RegistryKeyData*;

constexpr int32_t kHiveLocalMachine = 0;
constexpr int32_t kHiveCurrentUser = 1;

// Value types as the registry numbers them.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;

// Error codes as the registry answers them.
constexpr int32_t kRegistryOk = 0;
constexpr int32_t kRegistryNotFound = 2;
constexpr int32_t kRegistryAccessDenied = 5;
constexpr int32_t kRegistryInvalidParameter = 87;

// Path parts: at most 100 characters are kept; null restores the default
// ("Corvanth", "Generic", "1.0").
void SetRegistryCompany(const char* text);
void SetRegistryProduct(const char* text);
void SetRegistryVersion(const char* text);
const char* GetRegistryCompany();
const char* GetRegistryProduct();
const char* GetRegistryVersion();

// The store these functions use: GlobalSettings() unless one is given (null restores it).
// Changes are saved to the store's file at once when it has one; a change that could not be saved
// is answered as a failure (access denied for the key functions) with a debug line saying why,
// and holds until the program ends.
void SetRegistryStore(platform::SettingsStore* store);

// True when the product key was opened (or, for Create, made); the caller closes it.
// A hive other than 0 or 1 opens nothing.
bool OpenProductKey(RegistryKey* key, int32_t hive, bool writeAccess);
bool CreateProductKey(RegistryKey* key, int32_t hive, bool writeAccess);
// Opens or creates one sub-key of parent; answers an error code, 0 on success.
int32_t OpenRegistryKey(RegistryKey* key, RegistryKey parent, const char* subKey, bool writeAccess, bool create);
void CloseRegistryKey(RegistryKey key);
// Removes the version key, then the product and company keys, each only when it has no sub-keys.
int32_t DeleteProductKey(int32_t hive);

// Type and bytes of a value (each out pointer may be null). Strings come back without a
// terminator; a stored dword as 4 little-endian bytes.
bool ReadRegistryValue(RegistryKey key, const char* name, uint32_t* type, std::vector<uint8_t>* data);
// The text of a string value; nothing when absent or of another type.
std::optional<std::string> ReadRegistryString(RegistryKey key, const char* name);
// Strings (types 1 and 2) are kept up to their first zero byte and read back as type 1; a 4-byte
// dword as a dword; every other type as binary (read back as type 3).
bool WriteRegistryValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size);
// A null text writes an empty string.
bool WriteRegistryString(RegistryKey key, const char* name, const char* text);
