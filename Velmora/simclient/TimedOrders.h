// The game's timed orders in a saved game: every event of the tree in its pre-order, each by its
// kind, due time and what it belongs to (a sensor unit, one of its display models, a mast, an
// emitter, the own ship). A load finds each again on what the mission has, or makes it, and
// builds the tree in the saved order, so events due at one time fire as they did.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class SaveStreamInterface;

// A count, then per event its kind, due time and owner, a marker after each and one after all.
// grouped: each kind follows its group (2 the own ship's timers, 0 the others).
bool WriteTimedOrders(SaveStreamInterface& stream, bool grouped = false);

struct TimedOrderRecord {
    int32_t kind = 0;
    double due = 0;
    int32_t owner = 0;   // platform id (sensor, sweep, emitter), mast id, damage points
    int32_t mount = 0;   // sensor mount, emitter sensor index, damage kind
    int32_t place = 0;   // a display model's place in its unit's list
    double period = 0;   // interval or period
};
// Reads the section at the stream's position: false, with the reason, for a count out of range,
// a kind no event has (grouped: or a group that is not its kind's), a time or a period that is
// not finite, a missing marker or a record cut short. Nothing in the mission changes.
bool ReadTimedOrders(SaveStreamInterface& stream, std::vector<TimedOrderRecord>& out, std::string* why, bool grouped = false);
// The records in place of the tree the mission has: each event found on its owner (made when
// the owner has none), the tree rebuilt in their order. What the load has no owner for is left
// out; events of the mission that no record names leave the tree (those the tree owns are
// deleted). Answers the records left out.
int32_t ApplyTimedOrders(const std::vector<TimedOrderRecord>& records);
