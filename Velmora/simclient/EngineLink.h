// The game's end of the connection to the engine library Brinemark: loading and binding it, the
// two queues, and the overflow list that keeps the window thread from blocking on a full queue
// while the simulation runs. Window thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/BrinemarkPublic.h"

// Loads "Brinemark.DLL" from the root install folder when not loaded, drops every waiting message
// (the order numbers restart at 0), binds the export and fetches both queues. False when the
// library or its export is missing.
bool ConnectEngine();
// Stops the engine (thread joined, the clock as the engine found it), clears both queues and
// the waiting messages and unloads the library. Harmless when nothing is loaded.
void DisconnectEngine();

// Space for one to-engine message of the queue's slot size. queued true: a queue slot, publish
// it with CommitWrite after filling; false: a waiting block already on the overflow list.
// Before the simulation runs it waits for a free slot, at most kStartUpWaitMs, then answers null;
// while it runs a full queue puts the message on the overflow list. Null also without a queue.
uint8_t* ReserveEngineSlot(bool* queued);
inline constexpr int64_t kStartUpWaitMs = 5000;
// Moves waiting messages into the queue, oldest first; true when some remain.
bool FlushEngineOverflow();
// Frees every waiting message unsent and restarts the order numbers at 0.
void ClearEngineOverflow();
int EngineOverflowCount();

MsgQ* ToEngineQueue();   // null when no engine runs on this machine
MsgQ* FromEngineQueue();
bool EngineLoaded();

// Under a stepped clock, once the engine has its clock, every message waits on the overflow list
// (held) and goes to the engine at its next step, in order. Cleared by ConnectEngine and
// DisconnectEngine.
void SetEngineMessagesHeld(bool held);
bool EngineMessagesHeld();
// The messages held for the engine's next step, each as its queue slot's bytes, and the order
// number: what a saved game keeps of them.
std::vector<std::vector<uint8_t>> HeldEngineMessages();
// In place of those held now (a loaded game's: what its fresh start held goes). False, changing
// nothing, without an engine queue or for a message that is not one slot long.
bool ReplaceHeldEngineMessages(const std::vector<std::vector<uint8_t>>& messages, int32_t orderNumber);
// Under a stepped clock: hands the engine a step to game time `time` and waits until it has taken
// every held message (withHeld; else only what is already queued), dispatched them, run the events
// due and reported its newcomers. Its replies wait in arrival order for PumpEngineMessages. False
// when no step was taken (no stepped clock, no engine, or it stopped).
bool TakeEngineStep(double time, bool withHeld = true);
// Moves the engine's replies off its queue, in arrival order, into the list PumpEngineMessages
// reads first.
void CollectEngineReplies();
// The oldest collected reply into `out` (the queue's slot size); false when none is left.
bool TakeCollectedEngineReply(std::vector<uint8_t>& out);
// While one lives, messages go straight to the queue though messages are held (a save's own
// message, which travels alone).
class DirectEngineSend {
public:
    DirectEngineSend();
    ~DirectEngineSend();
    DirectEngineSend(const DirectEngineSend&) = delete;
    DirectEngineSend& operator=(const DirectEngineSend&) = delete;

private:
    bool m_was;
};

// Set by StartSim, cleared by SimUnload: chooses between waiting and the overflow list.
void SetSimulationRunning(bool running);
bool SimulationRunning();

// The running number of route orders: the next one.
int32_t NextOrderNumber();
int32_t CurrentOrderNumber();

// Tests and tools: an export to call in place of loading the library (null restores loading),
// and the step taken between attempts while waiting for queue room (default: a 1 ms sleep).
void SetEngineConnectFunction(ConnectToTheSimEngineFn connect);
using EngineWaitStep = void (*)();
void SetEngineWaitStep(EngineWaitStep step);
