// The registry functions over the settings store: a key is a path in the store, a hive its first
// component.
#include "Velmora/media/Registry.h"
#include "platform/DebugSink.h"
#include "platform/SettingsStore.h"

#include <cstring>
#include <string>

// Maps hives, keys and typed values onto a settings store that is picked afresh on every call. A
// key handle is a heap object holding just a full path and a write flag; it has no tie to a store,
// so a handle opened earlier works on whatever store is set later. The product functions walk down
// from the hive one part at a time through OpenRegistryKey, using the company, product and version
// texts set beforehand. Changes go into the store first and are then saved by Persist, whose
// failure becomes the answer.
struct RegistryKeyData {
    std::string path;
    bool write = false;
};

namespace {

constexpr size_t kPartMax = 100;
const char* const kHiveNames[2] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

char s_company[kPartMax + 1] = "Corvanth";
char s_product[kPartMax + 1] = "Generic";
char s_version[kPartMax + 1] = "1.0";
platform::SettingsStore* s_store = nullptr;

void SetPart(char* part, const char* text, const char* fallback)
{
    // Reads at most 100 bytes of the text, which leaves the last byte of the 101-byte buffer for
    // the zero. A text of 150 characters keeps its first 100.
    const char* src = text ? text : fallback;
    size_t n = strnlen(src, kPartMax);
    std::memcpy(part, src, n);
    part[n] = '\0';
}

platform::SettingsStore& Store()
{
    return s_store ? *s_store : platform::GlobalSettings();
}

// False, with a debug line saying why, when the store has a file and it could not be saved: the
// change then holds only until the program ends.
bool Persist()
{
    platform::SettingsStore& store = Store();
    std::string why;
    // A store without a file counts as saved, so purely in-memory stores never fail here.
    if (store.File().empty() || store.Save(&why))
        return true;
    platform::DebugPrintf("Registry: the settings were not saved: %s\n", why.c_str());
    return false;
}

// A key exists when the store holds it or anything below it.
bool KeyExists(const std::string& path)
{
    return Store().HasKey(path) || !Store().SubKeys(path).empty();
}

// Applies to the company, product and version texts too, since the walk passes them through
// OpenRegistryKey: an empty one makes the product key impossible to open or create.
bool ValidSubKey(const char* subKey)
{
    if (!subKey || !*subKey)
        return false;
    return std::strchr(subKey, '[') == nullptr && std::strchr(subKey, ']') == nullptr && std::strchr(subKey, '\n') == nullptr;
}

// Opens Software, company, product and version in turn, each from the handle of the one before.
// With create set but no write access it succeeds only when all four keys already exist, because a
// missing one needs a writable parent. On failure the caller's key stays null, and levels already
// created remain.
bool WalkProductKey(RegistryKey* key, int32_t hive, bool writeAccess, bool create)
{
    if (key)
        *key = nullptr;
    if (hive != kHiveLocalMachine && hive != kHiveCurrentUser)
        return false;
    // The hive is not looked up in the store; its handle is only the starting path.
    RegistryKey current = new RegistryKeyData{kHiveNames[hive], writeAccess};
    for (const char* part : {"Software", static_cast<const char*>(s_company), static_cast<const char*>(s_product),
                             static_cast<const char*>(s_version)}) {
        RegistryKey next = nullptr;
        int32_t rc = OpenRegistryKey(&next, current, part, writeAccess, create);
        // The parent is closed before the result is looked at, so neither outcome leaks it. The
        // child carries its own full path and does not need it.
        CloseRegistryKey(current);
        if (rc != kRegistryOk)
            return false;
        current = next;
    }
    if (key)
        *key = current;
    else
        CloseRegistryKey(current);
    return true;
}

} // namespace

void SetRegistryCompany(const char* text) { SetPart(s_company, text, "Corvanth"); }
void SetRegistryProduct(const char* text) { SetPart(s_product, text, "Generic"); }
void SetRegistryVersion(const char* text) { SetPart(s_version, text, "1.0"); }
// The getters return the live buffer, so a later Set call changes the text behind a pointer
// already handed out.
const char* GetRegistryCompany() { return s_company; }
const char* GetRegistryProduct() { return s_product; }
const char* GetRegistryVersion() { return s_version; }

// The store is not owned. It must outlive its use here, until another store or null is set.
void SetRegistryStore(platform::SettingsStore* store) { s_store = store; }

bool OpenProductKey(RegistryKey* key, int32_t hive, bool writeAccess)
{
    return WalkProductKey(key, hive, writeAccess, false);
}

bool CreateProductKey(RegistryKey* key, int32_t hive, bool writeAccess)
{
    return WalkProductKey(key, hive, writeAccess, true);
}

int32_t OpenRegistryKey(RegistryKey* key, RegistryKey parent, const char* subKey, bool writeAccess, bool create)
{
    if (!key || !parent || !ValidSubKey(subKey))
        return kRegistryInvalidParameter;
    *key = nullptr;
    std::string path = parent->path + "\\" + subKey;
    if (!KeyExists(path)) {
        if (!create)
            return kRegistryNotFound;
        // The parent's access decides whether a key may be created; writeAccess only goes into the
        // new handle.
        if (!parent->write)
            return kRegistryAccessDenied;
        Store().CreateKey(path);
        // The new key stays in the store even when saving fails, so a later open of the same path
        // finds it and succeeds.
        if (!Persist())
            return kRegistryAccessDenied;
    }
    *key = new RegistryKeyData{path, writeAccess};
    return kRegistryOk;
}

void CloseRegistryKey(RegistryKey key) { delete key; }

int32_t DeleteProductKey(int32_t hive)
{
    if (hive != kHiveLocalMachine && hive != kHiveCurrentUser)
        return kRegistryInvalidParameter;
    std::string software = std::string(kHiveNames[hive]) + "\\Software";
    if (!KeyExists(software))
        return kRegistryNotFound;
    std::string company = software + "\\" + s_company;
    std::string product = company + "\\" + s_product;
    std::string version = product + "\\" + s_version;
    int32_t rc = kRegistryOk;
    // Deepest key first, since a key goes only once nothing is left below it. With versions 1.0
    // and 2.0 present and 2.0 set, 2.0 is deleted, the product key still holds 1.0, and the loop
    // stops with success. A version key with sub-keys of its own stops it at once, also with
    // success.
    for (const std::string* path : {&version, &product, &company}) {
        if (!KeyExists(*path)) {
            rc = kRegistryNotFound;
            break;
        }
        if (!Store().SubKeys(*path).empty())
            break; // another version or product still lives here
        Store().DeleteKey(*path);
    }
    // A failed save outranks the result of the loop, even a not-found.
    return Persist() ? rc : kRegistryAccessDenied;
}

// On failure the out pointers are left untouched.
bool ReadRegistryValue(RegistryKey key, const char* name, uint32_t* type, std::vector<uint8_t>* data)
{
    if (!key || !name)
        return false;
    std::optional<platform::SettingsValue> v = Store().Get(key->path, name);
    if (!v)
        return false;
    std::vector<uint8_t> bytes;
    uint32_t t = kRegBinary;
    switch (v->kind) {
    case platform::SettingsValue::Kind::String:
        t = kRegSz;
        bytes.assign(v->text.begin(), v->text.end());
        break;
    case platform::SettingsValue::Kind::Dword:
        t = kRegDword;
        // Lowest byte first: 0x12345678 gives 78 56 34 12.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v->dword >> (8 * i)));
        break;
    case platform::SettingsValue::Kind::Binary:
        // Type 0 marks plain binary; any other number is the original type kept by
        // WriteRegistryValue.
        if (v->type != 0)
            t = v->type;
        bytes = v->bytes;
        break;
    }
    if (type)
        *type = t;
    if (data)
        *data = std::move(bytes);
    return true;
}

std::optional<std::string> ReadRegistryString(RegistryKey key, const char* name)
{
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
    if (!ReadRegistryValue(key, name, &type, &bytes) || (type != kRegSz && type != kRegExpandSz))
        return std::nullopt;
    std::string text(bytes.begin(), bytes.end());
    // An expandable string is stored with all its bytes, so its terminator and whatever follows
    // are cut off here.
    text.resize(strnlen(text.c_str(), text.size()));
    return text;
}

bool WriteRegistryValue(RegistryKey key, const char* name, uint32_t type, const void* data, uint32_t size)
{
    if (!key || !name || !key->write || (!data && size))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (type == kRegSz) {
        std::string text(reinterpret_cast<const char*>(bytes), size);
        text.resize(strnlen(text.c_str(), text.size()));
        Store().SetString(key->path, name, text);
    } else if (type == kRegDword && size == 4) {
        // Only a dword of exactly 4 bytes comes here. One of 2 bytes falls to the branch below and
        // keeps its type along with its bytes.
        Store().SetDword(key->path, name, uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    } else {
        // Every other type keeps its bytes and its type (an expandable string, a string list, a
        // 64-bit value), so it reads back as written.
        platform::SettingsValue value;
        value.kind = platform::SettingsValue::Kind::Binary;
        value.bytes.assign(bytes, bytes + size);
        value.type = type == kRegBinary ? 0 : type;
        Store().Set(key->path, name, value);
    }
    return Persist();
}

bool WriteRegistryString(RegistryKey key, const char* name, const char* text)
{
    const char* t = text ? text : "";
    return WriteRegistryValue(key, name, kRegSz, t, static_cast<uint32_t>(std::strlen(t)));
}
