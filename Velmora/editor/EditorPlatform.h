// A platform of the mission on the editor map: its entity, side, motion and mission settings, and
// the hub of what hangs on it (route, transit path, hosted platforms, aircraft, formation,
// group, random start box); it checks itself and writes its ENTITY block.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Utils/CursorList.h"
#include "Velmora/editor/EditorTacticArea.h"
#include "Velmora/missions/TextBuffer.h"
#include "simshared/GameDatabaseRecords.h"

class EditorAirCorridor;
class MapRectangle;
class MapSegment;
struct ObjectRecord;
struct ScenarioEntity;

// A category the file has no keyword for: platforms only a player takes.
constexpr int32_t kCategoryPlayerOnly = 13;

struct DriveableSettings {
    TextBuffer intel;
    TextBuffer tasking;
    int32_t playerChoice = 0;
    uint8_t streamTA = 0;
    uint8_t loadoutDSRV = 0;
};

// One aircraft of a pool with its readiness: 1 = 30 minutes, 2 = 15 minutes, 3 = 5 minutes.
struct AlertSlot {
    int32_t aircraft = 0;
    int32_t state = 0;
    int32_t spare = 0;
};

struct AircraftAllotment {
    int32_t entity = 0;
    int32_t count = 0;
    int32_t spare = 0;
    std::vector<AlertSlot> slots; // empty, or one per aircraft
};

// Side colours of sides 0..8, red in the low byte.
uint32_t GetSideColour(int32_t side);

class EditorPlatform : public EditorTacticArea {
public:
    EditorPlatform(GridView* map, double x, double y, int32_t category, int32_t side, int32_t course, int32_t speed, int32_t depth);
    // A copy of source at (x, y) with everything that hangs on it.
    EditorPlatform(EditorPlatform& source, GridView* map, double x, double y, bool attachToSourceHost);
    ~EditorPlatform() override;

    int32_t GetKind() override { return kEditorPlatform; }
    void Draw(GxImage3* target, GridView* view) override;
    void SetPosition(double x, double y) override;
    void SetDepth(int32_t value) override;
    void SetSelected(int32_t flag) override;
    const char* GetName() override { return uniqueName.c_str(); }
    void MoveLinkEnd(double x, double y) override;
    void WriteToMission(std::string& out) override;
    bool Validate() override;
    void SetVisibleAll(int32_t visible, int32_t withTactic) override;
    void UpdatePose() override;
    void RemoveReferences() override;
    void UpdateTacticGraphics() override;
    void CreateTacticGraphics() override;
    void SetTacticVisible(int32_t visible) override;
    void RemoveWaypoint(EditorWaypoint* waypoint) override;

    void SetEntity(int32_t entity);
    void SetEntityQuiet(int32_t entity);
    void SetNameFromBase(const std::string& base);
    // The entity's name as the hull lists show it, made unique.
    void SetNameFromDatabase(int32_t entity);
    void SetAlliance(int32_t side);
    void SetDriveable(bool flag);

    void FillAircraftFromDatabase();
    void AdjustAircraftCount(int32_t entity, int32_t delta);
    void ChangeAircraftCount(int32_t entity, bool take);
    bool HasAircraftAvailable() const;
    bool HasAircraftOfEntity(int32_t entity) const;
    int32_t GetTotalAircraft() const;
    bool CanCarryAircraft() const;
    void ReturnHostedAircraft();

    void SetHost(EditorPlatform* newHost);
    // A corridor of this platform with both ends here, in the document's list.
    EditorAirCorridor* AddAirCorridor();
    void AddAirStation(EditorMapObject* station);
    void RemoveAirStation(EditorMapObject* station);
    void AddGoalMarker(EditorMapObject* marker);
    void RemoveGoalMarker(EditorMapObject* marker);

    void SetFormationLeader(EditorPlatform* leader);
    void LeaveFormation();
    void ClearFormationLeader();
    void DisbandFormation();
    bool IsFormationLeader();

    void SetRandomStartBox(double cornerX, double cornerY);
    bool SetRandomStartBoxFromView(int32_t pixelX, int32_t pixelY);
    void ClearRandomStartBox();

    void CreateTransitWaypoints(double x, double y);
    void ClearTransitWaypoints();

    int32_t ClampDepth(int32_t value);
    const ObjectRecord* GetObjectRecord() const;
    std::string GetCountryName() const;
    std::string GetClassText() const;
    std::string GetDisplayName() const;

    // The ENTITY record the shared writer writes, positions in metres.
    void FillRecord(ScenarioEntity& out);

    int32_t entity = -1;
    int32_t category = 0;
    int32_t side = 0;
    int32_t course = 0;
    int32_t points = 100;
    int32_t randomStartBox = 0;
    double startBoxHalfWidth = 0, startBoxHalfHeight = 0;
    CursorList<EditorWaypoint> transitWaypoints;
    int32_t hullId = 0;
    std::string uniqueName;
    int32_t probability = 100;
    int32_t groupId = -1;
    uint8_t isEntity = 1;
    uint8_t autoDetect = 0;
    int32_t loadoutRole = 9;
    double commsInterval = 0;
    std::string doctrineName;
    MapRectangle* startBoxOutline = nullptr;
    int32_t sourceHullId = -1;
    CursorList<EditorPlatform> hosted;
    MapSegment* hostLink = nullptr;
    int32_t launchMode = 0;
    int32_t maxAvailable = 0;
    int32_t launchTime = 0;
    EditorPlatform* leader = nullptr;
    MapSegment* leaderLink = nullptr;
    CursorList<EditorPlatform> members;
    std::string formationText;
    std::string formationName;
    int32_t formationNumber = -1;
    CursorList<EditorMapObject> airStations;
    CursorList<EditorMapObject> goalMarkers;
    std::unique_ptr<DriveableSettings> driveable;
    uint8_t driveableClass = 0;
    uint8_t keyPlayer = 0;
    uint8_t emissionControl = 0;
    int32_t displayValue = 100;
    CursorList<AircraftAllotment> aircraft{true};
    CursorList<EditorMapObject> airCorridors;
    int32_t panelCounter = 0;
    EditorPlatform* host = nullptr;
    double pose[7] = {0, 0, 0, 0, 0, 0, 0}; // x, y, z in metres, heading, three zeros
    int32_t previewEntity = -1;

private:
    AircraftAllotment* FindAllotment(int32_t entity, bool withAircraft);
    void MoveLink(MapSegment*& link, EditorMapObject* to);
    void PlaceStartBoxOutline();
    // A hosted item's point at the same offset from this platform as from source, in the area.
    void OffsetFrom(const EditorMapObject& source, const EditorMapObject& item, double* x, double* y) const;
};
