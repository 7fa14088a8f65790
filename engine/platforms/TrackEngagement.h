// Platforms that mean to attack a track register with it; the track plans, for all of them
// together, how many weapons to fire and which (Track::Evaluate, TrackEngagement.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "simshared/SimObject.h"

class SimPlatform;
class SimWorld;
class Track;
struct MotionState;
struct ObjectRecord;

// One engaging platform's record on a track; linked with the weapons it launched at the track
// while they fly.
class TrackEngagement : public SimObject {
public:
    static constexpr int kKind = 3;
    static constexpr uint32_t kSaveBytes = 16;
    TrackEngagement() { m_kind = kKind; }
    // A linked weapon destroyed: one fewer launched.
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

    int32_t platformId = 0;
    uint8_t force = 0;
    uint8_t priority = 1;
    int32_t weaponIndex = -1;
    uint8_t launched = 0;
    uint8_t saturated = 0;
};

// A weapon the planning may fire, best first.
struct EngagementCandidate {
    const ObjectRecord* weapon = nullptr;
    uint8_t force = 0;
    uint16_t weaponEntity = 0;
    SimPlatform* platform = nullptr;
    double time = 0;
    double value = 0;
};

// The run of a weapon of that speed (knots) from the platform to meet the track: time (s) and
// distance (m). False when the two do not close.
bool InterceptGeometry(SimPlatform& platform, double weaponSpeed, Track& target, double* time, double* distance);
// The same from the platform's state and the target's (InterceptTargetState), read once for many.
void InterceptTargetState(Track& target, MotionState& out);
bool InterceptGeometry(const MotionState& own, const MotionState& target, double weaponSpeed, double* time,
                       double* distance);
// A run no shorter than any InterceptGeometry finds for those states (0 when nothing shorter
// holds), from the straight range alone: cheap enough to pass over a far platform.
double RunDistanceAtLeast(const MotionState& own, const MotionState& target, double weaponSpeed);
// A weapon's way to a track: D the run to meet it, R the engagement range (D when already
// inside it), t0 the transit at high speed before R is reached and F the fuel of that transit
// there and back.
struct WeaponReach {
    double D = 0, R = 0, t0 = 0, F = 0;
};
class WeaponMount;
// False when the weapon has no speed or never closes the track.
bool ReachOf(SimPlatform& platform, const MotionState& own, const MotionState& target, const ObjectRecord& weapon,
             int group, WeaponReach& out);
// The rest of ReachOf once out.D holds the run (the platform has a motion).
void ReachAfterRun(SimPlatform& platform, const ObjectRecord& weapon, int group, WeaponReach& out);
// Seconds until the weapon could arrive: its run, the transit, the turn into the mount's arc,
// the mount's wait and, for an aircraft aboard, its time to readiness.
double TimeToHit(SimPlatform& platform, const WeaponMount& mount, const ObjectRecord& weapon, const WeaponReach& reach,
                 double heading, double bearing);
// Whether the game's terrain reports ice at the point.
bool IceAt(SimWorld& world, double x, double y);
