// The save forms of the mission records, which a running mission writes into its save file:
// fixed fields little-endian field by field, lists as a count and their items, sections closed
// by the 16-bit marker. Restoring checks every count against what the stream holds.
#pragma once
#include <cstdint>

#include "Velmora/missions/ScenarioRecords.h"

class SaveStreamInterface;

constexpr uint16_t kScenarioSaveMarker = 9696;

void SaveScenarioEntity(SaveStreamInterface& stream, ScenarioEntity& entity);
bool RestoreScenarioEntity(SaveStreamInterface& stream, ScenarioEntity& entity);
void SaveScenarioWaypoint(SaveStreamInterface& stream, ScenarioWaypoint& waypoint);
bool RestoreScenarioWaypoint(SaveStreamInterface& stream, ScenarioWaypoint& waypoint);
void SaveScenarioAirCorridor(SaveStreamInterface& stream, ScenarioAirCorridor& corridor);
bool RestoreScenarioAirCorridor(SaveStreamInterface& stream, ScenarioAirCorridor& corridor);
void SaveScenarioAirStation(SaveStreamInterface& stream, const ScenarioAirStation& station);
bool RestoreScenarioAirStation(SaveStreamInterface& stream, ScenarioAirStation& station);
void SaveScenarioTextLabel(SaveStreamInterface& stream, const ScenarioTextLabel& label);
bool RestoreScenarioTextLabel(SaveStreamInterface& stream, ScenarioTextLabel& label);
// What follows the goal's own fields: marker, unique name, group number, marker.
void SaveScenarioGoalTail(SaveStreamInterface& stream, const ScenarioGoal& goal);
bool RestoreScenarioGoalTail(SaveStreamInterface& stream, ScenarioGoal& goal);
