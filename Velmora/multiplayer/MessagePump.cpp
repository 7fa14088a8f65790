// The multiplayer pump and the rules for what a peer may send.
#include "Velmora/multiplayer/MessagePump.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <string>

#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/multiplayer/PeerTransport.h"
#include "Velmora/multiplayer/SessionRecords.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "engine/BrinemarkPublic.h"
#include "platform/DebugSink.h"
#include "platform/Paths.h"

namespace {

// Takes events from the multiplayer queue and applies them to the session, the entity mirror and
// the engine. Each peer record passes checks of length, size field and sender, then is either
// decoded as a session record or matched to an exact engine record size. From there the role
// decides: a host queues clients' orders for its engine, while a client mirrors shared orders and
// dispatches the host's reports. The queue pointer, the suspend flag and the watchers are shared
// by the whole file, and the queue also carries launches that are still incomplete.
MPMsgQ* g_queue = nullptr;
bool g_suspended = false;
PumpWatchers g_watchers;

// The size of each engine record a peer may send; 0 for a type no peer sends.
size_t EngineRecordSize(uint8_t type)
{
    // HandlePeerRecord demands exactly this size, so a type added here becomes acceptable on the
    // wire and one left out is refused as "type". The sender's right to send it is judged
    // separately.
    switch (type) {
    case kMsgCreatePlatform: return sizeof(MsgCreatePlatform);
    case kMsgAddOrder: return sizeof(MsgAddOrder);
    case kMsgAddOrderFinal: return sizeof(MsgAddOrderFinal);
    case kMsgSearchPattern: return sizeof(MsgSearchPattern);
    case kMsgEmbarkedPlatforms: return sizeof(MsgEmbarkedPlatforms);
    case kMsgCreateWorldObject: return sizeof(MsgCreateWorldObject);
    case kMsgAddToGroup: return sizeof(MsgAddToGroup);
    case kMsgActivatePlatform: return sizeof(MsgActivatePlatform);
    case kMsgRemoteState: return sizeof(MsgRemoteState);
    case kMsgWeaponPresets: return sizeof(MsgWeaponPresets);
    case kMsgApplyRemoteState: return sizeof(MsgApplyRemoteState);
    case kMsgPlatformInfo: return sizeof(MsgPlatformInfo);
    case kMsgSetMotionState: return sizeof(MsgSetMotionState);
    case kMsgMotionState: return sizeof(MsgMotionState);
    case kMsgSetVelocity: return sizeof(MsgSetVelocity);
    case kMsgMotionVelocity: return sizeof(MsgMotionVelocity);
    case kMsgMotionCommandToEngine: return sizeof(MsgMotionCommandToEngine);
    case kMsgMotionCommand: return sizeof(MsgMotionCommand);
    case kMsgRemovePlatform: return sizeof(MsgRemovePlatform);
    case kMsgPlatformRemoved: return sizeof(MsgPlatformRemoved);
    case kMsgMountAngles: return sizeof(MsgMountAngles);
    case kMsgWeaponEvent: return sizeof(MsgWeaponEvent);
    case kMsgSensorControl: return sizeof(MsgSensorControl);
    case kMsgSensorState: return sizeof(MsgSensorState);
    case kMsgDetection: return sizeof(MsgDetection);
    case kMsgHit: return sizeof(MsgHit);
    case kMsgDamage: return sizeof(MsgDamage);
    case kMsgCollision: return sizeof(MsgCollision);
    case kMsgTransient: return sizeof(MsgTransient);
    case kMsgTransientReport: return sizeof(MsgTransientReport);
    case kMsgCarriedState: return sizeof(MsgCarriedState);
    case kMsgEntityFlag: return sizeof(MsgEntityFlag);
    case kMsgType47: return sizeof(MsgType47);
    case kMsgWeaponCommand: return sizeof(MsgWeaponCommand);
    case kMsgMotionDebug: return sizeof(MsgMotionDebug);
    case kMsgPilotState: return sizeof(MsgPilotState);
    case kMsgSaveRestore: return sizeof(MsgSaveRestore);
    case kMsgSaveRestoreDone: return sizeof(MsgSaveRestoreDone);
    default: return 0;
    }
}

// Orders a client sends the host for its engine.
bool IsClientOrder(uint8_t type)
{
    // Types 18, 23 and 25 are left out of the ranges and pass only if IsSharedOrder takes them.
    return (type >= 11 && type <= 17) || (type >= 19 && type <= 22) || type == 24 || type == 26 || type == 39 ||
           type == 48 || IsSharedOrder(type);
}

// This range overlaps the client orders, for example at 24, 26, 39 and 48. The receiver's role
// tells which meaning applies, as SenderRefusal asks only one of the two questions for each role.
bool IsEngineReport(uint8_t type) { return type >= 23 && type <= 50; }

void Refuse(int32_t from, int32_t type, const char* reason)
{
    // The reason may point into a caller's local string, so a watcher that keeps it must copy the
    // text. The type is -1 when the record was too short to have one.
    DebugPrint("MP refused from %d type %d: %s\n", from, type, reason);
    if (g_watchers.refused)
        g_watchers.refused(from, type, reason);
}

// Who may send what: the host takes only requests, chat, keep-alives and clients' orders; a
// client takes the session's state and the engine's reports only from the host.
const char* SenderRefusal(const PeerTransport& t, int32_t from, uint8_t type)
{
    // Returns null for an accepted sender, otherwise the reason. A host also refuses records
    // bearing its own id, since its own orders do not come in this way.
    if (t.Hosting()) {
        if (type == kRecGameRoomRequest || type == kRecChat || type == kRecKeepAlive || IsClientOrder(type))
            return from == t.LocalId() ? "own id" : nullptr;
        return "not for the host";
    }
    // Tested before the host-only list, so a type accepted here is taken from any sender even if
    // its number also lies in the report range.
    if (ClientTakesFromClient(type))
        return nullptr;
    const bool hostOnly = type == kRecPlayerData || type == kRecGameState || type == kRecScenarioChoice ||
                          type == kRecGameRules || type == kRecTimeSync || type == kRecPauseState ||
                          type == kRecGoalFired || IsEngineReport(type);
    if (!hostOnly)
        return "not for a client";
    // Until the host is known nobody counts as the host, not even a sender whose id happens to
    // equal kUnknown.
    return t.HostId() != PeerTransport::kUnknown && from == t.HostId() ? nullptr : "not from the host";
}

// A player's hit counts only for what is the player's: its boat's collisions and ice (source -1)
// and those of what it launched (the platforms whose host is its boat). The hits of weapons are
// the host engine's own, and a hit from the host is the host's.
const char* HitRefusal(MPSession& session, int32_t from, const uint8_t* bytes, size_t n)
{
    MsgHit m;
    if (from == session.Transport().HostId() || !DecodeEngineMsg(bytes, n, m))
        return nullptr;
    // An unknown sender and a player with no hull both end up with boat 0 and are refused below.
    const MPPlayer* player = session.FindPlayer(from);
    const int32_t boat = player ? player->HullId() : 0;
    if (boat <= 0)
        return "a hit from a player without a boat";
    // 0xFFFF is how the record spells the source -1 described above.
    if (m.sourceId != 0xFFFF)
        return "a hit with a source";
    // The player's own boat passes even if the mirror does not hold it; anything else must be
    // mirrored. With boat 40, a hit on platform 57 passes if its hostId is 40 and is refused if it
    // is 41.
    const EntityMirror* hit = FindEntity(m.header.id);
    if (m.header.id != boat && !(hit && hit->hostId == boat))
        return "a hit on what is not the player's";
    return nullptr;
}

// What no peer's order may carry, whoever sends it: a sensor sweep the engine cannot run, which
// would stall the host's engine and every machine's emitter timers; a hit on what is not the
// sender's.
const char* OrderRefusal(MPSession& session, int32_t from, uint8_t type, const uint8_t* bytes, size_t n)
{
    if (type == kMsgSensorControl) {
        MsgSensorControl m;
        // The time is tested as well as the interval, so a NaN or an infinity is refused before
        // the record reaches an engine or the mirror.
        if (DecodeEngineMsg(bytes, n, m) && (!SweepIntervalRunnable(m.interval) || !std::isfinite(m.time)))
            return "sweep interval";
    }
    if (type == kMsgHit)
        return HitRefusal(session, from, bytes, n);
    return nullptr;
}

void Applied(uint8_t type, const uint8_t* bytes, size_t n)
{
    if (!g_watchers.applied)
        return;
    // Reads the four bytes at offset 4 as the entity id. They are copied because the buffer need
    // not be aligned for an int32_t; a record under eight bytes reports id 0.
    int32_t id = 0;
    if (n >= 8)
        std::memcpy(&id, bytes + 4, sizeof id);
    g_watchers.applied(type, id);
}

// The mirror's side of an order every player hears.
void ApplySharedOrder(uint8_t type, const uint8_t* bytes, size_t n)
{
    switch (type) {
    case kMsgMotionCommandToEngine: {
        MsgMotionCommandToEngine m;
        if (DecodeEngineMsg(bytes, n, m))
            HandleMotionCommandMsg(m, false);
        break;
    }
    case kMsgRemovePlatform: {
        MsgRemovePlatform m;
        if (DecodeEngineMsg(bytes, n, m)) {
            // The mirror's handler takes the engine's removal report, so one is made from the
            // order. The copied header still carries the order's type and size, and both must be
            // replaced. The order names no hitter, hence -1 twice.
            MsgPlatformRemoved r = ZeroedEngineMsg<MsgPlatformRemoved>();
            r.header = m.header;
            r.header.type = kMsgPlatformRemoved;
            r.header.size = sizeof r;
            r.lastHitSource = r.lastHitShooter = -1;
            HandlePlatformRemovedMsg(r, false);
        }
        break;
    }
    case kMsgSensorControl: {
        MsgSensorControl m;
        if (DecodeEngineMsg(bytes, n, m))
            HandleSensorStateMsg(m, false);
        break;
    }
    case kMsgHit: {
        MsgHit m;
        if (DecodeEngineMsg(bytes, n, m)) {
            // A hit is shown to the mirror as damage: level becomes the percentage and strength
            // the damage. As with removal, the header's type and size must be rewritten after the
            // copy. The shooter is unknown here, hence -1.
            MsgDamage d = ZeroedEngineMsg<MsgDamage>();
            d.header = m.header;
            d.header.type = kMsgDamage;
            d.header.size = sizeof d;
            d.percent = m.level;
            d.lastHitSource = m.sourceId;
            d.lastHitShooter = -1;
            d.damage = m.strength;
            HandleDamageMsg(d, false, false);
        }
        break;
    }
    case kMsgTransient: {
        MsgTransient m;
        if (DecodeEngineMsg(bytes, n, m))
            HandleLaunchedMsg(m, false);
        break;
    }
    default: break;
    }
}

// A client's launch, as the host's engine gets it: the new platform's motion and velocity come
// first, its creation (type 22) last. The host mirrors the platform then and tells every player,
// so that the engine's reports on it reach them all.
constexpr size_t kMostHeldLaunches = 8;

HeldLaunch& HeldLaunchFor(std::deque<HeldLaunch>& held, int32_t id)
{
    // One entry per platform id, so motion and velocity for the same launch meet in it whichever
    // comes first.
    for (HeldLaunch& h : held)
        if (h.id == id)
            return h;
    // Launches whose creation never arrives would otherwise pile up. With eight held, a ninth id
    // pushes out the oldest, and that launch is later mirrored without its early motion. The
    // returned reference must be used before the deque changes again.
    if (held.size() >= kMostHeldLaunches)
        held.pop_front();
    held.push_back({});
    held.back().id = id;
    return held.back();
}

void MirrorClientLaunch(std::deque<HeldLaunch>& held, uint8_t type, const uint8_t* bytes, size_t n)
{
    // Motion and velocity are kept only for ids the mirror does not know yet; for a known platform
    // they are not part of a launch. A second record of the same kind replaces the first.
    if (type == kMsgSetMotionState) {
        MsgSetMotionState m;
        if (DecodeEngineMsg(bytes, n, m) && ValidPlatformId(m.header.id) && !FindEntity(m.header.id))
            HeldLaunchFor(held, m.header.id).state.assign(bytes, bytes + n);
    } else if (type == kMsgSetVelocity) {
        MsgSetVelocity m;
        if (DecodeEngineMsg(bytes, n, m) && ValidPlatformId(m.header.id) && !FindEntity(m.header.id))
            HeldLaunchFor(held, m.header.id).velocity.assign(bytes, bytes + n);
    } else if (type == kMsgApplyRemoteState) {
        MsgApplyRemoteState m;
        if (!DecodeEngineMsg(bytes, n, m) || FindEntity(m.header.id))
            return;
        // The entry is moved out and erased before the platform is created, so it does not linger
        // if creation is refused. Without an entry, launch stays empty and only the creation is
        // used.
        HeldLaunch launch;
        for (auto it = held.begin(); it != held.end(); ++it)
            if (it->id == m.header.id) {
                launch = std::move(*it);
                held.erase(it);
                break;
            }
        // The platform has to exist in the mirror before motion and velocity can be applied to it,
        // so a refusal ends the launch here.
        if (!HandlePlatformInfoMsg(m, true, false, 1))
            return;
        MsgSetMotionState state;
        if (DecodeEngineMsg(launch.state.data(), launch.state.size(), state))
            HandleMotionStateMsg(state, true);
        MsgSetVelocity velocity;
        if (DecodeEngineMsg(launch.velocity.data(), launch.velocity.size(), velocity))
            HandleMotionPositionMsg(velocity, true);
    }
}

void HandleEngineRecord(MPSession& session, MPMsgQ& queue, uint8_t type, const uint8_t* bytes, size_t n)
{
    if (session.Transport().Hosting()) {
        // A client's order enters the engine's queue as a local one would, and goes no further.
        SendEngineRecord(bytes, n, SendRule::ToHost, false);
        // Runs for every order, but acts only on the three launch types. The watcher below hears
        // only of shared orders on a host.
        MirrorClientLaunch(queue.heldLaunches, type, bytes, n);
        if (IsSharedOrder(type)) {
            ApplySharedOrder(type, bytes, n);
            Applied(type, bytes, n);
        }
        return;
    }
    // On a client these change the mirror directly and skip DispatchEngineRecord, which serves the
    // host's reports below.
    if (IsSharedOrder(type)) {
        ApplySharedOrder(type, bytes, n);
        Applied(type, bytes, n);
        return;
    }
    switch (type) {
    case kMsgPlatformInfo: {
        // The host tells the launching player of its own weapon as well.
        MsgPlatformInfo m;
        if (DecodeEngineMsg(bytes, n, m) && FindEntity(m.header.id))
            return;
        // The watcher is told before the dispatch, so it sees the mirror as it was without this
        // platform.
        Applied(type, bytes, n);
        DispatchEngineRecord(bytes, n, false);
        return;
    }
    case kMsgSetMotionState:
    case kMsgSetVelocity:
    case kMsgCollision:
    case kMsgWeaponCommand:
        return; // orders for an engine this machine does not run
    case kMsgSaveRestore:
    case kMsgSaveRestoreDone:
    case kMsgMotionDebug:
        // Between this machine and its own engine only.
        platform::DebugWrite("ERROR ERROR Unhandled Msg From MP ReceiveThread\n");
        return;
    default:
        Applied(type, bytes, n);
        DispatchEngineRecord(bytes, n, false);
        return;
    }
}

void RebuildPlayers(MPSession& session, const PlayerDataRecord& r)
{
    DebugPrint("Received Set Player Data From MP ReceiveThread\n");
    // Departures must be announced before ClearPlayers, while the old names still exist. With ids
    // 1, 2 and 3 in the session and 1 and 3 in the record, player 2 is announced as gone. A list
    // that has not shrunk skips this comparison.
    if (r.players.size() < session.Players().size()) {
        for (const auto& p : session.Players()) {
            bool kept = false;
            for (const PlayerEntry& e : r.players)
                kept = kept || e.id == p->id;
            if (!kept)
                session.RaiseNotify(kNotifyPlayerLeft, p->name.c_str());
        }
    }
    // The record is the complete list, so the players are rebuilt from nothing instead of merged.
    session.ClearPlayers();
    session.ApplyGameRules(r.rules, r.flagWord);
    const int32_t localId = session.Transport().LocalId();
    int index = 0;
    for (const PlayerEntry& e : r.players) {
        auto p = std::make_unique<MPPlayer>();
        p->id = e.id;
        p->flags = e.flags;
        p->slot = e.slot;
        p->side = e.side;
        p->hullWord = e.hullWord;
        p->name = e.name;
        DebugPrint("MP_Msg_SetClientPlayerData***Player Index in Array: %d\n", index++);
        DebugPrint("MP_Msg_SetClientPlayerData***Player Id: %d player flags: %d\n", e.id, e.flags);
        // Taken before the move, which leaves p empty; the session owns the player afterwards.
        MPPlayer* raw = p.get();
        session.AppendPlayer(std::move(p));
        // The old local player went with the cleared list, so it must be set again from the new
        // entries.
        if (e.id == localId)
            session.SetLocalPlayer(raw);
    }
    // Raised once, after the whole list and the rules are in place, so listeners do not see a
    // half-built list.
    session.RaiseNotify(kNotifyPlayers, &session.Players());
}

void HandleEvent(MPSession& session, MPMsgQ& queue, MPEvent& e)
{
    PeerTransport& t = session.Transport();
    switch (e.kind) {
    case MPEvent::kRecord: HandlePeerRecord(session, queue, e.from, e.bytes.data(), e.bytes.size()); return;
    case MPEvent::kSessionLost:
        // The transport is reset first, so a listener that reacts to the notice finds it already
        // out of the lost session.
        t.ResetAfterSessionLost();
        session.RaiseNotify(kNotifySessionLost, &e.value);
        return;
    case MPEvent::kPlayerAdded: {
        // Clients ignore this event and learn of players from the host's player data. A player
        // already listed is not added twice.
        if (!t.Hosting() || session.FindPlayer(e.from))
            return;
        // The host's own arrival comes as an event too: it is marked as host and ready and becomes
        // the local player, while others start with no flags.
        const bool local = e.from == t.LocalId();
        MPPlayer* p = session.AddPlayer(e.from, e.name, local ? MPPlayer::kHost | MPPlayer::kReady : 0);
        if (local)
            session.SetLocalPlayer(p);
        // The player list goes out before the scenario choice, so a newcomer is sent the session
        // first and then what it is to play.
        session.BroadcastPlayerData();
        ScenarioChoiceRecord chosen;
        auto& services = session.Services();
        // Only the newcomer gets the choice, as the others are not addressed. A choice whose
        // check1 is kNoCheck1 is not sent.
        if (!local && services.chosenScenario && services.chosenScenario(chosen) && chosen.check1 != kNoCheck1)
            session.SendScenarioChoice(chosen.name, chosen.check1, chosen.check2, chosen.seed, e.from);
        return;
    }
    case MPEvent::kPlayerRemoved:
        // The host does not remove itself, and removals arriving once its own id is unknown are
        // ignored.
        if (t.Hosting() && e.from != t.LocalId() && t.LocalId() != PeerTransport::kUnknown) {
            session.RemovePlayer(e.from);
            session.BroadcastPlayerData();
        }
        return;
    case MPEvent::kHostFound: session.RaiseNotify(kNotifyHostFound, &e.host); return;
    case MPEvent::kEnumDone: session.RaiseNotify(kNotifyEnumDone, &e.value); return;
    case MPEvent::kConnectDone: session.RaiseNotify(kNotifyConnectDone, &e.value); return;
    }
}

} // namespace

void HandlePeerRecord(MPSession& session, MPMsgQ& queue, int32_t from, const uint8_t* bytes, size_t n)
{
    // The type is the byte at offset 2. A three-byte record is still too short, but its type can
    // be named in the refusal.
    const int32_t type = bytes && n >= 3 ? bytes[2] : -1;
    if (!bytes || n < 4)
        return Refuse(from, type, "short");
    if (n > kMaxSessionRecord)
        return Refuse(from, type, "long");
    // The record's own size field must equal the bytes received, so neither a cut record nor one
    // with a tail goes further.
    if (RecordSizeField(bytes, n) != n)
        return Refuse(from, type, "size field");
    const uint8_t t = static_cast<uint8_t>(type);
    // The sender is checked before any decoding, so a record from the wrong peer has no effect
    // beyond the refusal.
    if (const char* why = SenderRefusal(session.Transport(), from, t))
        return Refuse(from, type, why);
    std::string why;
    // Session records are decoded here and each case returns; only types without a case go on to
    // the engine checks below.
    switch (t) {
    case kRecPlayerData: {
        PlayerDataRecord r;
        if (!DecodePlayerData(bytes, n, r, &why))
            return Refuse(from, type, why.c_str());
        RebuildPlayers(session, r);
        return;
    }
    case kRecGameState: {
        int32_t code = 0;
        if (!DecodeGameState(bytes, n, code, &why))
            return Refuse(from, type, why.c_str());
        // The notice carries a pointer to a local, as do the scenario, chat and pause notices, so
        // a listener must copy what it wants to keep.
        session.RaiseNotify(kNotifyGameState, &code);
        return;
    }
    case kRecScenarioChoice: {
        ScenarioChoiceRecord c;
        if (!DecodeScenarioChoice(bytes, n, c, &why))
            return Refuse(from, type, why.c_str());
        // The name is joined to the scenario folders: a bare name or nothing.
        if (!platform::IsBareName(c.name))
            return Refuse(from, type, "not a bare name");
        session.RaiseNotify(kNotifyScenario, &c);
        return;
    }
    case kRecGameRoomRequest: {
        GameRoomRequestRecord q;
        if (!DecodeGameRoomRequest(bytes, n, q, &why))
            return Refuse(from, type, why.c_str());
        session.HandleGameRoomRequest(q.code, from, q.argument);
        return;
    }
    case kRecChat: {
        ChatRecord c;
        if (!DecodeChat(bytes, n, c, &why))
            return Refuse(from, type, why.c_str());
        // The sender written in the record is replaced by the one the event names, so a player
        // cannot chat under another's id.
        c.sender = from;
        session.RaiseNotify(kNotifyChat, &c);
        return;
    }
    case kRecGameRules: {
        GameRulesRecord g;
        if (!DecodeGameRules(bytes, n, g, &why))
            return Refuse(from, type, why.c_str());
        // Applied before the notice, which carries no data: listeners have to read the new rules
        // from the session.
        session.ApplyGameRules(g.rules, g.flagWord);
        session.RaiseNotify(kNotifyRules, nullptr);
        return;
    }
    case kRecTimeSync: {
        double time = 0;
        if (!DecodeTimeSync(bytes, n, time, &why))
            return Refuse(from, type, why.c_str());
        // A time that decodes well may still be turned down by the session, and that is reported
        // as a refusal too.
        if (!session.TakeHostTime(time))
            return Refuse(from, type, "time");
        return;
    }
    case kRecPauseState: {
        PauseStateRecord p;
        if (!DecodePauseState(bytes, n, p, &why))
            return Refuse(from, type, why.c_str());
        session.SetPauseState(p.paused != 0, p.holder);
        session.RaiseNotify(kNotifyPause, &p);
        return;
    }
    case kRecKeepAlive:
        if (!DecodeKeepAlive(bytes, n, &why))
            return Refuse(from, type, why.c_str());
        return;
    case kRecGoalFired: {
        GoalFiredRecord g;
        if (!DecodeGoalFired(bytes, n, g, &why))
            return Refuse(from, type, why.c_str());
        if (session.Services().triggerGoal)
            session.Services().triggerGoal(g.goalId, g.value, g.time);
        return;
    }
    default: break;
    }
    // These checks go from cheap to specific: known type, exact length, then the contents, which
    // OrderRefusal can decode only from a record of the right size.
    const size_t size = EngineRecordSize(t);
    if (size == 0)
        return Refuse(from, type, "type");
    if (n != size)
        return Refuse(from, type, "size");
    if (const char* refusal = OrderRefusal(session, from, t, bytes, n))
        return Refuse(from, type, refusal);
    HandleEngineRecord(session, queue, t, bytes, n);
}

void PumpSession(MPSession& session, MPMsgQ& queue)
{
    MPEvent e;
    // A handler may hold the pump (a mission about to load): the rest waits in the queue.
    while (!g_suspended && queue.Pop(e))
        HandleEvent(session, queue, e);
    // Records were lost: carrying on would leave this machine out of step.
    if (queue.TakeOverflow()) {
        DebugPrint("MP queue overflowed: session lost\n");
        const int32_t reason = 1;
        session.Transport().ResetAfterSessionLost();
        session.RaiseNotify(kNotifySessionLost, &reason);
    }
}

void PumpMultiplayerMessages()
{
    // While suspended nothing is read or cleared; events stay queued for the first call after the
    // pump resumes.
    if (g_suspended || !g_queue)
        return;
    MPSession* session = GetSession();
    // Without a session the events have no receiver, and leaving them would hand them to the next
    // session.
    if (!session) {
        g_queue->Clear();
        return;
    }
    PumpSession(*session, *g_queue);
    SyncSteppedClocks(*session);
}

void SyncSteppedClocks(MPSession& session)
{
    const std::function<double()>& stepped = session.Services().steppedGameTime;
    // -1 stands for no time to send: a client, or a host without a stepped clock.
    const double t = stepped && session.LocalIsHost() ? stepped() : -1.0;
    // A time is sent only when it differs from the last, so a clock standing at 12.5 is sent once
    // however often the pump runs.
    if (t >= 0.0 && t != session.steppedTimeSent)
        session.SendTimeSync(t);
    // The -1 is stored as well, so a clock that goes away and returns at 12.5 has that time sent
    // again.
    session.steppedTimeSent = t;
}

// Takes effect in the middle of a drain too, as PumpSession reads the flag before each event.
void SuspendMultiplayerPump(bool suspended) { g_suspended = suspended; }
bool MultiplayerPumpSuspended() { return g_suspended; }
// Only the pointer is kept and nothing here deletes it, so the queue must outlive its use or be
// replaced with null first.
void SetMultiplayerQueue(MPMsgQ* queue) { g_queue = queue; }
MPMsgQ* GetMultiplayerQueue() { return g_queue; }
// Replaces the whole set, so a watcher left empty in the new one is switched off.
void SetPumpWatchers(const PumpWatchers& watchers) { g_watchers = watchers; }
