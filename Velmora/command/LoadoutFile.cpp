// The loadout file's copy, its stream and its one write.
#include "Velmora/command/LoadoutFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "Velmora/command/ControllerTable.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EntityMirror.h"
#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

struct OpenLoadoutState {
    std::unique_ptr<LoadoutStream> stream;
    std::string path;
    bool kept = false;
    LoadoutWriteFailure failure;
};

OpenLoadoutState& TheOpenLoadout()
{
    static OpenLoadoutState* state = new OpenLoadoutState; // outlives every other global
    return *state;
}

} // namespace

void LoadoutStream::Seek(int32_t position)
{
    m_pos = position < 0 ? 0 : std::min(static_cast<size_t>(position), m_bytes.size());
}

int32_t LoadoutStream::Read(void* buffer, uint32_t bytes)
{
    if (!buffer || bytes == 0 || bytes > m_bytes.size() - m_pos)
        return 0;
    std::memcpy(buffer, m_bytes.data() + m_pos, bytes);
    m_pos += bytes;
    return 1;
}

int32_t LoadoutStream::Write(const void* buffer, uint32_t bytes)
{
    if (!buffer || bytes == 0 || bytes > kMaxLoadoutBytes - m_pos)
        return 0;
    if (m_pos == 0)
        m_bytes.clear();
    if (m_bytes.size() < m_pos + bytes)
        m_bytes.resize(m_pos + bytes);
    std::memcpy(m_bytes.data() + m_pos, buffer, bytes);
    m_pos += bytes;
    return 1;
}

bool GameModeKeepsLoadout(int32_t gameMode)
{
    return gameMode == 0 || gameMode == 1 || gameMode == 2 || gameMode == 6;
}

LoadoutStream* OpenLoadoutFile(const std::string& rootFolder, const char* submarine, const char* player, int32_t gameMode,
                               bool forReading)
{
    CloseLoadoutFile();
    if (!GameModeKeepsLoadout(gameMode) || !submarine || !*submarine || !player || !*player)
        return nullptr;
    const std::string name = std::string(submarine) + "_" + player + ".lod";
    const std::optional<std::string> path = platform::JoinBareName(rootFolder, name);
    if (!path)
        return nullptr;
    std::vector<uint8_t> bytes;
    const std::optional<std::string> existing = platform::ResolvePath(*path);
    const bool read = existing && platform::ReadWholeFile(*existing, bytes, kMaxLoadoutBytes);
    if (!read && (forReading || existing)) {
        DebugPrint("Loadout file %s cannot be read\n", name.c_str());
        return nullptr;
    }
    OpenLoadoutState& state = TheOpenLoadout();
    state.stream = std::make_unique<LoadoutStream>(std::move(bytes));
    state.path = existing ? *existing : platform::ResolvePathForWrite(*path);
    state.kept = false;
    return state.stream.get();
}

void KeepLoadoutFile()
{
    // The station that read the loadout writes it anew from the start (it has no seek of its own).
    if (TheOpenLoadout().stream) {
        TheOpenLoadout().stream->Rewind();
        TheOpenLoadout().kept = true;
    }
}

std::string UnknownLoadoutWeapon(const std::vector<uint8_t>& bytes, const std::function<bool(int32_t weapon)>& known)
{
    // The inventory stream: format word, then stations, type lists, stowage rooms and stock, each
    // a count and records of a fixed size; only the weapon fields are looked at.
    constexpr int32_t kFormat = 1047, kMaxRecords = 64;
    constexpr size_t kEntries = 10;
    platform::ByteReader in(bytes);
    if (in.I32() != kFormat || !in.Ok())
        return "it is not a weapon loadout";
    std::string why;
    auto weapon = [&](int16_t id) {
        if (id != 0 && why.empty() && !known(id))
            why = "weapon " + std::to_string(id) + " is not in the game database";
    };
    // Each record's weapon ids: at its offset first, then every step bytes, count of them.
    auto section = [&](size_t size, size_t first, size_t step, size_t count) {
        const int32_t n = in.I32();
        if (!in.Ok() || n < 0 || n > kMaxRecords)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* record = in.Take(size);
            if (!record)
                return false;
            for (size_t k = 0; k < count; ++k)
                weapon(platform::ByteReader(record + first + k * step, 2).I16());
        }
        return true;
    };
    const bool whole = section(824, 0, 0, 0) && section(84, 4, 8, kEntries) && section(124, 4, 12, kEntries) && section(6, 0, 0, 1);
    return whole ? why : "it is not a whole weapon loadout";
}

bool CloseLoadoutFile()
{
    OpenLoadoutState& state = TheOpenLoadout();
    bool written = true;
    if (state.stream && state.kept) {
        const std::vector<uint8_t>& bytes = state.stream->Bytes();
        std::string error;
        // A loadout naming a weapon the game does not know would leave the player's tubes empty
        // in every mission: it is refused, and the old file stays.
        if (const GameDatabase* db = MirrorDatabase())
            error = UnknownLoadoutWeapon(bytes, [db](int32_t id) { return db->FindEntityIndex(id) >= 0; });
        written = error.empty() && platform::WriteWholeFileAtomic(state.path, bytes.data(), bytes.size(), false, &error);
        if (!written) {
            DebugPrint("Loadout file not written: %s\n", platform::PrintableName(error).c_str());
            state.failure = {state.path, error};
        }
    }
    state.stream.reset();
    state.path.clear();
    state.kept = false;
    return written;
}

LoadoutWriteFailure TakeLoadoutWriteFailure() { return std::exchange(TheOpenLoadout().failure, {}); }

LoadoutStream* OpenLoadout() { return TheOpenLoadout().stream.get(); }

namespace {

struct ReferencePages {
    ReferencePageLookup lookup;
    std::string last; // what the station reads until its next request
};

ReferencePages& TheReferencePages()
{
    static ReferencePages* pages = new ReferencePages; // outlives every other global
    return *pages;
}

} // namespace

void SetReferencePageLookup(ReferencePageLookup lookup) { TheReferencePages().lookup = std::move(lookup); }

const char* StationReferencePage(int32_t entityNumber, int32_t* length)
{
    *length = 0;
    ReferencePages& pages = TheReferencePages();
    const GameDatabase* db = MirrorDatabase();
    const EntityRecord* entity = nullptr;
    if (!pages.lookup || !db || db->FindEntityIndex(entityNumber, &entity) < 0 || !entity)
        return nullptr;
    std::string page;
    if (!pages.lookup(*entity, page) || page.empty())
        return nullptr;
    pages.last = std::move(page);
    *length = static_cast<int32_t>(pages.last.size());
    return pages.last.c_str();
}

LoadoutStream* OpenLoadoutStream(int32_t mode)
{
    ControllerTable* table = GetControllerTable();
    const ControllerDefinition* definition = table ? table->current : nullptr;
    if (!definition)
        return nullptr;
    // A mission started from the command line is a single mission; without a configured player
    // it is played by "Player".
    std::string player(g_config.PlayerName, strnlen(g_config.PlayerName, sizeof g_config.PlayerName));
    if (player.empty())
        player = "Player";
    return OpenLoadoutFile(GetInstallFolders().root, definition->name.c_str(), player.c_str(), 1, mode == 0);
}
