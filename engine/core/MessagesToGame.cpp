// Messages to the game: each builder fills its record and writes it into "FromSimEngineMsgQ".
#include "engine/core/MessagesToGame.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"

namespace {

// Factor from degrees to radians: 180 gives about 3.14159. BearingToRadians and the two plain
// angles of SendMountAngles share it.
constexpr double kDegreesToRadians = 0.017453292519944444;

// Reserves a slot (waiting while the game has not read), writes the record and commits. A stop
// while waiting gives the message up and counts as sent.
template <typename Msg>
bool Send(SimEngine& engine, const Msg& msg)
{
    MsgQ* queue = engine.FromEngineQueue();
    uint8_t* slot = engine.ReserveToGameSlot();
    if (!slot)
        return true;
    // The slot's full size goes along, so the encoder knows how much room the record has.
    EncodeEngineMsg(msg, slot, static_cast<size_t>(queue->SlotSize()));
    // A failed commit is the one way to get false from here. Running out of room never is, since
    // that wait ends in a slot or in the stop handled above.
    return queue->CommitWrite();
}

EngineMsgHeader Header(int32_t id)
{
    // Value-initialised, so header fields other than the id go out as zero and not as leftover
    // memory.
    EngineMsgHeader h{};
    h.id = id;
    return h;
}

MsgMotionState MotionStateOf(SimPlatform& p)
{
    // The same state serves the first announcement, the periodic SendMotionState and the resend
    // after a restore, so a change here reaches all three.
    MsgMotionState m{};
    m.header = Header(p.engineId);
    MotionState s;
    if (p.CarryingHost() && p.Motion()) {
        // The game's mirror places a carried platform on its host itself, as it runs its commands
        // in the host's frame: the state goes in that frame too.
        p.Motion()->Model().GetState(p.engine.World().now, s);
        // The state read from the model gets its speed replaced by the platform's own figure in
        // knots, because the conversion below is applied on both branches.
        s.speed = p.GetSpeedKnots();
    } else {
        p.GetState(s);
    }
    m.time = p.engine.World().now;
    m.x = s.x;
    m.y = s.y;
    m.z = static_cast<float>(s.z);
    // s.speed is in knots up to this line. Anything that fills it differently must still leave
    // knots, or the factor gives a wrong speed.
    m.speed = static_cast<float>(s.speed * kKnotsToMetres);
    m.heading = s.heading;
    m.pitch = static_cast<float>(s.pitch);
    m.roll = static_cast<float>(s.roll);
    return m;
}

MsgMotionVelocity MotionVelocityOf(SimPlatform& p)
{
    MsgMotionVelocity m{};
    m.header = Header(p.engineId);
    m.time = p.engine.World().now;
    // Zeroed first, so a platform without motion sends a zero velocity instead of undefined
    // values. The fourth element is the speed and is sent as it comes, without the knots factor
    // used in MotionStateOf.
    double v[4] = {};
    if (PlatformMotion* motion = p.Motion())
        motion->GetVelocityVector(v);
    m.vx = v[0];
    m.vy = v[1];
    m.vz = static_cast<float>(v[2]);
    m.speed = static_cast<float>(v[3]);
    return m;
}

MsgPlatformInfo PlatformInfoOf(SimPlatform& p)
{
    MsgPlatformInfo info{};
    info.header = Header(p.engineId);
    info.hostId = p.hostId;
    info.entityIndex = p.entityIndex;
    info.side = static_cast<uint8_t>(p.side);
    // The platform's own flag bits are not passed through: two of them are translated to the
    // record's bits. A platform that is both tracked and carried sends 0x120.
    info.flags = ((p.flags & SimPlatform::kTrackedBySides) ? 0x20 : 0) | ((p.flags & SimPlatform::kCarried) ? 0x100 : 0);
    return info;
}

// Sends until it goes through, unless the engine stops.
template <typename Msg>
void SendInsisting(SimPlatform& p, const Msg& msg)
{
    // Each turn makes a whole new Send with its own reservation. The result is void, so a caller
    // cannot tell a message that went through from one given up because the engine stopped.
    SimEngine& e = p.engine;
    while (!Send(e, msg)) {
        if (!e.World().running.load(std::memory_order_acquire))
            return;
        e.Sleep(1);
    }
}

} // namespace

double BearingToRadians(double bearing)
{
    // Compass bearings run clockwise from north, mathematical angles counter-clockwise from east.
    // Bearing 0 gives 90 degrees, 90 gives 0 and 270 gives 180. Starting from 450 instead of 90
    // keeps the result from going negative for bearings up to 450, as fmod keeps the sign of its
    // first argument.
    return std::fmod(450.0 - bearing, 360.0) * kDegreesToRadians;
}

bool SendInitialPlatformState(SimEngine& engine, const MsgCreatePlatform& r)
{
    // Built from the creation record alone, as there is no SimPlatform to ask. Speed, pitch, roll
    // and the whole velocity keep their zeros.
    MsgMotionState state{};
    state.header = Header(r.header.id);
    state.time = engine.World().now;
    state.x = r.x;
    state.y = r.y;
    state.z = static_cast<float>(r.depthFeet);
    state.heading = r.heading;
    MsgMotionVelocity velocity{};
    velocity.header = Header(r.header.id);
    // Takes the time of the state message, so both describe the same instant.
    velocity.time = state.time;
    MsgPlatformInfo info{};
    info.header = Header(r.header.id);
    info.entityIndex = r.entityIndex;
    info.side = r.side;
    info.flags = r.flags;
    // The order is state, velocity, platform record. The first failure ends the chain and the rest
    // are not sent.
    return Send(engine, state) && Send(engine, velocity) && Send(engine, info);
}

bool AnnouncePlatform(SimPlatform& p)
{
    if (!p.EngineControlled())
        return true;
    SendInsisting(p, MotionStateOf(p));
    SendInsisting(p, MotionVelocityOf(p));
    Send(p.engine, PlatformInfoOf(p));
    // Must be set before the sensor states go out: SendSensorState refuses a platform that is not
    // announced, and SendMotionCommand does the same.
    p.announced = true;
    SendAllSensorStates(p);
    if (PlatformMotion* m = p.Motion())
        m->Model().ApplyCommands(p.engine.World().now);
    return true;
}

std::vector<int32_t> AnnouncedPlatformIds(SimEngine& engine)
{
    std::vector<int32_t> ids;
    auto& platforms = engine.World().platforms;
    // The list has a cursor of its own. Pushing and popping it lets a caller that is in the middle
    // of a walk over the platforms carry on where it was.
    platforms.PushCursor();
    platforms.Rewind();
    while (SimPlatform* p = platforms.Next())
        if (p->EngineControlled() && p->announced)
            ids.push_back(p->engineId);
    platforms.PopCursor();
    // Sorted because AnnounceRestoredWorld looks ids up by binary search, both in `known` and in
    // the list it collects itself.
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool AnnounceRestoredWorld(SimEngine& engine, const std::vector<int32_t>& known)
{
    // `known` has to be sorted and taken before the restore. With known 3, 5, 9 and a restored
    // world of 3, 9, 12, platforms 3 and 9 send motion and sensors only, 12 sends its platform
    // record as well, and 5 is reported removed.
    auto isKnown = [&](int32_t id) { return std::binary_search(known.begin(), known.end(), id); };
    bool ok = true;
    auto& platforms = engine.World().platforms;
    platforms.PushCursor();
    platforms.Rewind();
    // Only messages: the restored world stays exactly as it was saved. A platform not announced
    // when it was saved is announced by the engine's own pass, as it would have been.
    while (SimPlatform* p = platforms.Next()) {
        if (!p->EngineControlled() || !p->announced)
            continue;
        SendInsisting(*p, MotionStateOf(*p));
        SendInsisting(*p, MotionVelocityOf(*p));
        // A second platform record would make a second mirror of the same id.
        if (!isKnown(p->engineId)) {
            // The send stands before `ok` in the condition, so an earlier failure is remembered
            // without keeping later messages from being sent. The sensor and removal sends follow
            // the same pattern.
            ok = Send(engine, PlatformInfoOf(*p)) && ok;
        }
        ok = SendAllSensorStates(*p) && ok;
    }
    platforms.PopCursor();
    const std::vector<int32_t> restored = AnnouncedPlatformIds(engine);
    for (int32_t id : known) {
        if (std::binary_search(restored.begin(), restored.end(), id))
            continue;
        // The platform no longer exists here, so the record is filled from the id alone and its
        // reason and hit fields stay zero.
        MsgPlatformRemoved m{};
        m.header = Header(id);
        ok = Send(engine, m) && ok;
    }
    return ok;
}

bool SendAllSensorStates(SimPlatform& p)
{
    bool ok = true;
    p.sensors.PushCursor();
    p.sensors.Rewind();
    // Sensors that are off, damaged or of intercept kind 0 are passed over and do not count as
    // failures. The first state that fails ends the walk.
    while (Sensor* s = p.sensors.Next())
        if (s->on && !s->damaged && s->interceptKind != 0 && !s->SendState(true)) {
            ok = false;
            // Leaves the loop instead of returning, so that the pushed cursor is popped on this
            // path too.
            break;
        }
    p.sensors.PopCursor();
    return ok;
}

bool SendSensorState(SimPlatform& p, int16_t sensorRecord, double time, float interval, bool on, const int32_t* fixed)
{
    // A refusal answers false here, while SendMountAngles answers true for a platform the engine
    // does not drive. Callers cannot read the two results alike.
    if (!p.EngineControlled() || !p.announced)
        return false;
    MsgSensorState m{};
    m.header = Header(p.engineId);
    m.sensorRecord = sensorRecord;
    m.time = time;
    m.interval = interval;
    // Without a fixed position the three coordinates stay zero. When given, the pointer must lead
    // to three values.
    if (fixed) {
        m.x = fixed[0];
        m.y = fixed[1];
        m.z = fixed[2];
    }
    m.on = on ? 1 : 0;
    return Send(p.engine, m);
}

bool SendMotionState(SimPlatform& p)
{
    // Asks only whether the engine drives the platform, not whether it was announced. False
    // therefore means either that nothing was tried or that the commit failed.
    return p.EngineControlled() && Send(p.engine, MotionStateOf(p));
}

bool SendMotionVelocity(SimPlatform& p)
{
    return p.EngineControlled() && Send(p.engine, MotionVelocityOf(p));
}

bool SendMotionCommand(SimPlatform& p, double start, double duration, int32_t channel, double value)
{
    if (!p.EngineControlled() || !p.announced)
        return false;
    MsgMotionCommand m{};
    m.header = Header(p.engineId);
    m.startTime = start;
    m.duration = duration;
    m.value = value;
    m.channel = channel;
    return Send(p.engine, m);
}

bool SendPlatformRemoved(SimPlatform& p)
{
    MsgPlatformRemoved m{};
    m.header = Header(p.engineId);
    m.removalReason = p.removalReason;
    m.lastHitSource = p.lastHitSource;
    m.lastHitShooter = p.lastHitShooter;
    return Send(p.engine, m);
}

bool SendDamage(SimPlatform& p, int32_t damage, int32_t hitKind)
{
    MsgDamage m{};
    m.header = Header(p.engineId);
    // Falls back to 1 when there is no record or its strength is not positive, which keeps the
    // division below from dividing by zero.
    const int32_t full = p.objectRecord && p.objectRecord->strength > 0 ? p.objectRecord->strength : 1;
    // Share of the strength lost, in whole percent: 150 left of 200 gives 50 * 100 / 200 = 25. The
    // multiplication comes first, since dividing first would give 0.
    m.percent = (full - p.strength) * 100 / full;
    m.lastHitSource = p.lastHitSource;
    m.lastHitShooter = p.lastHitShooter;
    m.hitKind = hitKind;
    m.damage = damage;
    return Send(p.engine, m);
}

bool SendMountAngles(SimPlatform& p, int32_t mount, double duration, double a, double b, double c, double d)
{
    if (!p.EngineControlled())
        return true;
    MsgMountAngles m{};
    m.header = Header(p.engineId);
    m.mount = mount;
    m.time = p.engine.World().now;
    m.duration = duration;
    // The first pair are compass bearings and need the change of zero and direction. The second
    // pair are plain angles and are only scaled.
    m.angles[0] = BearingToRadians(a);
    m.angles[1] = BearingToRadians(b);
    m.angles[2] = c * kDegreesToRadians;
    m.angles[3] = d * kDegreesToRadians;
    return Send(p.engine, m);
}

bool SendWeaponEvent(SimEngine& engine, SimPlatform* p, int32_t kind, const double values[7], int32_t particleA,
                     int32_t particleB, int32_t variant)
{
    MsgWeaponEvent m{};
    // An event without a platform goes out under the id -1.
    m.header = Header(p ? p->engineId : -1);
    m.kind = kind;
    for (int i = 0; i < 7; ++i)
        m.values[i] = values ? values[i] : 0.0;
    m.particles[0] = particleA;
    m.particles[1] = particleB;
    m.variant = variant;
    return Send(engine, m);
}

bool SendTransientReport(SimPlatform& p, double start, uint16_t id, int16_t value, uint8_t level, double duration,
                         bool persistent, bool add, bool emission)
{
    MsgTransientReport m{};
    m.header = Header(p.engineId);
    m.startTime = start;
    m.duration = duration;
    m.transientId = id;
    m.value = value;
    m.level = level;
    // Three independent switches packed into one field, so any combination can be sent.
    m.flags = (persistent ? kTransientPersistent : 0) | (add ? kTransientAdd : 0) | (emission ? kTransientEmission : 0);
    return Send(p.engine, m);
}

bool SendCarriedState(SimPlatform& p, int32_t hostId, bool carried)
{
    MsgCarriedState m{};
    m.header = Header(p.engineId);
    m.hostId = hostId;
    m.carried = carried ? 1 : 0;
    return Send(p.engine, m);
}

bool SendEntityFlag(SimPlatform& p, int32_t value)
{
    MsgEntityFlag m{};
    m.header = Header(p.engineId);
    // Only the low byte travels, as a double: 0x1FF and -1 both arrive as 255.
    m.value = static_cast<double>(value & 0xFF);
    return Send(p.engine, m);
}

bool SendPilotState(SimPlatform& p)
{
    MsgPilotState m{};
    m.header = Header(p.engineId);
    // Renumbers the platform's flags to bits 1, 2 and 4. Damaged equipment together with the
    // second-pilot flag gives 5.
    m.bits = ((p.flags & SimPlatform::kEquipmentDamaged) ? 1 : 0) | ((p.flags & SimPlatform::kDownedPilot) ? 2 : 0) |
             ((p.flags & SimPlatform::kPilotSecond) ? 4 : 0);
    return Send(p.engine, m);
}

bool SendDetection(SimEngine& engine, SimPlatform* detector, SimPlatform* detected)
{
    // Both ids are needed, so a missing platform on either side sends nothing and answers false.
    if (!detector || !detected)
        return false;
    MsgDetection m{};
    m.header = Header(detector->engineId);
    m.detectedId = detected->engineId;
    return Send(engine, m);
}

bool SendSaveRestoreDone(SimEngine& engine, int32_t status)
{
    MsgSaveRestoreDone m{};
    m.status = status;
    return Send(engine, m);
}

bool SendType47(SimEngine& engine, int32_t id1, int32_t id2, int32_t code)
{
    MsgType47 m{};
    m.header = Header(id1);
    m.secondId = id2;
    m.code = code;
    return Send(engine, m);
}
