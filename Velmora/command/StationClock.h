// The stations' crews work on window timers that the host keeps on the frame clock, and draw
// from the host's one generator: a saved game that goes on exactly carries what each timer had
// left at the save and the generator's state, and gives them back once the stations have
// started again on their blocks.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class MemorySaveStream;
class SaveStreamInterface;
struct ControllerDefinition;

struct SavedStationTimer {
    int32_t station = 0;
    int32_t id = 0;  // the station's timer id
    int32_t nth = 0; // which of the station's timers with that id, in the station's own order
    uint32_t left = 0; // milliseconds until it falls due
    bool operator==(const SavedStationTimer&) const = default;
};

struct SavedStationClock {
    uint32_t random = 0;
    int32_t shown = 0; // the station on the screen (0: none); a shown station's crew runs timers of its own
    int32_t over = 0;  // the command screen over it: the chart (1100), the entity view (1400) or none (0)
    std::vector<SavedStationTimer> timers; // in due order
    bool operator==(const SavedStationClock&) const = default;
};

// The timers of the list's loaded stations as the clock stands now, and the generator.
SavedStationClock StationClockOf(const ControllerDefinition& definition);
// Each saved timer found again falls due what it had left from now, in the saved order; the
// generator takes its state. How many saved timers found no running timer.
int32_t ApplyStationClockTo(const ControllerDefinition& definition, const SavedStationClock& clock);
// The same for the game's station list (none: no timers), with the station the mission's
// container shows and the chart or entity view over it; the apply shows the saved ones first.
SavedStationClock CurrentStationClock();
int32_t ApplyStationClock(const SavedStationClock& clock);

// A tag, the generator, the shown station, the screen over it, the count, per timer its four
// fields, then a marker. The earlier tag's section has no screen over the station.
bool WriteStationClock(SaveStreamInterface& stream, const SavedStationClock& clock);
// A stream that does not start with the tag (a save written before) is left where it was and out
// stays empty; a section that does not read fails with the reason.
bool ReadStationClock(MemorySaveStream& stream, std::optional<SavedStationClock>& out, std::string* why);
