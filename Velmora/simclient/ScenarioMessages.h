// A mission unit as the engine receives it: creation, search box, route orders, transit points,
// embarked aircraft, air corridors and activation, sent as one series of messages. The mission
// code fills these plain records from its own; entity record numbers are resolved here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Entity-table index of a database Entity record number; -1 when it does not resolve.
using EntityIndexLookup = std::function<int32_t(int32_t entityRecord)>;

struct UnitWaypoint {
    double x = 0, y = 0;
    int32_t value1 = 0; // depth or altitude
    int32_t value2 = 0; // speed
    int32_t tactic = 11;
    int32_t target1 = 0, target2 = 0;
    double box[4] = {-1.0, -1.0, -1.0, -1.0};
    double duration = 0.0;
    std::vector<UnitWaypoint> nested;
};

struct UnitAircraft {
    int32_t entityRecord = 0;
    int32_t count = 0;
    bool hasAlerts = false;
    std::vector<uint8_t> alertKinds; // one per unit: 0 none, 1 Alert30, 2 Alert15, 3 Alert5
};

struct UnitAirCorridor {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t values[4] = {};
    std::vector<UnitAircraft> aircraft;
};

enum UnitLaunchMode : uint8_t { kInFlight = 0, kRandomTrack = 1, kLaunch = 2, kRefresh = 3 };

struct ScenarioUnit {
    int32_t entityRecord = 0;
    bool isEntity = true; // an ENTITY block; NONENTITY otherwise
    uint8_t alliance = 0;
    uint8_t tactic = 11;
    int32_t tacticTarget = 0, tacticTarget2 = 0;
    uint8_t launchMode = kInFlight;
    uint8_t commsInterval = 0;
    int32_t loadoutType = 9;
    bool autoDetect = false;
    bool emcon = false;
    double x = 0, y = 0, height = 0;
    int32_t points = 0;
    int32_t launchTime = 0, formationLeaderHullId = 0;
    int32_t sourceObjHullId = -1, maxAvailable = 0;
    int32_t speed = 0, course = 0;
    std::string doctrine;
    double box[4] = {-1.0, 0, 0, 0};
    std::vector<UnitWaypoint> waypoints, transitWaypoints;
    std::vector<UnitAircraft> aircraft;
    std::vector<UnitAirCorridor> corridors;
};

// The whole unit, stopping with false at the first send that fails; an unresolved unit sends
// nothing. playerFlag marks the platform a player drives.
bool SendScenarioPlatform(const ScenarioUnit& unit, int32_t id, bool playerFlag, const EntityIndexLookup& lookup);
// Type 12 per waypoint with a new order number, its nested waypoints right after it with the
// parent's number.
bool SendRouteOrders(int32_t parentNumber, int32_t id, const std::vector<UnitWaypoint>& waypoints);
// Type 16 with a new id, then type 17 per resolved aircraft; false when the corridor was not sent.
bool SendWorldObject(const UnitAirCorridor& corridor, int32_t ownerId, const EntityIndexLookup& lookup);
