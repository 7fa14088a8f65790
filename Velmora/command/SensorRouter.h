// The stations' sensor actions: trackers, display sweeps, switching and pinging of the own
// ship's sensor units, and the sound speed profile.
#pragma once
#include <cstdint>

class OwnShipMastInterface;
struct _Action;

// True when the action was a sensor action (done, or answered null without an own ship).
int32_t RouteSensorAction(_Action* action);
// The own ship's mast of a database name (made on first use), for action 15600; null when the
// database has no such mast or no mission runs.
OwnShipMastInterface* FindOwnShipMast(const char* name);
