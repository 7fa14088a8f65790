// Drains the engine's queue into the entity mirror, the goals and the save code; window thread,
// once per frame and in the loops that wait for the engine.
#pragma once
#include <cstddef>
#include <cstdint>

// Does nothing without a from-engine queue; flushes the overflow list when the queue is empty.
void PumpEngineMessages();
// One record as the dispatcher handles it (a slot of slotSize bytes); the multiplayer pump and
// the fuzz target use it too. relay: forward to the peers.
void DispatchEngineRecord(const uint8_t* slot, size_t slotSize, bool relay);
// Tools: called with every record before the dispatcher handles it (null: none).
using EngineRecordWatcher = void (*)(const uint8_t* slot, size_t slotSize);
void SetEngineRecordWatcher(EngineRecordWatcher watcher);

// Set when the engine acknowledges a save or restore; the save code clears it before asking.
bool SaveAcknowledged();
// The status of the last acknowledgement: 0 done, else why the engine refused the stream.
int32_t SaveAcknowledgedStatus();
void ClearSaveAcknowledged();
// Motion records held for platforms not yet announced (at most kMaxDeferred, the oldest dropped).
inline constexpr size_t kMaxDeferred = 64;
size_t DeferredMotionCount();
void ClearDeferredMotion();
