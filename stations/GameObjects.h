// The game's objects as the stations see them: the player's own ship, its masts and towed arrays,
// the plotted route, the game database and the game settings. The host answers action 13734 with
// an OwnShipInterface*, 15600 with an OwnShipMastInterface*, 312 with a GameDatabaseInterface*,
// 250 with a GameSettingsInterface* and message 13765 carries a RouteRecord*; stations use them on
// the window thread for the mission's length. The game implements and owns them.
#pragma once
#include <cstdint>

class MotionModel;
struct AirstripRecord;
struct ClassRecord;
struct CountryRecord;
struct EntityRecord;
struct LauncherRecord;
struct MastRecord;
struct Model3DRecord;
struct ObjectRecord;
struct ProfileRecord;
struct SensorRecord;
struct ShipbasedAircraftRecord;

// A mast, antenna or towed array of the own ship.
class OwnShipMastInterface {
public:
    virtual ~OwnShipMastInterface() = default;
    // 0 down or stowed, 1 up, raising or deploying, 2 damaged (unavailable); moving gets the
    // motion time still to run (0 when the motion is complete). moving may be null.
    virtual int32_t GetState(double t, double* moving) = 0;
    // motion 0 stop, 1 lower or retrieve, 2 raise or deploy, 3 damage.
    virtual void Order(double t, int32_t motion, int32_t flag) = 0;
    // Current extension (a towed array's deployed length), 0 up to the full extension.
    virtual double GetExtension(double t) = 0;
    virtual double GetHeight(double t) = 0;
    // The full extension in metres.
    virtual int32_t GetLength() = 0;
};

// One point of the keel-line profile: offset along the keel (metres, astern negative), sea-floor
// height and ice thickness (metres).
struct KeelProfilePoint {
    double offset = 0, floor = 0, ice = 0;
};

// The player's submarine. The own ship keeps Depth, Speed, Course and the profile current each
// frame; the ship-control station writes the air bank, the plane and rudder indications.
class OwnShipInterface {
public:
    virtual ~OwnShipInterface() = default;

    int32_t Depth = 100;         // keel depth in feet
    int32_t Speed = 10;          // knots
    int32_t Course = 90;         // heading, whole degrees 0-359
    double FeetUnderKeel = 0;    // never negative
    int32_t CrushDepth = 0;      // test depth as a height in metres (negative)
    uint8_t HitFlags[3] = {};    // hull damage marks: stern, port side, starboard side
    int32_t DamagePercent = 0;
    MotionModel* Motion = nullptr;
    const double* GameTimeRef = nullptr;
    const ObjectRecord* ObjectRec = nullptr;
    double AirBank = 80.0;       // air bank percent
    double AirCharged = 0;       // air charged since the last ventilation
    OwnShipMastInterface* ActiveTowedArray = nullptr;
    int32_t PeriscopeDepth = 60; // feet, written by the periscope station
    double SailTop[3] = {};      // sail-top offset in the body frame; [2] is the sail height
    KeelProfilePoint BottomProfile[31] = {};
    double IceThickness = 0;     // metres, under the boat
    uint8_t BowPlanesRigged = 0; // 1 while the bow planes are rigged out
    int32_t BowPlanes = 0;       // plane and rudder indications, degrees
    int32_t SternPlanes = 0;
    int32_t Rudder = 0;
    // The fire-control station's data: stored with action 14000, answered with 14001.
    void* FireControlData = nullptr;

    // cause: 2 grounding, 4 crush, 5 ice.
    virtual void ApplyDamage(double t, int32_t amount, bool delayed, int32_t cause) = 0;
    virtual void DamageRandomMast() = 0;
    virtual void DamageRandomSensor() = 0;
    virtual void AgroundEffect(int32_t strength, int32_t duration) = 0;
    virtual void SelectTowedArray(int32_t which) = 0;
    virtual void SetCavitating(bool on) = 0;
    // Answers the request number (the engine's launch message).
    virtual int32_t RequestLaunch(int32_t kind, int32_t count, double duration, int32_t flagA, int32_t flagB) = 0;
    virtual void CancelLaunch(int32_t request) = 0;
    virtual void SendEffect(int32_t kind, double x, double y, double z, double strength, int32_t a, int32_t b, int32_t c) = 0;
};

// The plotted route of host message 13765: a mode (0 follow when there was no route, 1 follow,
// 2 and 3 route only), then the waypoints in map metres. The host drops a waypoint when the
// station removes its map object.
struct RouteWaypoint {
    int32_t id;
    double x, y;
};
struct RouteRecord {
    int32_t mode;
    int32_t count;
    RouteWaypoint* waypoints;
};

// The game database, read-only (action 312). Records are the layouts of
// simshared/GameDatabaseRecords.h, by index; links inside them are indices of these tables.
// Actions 300-310 answer a table's records as one const array (offset 12) with their count
// (offset 8): 300 Model3DRecord, 301 AirstripRecord, 302 ClassRecord, 303 CountryRecord,
// 304 EntityRecord, 305 ProfileRecord, 306 ObjectRecord, 307 LauncherRecord, 308 MastRecord,
// 309 SensorRecord, 310 ShipbasedAircraftRecord (empty unless the game opened that table); 311
// one LauncherRecord, by index (offset 4 non-zero) or by launcher number, null when absent.
class GameDatabaseInterface {
public:
    virtual ~GameDatabaseInterface() = default;
    // The record count of table 300..310; 0 for any other number.
    virtual int32_t Count(int32_t table) const = 0;
    // By index; null outside the table.
    virtual const Model3DRecord* Model(int32_t index) const = 0;
    virtual const AirstripRecord* Airstrip(int32_t index) const = 0;
    virtual const ClassRecord* Class(int32_t index) const = 0;
    virtual const CountryRecord* Country(int32_t index) const = 0;
    virtual const EntityRecord* Entity(int32_t index) const = 0;
    virtual const ProfileRecord* Profile(int32_t index) const = 0;
    virtual const ObjectRecord* Object(int32_t index) const = 0;
    virtual const LauncherRecord* Launcher(int32_t index) const = 0;
    virtual const MastRecord* Mast(int32_t index) const = 0;
    virtual const SensorRecord* Sensor(int32_t index) const = 0;
    virtual const ShipbasedAircraftRecord* ShipbasedAircraft(int32_t index) const = 0;
    // Index of a record number; -1 when absent.
    virtual int32_t FindEntity(int32_t number) const = 0;
    virtual int32_t FindObject(int32_t number) const = 0;
    virtual int32_t FindLauncher(int32_t number) const = 0;
    virtual int32_t FindSensor(int32_t number) const = 0;
    virtual int32_t FindClass(int32_t number) const = 0;
};

// The game settings that stations read (action 250): crew assistance and display options.
class GameSettingsInterface {
public:
    virtual ~GameSettingsInterface() = default;
    virtual bool RadarCrewOn() const = 0;
    virtual bool SonarCrewOn() const = 0;
    virtual bool VantrelCrewOn() const = 0;
    virtual bool FireControlCrewOn() const = 0;
    virtual int32_t RadarCrewParam() const = 0;
    virtual int32_t SonarCrewParam() const = 0;
    virtual int32_t VantrelCrewParam() const = 0;
    virtual int32_t FireControlCrewParam() const = 0;
    virtual bool ShowTruth() const = 0;
    virtual bool QuickLaunch() const = 0;
    virtual bool ShowTheDead() const = 0;
    virtual bool ShowAllied() const = 0;
    virtual bool Disable3D() const = 0;
    virtual int32_t MaxPingVolume() const = 0;
};
