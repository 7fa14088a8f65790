// Engine link: module state of the connection and the overflow list.
#include "Velmora/simclient/EngineLink.h"

#include <cstring>
#include <deque>
#include <new>

#include "Utils/CursorList.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/Paths.h"

namespace {

// Keeps the connection to the engine library and decides where each outgoing message goes:
// straight into the engine's queue or, when that is full or messages are held, into a list of heap
// copies. FlushEngineOverflow later moves the copies into the queue in their order. In stepped
// running TakeEngineStep feeds held messages to the engine, and the engine's replies are set aside
// in g_collected, from where the dispatcher takes them. Until ConnectEngine has succeeded both
// queues are null.
struct WaitingMessage {
    explicit WaitingMessage(uint8_t* b) : bytes(b) {}
    ~WaitingMessage() { delete[] bytes; }
    uint8_t* bytes;
};

platform::ModuleHandle g_library = nullptr;
ConnectToTheSimEngineFn g_connect = nullptr;
ConnectToTheSimEngineFn g_connectOverride = nullptr;
MsgQ* g_toEngine = nullptr;
MsgQ* g_fromEngine = nullptr;
CursorList<WaitingMessage> g_overflow(true);
int32_t g_orderNumber = 0;
bool g_running = false;
bool g_held = false;
bool g_direct = false;
std::deque<std::vector<uint8_t>> g_collected;

void DefaultWaitStep() { platform::SleepMilliseconds(1); }
EngineWaitStep g_waitStep = &DefaultWaitStep;

} // namespace

bool ConnectEngine()
{
    ConnectToTheSimEngineFn connect = g_connectOverride;
    if (!connect) {
        if (!g_library) {
            const std::string path = platform::JoinPath(GetInstallFolders().root, kEngineLibraryName);
            g_library = platform::LoadModule(path);
            if (!g_library)
                return false;
        }
        ClearEngineOverflow();
        connect = reinterpret_cast<ConnectToTheSimEngineFn>(platform::ModuleSymbol(g_library, kConnectToTheSimEngineName));
        if (!connect)
            return false;
    } else {
        ClearEngineOverflow();
    }
    g_connect = connect;
    g_held = false;
    g_collected.clear();
    MsgQ* to = nullptr;
    MsgQ* from = nullptr;
    // Success means only that connect was called: a queue it leaves null stays null, and the
    // functions below test for that.
    connect(&to, &from);
    g_toEngine = to;
    g_fromEngine = from;
    return true;
}

void DisconnectEngine()
{
    g_held = false;
    g_collected.clear();
    // The engine thread must be gone before the code it runs is unmapped.
    DisconnectFromTheSimEngine(g_connect);
    g_connect = nullptr;
    g_toEngine = nullptr;
    g_fromEngine = nullptr;
    ClearEngineOverflow();
    if (g_library)
        platform::FreeModule(g_library);
    g_library = nullptr;
}

// With queued true the result is a queue slot the caller must fill and commit. With queued false
// and a non-null result it is a buffer already in the overflow list, to be filled before the next
// flush, which copies and removes it. Null means the message cannot be sent.
uint8_t* ReserveEngineSlot(bool* queued)
{
    if (queued)
        *queued = false;
    if (!g_toEngine)
        return nullptr;
    // Between steps the engine reads nothing: a full queue must not be waited on.
    if (g_direct) {
        // Takes a queue slot even while older messages wait in the overflow list, so a direct
        // message goes ahead of them.
        if (uint8_t* slot = g_toEngine->ReserveWrite()) {
            if (queued)
                *queued = true;
            return slot;
        }
        return nullptr;
    }
    if (!g_running && !g_held) {
        // Loading: the engine polls its queue; wait for room, but not for a dead engine.
        const int64_t start = platform::Milliseconds();
        for (;;) {
            if (uint8_t* slot = g_toEngine->ReserveWrite()) {
                if (queued)
                    *queued = true;
                return slot;
            }
            if (platform::Milliseconds() - start >= kStartUpWaitMs)
                return nullptr;
            g_waitStep();
        }
    }
    // Flushing first keeps the order: a new message never overtakes a waiting one.
    if (!g_held && !FlushEngineOverflow()) {
        if (uint8_t* slot = g_toEngine->ReserveWrite()) {
            if (queued)
                *queued = true;
            return slot;
        }
    }
    // A full slot, zeroed, because the flush copies SlotSize bytes whatever the message's own
    // length is.
    const size_t size = static_cast<size_t>(g_toEngine->SlotSize());
    uint8_t* bytes = new (std::nothrow) uint8_t[size]();
    if (!bytes)
        return nullptr;
    auto* waiting = new (std::nothrow) WaitingMessage(bytes);
    if (!waiting) {
        delete[] bytes;
        return nullptr;
    }
    g_overflow.Append(waiting);
    DebugPrint("Waiting queue %d\n", g_overflow.Count());
    return bytes;
}

bool FlushEngineOverflow()
{
    if (!g_toEngine)
        return g_overflow.Count() > 0;
    // The head is removed only after its copy is committed, so when the queue fills up the rest
    // stays in order for the next call; true tells the caller that some remain.
    while (WaitingMessage* head = g_overflow.First()) {
        uint8_t* slot = g_toEngine->ReserveWrite();
        if (!slot)
            return true;
        std::memcpy(slot, head->bytes, static_cast<size_t>(g_toEngine->SlotSize()));
        g_toEngine->CommitWrite();
        g_overflow.Remove(head, true);
    }
    return false;
}

void ClearEngineOverflow()
{
    g_overflow.Clear();
    g_orderNumber = 0;
}

int EngineOverflowCount() { return g_overflow.Count(); }

void SetEngineMessagesHeld(bool held) { g_held = held; }

std::vector<std::vector<uint8_t>> HeldEngineMessages()
{
    std::vector<std::vector<uint8_t>> held;
    if (!g_toEngine)
        return held;
    const size_t size = static_cast<size_t>(g_toEngine->SlotSize());
    for (WaitingMessage* m = g_overflow.First(); m; m = g_overflow.Next())
        held.emplace_back(m->bytes, m->bytes + size);
    return held;
}

bool ReplaceHeldEngineMessages(const std::vector<std::vector<uint8_t>>& messages, int32_t orderNumber)
{
    if (!g_toEngine)
        return false;
    const size_t size = static_cast<size_t>(g_toEngine->SlotSize());
    // All sizes are checked before the list is cleared, so a refused set leaves the present
    // messages and order number untouched.
    for (const auto& m : messages)
        if (m.size() != size)
            return false;
    g_overflow.Clear();
    for (const auto& m : messages) {
        auto* bytes = new uint8_t[size];
        std::memcpy(bytes, m.data(), size);
        g_overflow.Append(new WaitingMessage(bytes));
    }
    g_orderNumber = orderNumber;
    return true;
}
bool EngineMessagesHeld() { return g_held; }

void CollectEngineReplies()
{
    if (!g_fromEngine)
        return;
    const size_t size = static_cast<size_t>(g_fromEngine->SlotSize());
    while (uint8_t* slot = g_fromEngine->PeekRead()) {
        // Copied, because the slot goes back to the engine on release. No handler runs here, so
        // the mirror is not changed by these replies in the middle of a step.
        g_collected.emplace_back(slot, slot + size);
        g_fromEngine->ReleaseRead();
    }
}

bool TakeCollectedEngineReply(std::vector<uint8_t>& out)
{
    if (g_collected.empty())
        return false;
    out = std::move(g_collected.front());
    g_collected.pop_front();
    return true;
}

bool TakeEngineStep(double time, bool withHeld)
{
    TimeManager* tm = GetTimeManager();
    // Held messages stay held for an engine that takes no steps.
    if (!g_held || !g_toEngine || !tm || !tm->EngineTakesSteps(CollectEngineReplies))
        return false;
    // The queue takes what fits; a step of several rounds hands the rest round by round, and
    // only the last runs the events.
    for (;;) {
        // If 10 messages are held and the engine empties a queue with room for 4 between rounds,
        // the rounds carry 4, 4 and 2, and only the third is handed over as the last. Without
        // withHeld there is one round and the held messages stay.
        const bool more = withHeld && FlushEngineOverflow();
        if (!tm->HandStep(EngineStep{time, !more}, CollectEngineReplies))
            return false;
        if (!more)
            return true;
    }
}

// Direct sending takes effect only if messages are held at this moment; otherwise the usual path
// applies. The old value is kept so that nested scopes restore it.
DirectEngineSend::DirectEngineSend() : m_was(g_direct) { g_direct = g_held; }
DirectEngineSend::~DirectEngineSend() { g_direct = m_was; }
MsgQ* ToEngineQueue() { return g_toEngine; }
MsgQ* FromEngineQueue() { return g_fromEngine; }
bool EngineLoaded() { return g_library != nullptr || g_connect != nullptr; }
void SetSimulationRunning(bool running) { g_running = running; }
bool SimulationRunning() { return g_running; }
// Counts up before returning, so the first number after ClearEngineOverflow is 1.
int32_t NextOrderNumber() { return ++g_orderNumber; }
int32_t CurrentOrderNumber() { return g_orderNumber; }
void SetEngineConnectFunction(ConnectToTheSimEngineFn connect) { g_connectOverride = connect; }
void SetEngineWaitStep(EngineWaitStep step) { g_waitStep = step ? step : &DefaultWaitStep; }
