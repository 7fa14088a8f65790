// Air operations of a host platform: the readiness of the aircraft it carries, its airstrips with
// their launch and recovery queues, and the events that drive them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ScheduledEvent.h"
#include "engine/platforms/Tactic.h"
#include "simshared/SimObject.h"

class OrderRecord;
class SimPlatform;

// The readiness of one aircraft kept aboard a host.
class AlertRecord {
public:
    static constexpr int32_t kLaunch = 4;
    explicit AlertRecord(SimPlatform& aircraft) : platform(aircraft) {}

    // Seconds to reach each state from none, in the normal and the quick mode.
    static double ReadinessFor(int state, bool quick);
    // Moves to newState; the timer takes the difference of the two states' readiness times.
    void SetState(int newState);
    double ReadinessTime() const;
    // Counts the timers down by step seconds; true when the aircraft was asked to launch.
    bool Update(double step);
    // Field by field (state, the two timers, the pending upgrade, tag): the record carries no
    // address. Restore reads one such record; on a short record, a wrong tag, a state outside
    // 0-4 or a timer that is not a count of seconds it answers false and changes nothing.
    static constexpr uint32_t kSaveBytes = 23;
    bool Save(SaveStreamInterface& stream, uint16_t tag) const;
    bool Restore(SaveStreamInterface& stream, uint16_t tag);

    int32_t alertState = 0;
    double readyTimer = 0;
    double holdTimer = 0;
    bool upgradePending = false;
    SimPlatform& platform;
};

// One aircraft in an airstrip's queue, tied to the airstrip order in its mission orders. A
// SimObject only so that the order can name it as its guide; nothing links it.
class AirstripEntry : public SimObject {
public:
    static constexpr int kKind = 11;
    static constexpr uint32_t kRecovering = 0x1, kCatapultFailed = 0x2, kInWorld = 0x4, kFinished = 0x8,
                              kRunStarted = 0x800;
    AirstripEntry() { m_kind = kKind; }
    SimPlatform* aircraft = nullptr;
    OrderRecord* order = nullptr;
    double range = 200000.0;
    double readyAt = -1.0;
    int32_t entryId = 0;
    uint8_t fuelRatio = 100;
    uint32_t entryFlags = 0;
};

class Airstrip;

// The airstrip's pattern flown as a tactic of top priority: the queue step, then the leg to the
// order's point.
class AirstripCommandTactic : public Tactic {
public:
    AirstripCommandTactic() : Tactic(255, "ExecuteAirstripCommand") {}
    void Execute(SimPlatform& platform, double time);
};

// One flight deck, helicopter spot or runway of a host.
class Airstrip : public SimObject {
public:
    static constexpr int kKind = 10;
    static constexpr uint8_t kRecoversPlanes = 0x1, kLaunchesPlanes = 0x2, kHelicopters = 0x4, kCatapult = 0x8;
    static constexpr int kSlots = 20;

    Airstrip(SimPlatform& host, int32_t databaseIndex);
    ~Airstrip() override;
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

    // Queues an aircraft for launch: its slot index (kSlots when none is free), 0 when queued already.
    int AddAircraft(SimPlatform* aircraft);
    AirstripEntry* RequestRecovery(SimPlatform* aircraft);
    void MarkReturn(AirstripEntry* entry);
    void Update(double time);
    void AlignToHost();
    void CompleteLaunch(AirstripEntry* entry);
    // The host was hit: the aircraft on its deck (in the world, still aboard, not yet airborne)
    // take the same hit.
    void DamageParked(int damage, int sourceId, bool report, int hitKind, int shooterId);
    AirstripEntry* EntryOf(const SimPlatform* aircraft) const;
    // The pattern point of the entry's approach state.
    void SetApproachPoint(AirstripEntry* entry);

    uint16_t airstripId = 0;
    int32_t databaseIndex = -1;
    uint8_t capabilityFlags = 0;
    double pointX[6] = {}, pointY[6] = {}, pointZ[6] = {};
    double runwayHeading = 0;
    double alignedX[6] = {}, alignedY[6] = {}, alignedZ[6] = {};
    std::vector<std::unique_ptr<AirstripEntry>> entries; // the queue, head first
    SimPlatform& host;
    int32_t aircraftIds[kSlots];
    AirstripCommandTactic commandTactic;

    static int32_t NextEntryId();
    static void SetCounters(uint16_t airstripCounter, int32_t entryCounter);
    static uint16_t AirstripCounter();
    static int32_t EntryCounter();

private:
    AirstripEntry* NewEntry(SimPlatform* aircraft);
    OrderRecord* NewOrder(SimPlatform* aircraft, AirstripEntry* entry);
    void TakeSlot(SimPlatform* aircraft);
    void FreeSlot(SimPlatform* aircraft);
    void StartTaxi(AirstripEntry* e);
    void Land(AirstripEntry* e);
    void ProcessArrival(AirstripEntry* e);
    void StepApproach(AirstripEntry* e);
    // The aircraft leaves the airstrip's bookkeeping: links, its order, its slot.
    void ReleaseAircraft(AirstripEntry* e);
    void RemoveEntry(size_t index);
    bool m_updating = false;
};

// Every 5 s: the host's operation for the platforms it carries.
class PlatformOpEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 12;
    static constexpr double kPeriod = 5.0;
    PlatformOpEvent(EventTree& tree, double time, SimPlatform& host);
    ~PlatformOpEvent() override;
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    SimPlatform& m_host;
};

// The end of an aircraft's take-off run.
// Airstrip and entry are named by id and looked up when it runs: either may be gone by then.
class AirOpsEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 13;
    AirOpsEvent(EventTree& tree, double time, Airstrip& airstrip, AirstripEntry& entry);
    AirOpsEvent(EventTree& tree, double time, uint16_t airstripId, int32_t entryId);
    // Deletes itself.
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    uint16_t m_airstripId;
    int32_t m_entryId;
};

// The airstrip of that id, the queued aircraft of that entry id; null when none.
Airstrip* FindAirstrip(uint16_t id);
AirstripEntry* FindAirstripAircraft(int32_t entryId);
