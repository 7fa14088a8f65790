// The per-frame pump: drains "MPMsgQ" on the window thread and gives each event to the session,
// its screens or the simulation client. A peer's record is checked first: who may send it (the
// host, or anyone), its size, its texts and what an order may carry (a sweep the engine runs, a
// player's hit only on what is that player's). Nothing the pump applies is sent on.
#pragma once
#include <cstddef>
#include <cstdint>

class MPMsgQ;
class MPSession;

// Once per frame after the engine's messages; does nothing without a queue, a session or while
// suspended.
void PumpMultiplayerMessages();
// The pump on a given session and queue (tests and tools).
void PumpSession(MPSession& session, MPMsgQ& queue);

// A mission on stepped clocks: each machine's time moves by its own frames, so the host tells
// its players its time at every frame it steps (the wall clock's game keeps the sync every ten
// seconds). Called by the pump after the records.
void SyncSteppedClocks(MPSession& session);

// Held during a mission load: records wait in the queue meanwhile.
void SuspendMultiplayerPump(bool suspended);
bool MultiplayerPumpSuspended();

// The queue the network layer writes; null when none.
void SetMultiplayerQueue(MPMsgQ* queue);
MPMsgQ* GetMultiplayerQueue();

// One peer record (the transport's sender and the bytes received) as the pump handles it; the
// queue holds what the record leaves waiting for a later one.
void HandlePeerRecord(MPSession& session, MPMsgQ& queue, int32_t from, const uint8_t* bytes, size_t n);

// Tools: told of each record handed to the simulation (type and platform id) and of each
// refusal (sender, type, reason). Null: none.
struct PumpWatchers {
    void (*applied)(uint8_t type, int32_t id) = nullptr;
    void (*refused)(int32_t from, int32_t type, const char* reason) = nullptr;
};
void SetPumpWatchers(const PumpWatchers& watchers);
