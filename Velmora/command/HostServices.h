// The host services a station plug-in asks for once with command 10: 38 numbered functions and
// objects, written into the data word of each request record.
#pragma once
#include <cstdint>

#include "stations/StationPublic.h"

class DLLHostWindow;

// For each record, the value of the service whose id is its code; records with other ids keep
// what the plug-in wrote. layer is the host window's drawing layer (service 450).
void FillServiceTable(_Action* records, int32_t count, GxLayer3Base* layer);
// The value FillServiceTable writes for an id, and whether the table has that id.
bool HostServiceValue(int32_t id, GxLayer3Base* layer, intptr_t* value);

// Service 430 draws from the host's one generator, reseeded from the game seed at mission start.
void SeedStationRandom(uint32_t seed);

// Service 513: station -1 hands the first record to the host's router (true when accepted);
// another id makes that loaded station's window act on it as if returned for command = type.
// 0 when no such station is loaded.
int32_t SendActionsToStation(int32_t station, _Action* action, int32_t type);

// The router of the game's requests (station -1). The station-router work installs the real one;
// until then only the saved-mission request 541 is answered (null: no saved mission is loading).
using HostActionRouter = int32_t (*)(_Action* action, int32_t count);
void SetHostActionRouter(HostActionRouter router);
int32_t RouteHostActions(_Action* action, int32_t count);

// The station windows 513 can reach, by their station id (the host windows register themselves).
void RegisterStationHost(DLLHostWindow* window);
void UnregisterStationHost(DLLHostWindow* window);
DLLHostWindow* FindStationHost(int32_t stationId);
// A station-to-station message (410): to the station whose id is the action's value, or to every
// loaded station (the sender too) for -1; the message id is the target, its word the data.
void SendActionToStations(const _Action& action);
