// The weapons in flight whose seekers the crew held off over the wire: the target display turns
// each one on when its wire is lost, so the list goes into the display's saved block, after its
// own bytes: a count, then each weapon's id.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>

class SaveStreamInterface;

// More than the tubes that can hold a wire at once.
constexpr size_t kMaxHeldOffWeapons = 32;

bool WriteHeldOffWeapons(SaveStreamInterface& stream, const std::set<int32_t>& weapons);
// Leaves the set empty and answers false for a cut stream, a count above the limit or an id that
// no weapon can have (weapon ids are 1-65535).
bool ReadHeldOffWeapons(SaveStreamInterface& stream, std::set<int32_t>& weapons);
