// The own submarine's launch stations: torpedo tubes, countermeasure launchers, SEAL and DSRV
// stations. Each holds a weapon and a target and runs its loading, flooding, equalizing, muzzle
// and firing operations on the game clock; status changes reach the owner through one callback.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stations/firecontrol/FireControlServices.h"
#include "stations/firecontrol/WeaponInventory.h"

class OwnShipInterface;
struct LaunchRecord;

enum StationKind : int32_t {
    kExternalTube = 1,
    kInternalTube = 2,
    kExternalCountermeasure = 3,
    kInternalCountermeasure = 4,
    kSealStation = 5,
    kDsrvStation = 6,
};

enum LoadingStatus : int32_t { LoadingStatusNone, LoadingStatusLoading, LoadingStatusUnloading, LoadingStatusSwap };
enum FloodingStatus : int32_t {
    FloodingStatusNone, FloodingStatusFlooding, FloodingStatusEmptying, FloodingStatusAutoEmptying, FloodingStatusAutoFlooding,
    FloodingStatusAutoFloodAndEqliz
};
enum EqlizingStatus : int32_t {
    EqlizingStatusNone, EqlizingStatusEqlizing, EqlizingStatusUnEqlizing, EqlizingStatusAutoEqlizing, EqlizingStatusAutoUnEqlizing,
    EqlizingStatusAutoEqlizAndMuzzle
};
enum MuzzlingStatus : int32_t {
    MuzzlingStatusNone, MuzzlingStatusOpening, MuzzlingStatusClosing, MuzzlingStatusAutoOpen, MuzzlingStatusAutoClose,
    MuzzlingStatusAutoCloseAndUnEqliz
};
enum FiringStatus : int32_t { FiringStatusNone, FiringStatusLaunch, FiringStatusActive };

// Notification kinds (the callback's first argument).
enum NotifyKind : int32_t { kNotifyLoading, kNotifyFlooding, kNotifyEqualizing, kNotifyMuzzle, kNotifyFiring, kNotifyWire, kNotifyReset };

// The kind and the number within its run (from 1) of an inventory station by the group counts;
// false past the last group.
bool StationKindAt(const WeaponInventory::GroupCounts& groups, int32_t index, int32_t* kind, int32_t* number);

// Durations in seconds, in this order. A duration of 0 runs for 1 second.
struct StationTimings {
    int32_t load = 0, unload = 0, flood = 0, drain = 0, equalize = 0, unequalize = 0, open = 0, close = 0, launch = 0;
    bool operator==(const StationTimings&) const = default;
};
// The row of a station kind (1-6) in the normal or the quick-launch table.
StationTimings TimingRow(int32_t kind, bool quick);

// The target of a station: 152 bytes in saved games.
struct TargetRecord {
    int32_t kind = 0;    // 1 contact, 3 named, 4 no target, 6 position or sensor fix
    char name[40] = {};
    uint8_t label[2] = {};
    double stamp = 0;    // solution time, game seconds
    double fixValue = 0, range = 0, course = 0, speed = 0, x = 0, y = 0, further = 0;
    int32_t solutionFlag = 0;
    double estimatedRange = 0;
    uint8_t assigned = 0;
    int32_t value = 0;
    int32_t targetClass = 0;
    int32_t secondaryClass = 0;
    int32_t contactId = 0;
};
constexpr size_t kTargetRecordBytes = 152;
void WriteTargetRecord(const TargetRecord& r, std::vector<uint8_t>& out);
bool ReadTargetRecord(TargetRecord& r, const uint8_t* bytes, size_t size);

// start = now and end = now + duration (at least 1 s).
struct OperationTimer {
    double end = 0, start = 0;
    void Start(double now, double duration);
    // The percentage of the time still to run at t (0 once over).
    int32_t Remaining(double t) const;
    void Clear() { end = start = 0; }
};

class LaunchStation;
using StationNotify = void (*)(void* user, int32_t kind, int32_t oldValue, int32_t newValue, LaunchStation* station);
// Performs the launch of the station's weapon; false when it did not go.
using StationLaunch = bool (*)(void* user, LaunchStation* station);

constexpr size_t kStationBlockBytes = 216;
constexpr size_t kTubeBlockBytes = 96;

class LaunchStation {
public:
    LaunchStation(int32_t kind, int32_t number, int32_t index, const FireControlServices& services);
    virtual ~LaunchStation() = default;

    // Links the own ship and the inventory; a loaded station starts fully loaded.
    virtual void Init(OwnShipInterface* own, WeaponInventory* inventory);
    void SetTimings(const StationTimings& t) { m_timings = t; }
    const StationTimings& Timings() const { return m_timings; }
    void SetCallbacks(StationNotify notify, StationLaunch launch, void* user);

    virtual void Update(double now) = 0;
    virtual bool SetLoadingWeapon(int32_t index, double now);
    virtual bool Fire(int32_t status, double now);
    // The launch record of the loaded weapon (null when the station holds nothing).
    virtual bool MakeLaunchRecord(LaunchRecord* out);

    int32_t GetKind() const { return m_kind; }
    int32_t GetNumber() const { return m_number; }
    int32_t GetIndex() const { return m_index; }
    bool IsTube() const { return m_kind == kExternalTube || m_kind == kInternalTube; }

    void SetWeaponId(int32_t id) { m_weaponId = m_weaponIdCopy = id; }
    int32_t GetWeaponId() const { return m_weaponId; }

    const TargetRecord* AssignTargetById(const char* name, int32_t value, int32_t kind);
    const TargetRecord* AssignTargetRecord(const TargetRecord* record);
    const TargetRecord* GetTarget() const { return m_target.assigned ? &m_target : nullptr; }
    TargetRecord& TargetSlot() { return m_target; }
    void ClearTarget() { m_target = TargetRecord{}; }

    // Loads type entry index (-1: none) at once; with returnOld the entry held before goes back to
    // the station's stowage room.
    void SetLoadedWeapon(int32_t index, bool returnOld);
    int32_t GetLoadedWeapon() const;
    int32_t GetLoadedWeaponId() const;
    int32_t GetPendingWeapon() const { return m_pending; }
    bool IsEmpty() const { return GetLoadedWeapon() < 0; }
    WeaponTypeEntry* GetWeaponType();
    const WeaponLimits* GetWeaponLimits() const;

    int32_t GetLoadingProgress() const { return m_loadingProgress; }
    bool IsMuzzleOpen() const { return m_muzzleOpen; }
    bool IsReady() const { return m_ready; }
    int32_t GetFiringProgress() const { return m_firingProgress; }
    // 0 or below also stops the firing timer.
    void SetFiringProgress(int32_t progress);
    // Forgets the weapon last launched from here (its type copy and id copy).
    void ClearLaunchedCopy();
    // The database number of the weapon last launched from here (0 before the first launch).
    int32_t GetLaunchedWeaponNumber() const { return m_launchedNumber; }
    int32_t GetLoadingStatus() const { return m_loadingStatus; }
    int32_t GetFiringStatus() const { return m_firingStatus; }
    void Reset(int32_t reason);
    void SetDisabled(bool disabled);
    bool IsDisabled() const { return m_disabled; }

    // The 216-byte block and the target record.
    void Save(std::vector<uint8_t>& out) const;
    bool Load(const uint8_t* bytes, size_t size);
    static constexpr size_t kSavedBytes = kStationBlockBytes + kTargetRecordBytes;

protected:
    virtual const char* ClassName() const = 0;
    virtual const char* UpdateName() const = 0;
    void Notify(int32_t kind, int32_t oldValue, int32_t newValue);
    void SetLoadingStatus(int32_t status, const char* where);
    void SetFiringStatus(int32_t status, const char* where);
    void UpdateLoading(double now);
    void UpdatePosition(double now);
    void Launched();
    double Now() const;
    void ReturnToStowage(int32_t entry);

    FireControlServices m_services;
    int32_t m_kind, m_number, m_serial, m_index;
    int16_t m_bearingOffset = 0, m_elevation = 45;
    double m_offset[3] = {};
    double m_world[3] = {};
    double m_attitude[3] = {}; // heading, pitch, roll at the station
    OwnShipInterface* m_own = nullptr;
    WeaponInventory* m_inventory = nullptr;
    StationNotify m_notify = nullptr;
    StationLaunch m_launch = nullptr;
    void* m_user = nullptr;
    StationTimings m_timings;
    int32_t m_weaponId = 0, m_weaponIdCopy = 0;
    int32_t m_loadingProgress = 0;
    bool m_muzzleOpen = false, m_ready = false;
    int32_t m_firingProgress = 0;
    bool m_disabled = false;
    int32_t m_pending = -1;
    OperationTimer m_loadingTimer;
    int32_t m_loadingStatus = LoadingStatusNone;
    OperationTimer m_firingTimer;
    int32_t m_firingStatus = FiringStatusNone;
    WeaponTypeEntry m_launchedType;
    int32_t m_launchedNumber = 0;
    TargetRecord m_target;
    int32_t m_floodNoise = 0, m_doorNoise = 0;
    bool m_equalizeSoundPlayed = false;
};

// One of the flood, equalize and muzzle operations of a tube.
struct TubeOperation {
    int32_t status = 0;
    int32_t progress = 0;
    OperationTimer timer;
};

class Tube final : public LaunchStation {
public:
    Tube(int32_t kind, int32_t number, int32_t index, const FireControlServices& services)
        : LaunchStation(kind, number, index, services) {}
    void Update(double now) override;
    bool MakeLaunchRecord(LaunchRecord* out) override;

    bool Flood(int32_t status, double now);
    bool Equalize(int32_t status, double now);
    bool Muzzle(int32_t status, double now);
    int32_t GetFloodProgress() const { return m_flood.progress; }
    int32_t GetEqualizeProgress() const { return m_equalize.progress; }
    int32_t GetMuzzleProgress() const { return m_muzzle.progress; }
    int32_t GetFloodingStatus() const { return m_flood.status; }
    int32_t GetEqualizingStatus() const { return m_equalize.status; }
    int32_t GetMuzzlingStatus() const { return m_muzzle.status; }
    bool IsFlooded() const { return m_flooded; }
    int32_t GetWireState() const { return m_wireState; }
    void SetWireState(int32_t state);
    int32_t GetWireBearing() const { return m_wireBearing; }
    void SetWireBearing(int32_t bearing) { m_wireBearing = ((bearing % 360) + 360) % 360; }
    void SetSounds(const char* flood, const char* equalize);
    void ReadyCheck();

    void SaveTube(std::vector<uint8_t>& out) const;
    bool LoadTube(const uint8_t* bytes, size_t size);

protected:
    const char* ClassName() const override { return "Tube"; }
    const char* UpdateName() const override { return "UpdateTube"; }

private:
    bool Request(TubeOperation& op, int32_t kind, int32_t status, double now);
    void SetOperationStatus(TubeOperation& op, int32_t kind, int32_t status);
    void StepFlood(double now);
    void StepEqualize(double now);
    void StepMuzzle(double now);
    void StepFiring(double now);

    int32_t m_wireBearing = 0;
    TubeOperation m_flood, m_equalize, m_muzzle;
    bool m_flooded = false;
    int32_t m_wireState = 0;
    std::string m_floodSound, m_equalizeSound;
};

// Countermeasure launchers, SEAL and DSRV stations: loading and firing only.
class LaunchPoint final : public LaunchStation {
public:
    LaunchPoint(int32_t kind, int32_t number, int32_t index, const FireControlServices& services)
        : LaunchStation(kind, number, index, services) {}
    void Init(OwnShipInterface* own, WeaponInventory* inventory) override;
    void Update(double now) override;
    bool SetLoadingWeapon(int32_t index, double now) override;
    bool Fire(int32_t status, double now) override;
    bool MakeLaunchRecord(LaunchRecord* out) override;

protected:
    const char* ClassName() const override;
    const char* UpdateName() const override;
};
