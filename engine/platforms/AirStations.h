// Stations kept relative to a leader platform: a carrier's combat air patrol, flown by the
// aircraft it launches without a route of their own, and the places of platforms attached to a
// leader. With the mission's ReplenishStations setting an empty place is filled again by a new
// launch from the leader's deck.
#pragma once
#include <cstdint>
#include <vector>

#include "simshared/SimObject.h"

class SaveStreamInterface;
class SimPlatform;
class SimWorld;
struct MsgAddPlatformPart;

class FlightRecord : public SimObject {
public:
    static constexpr int kKind = 13;
    // A station not yet placed: the leader's patrol station is set when it first needs one.
    static constexpr double kUnset = -1.0;
    // Places beyond this are refused (a save that holds more is damaged).
    static constexpr int32_t kMaxPlaces = 256;

    // Kept in the leader's list of records until the leader goes, which deletes it.
    static FlightRecord* Create(SimPlatform& leader, bool own);
    ~FlightRecord() override;
    // Reason 1: a member gone empties its place (its type stays for a refill); the leader gone
    // deletes the record.
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

    // Fills an empty place of that type, else appends one; the platform leaves its formation and
    // every member gets its station order again.
    void AddMember(int32_t entityIndex, SimPlatform* platform);
    // Empties the platform's place, type and all.
    void RemoveMember(SimPlatform* platform);
    // With the setting on and not frozen: an aircraft aboard the leader of each empty place's
    // type goes for launch (one per empty place not already covered by a launch under way).
    void Replenish();
    // Every member's station order: air members stacked by place above the station, helicopters
    // 50 ft apart from 300 ft, fixed wing 75 ft apart above the station's height.
    void RebuildOrders();
    bool StationUnset() const { return offsetX == kUnset && offsetY == kUnset && offsetZ == kUnset; }
    int32_t FilledPlaces() const;

    // Field by field: the id, the station, the places with each member's engine id. Restore reads
    // one such record for this leader, looks the members up in the world and adds them; on a
    // damaged record it answers false and the record keeps no member.
    bool Save(SaveStreamInterface& stream, uint16_t tag) const;
    bool Restore(SaveStreamInterface& stream, uint16_t tag, SimWorld& world);
    static int32_t Counter();
    static void SetCounter(int32_t value);

    int32_t recordId = 0;
    double offsetX = kUnset, offsetY = kUnset, offsetZ = kUnset;
    bool frozen = false;
    bool own = false; // the leader's own air operations: its patrol station
    SimPlatform* leader = nullptr;
    std::vector<int32_t> memberTypes;
    std::vector<SimPlatform*> members;

private:
    explicit FlightRecord(SimPlatform& leader);
};

// The leader's records, its own first; empty for a platform that leads none.
std::vector<FlightRecord*> FlightRecordsOf(const SimPlatform& leader);
// The record of the leader's own air operations, or null.
FlightRecord* OwnFlightRecord(const SimPlatform& leader);
// The own record of a platform with airstrips (once).
FlightRecord* CreateOwnFlightRecord(SimPlatform& host);
// An unset patrol station is put 36576 m out at the leader's heading + 45 degrees, 3048 m up.
void SetPatrolStation(SimPlatform& host);
// Each of the leader's records, last to first, refills its empty places.
void ReplenishStations(SimPlatform& host);
// Docks other on leader: other is carried by leader and holds its present offset from it (level
// with it) as the one place of a new record of the leader's.
FlightRecord* AttachPlatform(SimPlatform& leader, SimPlatform& other);
// The game's flight for a platform: a station at the message's point (kept relative to the
// owner) and up to two new aircraft on it, 100 m and 10 m apart, the second following the
// first, attached to the owner and announced. Null when the owner does not exist.
FlightRecord* AddFlight(SimWorld& world, const MsgAddPlatformPart& m);
