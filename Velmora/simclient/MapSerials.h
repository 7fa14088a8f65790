// The serials of the map's mirrors across a saved game. A loaded game makes the mirrors of what
// the fresh start did not have (a torpedo in the water) as the engine announces them, with the
// next serials free; the contacts, the stations and the replay know each object by its serial,
// so the saved ones come back, and the counter with them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class MemorySaveStream;
class SaveStreamInterface;
class TacticalObject;

struct SavedMapSerials {
    int32_t counter = 0;
    std::vector<std::pair<int32_t, int32_t>> mirrors; // entity id, serial
    bool operator==(const SavedMapSerials&) const = default;
};

SavedMapSerials CurrentMapSerials();
// Gives an object the next serial no object holds yet (a mirror's motion, which the replay's
// orders name it by, in step), so that another may take the one it stood under. The new serial.
int32_t MoveToFreshSerial(TacticalObject& object);
// Each mirror of a saved id takes its saved serial; an object that stands under it now moves to a
// serial of its own. The counter then is the saved one, or the highest serial an object holds
// when that is higher. How many saved mirrors the game does not have.
int32_t ApplyMapSerials(const SavedMapSerials& serials);

// The counter back at the saved count, or at the highest serial above it that an object holds
// (the serials the fresh start of a load gave past the count went with what it made). One walk
// over the objects, whatever the counter stood at before.
void RestoreSerialCounter(int32_t saved);

// A tag, the counter, the count, per mirror its id and serial, then a marker.
bool WriteMapSerials(SaveStreamInterface& stream, const SavedMapSerials& serials);
// A stream that does not start with the tag (a save written before) is left where it was and out
// stays empty; a section that does not read fails with the reason.
bool ReadMapSerials(MemorySaveStream& stream, std::optional<SavedMapSerials>& out, std::string* why);

// When each mirror's map symbol and scene object are next brought up to date: its phase in the
// frames' cycle, and the generator that gives each new object its first phase. A loaded game's
// mirrors would otherwise keep the phases of the fresh start, and look their platforms up in
// other frames than the saved run's.
struct SavedDisplayPhases {
    uint32_t generator = 0;
    std::vector<std::pair<int32_t, double>> mirrors; // entity id, phase
    bool operator==(const SavedDisplayPhases&) const = default;
};
SavedDisplayPhases CurrentDisplayPhases();
// How many saved mirrors the game does not have.
int32_t ApplyDisplayPhases(const SavedDisplayPhases& phases);
// A tag, the generator, the count, per mirror its id and phase, then a marker.
bool WriteDisplayPhases(SaveStreamInterface& stream, const SavedDisplayPhases& phases);
// As ReadMapSerials: no tag, nothing read; a phase that is not finite fails.
bool ReadDisplayPhases(MemorySaveStream& stream, std::optional<SavedDisplayPhases>& out, std::string* why);
