// The stations' sensor actions: trackers, display sweeps, switching and pinging of the own
// ship's sensor units, and the sound speed profile.
#pragma once
#include <cstdint>

class OwnShipMastInterface;
struct _Action;

// True when the action was a sensor action (done, or answered null without an own ship).
int32_t RouteSensorAction(_Action* action);
// A mark of a station: the contact manager takes the current detection of the platform by the own
// ship's sensor on the mount as a contact (made when new) at game time t. Nothing without that
// sensor or a detection of the platform.
void ReportChannelDetection(double t, int32_t mount, int32_t entityId, int32_t observer);
// The station whose actions are carried out until the next call (0: none): the displays made
// meanwhile are its.
void SetActingStation(int32_t stationId);
// A station restarted on a saved block asks for its displays again: it takes back those it
// released (the saved run's ids, places in the unit and timers) when it asks the same. The
// displays no restarted station took back then go.
void ReleaseStationDisplays(int32_t stationId);
void RemoveReleasedDisplays();
// The own ship's mast of a database name (made on first use), for action 15600; null when the
// database has no such mast or no mission runs.
OwnShipMastInterface* FindOwnShipMast(const char* name);
