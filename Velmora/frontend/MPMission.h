// A session's mission as the front end plays it: what the session needs of this game, the host's
// choice of scenario, a player's claim on a boat, the scenario a client takes from the host's
// choice, and the mission's start on each machine with the in-game container tied to the session.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/multiplayer/MPSession.h"

// The services every session of this game gets: the database's checks and language, the
// version, the clock, the player record's scenario, the sides of the chosen scenario's boats and
// the host's game time.
MPServices GameSessionServices();

// Host: the mission (a bare name of the scenario folder) chosen as the selection's OK in a
// session chooses it: loaded with the seed into the front end's scenario, kept in the player
// record with its check values and sent to the players; every claim is released when the
// mission changes. False when this machine does not host or the mission does not load.
bool ChooseSessionScenario(const std::string& fileName, int32_t seed);

// Client: the host's choice. The mission is looked for with the host's check values in the
// scenario folder, then in its folder "incoming"; found, it is loaded with the host's seed and no
// boat chosen. Missing or not loading: box 1555 with the name, followed by 1557, and no scenario.
bool TakeScenarioChoice(const ScenarioChoiceRecord& choice);

// Claims the drivable boat with that hull id (request 1 with its hull word: the hull id over its
// entity record number); it becomes the entity this machine controls. False without a session,
// a loaded scenario or such a boat.
bool ClaimSessionHull(int32_t hullId);

// Claims a selection's drivable as its item data stands (hull id over its value, negative while
// the class may still be chosen): request 1 with that word; the boat becomes the entity this
// machine controls. False without a session, a loaded scenario or such a boat.
bool ClaimSessionDrivable(int32_t data);

// How the selection shows one drivable boat (its hull id and the value it lists by itself) against
// the players' claims: a claim on that hull with a non-zero value shows that value and the
// player's name, and only the local player may still pick it.
struct ClaimMark {
    int32_t value = 0;
    std::string name; // empty: nobody claimed it
    bool selectable = true;
};
ClaimMark MarkForDrivable(int32_t hullId, int32_t ownValue, const MPPlayerList& players, const MPPlayer* local);

// The hull id of the boat chosen for this machine in the loaded scenario; 0 when none.
int32_t ChosenSessionHull();
bool SessionScenarioLoaded();

// Starts the loaded scenario as this machine's share of the session's mission: progress screen,
// the mission start, and the container tied to the session. False when nothing is loaded or it
// does not start.
bool StartSessionMission();
// Unties the container from the session (the mission ended or the session is gone).
void EndSessionMission();
bool SessionMissionRunning();
