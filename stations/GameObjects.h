// The game's objects as the stations see them: the player's own ship, its masts and towed arrays,
// and the plotted route. The host answers action 13734 with an OwnShipInterface*, 15600 with an
// OwnShipMastInterface* and message 13765 carries a RouteRecord*; stations use them on the window
// thread for the mission's length. The game implements and owns them.
#pragma once
#include <cstdint>

class MotionModel;
struct ObjectRecord;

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
