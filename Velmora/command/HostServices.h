// The host services a station plug-in asks for once with command 10: 38 numbered functions and
// objects, written into the data word of each request record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stations/StationPublic.h"

class BaseWindow;
class DLLHostWindow;
struct ControllerDefinition;

// For each record, the value of the service whose id is its code; records with other ids keep
// what the plug-in wrote. layer is the host window's drawing layer (service 450).
void FillServiceTable(_Action* records, int32_t count, GxLayer3Base* layer);
// The value FillServiceTable writes for an id, and whether the table has that id.
bool HostServiceValue(int32_t id, GxLayer3Base* layer, intptr_t* value);

// Service 525: a note on the navigation chart (a text mark "Station mark") at a world position
// (metres), unless a text mark lies within a metre; nothing without the chart.
void AddMapMarkAt(double x, double y);

// Service 430 draws from the host's one generator, reseeded from the game seed at mission start.
void SeedStationRandom(uint32_t seed);
// Its state now: seeding with it goes on from here.
uint32_t StationRandomState();

// Service 513: station -1 hands the first record to the host's router (true when accepted);
// another id makes that loaded station's window act on it as if returned for command = type.
// 0 when no such station is loaded.
int32_t SendActionsToStation(int32_t station, _Action* action, int32_t type);

// The router of the game's requests (station -1), the game's own once InstallStationRouter ran; without one only
// the saved-mission request 541 is answered (StationRestoreRecord).
using HostActionRouter = int32_t (*)(_Action* action, int32_t count);
void SetHostActionRouter(HostActionRouter router);
int32_t RouteHostActions(_Action* action, int32_t count);

// The station windows 513 can reach, by their station id (the host windows register themselves).
void RegisterStationHost(DLLHostWindow* window);
void UnregisterStationHost(DLLHostWindow* window);
// Every station's timers fall due ms later: a paused frame of a stepped run gives the stations no
// ticks, so their crews work at the same game times whether or not the game was paused.
void HoldStationTimers(uint32_t ms);
DLLHostWindow* FindStationHost(int32_t stationId);
// A station-to-station message (410): to the station whose id is the action's value, or to every
// loaded station (the sender too) for -1; the message id is the target, its word the data.
void SendActionToStations(const _Action& action);

// ---- Stations' saved blocks ---------------------------------------------------------------

// What one station wrote of itself into a saved game.
struct StationBlock {
    int32_t stationId = 0;
    std::vector<uint8_t> bytes;
};
// A station's block larger than this is not one of ours: it is neither kept nor read back.
inline constexpr size_t kMaxStationBlockBytes = size_t(1) << 20;

// Sends message 540 to every loaded station of the list, in list order, but the navigation
// entry "NAV"; each writes its block into a stream of its own. A station that writes nothing
// or more than the limit has no block (a debug line for the latter).
std::vector<StationBlock> CollectStationBlocks(ControllerDefinition& definition);

// The blocks of a resumed mission, held until its stations have started again: while held, the
// reply to the 541 request of a starting station is a record over its own block (from its
// start), else null. The starting station is the one whose host window was made last.
void HoldStationBlocks(std::vector<StationBlock> blocks);
void ForgetStationBlocks();
StationSaveRecord* StationRestoreRecord();
// How many bytes of its held block a station has read; -1 when none is held for it.
int64_t StationBlockBytesRead(int32_t stationId);
// The stations were loaded before the resume read their blocks: each loaded station of the list
// with a held block is unloaded and loaded again in its place, so that its start reads the block
// (the shown one is shown again). How many started again.
int32_t RestartStationsWithHeldBlocks(ControllerDefinition& definition, BaseWindow* parent);
