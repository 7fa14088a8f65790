// The ship-control station's order state and the logic behind its panel: helm, speed and depth
// orders on the own ship's motion model, the periodic motion watch, the towed array, route
// following and the crew's dive and surface reports. Host services come in as plain function
// pointers and widget updates go out as action records, so all of it runs outside a host too.
#pragma once
#include <cstdint>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"

class SolutionManagerInterface;
struct ObjectRecord;

// The host services the logic calls; any may be null.
struct ShipControlHost {
    DLLServiceRandom random = nullptr;
    DLLServiceCrewVoice crewVoice = nullptr;
    DLLServiceSoundPlay soundPlay = nullptr;
    DLLServiceSoundHandle soundRelease = nullptr;
    DLLServiceSendActions sendActions = nullptr;
    DLLServiceWorldToMap worldToMap = nullptr;
    DLLServiceRemoveMapObject removeMapObject = nullptr;
    // The widget the host built for an element (0 when none).
    intptr_t (*widgetOf)(int32_t id) = nullptr;
};

enum : int32_t { kStationId = 9140 };

// Towed array commands and states.
enum : int32_t { kArrayStop = 0, kArrayRetrieve = 1, kArrayDeploy = 2 };
enum : int32_t { kArrayStowed = 0, kArrayRetrieving = 1, kArrayStopped = 2, kArrayDeploying = 3, kArrayDeployed = 4 };

// Engine order (bell) for a speed in knots: 4 is all stop, 9 ahead flank, 0 back emergency; -1
// past back emergency (no button).
int32_t BellForSpeed(double knots);

class ShipControl {
public:
    ShipControlHost host;
    OwnShipInterface* own = nullptr;
    SolutionManagerInterface* terrain = nullptr;
    OwnShipMastInterface* portArray = nullptr;
    OwnShipMastInterface* starboardArray = nullptr;
    OwnShipMastInterface* snorkel = nullptr;

    // Orders.
    int32_t orderedCourse = -1, orderedSpeed = -1, orderedDepth = -1;
    int32_t rudderOrder = 0;
    int32_t bell = 4;
    bool manualRudder = false, emergencyBlow = false, ventilate = false, charge = false, ventsOpen = false;
    bool contact = false;
    double lastAirUpdate = -1;
    int32_t blowStartLevel = 0;
    double surfacingEnd = -1;
    int32_t cavitationSpeeds[2] = {7, 12};
    bool steadyArmed = false;

    // Motion watch.
    double lastTick = 0;
    double rudderIndication = 0, sternIndication = 0, bowIndication = 0;
    bool depthWarning = false, crushWarning = false;
    double crushStress = 0;
    double lastPop = 0;
    double lastIceReport = -1;
    bool wasGrounded = false, wasUnderIce = false;
    double lastLimit = 0;
    double lastPitch = 0;

    // Bow planes rigged out, and the launch request that stands for them.
    int32_t launchRequest = 0;

    // Panel: towed array, route following, crew sequences.
    int32_t arrayCommand = kArrayStop, arrayState = kArrayStowed;
    bool arrayStateKnown = false, arrayPending = false, displayed = false;
    bool activeIsStarboard = true; // the active array is not the port array
    double lastArrayTime = -1, lastRouteTime = -1, previousFraction = -1;
    intptr_t goingSound = 0, ventSound = 0, blowSound = 0;
    RouteRecord* route = nullptr;
    bool routeFollowing = false;
    double waypointDistance = -1, surfacedThreshold = -1, captureRadius = -1;
    // The leg to the next waypoint: which waypoint, and its course from the one before it (from the
    // boat, for a route's first). Past the last waypoint the boat holds it.
    int32_t legWaypoint = 0;
    bool legKnown = false;
    double legFromX = 0, legFromY = 0, legCourse = 0;
    int32_t diveStep = 0, surfaceStep = 0;
    double diveStepTime = 0, surfaceStepTime = 0;
    int32_t sentCourse = -1, sentSpeed = -1, sentDepth = -1;
    bool forceRefresh = true, ventilateEnabled = true, ventsEnabled = true;

    double Now() const;
    const ObjectRecord* Object() const;

    // Orders.
    bool IsEmergencyBlowing() const { return emergencyBlow; }
    void SetOrderedCourse(int32_t course);
    void SetRudderOrder(int32_t angle);
    int32_t SpeedForBell(int32_t bell) const;
    void ApplySpeedOrder(bool fromBell);
    double ScheduleSpeed(double t, double target, double current, double factor);
    void ApplyDepthOrder();
    void UpdateAirBank();
    double StationRandom(double x);
    void BlowToSurface(double t, double rise);
    void SetEmergencyBlow(bool on);
    void SetVentilate(bool on);
    void ReportSteadyCourse(int32_t course);

    // The watch; a second call at one game time does nothing.
    void MotionWatchTick();

    // Panel.
    OwnShipMastInterface* ActiveArray() const { return activeIsStarboard ? starboardArray : portArray; }
    void ResetArrayState();
    void OrderArray(int32_t command);
    void UpdateTowedArray();
    void BuildHelmReadouts(std::vector<_Action>& out);
    void SetRoute(RouteRecord* record);
    void FollowRoute();
    void ArmDepthSequences();
    void RunDepthSequences(std::vector<_Action>& out);
    void ToggleVents();
    void ReleaseGoingSound();

    // Keel depth in feet with height and draught truncated separately.
    int32_t KeelFeet() const;
    double SurfaceFeet() const;

private:
    double SideSpeed(double heading);
    double SpeedLimit(double z, double maxSpeed);
    void Voice(int32_t role, int32_t message, int32_t value = -1);
    void Schedule(double t, double duration, int32_t channel, double value);
    intptr_t PlaySound(const char* name, bool keep, bool loop, SoundEndCallback end);
    void ReleaseSound(intptr_t& handle);
    void SendToSelf(int32_t code);
};

// Kept sound handles end through this one station-wide object.
ShipControl& TheShipControl();

// One setting of an element's widget, as the host applies it.
_Action WidgetSetting(int32_t id, int32_t kind, intptr_t value, intptr_t data = 0, intptr_t pointer = 0);
