// Reading and writing the settings file.
#include "platform/SettingsStore.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Keys are stored with '\\' separators, no leading or trailing separator.
std::string CanonicalKey(std::string_view key)
{
    // A separator is kept only after some other character, which drops leading and doubled ones;
    // the last loop takes off the one that can remain at the end. "/Software//Velmora/" becomes
    // "Software\Velmora", and a key made of separators alone becomes the empty path. Case stays as
    // given, since lookups compare without it.
    std::string out;
    for (char c : key) {
        if (c == '/')
            c = '\\';
        // Comes after '/' has become '\\', so that a mixed run of the two collapses as well.
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

// Produces the form that ReadQuoted undoes: a backslash goes before a backslash or a quote, and a
// newline becomes a backslash and an 'n'. A raw newline would cut the value in two, because Parse
// splits the text into lines before it looks at quotes.
std::string Escape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out)
{
    if (pos >= text.size() || text[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"')
            return true;
        // A backslash takes the next character with it, so an escaped quote does not close the
        // string. 'n' gives a newline, any other character gives itself, and a backslash with
        // nothing after it fails.
        if (c == '\\') {
            if (pos >= text.size())
                return false;
            char e = text[pos++];
            out.push_back(e == 'n' ? '\n' : e);
        } else {
            out.push_back(c);
        }
    }
    // The text ended before a closing quote; out then holds a partial string that Parse throws
    // away.
    return false;
}

} // namespace

std::string SettingsStore::DefaultLocation()
{
    // A variable that is set but empty counts as unset, here and below, so the next choice is
    // tried.
    if (const char* v = std::getenv("VELMORA_SETTINGS"); v && *v)
        return v;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return JoinPath(x, "velmora/settings.reg");
    const char* home = std::getenv("HOME");
    // Without a usable HOME the path starts from ".", the working directory.
    return JoinPath(home && *home ? home : ".", ".config/velmora/settings.reg");
}

// Changes the path alone: the keys in memory stay, and the new file is not touched until a Load or
// Save.
void SettingsStore::SetFile(std::string file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = std::move(file);
}

namespace {

// Counts ".bad" itself and the four numbered copies. BadCopyName writes a single digit, so this
// must not go above 10.
constexpr int kBadCopies = 5;

std::string BadCopyName(const std::string& file, int n)
{
    std::string name = file + ".bad";
    if (n > 0) {
        name.push_back('.');
        name.push_back(static_cast<char>('0' + n));
    }
    return name;
}

// Keeps the bytes of a file that failed to parse as "<file>.bad", the earlier copies moving on to
// ".bad.1" ... ".bad.4" (the oldest is dropped). Renames move links themselves, never their targets.
bool KeepBadCopy(const std::string& file, const std::vector<uint8_t>& bytes, std::string& kept)
{
    const std::string target = ResolvePathForWrite(file);
    // Starts with the oldest: ".bad.3" moves to ".bad.4", then ".bad.2" to ".bad.3", and last
    // ".bad" to ".bad.1". In the other order each rename would overwrite a copy that had not moved
    // yet. A gap in the numbers is skipped, and lstat also finds a link whose target is gone.
    for (int n = kBadCopies - 2; n >= 0; --n) {
        struct stat st;
        if (::lstat(BadCopyName(target, n).c_str(), &st) == 0)
            std::rename(BadCopyName(target, n).c_str(), BadCopyName(target, n + 1).c_str());
    }
    kept = BadCopyName(target, 0);
    struct stat st;
    if (::lstat(kept.c_str(), &st) == 0)
        return false; // could not be moved on: never written through whatever stands there
    return WriteWholeFileAtomic(kept, bytes.data(), bytes.size(), /*ownerOnly=*/true);
}

} // namespace

// Empties the store first, so a missing or refused file leaves no old keys behind. The mutex is
// held for that reset only, because Parse and Failed lock it themselves and a std::mutex must not
// be locked twice by one thread.
bool SettingsStore::Load(std::string* error)
{
    std::string file;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        file = m_file;
        m_keys.clear();
        m_loadError.clear();
    }
    std::optional<std::string> found = ResolvePath(file);
    if (!found)
        return true; // a missing file is an empty store
    struct stat st;
    // stat follows links, so the type tested below is the target's. The test has to come before
    // the read, since opening a pipe for reading can block until a writer appears.
    if (::stat(found->c_str(), &st) != 0)
        return errno == ENOENT ? true : Failed(error, "cannot examine settings file " + file); // a link to nothing
    if (!S_ISREG(st.st_mode))
        return Failed(error, "settings file " + file + " is not a regular file");
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(*found, bytes, 16u << 20))
        return Failed(error, "cannot read settings file " + file);
    std::string why;
    if (Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why))
        return true;
    // The store is empty now and the next save replaces the file: keep what the user had.
    std::string kept;
    // Written from the bytes that were parsed, not by reading the file again, so the copy matches
    // the line number in the message.
    const bool copied = KeepBadCopy(file, bytes, kept);
    return Failed(error, "settings file " + file + ", " + why +
                             (copied ? "; the file is kept as " + kept : "; no copy of the file could be kept"));
}

// Takes the mutex, so callers must not hold it. The same text goes to the caller's error and to
// LoadError.
bool SettingsStore::Failed(std::string* error, const std::string& why)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loadError = why;
    }
    return Fail(error, why);
}

// Returns a copy made under the lock, so a later Load cannot change the text the caller holds.
std::string SettingsStore::LoadError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loadError;
}

// Fills a local list and moves it into m_keys at the end, so other threads see the previous keys
// until the whole text has passed. One bad line rejects everything and clears the store.
// m_loadError is left alone; Load sets it.
bool SettingsStore::Parse(std::string_view text, std::string* error)
{
    std::vector<Key> keys;
    Key* current = nullptr;
    size_t lineNo = 0;
    // Locks the mutex to clear the store, so it may be called only while the lock is free. Line
    // numbers count from 1 and include blank and comment lines.
    auto fail = [&](const char* why) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keys.clear();
        return false;
    };
    size_t start = 0;
    // With "<=", empty text and text ending in a newline get one last, empty line. After the final
    // line start is text.size() + 1.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Removes the '\r' of CRLF files and blanks around the line. Blanks inside a quoted string
        // survive, because its quotes stand outside them.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            if (end == text.size())
                break;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']')
                return fail("unterminated key");
            std::string path = CanonicalKey(line.substr(1, line.size() - 2));
            // A header that appeared before is taken up again, so its values join the earlier ones
            // instead of making a second key.
            current = nullptr;
            for (Key& k : keys)
                if (EqualsNoCase(k.path, path))
                    current = &k;
            if (!current) {
                keys.push_back(Key{path, {}});
                // Taken after push_back, which may move the whole vector and leave older pointers
                // dangling.
                current = &keys.back();
            }
        } else {
            if (!current)
                return fail("value outside a key");
            size_t pos = 0;
            std::string name;
            // ReadQuoted leaves pos just past the closing quote, and '=' must stand right there; a
            // blank before it is refused.
            if (!ReadQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=')
                return fail("expected \"name\"=value");
            ++pos;
            std::string_view rest = line.substr(pos);
            SettingsValue v;
            if (!rest.empty() && rest[0] == '"') {
                size_t p2 = 0;
                // p2 must have reached the end of the line, so text after the closing quote is
                // refused.
                if (!ReadQuoted(rest, p2, v.text) || p2 != rest.size())
                    return fail("bad string value");
                v.kind = SettingsValue::Kind::String;
            } else if (rest.rfind("dword:", 0) == 0) {
                std::string_view hex = rest.substr(6);
                // Eight hex digits fill 32 bits, so the sum below cannot overflow. Fewer are
                // accepted: "1f" gives 1 * 16 + 15 = 31.
                if (hex.empty() || hex.size() > 8)
                    return fail("bad dword value");
                uint32_t d = 0;
                for (char c : hex) {
                    int h = HexDigitValue(c);
                    if (h < 0)
                        return fail("bad dword value");
                    d = d * 16 + static_cast<uint32_t>(h);
                }
                v.kind = SettingsValue::Kind::Dword;
                v.dword = d;
            } else if (rest.rfind("hex:", 0) == 0 || rest.rfind("hex(", 0) == 0) {
                // Both prefixes are four characters long: what follows is the bytes after "hex:",
                // but the type after "hex(".
                std::string_view hex = rest.substr(4);
                v.kind = SettingsValue::Kind::Binary;
                if (rest[3] == '(') {
                    // "hex(N):", N the type in hex digits.
                    const size_t close = hex.find("):");
                    // One to eight digits, again to fit 32 bits. In "hex(10b):00" close is 3 and
                    // the type grows as 1, 16, 267.
                    if (close == std::string_view::npos || close == 0 || close > 8)
                        return fail("bad hex type");
                    for (char c : hex.substr(0, close)) {
                        const int h = HexDigitValue(c);
                        if (h < 0)
                            return fail("bad hex type");
                        v.type = v.type * 16 + static_cast<uint32_t>(h);
                    }
                    hex.remove_prefix(close + 2);
                }
                size_t i = 0;
                while (i < hex.size()) {
                    // Each round takes two digits and, if text is left, one comma: "01,ff" gives 1
                    // and 255. The length test must come first, as it guards hex[i + 1]. No digits
                    // at all give an empty value.
                    if (i + 1 >= hex.size() || HexDigitValue(hex[i]) < 0 || HexDigitValue(hex[i + 1]) < 0)
                        return fail("bad hex value");
                    v.bytes.push_back(static_cast<uint8_t>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1])));
                    i += 2;
                    if (i < hex.size()) {
                        if (hex[i] != ',')
                            return fail("bad hex value");
                        ++i;
                    }
                }
            } else {
                return fail("unknown value type");
            }
            // For a repeated name the last value wins, at the place and in the spelling of the
            // first. Names therefore stay unique within a key.
            bool replaced = false;
            for (Entry& e : current->entries)
                if (EqualsNoCase(e.name, name)) {
                    e.value = v;
                    replaced = true;
                }
            if (!replaced)
                current->entries.push_back(Entry{name, v});
        }
        if (end == text.size())
            break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keys = std::move(keys);
    return true;
}

// Writes what Parse reads back; the heading and the blank lines are skipped there. A key without
// values still gets its header and so survives a save. Locks the mutex itself.
std::string SettingsStore::Serialize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out = "# Velmora settings\n";
    // The longest pieces, "dword:ffffffff" and "hex(ffffffff):", take 14 characters and the
    // closing zero.
    char buf[16];
    for (const Key& k : m_keys) {
        out += "\n[";
        out += k.path;
        out += "]\n";
        for (const Entry& e : k.entries) {
            out += '"';
            out += Escape(e.name);
            out += "\"=";
            switch (e.value.kind) {
            case SettingsValue::Kind::String:
                out += '"';
                out += Escape(e.value.text);
                out += '"';
                break;
            case SettingsValue::Kind::Dword:
                std::snprintf(buf, sizeof buf, "dword:%08x", e.value.dword);
                out += buf;
                break;
            case SettingsValue::Kind::Binary:
                if (e.value.type != 0) {
                    std::snprintf(buf, sizeof buf, "hex(%x):", e.value.type);
                    out += buf;
                } else {
                    out += "hex:";
                }
                for (size_t i = 0; i < e.value.bytes.size(); ++i) {
                    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", e.value.bytes[i]);
                    out += buf;
                }
                break;
            }
            out += "\n";
        }
    }
    return out;
}

// Takes the path and then the text under two separate locks, as Serialize locks for itself. The
// file is written unlocked from that snapshot, so a value set meanwhile waits for the next Save.
bool SettingsStore::Save(std::string* error) const
{
    std::string file;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        file = m_file;
    }
    std::string text = Serialize();
    std::string folder = FolderPart(file);
    if (!folder.empty() && !MakeFolders(folder))
        return Fail(error, "cannot create folder " + folder);
    std::string why;
    if (!WriteWholeFileAtomic(file, text.data(), text.size(), /*ownerOnly=*/true, &why))
        return Fail(error, "cannot write settings file " + why);
    return true;
}

// The caller must hold m_mutex. The pointer is good only until a key is added or removed.
SettingsStore::Key* SettingsStore::FindKey(std::string_view key)
{
    std::string path = CanonicalKey(key);
    for (Key& k : m_keys)
        if (EqualsNoCase(k.path, path))
            return &k;
    return nullptr;
}

// The cast lets both overloads share one search, which changes nothing in the store.
const SettingsStore::Key* SettingsStore::FindKey(std::string_view key) const
{
    return const_cast<SettingsStore*>(this)->FindKey(key);
}

// The caller must hold m_mutex. A new key goes to the end, in the spelling first used. Parents are
// not created: adding "A\B" makes no entry for "A".
SettingsStore::Key& SettingsStore::EnsureKey(std::string_view key)
{
    if (Key* k = FindKey(key))
        return *k;
    m_keys.push_back(Key{CanonicalKey(key), {}});
    return m_keys.back();
}

// Returns a copy, which stays valid after the lock is released. A missing key and a missing name
// both give nullopt.
std::optional<SettingsValue> SettingsStore::Get(std::string_view key, std::string_view name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Key* k = FindKey(key))
        for (const Entry& e : k->entries)
            if (EqualsNoCase(e.name, name))
                return e.value;
    return std::nullopt;
}

// A value of another kind counts as absent; nothing is converted.
std::optional<std::string> SettingsStore::GetString(std::string_view key, std::string_view name) const
{
    auto v = Get(key, name);
    if (!v || v->kind != SettingsValue::Kind::String)
        return std::nullopt;
    return v->text;
}

std::optional<uint32_t> SettingsStore::GetDword(std::string_view key, std::string_view name) const
{
    auto v = Get(key, name);
    if (!v || v->kind != SettingsValue::Kind::Dword)
        return std::nullopt;
    return v->dword;
}

// An existing value is replaced whole, kind and type included, while its place and the spelling of
// its name stay. Changes memory only; Save writes the file.
void SettingsStore::Set(std::string_view key, std::string_view name, const SettingsValue& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Key& k = EnsureKey(key);
    for (Entry& e : k.entries)
        if (EqualsNoCase(e.name, name)) {
            e.value = value;
            return;
        }
    k.entries.push_back(Entry{std::string(name), value});
}

void SettingsStore::SetString(std::string_view key, std::string_view name, std::string_view text)
{
    SettingsValue v;
    v.kind = SettingsValue::Kind::String;
    v.text = std::string(text);
    Set(key, name, v);
}

void SettingsStore::SetDword(std::string_view key, std::string_view name, uint32_t value)
{
    SettingsValue v;
    v.kind = SettingsValue::Kind::Dword;
    v.dword = value;
    Set(key, name, v);
}

// Leaves type at 0, so the bytes are written as "hex:". Bytes of another type go through Set.
void SettingsStore::SetBinary(std::string_view key, std::string_view name, const std::vector<uint8_t>& bytes)
{
    SettingsValue v;
    v.kind = SettingsValue::Kind::Binary;
    v.bytes = bytes;
    Set(key, name, v);
}

// Looks for an entry of the key's own: with only "A\B" stored, "A" is not found, though
// SubKeys("A") lists "B".
bool SettingsStore::HasKey(std::string_view key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindKey(key) != nullptr;
}

void SettingsStore::CreateKey(std::string_view key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureKey(key);
}

// The key stays even when its last value goes. Names are unique within a key, so the first match
// is the one to erase.
bool SettingsStore::DeleteValue(std::string_view key, std::string_view name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Key* k = FindKey(key);
    if (!k)
        return false;
    for (size_t i = 0; i < k->entries.size(); ++i)
        if (EqualsNoCase(k->entries[i].name, name)) {
            k->entries.erase(k->entries.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

bool SettingsStore::DeleteKey(std::string_view key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string path = CanonicalKey(key);
    // The added separator limits the match to real descendants: "a\b\" covers "A\B\C" but not
    // "A\Bc". Both sides are lowered because rfind compares case.
    std::string prefix = LowerAscii(path) + "\\";
    size_t before = m_keys.size();
    std::erase_if(m_keys, [&](const Key& k) {
        return EqualsNoCase(k.path, path) || LowerAscii(k.path).rfind(prefix, 0) == 0;
    });
    return m_keys.size() != before;
}

// Derives children from the stored paths, so a child is listed even if only a deeper key exists.
// An empty key lists the top level.
std::vector<std::string> SettingsStore::SubKeys(std::string_view key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string path = CanonicalKey(key);
    std::string prefix = path.empty() ? "" : LowerAscii(path) + "\\";
    std::vector<std::string> out;
    for (const Key& k : m_keys) {
        std::string lower = LowerAscii(k.path);
        if (lower.size() <= prefix.size() || lower.rfind(prefix, 0) != 0)
            continue;
        // Cuts the parent off the path in its original case, then all after the next separator:
        // under "A", "A\B\C" gives "B\C" and then "B". This relies on LowerAscii keeping the
        // length.
        std::string child = k.path.substr(prefix.size());
        child = child.substr(0, child.find('\\'));
        // Several stored keys can share one child, so a name already listed, in whatever case, is
        // not added again.
        bool seen = false;
        for (const std::string& o : out)
            seen = seen || EqualsNoCase(o, child);
        if (!seen)
            out.push_back(child);
    }
    return out;
}

std::vector<std::string> SettingsStore::ValueNames(std::string_view key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    if (const Key* k = FindKey(key))
        for (const Entry& e : k->entries)
            out.push_back(e.name);
    return out;
}

// The static is initialised once even if several threads arrive together. The store is never
// deleted, so it can still be used by code that runs during exit.
SettingsStore& GlobalSettings()
{
    static SettingsStore* store = [] {
        auto* s = new SettingsStore(SettingsStore::DefaultLocation());
        s->Load();
        return s;
    }();
    return *store;
}

} // namespace platform
