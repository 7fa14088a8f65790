// A mission from its file to a running simulation and back: SimLoad connects the engine and sends the start-up messages and every
// platform, StartSim starts the engine, UpdateSimulationFrame runs one frame, SimUnload ends it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/ScenarioMessages.h"

class GameDatabase;
class SolutionManagerInterface;
class SoundSpeedProfileInterface;

// Stand-ins where no mission gives them (the engine probe) or the mission's area has no terrain:
// open sea 2000 m deep everywhere, and the ocean with the profile's defaults.
SolutionManagerInterface& OpenSeaTerrain();
SoundSpeedProfileInterface& DefaultOceanEnvironment();

// The rescue submersible's database object: a player's boat marked LOADOUTDSRV carries one.
inline constexpr int32_t kRescueSubmersibleObject = 1540;

// The engine's view of a mission platform.
ScenarioUnit UnitFromScenarioEntity(ScenarioEntity& entity);

// Every platform's start: a random point of its start box when the box's first x is above 0,
// and the course towards its first waypoint when it has one.
void ApplyStartPositions(GameScenario& scenario);

// Hull id of the player's platform: hull when the mission has a drivable platform with it, the
// first drivable platform's when hull is negative (none asked for); else -1.
int32_t ChoosePlayerHull(const GameScenario& scenario, int32_t hull);

// Loads the chosen mission into the engine: the start-up messages, the air corridors, then the
// player's platform once with the player flag and every other platform in list order, each with
// the air stations it hosts. False (with a debug line naming the step) when a step fails. The
// database must stay loaded until SimUnload.
// playerSlot numbers the player's block of ids: the running id counter starts at slot x 2000 + 4000.
// A multiplayer client passes startEngine false: no library is loaded, its player's platform goes
// to the host and the other platforms are the host's to send.
bool SimLoad(ScenarioManager& manager, const GameDatabase& database, int playerSlot = 0, bool startEngine = true);
// Without a session, starts the engine and the clock. In one, the game container starts the
// engine once every player's machine has loaded, and the clock stands (a forced pause) till
// ReleaseSessionClock.
void StartSim();
bool SessionStartPending();
// The session's start: the clock held by StartSim runs, from now (the wait is not game time).
void ReleaseSessionClock();
// Drains the engine's messages until the mirror holds expected platforms or limitMs of real time
// passed (the engine announces its platforms on its first pass); under a stepped clock, until
// kEngineWaitSteps steps at the present time passed. Answers how many it holds.
size_t AwaitAnnouncements(size_t expected, int64_t limitMs);
inline constexpr int kEngineWaitSteps = 100;
// The engine's replies; under a stepped clock after a step at the present game time.
void PumpEngineAtPresentTime();
// One frame: timed events, the engine's messages, the entity mirror, and the area and time goals
// at most once per 0.5 s of game time.
void UpdateSimulationFrame();
// What the goal manager checks each half second of game time (none: nothing).
void SetAreaAndTimeGoalCheck(void (*check)());
double GetLastGoalCheckTime();
// A loaded game's goal clock goes on from the saved one.
void SetLastGoalCheckTime(double t);
void SimUnload();
