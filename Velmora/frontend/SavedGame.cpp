// Save files of running missions: the header, the state block and the save of a menu mission.
#include "Velmora/frontend/SavedGame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/StationClock.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavChartFrame.h"
#include "Velmora/command/NavPlot.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/frontend/SaveGameDialog.h"
#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntitySave.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/MapSerials.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/ReplayFile.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "Velmora/simclient/TacticalObject.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/simclient/TimedOrders.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Pravel/Scheduler.h"
#include "platform/Clock.h"
#include "Utils/RandomGenerator.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "simshared/EngineServices.h"
#include "simshared/SideRelation.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// How long a save waits for the engine thread to write its world: real time, since a manual
// clock's sleeps do not wait at all.
constexpr int kEngineSaveLimitMs = 10000;
// A save holds a mission's world; anything larger is not one of ours.
constexpr size_t kMaxSaveFileBytes = size_t(256) << 20;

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

// Hands the engine the stream (save: it writes its world; else it reads it) and dispatches its
// messages until it answers. The status of the answer; -1 when it never came.
// announce: a restore tells the mirrors the restored world (a save that holds no mirrors).
int32_t ExchangeEngineWorld(SaveStreamInterface& stream, bool save, bool announce = true)
{
    ClearSaveAcknowledged();
    if (EngineMessagesHeld()) {
        // A stepped engine: steps at the present time that carry only this message, so what the
        // game holds for the engine's next frame stays held and the save point is exact.
        {
            DirectEngineSend direct;
            if (!sendSaveRestoreMsg(&stream, save, kSectionMarker, announce))
                return -1;
        }
        for (int step = 0; !SaveAcknowledged() && step < kEngineWaitSteps; ++step) {
            if (!TakeEngineStep(GameClockTime(), false))
                break;
            PumpEngineMessages();
        }
    } else {
        if (!sendSaveRestoreMsg(&stream, save, kSectionMarker, announce))
            return -1;
        for (int waited = 0; !SaveAcknowledged() && waited < kEngineSaveLimitMs; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PumpEngineMessages();
        }
    }
    const int32_t status = SaveAcknowledged() ? SaveAcknowledgedStatus() : -1;
    ClearSaveAcknowledged();
    // The wait is not game time. A stepped clock reads no wall clock, and a new reference would
    // restart its count of steps from a sum that the run without the exchange never makes.
    if (TimeManager* tm = GetTimeManager(); tm && !tm->Stepped())
        tm->Resync();
    return status;
}

bool WriteEngineWorld(SaveStreamInterface& stream) { return ExchangeEngineWorld(stream, true) == 0; }

// The own ship's section: its platform's id and motion (where it is, what it was ordered), its
// damage, then a marker. The engine holds the rest of the boat's platform.
bool WriteOwnShipSection(SaveStreamInterface& stream)
{
    OwnShip* own = GetOwnShip();
    EntityMirror* e = own ? own->Entity() : nullptr;
    SaveOut o(stream);
    o.U16(e ? 1 : 0);
    if (e) {
        o.I32(e->id);
        if (o.ok)
            e->motion->Save(stream);
        o.I32(own->DamagePercent);
    }
    o.Marker();
    return o.ok;
}

// The restore replaces the model's state; what ties it to its mirror stays.
bool RestoreMirrorMotion(EntityMirror& e, SaveStreamInterface& stream)
{
    const int32_t mirrored = e.motion->mirroredId, serial = e.motion->ownerSerial;
    const double lag = e.motion->commandLag;
    if (!e.motion->Restore(stream))
        return false;
    e.motion->mirroredId = mirrored;
    e.motion->ownerSerial = serial;
    e.motion->commandLag = lag;
    return true;
}

bool ReadOwnShipSection(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    if (!in.Flag())
        return in.ok && in.Marker();
    const int32_t id = in.I32();
    OwnShip* own = GetOwnShip();
    EntityMirror* e = own ? own->Entity() : nullptr;
    if (!in.ok || !e || e->id != id)
        return false;
    if (!RestoreMirrorMotion(*e, stream))
        return false;
    const int32_t damage = in.I32();
    if (!in.Marker() || damage < 0 || damage > 100)
        return false;
    own->DamagePercent = damage;
    own->Update(GameClockTime());
    return true;
}

std::string g_pendingResume;

// A mission section travels as its length and its bytes, so that a reader can check it whole
// before it replaces what the running mission has.
void PutBlob(SaveOut& o, const std::vector<uint8_t>& bytes)
{
    o.U16(1);
    o.I32(static_cast<int32_t>(bytes.size()));
    o.Bytes(bytes.data(), bytes.size());
}

// The bytes of a section that is there; read in steps, so that a length beyond the file fails at
// its end rather than asking for the memory first.
std::optional<std::vector<uint8_t>> GetBlob(SaveIn& in)
{
    if (!in.Flag())
        return std::nullopt;
    const int32_t size = in.Count(static_cast<int32_t>(kMaxSaveFileBytes));
    std::vector<uint8_t> bytes;
    for (size_t done = 0; in.ok && done < static_cast<size_t>(size);) {
        const size_t step = std::min(static_cast<size_t>(size) - done, size_t(1) << 16);
        bytes.resize(done + step);
        in.Bytes(bytes.data() + done, step);
        done += step;
    }
    if (!in.ok)
        return std::nullopt;
    return bytes;
}

// The goals go into a fresh manager with the running one's services: a manager only loads when
// it has no goals, and the running one has those the start made. They are read once aside
// first, so that a section that does not read leaves the mission's goals as they are.
bool ResumeGoals(const std::vector<uint8_t>& bytes)
{
    GoalManager* running = GetGoalManager();
    if (!running)
        return false;
    GoalServices services = running->Services();
    {
        GoalManager trial(services);
        MemorySaveStream stream(bytes.data(), bytes.size());
        if (!trial.Load(stream) || stream.Position() != bytes.size())
            return false;
    }
    DestroyGoalManager();
    GoalManager& goals = CreateGoalManager(std::move(services));
    goals.SetScoreManager(GetScoreManager());
    MemorySaveStream stream(bytes.data(), bytes.size());
    return goals.Load(stream);
}

bool ResumeScore(const std::vector<uint8_t>& bytes)
{
    ScoreManager* score = GetScoreManager();
    MemorySaveStream stream(bytes.data(), bytes.size());
    return score && score->Load(stream);
}

// The contacts the start made go as every contact goes (the map and the stations forget them),
// then the saved ones take their place, checked aside first like the goals.
bool ResumeContacts(const std::vector<uint8_t>& bytes)
{
    ContactManager* contacts = GetContactManager();
    if (!contacts)
        return false;
    {
        ContactManager trial(contacts->World());
        MemorySaveStream stream(bytes.data(), bytes.size());
        if (!trial.Load(stream) || stream.Position() != bytes.size())
            return false;
    }
    while (!contacts->Contacts().empty())
        contacts->DropTrack(*contacts->Contacts().front());
    MemorySaveStream stream(bytes.data(), bytes.size());
    if (!contacts->Load(stream))
        return false;
    // Each contact keeps its saved serial, which the stations and sensors know it by; a mirror
    // the load made under it moves to a serial no object holds (its saved one comes back with
    // the running section).
    for (const auto& track : contacts->Contacts()) {
        if (TacticalObject* holder = FindTacticalObject(track->Serial()); holder != track.get()) {
            if (holder) {
                MoveToFreshSerial(*holder);
                track->ChangeSerial(track->Serial()); // its serial is its own again
            } else {
                MoveToFreshSerial(*track);
            }
        } else if (track->Serial() > TacticalSerialCounter()) {
            SetTacticalSerialCounter(track->Serial());
        }
        track->UpdateSymbol();
    }
    if (!contacts->Contacts().empty() && contacts->World().stationMessage)
        contacts->World().stationMessage(15626);
    return true;
}

// The blocks of the loaded stations, as they stand now.
std::vector<StationBlock> CurrentStationBlocks()
{
    ControllerTable* table = GetControllerTable();
    if (!table || !table->current)
        return {};
    std::vector<StationBlock> blocks = CollectStationBlocks(*table->current);
    for (const StationBlock& b : blocks)
        DebugPrint("Save: station %d wrote %zu bytes\n", b.stationId, b.bytes.size());
    return blocks;
}

// The stations started with the mission, before its save was read: those with a block start
// again on it.
void ResumeStations(std::vector<StationBlock> blocks)
{
    ControllerTable* table = GetControllerTable();
    if (blocks.empty() || !table || !table->current)
        return;
    std::vector<std::pair<int32_t, size_t>> sizes;
    for (const StationBlock& b : blocks)
        sizes.emplace_back(b.stationId, b.bytes.size());
    HoldStationBlocks(std::move(blocks));
    GameContainer* container = GetGameContainer();
    RestartStationsWithHeldBlocks(*table->current, container);
    // A station that does not load again leaves its group's button off.
    if (container)
        container->RefreshStationButtons();
    // How much of its block each station took back (some take back only part of what they write).
    for (const auto& [id, size] : sizes)
        DebugPrint("Resume: station %d read %lld of the %zu bytes of its block\n", id, static_cast<long long>(StationBlockBytesRead(id)), size);
    ForgetStationBlocks();
}

// The earlier layout's stations: a section that does not read leaves the blocks read whole
// before the fault.
void ResumeStations(MemorySaveStream& stream)
{
    std::vector<StationBlock> blocks;
    std::string why;
    if (!ReadStationSection(stream, blocks, &why))
        DebugPrint("Resume: the stations' blocks were refused after %zu of them: %s\n", blocks.size(), why.c_str());
    ResumeStations(std::move(blocks));
}

// The goals, the score and the contacts in place of those the fresh start made; false when one
// did not read (it then stays as the start made it).
bool ApplyMissionSections(const std::optional<std::vector<uint8_t>>& goals, const std::optional<std::vector<uint8_t>>& score,
                          const std::optional<std::vector<uint8_t>>& contacts)
{
    bool whole = true;
    if (goals && !ResumeGoals(*goals)) {
        DebugPrint("Resume: the saved goals were not read\n");
        whole = false;
    }
    if (score && !ResumeScore(*score)) {
        DebugPrint("Resume: the saved score was not read\n");
        whole = false;
    }
    if (contacts && !ResumeContacts(*contacts)) {
        DebugPrint("Resume: the saved contacts were not read\n");
        whole = false;
    }
    const GoalManager* goalManager = GetGoalManager();
    const ContactManager* contactManager = GetContactManager();
    DebugPrint("Resume: goals %zu (%zu fired), contacts %zu\n", goalManager ? goalManager->Goals().size() : size_t(0),
               goalManager ? goalManager->Events().size() : size_t(0), contactManager ? contactManager->Contacts().size() : size_t(0));
    return whole;
}

} // namespace

bool HasSectionLayout(const uint8_t* data, size_t size)
{
    if (!data)
        return false;
    auto markerAt = [&](size_t p) { return p + 2 <= size && (data[p] | data[p + 1] << 8) == kSectionMarker; };
    // Told by what the earlier layout has rather than by what this one has, so that a file of this
    // layout cut or changed early is refused as this layout's, naming its section.
    const bool earlier = !markerAt(kSavedSidesOffset + kSavedSidesBytes) && !markerAt(kSavedProfileOffset + kSavedProfileBytes) &&
                         markerAt(kSavedEngineOffset - 2) && size >= kSavedEngineOffset + 4 &&
                         std::memcmp(data + kSavedEngineOffset, "BMSV", 4) == 0;
    return !earlier;
}

bool CheckSavedGameFile(const std::string& path, std::string* why, size_t* at)
{
    if (at)
        *at = 0;
    std::vector<uint8_t> bytes;
    const std::optional<std::string> resolved = platform::ResolvePath(path);
    if (!resolved || !platform::ReadWholeFile(*resolved, bytes, kMaxSaveFileBytes))
        return Refuse(why, "cannot be read");
    return CheckSavedGame(bytes.data(), bytes.size(), why, at);
}

bool WriteStationSection(SaveStreamInterface& stream, const std::vector<StationBlock>& blocks)
{
    std::vector<const StationBlock*> kept;
    for (const StationBlock& b : blocks)
        if (!b.bytes.empty() && b.bytes.size() <= kMaxStationBlockBytes && b.stationId > 0 && kept.size() < size_t(kMaxSavedStations))
            kept.push_back(&b);
    SaveOut o(stream);
    o.I32(static_cast<int32_t>(kept.size()));
    for (const StationBlock* b : kept) {
        o.I32(b->stationId);
        o.I32(static_cast<int32_t>(b->bytes.size()));
        o.Bytes(b->bytes.data(), b->bytes.size());
        o.Marker();
    }
    o.Marker();
    return o.ok;
}

bool ReadStationSection(MemorySaveStream& stream, std::vector<StationBlock>& out, std::string* why)
{
    out.clear();
    const size_t end = stream.Bytes().size();
    if (stream.Position() >= end)
        return true;
    SaveIn in(stream);
    const int32_t count = in.I32();
    if (!in.ok)
        return Refuse(why, "the count of the stations is cut short");
    if (count < 0 || count > kMaxSavedStations)
        return Refuse(why, "the count of the stations is out of range");
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = in.I32();
        const int32_t length = in.I32();
        if (!in.ok)
            return Refuse(why, "a station's block is cut short");
        if (id <= 0)
            return Refuse(why, "a station's id is out of range");
        if (length < 0 || static_cast<size_t>(length) > kMaxStationBlockBytes)
            return Refuse(why, "a station's block is larger than a block may be");
        if (static_cast<size_t>(length) > end - stream.Position())
            return Refuse(why, "a station's block runs past the end");
        if (std::any_of(out.begin(), out.end(), [id](const StationBlock& b) { return b.stationId == id; }))
            return Refuse(why, "a station has two blocks");
        StationBlock block;
        block.stationId = id;
        block.bytes.resize(static_cast<size_t>(length));
        in.Bytes(block.bytes.data(), block.bytes.size());
        if (!in.Marker())
            return Refuse(why, "a station's block has no marker after it");
        if (!block.bytes.empty())
            out.push_back(std::move(block));
    }
    if (!in.Marker())
        return Refuse(why, "the marker that ends the stations is missing");
    return true;
}

bool WriteMissionSections(SaveStreamInterface& stream)
{
    SaveOut o(stream);
    MemorySaveStream goals, score;
    const GoalManager* goalManager = GetGoalManager();
    const ScoreManager* scoreManager = GetScoreManager();
    if (goalManager && goalManager->Save(goals))
        PutBlob(o, goals.Bytes());
    else
        o.U16(0);
    if (scoreManager && scoreManager->Save(score))
        PutBlob(o, score.Bytes());
    else
        o.U16(0);
    MemorySaveStream contacts;
    const ContactManager* contactManager = GetContactManager();
    if (contactManager && contactManager->Save(contacts))
        PutBlob(o, contacts.Bytes());
    else
        o.U16(0);
    o.Marker();
    return o.ok;
}

bool ReadMissionSections(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    const std::optional<std::vector<uint8_t>> goals = GetBlob(in);
    const std::optional<std::vector<uint8_t>> score = in.ok ? GetBlob(in) : std::nullopt;
    const std::optional<std::vector<uint8_t>> contacts = in.ok ? GetBlob(in) : std::nullopt;
    return in.Marker() && ApplyMissionSections(goals, score, contacts);
}

std::vector<uint8_t> WriteSavedGameHeader(const SavedGameHeader& h)
{
    FixedBlock w(SavedGameHeader::kSize);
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
    if (LeI32At(data) != SavedGameHeader::kType)
        return Refuse(why, "not a saved game's header");
    SavedGameHeader h;
    if (!TextAt(data + 4, 256, h.description) || !TextAt(data + 260, 256, h.title) || !TextAt(data + 516, 256, h.subTitle) ||
        !TextAt(data + 772, 256, h.missionFile))
        return Refuse(why, "a text runs past its field");
    if (!platform::IsBareName(h.missionFile))
        return Refuse(why, "the mission file is not a bare name");
    h.entityId = static_cast<int16_t>(data[1028] | data[1029] << 8);
    h.seed = LeI32At(data + 1032);
    h.value = LeI32At(data + 1036);
    if (data[1040] > 1)
        return Refuse(why, "the campaign flag is neither 0 nor 1");
    h.campaign = data[1040] == 1;
    if (h.campaign) {
        if (!TextAt(data + 1041, 256, h.campaignName) || !TextAt(data + 1297, 256, h.campaignFile))
            return Refuse(why, "a campaign text runs past its field");
        if (!platform::IsBareName(h.campaignFile))
            return Refuse(why, "the campaign file is not a bare name");
        h.campaignMission = LeI32At(data + 1556);
        if (h.campaignMission < 0 || h.campaignMission > 999)
            return Refuse(why, "the campaign mission is out of range");
    }
    out = std::move(h);
    return true;
}

bool ReadSavedGameFile(const std::string& path, SavedGameHeader& out, std::string* why)
{
    // Regular files only: a pipe in the saves folder would hold the listing.
    std::FILE* file = platform::OpenFile(path, "rb");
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

bool ReadSavedGameState(const uint8_t* data, size_t size, SavedGameState& out)
{
    if (!data || size < SavedGameState::kSize)
        return false;
    SavedGameState s;
    s.idCounter = LeI32At(data);
    if (!TextAt(data + 4, 260, s.missionName) || !TextAt(data + 320, 260, s.gridName) || !TextAt(data + 580, 260, s.terrainName))
        return false;
    s.playerId = LeI32At(data + 264);
    s.timeOfDay = LeI32At(data + 268);
    s.gameTime = LeF64At(data + 272);
    s.latitude = LeF64At(data + 280);
    s.longitude = LeF64At(data + 288);
    s.cloudHeight = LeI32At(data + 296);
    s.weather = LeI32At(data + 300);
    s.bottomType = LeI32At(data + 304);
    s.seaState = LeI32At(data + 308);
    s.ssp = LeI32At(data + 312);
    s.month = LeI32At(data + 316);
    if (!std::isfinite(s.gameTime) || s.gameTime < 0 || s.idCounter < 0 || s.idCounter > 0xFFFF)
        return false;
    out = std::move(s);
    return true;
}

bool SavedTimeMatchesWorld(double gameTime, const uint8_t* world, size_t size)
{
    // "BMSV", the version and the tag, then the world's clock as the engine saved it.
    constexpr size_t kClockAt = 10;
    // The engine's pass starts at most a frame of the fastest compression away from the game's clock.
    constexpr double kMaxLag = 60.0;
    if (!world || size < kClockAt + 8 || std::memcmp(world, "BMSV", 4) != 0)
        return false;
    const double worldTime = LeF64At(world + kClockAt);
    return std::isfinite(worldTime) && std::fabs(worldTime - gameTime) <= kMaxLag;
}

std::vector<uint8_t> WriteSavedGameState(const SavedGameState& s)
{
    FixedBlock w(SavedGameState::kSize);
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

void FillCampaignFields(SavedGameHeader& header, int32_t gameMode, const std::string& campaignName,
                        const std::string& campaignFile, int32_t campaignMission)
{
    header.campaign = gameMode == 2 || gameMode == 5;
    header.campaignName = header.campaign ? campaignName : std::string();
    header.campaignFile = header.campaign ? campaignFile : std::string();
    header.campaignMission = header.campaign ? std::clamp(campaignMission, 0, 999) : 0;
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
    if (const PlayerLog* log = GetPlayerLog())
        FillCampaignFields(m.header, gameMode, log->campaignName, log->campaignFile, log->campaignMission);
    g_menuMission = std::move(m);
}

void ForgetMenuMission() { g_menuMission.reset(); }

bool SavingAllowed(int32_t gameMode, bool engineRunning, bool multiplayer, bool ownShipPresent, int32_t ownShipDamage)
{
    return gameMode != 0 && engineRunning && !multiplayer && ownShipPresent && ownShipDamage < 100;
}

bool CanSaveMenuMission()
{
    if (!g_menuMission)
        return false;
    const OwnShip* own = GetOwnShip();
    return SavingAllowed(g_menuMission->gameMode, SimulationRunning(), GetSessionRelay() != nullptr, own && own->Entity(),
                         own ? own->DamagePercent : 100);
}

namespace {

// The run's own state that no owner's section holds: the compression step, the serial counter
// of the map's objects and the stepped clock's sum, as a length and its bytes, then a marker.
constexpr int32_t kRunSectionBytes = 24;

bool WriteRunSection(SaveStreamInterface& stream)
{
    const GameContainer* container = GetGameContainer();
    const TimeManager* tm = GetTimeManager();
    const TimeManager::SteppedSum sum = tm ? tm->CurrentSteppedSum() : TimeManager::SteppedSum{};
    SaveOut o(stream);
    o.I32(kRunSectionBytes);
    o.I32(container ? container->CompressionIndex() : 0);
    o.I32(TacticalSerialCounter());
    o.Le(sum.base);
    o.Le(sum.gameMs);
    o.Marker();
    return o.ok;
}

struct RunSection {
    int32_t compression = 0;
    int32_t serialCounter = 0;
    TimeManager::SteppedSum clock;
};

// The section at the stream's position; false for a length, a value or a marker that does not
// hold. Saves written before it end with the stations.
bool ReadRunSection(SaveStreamInterface& stream, RunSection& out)
{
    SaveIn in(stream);
    const int32_t length = in.I32();
    RunSection r;
    r.compression = in.I32();
    r.serialCounter = in.I32();
    r.clock.base = in.Le<double>();
    r.clock.gameMs = in.Le<int64_t>();
    if (!in.Marker() || length != kRunSectionBytes || r.compression < 0 || r.compression > 4 || r.serialCounter < 0 ||
        r.serialCounter > kMaxTacticalSerial || !std::isfinite(r.clock.base) || r.clock.gameMs < 0)
        return false;
    out = r;
    return true;
}

// Every mirror's motion as its model had it (the engine's announcements on a load make fresh
// models that know nothing of what the mirror was ordered or how it accelerates): a count, per
// mirror its id and its model, then a marker.
constexpr int32_t kMaxSavedMirrors = 65536;

bool WriteMirrorMotions(SaveStreamInterface& stream)
{
    SaveOut o(stream);
    int32_t count = 0;
    for (const auto& [id, e] : EntityTable())
        count += e && e->motion ? 1 : 0;
    o.I32(count);
    for (const auto& [id, e] : EntityTable()) {
        if (!e || !e->motion || !o.ok)
            continue;
        o.I32(id);
        e->motion->Save(stream);
    }
    o.Marker();
    return o.ok;
}

// Read aside first, so that a section that does not read changes no mirror; a mirror the load
// does not have is read past.
// Only reads past them when check.
bool ReadMirrorMotions(MemorySaveStream& stream, bool check = false)
{
    for (const bool apply : {false, true}) {
        if (apply && check)
            break;
        MemorySaveStream aside = stream;
        MemorySaveStream& pass = apply || check ? stream : aside;
        SaveIn in(pass);
        const int32_t count = in.Count(kMaxSavedMirrors);
        for (int32_t i = 0; in.ok && i < count; ++i) {
            const int32_t id = in.I32();
            const auto found = EntityTable().find(id);
            EntityMirror* e = apply && found != EntityTable().end() ? found->second : nullptr;
            EntityMotionModel scratch(nullptr, 0.0);
            if (!in.ok || !(e && e->motion ? RestoreMirrorMotion(*e, pass) : scratch.Restore(pass)))
                return false;
        }
        if (!in.Marker())
            return false;
    }
    return true;
}

// What the run goes on from that no owner's section holds: the mission's random generator, the
// own ship's sensor units as they run, the timed orders and the messages held for the engine's
// next step. A tag first, as saves written before it go on with the replay.
constexpr int32_t kRunningTag = 0x4E4E5552;
constexpr int32_t kMaxSavedUnits = 16 * 256;
constexpr int32_t kMaxHeldMessages = 4096;
// Held messages of these types carry an address of this process: such a save cannot be kept.
constexpr uint8_t kAddressTypes[] = {kMsgDBAddresses, kMsgWorldAddress, kMsgWorldExtra, kMsgIni,
                                     kMsgTimeManager, kMsgGameServices, kMsgSaveRestore};

// A block of one value: a tag, the value, a marker.
bool WriteTaggedValue(SaveStreamInterface& stream, int32_t tag, int32_t value)
{
    SaveOut o(stream);
    o.I32(tag);
    o.I32(value);
    o.Marker();
    return o.ok;
}

// As the other tagged blocks: none there, nothing read; a value outside low..high fails.
bool ReadTaggedValue(MemorySaveStream& stream, int32_t tag, int32_t low, int32_t high, std::optional<int32_t>& out, std::string* why,
                     const char* fault)
{
    out.reset();
    if (!TagAt(stream.Bytes(), stream.Position(), tag))
        return true;
    SaveIn in(stream);
    in.I32();
    const int32_t value = in.I32();
    if (!in.Marker() || value < low || value > high)
        return Refuse(why, fault);
    out = value;
    return true;
}

// The sound manager's ambience timer, which looks the mirrors up on the frame clock: the
// milliseconds it had left (-1: none ran).
constexpr int32_t kAmbienceClockTag = 0x4B4C4341;

bool WriteAmbienceClock(SaveStreamInterface& stream)
{
    const SoundManager* sound = GetSoundManager();
    const TimerEvent* timer = sound ? sound->AmbienceTimer() : nullptr;
    return WriteTaggedValue(stream, kAmbienceClockTag,
                            timer ? static_cast<int32_t>(std::min<uint64_t>(TimerMillisecondsLeft(*timer), INT32_MAX)) : -1);
}

bool ReadAmbienceClock(MemorySaveStream& stream, std::optional<int32_t>& out, std::string* why)
{
    return ReadTaggedValue(stream, kAmbienceClockTag, -1, INT32_MAX, out, why,
                           "the ambience's timer is cut short, out of range or has no marker after it");
}

void ApplyAmbienceClock(int32_t left)
{
    const SoundManager* sound = GetSoundManager();
    if (TimerEvent* timer = sound ? sound->AmbienceTimer() : nullptr; timer && left >= 0)
        RescheduleTimerEvent(timer, platform::Milliseconds() + static_cast<uint64_t>(left));
}

// The own ship's sounding phase: frames since the water under her keel was last taken.
constexpr int32_t kSoundingPhaseTag = 0x4E444E53;

bool WriteSoundingPhase(SaveStreamInterface& stream)
{
    const OwnShip* own = GetOwnShip();
    return WriteTaggedValue(stream, kSoundingPhaseTag, own ? own->SoundingPhase() : 0);
}

bool ReadSoundingPhase(MemorySaveStream& stream, std::optional<int32_t>& out, std::string* why)
{
    return ReadTaggedValue(stream, kSoundingPhaseTag, 0, OwnShip::kSoundingFrames, out, why,
                           "the own ship's sounding phase is cut short, out of range or has no marker after it");
}

// The navigation plot's view, which places the map's symbols: a tag, a flag (1: a plot), then its
// centre and zoom and its own part (where a move goes, the overlay), a marker. The plot first
// opens on the own ship; a loaded game's would stand where the fresh start opened it.
constexpr int32_t kPlotViewTag = 0x57565450;

struct PlotView {
    double centreX = 0, centreY = 0, zoom = 1;
    std::vector<uint8_t> part;
};

bool WritePlotView(SaveStreamInterface& stream)
{
    NavPlot* plot = NavPlot::Current();
    SaveOut o(stream);
    o.I32(kPlotViewTag);
    o.U16(plot ? 1 : 0);
    if (plot) {
        o.F64(plot->CentreX());
        o.F64(plot->CentreY());
        o.F64(plot->Zoom());
        const std::vector<uint8_t> part = plot->SaveViewPart();
        o.Bytes(part.data(), part.size());
    }
    o.Marker();
    return o.ok;
}

bool ReadPlotView(MemorySaveStream& stream, std::optional<PlotView>& out, std::string* why)
{
    out.reset();
    if (!TagAt(stream.Bytes(), stream.Position(), kPlotViewTag))
        return true;
    SaveIn in(stream);
    in.I32();
    PlotView v;
    const bool plot = in.Flag();
    if (plot) {
        v.centreX = in.Finite();
        v.centreY = in.Finite();
        v.zoom = in.Finite();
        v.part.resize(kPlotViewPartBytes);
        in.Bytes(v.part.data(), v.part.size());
    }
    if (!in.Marker() || !(v.zoom > 0))
        return Refuse(why, "the plot's view is cut short, out of range or has no marker after it");
    if (plot)
        out = std::move(v);
    return true;
}

void ApplyPlotView(const PlotView& v)
{
    NavPlot* plot = NavPlot::Current();
    if (!plot)
        return;
    plot->SetViewDirect(v.centreX, v.centreY, v.zoom);
    // A save during a move goes on to where the move went; else only the overlay is the part's.
    if (plot->SaveViewPart() != v.part) {
        const int32_t overlay = static_cast<int32_t>(LeI32At(v.part.data() + 24));
        if (std::memcmp(plot->SaveViewPart().data(), v.part.data(), 24) != 0)
            plot->LoadViewPart(v.part);
        else if (plot->GetOverlayMode() != overlay)
            plot->SetOverlayMode(overlay);
    }
}

// The music: a tag, a flag (1: a track plays), then its file (a length and the name), the loop
// flag, the bytes played, the stream's next turn, the part of a frame past the bytes played and
// the next track's timer (-1: none); then the
// picker's generator and last pick, the sound clock's phase, a marker. Its track ends, and the next one's timer takes its
// turn among the frame's timers, as in the run it continues.
constexpr int32_t kMusicTag = 0x4353554D;

} // namespace

bool WriteMusicBlock(SaveStreamInterface& stream, const SavedMusic& m)
{
    SaveOut o(stream);
    o.I32(kMusicTag);
    o.U16(m.file.empty() ? 0 : 1);
    if (!m.file.empty()) {
        if (m.file.size() > kMaxMusicFileName || m.played > INT32_MAX)
            return false;
        o.U16(static_cast<uint16_t>(m.file.size()));
        o.Bytes(m.file.data(), m.file.size());
        o.U16(m.loops ? 1 : 0);
        o.I32(static_cast<int32_t>(m.played));
        o.I32(m.turnMs);
        o.I32(static_cast<int32_t>(m.fraction));
        o.I32(m.timerMs);
    }
    o.I32(static_cast<int32_t>(m.random));
    o.I32(m.lastPick);
    o.I32(m.clockPhase);
    o.Marker();
    return o.ok;
}

bool ReadMusicBlock(MemorySaveStream& stream, std::optional<SavedMusic>& out, std::string* why,
                    const std::function<int64_t(const std::string&)>& fileBytes)
{
    out.reset();
    if (!TagAt(stream.Bytes(), stream.Position(), kMusicTag))
        return true;
    SaveIn in(stream);
    in.I32();
    SavedMusic m;
    if (in.Flag()) {
        const uint16_t length = in.U16();
        if (!in.ok || length == 0 || length > kMaxMusicFileName)
            return Refuse(why, "the music's file name is cut short, empty or too long");
        m.file.resize(length);
        in.Bytes(m.file.data(), length);
        if (in.ok && !IsMusicName(m.file))
            return Refuse(why, "the music's file name leaves the music folder");
        m.loops = in.Flag();
        const int32_t played = in.I32();
        m.played = static_cast<uint64_t>(std::max(played, 0));
        m.turnMs = in.I32();
        m.fraction = static_cast<uint32_t>(in.I32());
        m.timerMs = in.I32();
        if (in.ok && (played < 0 || m.turnMs < -1 || m.timerMs < -1))
            return Refuse(why, "the music's place or timers are out of range");
    }
    m.random = static_cast<uint32_t>(in.I32());
    m.lastPick = in.I32();
    m.clockPhase = in.I32();
    if (!in.Marker() || m.lastPick < -1 || m.clockPhase < -1 || m.clockPhase > 999)
        return Refuse(why, "the music is cut short, out of range or has no marker after it");
    // A file that no longer opens plays nothing; one too short for the place cannot go on from it.
    const int64_t bytes = m.file.empty() ? -1 : fileBytes(m.file);
    if (bytes >= 0 && m.played > static_cast<uint64_t>(bytes))
        return Refuse(why, "the music's place is past the end of its file");
    out = std::move(m);
    return true;
}

namespace {

// The timed orders have a section of their own (the earlier layout had them after the units).
bool WriteRunningSection(SaveStreamInterface& stream)
{
    SaveOut o(stream);
    o.I32(kRunningTag);
    OwnShip* own = GetOwnShip();
    RandomGenerator* random = own ? own->Generator() : nullptr;
    o.U16(random ? 1 : 0);
    if (random) {
        uint8_t state[RandomGenerator::kStateBytes];
        random->SaveState(state);
        o.Bytes(state, sizeof state);
    }
    o.I32(own ? static_cast<int32_t>(own->Sensors().size()) : 0);
    if (own)
        for (const auto& u : own->Sensors()) {
            MemorySaveStream unit;
            if (!u->SaveRunning(unit))
                return false;
            o.I32(u->EntityId());
            o.I16(u->MountIndex);
            PutBlob(o, unit.Bytes());
        }
    o.Marker();
    if (!o.ok)
        return false;
    const std::vector<std::vector<uint8_t>> held = HeldEngineMessages();
    o.I32(static_cast<int32_t>(held.size()));
    o.I32(CurrentOrderNumber());
    for (const auto& m : held) {
        if (m.size() < sizeof(EngineMsgHeader) ||
            std::find(std::begin(kAddressTypes), std::end(kAddressTypes), m[2]) != std::end(kAddressTypes))
            return false;
        PutBlob(o, m);
    }
    o.Marker();
    return o.ok && WriteStationClock(stream, CurrentStationClock()) && WriteMapSerials(stream, CurrentMapSerials()) &&
           WriteDisplayPhases(stream, CurrentDisplayPhases()) && WriteAmbienceClock(stream) && WritePlotView(stream) &&
           WriteMusicBlock(stream, GetSoundManager() ? GetSoundManager()->SaveMusic() : SavedMusic{}) && WriteSoundingPhase(stream);
}

struct RunningSection {
    bool hasRandom = false;
    uint8_t random[RandomGenerator::kStateBytes] = {};
    std::vector<OwnShip::RunningSensor> units;
    std::vector<TimedOrderRecord> orders;
    std::vector<std::vector<uint8_t>> held;
    int32_t orderNumber = 0;
    std::optional<SavedStationClock> stationClock;
    std::optional<SavedMapSerials> serials;
    std::optional<SavedDisplayPhases> phases;
    std::optional<int32_t> ambienceLeft;
    std::optional<PlotView> plotView;
    std::optional<SavedMusic> music;
    std::optional<int32_t> soundingPhase;
};

// The section read and checked whole; nothing of the mission changes. A stream that does not
// start with the tag is left where it was (a save written before the section).
// withOrders: the earlier layout's, with the timed orders after the units.
bool ReadRunningSection(MemorySaveStream& stream, std::optional<RunningSection>& out, std::string* why, bool withOrders = true)
{
    out.reset();
    {
        MemorySaveStream peek = stream;
        SaveIn tag(peek);
        if (tag.I32() != kRunningTag || !tag.ok)
            return true;
    }
    SaveIn in(stream);
    in.I32();
    RunningSection r;
    r.hasRandom = in.Flag();
    if (r.hasRandom) {
        in.Bytes(r.random, sizeof r.random);
        RandomGenerator check;
        if (in.ok && !check.RestoreState(r.random))
            return Refuse(why, "the random generator's state is not one a generator reaches");
    }
    const int32_t units = in.Count(kMaxSavedUnits);
    for (int32_t i = 0; i < units && in.ok; ++i) {
        OwnShip::RunningSensor u;
        u.platform = in.I32();
        u.mount = in.I16();
        std::optional<std::vector<uint8_t>> bytes = GetBlob(in);
        if (!bytes)
            return Refuse(why, "a sensor unit's state is cut short");
        // Read once on a unit of no platform, so that a damaged one fails before any is taken.
        SensorUnit scratch(nullptr, u.mount, true);
        MemorySaveStream unit(bytes->data(), bytes->size());
        if (!scratch.RestoreRunning(unit, false) || unit.Position() != bytes->size())
            return Refuse(why, "a sensor unit's state does not read");
        u.bytes = std::move(*bytes);
        r.units.push_back(std::move(u));
    }
    if (!in.Marker())
        return Refuse(why, "the sensor units are cut short or have no marker after them");
    if (withOrders && !ReadTimedOrders(stream, r.orders, why))
        return false;
    const int32_t held = in.Count(kMaxHeldMessages);
    r.orderNumber = in.I32();
    for (int32_t i = 0; i < held && in.ok; ++i) {
        std::optional<std::vector<uint8_t>> m = GetBlob(in);
        if (!m || m->size() < sizeof(EngineMsgHeader) || m->size() > 65536)
            return Refuse(why, "a held message is cut short or of no slot's size");
        r.held.push_back(std::move(*m));
    }
    if (!in.Marker() || r.orderNumber < 0)
        return Refuse(why, "the held messages are cut short or have no marker after them");
    if (!ReadStationClock(stream, r.stationClock, why) || !ReadMapSerials(stream, r.serials, why) ||
        !ReadDisplayPhases(stream, r.phases, why) || !ReadAmbienceClock(stream, r.ambienceLeft, why) ||
        !ReadPlotView(stream, r.plotView, why) ||
        !ReadMusicBlock(stream, r.music, why, [](const std::string& name) {
            return StreamFileBytes(MusicFileUnder(GetInstallFolders().music, name).c_str());
        }) ||
        !ReadSoundingPhase(stream, r.soundingPhase, why))
        return false;
    out = std::move(r);
    return true;
}

// The section in place of what the fresh start made: units found by platform and mount (one
// the load does not have is left out), then the tree, the generator and the held messages.
void ApplyRunningSection(const RunningSection& r)
{
    OwnShip* own = GetOwnShip();
    if (own)
        if (const int32_t left = own->RestoreRunningSensors(r.units))
            DebugPrint("Resume: %d sensor units were not taken\n", left);
    if (RandomGenerator* random = own ? own->Generator() : nullptr; random && r.hasRandom)
        random->RestoreState(r.random);
    if (const int32_t left = ApplyTimedOrders(r.orders))
        DebugPrint("Resume: %d timed orders had no owner in the loaded mission\n", left);
    if (!ReplaceHeldEngineMessages(r.held, r.orderNumber))
        DebugPrint("Resume: the held messages were not taken\n");
    if (const int32_t left = r.stationClock ? ApplyStationClock(*r.stationClock) : 0)
        DebugPrint("Resume: %d station timers were not running\n", left);
    if (const int32_t left = r.serials ? ApplyMapSerials(*r.serials) : 0)
        DebugPrint("Resume: %d mirrors of the save are not in the game\n", left);
    if (r.phases)
        ApplyDisplayPhases(*r.phases);
    if (r.ambienceLeft)
        ApplyAmbienceClock(*r.ambienceLeft);
    if (r.plotView)
        ApplyPlotView(*r.plotView);
    if (SoundManager* sound = GetSoundManager(); sound && r.music)
        sound->RestoreMusic(*r.music);
    if (own && r.soundingPhase)
        own->SetSoundingPhase(*r.soundingPhase);
}

// The replay the mission recorded so far (its length and bytes; 0 without one), then a marker.
bool WriteReplaySection(SaveStreamInterface& stream)
{
    replay::Recorder* recorder = replay::GetRecorder();
    SaveOut o(stream);
    if (recorder)
        o.ok = recorder->WriteState(stream);
    else
        o.I32(0);
    o.Marker();
    return o.ok;
}

// In place of what the fresh start recorded: a loaded game's replay.dat is the saved run's from
// its start. Without a recorder the section is read and checked only.
bool ReadReplaySection(SaveStreamInterface& stream, std::string* why);

// The engine's world from its first byte: "BMSV", then its body, then the byte count of all that
// (8 bytes) and its CRC-32. The game does not read the body; it finds the world's end as the first
// place whose count and check value both hold. 0 when none does.
size_t EngineWorldLength(const uint8_t* world, size_t size)
{
    constexpr size_t kHead = 10;
    if (size < kHead + 12 || std::memcmp(world, "BMSV", 4) != 0)
        return 0;
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = ~0u;
    for (size_t p = 0; p + 12 <= size; ++p) {
        if (p >= kHead) {
            uint64_t count = 0;
            for (int i = 0; i < 8; ++i)
                count |= static_cast<uint64_t>(world[p + i]) << (8 * i);
            if (count == p && static_cast<uint32_t>(LeI32At(world + p + 8)) == ~crc)
                return p + 12;
        }
        crc = table[(crc ^ world[p]) & 0xFF] ^ (crc >> 8);
    }
    return 0;
}

// The own ship's section read aside: its flag, id, motion, damage and marker.
bool CheckOwnShipSection(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    if (!in.Flag())
        return in.ok && in.Marker();
    in.I32();
    EntityMotionModel scratch(nullptr, 0.0);
    if (!in.ok || !scratch.Restore(stream))
        return false;
    const int32_t damage = in.I32();
    return in.Marker() && damage >= 0 && damage <= 100;
}

// The goals, the score and the contacts, each read into an owner of its own.
bool CheckMissionSections(SaveStreamInterface& stream, std::string* why)
{
    SaveIn in(stream);
    const std::optional<std::vector<uint8_t>> goals = GetBlob(in);
    const std::optional<std::vector<uint8_t>> score = in.ok ? GetBlob(in) : std::nullopt;
    const std::optional<std::vector<uint8_t>> contacts = in.ok ? GetBlob(in) : std::nullopt;
    if (!in.Marker())
        return Refuse(why, "the mission's sections are cut short or have no marker after them");
    if (goals) {
        GoalManager trial{GoalServices{}};
        MemorySaveStream s(goals->data(), goals->size());
        if (!trial.Load(s) || s.Position() != goals->size())
            return Refuse(why, "the goals do not read");
    }
    if (score) {
        ScoreManager trial;
        MemorySaveStream s(score->data(), score->size());
        if (!trial.Load(s) || s.Position() != score->size())
            return Refuse(why, "the score does not read");
    }
    if (contacts) {
        TacticalObjectsAside aside;
        ContactManager trial;
        MemorySaveStream s(contacts->data(), contacts->size());
        if (!trial.Load(s) || s.Position() != contacts->size())
            return Refuse(why, "the contacts do not read");
    }
    return true;
}

bool ReadReplaySection(SaveStreamInterface& stream, std::string* why)
{
    replay::Recorder scratch;
    replay::Recorder* recorder = replay::GetRecorder();
    if (!(recorder ? recorder : &scratch)->ReadState(stream, why))
        return false;
    SaveIn in(stream);
    return in.Marker() || Refuse(why, "the replay's section has no marker after it");
}

// A stream that counts what goes through it.
class CountedStream final : public SaveStreamInterface {
public:
    explicit CountedStream(SaveStreamInterface& inner) : m_inner(inner) {}
    int32_t Read(void* buffer, uint32_t bytes) override { return m_inner.Read(buffer, bytes); }
    int32_t Write(const void* buffer, uint32_t bytes) override
    {
        const int32_t ok = m_inner.Write(buffer, bytes);
        written += ok == 1 ? bytes : 0;
        return ok;
    }
    size_t written = 0;

private:
    SaveStreamInterface& m_inner;
};

uint64_t Fnv1a64(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (const uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}


// The sections' layout. Each section is its owner's, closed by a marker; the game's own state
// that no owner's section holds follows the replay's.
static_assert(kSavedProfileBytes == SoundSpeedProfile::kSaveBytes, "the profile's block has its fixed size");

// A save's places its debug lines name (a reader compares saves section by section).
using SectionPoint = std::function<void(const char* section)>;

// An owner that may be missing writes what an empty one would, so that a reader always finds a
// section there.
template <typename Owner, typename Make>
bool SaveOwnerOrEmpty(const Owner* owner, SaveStreamInterface& out, Make make)
{
    if (owner)
        return owner->Save(out);
    TacticalObjectsAside aside;
    auto empty = make();
    return empty->Save(out);
}

bool WriteSavedSections(SaveStreamInterface& out, SaveStreamInterface& engine, const SectionPoint& at = {})
{
    SavedGameState state = g_menuMission->state;
    state.idCounter = GetUniqueIdCounter();
    state.gameTime = GameClockTime();
    const std::vector<uint8_t> block = WriteSavedGameState(state);
    auto point = [&](const char* section) {
        if (at)
            at(section);
    };
    SaveOut o(out);
    auto close = [&](bool written) {
        o.ok = o.ok && written;
        o.Marker();
        return o.ok;
    };
    o.Marker();
    point("sides");
    close(MirrorSides().Save(out));
    point("profile");
    close(GetSoundSpeedProfile().Save(out, 0, state.idCounter));
    point("state");
    o.F64(GetLastGoalCheckTime());
    o.Bytes(block.data(), block.size());
    o.Marker();
    point("masts");
    const MastManager* masts = GetMastManager();
    close(!masts || masts->Save(out));
    point("goals");
    close(SaveOwnerOrEmpty(GetGoalManager(), out, [] { return std::make_unique<GoalManager>(GoalServices{}); }));
    point("score");
    close(SaveOwnerOrEmpty(GetScoreManager(), out, [] { return std::make_unique<ScoreManager>(); }));
    point("engine");
    if (!o.ok || !WriteEngineWorld(engine))
        return false;
    o.Marker();
    o.Marker();
    point("entities");
    close(SaveAllEntities(out));
    point("contacts");
    close(SaveOwnerOrEmpty(GetContactManager(), out, [] { return std::make_unique<ContactManager>(); }));
    point("ownship");
    if (!o.ok || !WriteOwnShipSection(out))
        return false;
    point("orders");
    if (!WriteTimedOrders(out, true))
        return false;
    point("container");
    const GameContainer* container = GetGameContainer();
    const std::vector<uint8_t> messages = container ? container->Save() : std::vector<uint8_t>();
    o.I32(static_cast<int32_t>(messages.size()));
    o.Bytes(messages.data(), messages.size());
    o.Marker();
    point("stations");
    if (!o.ok || !WriteStationSection(out, CurrentStationBlocks()))
        return false;
    point("marks");
    // Marks the chart placed cannot be saved once the chart is gone (no grid): the save keeps
    // the rest rather than failing.
    MemorySaveStream marks;
    const MapObjectList* objects = GetMapObjectList();
    if (!objects || !objects->Save(marks)) {
        if (objects)
            DebugPrint("Save: the map's marks need the navigation chart; none saved\n");
        marks = MemorySaveStream();
        TacticalObjectsAside aside;
        MapObjectList none;
        none.Save(marks);
    }
    o.Bytes(marks.Bytes().data(), marks.Bytes().size());
    o.Marker();
    point("chart");
    const NavChartFrame* chart = GetNavChartFrame();
    // A loaded game's chart section that waits for the chart is written as it was read.
    close(chart ? chart->Save(out, true) : WriteNavChartSectionWithoutChart(out));
    point("replay");
    if (!o.ok || !WriteReplaySection(out))
        return false;
    point("ours");
    return WriteRunSection(out) && WriteMirrorMotions(out) && WriteRunningSection(out);
}

// A section's place in the file (its closing marker not counted).
struct Span {
    size_t at = 0, size = 0;
};

// A save of the sections' layout as read and checked aside.
struct SectionFile {
    SavedGameState state;
    double goalClock = 0;
    SideRelationTable sides;
    Span masts, goals, score, engine, entities, contacts, ownShip, marks, chart, replay, mirrors;
    std::vector<TimedOrderRecord> orders;
    std::vector<uint8_t> container;
    std::vector<StationBlock> stations;
    RunSection run;
    std::optional<RunningSection> running;
};

// Reads section after section, each through its owner's reader on a stream of its own from where
// the last ended; a refusal names the section and the byte where the reading stood.
class SectionReader {
public:
    SectionReader(const uint8_t* data, size_t size, std::string* why, size_t* at) : m_data(data), m_size(size), m_why(why), m_at(at) {}

    size_t Position() const { return m_pos; }
    void Seek(size_t pos) { m_pos = pos; }
    bool AtEnd() const { return m_pos >= m_size; }
    bool Fail(size_t where, const std::string& reason)
    {
        if (m_at)
            *m_at = std::min(where, m_size);
        if (m_why)
            *m_why = reason;
        return false;
    }
    bool Marker(const char* after)
    {
        if (m_pos + 2 > m_size || (m_data[m_pos] | m_data[m_pos + 1] << 8) != kSectionMarker)
            return Fail(m_pos, std::string("the marker after ") + after + " is cut short or changed");
        m_pos += 2;
        return true;
    }
    bool MarkerHere() const { return m_pos + 2 <= m_size && (m_data[m_pos] | m_data[m_pos + 1] << 8) == kSectionMarker; }
    // read(stream, reason) over the bytes from here on; closed: the owner's reader takes the
    // marker itself.
    template <typename Read>
    bool Section(const char* name, Read read, Span* span = nullptr, bool closed = false)
    {
        MemorySaveStream stream(m_data + m_pos, m_size - m_pos);
        std::string reason;
        const bool whole = read(stream, reason);
        const size_t start = m_pos;
        m_pos += stream.Position();
        if (!whole)
            return Fail(m_pos, std::string(name) + (reason.empty() ? " cannot be read" : " cannot be read: " + reason));
        if (span)
            *span = {start, stream.Position()};
        return closed || Marker(name);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    std::string* m_why;
    size_t* m_at;
    size_t m_pos = SavedGameHeader::kSize;
};

bool ReadSavedSections(const uint8_t* data, size_t size, SectionFile& f, std::string* why, size_t* at)
{
    SectionReader r(data, size, why, at);
    if (!r.Marker("the header"))
        return false;
    if (!r.Section("the side relations", [&](SaveStreamInterface& s, std::string&) { return f.sides.Restore(s); }))
        return false;
    if (!r.Section("the sound speed profile", [](SaveStreamInterface& s, std::string&) {
            SoundSpeedProfile profile;
            return profile.Load(s);
        }))
        return false;
    const bool state = r.Section("the game state block", [&](MemorySaveStream& s, std::string& reason) {
        SaveIn in(s);
        f.goalClock = in.Finite();
        uint8_t block[SavedGameState::kSize];
        in.Bytes(block, sizeof block);
        if (!in.ok)
            return false;
        if (!ReadSavedGameState(block, sizeof block, f.state))
            return Refuse(&reason, "a field is out of range");
        return f.goalClock >= 0 && f.goalClock <= f.state.gameTime ? true : Refuse(&reason, "the goal clock is not at or before the game time");
    });
    if (!state)
        return false;
    // No mast manager: nothing but the marker.
    if (!r.MarkerHere() && !r.Section("the masts", [](SaveStreamInterface& s, std::string&) {
            MastManager masts{MastWorld{}};
            masts.loading = true;
            return masts.Load(s);
        }, &f.masts))
        return false;
    if (r.MarkerHere() && !r.Marker("the masts"))
        return false;
    if (!r.Section("the goals", [](SaveStreamInterface& s, std::string&) {
            GoalManager trial{GoalServices{}};
            return trial.Load(s);
        }, &f.goals))
        return false;
    if (!r.Section("the score", [](SaveStreamInterface& s, std::string&) {
            ScoreManager trial;
            return trial.Load(s);
        }, &f.score))
        return false;
    const size_t world = r.Position();
    if (!SavedTimeMatchesWorld(f.state.gameTime, data + world, size - world))
        return r.Fail(world, "the game time does not agree with the engine world's clock");
    f.engine = {world, EngineWorldLength(data + world, size - world)};
    if (f.engine.size == 0)
        return r.Fail(world, "the engine's world has no trailer that holds");
    r.Seek(world + f.engine.size);
    if (!r.Marker("the engine's world") || !r.Marker("the engine's world"))
        return false;
    if (!r.Section("the entities", [&](SaveStreamInterface& s, std::string&) { return ReadEntitiesAside(s, {}); }, &f.entities))
        return false;
    if (!r.Section("the contacts", [](SaveStreamInterface& s, std::string&) {
            TacticalObjectsAside aside;
            ContactManager trial;
            return trial.Load(s);
        }, &f.contacts))
        return false;
    if (!r.Section("the own ship's section", [](SaveStreamInterface& s, std::string&) { return CheckOwnShipSection(s); }, &f.ownShip, true))
        return false;
    if (!r.Section("the timed orders", [&](SaveStreamInterface& s, std::string& reason) { return ReadTimedOrders(s, f.orders, &reason, true); },
                   nullptr, true))
        return false;
    if (!r.Section("the message lines", [&](SaveStreamInterface& s, std::string& reason) {
            SaveIn in(s);
            const int32_t length = in.Count(static_cast<int32_t>(kMaxSaveFileBytes));
            if (!in.ok)
                return false;
            if (static_cast<size_t>(length) > size - r.Position())
                return Refuse(&reason, "its length runs past the file");
            f.container.resize(static_cast<size_t>(length));
            ContainerSection lines;
            return in.Bytes(f.container.data(), f.container.size()) && (length == 0 || ReadContainerSection(f.container.data(), f.container.size(), lines));
        }))
        return false;
    // The earlier reader takes a stream at its end for no stations: here the section must be there.
    if (r.AtEnd())
        return r.Fail(r.Position(), "the stations' blocks are cut short");
    if (!r.Section("the stations' blocks", [&](MemorySaveStream& s, std::string& reason) { return ReadStationSection(s, f.stations, &reason); },
                   nullptr, true))
        return false;
    if (!r.Section("the map's marks", [](SaveStreamInterface& s, std::string&) {
            TacticalObjectsAside aside;
            MapObjectList trial;
            // Any finite cell is a place: the chart's own grid decides on the load.
            trial.markGrid.toCell = [](double x, double y, double* column, double* row) {
                *column = x;
                *row = y;
                return true;
            };
            trial.markGrid.toMetres = [](double column, double row, double* x, double* y) {
                *x = column;
                *y = row;
                return true;
            };
            return trial.Load(s);
        }, &f.marks))
        return false;
    if (!r.Section("the chart's layout", [](MemorySaveStream& s, std::string&) {
            NavChartSection section;
            return ReadNavChartSection(s, section);
        }, &f.chart))
        return false;
    if (!r.Section("the replay's section", [](MemorySaveStream& s, std::string& reason) {
            replay::Recorder scratch;
            if (!scratch.ReadState(s, &reason))
                return false;
            // A length that took bytes of the next section finds no marker after it.
            const std::vector<uint8_t>& b = s.Bytes();
            const size_t p = s.Position();
            return (p + 2 <= b.size() && (b[p] | b[p + 1] << 8) == kSectionMarker) || Refuse(&reason, "the replay runs past its section");
        }, &f.replay))
        return false;
    if (!r.Section("the run's section", [&](SaveStreamInterface& s, std::string&) { return ReadRunSection(s, f.run); }, nullptr, true))
        return false;
    if (!r.Section("the mirrors' motions", [](MemorySaveStream& s, std::string&) { return ReadMirrorMotions(s, true); }, &f.mirrors, true))
        return false;
    if (!r.Section("the running state", [&](MemorySaveStream& s, std::string& reason) {
            return ReadRunningSection(s, f.running, &reason, false) && (f.running || Refuse(&reason, "its tag is missing"));
        }, nullptr, true))
        return false;
    if (!r.AtEnd())
        return r.Fail(r.Position(), "bytes follow the last section");
    if (at)
        *at = size;
    return true;
}

// The running mission takes the checked sections, owner by owner, after the engine took its
// world. The fault of the first section that would not go in; null when all did.
const char* ApplySavedSections(const uint8_t* data, const SectionFile& f)
{
    auto bytes = [&](const Span& s) { return std::vector<uint8_t>(data + s.at, data + s.at + s.size); };
    auto stream = [&](const Span& s) { return MemorySaveStream(data + s.at, s.size); };
    SetLastGoalCheckTime(f.goalClock);
    MirrorSides() = f.sides;
    int32_t made = 0, dropped = 0;
    if (!RestoreAllEntities(data + f.entities.at, f.entities.size, &made, &dropped))
        return "the entities' section does not fit the mission";
    DebugPrint("Resume: %d mirrors made, %d the fresh start made gone\n", made, dropped);
    // A save of a mission without masts has nothing but the marker: the start's stay as they are.
    if (MastManager* masts = GetMastManager(); masts && f.masts.size > 0 && !masts->Restore(data + f.masts.at, f.masts.size))
        return "the masts' section does not fit the mission";
    MemorySaveStream own = stream(f.ownShip);
    if (!ReadOwnShipSection(own))
        return "the own ship's section does not read";
    if (!ApplyMissionSections(bytes(f.goals), bytes(f.score), bytes(f.contacts)))
        return "the mission's sections do not read";
    if (GameContainer* container = GetGameContainer(); container && !f.container.empty() && !container->Load(f.container.data(), f.container.size()))
        DebugPrint("Resume: the message lines were not taken\n");
    ResumeStations(f.stations);
    if (MapObjectList* objects = GetMapObjectList()) {
        MemorySaveStream marks = stream(f.marks);
        if (!objects->Load(marks))
            DebugPrint("Resume: the map's marks were not taken (no chart)\n");
    }
    // A chart made later (as the saved run's was, or when the player opens it) takes the section.
    MemorySaveStream chartBytes = stream(f.chart);
    if (NavChartSection chart; ReadNavChartSection(chartBytes, chart)) {
        if (NavChartFrame* frame = GetNavChartFrame())
            frame->Apply(chart);
        else
            HoldNavChartSection(std::move(chart));
    }
    MemorySaveStream mirrors = stream(f.mirrors);
    if (!ReadMirrorMotions(mirrors))
        return "the mirrors' motions do not read";
    if (replay::Recorder* recorder = replay::GetRecorder()) {
        MemorySaveStream replayBytes = stream(f.replay);
        if (!recorder->ReadState(replayBytes))
            return "the replay's section does not read";
    }
    return nullptr;
}

} // namespace

bool CheckSavedGame(const uint8_t* data, size_t size, std::string* why, size_t* at)
{
    if (at)
        *at = 0;
    SavedGameHeader header;
    SavedGameState state;
    if (!ReadSavedGameHeader(data, size, header, why))
        return false;
    if (at)
        *at = SavedGameHeader::kSize;
    if (HasSectionLayout(data, size)) {
        SectionFile file;
        return ReadSavedSections(data, size, file, why, at);
    }
    // The earlier layout: the state block right after the header's marker.
    auto markerAt = [&](size_t p) { return (data[p] | data[p + 1] << 8) == kSectionMarker; };
    if (size < kSavedEngineOffset || !markerAt(SavedGameHeader::kSize) ||
        !ReadSavedGameState(data + kSavedStateOffset, size - kSavedStateOffset, state) || !markerAt(kSavedEngineOffset - 2))
        return Refuse(why, "the game state block is cut short, out of range or without its markers");
    if (at)
        *at = kSavedEngineOffset;
    if (!SavedTimeMatchesWorld(state.gameTime, data + kSavedEngineOffset, size - kSavedEngineOffset))
        return Refuse(why, "the game time does not agree with the engine world's clock");
    const size_t world = EngineWorldLength(data + kSavedEngineOffset, size - kSavedEngineOffset);
    if (world == 0)
        return Refuse(why, "the engine's world has no trailer that holds");
    MemorySaveStream stream(data + kSavedEngineOffset + world, size - kSavedEngineOffset - world);
    const size_t base = kSavedEngineOffset + world;
    auto fail = [&](const char* reason) {
        if (at)
            *at = base + stream.Position();
        return Refuse(why, reason);
    };
    auto more = [&] { return stream.Position() < stream.Bytes().size(); };
    SaveIn in(stream);
    if (!in.Marker() || !in.Marker())
        return fail("the markers after the engine's world are missing");
    if (!CheckOwnShipSection(stream))
        return fail("the own ship's section does not read");
    // Saves of earlier layouts end after any of the sections that follow.
    std::string reason;
    if (more() && !CheckMissionSections(stream, &reason))
        return fail(reason.c_str());
    std::vector<StationBlock> blocks;
    if (more() && !ReadStationSection(stream, blocks, &reason))
        return fail(reason.c_str());
    RunSection run;
    if (more() && !ReadRunSection(stream, run))
        return fail("the run's section does not read");
    if (more() && !ReadMirrorMotions(stream, true))
        return fail("the mirrors' motions do not read");
    std::optional<RunningSection> running;
    if (more() && !ReadRunningSection(stream, running, &reason))
        return fail(("the running state does not read: " + reason).c_str());
    if (more()) {
        replay::Recorder scratch;
        if (!scratch.ReadState(stream, &reason))
            return fail(("the replay's section does not read: " + reason).c_str());
        if (!in.Marker())
            return fail("the replay's section has no marker after it");
    }
    if (more())
        return fail("bytes follow the last section");
    if (at)
        *at = size;
    return true;
}

bool SaveRunningMission(const std::string& path, const std::string& description, std::string* why)
{
    if (!CanSaveMenuMission())
        return Refuse(why, "the running mission cannot be saved");
    platform::SafeFileWriter writer;
    std::string error;
    if (!writer.Open(path, &error)) {
        if (why)
            *why = error;
        return false;
    }
    SavedGameHeader headerFields = g_menuMission->header;
    headerFields.description = description;
    const std::vector<uint8_t> header = WriteSavedGameHeader(headerFields);
    StagedSaveStream staged(writer);
    CountedStream stream(staged);
    // Where each section starts, for a reader comparing saves section by section.
    const bool written = writer.Write(header.data(), header.size()) &&
                         WriteSavedSections(stream, stream, [&](const char* section) {
                             DebugPrint("Save: section %s from byte %zu\n", section, header.size() + stream.written);
                         });
    // Finish names the write that failed (a full disk); a section that failed has no reason of
    // the disk's.
    if (!written && writer.Finish(&error))
        error = "the mission's state could not be gathered";
    if (!written || !writer.Commit(&error)) {
        writer.Discard();
        if (why)
            *why = error.empty() ? "not written" : error;
        return false;
    }
    return true;
}

bool HashRunningMission(uint64_t& engine, uint64_t& game)
{
    if (!g_menuMission || !SimulationRunning())
        return false;
    MemorySaveStream engineBytes, gameBytes;
    if (!WriteSavedSections(gameBytes, engineBytes))
        return false;
    engine = Fnv1a64(engineBytes.Bytes());
    game = Fnv1a64(gameBytes.Bytes());
    return true;
}

std::string SaveMenuMission(const std::string& name, const std::string& description)
{
    if (!CanSaveMenuMission() || !platform::IsBareName(name))
        return {};
    const std::string path = platform::JoinPath(ScenarioListFolder(), name);
    std::string error;
    if (!SaveRunningMission(platform::ResolvePathForWrite(path), description, &error)) {
        ShowWriteFailure(1712, path, error);
        return {};
    }
    DebugPrint("Saved the mission as %s at %.1f s\n", name.c_str(), GameClockTime());
    g_menuMission->lastSave = name;
    return path;
}

bool SaveMenuMissionThroughDialog(bool leaving)
{
    if (!CanSaveMenuMission())
        return false;
    const std::string folder = ScenarioListFolder();
    const char* extension = SavedGameExtension(g_menuMission->gameMode);
    const std::string offered = g_menuMission->lastSave.empty() ? NextSavedGameName(folder, extension) : g_menuMission->lastSave;
    std::string name, description;
    {
        SaveGameDialog dialog(GetScreen(kScreenGameContainer), folder, extension, offered, leaving);
        if (dialog.DoModal() != kDialogOK)
            return false;
        name = dialog.fileName;
        description = dialog.description;
    }
    return !SaveMenuMission(name, description).empty();
}

void SetPendingResume(const std::string& path) { g_pendingResume = path; }
bool ResumeIsPending() { return !g_pendingResume.empty(); }

bool ResumePendingSave()
{
    const std::string path = std::move(g_pendingResume);
    g_pendingResume.clear();
    if (path.empty())
        return false;
    std::string why;
    size_t at = 0;
    if (!ResumeSavedGame(path, &why, &at)) {
        DebugPrint("Resume: %s: %s at byte %zu\n", path.c_str(), why.c_str(), at);
        return false;
    }
    return true;
}

namespace {

// The compression, the serial counter and the stepped clock's sum as saved.
void ApplyRunSection(const RunSection& run, double gameTime)
{
    if (GameContainer* container = GetGameContainer())
        container->SetCompression(run.compression);
    // The saved count, as the serials the fresh start gave past it went with what it made
    // (its contacts); an object of the load still holding one keeps the count above it.
    RestoreSerialCounter(run.serialCounter);
    if (TimeManager* tm = GetTimeManager())
        tm->RestoreTotalTime(gameTime, &run.clock);
}

// The end of a load: the engine's answer, then the fault of the section that did not go in.
bool FinishResume(const std::string& path, const SavedGameHeader& header, double gameTime, int32_t status, const char* fault, std::string* why)
{
    if (status != 0) {
        DebugPrint("Resume: the engine refused the world of %s (status %d)\n", path.c_str(), status);
        return Refuse(why, status < 0 ? "the engine did not answer" : "the engine refused its world");
    }
    if (g_menuMission) {
        g_menuMission->header.title = header.title;
        g_menuMission->header.subTitle = header.subTitle;
        g_menuMission->lastSave = platform::FileNamePart(path);
    }
    DebugPrint("Resumed %s at %.1f s%s\n", path.c_str(), gameTime, fault ? " (own ship not read)" : "");
    return !fault || Refuse(why, fault);
}

// The engine reads its world from the stream (which stands at it). The clock stands while it
// does, so that no game time passes in the fresh world, and stays paused for the sections that
// follow; what the fresh start holds for the engine (its start, its sensors) goes to the fresh
// world first, so that none of it reaches the saved world afterwards.
// announce: as ExchangeEngineWorld's.
int32_t HandEngineItsWorld(TimeManager& tm, MemorySaveStream& stream, bool announce)
{
    tm.Pause(true, true);
    if (EngineMessagesHeld() && TakeEngineStep(GameClockTime(), true))
        PumpEngineMessages();
    return ExchangeEngineWorld(stream, false, announce);
}

// A file of the sections' layout, checked whole already.
bool ResumeSections(const std::string& path, const std::vector<uint8_t>& bytes, const SavedGameHeader& header, std::string* why, size_t* at)
{
    SectionFile f;
    if (!ReadSavedSections(bytes.data(), bytes.size(), f, why, at))
        return false;
    TimeManager* tm = GetTimeManager();
    if (!tm || !SimulationRunning())
        return Refuse(why, "no mission runs");
    if (at)
        *at = f.engine.at;
    MemorySaveStream world(bytes.data() + f.engine.at, bytes.size() - f.engine.at);
    // The mirrors come from the entities' section, not from the engine's word.
    const int32_t status = HandEngineItsWorld(*tm, world, false);
    const char* fault = nullptr;
    if (status == 0) {
        tm->RestoreTotalTime(f.state.gameTime, nullptr);
        SetUniqueIdCounter(f.state.idCounter);
        fault = ApplySavedSections(bytes.data(), f);
    }
    tm->Pause(false, true);
    if (status == 0) {
        ApplyRunSection(f.run, f.state.gameTime);
        if (!fault && f.running) {
            RunningSection running = *f.running;
            running.orders = f.orders;
            ApplyRunningSection(running);
        }
    }
    if (at)
        *at = bytes.size();
    return FinishResume(path, header, f.state.gameTime, status, fault, why);
}

} // namespace

bool ResumeSavedGame(const std::string& path, std::string* why, size_t* at)
{
    if (at)
        *at = 0;
    std::vector<uint8_t> bytes;
    const std::optional<std::string> resolved = platform::ResolvePath(path);
    SavedGameHeader header;
    SavedGameState state;
    if (!resolved || !platform::ReadWholeFile(*resolved, bytes, kMaxSaveFileBytes))
        return Refuse(why, "cannot be read");
    // Every section is read aside first: a file that does not read whole changes nothing.
    if (!CheckSavedGame(bytes.data(), bytes.size(), why, at))
        return false;
    if (!ReadSavedGameHeader(bytes.data(), bytes.size(), header, why))
        return false;
    if (HasSectionLayout(bytes.data(), bytes.size()))
        return ResumeSections(path, bytes, header, why, at);
    if (at)
        *at = kSavedStateOffset;
    if (bytes.size() < kSavedEngineOffset || !ReadSavedGameState(bytes.data() + kSavedStateOffset, bytes.size() - kSavedStateOffset, state))
        return Refuse(why, "the game state block is cut short or out of range");
    if (!SavedTimeMatchesWorld(state.gameTime, bytes.data() + kSavedEngineOffset, bytes.size() - kSavedEngineOffset))
        return Refuse(why, "the game time does not agree with the engine world's clock");
    TimeManager* tm = GetTimeManager();
    if (!tm || !SimulationRunning())
        return Refuse(why, "no mission runs");
    if (at)
        *at = kSavedEngineOffset;
    MemorySaveStream stream(bytes.data() + kSavedEngineOffset, bytes.size() - kSavedEngineOffset);
    const int32_t status = HandEngineItsWorld(*tm, stream, true);
    bool whole = status == 0;
    const char* fault = nullptr;
    std::string replayFault;
    RunSection run;
    bool hasRun = false;
    std::optional<RunningSection> running;
    if (whole) {
        tm->RestoreTotalTime(state.gameTime, nullptr);
        SetUniqueIdCounter(state.idCounter);
        SaveIn in(stream);
        whole = in.Marker() && in.Marker() && ReadOwnShipSection(stream);
        fault = whole ? nullptr : "the own ship's section does not read";
        // Saves written before the mission's sections end with the own ship.
        if (whole && stream.Position() < stream.Bytes().size()) {
            whole = ReadMissionSections(stream);
            fault = whole ? nullptr : "the mission's sections do not read";
        }
        // Saves written before the stations kept blocks end with the mission's sections.
        if (whole)
            ResumeStations(stream);
        if (whole && stream.Position() < stream.Bytes().size()) {
            whole = ReadRunSection(stream, run);
            fault = whole ? nullptr : "the run's section does not read";
            hasRun = whole;
        }
        if (whole && stream.Position() < stream.Bytes().size()) {
            whole = ReadMirrorMotions(stream);
            fault = whole ? nullptr : "the mirrors' motions do not read";
        }
        std::string runningWhy;
        if (whole && !ReadRunningSection(stream, running, &runningWhy)) {
            whole = false;
            replayFault = "the running state does not read: " + runningWhy;
            fault = replayFault.c_str();
        }
        // Saves written before the replay was kept end with the mirrors' motions.
        std::string replayWhy;
        if (whole && stream.Position() < stream.Bytes().size() && !ReadReplaySection(stream, &replayWhy)) {
            whole = false;
            replayFault = "the replay's section does not read: " + replayWhy;
            fault = replayFault.c_str();
        }
    }
    if (at)
        *at = kSavedEngineOffset + stream.Position();
    tm->Pause(false, true);
    if (hasRun)
        ApplyRunSection(run, state.gameTime);
    if (whole && running)
        ApplyRunningSection(*running);
    return FinishResume(path, header, state.gameTime, status, fault, why);
}
