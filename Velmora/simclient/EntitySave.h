// The entities' section of a saved game: every mirror with its map state, motion model and
// noises, the track counter and the world's noises. Loading checks every count, marker and
// index and fails (false) on the first that does not hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

class EntityMirror;
class SaveIn;
class SaveOut;
class SaveStreamInterface;
class TacticalObject;

inline constexpr int kSectionMarker = 9696;

bool SaveAllEntities(SaveStreamInterface& stream);
// Into a ready, empty table; false leaves the entities read so far in the table.
bool LoadAllEntities(SaveStreamInterface& stream);
// The same section read with the same checks into mirrors of no table, the tactical objects set
// aside: each is shown to visit, then deleted. Nothing of the game changes.
bool ReadEntitiesAside(SaveStreamInterface& stream, const std::function<void(const EntityMirror&)>& visit);
// The section in place of the mirrors a running mission has: a mirror of a saved id takes the
// saved state (its scene object and whoever points at it stay), one the game lacks is made, one
// the save lacks goes without a word to anyone; serials, the track counter and the world's noises
// as saved. Read aside first: a section that does not read, names an id twice or lacks the own
// ship changes nothing (false). made and dropped count the mirrors made and gone.
bool RestoreAllEntities(const uint8_t* data, size_t size, int32_t* made = nullptr, int32_t* dropped = nullptr);

// The map part of a section (the mirrors' and the contacts'); loading re-registers the object
// under its saved serial.
void SaveTacticalPart(SaveOut& o, TacticalObject& object);
bool LoadTacticalPart(SaveIn& in, TacticalObject& object);
