// Handlers of the engine's messages about platforms, and the damage and weapon effects.
#include "Velmora/simclient/EntityHandlers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/EntityUpdate.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/ReplayEntities.h"
#include "Velmora/simclient/SceneWorld.h"
#include "platform/NumericCast.h"
#include "platform/Rand15.h"
#include "simshared/NavMath.h"
#include "simshared/SideRelation.h"

namespace {

// The last track number given out, so the first call of NextTrackNumber answers 1001.
int32_t g_trackCounter = 1000;
platform::Rand15 g_effectRandom;
// Game time before which the own ship's grounding makes no further sound; HandleDamageMsg moves it
// on by 10 each time it plays one.
double g_nextGroundingSound = 0.0;

constexpr int32_t kStationAll = -1;
// Limit per platform: a report on a further, unknown sensor is ignored, while those already listed
// keep being updated.
constexpr size_t kMaxRemoteSensors = 64;
// Values of a transient's value field that HandleLaunchedMsg treats specially, and the one
// AddWorldTransient sends.
constexpr int kSoundChaff = 1, kSoundAground = 8, kSoundHullPop = 9, kSoundExplosion = 11;

// The record goes to every peer first, stamped with its own size and type.
template <typename Msg>
void Relay(const Msg& msg, bool relay)
{
    // Does nothing without a session, so handlers can pass relay on unchanged. The type of msg
    // decides the size and type stamped, which is why handlers cast a shared layout to its message
    // type before the call.
    SessionRelay* session = GetSessionRelay();
    if (!relay || !session)
        return;
    // The stamps go into a copy, because the caller's record is const and is still being read.
    uint8_t bytes[sizeof(Msg)];
    EncodeEngineMsg(msg, bytes, sizeof bytes);
    session->SendToAll(bytes, sizeof bytes);
}

// The entity a record is about, after forwarding the record; null (nothing forwarded) while
// the table is not ready or the platform is unknown.
template <typename Msg>
EntityMirror* Target(const Msg& msg, bool relay)
{
    // The record is passed on as soon as the platform is found, before the handler has used it. A
    // check that must keep a bad record from the peers therefore has to stand before this call, as
    // the channel test in HandleMotionCommandMsg does.
    EntityMirror* e = EntityTableReady() ? FindEntity(msg.header.id) : nullptr;
    if (e)
        Relay(msg, relay);
    return e;
}

// A random fraction from 0 to 1 inclusive: the largest 15-bit number, 32767, gives exactly 1.
// Callers that turn it into an index must allow for that upper end.
double U() { return g_effectRandom.Next() / 32767.0; }

// Own ship id 0 means there is none, and then nothing counts as involved. Either entity may be
// null.
bool OwnShipInvolved(const EntityMirror* a, const EntityMirror* b)
{
    const int32_t own = OwnShipId();
    return own != 0 && ((a && a->id == own) || (b && b->id == own));
}

// The single way to the scene's effects. Without a world the effect is dropped, so handlers need
// no check of their own, and a null name becomes an empty string.
void Emit(const char* kind, int32_t object, double x, double y, double z, double size = 0, double delay = 0,
          const char* name = nullptr)
{
    if (SceneWorld* w = MirrorWorld())
        w->Effect(WorldEffect{kind, object, x, y, z, size, delay, name ? name : ""});
}

// The look is kept on the entity even when there is no world or scene object to show it. Look 3
// also ends the wake, and clearing wakes first means that the removal is sent once.
void SetLook(EntityMirror& e, int32_t look)
{
    e.damageLook = look;
    if (SceneWorld* w = MirrorWorld(); w && e.sceneObject)
        w->SetDamageLook(e.sceneObject, look);
    if (look == 3 && e.wakes) {
        e.wakes = 0;
        Emit("RemoveWake", e.sceneObject, 0, 0, 0);
    }
}

// Entity record number of a platform, for the score.
int32_t RecordNumberOf(int32_t id)
{
    // Answers -1 for an id of 0 or less, an unknown platform or one without an entity record;
    // callers replace that with a code for the cause.
    EntityMirror* e = id > 0 ? FindEntity(id) : nullptr;
    return e && e->entity ? e->entity->recordNumber : -1;
}

} // namespace

// Limits ids to 16 bits without zero. HandlePlatformRemovedMsg depends on this width when it packs
// the id above a 16-bit reason.
bool ValidPlatformId(int32_t id) { return id >= 1 && id <= 65535; }
// For fields that may name nobody: both -1 and 0 pass, and users then test for greater than 0.
bool ValidOptionalId(int32_t id) { return id >= -1 && id <= 65535; }

// Numbers run from 1001 to 9999 and start over: 9998 gives 9999, which gives 1001. A counter set
// to something outside the range, such as 0, also leads to 1001.
int32_t NextTrackNumber()
{
    g_trackCounter = g_trackCounter >= 9999 || g_trackCounter < 1000 ? 1001 : g_trackCounter + 1;
    return g_trackCounter;
}
int32_t GetTrackCounter() { return g_trackCounter; }
void SetTrackCounter(int32_t value) { g_trackCounter = value; }

// The variant lies at byte 80 of the record and is read with memcpy; SetWeaponEventVariant must
// use the same offset. Its meaning depends on the kind: an explosion splits it at 256, while a
// kind 6 event looks for 1 or 2.
int32_t WeaponEventVariant(const MsgWeaponEvent& msg)
{
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&msg) + 80, sizeof v);
    return v;
}

void SetWeaponEventVariant(MsgWeaponEvent& msg, int32_t variant)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&msg) + 80, &variant, sizeof variant);
}

// Builds the mirror of a new platform: check, forward, fill in, insert, then record for the
// replay. Null means that no mirror exists, because the table is not ready, a field is out of
// range, there is no model or the insertion failed. On success the table holds the entity until
// HandlePlatformRemovedMsg deletes it.
EntityMirror* HandlePlatformInfoMsg(const PlatformInfoLayout& msg, bool relay, bool mirror, int value)
{
    if (!EntityTableReady())
        return nullptr;
    const int32_t id = msg.header.id;
    if (!ValidPlatformId(id) || !ValidOptionalId(msg.hostId) || msg.side > 8) {
        DebugPrint("Platform record for %d dropped\n", id);
        return nullptr;
    }
    // Sent before the database lookup, so peers receive the record even if this machine ends up
    // making no mirror of it.
    Relay(static_cast<const MsgPlatformInfo&>(msg), relay);
    auto* e = new EntityMirror;
    e->id = id;
    e->destroyed = (msg.flags & 0x200) ? 1 : 0;
    // The mirrored id has to be set before mirroring starts, as the motion needs to know whose
    // commands it sends on.
    if (mirror) {
        e->motion->mirroredId = id;
        e->motion->StartMirroring();
    } else {
        e->motion->commandLag = 305.0;
    }
    e->collidable = static_cast<uint8_t>(value);
    e->side = msg.side;
    // 0 and -1 both mean no host; storing only -1 lets later code compare against one value.
    e->hostId = msg.hostId > 0 ? msg.hostId : -1;
    e->alliance = MirrorSides().GetRelation(PlayerSide(), msg.side, false);
    e->reportToContacts = (msg.flags & 0x20) ? 1 : 0;
    e->carried = (msg.flags & 0x100) ? 1 : 0;
    e->entityIndex = msg.entityIndex;
    const double now = GameClockTime();
    MirrorHooks& hooks = GetMirrorHooks();
    // Without a database the mirror is still made, just without entity, object and model, so later
    // code has to check those for null.
    if (const GameDatabase* db = MirrorDatabase()) {
        e->entity = db->GetEntityRecordAt(msg.entityIndex);
        e->object = db->GetObjectRecordOfEntity(msg.entityIndex);
        e->model = e->object ? db->Get3DRecord(e->object->model3d) : nullptr;
        // An entity the 3D world cannot show is not mirrored.
        if (!e->model) {
            delete e;
            return nullptr;
        }
    }
    if (hooks.registerForScore)
        hooks.registerForScore(*e);
    if (const ObjectRecord* o = e->object) {
        const int type = ObjectPlatformType(o);
        ComputeSpeedBands(type, o->slowSpeed, o->maxSpeed, &e->lowerSpeedBand, nullptr);
        if (type == 1 || type == 2) {
            // A negative weight is stored in hundredths: -250 gives 2.5, while 7000 stays 7000.
            e->motion->SetMass(now, o->weight >= 1 ? o->weight : -o->weight * 0.01);
            // The second factor is three times the first but at most 0.8: a shape of 0.2 gives
            // 0.6, and 0.3 would give 0.9 and is held at 0.8.
            e->motion->SetShapeFactors(now, o->hullShape, std::min(3.0 * o->hullShape, 0.8));
        }
    }
    // Platforms of the player's side get 0 to 998 from their id, for example 1000 gives 1. Others
    // get 1001 and up, so the two groups never share a number.
    e->trackNumber = e->side == PlayerSide() ? id % 999 : NextTrackNumber();
    e->UpdateLabel();
    e->UpdateSymbol();
    // Until this succeeds the entity belongs to this function, hence the delete on failure.
    if (!InsertEntity(e)) {
        delete e;
        return nullptr;
    }
    replay::RecordEntityCreated(*e, now);
    // Extras for what the own ship launched: a map symbol of its own, and sensors the ship can
    // follow unless the platform arrives already marked destroyed (0x200).
    if (OwnShipId() != 0 && e->hostId == OwnShipId()) {
        const int type = e->GetPlatformType();
        if ((type >= 7 && type <= 9) || (e->entity && std::strcmp(e->entity->tagName, "DSRV") == 0))
            e->SetMapKind(TacticalObject::kOwnLaunched);
        if (e->object && (e->object->objectFlags & 0x200) && !(msg.flags & 0x200) && hooks.registerLaunchedSensors)
            hooks.registerLaunchedSensors(*e);
    }
    return e;
}

// Sets position, angles and speed of a mirror. The first state also creates the scene object,
// which needs a position to be placed at; later ones find it present and only move the motion.
void HandleMotionStateMsg(const MotionStateLayout& msg, bool relay)
{
    EntityMirror* e = Target(static_cast<const MsgMotionState&>(msg), relay);
    if (!e)
        return;
    MotionInit init;
    init.x = msg.x;
    init.y = msg.y;
    init.z = msg.z;
    init.heading = msg.heading;
    init.pitch = msg.pitch;
    init.roll = msg.roll;
    e->motion->Init(msg.time, init);
    // The engine's state carries the speed as well; a mirror that waited for the velocity
    // record would stand still in between.
    e->motion->SetVel(msg.time, msg.speed);
    replay::RecordEntityState(*e, GameClockTime(), msg.time, msg.x, msg.y, msg.z, msg.heading, msg.pitch, msg.roll, msg.speed);
    e->motionStateReceived = 1;
    e->velocityReceived = 1;
    if (!e->sceneObject)
        CreateSceneObject(*e, OwnShipId(), relay);
    if (e->reportToContacts)
        if (auto& report = GetMirrorHooks().reportFriendlyPosition)
            report(*e);
}

void HandleMotionPositionMsg(const VelocityLayout& msg, bool relay)
{
    EntityMirror* e = Target(static_cast<const MsgMotionVelocity&>(msg), relay);
    if (!e)
        return;
    // Only the magnitude is kept, so 3, -4 and 0 give 5 and the direction stays that of the last
    // state. vz is widened first so that its square is computed in double like the others.
    const double speed = std::sqrt(msg.vx * msg.vx + msg.vy * msg.vy + double(msg.vz) * msg.vz);
    e->motion->SetVel(msg.time, speed);
    replay::RecordEntitySpeed(*e, GameClockTime(), msg.time, speed);
    e->velocityReceived = 1;
}

void HandleMotionCommandMsg(const MotionCommandLayout& msg, bool relay)
{
    // Tested before Target, so a command on an unknown channel is neither forwarded nor applied.
    if (msg.channel < 0 || msg.channel >= MotionChannel::kCount)
        return;
    EntityMirror* e = Target(static_cast<const MsgMotionCommand&>(msg), relay);
    if (!e)
        return;
    const double late = GameClockTime() - msg.startTime;
    // The lag only grows. With 305 and a command that is 310 late it becomes 311; one that is 300
    // late leaves it alone.
    if (late > e->motion->commandLag)
        e->motion->commandLag = late + 1.0;
    if (msg.channel == 0) {
        // Channel 0 is a cancel whose value names the channel, so 3.0 cancels channel 3. Naming 0
        // or a channel out of range does nothing.
        const int channel = static_cast<int>(msg.value);
        if (channel >= 1 && channel < MotionChannel::kCount)
            e->motion->CancelChannel(channel, msg.startTime);
    } else {
        // Came from the engine: never mirrored back.
        e->motion->ScheduleCommand(msg.startTime, msg.duration, msg.channel, msg.value, true);
    }
}

// The entity leaves the table first, but the object must live until the last line: the replay, the
// hooks and the scene all still read it.
void HandlePlatformRemovedMsg(const MsgPlatformRemoved& msg, bool relay)
{
    EntityMirror* e = Target(msg, relay);
    if (!e)
        return;
    RemoveEntity(e);
    replay::RecordEntityRemoved(*e, GameClockTime());
    MirrorHooks& hooks = GetMirrorHooks();
    if (hooks.reportCombat)
        hooks.reportCombat(*e, true, msg.removalReason, msg.lastHitSource, msg.lastHitShooter);
    if (hooks.onTacticalObjectRemoved)
        hooks.onTacticalObjectRemoved(*e);
    if (hooks.markSymbolGone)
        hooks.markSymbolGone(*e, true);
    if (hooks.reportEntityEvent) {
        // The score gets the record number of what hit the platform. If that is unknown the reason
        // decides: 4 gives -2, 12 gives -3 and anything else -1.
        int32_t n = RecordNumberOf(msg.lastHitSource);
        if (n < 0)
            n = msg.removalReason == 4 ? -2 : msg.removalReason == 12 ? -3 : -1;
        hooks.reportEntityEvent(*e, msg.lastHitShooter, msg.removalReason, 100, n);
    }
    if (SceneWorld* w = MirrorWorld(); w && e->sceneObject)
        w->RemoveObject(e->sceneObject);
    if (e->id == OwnShipId())
        SetOwnShipId(0);
    // The id goes above the low 16 bits and the reason into them: id 5 with reason 4 gives 5 x
    // 65536 + 4 = 327684. The id is made unsigned and 64 bits wide first, so the shift cannot
    // overflow for ids from 32768 up.
    if (hooks.sendStationMessage)
        hooks.sendStationMessage(kStationAll, 15623,
                                 static_cast<intptr_t>((static_cast<uint64_t>(static_cast<uint32_t>(e->id)) << 16) | (msg.removalReason & 0xFFFF)));
    delete e;
}

void HandleMountAnglesMsg(const MsgMountAngles& msg, bool relay)
{
    // Does its own lookup instead of calling Target, because the mount index can only be checked
    // against the entity and a bad one must not be forwarded.
    EntityMirror* e = EntityTableReady() ? FindEntity(msg.header.id) : nullptr;
    if (!e || msg.mount < 0 || msg.mount >= static_cast<int32_t>(e->mountParts.size()))
        return;
    Relay(msg, relay);
    EntityMirror::MountPart& part = e->mountParts[static_cast<size_t>(msg.mount)];
    part.time = msg.time;
    part.duration = msg.duration;
    for (int k = 0; k < 4; ++k)
        part.angles[k] = msg.angles[k];
}

void HandleSensorStateMsg(const SensorStateLayout& msg, bool relay)
{
    if (msg.sensorRecord < 0)
        return;
    EntityMirror* e = Target(static_cast<const MsgSensorState&>(msg), relay);
    if (!e)
        return;
    const bool on = msg.on != 0;
    if (OwnShipId() != 0 && e->hostId == OwnShipId())
        if (auto& follow = GetMirrorHooks().launchedSensorState)
            follow(*e, msg.sensorRecord, on);
    // One record is kept per sensor and made at its first report, even if that report switches it
    // off. The intercept kind is copied from the database then and not looked up again.
    RemoteSensorState* state = e->FindAttachedObject(msg.sensorRecord);
    if (!state) {
        if (e->remoteSensors.size() >= kMaxRemoteSensors)
            return;
        auto fresh = std::make_unique<RemoteSensorState>();
        fresh->sensorIndex = msg.sensorRecord;
        if (const GameDatabase* db = MirrorDatabase())
            if (const SensorRecord* r = db->GetSensorRecord(msg.sensorRecord))
                fresh->interceptKind = r->interceptKind;
        state = fresh.get();
        e->remoteSensors.push_back(std::move(fresh));
    }
    state->active = on ? 1 : 0;
    state->level = msg.interval;
    const int32_t sector[3] = {msg.x, msg.y, msg.z};
    // A zero means unchanged, not zero: x, y, z of 0, 90, 0 replaces the second value and keeps
    // the other two.
    for (int k = 0; k < 3; ++k)
        if (sector[k] != 0)
            state->sector[k] = sector[k];
    if (!on) {
        delete state->timer;
    } else if (state->timer) {
        // A running timer just takes the new interval and keeps its phase; only a sensor without
        // one gets a new timer, started at the message's time.
        state->timer->period = msg.interval;
    } else {
        state->timer = new EmitterTimer(*e, *state, msg.time, msg.interval);
    }
}

// Adds or removes a noise, either on a platform or, for id 0, in the world's own list. An id other
// than 0 must name a known platform, otherwise nothing is forwarded or stored.
void HandleLaunchedMsg(const TransientLayout& msg, bool relay)
{
    if (!EntityTableReady())
        return;
    const int32_t id = msg.header.id;
    EntityMirror* e = nullptr;
    if (id != 0) {
        e = ValidPlatformId(id) ? FindEntity(id) : nullptr;
        if (!e)
            return;
    }
    Relay(static_cast<const MsgTransientReport&>(msg), relay);
    std::vector<NoiseEvent>& list = e ? e->noises : WorldNoises();
    const bool add = (msg.flags & kTransientAdd) != 0;
    if (!add) {
        // Without the add flag the record is a removal: each entry with this id goes, however many
        // there are. erase returns the next element, so the iterator advances only when nothing
        // was erased.
        for (auto it = list.begin(); it != list.end();) {
            if (it->id == msg.transientId) {
                if (e && it->sound == kSoundChaff)
                    e->emitter = 0;
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    NoiseEvent n;
    n.start = msg.startTime;
    n.constant = (msg.flags & kTransientPersistent) ? 1 : 0;
    // A noise without a duration lasts 5 unless it is persistent, where 0 is left as it is.
    n.duration = msg.duration == 0 && !n.constant ? 5.0 : msg.duration;
    n.id = msg.transientId;
    n.sound = static_cast<uint16_t>(msg.value);
    n.level = msg.level;
    n.noiseClass = (msg.flags & kTransientEmission) ? 1 : 0;
    n.extra = (msg.flags & 0x8) ? 1 : 0;
    if (!e) {
        // Only a world noise keeps a position of its own; one on a platform is listed with that
        // platform.
        n.x = msg.x;
        n.y = msg.y;
        list.push_back(n);
        return;
    }
    if (n.sound == kSoundChaff)
        e->emitter = 1;
    list.push_back(n);
    if (n.sound == kSoundAground || n.sound == kSoundHullPop) {
        const MotionState s = e->StateAt(GameClockTime());
        char name[24];
        // The hull sound has three variants. The factor 2.99 instead of 3 keeps the number within
        // 1 to 3 even when the random fraction is exactly 1.
        if (n.sound == kSoundAground)
            std::snprintf(name, sizeof name, "fx_aground1");
        else
            std::snprintf(name, sizeof name, "HullPop%-d", 1 + static_cast<int>(U() * 2.99));
        Emit("Sound", 0, s.x, s.y, s.z, 105, 0, name);
    }
}

void HandleType43Msg(const MsgCarriedState& msg, bool relay)
{
    if (!ValidOptionalId(msg.hostId))
        return;
    EntityMirror* e = Target(msg, relay);
    if (!e)
        return;
    e->carried = msg.carried ? 1 : 0;
    e->hostId = msg.hostId > 0 ? msg.hostId : -1;
    replay::RecordEntityCarried(*e, GameClockTime());
}

const char* PilotModelName(int32_t flags)
{
    // Bits 1 and 2 choose the model: flags of 2, 4 and 6 give the three files in turn. 0, 1 and 8
    // leave both bits clear and give null, which HandlePilotStateMsg takes as no change.
    switch ((flags / 2) & 3) {
    case 1: return "pilotcht.j3d";
    case 2: return "pilottnt.j3d";
    case 3: return "pilotrft.j3d";
    default: return nullptr;
    }
}

void HandlePilotStateMsg(const MsgPilotState& msg, bool relay)
{
    EntityMirror* e = Target(msg, relay);
    if (!e)
        return;
    if (const char* model = PilotModelName(msg.bits); model && e->sceneObject)
        Emit("PilotModel", e->sceneObject, 0, 0, 0, 0, 0, model);
}

void CreateSceneObject(EntityMirror& e, int32_t ownShipId, bool relay)
{
    (void)ownShipId;
    (void)relay;
    // The starting transform is stored before the world is looked for, so the entity has one even
    // when nothing is drawn.
    const MotionState s = e.StateAt(GameClockTime());
    const double t[7] = {s.x, s.y, s.z, s.heading, s.pitch, s.roll, s.speed};
    std::copy(t, t + 7, e.sceneTransform);
    SceneWorld* w = MirrorWorld();
    if (!w)
        return;
    // Indexed by platform type: type 1 gives 32 and type 2 gives 16. Types outside 0 to 13 fall
    // back to 0.
    static const int32_t kLayers[14] = {0, 32, 16, 4, 4, 8, 8, 32, 32, 4, 4, 4, 16, 0};
    const int type = e.GetPlatformType();
    e.sceneObject = w->AddObject(e.id, type >= 0 && type < 14 ? kLayers[type] : 0);
    w->SetTransform(e.sceneObject, e.sceneTransform);
    if (type == 9 && !e.destroyed) {
        e.smokeTrail = 1;
        // The offset is relative to the object, half its length behind the centre: a length of 6
        // puts the trail at -3.
        Emit("SmokeTrail", e.sceneObject, 0, -(e.object ? e.object->length : 0) * 0.5, 0, 0, 0, "smktrl");
    }
    // A ship already under way has her wake laid astern over the last three minutes of her course.
    if (type == 2 && s.speed >= 1.0) {
        e.wakes = 1;
        Emit("Wake", e.sceneObject, 0, 0, 0, (e.object ? e.object->length : 0) * 0.1, 180);
    }
    // A downed pilot falls from its host, and the camera's launch shot shows him leaving it.
    if (type == 12 && e.hostId > 0) {
        Emit("PilotModel", e.sceneObject, 0, 0, 0, 0, 0, "pilotfall.j3d");
        if (EntityMirror* host = FindEntity(e.hostId); host && host != &e && host->sceneObject)
            w->PlayCameraEvent(8, e.sceneObject, host->sceneObject);
    }
    // Countermeasures show their effect as soon as they exist.
    if (e.GetPlatformCategory() == 3 && e.entity) {
        static const struct {
            const char* tag;
            int32_t code;
        } kCountermeasures[] = {{"Chaff", 9}, {"IRFlare", 8}, {"Decoy", 10}};
        for (const auto& c : kCountermeasures) {
            if (std::strcmp(e.entity->tagName, c.tag) != 0)
                continue;
            // All values stay zero, so the effect sits at the object's own origin. It has to come
            // after AddObject, because HandleWeaponEventMsg shows these kinds only on a platform
            // with a scene object.
            auto ev = ZeroedEngineMsg<MsgWeaponEvent>();
            ev.header.id = e.id;
            ev.kind = c.code;
            HandleWeaponEventMsg(ev, relay);
        }
    }
}

void HandleType47Msg(const MsgType47& msg, bool relay)
{
    EntityMirror* first = Target(msg, relay);
    if (!first || !ValidOptionalId(msg.secondId))
        return;
    EntityMirror* second = msg.secondId > 0 ? FindEntity(msg.secondId) : nullptr;
    int32_t code = msg.code;
    // Codes 12 and 5 mark the second platform and are then shown as the camera events 11 and 4.
    if (code == 12 || code == 5) {
        code -= 1;
        if (SceneWorld* w = MirrorWorld(); w && second && second->sceneObject)
            w->MarkObject(second->sceneObject);
    }
    // The camera shows only what the player may know of.
    const bool playerInvolved = OwnShipInvolved(first, second);
    const bool alliedInvolved = g_gameConfig.GetShowAllied() && (first->alliance == 0 || (second && second->alliance == 0));
    // Shown if the truth setting is on, if the own ship is one of the two, or if allied events are
    // shown and either platform has alliance 0. Without a second platform its scene object is
    // given as 0.
    if (SceneWorld* w = MirrorWorld(); w && (g_gameConfig.GetShowTruth() || playerInvolved || alliedInvolved))
        w->PlayCameraEvent(code, first->sceneObject, second ? second->sceneObject : 0);
}

// Takes the new total damage in percent, not an increase, and derives from it the hooks' reports,
// the visible effects and the damage look. Its own effect events are not relayed, as Target has
// already passed on the damage record itself.
void HandleDamageMsg(const MsgDamage& msg, bool sendHit, bool relay)
{
    if (msg.percent < 0 || msg.percent > 100 || !ValidOptionalId(msg.lastHitShooter))
        return;
    EntityMirror* e = Target(msg, relay);
    if (!e)
        return;
    if (sendHit) {
        auto hit = ZeroedEngineMsg<MsgHit>();
        // Copies the leading bytes of the damage record, so MsgHit must keep the same layout as
        // the start of MsgDamage and must not be larger.
        std::memcpy(static_cast<void*>(&hit), &msg, sizeof hit);
        sendHitMsg(hit, relay);
    }
    // Has to be taken before the old value is overwritten: going from 40 to 65 percent gives 25,
    // which later sets the size of the explosion.
    const int32_t delta = msg.percent - e->damage;
    e->damage = msg.percent;
    e->MarkHit();
    MirrorHooks& hooks = GetMirrorHooks();
    const double now = GameClockTime();
    if (e->damage >= 100) {
        // The navigation screen highlights the symbol it marks gone: told once however many
        // reports of 100 follow.
        if (!e->IsHighlighted()) {
            if (hooks.onTacticalObjectRemoved)
                hooks.onTacticalObjectRemoved(*e);
            if (hooks.markSymbolGone)
                hooks.markSymbolGone(*e, false);
        }
        e->emitter = 0;
        if (e->motion->mirroring) {
            // Commands due by now are applied first, so the wreck stops being mirrored from its
            // current motion and not from an older one.
            e->motion->ApplyCommands(now);
            e->motion->StopMirroring();
        }
    }
    if (e->id == OwnShipId())
        if (OwnShip* own = GetOwnShip())
            own->OnDamage(msg.percent, -1);
    if (hooks.reportAttack)
        hooks.reportAttack(*e, msg.lastHitShooter);

    const int type = e->GetPlatformType();
    const double length = e->object ? e->object->length : 0.0;
    auto ev = ZeroedEngineMsg<MsgWeaponEvent>();
    ev.header.id = e->id;
    // Effect kind by kind of hit, with 0 an explosion. Hit kinds 2 and 5 have branches of their
    // own below, so their 13 and 15 are never sent on from here; anything outside the table counts
    // as 0.
    static const int32_t kCodes[6] = {0, 0, 13, 0, 14, 15};
    ev.kind = msg.hitKind >= 0 && msg.hitKind < 6 ? kCodes[msg.hitKind] : 0;
    // In 32 bits as the record holds it, wrapping (the damage field is not checked).
    SetWeaponEventVariant(ev, static_cast<int32_t>(static_cast<uint32_t>(delta) + 256u * static_cast<uint32_t>(msg.damage)));
    // Grows with damage and length: 100 percent on a length of 100 gives 55, and no damage gives
    // 5.
    ev.values[6] = e->damage * length * 0.005 + 5.0;
    if (msg.hitKind == 2) {
        if (type == 3 || type == 4) {
            SolutionManagerInterface* terrain = MirrorTerrain();
            const MotionState s = e->StateAt(now);
            // Without terrain the crash counts as one into water.
            if (!terrain || terrain->GetGroundHeight(s.x, s.y) < 0) {
                ev.kind = 3;
                // The splash takes its values as a world position, so the platform's position is
                // filled in. It must be cleared again before kind 6, where the handler adds the
                // platform's position itself and would otherwise count it twice.
                ev.values[0] = s.x;
                ev.values[1] = s.y;
                HandleWeaponEventMsg(ev, false);
                ev.values[0] = ev.values[1] = 0;
                ev.kind = 6;
                HandleWeaponEventMsg(ev, false);
            } else {
                ev.kind = 0;
                HandleWeaponEventMsg(ev, false);
            }
        }
    } else if (msg.hitKind == 5) {
        // Repeated grounding reports make one sound per 10 of game time, and only for the own
        // ship.
        if (e->id == OwnShipId() && now >= g_nextGroundingSound) {
            g_nextGroundingSound = now + 10.0;
            const MotionState s = e->StateAt(now);
            Emit("Sound", 0, s.x, s.y, s.z, 105, 0, "fx_aground1");
        }
    } else if (ev.kind != 0 || msg.damage >= 10) {
        HandleWeaponEventMsg(ev, false);
    }
    // The crew reports the boat's damage, and its loss.
    if (msg.hitKind == 0 && e->id == OwnShipId() && hooks.playCrewVoice) {
        hooks.playCrewVoice(8, 15, -1, -1);
        if (e->damage >= 100)
            hooks.playCrewVoice(8, 16, -1, -1);
    }
    if (msg.hitKind == 0 || msg.hitKind == 1) {
        const MotionState s = e->StateAt(now);
        const double height = e->object ? e->object->heightAboveWater : 0.0;
        // Spray rises at the surface for type 2, and for type 1 as long as its top is out of the
        // water: with a height of 12, a z of -10 qualifies. At -50 it gets variant 2, which is
        // shown at its depth.
        if (type == 2 || (type == 1 && s.z > -height)) {
            auto spray = ev;
            spray.kind = 6;
            SetWeaponEventVariant(spray, 1);
            HandleWeaponEventMsg(spray, false);
        } else if (type == 1) {
            auto spray = ev;
            spray.kind = 6;
            SetWeaponEventVariant(spray, 2);
            HandleWeaponEventMsg(spray, false);
        }
    }
    // Steps at 33, 67 and 100 percent. Below 33 the look is left as it was. This comes after the
    // explosion, which therefore still sees the look from before this hit.
    if (e->sceneObject) {
        if (e->damage >= 100)
            SetLook(*e, 3);
        else if (e->damage >= 67)
            SetLook(*e, 2);
        else if (e->damage >= 33)
            SetLook(*e, 1);
    }
    if (hooks.reportCombat)
        hooks.reportCombat(*e, false, msg.percent, msg.lastHitSource, msg.lastHitShooter);
    if (hooks.reportEntityEvent) {
        // As for a removal, a hit from an unknown source is scored by its kind: 4 gives -2, 2
        // gives -3, 3 gives -4 and the rest -1.
        int32_t n = RecordNumberOf(msg.lastHitSource);
        if (n < 0)
            n = msg.hitKind == 4 ? -2 : msg.hitKind == 2 ? -3 : msg.hitKind == 3 ? -4 : -1;
        hooks.reportEntityEvent(*e, msg.lastHitShooter, 12, msg.percent, n);
    }
}

namespace {

// Closeness of a point to the own ship: 1 at it, 0 from 50 km; -1 without an own ship.
double Closeness(double x, double y)
{
    EntityMirror* own = OwnShipId() ? FindEntity(OwnShipId()) : nullptr;
    if (!own)
        return -1.0;
    const MotionState s = own->StateAt(GameClockTime());
    // Level distance only. Beyond 50 km it is held there, so the result cannot fall below 0 and be
    // mistaken for the -1 that means no own ship: 10 km gives 0.8.
    const double d = std::min(std::hypot(x - s.x, y - s.y), 50000.0);
    return 1.0 - d * 0.00002;
}

void BearingReport(double x, double y, double c)
{
    MirrorHooks& hooks = GetMirrorHooks();
    EntityMirror* own = OwnShipId() ? FindEntity(OwnShipId()) : nullptr;
    if (!own || !hooks.playCrewVoice)
        return;
    const MotionState s = own->StateAt(GameClockTime());
    const int32_t bearing = platform::ToInt32(BearingTo(x - s.x, y - s.y));
    // Above 0.75 means nearer than 12.5 km; from 0.5 up to that means out to 25 km, with a
    // different phrase. Farther explosions, and the -1 for no own ship, are not reported.
    if (c > 0.75)
        hooks.playCrewVoice(5, 32, bearing, -1);
    else if (c >= 0.5)
        hooks.playCrewVoice(5, 30, bearing, -1);
}

void AddWorldTransient(double x, double y, int32_t level, int32_t variant)
{
    // Nobody hears a transient outside the world window, and its position would not fit the record.
    if (!InsideWorldWindow(x, y, 0))
        return;
    auto t = ZeroedEngineMsg<MsgTransientReport>();
    t.x = platform::ToInt32(x);
    t.y = platform::ToInt32(y);
    t.startTime = GameClockTime();
    // The strength in the upper part of the variant lengthens the noise: 30 gives 73.5, and the
    // limit of 400 gives 240. The id stays 0, so HandleLaunchedMsg files it as a world noise.
    t.duration = std::min(variant / 256, 400) * 0.45 + 60.0;
    t.value = kSoundExplosion;
    t.level = static_cast<uint8_t>(std::clamp(level, 0, 255));
    t.flags = kTransientAdd | 0x8;
    HandleLaunchedMsg(t, true);
}

void ExplosionWithoutPlatform(const MsgWeaponEvent& msg)
{
    const double x = msg.values[0], y = msg.values[1], z = msg.values[2];
    Emit("EmitTableParticle", 0, x, y, z, msg.values[6] * 0.8);
    Emit("Sound", 0, x, y, z, 0);
    // An explosion at a height of 5 or more is seen and heard on the scene only: no noise enters
    // the water and the crew says nothing.
    if (z >= 5.0)
        return;
    const double c = Closeness(x, y);
    // c x 50 as 50 - d / 1000, so that whole distances give whole levels.
    if (c > 0)
        AddWorldTransient(x, y, static_cast<int32_t>(50.0 - (1.0 - c) * 50000.0 * 0.001 + 1e-9), WeaponEventVariant(msg));
    BearingReport(x, y, c);
}

// Spreads a series of bursts over the hull and in time. Needs a scene object, as both the effects
// and the stored transform depend on it.
void ExplosionOnPlatform(EntityMirror& e, const MsgWeaponEvent& msg, double px, double py, double pz)
{
    if (!e.sceneObject)
        return;
    const int32_t variant = WeaponEventVariant(msg);
    // The increase in damage sets the number of bursts, one for each 10 but at least 3; the upper
    // part sets the level of the noise.
    const int32_t lo = variant % 256, hi = variant / 256;
    const int n = std::max(lo / 10, 3);
    const double R = (e.object ? e.object->length : 0.0) * 0.5;
    const double ez = e.sceneTransform[2];
    double t = 0;
    for (int i = 0; i < n; ++i) {
        // Offsets lie within 0.3 R of the centre on either side: a length of 100 gives R = 50 and
        // bursts up to 15 away.
        const double ox = (U() * R - R / 2) * 0.6;
        const double oy = (U() * R - R / 2) * 0.6;
        const double oz = ez != 0 ? (U() * R - R / 2) * 0.1 : 0.0;
        double size = R / 2 + U() * R / 3;
        size = size < 5 ? 5 : R / 2 + U() * R / 3;
        Emit("EmitTableParticle", e.sceneObject, ox, oy, oz, size, t);
        Emit("Sound", 0, px, py, pz, 0, t);
        // The delay adds up from burst to burst, 0.2 to 0.5 at a time, so they follow one another
        // irregularly.
        t += 0.2 + U() * 0.3;
        if (i % 3 == 0)
            Emit("EmitDebris", 0, px, py, pz);
        // Each second burst is repeated a little smaller, 8 after the time now reached.
        if (i % 2 == 1) {
            Emit("EmitTableParticle", e.sceneObject, ox, oy, oz, size * 0.8, t + 8);
            Emit("Sound", 0, px, py, pz, 0, t + 8);
        }
    }
    const int type = e.GetPlatformType();
    // A lasting effect for a type 2 platform hit by at least 15 percent and not yet at look 3,
    // placed within 0.15 of the beam and 0.45 of the length from the centre.
    if (lo >= 15 && e.damageLook != 3 && type == 2 && e.object) {
        const double beam = e.object->beam, length = e.object->length;
        const double fx = U() * beam * 0.3 - beam * 0.15;
        const double fy = (U() * length - length / 2) * 0.9;
        Emit("EmitKind8", e.sceneObject, fx, fy, 0.0, 6.0);
    }
    if (ez >= 0)
        for (int k = 0; k < n / 2 + 1; ++k)
            Emit("EmitDebris", 0, px, py, pz);
    // Only a hit below a height of 5 is heard in the water. Its level is a quarter of the damage,
    // at most 100: 30 gives 7.
    if (msg.values[2] + ez < 5.0)
        AddWorldTransient(e.sceneTransform[0] + msg.values[0], e.sceneTransform[1] + msg.values[1],
                          static_cast<int32_t>(std::min(hi, 400) * 0.25), variant);
    if (e.id != OwnShipId()) {
        const double c = Closeness(px, py);
        // For category 7 the crew uses a phrase without a bearing, out to 25 km.
        if (e.GetPlatformCategory() == 7) {
            if (c >= 0.5 && GetMirrorHooks().playCrewVoice)
                GetMirrorHooks().playCrewVoice(5, 33, -1, -1);
        } else {
            BearingReport(px, py, c);
        }
    }
}

} // namespace

// Plays one effect. With a platform the first three values are an offset from it; without one they
// are a world position. An id above 65535, a negative kind or an unknown platform is dropped
// before anything is forwarded.
void HandleWeaponEventMsg(const MsgWeaponEvent& msg, bool relay)
{
    if (!EntityTableReady())
        return;
    const int32_t id = msg.header.id;
    if (id > 65535 || msg.kind < 0)
        return;
    EntityMirror* e = id > 0 ? FindEntity(id) : nullptr;
    // An event that needs a platform which is not there does nothing.
    if (id > 0 && !e)
        return;
    Relay(msg, relay);
    double px = msg.values[0], py = msg.values[1], pz = msg.values[2];
    double heading = 0;
    if (e) {
        const MotionState s = e->StateAt(GameClockTime());
        px += s.x;
        py += s.y;
        pz += s.z;
        heading = s.heading;
    }
    const int32_t object = e ? e->sceneObject : 0;
    const bool attached = object != 0;
    switch (msg.kind) {
    case 0:
        if (e)
            ExplosionOnPlatform(*e, msg, px, py, pz);
        else
            ExplosionWithoutPlatform(msg);
        break;
    case 1:
    case 2:
    case 5:
    case 8:
    case 9:
    case 10: {
        static const char* const kKinds[11] = {"", "EmitKind8", "EmitKind7", "", "", "EmitKind15", "", "",
                                               "EmitFlare", "EmitChaff", "EmitKind15"};
        // -1 means that the size comes with the event in values[6]; the others are fixed for the
        // kind. Both tables are indexed by kind, so they must be extended together with the case
        // labels.
        static const double kSizes[11] = {0, -1, -1, 0, 0, 0.1, 0, 0, 20, 30, 0.6};
        if (attached)
            Emit(kKinds[msg.kind], object, msg.values[0], msg.values[1], msg.values[2],
                 kSizes[msg.kind] < 0 ? msg.values[6] : kSizes[msg.kind]);
        break;
    }
    case 3:
        // Uses the raw values, not the position with the platform's added, so the sender has to
        // give a world position here even when it names a platform.
        Emit("EmitSplash", 0, msg.values[0], msg.values[1], 0);
        break;
    case 4:
        Emit("EmitDebris", 0, px, py, pz);
        break;
    case 6: {
        const int32_t variant = WeaponEventVariant(msg);
        if (variant == 1) {
            double size = 0.8;
            if (attached && e->object)
                size = std::clamp(e->object->length * 0.5 / 70.0, 0.5, 1.1);
            Emit("EmitWaterSpray", 0, px, py, 0, size);
        } else if (variant == 2) {
            Emit("EmitWaterSprayAt", 0, px, py, pz, 0.33);
        } else {
            Emit("EmitPlume", 0, px, py, 0);
        }
        break;
    }
    case 7: {
        if (attached)
            Emit("EmitGunFire", 0, px, py, pz, 6.0);
        // values[6] is a speed in knots, values[3] a bearing relative to the heading and values[4]
        // an elevation, both in degrees. Heading 350 with 20 gives 370, wrapped to 10. The
        // resulting velocity, not a position, is passed in the three coordinates of EmitKind11.
        const double s = msg.values[6] * kKnotsToMetresPerSecond;
        const double w = std::fmod(heading + msg.values[3], 360.0) * kNavDegToRad;
        const double el = msg.values[4] * kNavDegToRad;
        Emit("EmitKind11", 0, s * std::sin(w), s * std::cos(w), s * std::sin(el), 13);
        for (int k = 0; k < 10; ++k)
            Emit("EmitSteam", 0, px, py, pz);
        break;
    }
    case 11:
        Emit("EmitSteamPuff", 0, msg.values[0], msg.values[1], msg.values[2]);
        break;
    case 12:
        for (int k = 0; k < 10; ++k)
            Emit("EmitSteam", 0, px, py, pz);
        break;
    case 14:
        if (e) {
            Emit("Sound", 0, px, py, pz, 105, 0, "implode");
            // The second sound starts 5 after the first; neither is played for an event without a
            // platform.
            Emit("Sound", 0, px, py, pz, 105, 5, "implode");
        }
        Emit("EmitWaterSprayAt", 0, px, py, pz, 0.33);
        break;
    default: // 13, 15 and above: nothing
        break;
    }
}
