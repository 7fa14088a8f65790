// The settings store that stands in for the registry: a text file of keys and typed values in
// the familiar registry-export form:
//   [Software\Publisher\Product\1.0]
//   "rootInstallPath"="/home/me/velmora"
//   "aLetter"=dword:00000065
//   "blob"=hex:01,02,ff
//   "path"=hex(2):25,00          (bytes of another registry type: expandable string, list, 64 bits)
// Keys and value names compare without regard to case; order of first appearance is kept.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SettingsValue {
    enum class Kind { String, Dword, Binary };
    Kind kind = Kind::String;
    std::string text;
    uint32_t dword = 0;
    std::vector<uint8_t> bytes;
    // Binary: the registry's type code when the bytes are of another type than plain binary
    // (2 expandable string, 7 string list, 11 64-bit value, ...); 0 for plain binary.
    uint32_t type = 0;
};

class SettingsStore {
public:
    SettingsStore() = default;
    explicit SettingsStore(std::string file) : m_file(std::move(file)) {}

    // $VELMORA_SETTINGS, else $XDG_CONFIG_HOME/velmora/settings.reg, else ~/.config/velmora/settings.reg.
    static std::string DefaultLocation();

    const std::string& File() const { return m_file; }
    void SetFile(std::string file);

    // A missing file is an empty store; a path that is not a regular file (a pipe, a device) fails.
    // A malformed line fails the load and leaves the store empty; the file is then copied to
    // "<file>.bad" (earlier copies move on to ".bad.1" ... ".bad.4"), since the next save replaces it.
    // The error names the file, the line and the copy.
    bool Load(std::string* error = nullptr);
    // Why the last Load failed; empty when it did not.
    std::string LoadError() const;
    // Parses text in the file's form (used by Load and by tests).
    bool Parse(std::string_view text, std::string* error = nullptr);
    std::string Serialize() const;
    // Writes through the safe writer (a link is written through; a read-only file, a pipe or a
    // device is refused and kept); creates the folder.
    bool Save(std::string* error = nullptr) const;

    std::optional<SettingsValue> Get(std::string_view key, std::string_view name) const;
    std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
    std::optional<uint32_t> GetDword(std::string_view key, std::string_view name) const;

    void Set(std::string_view key, std::string_view name, const SettingsValue& value);
    void SetString(std::string_view key, std::string_view name, std::string_view text);
    void SetDword(std::string_view key, std::string_view name, uint32_t value);
    void SetBinary(std::string_view key, std::string_view name, const std::vector<uint8_t>& bytes);

    bool HasKey(std::string_view key) const;
    void CreateKey(std::string_view key);
    bool DeleteValue(std::string_view key, std::string_view name);
    // Deletes the key and every key below it.
    bool DeleteKey(std::string_view key);
    // Direct children of a key, in order of appearance.
    std::vector<std::string> SubKeys(std::string_view key) const;
    std::vector<std::string> ValueNames(std::string_view key) const;

private:
    struct Entry {
        std::string name;
        SettingsValue value;
    };
    struct Key {
        std::string path;
        std::vector<Entry> entries;
    };
    Key* FindKey(std::string_view key);
    const Key* FindKey(std::string_view key) const;
    Key& EnsureKey(std::string_view key);
    // Keeps why as the load's error; false.
    bool Failed(std::string* error, const std::string& why);

    std::string m_file;
    std::string m_loadError;
    mutable std::mutex m_mutex;
    std::vector<Key> m_keys;
};

// The process-wide store, loaded once from DefaultLocation() on first use (LoadError says why
// it is empty when the file would not load).
SettingsStore& GlobalSettings();

} // namespace platform
