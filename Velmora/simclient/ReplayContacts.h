// The replay records of a contact: what the contact manager's replay hook hands over (a new
// contact, its samples or solution, its identity, its drop) as records of the replay file.
#pragma once
#include <cstdint>

#include "Velmora/simclient/ReplayFile.h"

class ContactTrack;

namespace replay {

// The record for hook event 1, 5, 6 or 8 of the track; kind -1 for any other event. Game times
// become times of day by dayStart (the mission's start time of day).
Record ContactRecord(int32_t event, ContactTrack& track, double gameTime, double dayStart);
// Hands it to the mission's recorder (none: nothing).
void RecordContactEvent(int32_t event, ContactTrack& track, double gameTime);

} // namespace replay
