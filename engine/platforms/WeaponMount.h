// Weapon mounts of a platform: one launcher with its stores (tubes, rails, barrels) and up to four
// magazine entries, the assignment of stores to tracks, expenditure and reloads, the suitability
// of a weapon for a track, and the mount's run event that drives its launches (WeaponLaunch.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ScheduledEvent.h"
#include "simshared/SimObject.h"

class SaveStreamInterface;
class SimPlatform;
class Track;
class WeaponMount;
struct LauncherRecord;
struct MotionState;
struct ObjectRecord;

// One stock of a weapon kind (32 bytes in the save).
struct MagazineEntry {
    static constexpr uint32_t kSaveBytes = 32;
    uint16_t weaponEntity = 0;
    uint16_t count = 0;
    uint16_t fullCount = 0;
    int16_t reserveReloads = 0;
    const ObjectRecord* weaponRecord = nullptr;
};

// One launch position.
class WeaponStore : public SimObject {
public:
    static constexpr int kKind = 6;
    static constexpr uint32_t kSaveBytes = 48;
    enum State : int32_t { kEmpty = 0, kLoaded = 1, kAssigned = 2 };
    WeaponStore() { m_kind = kKind; }
    ~WeaponStore() override { Release(); }
    // Releases a current target first; the assignment holds for 11 s from now.
    void AssignTarget(Track* track, double now);
    // Drops the target; an assigned store goes back to loaded.
    void Release();
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

    uint16_t weaponEntity = 0;
    double readyTime = 0;
    double assignmentExpiry = 0;
    uint8_t assignMode = 0;
    double assignValue = 0;
    int32_t state = kEmpty;
    Track* target = nullptr;
};

// Runs a mount's launch pass when its earliest assigned store comes ready (type 3).
class WeaponRunEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 3;
    WeaponRunEvent(EventTree& tree, double time, WeaponMount& mount);
    ~WeaponRunEvent() override;
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    WeaponMount& m_mount;
};

class WeaponMount : public SimObject {
public:
    // Like its stores: the run event and launch links react to a destruction notice of kind 6.
    static constexpr int kKind = 6;
    static constexpr uint32_t kBlockBytes = 232;
    enum Flag : uint32_t {
        kWorks = 0x01,
        kFixedStores = 0x02,
        kMirroredArc = 0x04,
        kNeedsFireControl = 0x08,
        kHadAssignment = 0x10,
        kEmpty = 0x20,
        kGun = 0x40,
        kHasReserve = 0x80,
    };

    // slot: the platform's launcher slot, or the saved number during a restore; mountId is used
    // only while the world is being restored. Without loadStores the magazine stays empty and
    // unflagged, for a restore that reads both next.
    WeaponMount(SimPlatform& platform, int16_t launcherIndex, int32_t mountId, int16_t slot, bool loadStores = true);
    ~WeaponMount() override;

    bool LoadStores(int role);
    bool HasStoreForRole(int role) const;
    void UpdateLaunchPoint(int storeIndex);
    bool Assign(Track* track, uint16_t weaponEntity, double value, int mode);
    void LoadStore(int storeIndex, double value, int32_t state, int entryIndex, Track* track);
    bool ExpendWeapon(uint16_t weaponEntity);
    int32_t WarheadTotal(int group) const;
    double MaxReach(int group) const;
    // The weapons left that count against the target group.
    int32_t ReadyCount(int group) const;
    // Whether the entry's weapon suits the track at all (category, seeker).
    static bool CanEngage(Track& track, const MagazineEntry& entry);
    void Reschedule(bool soon);
    void ProcessLaunches(double time);
    // The fall of shot after a round at the track from range R: counts the rounds still to range
    // in (the observer's turn count; a round hits only once it is 0).
    void RangeIn(Track& track, const ObjectRecord& weapon, double R);
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

    // Only the record after the three ids the platform writes and reads itself. Restore refuses
    // a stream that ends or holds counts and indices the mount cannot have.
    bool Save(SaveStreamInterface& stream, uint16_t tag) const;
    bool Restore(SaveStreamInterface& stream, uint16_t tag);

    const LauncherRecord* Launcher() const;
    MagazineEntry* EntryFor(uint16_t weaponEntity);
    int StoreCount() const { return static_cast<int>(stores.size()); }

    double launchPoint[3] = {};
    double launcherSpeed = 0;
    double train = 0, elevation = 0;
    double aimTrain = 0, aimElevation = 0;
    double earliestReady = -1.0;
    int32_t chosenStore = -1;
    uint8_t rangingBlock[56] = {};
    double rangingTargetId = 0;
    double lastPassTime = 0;
    double nextLaunchTime = -1.0;
    double losBlockedAt = -1.0;
    uint32_t mountFlags = kWorks | kEmpty;
    int32_t guidedLimit = 0;
    int32_t guidedInFlight = 0;
    double sentTrain = -1.0, sentElevation = -1.0;
    SimPlatform& platform;
    int16_t launcherIndex = -1;
    int32_t mountId = 0;
    int16_t mountNumber = 0;
    std::string name;
    std::vector<std::unique_ptr<WeaponStore>> stores;
    double mountPosition[3] = {};
    double firstStoreOffset[3] = {}, lastStoreOffset[3] = {};
    double restElevation = 0;
    int16_t gridRows = 1, gridColumns = 1;
    double restTrain = 0;
    double halfArc = 0;
    double reloadTime = 0;
    double fireInterval = 0;
    std::vector<MagazineEntry> entries;
    WeaponRunEvent* runEvent = nullptr;

    // Fires store i's weapon as a new platform aimed on course g at the aim state A, with run
    // R and range D; false when no platform could be made or its fall cannot be timed.
    bool LaunchWeapon(int i, const MagazineEntry& entry, Track& track, const MotionState& A, double g, double R,
                      double D, double T);

private:
    double Now() const;
    void ClearRanging();
};

// The weapon bits of an Object record's target byte that count toward a target group (0-3), as
// a list of the groups once per bit.
int WeaponGroupCount(const ObjectRecord& weapon, int group);

// The arithmetic of a launch (WeaponLaunch.cpp).
// The aiming error against a track of that strength: 0.1 from 90 up, 0.33 at 67 and below.
double AimingError(int trackStrength);
// The run lengths seeded into a new weapon's doctrine (metres): where it enables and where its
// run ends, from its run to the target, the range at launch and the aiming error.
struct RunLengths {
    double runToEnable = 0, runout = 0;
};
RunLengths WeaponRunLengths(double run, double range, double aimingError, int launcherType, int launcherCategory,
                            int trackCategory, int weaponCategory);
// Seconds a weapon dropped from the height at that pitch falls at 50 m/s before its own motion
// takes over; -1 when it would never reach the water.
double DropFallTime(double height, double pitch, double topSpeedKnots);
// A depth charge's burst height from a draw of 0-600: within 300 feet of the aim height, 10 m
// above the floor at the least and 10 m deep at the most.
double DepthChargeBurst(double draw, double aimZ, double ground);
