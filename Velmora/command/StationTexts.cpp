// The per-submarine texts: one catalog, a ring of ten buffers.
#include "Velmora/command/StationTexts.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Velmora/command/ControllerTable.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/TextCatalog.h"
#include "platform/Paths.h"

namespace {

// Holds one text catalog and copies each text looked up into the next of ten static buffers. A
// returned pointer therefore keeps its text until the tenth later lookup reuses the buffer, and
// unloading the catalog does not disturb it.
std::unique_ptr<TextCatalog> g_library;
char g_buffers[10][256];
int32_t g_next = 0;

} // namespace

bool LoadSubTextLibrary(const ControllerDefinition& definition, const std::string& interfaceFolder)
{
    // A loaded catalog wins even for another definition, so changing class needs
    // UnloadSubTextLibrary first.
    if (g_library)
        return true;
    if (definition.textLibrary.empty() || !platform::IsBareName(definition.name))
        return false;
    DebugPrint("Loading Interface textdll...\n");
    const std::string path = platform::JoinPath(platform::JoinPath(interfaceFolder, definition.name), definition.textLibrary);
    auto catalog = std::make_unique<TextCatalog>();
    if (!catalog->LoadFile(TextCatalogPathFor(path))) {
        DebugPrint("Interface textdll failed to load...\n");
        return false;
    }
    g_library = std::move(catalog);
    return true;
}

void UnloadSubTextLibrary()
{
    if (!g_library)
        return;
    DebugPrint("unloading Interface textdll...\n");
    g_library.reset();
}

bool SubTextLibraryLoaded()
{
    return g_library != nullptr;
}

const char* LoadSubString(int32_t id)
{
    if (!g_library)
        return nullptr;
    char* buffer = g_buffers[g_next];
    // Advances before the search, so an id that is not found uses up a buffer too.
    g_next = (g_next + 1) % 10;
    buffer[0] = 0;
    if (const std::string* text = g_library->Find(id)) {
        // Leaves room for the closing zero: a text of 300 bytes is cut to 255.
        const size_t n = std::min(text->size(), sizeof g_buffers[0] - 1);
        std::memcpy(buffer, text->data(), n);
        buffer[n] = 0;
    } else {
        DebugPrint("ERROR: Unable to find string %d in the SUB-SPECIFIC textdll!\n", id);
    }
    return buffer;
}

const char* StationSubString(int32_t id)
{
    const char* text = LoadSubString(id);
    return text ? text : "";
}
