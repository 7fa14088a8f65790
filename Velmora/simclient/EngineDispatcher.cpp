// The dispatcher of engine messages. Every slot is checked against its type's record (type and
// size) before a handler sees it; motion records of platforms the game does not know yet are
// kept by id and applied after that platform's announcement.
#include "Velmora/simclient/EngineDispatcher.h"

#include <cmath>
#include <deque>

#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/SessionRelay.h"
#include "platform/DebugSink.h"

namespace {

// Takes each engine record, picks a case by its type byte, decodes it into the matching message
// and passes it to an entity handler, a hook or the save flags kept here. PumpEngineMessages is
// the entry for the local engine: it dispatches the replies collected during a step, then the live
// queue, then lets waiting outgoing messages move up. Motion for an id without an entity goes into
// g_deferred, and the announcement of that id takes it out again. This state is file-level and has
// no lock, so the calls belong on one thread.
struct Deferred {
    int32_t id;
    bool hasState = false, hasVelocity = false;
    MsgMotionState state;
    MsgMotionVelocity velocity;
};
std::deque<Deferred> g_deferred;
bool g_saveAcknowledged = false;
int32_t g_saveStatus = 0;

// Keeps one entry per id, so a newer record of the same kind overwrites the older one and only the
// latest is applied. With 64 ids held, a new one evicts the front entry, the id that was first
// kept, even if it was updated since.
Deferred& DeferredFor(int32_t id)
{
    for (Deferred& d : g_deferred)
        if (d.id == id)
            return d;
    if (g_deferred.size() >= kMaxDeferred) {
        DebugPrint("Motion of platform %d dropped: too many unknown platforms\n", g_deferred.front().id);
        g_deferred.pop_front();
    }
    Deferred d{};
    d.id = id;
    g_deferred.push_back(d);
    return g_deferred.back();
}

// Relayed as the announcement is: a client's pump applies what the host already sent.
void ApplyDeferred(int32_t id, bool relay)
{
    for (auto it = g_deferred.begin(); it != g_deferred.end(); ++it) {
        if (it->id != id)
            continue;
        // Copied and erased before the handlers run, so d stays valid and the entry cannot be
        // applied a second time even if a handler changes the list.
        const Deferred d = *it;
        g_deferred.erase(it);
        if (d.hasState)
            HandleMotionStateMsg(d.state, relay);
        if (d.hasVelocity)
            HandleMotionPositionMsg(d.velocity, relay);
        return;
    }
}

void Unhandled() { platform::DebugWrite("ERROR ERROR Unhandled Msg From Sim Engine\n"); }

void EntityFlag(const MsgEntityFlag& m, bool relay)
{
    if (!ValidPlatformId(m.header.id))
        return;
    // The relay comes before the lookup, so peers get the flag even when this side has no such
    // entity; the station message below is sent in that case too.
    if (SessionRelay* session = GetSessionRelay(); session && relay) {
        uint8_t bytes[sizeof m];
        EncodeEngineMsg(m, bytes, sizeof bytes);
        session->SendToAll(bytes, sizeof bytes);
    }
    EntityMirror* e = FindEntity(m.header.id);
    const bool on = m.value != 0.0;
    if (e)
        e->MutableTrack().engineFlag = on ? 1 : 0;
    if (auto& send = GetMirrorHooks().sendStationMessage)
        send(-1, on ? 14016 : 14017, m.header.id);
}

void MotionDebug(const MsgMotionDebug& m)
{
    EntityMirror* e = FindEntity(m.header.id);
    if (!e)
        return;
    MotionState s;
    e->motion->GetState(m.time, s);
    // fmod leaves a value between -360 and 360, and the two steps below bring it to the short way
    // round: 350 against 10 gives 340, then -20, and 10 against 350 gives -340, then 20.
    double dh = std::fmod(m.heading - s.heading, 360.0);
    if (dh > 180)
        dh -= 360;
    if (dh < -180)
        dh += 360;
    DebugPrint("MotionDebug %5d %lf %9.7lf %9.7lf %9.7lf %9.7lf %9.7lf %9.7lf\n", m.header.id, m.time, s.x - m.x,
               s.y - m.y, s.z - m.z, dh, s.pitch - m.pitch, s.roll - m.roll);
}

// Decodes the slot as Msg; false (dropped) when its type or size is not the record's.
template <typename Msg>
bool As(const uint8_t* slot, size_t n, Msg& out)
{
    return DecodeEngineMsg(slot, n, out);
}

} // namespace

namespace {
EngineRecordWatcher g_recordWatcher = nullptr; // window thread only
} // namespace

void SetEngineRecordWatcher(EngineRecordWatcher watcher) { g_recordWatcher = watcher; }

void DispatchEngineRecord(const uint8_t* slot, size_t n, bool relay)
{
    // The watcher runs ahead of the type and size checks, so it also gets records that are dropped
    // below and must check the length itself.
    if (g_recordWatcher)
        g_recordWatcher(slot, n);
    const uint8_t type = EngineMsgTypeOf(slot, n);
    switch (type) {
    case kMsgPlatformInfo: {
        MsgPlatformInfo m;
        if (As(slot, n, m)) {
            HandlePlatformInfoMsg(m, relay, false, 1);
            // Runs after the handler so that the entity can exist by the time its kept motion is
            // applied.
            ApplyDeferred(m.header.id, relay);
        }
        return;
    }
    case kMsgMotionState: {
        MsgMotionState m;
        // The id is checked before anything is kept, so an invalid one cannot push a real platform
        // out of the 64 places.
        if (!As(slot, n, m) || !ValidPlatformId(m.header.id))
            return;
        if (FindEntity(m.header.id)) {
            HandleMotionStateMsg(m, relay);
        } else {
            Deferred& d = DeferredFor(m.header.id);
            d.state = m;
            d.hasState = true;
        }
        return;
    }
    case kMsgMotionVelocity: {
        MsgMotionVelocity m;
        if (!As(slot, n, m) || !ValidPlatformId(m.header.id))
            return;
        if (FindEntity(m.header.id)) {
            HandleMotionPositionMsg(m, relay);
        } else {
            Deferred& d = DeferredFor(m.header.id);
            d.velocity = m;
            d.hasVelocity = true;
        }
        return;
    }
    case kMsgMotionCommand: {
        MsgMotionCommand m;
        if (As(slot, n, m))
            HandleMotionCommandMsg(m, relay);
        return;
    }
    case kMsgPlatformRemoved: {
        MsgPlatformRemoved m;
        if (As(slot, n, m))
            HandlePlatformRemovedMsg(m, relay);
        return;
    }
    case kMsgMountAngles: {
        MsgMountAngles m;
        if (As(slot, n, m))
            HandleMountAnglesMsg(m, relay);
        return;
    }
    case kMsgSensorState: {
        MsgSensorState m;
        if (As(slot, n, m))
            HandleSensorStateMsg(m, relay);
        return;
    }
    case kMsgType47: {
        MsgType47 m;
        if (As(slot, n, m))
            HandleType47Msg(m, relay);
        return;
    }
    case kMsgWeaponEvent: {
        MsgWeaponEvent m;
        if (As(slot, n, m))
            HandleWeaponEventMsg(m, relay);
        return;
    }
    case kMsgDetection: {
        MsgDetection m;
        if (As(slot, n, m))
            if (auto& report = GetMirrorHooks().reportDetection)
                report(m.header.id, m.detectedId);
        return;
    }
    case kMsgDamage: {
        MsgDamage m;
        if (As(slot, n, m))
            HandleDamageMsg(m, false, relay);
        return;
    }
    case kMsgTransientReport: {
        MsgTransientReport m;
        if (As(slot, n, m))
            HandleLaunchedMsg(m, relay);
        return;
    }
    case kMsgCarriedState: {
        MsgCarriedState m;
        if (As(slot, n, m))
            HandleType43Msg(m, relay);
        return;
    }
    case kMsgEntityFlag: {
        MsgEntityFlag m;
        if (As(slot, n, m))
            EntityFlag(m, relay);
        return;
    }
    case kMsgSaveRestoreDone: {
        MsgSaveRestoreDone m;
        if (As(slot, n, m)) {
            g_saveAcknowledged = true;
            g_saveStatus = m.status;
        }
        return;
    }
    case kMsgMotionDebug: {
        MsgMotionDebug m;
        if (As(slot, n, m))
            MotionDebug(m);
        return;
    }
    case kMsgPilotState: {
        MsgPilotState m;
        if (As(slot, n, m))
            HandlePilotStateMsg(m, relay);
        return;
    }
    default:
        Unhandled();
        return;
    }
}

void PumpEngineMessages()
{
    MsgQ* from = FromEngineQueue();
    if (!from)
        return;
    // What a step collected came first; a handler may pump again, so each is taken before it runs.
    std::vector<uint8_t> reply;
    while (TakeCollectedEngineReply(reply))
        DispatchEngineRecord(reply.data(), reply.size(), true);
    while (uint8_t* slot = from->PeekRead()) {
        // The record is read in place, so the slot is released only after the dispatch returns;
        // released earlier, the engine could write the next record over it.
        DispatchEngineRecord(slot, static_cast<size_t>(from->SlotSize()), true);
        from->ReleaseRead();
    }
    // Held messages wait for the next step.
    if (!EngineMessagesHeld())
        FlushEngineOverflow();
}

bool SaveAcknowledged() { return g_saveAcknowledged; }
int32_t SaveAcknowledgedStatus() { return g_saveStatus; }
// Only the flag is reset; the status keeps the previous answer until the next acknowledgement, so
// it belongs to the current request only while SaveAcknowledged is true.
void ClearSaveAcknowledged() { g_saveAcknowledged = false; }
size_t DeferredMotionCount() { return g_deferred.size(); }
void ClearDeferredMotion() { g_deferred.clear(); }
