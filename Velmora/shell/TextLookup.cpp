// The language text catalog and lookups by id.
#include "Velmora/shell/TextLookup.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/TextCatalog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// Keeps one loaded catalog and hands out its texts by id, either copied into a ring of buffers or
// formatted into the caller's own. Declared formats outlive the catalog: a load checks them all
// again, and ids whose text differs go into a refused set that FormatText consults. This state is
// shared and unlocked, so calls must not overlap between threads.
constexpr int kRingSize = 10;
constexpr size_t kTextBuffer = 256;

std::unique_ptr<TextCatalog> s_library;
char s_ring[kRingSize][kTextBuffer];
int s_ringIndex = -1;
std::map<int32_t, std::string> s_declaredFormats;
std::set<int32_t> s_refusedFormats;

void CheckDeclaredFormat(int32_t id, const std::string& conversions)
{
    // Without a catalog or text there is nothing to compare yet; the declaration waits for the
    // next load.
    const std::string* text = s_library ? s_library->Find(id) : nullptr;
    if (!text)
        return;
    std::optional<std::string> actual = FormatConversions(*text);
    if (actual && *actual == conversions) {
        // A corrected declaration lifts an earlier refusal.
        s_refusedFormats.erase(id);
        return;
    }
    s_refusedFormats.insert(id);
    DebugPrint("ERROR: string %d does not take the arguments \"%s\" its callers pass!\n", id, conversions.c_str());
}

} // namespace

bool LoadTextLibrary(const char* path)
{
    if (s_library)
        return true;
    if (!path)
        return false;
    // Loaded aside, so a failure leaves no library set and a later call can try again.
    auto catalog = std::make_unique<TextCatalog>();
    std::string error;
    if (!catalog->LoadFile(TextCatalogPathFor(path), &error)) {
        DebugPrint("ERROR: %s\n", error.c_str());
        return false;
    }
    s_library = std::move(catalog);
    s_refusedFormats.clear();
    for (const auto& [id, conversions] : s_declaredFormats)
        CheckDeclaredFormat(id, conversions);
    return true;
}

void FreeTextLibrary()
{
    s_library.reset();
    s_refusedFormats.clear();
}

bool TextLibraryLoaded() { return s_library != nullptr; }

const char* GetText(int32_t id)
{
    if (!s_library)
        return nullptr;
    // A missing text uses up a buffer too.
    s_ringIndex = (s_ringIndex + 1) % kRingSize;
    char* buffer = s_ring[s_ringIndex];
    buffer[0] = '\0';
    const std::string* text = s_library->Find(id);
    if (!text || text->empty()) {
        DebugPrint("ERROR: Unable to find string %d in the textdll!\n", id);
        return buffer;
    }
    // Parse does not limit lengths, so a longer text is cut to 255 bytes here.
    size_t n = std::min(text->size(), kTextBuffer - 1);
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return buffer;
}

void DeclareTextFormat(int32_t id, const char* conversions)
{
    std::string c = conversions ? conversions : "";
    s_declaredFormats[id] = c;
    CheckDeclaredFormat(id, c);
}

bool FormatText(char* dest, size_t size, int32_t id, const char* conversions, ...)
{
    if (!dest || size == 0)
        return false;
    dest[0] = '\0';
    if (!s_library || !conversions)
        return false;
    // This takes a ring buffer as well, which counts against the life of a %s argument that came
    // from GetText.
    const char* format = GetText(id);
    if (!format || !*format)
        return false;
    auto declared = s_declaredFormats.find(id);
    bool refused = s_refusedFormats.count(id) || (declared != s_declaredFormats.end() && declared->second != conversions);
    // Checks the copy vsnprintf will read, which a cut may have made differ from the catalog's
    // text.
    std::optional<std::string> actual = FormatConversions(format);
    if (refused || !actual || *actual != conversions) {
        DebugPrint("ERROR: string %d is not a format for the arguments \"%s\"!\n", id, conversions);
        return false;
    }
    va_list args;
    va_start(args, conversions);
    std::vsnprintf(dest, size, format, args);
    va_end(args);
    return true;
}
