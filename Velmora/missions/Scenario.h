// A mission ("scenario") file: keyword lines of the setting, platforms, groups, goals, map
// decorations and briefing texts. Scenario reads one keyword by keyword, keeps the header values
// and hands each record it builds to a callback; the game's running mission, the editor's
// document and the mission lists derive from it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Utils/CursorList.h"
#include "Velmora/missions/ScenarioBitmap.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/missions/TextBuffer.h"

class GameDatabase;

// Whether a class has crew stations (the station lists answer it).
class StationInterfaceLookup {
public:
    virtual ~StationInterfaceLookup() = default;
    virtual bool IsKnownInterface(int32_t classRecordNumber) const = 0;
};

enum : int32_t {
    kScenarioPasswordRefused = 991,
    kScenarioVersionMissing = 13001,
    kScenarioUnknownKeyword = 13002,
    kScenarioUnreadable = 13003,
    kScenarioNoPlayable = 13004,
    kScenarioNotVersioned = 13013,
    kScenarioOldVersion = 13014,
};

class Scenario {
public:
    // Mission files, plain or exploded, larger than this are refused.
    static constexpr size_t kMaxFileBytes = size_t(16) << 20;

    Scenario();
    virtual ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // Reads the file (packed when its extension is ".mup" or ".mcp"); false when the load ended
    // on an error, which went to ReportError.
    virtual bool Load(const char* path, bool allowLegacy);
    // Reads a mission text already in memory (packed: imploded bytes), as Load reads a file.
    bool LoadFromMemory(const void* data, size_t size, const char* path, bool packed, bool allowLegacy);

    virtual void OnLatLong() {}
    virtual void OnGroup(const char* /*name*/, const int32_t /*values*/[5], int32_t /*extra*/) {}
    virtual void OnFormation(const char* /*name*/, int32_t /*leaderHullId*/) {}
    virtual void OnFormationByName(const char* /*name*/, const char* /*leaderName*/) {}
    // The record is the callee's from here; true when it was discarded.
    virtual bool OnEntity(std::unique_ptr<ScenarioEntity> /*entity*/) { return false; }
    virtual void OnTextLabel(std::unique_ptr<ScenarioTextLabel> /*label*/) {}
    virtual void OnAirCorridor(std::unique_ptr<ScenarioAirCorridor> /*corridor*/) {}
    virtual void OnAirStation(std::unique_ptr<ScenarioAirStation> /*station*/) {}
    virtual void OnMapLines(std::unique_ptr<ScenarioMapLines> /*lines*/) {}
    virtual void OnLoadEnd() {}
    virtual void OnGoal(std::unique_ptr<ScenarioGoal> /*goal*/) {}
    virtual void ReportError(int32_t textId, const char* argument) = 0;
    virtual bool CheckPassword(const char* /*password*/) { return true; }
    virtual void OnPeaceTimeSide(int32_t /*side*/) {}

    // A red note on the map where something named in the file is missing from the database.
    void AddTextLabel(const char* text, double x, double y);
    // The file name without its folder and extension.
    const char* GetName();
    const char* GetPath() const { return m_path.c_str(); }

    // The database and station lists the records look names up in (none: no lookups).
    void SetDatabase(const GameDatabase* database) { m_database = database; }
    const GameDatabase* Database() const { return m_database; }
    void SetStationLookup(const StationInterfaceLookup* stations) { m_stations = stations; }
    const StationInterfaceLookup* Stations() const { return m_stations; }

    // The header values, as read.
    int32_t version = 1;
    int32_t totalNumSides = 0;
    int32_t numDriveables = 0;
    int32_t ownAlliance = 0;
    double latitude = 0;
    double longitude = 0;
    int32_t weather = 0;
    int32_t cloudHeight = 2000;
    int32_t bottomType = 0;
    int32_t ssp = 0;
    int32_t seaState = 0;
    int32_t timeOfDay = 0;
    int32_t month = 1;
    TextBuffer intelMessage;
    TextBuffer description;
    TextBuffer taskingMessage;
    TextBuffer missionTitle;
    int32_t difficulty = 0;
    bool playableSeen = false;
    std::string gridName;    // empty when none
    std::string terrainName; // empty when none
    std::unique_ptr<ScenarioBitmap> bitmap;
    CursorList<ScenarioAlliance> alliances{true};

protected:
    // Files that do not start with VERSION, when the load allows them: the old binary layout.
    virtual bool ImportLegacyMission(const char* path);

private:
    bool ReadText(const char* text);
    bool ReadAllianceList(class ScenarioTextReader& reader, int32_t textId);

    std::string m_path;
    std::string m_name;
    const GameDatabase* m_database = nullptr;
    const StationInterfaceLookup* m_stations = nullptr;
};

// Whether a path names a packed mission (extension "mup" or "mcp").
bool IsPackedScenarioName(const char* path);
