// The records a mission file's blocks build: platforms (ENTITY, NONENTITY) with their
// waypoints and aircraft, air corridors, air stations, text labels, map lines, goals, alliances.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Utils/CursorList.h"
#include "Velmora/missions/TextBuffer.h"

class Scenario;
class ScenarioTextReader;

enum : int32_t {
    kScenarioNoError = 13000,
    kScenarioLookupFailed = 13005,
    kScenarioEntityUnterminated = 13006,
    kScenarioCorridorUnterminated = 13007,
    kScenarioStationUnterminated = 13008,
};

// Launch modes of a platform launched from another.
enum : int32_t {
    kLaunchInFlight = 0,
    kLaunchRandomTrack = 1,
    kLaunchLaunch = 2,
    kLaunchRefresh = 3,
};
int32_t LaunchModeFromWord(const char* word);
const char* GetLaunchModeWord(int32_t mode);

// Alert levels of an aircraft unit.
enum : int32_t {
    kAlertNone = 0,
    kAlert30 = 1,
    kAlert15 = 2,
    kAlert5 = 3,
};

struct AlertEntry {
    int32_t unit;
    int32_t level;
    int32_t reserved; // -1
};

struct AircraftEntry {
    static constexpr int32_t kMaxCount = 1000; // larger counts are cut, so the alert table stays small
    int32_t entityRecord = 0;
    int32_t count = 0;
    int32_t reserved = 0;
    std::vector<AlertEntry> alerts; // empty, or count entries
};

struct ScenarioWaypoint {
    static constexpr int kMaxNesting = 16;
    double x = 0, y = 0;
    int32_t depth = 0; // depth or altitude as written
    int32_t speed = 0;
    int32_t tactic = 11;
    int32_t tacticTarget[2] = {0, 0};
    double box[4] = {-1.0, -1.0, -1.0, -1.0};
    double duration = 0;
    CursorList<ScenarioWaypoint> subWaypoints{true};
};

struct ScenarioAirCorridor {
    virtual ~ScenarioAirCorridor() = default;
    int32_t errorCode = kScenarioNoError;
    std::string errorText;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t values[4] = {0, 0, 0, 0};
    char name[256] = {};
    CursorList<AircraftEntry> aircraft{true};
    Scenario* owner = nullptr;

    // After the word "AIRCORRIDOR": the header and the lines up to "END".
    bool ParseBlock(ScenarioTextReader& reader, int32_t version);
};

struct PlayerBriefData {
    TextBuffer intel;
    TextBuffer tasking;
    int32_t choice = 0;
    bool streamTA = false;
    bool loadoutDSRV = false;
};

// The fixed part of a platform: its layout is also its save form.
struct ScenarioEntityData {
    int32_t hullId = -1;
    int32_t kind = 0;
    double x = 0;
    double y = 0;
    int32_t z = 0;
    int32_t entityRecord = 0;
    int32_t points = 0;
    int32_t group = -1;
    int32_t alliance = 0;
    int32_t prob = 100;
    int32_t course = 0;
    int32_t speed = 0;
    char doctrine[20] = {};
    int32_t tactic = 11;
    int32_t tacticTarget[2] = {0, 0};
    double box[4] = {-1.0, 0, 0, 0};
    double randomStartBox[4] = {-1.0, 0, 0, 0};
    char uniqueName[256] = {};
    char formationLeader[256] = {};
    char sourceObject[256] = {};
    int32_t sourceObjHullId = -1;
    int32_t launchMode = 0;
    int32_t maxAvailable = 0;
    int32_t launchTime = 0;
    int32_t commsInterval = 0;
    uint8_t autoDetect = 0;
    uint8_t pad941[3] = {};
    int32_t loadoutType = 9;
    uint8_t isEntity = 1;
    char headerName[23] = {};
    int32_t formationLeaderHullId = -1;
    int32_t keyPlayer = 0;
    int32_t emcon = 0;
    uint8_t hasStationInterface = 0;
    uint8_t driveable = 0;
    uint8_t pad986[6] = {};
};
static_assert(sizeof(ScenarioEntityData) == 992);
static_assert(offsetof(ScenarioEntityData, doctrine) == 56 && offsetof(ScenarioEntityData, box) == 88 &&
              offsetof(ScenarioEntityData, uniqueName) == 152 && offsetof(ScenarioEntityData, sourceObjHullId) == 920 &&
              offsetof(ScenarioEntityData, autoDetect) == 940 && offsetof(ScenarioEntityData, loadoutType) == 944 &&
              offsetof(ScenarioEntityData, headerName) == 949 && offsetof(ScenarioEntityData, formationLeaderHullId) == 972 &&
              offsetof(ScenarioEntityData, hasStationInterface) == 984 && offsetof(ScenarioEntityData, driveable) == 985);

struct ScenarioEntity : ScenarioEntityData {
    CursorList<ScenarioWaypoint> waypoints{true};
    CursorList<ScenarioWaypoint> transitWaypoints{true};
    CursorList<AircraftEntry> aircraft{true};
    CursorList<ScenarioAirCorridor> corridors{true};
    std::unique_ptr<PlayerBriefData> player;
    int32_t errorCode = kScenarioNoError;
    std::string errorText;
    Scenario* owner = nullptr;

    // The header after "ENTITY" or "NONENTITY": false for a header that cannot be read.
    bool ParseHeader(ScenarioTextReader& reader, int32_t version, bool isEntity);
    // The lines up to "END"; false (with the error code and text set) when the block failed.
    bool ParseBlock(ScenarioTextReader& reader, int32_t version);

private:
    bool m_lookupFailed = false;
    std::string m_country, m_class, m_ship;
    void LookUpByNames(int32_t version);
    void SetDerivedFlags();
};

struct ScenarioAirStation {
    virtual ~ScenarioAirStation() = default;
    int32_t errorCode = kScenarioNoError;
    std::string errorText;
    double x = 0, y = 0;
    int32_t z = 0;
    AircraftEntry first;
    AircraftEntry second;
    int32_t loadout1 = 9; // no role until LOADOUT1 names one
    int32_t loadout2 = 9;
    char name[256] = {};
    char sourceObject[256] = {};
    int32_t sourceObjHullId = -1;
    Scenario* owner = nullptr;

    // After the quoted name: the lines up to "END".
    virtual bool ParseBlock(ScenarioTextReader& reader, int32_t version);
};

struct ScenarioTextLabel {
    TextBuffer text;
    double x = 0, y = 0;
    uint32_t colour = 255; // red in the low byte, then green, blue
    int32_t reserved[2] = {0, 0};

    void ParseBlock(ScenarioTextReader& reader);
};

struct MapLine {
    double x1, y1, x2, y2;
};

struct ScenarioMapLines {
    std::vector<MapLine> lines;
    void ParseBlock(ScenarioTextReader& reader);
};

struct MissionGroup;

// What a goal does when it fires, one item per CREATEOBJECT or CREATEGROUP line.
struct GoalItem {
    int32_t kind = 0; // 0 group, 1 platform
    int32_t value = 0; // group id, or the platform's Entity record number
    int32_t id = 0;    // the new platform's id
    MissionGroup* group = nullptr; // a group item's group once the goal manager holds it (not owned)
};

// The goal as a mission file gives it; the running goal builds on these fields.
struct Goal {
    virtual ~Goal() = default;
    char name[256] = {};
    bool fired = false;
    int32_t id = -1;
    int32_t triggerEntity = -1;
    int32_t driveableHullId = -1;
    double fireTime = -1.0;
    double startTime = 0;
    double endTime = 0;
    int32_t goalType = 3;
    int32_t side = -1;
    int32_t country = -1;
    int32_t classRecord = -1;
    int32_t ship = -1;
    int32_t attachedObject = -1;
    int32_t reserved1[4] = {-1, -1, -1, -1};
    int32_t attachedTarget = -1;
    int32_t returnToBase = 0;
    double x = 0, y = 0;
    double minDepth = -1.0;
    double maxDepth = -1.0;
    double radius = 0;
    int32_t maxSpeed = -1;
    int32_t points = 0;
    int32_t damage = 100;
    bool critical = false;
    int32_t parentGoalId = -1;
    TextBuffer expression;
    int32_t action = 0;
    CursorList<GoalItem> items{true};
    char audio[260] = {};
    char returnAudio[260] = {};
    TextBuffer description;
    TextBuffer returnMessage;
    int32_t returnMessageId = 1; // the number on the RETURNMESSAGE line
    TextBuffer failureMessage;
    TextBuffer successMessage;
    int32_t messageType = 0;
};

struct ScenarioGoal : Goal {
    int32_t errorCode = kScenarioNoError;
    std::string errorText;
    char uniqueName[256] = {};
    Scenario* owner = nullptr;
    int32_t group = -1;

    // After the word "GOAL": the header and the lines up to "END" or the description text.
    bool ParseBlock(ScenarioTextReader& reader, int32_t version);
};

struct ScenarioAlliance {
    char name[256] = {};
    int32_t members[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

    void AddMember(int32_t id);
    void RemoveMember(int32_t id);
    bool HasMember(int32_t id) const;
    // After the word "ALLIANCETEAM": the quoted name and the ids that follow.
    void Read(ScenarioTextReader& reader);
};

// Copies text into a fixed field, cut to width - 1 characters.
void CopyToField(char* field, size_t width, const std::string& text);
template <size_t N>
void CopyToField(char (&field)[N], const std::string& text)
{
    CopyToField(field, N, text);
}
