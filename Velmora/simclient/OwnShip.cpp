// The own ship's figures, taken from the player's entity each frame.
#include "Velmora/simclient/OwnShip.h"

#include <cmath>
#include <memory>

#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/SolutionManager.h"
#include "Velmora/simclient/TimedEvent.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

std::unique_ptr<OwnShip> g_ownShip;

// Damage the stations report ahead of its time (a crush, a grounding): applied when due, once.
class DamageTimer final : public TimedEvent {
public:
    DamageTimer(double due, int32_t points, int32_t kind) : TimedEvent(kDamageTimer, due, 0), m_points(points), m_kind(kind) {}
    void Fire() override
    {
        const double due = DueTime();
        const int32_t points = m_points, kind = m_kind;
        // Out of the tree and deleted before the damage runs, whatever the damage does.
        SetDueTime(0.0);
        Reschedule();
        if (OwnShip* own = GetOwnShip())
            own->ApplyDamage(due, points, false, kind);
    }

private:
    int32_t m_points, m_kind;
};

// Fills the own ship's track ring every interval of game time.
class TrackPointTimer final : public TimedEvent {
public:
    TrackPointTimer(double due, double interval) : TimedEvent(kTrackPointTimer, due, 0), m_interval(interval) {}
    void Fire() override
    {
        const double due = DueTime();
        if (OwnShip* own = GetOwnShip())
            own->RecordTrackPoint(due);
        SetDueTime(m_interval > 0 ? due + m_interval : 0.0);
        Reschedule();
    }

private:
    double m_interval;
};

constexpr double kMetresToFeet = 1.0936 * 3.0;
constexpr double kFeetToMetres = 0.9144 / 3.0;
constexpr double kPi = 3.14159265358979323846;

double Draught(const ObjectRecord* object) { return object ? object->draught : 0.0; }

} // namespace

OwnShip::OwnShip()
{
    for (int i = 0; i < 31; ++i)
        BottomProfile[i].offset = (i - 15) * 10.0;
}

void OwnShip::AttachEntity(EntityMirror& entity, GameScenario& scenario)
{
    m_entityId = entity.id;
    Motion = entity.motion;
    if (const ClockChannel* c = GameClockChannel())
        GameTimeRef = &c->totalTime;
    ObjectRec = entity.object;
    // The test depth, a little either side of the class's limit.
    const double limit = ObjectRec ? ObjectRec->minHeight * 0.9144 : 0.0;
    CrushDepth = static_cast<int32_t>(limit + 7.62 - scenario.ScaledRandom(15.24));
}

EntityMirror* OwnShip::Entity() const { return m_entityId ? FindEntity(m_entityId) : nullptr; }

void OwnShip::ApplyScenarioStart(const ScenarioEntityData& start)
{
    EntityMirror* e = Entity();
    if (!e)
        return;
    const double keel = Draught(ObjectRec);
    const double depth = start.z * kFeetToMetres;
    const double speed = start.speed * 2000.0 * 0.9144 / 3600.0;
    MsgMotionState state = ZeroedEngineMsg<MsgMotionState>();
    state.header.id = m_entityId;
    state.time = GameClockTime();
    state.x = start.x;
    state.y = start.y;
    // A boat shallower than its own draught floats at the surface.
    state.z = static_cast<float>(std::fabs(depth) < keel ? -0.3 : keel + depth);
    state.speed = static_cast<float>(speed);
    state.heading = start.course;
    HandleMotionStateMsg(state, false);

    MsgMotionVelocity velocity = ZeroedEngineMsg<MsgMotionVelocity>();
    velocity.header.id = m_entityId;
    velocity.time = state.time;
    const double a = (450.0 - start.course) * kPi / 180.0;
    velocity.vx = speed * std::cos(a);
    velocity.vy = speed * std::sin(a);
    velocity.speed = static_cast<float>(speed);
    HandleMotionPositionMsg(velocity, false);
}

void OwnShip::Update(double t)
{
    ++m_frames;
    LastUpdateTime = t;
    EntityMirror* e = Entity();
    if (!e || !e->motion) {
        // The entity is gone: the stations must not order a freed model.
        Motion = nullptr;
        return;
    }
    Motion = e->motion;
    DamagePercent = e->damage;
    MotionState s;
    e->motion->GetState(t, s);
    PosX = s.x;
    PosY = s.y;
    Course = static_cast<int32_t>(std::fmod(s.heading + 0.5, 360.0));
    if (Course < 0)
        Course += 360;
    Speed = static_cast<int32_t>(std::fabs(s.speed) * 1.0936 * 0.0005 * 3600.0 + 0.5);
    Depth = static_cast<int32_t>(0.5 - (s.z - Draught(ObjectRec)) * kMetresToFeet);

    SolutionManagerInterface* terrain = MirrorTerrain();
    if (!terrain)
        return;
    const double h = s.heading * kPi / 180.0;
    for (int i = 0; i < 31; ++i) {
        const double d = (i - 15) * 10.0;
        double elevation = 0, ice = 0, iceHeight = 0;
        int32_t type = 0;
        terrain->GetTerrainAt(s.x + d * std::sin(h), s.y + d * std::cos(h), 1, &elevation, &ice, &type, &iceHeight);
        BottomProfile[i] = {d, elevation, ice};
    }
    IceThickness = BottomProfile[15].ice;
    // The sounding is taken every fifth frame.
    if (m_frames > 4) {
        m_frames = 0;
        const double feet = std::fabs(terrain->GetGroundHeight(s.x, s.y) * kMetresToFeet) - Depth;
        FeetUnderKeel = feet > 0 ? feet : 0.0;
    }
}

void OwnShip::RecordTrackPoint(double t)
{
    EntityMirror* e = Entity();
    if (!e || !e->motion || TrackSize <= 0 || static_cast<size_t>(TrackSize) > TrackRing.size())
        return;
    TrackNewest = (TrackNewest + 1) % TrackSize;
    if (TrackNewest == TrackOldest)
        TrackOldest = (TrackOldest + 1) % TrackSize;
    double z = 0;
    e->motion->GetPosition(t, &TrackRing[static_cast<size_t>(TrackNewest)][0], &TrackRing[static_cast<size_t>(TrackNewest)][1], &z);
}

bool OwnShip::SendMotionDebug(double t)
{
    EntityMirror* e = Entity();
    if (!e || !e->motion)
        return false;
    MotionState s;
    e->motion->GetState(t, s);
    MsgMotionDebug m = ZeroedEngineMsg<MsgMotionDebug>();
    m.header.id = m_entityId;
    m.time = t;
    m.x = s.x;
    m.y = s.y;
    m.z = s.z;
    m.speed = s.speed;
    m.heading = s.heading;
    m.pitch = s.pitch;
    m.roll = s.roll;
    return sendMotionDebugMsg(m);
}

void OwnShip::ApplyDamage(double t, int32_t amount, bool delayed, int32_t cause)
{
    EntityMirror* e = Entity();
    if (!e)
        return;
    if (delayed) {
        if (amount >= 1)
            new DamageTimer(t, amount, cause);
        return;
    }
    const int32_t strength = ObjectRec && ObjectRec->strength > 0 ? ObjectRec->strength : 0;
    int32_t percent = 100;
    if (strength > 0)
        percent = (strength * e->damage / 100 + amount) * 100 / strength;
    MsgDamage msg = ZeroedEngineMsg<MsgDamage>();
    msg.header.id = m_entityId;
    msg.percent = percent > 100 ? 100 : percent;
    msg.hitKind = cause;
    msg.damage = amount;
    HandleDamageMsg(msg, true, false);
}

void OwnShip::DamageRandomMast() { DebugPrint("OwnShip: no masts to damage\n"); }
void OwnShip::DamageRandomSensor() { DebugPrint("OwnShip: no sensors to damage\n"); }
void OwnShip::AgroundEffect(int32_t strength, int32_t duration)
{
    DebugPrint("OwnShip: aground effect %d for %d not shown\n", strength, duration);
}
void OwnShip::SelectTowedArray(int32_t which) { DebugPrint("OwnShip: towed array %d not selectable\n", which); }
// The station reports cavitation every tick; the change is what matters.
void OwnShip::SetCavitating(bool on)
{
    if (on != m_cavitating)
        DebugPrint("OwnShip: cavitation %d not heard\n", on ? 1 : 0);
    m_cavitating = on;
}
int32_t OwnShip::RequestLaunch(int32_t kind, int32_t count, double, int32_t, int32_t)
{
    DebugPrint("OwnShip: launch of kind %d count %d not made\n", kind, count);
    return 0;
}
void OwnShip::CancelLaunch(int32_t request) { DebugPrint("OwnShip: launch %d not cancelled\n", request); }
void OwnShip::SendEffect(int32_t kind, double, double, double, double, int32_t, int32_t, int32_t)
{
    DebugPrint("OwnShip: effect %d not sent\n", kind);
}

OwnShip* InitOS()
{
    g_ownShip = std::make_unique<OwnShip>();
    // The tree owns the timer; the end of the mission's timed events deletes it.
    new TrackPointTimer(GameClockTime() + 300.0, 300.0);
    return g_ownShip.get();
}
OwnShip* GetOwnShip() { return g_ownShip.get(); }
void DestroyOwnShip() { g_ownShip.reset(); }
