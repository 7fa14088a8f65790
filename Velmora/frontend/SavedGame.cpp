// Save files of running missions: the header, the state block and the save of a menu mission.
#include "Velmora/frontend/SavedGame.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "Velmora/frontend/FileList.h"
#include "Velmora/frontend/SaveGameDialog.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/TacticalObject.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "simshared/EngineServices.h"

namespace {

constexpr uint16_t kSectionMarker = 9696;
// How long a save waits for the engine thread to write its world: real time, since a manual
// clock's sleeps do not wait at all.
constexpr int kEngineSaveLimitMs = 10000;

class BlockWriter {
public:
    explicit BlockWriter(size_t size) : bytes(size, 0) {}
    void I32(size_t at, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    }
    void I16(size_t at, int32_t v)
    {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
    }
    void F64(size_t at, double v)
    {
        uint64_t u = 0;
        std::memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i)
            bytes[at + i] = static_cast<uint8_t>(u >> (8 * i));
    }
    // At most field - 1 characters; the rest of the field stays 0.
    void Text(size_t at, size_t field, const std::string& text)
    {
        std::memcpy(bytes.data() + at, text.data(), std::min(text.size(), field - 1));
    }
    std::vector<uint8_t> bytes;
};

int32_t I32At(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }

// The text of a field that must hold its terminator.
bool TextAt(const uint8_t* p, size_t field, std::string& out)
{
    const void* end = std::memchr(p, 0, field);
    if (!end)
        return false;
    out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(static_cast<const uint8_t*>(end) - p));
    return true;
}

bool Refuse(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return false;
}

struct MenuMission {
    SavedGameHeader header;
    SavedGameState state;
    int32_t gameMode = 0;
    std::string lastSave; // the file this mission was saved to last
};
std::optional<MenuMission> g_menuMission;

// The stream the engine writes its world into: straight into the safe writer's staged file.
class StagedSaveStream final : public SaveStreamInterface {
public:
    explicit StagedSaveStream(platform::SafeFileWriter& writer) : m_writer(writer) {}
    int32_t Read(void*, uint32_t) override { return 0; }
    int32_t Write(const void* buffer, uint32_t bytes) override { return m_writer.Write(buffer, bytes) ? 1 : 0; }

private:
    platform::SafeFileWriter& m_writer;
};

bool WriteMarker(platform::SafeFileWriter& writer)
{
    const uint8_t marker[2] = {static_cast<uint8_t>(kSectionMarker & 0xFF), static_cast<uint8_t>(kSectionMarker >> 8)};
    return writer.Write(marker, sizeof marker);
}

// Hands the engine the stream and dispatches its messages until it says it has written its world.
bool WriteEngineWorld(SaveStreamInterface& stream)
{
    ClearSaveAcknowledged();
    if (!sendSaveRestoreMsg(&stream, true, kSectionMarker))
        return false;
    for (int waited = 0; !SaveAcknowledged() && waited < kEngineSaveLimitMs; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PumpEngineMessages();
    }
    const bool done = SaveAcknowledged();
    ClearSaveAcknowledged();
    // The wait is not game time.
    if (TimeManager* tm = GetTimeManager())
        tm->Resync();
    return done;
}

} // namespace

std::vector<uint8_t> WriteSavedGameHeader(const SavedGameHeader& h)
{
    BlockWriter w(SavedGameHeader::kSize);
    w.I32(0, SavedGameHeader::kType);
    w.Text(4, 256, h.description);
    w.Text(260, 256, h.title);
    w.Text(516, 256, h.subTitle);
    w.Text(772, 256, h.missionFile);
    w.I16(1028, h.entityId);
    w.I32(1032, h.seed);
    w.I32(1036, h.value);
    w.bytes[1040] = h.campaign ? 1 : 0;
    if (h.campaign) {
        w.Text(1041, 256, h.campaignName);
        w.Text(1297, 256, h.campaignFile);
        w.I32(1556, h.campaignMission);
    }
    return std::move(w.bytes);
}

bool ReadSavedGameHeader(const uint8_t* data, size_t size, SavedGameHeader& out, std::string* why)
{
    if (!data || size < SavedGameHeader::kSize)
        return Refuse(why, "shorter than a saved game's header");
    if (I32At(data) != SavedGameHeader::kType)
        return Refuse(why, "not a saved game's header");
    SavedGameHeader h;
    if (!TextAt(data + 4, 256, h.description) || !TextAt(data + 260, 256, h.title) || !TextAt(data + 516, 256, h.subTitle) ||
        !TextAt(data + 772, 256, h.missionFile))
        return Refuse(why, "a text runs past its field");
    if (!platform::IsBareName(h.missionFile))
        return Refuse(why, "the mission file is not a bare name");
    h.entityId = static_cast<int16_t>(data[1028] | data[1029] << 8);
    h.seed = I32At(data + 1032);
    h.value = I32At(data + 1036);
    if (data[1040] > 1)
        return Refuse(why, "the campaign flag is neither 0 nor 1");
    h.campaign = data[1040] == 1;
    if (h.campaign) {
        if (!TextAt(data + 1041, 256, h.campaignName) || !TextAt(data + 1297, 256, h.campaignFile))
            return Refuse(why, "a campaign text runs past its field");
        if (!platform::IsBareName(h.campaignFile))
            return Refuse(why, "the campaign file is not a bare name");
        h.campaignMission = I32At(data + 1556);
        if (h.campaignMission < 0 || h.campaignMission > 999)
            return Refuse(why, "the campaign mission is out of range");
    }
    out = std::move(h);
    return true;
}

bool ReadSavedGameFile(const std::string& path, SavedGameHeader& out, std::string* why)
{
    const std::optional<std::string> resolved = platform::ResolvePath(path);
    std::FILE* file = resolved ? std::fopen(resolved->c_str(), "rb") : nullptr;
    if (!file)
        return Refuse(why, "cannot be opened");
    uint8_t header[SavedGameHeader::kSize];
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    return ReadSavedGameHeader(header, got, out, why);
}

const char* SavedGameExtension(int32_t gameMode)
{
    switch (gameMode) {
    case 1:
    case 4: return "mss";
    case 2:
    case 5: return "mcs";
    case 6:
    case 7: return "mus";
    default: return "mts";
    }
}

std::string NextSavedGameName(const std::string& folder, const char* extension)
{
    const std::optional<std::string> resolved = platform::ResolvePath(folder);
    const platform::FolderFiles files = platform::ListFolderFiles(resolved ? *resolved : folder);
    for (int32_t n = 1; n <= 9999; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "MISSION %d.%s", n, extension);
        const bool taken = std::any_of(files.names.begin(), files.names.end(), [&](const std::string& f) { return platform::EqualsNoCase(f, name); });
        if (!taken)
            return name;
    }
    return {};
}

std::vector<uint8_t> WriteSavedGameState(const SavedGameState& s)
{
    BlockWriter w(SavedGameState::kSize);
    w.I32(0, s.idCounter);
    w.Text(4, 260, s.missionName);
    w.I32(264, s.playerId);
    w.I32(268, s.timeOfDay);
    w.F64(272, s.gameTime);
    w.F64(280, s.latitude);
    w.F64(288, s.longitude);
    w.I32(296, s.cloudHeight);
    w.I32(300, s.weather);
    w.I32(304, s.bottomType);
    w.I32(308, s.seaState);
    w.I32(312, s.ssp);
    w.I32(316, s.month);
    w.Text(320, 260, s.gridName);
    w.Text(580, 260, s.terrainName);
    return std::move(w.bytes);
}

void RememberMenuMission(ScenarioManager& manager, int32_t gameMode)
{
    MenuMission m;
    m.gameMode = gameMode;
    const GameScenario& scenario = *manager.scenario;
    const ScenarioEntity* player = manager.GetEntityToControl();
    m.header.title = std::string(scenario.description.View()).substr(0, 255);
    if (player && player->player && !player->player->intel.Empty()) {
        const std::string_view intel = player->player->intel.View();
        m.header.subTitle = std::string(intel.substr(0, std::min(intel.find('\n'), size_t(255))));
    }
    m.header.missionFile = manager.fileName;
    m.header.entityId = player ? player->hullId : -1;
    m.header.seed = manager.seed;
    m.header.value = player ? player->entityRecord : 0;
    m.state.missionName = manager.fileName;
    m.state.playerId = player ? player->hullId : -1;
    m.state.timeOfDay = scenario.timeOfDay;
    m.state.latitude = scenario.latitude;
    m.state.longitude = scenario.longitude;
    m.state.cloudHeight = scenario.cloudHeight;
    m.state.weather = scenario.weather;
    m.state.bottomType = scenario.bottomType;
    m.state.seaState = scenario.seaState;
    m.state.ssp = scenario.ssp;
    m.state.month = scenario.month;
    m.state.gridName = scenario.gridName;
    m.state.terrainName = scenario.terrainName;
    g_menuMission = std::move(m);
}

void ForgetMenuMission() { g_menuMission.reset(); }

bool CanSaveMenuMission() { return g_menuMission && g_menuMission->gameMode != 0 && SimulationRunning(); }

std::string SaveMenuMission(const std::string& name, const std::string& description)
{
    if (!CanSaveMenuMission() || !platform::IsBareName(name))
        return {};
    const std::string folder = ScenarioListFolder();
    const std::string path = platform::JoinPath(folder, name);
    platform::SafeFileWriter writer;
    std::string error;
    if (!writer.Open(platform::ResolvePathForWrite(path), &error)) {
        DebugPrint("Save: %s: %s\n", name.c_str(), error.c_str());
        return {};
    }
    SavedGameState state = g_menuMission->state;
    state.idCounter = GetUniqueIdCounter();
    state.gameTime = GameClockTime();
    SavedGameHeader headerFields = g_menuMission->header;
    headerFields.description = description;
    const std::vector<uint8_t> header = WriteSavedGameHeader(headerFields);
    const std::vector<uint8_t> block = WriteSavedGameState(state);
    StagedSaveStream stream(writer);
    const bool written = writer.Write(header.data(), header.size()) && WriteMarker(writer) && writer.Write(block.data(), block.size()) &&
                         WriteMarker(writer) && WriteEngineWorld(stream) && WriteMarker(writer) && WriteMarker(writer);
    if (!written || !writer.Commit(&error)) {
        DebugPrint("Save: %s not written %s\n", name.c_str(), error.c_str());
        writer.Discard();
        return {};
    }
    DebugPrint("Saved the mission as %s at %.1f s\n", name.c_str(), state.gameTime);
    g_menuMission->lastSave = name;
    return path;
}

bool SaveMenuMissionThroughDialog()
{
    if (!CanSaveMenuMission())
        return false;
    const std::string folder = ScenarioListFolder();
    const char* extension = SavedGameExtension(g_menuMission->gameMode);
    const std::string offered = g_menuMission->lastSave.empty() ? NextSavedGameName(folder, extension) : g_menuMission->lastSave;
    std::string name, description;
    {
        SaveGameDialog dialog(GetScreen(kScreenGameContainer), folder, extension, offered);
        if (dialog.DoModal() != kDialogOK)
            return false;
        name = dialog.fileName;
        description = dialog.description;
    }
    return !SaveMenuMission(name, description).empty();
}
