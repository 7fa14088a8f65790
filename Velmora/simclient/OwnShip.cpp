// The own ship's figures, taken from the player's entity each frame.
#include "Velmora/simclient/OwnShip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/SaveFields.h"
#include "simshared/motion/MemorySaveStream.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/SolutionManager.h"
#include "Velmora/simclient/TimedEvent.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// The one own ship. InitOS makes it and DestroyOwnShip removes it; in between, others reach it
// through GetOwnShip and must expect null outside a mission.
std::unique_ptr<OwnShip> g_ownShip;

// Damage the stations report ahead of its time (a crush, a grounding): applied when due, once.
class DamageTimer final : public TimedEvent {
public:
    DamageTimer(double due, int32_t points, int32_t kind) : TimedEvent(kDamageTimer, due, 0), m_points(points), m_kind(kind) {}
    // Writes the points and then the kind, the two values that MakeDamageTimer needs besides the
    // due time to build the timer again.
    bool SaveOwner(SaveOut& o) const override
    {
        o.I32(m_points);
        o.I32(m_kind);
        return true;
    }
    void Fire() override
    {
        // Copied to locals because Reschedule, with a due time of 0, deletes this timer: its
        // members cannot be read after that call.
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
    bool SaveOwner(SaveOut& o) const override
    {
        o.F64(m_interval);
        return true;
    }
    void Fire() override
    {
        // The point is recorded for the time the timer was due, not for the frame that happened to
        // fire it, so a long frame does not shift the track.
        const double due = DueTime();
        if (OwnShip* own = GetOwnShip())
            own->RecordTrackPoint(due);
        // An interval of 0 or less ends the series: the due time becomes 0, which takes the timer
        // out. Reschedule stands last because the object may be gone after it.
        SetDueTime(m_interval > 0 ? NextBeat(due, m_interval) : 0.0);
        Reschedule();
    }

private:
    double m_interval;
};

// Both factors come from the yard: 3.2808 feet to the metre and 0.3048 metres to the foot. Their
// product falls just short of 1, so whole feet need rounding after a trip there and back.
constexpr double kMetresToFeet = 1.0936 * 3.0;
constexpr double kFeetToMetres = 0.9144 / 3.0;
constexpr double kPi = 3.14159265358979323846;

// An unknown object counts as having no draught, which lets the depth sums run without a test of
// their own.
double Draught(const ObjectRecord* object) { return object ? object->draught : 0.0; }

} // namespace

OwnShip::OwnShip()
{
    // Spaces the 31 points 10 m apart, from 150 m astern at index 0 through the ship at 15 to 150
    // m ahead at 30, so the offsets hold before the first update.
    for (int i = 0; i < 31; ++i)
        BottomProfile[i].offset = (i - 15) * 10.0;
}

OwnShip::~OwnShip() = default;

// Ties the ship to its mirror and takes over the class's figures. It needs the sensor world that
// SetUpOwnShipWorld prepares, and the scenario must outlive the ship, because its address is kept
// for the random draws.
void OwnShip::AttachEntity(EntityMirror& entity, GameScenario& scenario)
{
    m_entityId = entity.id;
    Motion = entity.motion;
    if (const ClockChannel* c = GameClockChannel())
        GameTimeRef = &c->totalTime;
    ObjectRec = entity.object;
    m_scenario = &scenario;
    if (ObjectRec)
        ComputeSpeedBands(ObjectRec->category, ObjectRec->slowSpeed, ObjectRec->maxSpeed, &SpeedBandLow, &SpeedBandHigh);
    GetSensorWorld().ownSpeedBand = SpeedBandLow;
    // The test depth, a little either side of the class's limit.
    const double limit = ObjectRec ? ObjectRec->minHeight * 0.9144 : 0.0;
    // The draw of up to 15.24 is taken from the limit plus 7.62, which spreads the result evenly
    // from 7.62 below the limit to 7.62 above it.
    CrushDepth = static_cast<int32_t>(limit + 7.62 - scenario.ScaledRandom(15.24));
}

// Looks the mirror up by id at each call instead of keeping a pointer, since a platform can leave
// the entity table during the mission. Callers test for null.
EntityMirror* OwnShip::Entity() const { return m_entityId ? FindEntity(m_entityId) : nullptr; }

void OwnShip::ApplyScenarioStart(const ScenarioEntityData& start)
{
    if (Entity())
        MirrorScenarioStart(m_entityId, ObjectRec, start);
}

// Places a mirror by feeding it the same two messages the engine would send, a state and then a
// velocity. The own ship and the boats of other players both start through here, so they follow
// one rule.
void MirrorScenarioStart(int32_t id, const ObjectRecord* object, const ScenarioEntityData& start)
{
    const double keel = Draught(object);
    const double depth = start.z * kFeetToMetres;
    // A knot is taken as 2000 yards an hour: 10 knots become 5.08 metres a second.
    const double speed = start.speed * 2000.0 * 0.9144 / 3600.0;
    MsgMotionState state = ZeroedEngineMsg<MsgMotionState>();
    state.header.id = id;
    state.time = GameClockTime();
    state.x = start.x;
    state.y = start.y;
    // A boat shallower than its own draught floats at the surface.
    state.z = static_cast<float>(std::fabs(depth) < keel ? -0.3 : keel + depth);
    state.speed = static_cast<float>(speed);
    state.heading = start.course;
    HandleMotionStateMsg(state, false);

    MsgMotionVelocity velocity = ZeroedEngineMsg<MsgMotionVelocity>();
    velocity.header.id = id;
    velocity.time = state.time;
    // Turns a compass course, clockwise from north, into an angle counted anticlockwise from the x
    // axis. Course 90 gives 360 degrees, so the whole speed goes into vx; course 0 gives 450, the
    // same as 90, and it goes into vy.
    const double a = (450.0 - start.course) * kPi / 180.0;
    velocity.vx = speed * std::cos(a);
    velocity.vy = speed * std::sin(a);
    velocity.speed = static_cast<float>(speed);
    HandleMotionPositionMsg(velocity, false);
}

void OwnShip::Update(double t)
{
    // Frames of the mission's time: a paused game's frames leave the sounding where it was.
    if (t != LastUpdateTime)
        ++m_frames;
    // Stored after the comparison above, which needs the time of the frame before.
    LastUpdateTime = t;
    // Position and depth come first, so that the sensors and masts below follow the clock with
    // this frame's figures in place.
    UpdateFigures(t);
    // The ship-control station names the array in use when it loads (a saved game keeps only its
    // own choice).
    FollowActiveTowedArray();
    for (const auto& u : m_sensors)
        u->FollowGameClock(t);
    if (MastManager* masts = GetMastManager())
        masts->Update(t);
    GetSoundSpeedProfile().TakeEngineChanges();
}

// Derives the displayed figures from the mirror's motion at time t. When the entity or its motion
// is missing, the figures keep their last values and Motion alone is cleared.
void OwnShip::UpdateFigures(double t)
{
    EntityMirror* e = Entity();
    if (!e || !e->motion) {
        // The entity is gone: the stations must not order a freed model.
        Motion = nullptr;
        return;
    }
    Motion = e->motion;
    MotionState s;
    e->motion->GetState(t, s);
    PosX = s.x;
    PosY = s.y;
    // Rounds to a whole degree and wraps: a heading of 359.7 becomes 360.2, then 0.2, and shows as
    // 0 and not as 360.
    Course = static_cast<int32_t>(std::fmod(s.heading + 0.5, 360.0));
    if (Course < 0)
        Course += 360;
    Speed = OwnShipSpeedKnots(*e->motion, t);
    // Depth is that of the keel, in feet and rounded. At a height of -111.92 m with a draught of
    // 10 m, 121.92 m is 399.995 feet; the added 0.5 makes it 400 where plain truncation would show
    // 399.
    Depth = static_cast<int32_t>(0.5 - (s.z - Draught(ObjectRec)) * kMetresToFeet);

    SolutionManagerInterface* terrain = MirrorTerrain();
    if (!terrain)
        return;
    const double h = s.heading * kPi / 180.0;
    for (int i = 0; i < 31; ++i) {
        const double d = (i - 15) * 10.0;
        double elevation = 0, ice = 0, iceHeight = 0;
        int32_t type = 0;
        // Samples along the ship's heading, with the sine on x and the cosine on y because
        // headings run clockwise from north. The figures are preset to 0, so a query that writes
        // nothing leaves no stray values.
        terrain->GetTerrainAt(s.x + d * std::sin(h), s.y + d * std::cos(h), 1, &elevation, &ice, &type, &iceHeight);
        BottomProfile[i] = {d, elevation, ice};
    }
    // Index 15 is the sample at offset 0, directly at the ship.
    IceThickness = BottomProfile[15].ice;
    // The sounding is taken every fifth frame.
    if (m_frames >= kSoundingFrames) {
        m_frames = 0;
        // Depth has just been updated and already counts to the keel, so the difference is the
        // water below it. Ground at -2000 m is 6561.6 feet; at a depth of 400 this leaves 6161.6.
        // A keel below the ground reads 0, not a negative figure.
        const double feet = std::fabs(terrain->GetGroundHeight(s.x, s.y) * kMetresToFeet) - Depth;
        FeetUnderKeel = feet > 0 ? feet : 0.0;
    }
}

// Works the speed out from the model's velocities instead of taking the speed of its state. The
// motion through the water is held in the ship's axes and the rest in the world's, so the first is
// turned by the heading before the two are added.
int32_t OwnShipSpeedKnots(MotionModel& m, double t)
{
    MotionState s;
    m.GetState(t, s);
    const double dt = t - m.referenceTime;
    double body[3];
    for (int i = 0; i < 3; ++i) {
        // Velocities are stored for the model's reference time, so the acceleration since then is
        // added. Values under 1e-10 are rounding noise and count as 0.
        const double v = m.bodyVelocity[i] + m.bodyAcceleration[i] * dt;
        body[i] = std::fabs(v) < 1e-10 ? 0.0 : v;
    }
    m.RotateVector(body[0], body[1], body[2], s.heading * kPi / 180.0, 0, 0, false);
    double v[3];
    // The turned body velocity is added on x and y alone; the vertical part comes from the world
    // velocity.
    for (int i = 0; i < 3; ++i)
        v[i] = m.worldVelocity[i] + m.worldAcceleration[i] * dt + (i < 2 ? body[i] : 0.0);
    // Metres a second become yards, then units of 2000 yards, then an hourly figure, a factor of
    // 1.96848. For 5.08 that is 9.9999, and the added 0.5 lets it show as 10.
    const double knots = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 1.0936 * 0.0005 * 3600.0 + 0.5;
    // A model a saved game brought may hold anything: the figure stays one an int holds.
    return std::isfinite(knots) ? static_cast<int32_t>(std::min(knots, 1.0e6)) : 0;
}

void OwnShip::RecordTrackPoint(double t)
{
    EntityMirror* e = Entity();
    // The size is checked against the ring as it stands, because a loaded game may bring an empty
    // one; writing by TrackSize alone would then run past its end.
    if (!e || !e->motion || TrackSize <= 0 || static_cast<size_t>(TrackSize) > TrackRing.size())
        return;
    // Once the ring is full, the newest point takes the place of the oldest. With 96 places, the
    // step after 95 is 0; if the oldest point lies there, the oldest index moves to 1.
    TrackNewest = (TrackNewest + 1) % TrackSize;
    if (TrackNewest == TrackOldest)
        TrackOldest = (TrackOldest + 1) % TrackSize;
    double z = 0;
    e->motion->GetPosition(t, &TrackRing[static_cast<size_t>(TrackNewest)][0], &TrackRing[static_cast<size_t>(TrackNewest)][1], &z);
}

// Sends the mirror's state at time t to the engine as a debug message. It answers false when there
// is no motion to report, and otherwise whatever the send answers.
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

// Adds damage points to the own ship. A delayed call merely sets a DamageTimer for time t, which
// comes back here when due with delayed false; an amount below 1 sets none.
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
    // The present percentage is turned into points, the new points are added, and the sum is
    // turned back. With strength 80 at 50 percent, 10 more points give 40 + 10 = 50, or 62
    // percent. A ship without a strength figure goes straight to 100.
    if (strength > 0)
        percent = (strength * e->damage / 100 + amount) * 100 / strength;
    MsgDamage msg = ZeroedEngineMsg<MsgDamage>();
    msg.header.id = m_entityId;
    msg.percent = percent > 100 ? 100 : percent;
    msg.hitKind = cause;
    msg.damage = amount;
    HandleDamageMsg(msg, true, false);
}

// Draws from the scenario's generator, so the ship shares one random sequence with the rest of the
// mission. Without a scenario the answer is 0.
double OwnShip::Random(double x) { return m_scenario ? m_scenario->ScaledRandom(x) : 0.0; }
RandomGenerator* OwnShip::Generator() { return m_scenario ? &m_scenario->Generator() : nullptr; }

void OwnShip::OnDamage(int32_t percent, int32_t)
{
    // Taken before DamagePercent is overwritten, as it compares the new figure with the old one.
    const int32_t rise = percent - DamagePercent;
    DamagePercent = percent;
    EntityMirror* e = Entity();
    // At 100 percent the motion stops mirroring, while the entity itself stays in place.
    if (percent == 100 && e && e->motion)
        e->motion->StopMirroring();
    if (rise > 10) {
        // A rise of more than 10 points may also break equipment. The draw is cut to a whole
        // number: 0 picks a sensor and 1 a mast. A rise from 20 to 30 is exactly 10 and breaks
        // nothing.
        const int r = static_cast<int>(Random(2));
        if (r == 0)
            DamageRandomSensor();
        else if (r == 1)
            DamageRandomMast();
    }
}

void OwnShip::DamageRandomMast()
{
    MastManager* masts = GetMastManager();
    if (!masts)
        return;
    const double now = GameClockTime();
    std::vector<Mast*> eligible;
    // Hull masts that are not yet damaged can be hit, so a towed array is left out and no mast is
    // damaged twice.
    for (const auto& m : masts->Masts())
        if (m->MastKind == Mast::kHull && m->GetState(now, nullptr) != Mast::kDamaged)
            eligible.push_back(m.get());
    if (eligible.empty())
        return;
    const auto k = static_cast<size_t>(Random(static_cast<double>(eligible.size())));
    // Counted down from the last eligible mast of the list.
    eligible[eligible.size() - 1 - std::min(k, eligible.size() - 1)]->SetState(now, Mast::kDamage, true);
}

void OwnShip::DamageRandomSensor()
{
    std::vector<SensorUnit*> eligible;
    // Sensors that work and sit on no mast are the candidates; those on masts are left to
    // DamageRandomMast.
    for (const auto& u : m_sensors)
        if ((u->operatingFlags & SensorBase::kCanOperate) && !u->MountMast)
            eligible.push_back(u.get());
    if (eligible.empty())
        return;
    const auto k = static_cast<size_t>(Random(static_cast<double>(eligible.size())));
    eligible[eligible.size() - 1 - std::min(k, eligible.size() - 1)]->damaged = 1;
}

uint16_t OwnShip::NextLaunchId()
{
    // Ids run from 1000 to 65535 and then start at 1000 again. An id is therefore not 0, which
    // DeployTowedArray relies on to mean that no array is out.
    m_launchId = m_launchId >= 65535 || m_launchId < 1000 ? 1000 : static_cast<uint16_t>(m_launchId + 1);
    return m_launchId;
}

TransientLayout MakeLaunchRecord(int32_t ownId, double time, uint16_t launchId, int32_t launcher, int32_t kind, int32_t a,
                                 int32_t b, bool launch, bool flag0, bool flag2)
{
    TransientLayout m = ZeroedEngineMsg<MsgTransient>();
    m.header.id = ownId;
    m.startTime = time;
    uint8_t ab[8];
    // Lays the two words down lowest byte first, whatever the machine's own order: a value of
    // 0x01020304 becomes the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        ab[i] = static_cast<uint8_t>(static_cast<uint32_t>(a) >> (8 * i));
        ab[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(b) >> (8 * i));
    }
    // Copied as raw bytes because the same eight bytes of the record hold either two whole numbers
    // or a duration.
    std::memcpy(&m.duration, ab, sizeof ab);
    m.transientId = launchId;
    m.value = static_cast<int16_t>(launcher);
    m.level = static_cast<uint8_t>(kind);
    // The add flag separates a launch from a recovery; Recover builds the same record without it.
    m.flags = (flag0 ? kTransientPersistent : 0) | (launch ? kTransientAdd : 0) | (flag2 ? kTransientEmission : 0);
    return m;
}

// Applies the launch to the local mirror and then sends the same record on, so both sides know the
// object by one id. The caller keeps the returned id, which Recover needs.
uint16_t OwnShip::Launch(int32_t launcher, int32_t kind, int32_t a, int32_t b, bool flag0, bool flag2)
{
    const uint16_t id = NextLaunchId();
    const TransientLayout m = MakeLaunchRecord(m_entityId, GameClockTime(), id, launcher, kind, a, b, true, flag0, flag2);
    HandleLaunchedMsg(m, false);
    sendLaunchMsg(m, true);
    return id;
}

// The launch id identifies what is recovered, so launcher, kind and value words go out as 0.
void OwnShip::Recover(uint16_t launchId)
{
    const TransientLayout m = MakeLaunchRecord(m_entityId, GameClockTime(), launchId, 0, 0, 0, 0, false, false, false);
    HandleLaunchedMsg(m, false);
    sendLaunchMsg(m, true);
}

void OwnShip::DeployTowedArray(bool deploy)
{
    auto& voice = GetMirrorHooks().playCrewVoice;
    // The stored launch id doubles as the state of the array, 0 meaning that none is out. Ordering
    // a deployment twice therefore launches once, and a recovery with nothing out is ignored.
    if (deploy && TowedArrayLaunchId == 0) {
        TowedArrayLaunchId = Launch(1, 20, 0, 0, true, true);
        if (voice)
            voice(5, 16, -1, -1);
    } else if (!deploy && TowedArrayLaunchId != 0) {
        Recover(static_cast<uint16_t>(TowedArrayLaunchId));
        TowedArrayLaunchId = 0;
        if (voice)
            voice(5, 17, -1, -1);
    }
}

// Finds the unit of a mount on a platform and, where there is none, makes it. An entity id of 0
// stands for the own ship. Callers that merely want to look should know that asking for a new
// mount adds a unit to the list.
SensorUnit* OwnShip::FindSensor(int32_t mount, int32_t entityId)
{
    if (entityId == 0)
        entityId = m_entityId;
    for (const auto& u : m_sensors)
        if (u->MountIndex == mount && u->EntityId() == entityId)
            return u.get();
    // No units are made while a save loads, since Load builds the list itself; mounts outside 0 to
    // 15 have none.
    if (loadingSave || mount < 0 || mount > 15)
        return nullptr;
    EntityMirror* carrier = FindEntity(entityId);
    if (!carrier)
        return nullptr;
    std::unique_ptr<SensorUnit> unit =
        mount == 15 ? std::make_unique<ExtraSensorUnit>(carrier) : std::make_unique<SensorUnit>(carrier, mount);
    // The unit joins the list before SelectMastSensor runs, because that searches the list for the
    // selected mast's unit.
    m_sensors.push_back(std::move(unit));
    SensorUnit* made = m_sensors.back().get();
    if (SelectedMastSensor < 0)
        SelectMastSensor(true);
    return made;
}

SensorUnitView* OwnShip::FindSensor(int32_t mount) { return FindSensor(mount, 0); }

bool OwnShip::GetSensorPosition(int32_t mount, SensorPosition* out)
{
    SensorUnit* u = FindSensor(mount, 0);
    if (!u || !out)
        return false;
    bool onBottom = false;
    const double t = GameClockTime();
    // When FollowCarrier answers false, the position is brought up to date from the carrier's
    // state at the present time before it is copied out.
    if (!u->FollowCarrier(t, onBottom) && u->Entity)
        u->UpdatePosition(u->Entity->StateAt(t));
    *out = {u->position[0], u->position[1], u->position[2], u->pointingAzimuth, u->pointingElevation};
    return true;
}

// Needs AttachEntity for the object record and StartFlag for the towed array. A negative entry in
// the record means that the slot carries no sensor.
void OwnShip::CreateMountUnits()
{
    if (!ObjectRec)
        return;
    for (int32_t mount = 0; mount < kObjectSensorSlots; ++mount)
        if (ObjectRec->sensors[mount] >= 0)
            FindSensor(mount, 0);
    if (!StartFlag)
        return;
    // The mission starts with the first towed array streamed: it is the array in use, so the
    // ship-control station works it and the sonar stations show it.
    for (const auto& u : m_sensors) {
        if (u->MountMast && u->MountMast->MastKind == Mast::kTowed) {
            // Sets the state at once, without the time a mast otherwise takes to move, as the
            // array is already out when the mission opens.
            u->MountMast->SetStateNow(GameClockTime(), Mast::kRaised, false);
            ActiveTowedArray = u->MountMast;
            TowedArrayMount = u->MountIndex;
            break;
        }
    }
}

void OwnShip::FollowActiveTowedArray()
{
    if (!ActiveTowedArray)
        return;
    // The list also holds units of launched platforms, so the owner is compared as well as the
    // mast. When no unit matches, TowedArrayMount keeps its value.
    for (const auto& u : m_sensors)
        if (u->EntityId() == m_entityId && u->MountMast && static_cast<OwnShipMastInterface*>(u->MountMast) == ActiveTowedArray) {
            TowedArrayMount = u->MountIndex;
            return;
        }
}

int32_t OwnShip::GetOwnShipSensorKind(int32_t mount)
{
    SensorUnit* u = FindSensor(mount, 0);
    return u ? u->kind : 0;
}

void OwnShip::SensorCommand(int32_t mount, bool on, int32_t entityId)
{
    // Goes through FindSensor, so a command to a mount that has no unit yet creates it and then
    // switches it.
    if (SensorUnit* u = FindSensor(mount, entityId))
        u->SetActive(on);
}

void OwnShip::SetSensorState(int32_t mount, int32_t state, int32_t entityId)
{
    if (SensorUnit* u = FindSensor(mount, entityId))
        u->SetPingState(state);
}

void OwnShip::OnSensorStateMsg(int32_t entityId, int32_t mount, bool on)
{
    // Searches the list itself instead of calling FindSensor: a state message for an unknown
    // sensor is dropped and makes no unit.
    for (const auto& u : m_sensors)
        if (u->EntityId() == entityId && u->MountIndex == mount)
            u->SetActive(on);
}

void OwnShip::RemoveEntitySensors(int32_t entityId, int32_t mount)
{
    m_sensors.remove_if([&](const std::unique_ptr<SensorUnit>& u) { return u->EntityId() == entityId && u->MountIndex == mount; });
}

void OwnShip::ProcessSensorsOfKind(double t, EntityMirror& emitter, RemoteSensorState& state, int32_t kind)
{
    for (const auto& u : m_sensors)
        if (u->kind == kind && u->Entity != &emitter)
            u->InterceptEmission(t, emitter, state);
}

void OwnShip::AssignTracker(int32_t mount, int32_t index, double a, double b, int32_t c)
{
    if (SensorUnit* u = FindSensor(mount, 0))
        u->AssignTracker(index, GameClockTime(), a, b, c);
}
void OwnShip::AgroundEffect(int32_t percent, int32_t kind) { DamageLaunchedObjects(percent, kind); }

// Brings the platforms this ship hosts to a given percentage of damage when it runs aground. It
// acts only while an object is carried, and clears that mark at the end, so a repeated call does
// nothing until the mark is set again.
void OwnShip::DamageLaunchedObjects(int32_t percent, int32_t kind)
{
    EntityMirror* own = Entity();
    if (!CarriedObject || !own)
        return;
    // Ids first: a damage message may take a platform out of the table.
    std::vector<int32_t> launched;
    for (const auto& [id, e] : EntityTable())
        if (e != own && e->hostId == m_entityId)
            launched.push_back(id);
    for (int32_t id : launched) {
        // Looked up again by id, because the damage done to one platform may have removed another
        // since the list was made.
        EntityMirror* e = FindEntity(id);
        if (!e)
            continue;
        const int32_t strength = e->object && e->object->strength > 0 ? e->object->strength : 0;
        const int32_t now = strength * e->damage / 100;
        // The points are what is still lacking to the wanted percentage. With strength 50, damage
        // 20 and a wanted 60, the platform has lost 10 points and needs 30, so 20 are sent and the
        // message reads 60 percent.
        const int32_t points = percent * strength / 100 - now;
        MsgDamage msg = ZeroedEngineMsg<MsgDamage>();
        msg.header.id = id;
        msg.percent = strength > 0 ? std::min((now + points) * 100 / strength, 100) : 100;
        msg.hitKind = kind;
        msg.damage = points;
        HandleDamageMsg(msg, true, false);
    }
    if (auto& sound = GetMirrorHooks().playPositionedSound) {
        const MotionState s = own->StateAt(GameClockTime());
        sound(105, "fx_aground1", s.x, s.y, s.z);
    }
    CarriedObject = 0;
}

void OwnShip::SelectTowedArray(int32_t report)
{
    FollowActiveTowedArray();
    SelectMastSensor(report != 0);
}

void OwnShip::SelectMastSensor(bool)
{
    if (!SelectedMast)
        return;
    // The first selection also raises the mast at once; later ones just change which mount is in
    // use.
    const bool first = SelectedMastSensor < 0;
    for (const auto& u : m_sensors)
        if (u->MountMast == SelectedMast) {
            if (first)
                SelectedMast->SetStateNow(GameClockTime(), Mast::kRaised, false);
            SelectedMastSensor = u->MountIndex;
            return;
        }
}

void OwnShip::AddLaunchedSensor(int32_t entityId, int32_t mount)
{
    // The own ship's mounts are left to CreateMountUnits. For a launched platform the call to
    // FindSensor is made for its side effect, the new unit.
    if (entityId != m_entityId && entityId > 0)
        FindSensor(mount, entityId);
}
// The station reports cavitation every tick; the change is what matters.
void OwnShip::SetCavitating(bool on)
{
    if (on != m_cavitating)
        DebugPrint("OwnShip: cavitation %d not heard\n", on ? 1 : 0);
    m_cavitating = on;
}
int32_t OwnShip::RequestLaunch(int32_t launcher, int32_t kind, double duration, int32_t flag0, int32_t flag2)
{
    if (!Entity())
        return 0;
    // The transient's duration fills the record's two value words.
    uint64_t bits = 0;
    // The bits of the duration are split into a low and a high word, and MakeLaunchRecord writes
    // the low one first. On a little-endian machine the record thus holds the same double again,
    // bit for bit.
    std::memcpy(&bits, &duration, sizeof bits);
    return Launch(launcher, kind, static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>(bits >> 32),
                  flag0 != 0, flag2 != 0);
}

void OwnShip::CancelLaunch(int32_t launchId)
{
    // The range is tested before the id is cut to 16 bits: 66536 would otherwise become 1000 and
    // recover somebody else's launch.
    if (Entity() && launchId > 0 && launchId <= 0xFFFF)
        Recover(static_cast<uint16_t>(launchId));
}

MsgWeaponEvent MakeEffectRecord(int32_t ownId, int32_t event, double x, double y, double z, double strength, int32_t a,
                                int32_t b, int32_t variant)
{
    // The record starts zeroed, so values 3 to 5, between the position and the strength, go out as
    // 0.
    MsgWeaponEvent m = ZeroedEngineMsg<MsgWeaponEvent>();
    m.header.id = ownId;
    m.kind = event;
    m.values[0] = x;
    m.values[1] = y;
    m.values[2] = z;
    m.values[6] = strength;
    m.particles[0] = a;
    m.particles[1] = b;
    m.variant = variant;
    return m;
}

void OwnShip::SendEffect(int32_t event, double x, double y, double z, double strength, int32_t a, int32_t b, int32_t c)
{
    if (Entity())
        HandleWeaponEventMsg(MakeEffectRecord(m_entityId, event, x, y, z, strength, a, b, c), true);
}

// Writes the ship field by field, in exactly the order and widths Load reads them. Optional parts
// are preceded by a flag of 1 or 0. A field added here must be added at the same place there.
bool OwnShip::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.U16(m_entityId ? 1 : 0);
    if (m_entityId)
        o.I32(m_entityId);
    o.I32(Depth);
    o.I32(Speed);
    o.I32(Course);
    o.F64(FeetUnderKeel);
    o.Bytes(HitFlags, 3);
    o.I32(DamagePercent);
    o.I32(TrackNewest);
    o.I32(TrackOldest);
    o.I32(TrackSize);
    o.U16(TrackRing.empty() ? 0 : 1);
    for (const auto& p : TrackRing) {
        o.F64(p[0]);
        o.F64(p[1]);
    }
    o.F64(PosX);
    o.F64(PosY);
    o.F64(AirBank);
    o.I16(CarriedObject);
    o.Marker();
    o.U16(SelectedMast ? 1 : 0);
    // The mast goes out as its id, since a pointer means nothing in a later run; Load finds the
    // mast again by that id.
    if (SelectedMast)
        o.I32(SelectedMast->MastId);
    o.I32(SelectedMastSensor);
    for (int32_t v : {StationWord152, StationWord156, StationWord160, StationWord164})
        o.I32(v);
    o.F64(LastUpdateTime);
    for (const KeelProfilePoint& p : BottomProfile) {
        o.F64(p.offset);
        o.F64(p.floor);
        o.F64(p.ice);
    }
    o.I32(StationWord920);
    o.I32(StationWord924);
    o.Bytes(StationBlock104, 8);
    o.U8(ViewRaised);
    o.I32(ViewBearing);
    o.I32(ViewWord940);
    o.I32(ViewWord944);
    o.F64(SpeedBandLow);
    o.F64(SpeedBandHigh);
    o.I32(TowedArrayLaunchId);
    o.Marker();
    o.I32(static_cast<int32_t>(m_sensors.size()));
    for (const auto& u : m_sensors) {
        // A unit whose entity is gone is written with carrier -1, which Load answers by giving it
        // to the own ship.
        o.I32(u->Entity ? u->EntityId() : -1);
        o.U16(static_cast<uint16_t>(u->MountIndex));
        if (!o.ok || !u->SaveUnit(stream))
            return false;
    }
    o.Marker();
    return o.ok;
}

// Reads what Save wrote. The entities and masts must already be restored, as both are looked up by
// id here. A false answer can leave the plain fields partly replaced, while the sensor list is
// exchanged only at the very end.
bool OwnShip::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    m_entityId = in.Flag() ? in.I32() : 0;
    Depth = in.I32();
    Speed = in.I32();
    Course = in.I32();
    FeetUnderKeel = in.Finite();
    in.Bytes(HitFlags, 3);
    DamagePercent = in.I32();
    const int32_t newest = in.I32(), oldest = in.I32(), size = in.I32();
    // The ring's indices must lie in it, and its size stays the one the game makes.
    if (!in.ok || size != 96 || newest < 0 || newest >= size || oldest < 0 || oldest >= size)
        return false;
    TrackNewest = newest;
    TrackOldest = oldest;
    TrackSize = size;
    if (in.Flag()) {
        TrackRing.assign(static_cast<size_t>(size), {0.0, 0.0});
        for (auto& p : TrackRing) {
            p[0] = in.Finite();
            p[1] = in.Finite();
        }
    } else {
        TrackRing.clear();
    }
    PosX = in.Finite();
    PosY = in.Finite();
    AirBank = in.Finite();
    CarriedObject = in.I16();
    in.Marker();
    SelectedMast = nullptr;
    if (in.Flag()) {
        const int32_t mastId = in.I32();
        // One of the masts the save brought back, never one a saved number makes.
        if (MastManager* masts = GetMastManager()) {
            // The manager's loading mark is set for the length of this one search and then put
            // back to what it was, so the caller's own state is kept.
            const bool loading = masts->loading;
            masts->loading = true;
            SelectedMast = masts->FindMast(mastId);
            masts->loading = loading;
        }
    }
    SelectedMastSensor = in.I32();
    for (int32_t* v : {&StationWord152, &StationWord156, &StationWord160, &StationWord164})
        *v = in.I32();
    // The sonar displays' centre is north (180) or south (0) in the middle, nothing between.
    if (StationWord160 != 0)
        StationWord160 = 180;
    LastUpdateTime = in.Finite();
    for (KeelProfilePoint& p : BottomProfile) {
        p.offset = in.Finite();
        p.floor = in.Finite();
        p.ice = in.Finite();
    }
    StationWord920 = in.I32();
    StationWord924 = in.I32();
    in.Bytes(StationBlock104, 8);
    ViewRaised = in.U8();
    ViewBearing = in.I32();
    ViewWord940 = in.I32();
    ViewWord944 = in.I32();
    SpeedBandLow = in.Finite();
    SpeedBandHigh = in.Finite();
    TowedArrayLaunchId = in.I32();
    if (!in.Marker())
        return false;
    // The count is limited to 4096, so a damaged save cannot ask for an endless list.
    const int32_t units = in.Count(16 * 256);
    std::list<std::unique_ptr<SensorUnit>> loaded;
    for (int32_t i = 0; i < units && in.ok; ++i) {
        const int32_t carrierId = in.I32();
        const uint16_t mount = in.U16();
        if (!in.ok || mount > 15)
            return false;
        EntityMirror* carrier = carrierId > 0 ? FindEntity(carrierId) : nullptr;
        // Covers both the saved -1 and a carrier that is no longer in the table.
        if (!carrier)
            carrier = Entity();
        std::unique_ptr<SensorUnit> unit = mount == 15 ? std::make_unique<ExtraSensorUnit>(carrier, true)
                                                       : std::make_unique<SensorUnit>(carrier, mount, true);
        if (!unit->LoadUnit(stream))
            return false;
        loaded.push_back(std::move(unit));
    }
    if (!in.Marker())
        return false;
    // Exchanged once every unit and the closing marker have been read; until then the old units
    // remain.
    m_sensors = std::move(loaded);
    return true;
}

// Restores units from a running game and puts them in the saved order. If the mission holds A, B
// and C and the save lists C and A, the result is C, A, B. The answer counts the saved units that
// could not be restored.
int32_t OwnShip::RestoreRunningSensors(const std::vector<RunningSensor>& units)
{
    std::list<std::unique_ptr<SensorUnit>> ordered;
    int32_t left = 0;
    for (const RunningSensor& r : units) {
        auto found = std::find_if(m_sensors.begin(), m_sensors.end(),
                                  [&](const auto& u) { return u->MountIndex == r.mount && u->EntityId() == r.platform; });
        std::unique_ptr<SensorUnit> unit;
        const bool made = found == m_sensors.end();
        if (!made) {
            // Moved out and its empty place erased, so whatever remains in m_sensors afterwards is
            // just what the save did not name.
            unit = std::move(*found);
            m_sensors.erase(found);
        } else if (EntityMirror* carrier = r.mount >= 0 && r.mount <= 15 ? FindEntity(r.platform) : nullptr) {
            unit = r.mount == 15 ? std::make_unique<ExtraSensorUnit>(carrier, true) : std::make_unique<SensorUnit>(carrier, r.mount, true);
        }
        MemorySaveStream bytes(r.bytes.data(), r.bytes.size());
        if (!unit || !unit->RestoreRunning(bytes)) {
            // A unit made for this record and not restored is dropped, for it holds nothing of
            // use.
            ++left;
            if (unit && !made)
                ordered.push_back(std::move(unit)); // the mission's own, as it was
            continue;
        }
        ordered.push_back(std::move(unit));
    }
    for (auto& u : m_sensors)
        ordered.push_back(std::move(u));
    m_sensors = std::move(ordered);
    return left;
}

// Replaces any earlier own ship with a blank one and starts its track timer, first due after 300
// seconds of game time. The timed events need their clock channel before this call.
OwnShip* InitOS()
{
    g_ownShip = std::make_unique<OwnShip>();
    // The tree owns the timer; the end of the mission's timed events deletes it.
    new TrackPointTimer(GameClockTime() + 300.0, 300.0);
    return g_ownShip.get();
}
OwnShip* GetOwnShip() { return g_ownShip.get(); }
TimedEvent* MakeDamageTimer(double due, int32_t points, int32_t kind) { return new DamageTimer(due, points, kind); }
TimedEvent* MakeTrackPointTimer(double due, double interval) { return new TrackPointTimer(due, interval); }

// Connects masts, sensors and sound profile to the game through callbacks. Terrain, own ship id
// and contact manager are copied as they stand now, so they must be set first. The scenario
// pointer is kept in callbacks and has to stay valid until DestroyOwnShip.
void SetUpOwnShipWorld(GameScenario* scenario)
{
    CreateContactManager();
    MastWorld masts;
    // Asks for the own ship when called and not when set up: the ship does not exist yet at this
    // point, and it may be gone again later.
    masts.ownState = [](double t, MotionState& out) {
        OwnShip* own = GetOwnShip();
        EntityMirror* e = own ? own->Entity() : nullptr;
        if (!e || !e->motion)
            return false;
        out = e->StateAt(t);
        return true;
    };
    masts.terrain = MirrorTerrain();
    masts.gameTime = [] { return GameClockTime(); };
    masts.crewVoice = [](int role, int message) {
        if (auto& voice = GetMirrorHooks().playCrewVoice)
            voice(role, message, -1, -1);
    };
    masts.ownDamage = [] { return GetOwnShip() ? GetOwnShip()->DamagePercent : 0; };
    masts.launch = [](int32_t launcher, int32_t kind, bool flag0, bool flag2) -> int32_t {
        return GetOwnShip() ? GetOwnShip()->Launch(launcher, kind, 0, 0, flag0, flag2) : 0;
    };
    masts.recover = [](int32_t id) {
        if (GetOwnShip())
            GetOwnShip()->Recover(static_cast<uint16_t>(id));
    };
    masts.mastSound = [](int32_t mastId) {
        if (auto& sound = GetMirrorHooks().playMastSound)
            sound(mastId);
    };
    masts.towedArray = [](bool deploy) {
        if (GetOwnShip())
            GetOwnShip()->DeployTowedArray(deploy);
    };
    CreateMastManager(std::move(masts));
    GetMastManager()->record = [](int32_t id) -> const MastRecord* {
        const GameDatabase* db = MirrorDatabase();
        // An index outside the table gives null, as does a missing database, so callers must allow
        // for a mast without a record.
        return db && id >= 0 && id < db->GetMastCount() ? &db->GetMastTable()[id] : nullptr;
    };

    SensorWorld& w = GetSensorWorld();
    w = SensorWorld{};
    w.forEachEntity = [](const std::function<void(EntityMirror&)>& visit) {
        for (auto& [id, e] : EntityTable())
            visit(*e);
    };
    w.findEntity = [](int32_t id) { return FindEntity(id); };
    w.gameTime = [] { return GameClockTime(); };
    w.random = [scenario](double x) { return scenario ? scenario->ScaledRandom(x) : 0.0; };
    w.readOcean = [](SensorOcean& o) {
        const SoundSpeedProfile& p = GetSoundSpeedProfile();
        o.ambient = static_cast<int>(p.AmbientNoise());
        o.seaState = p.SeaState();
        o.envByte = p.EnvironmentByte();
        o.propagationType = p.PropagationType();
        o.lossFactor = p.LossFactor();
        o.layerDepth = static_cast<int>(p.SonicLayerDepth());
    };
    w.findMast = [](int32_t id) { return GetMastManager() ? GetMastManager()->FindMast(id) : nullptr; };
    w.contacts = GetContactManager();
    w.crewVoice = [](int role, int message, int32_t value) {
        if (auto& voice = GetMirrorHooks().playCrewVoice)
            voice(role, message, value, -1);
    };
    w.sensorControl = [](bool on, double t, double interval, int32_t id, int32_t index, int32_t x, int32_t y, int32_t z) {
        SendSensorControl(on ? 1 : 0, t, interval, id, static_cast<uint16_t>(index), x, y, z, true);
    };
    w.sensorRecord = [](int32_t index) -> const SensorRecord* {
        const GameDatabase* db = MirrorDatabase();
        return db ? db->GetSensorRecordAt(index) : nullptr;
    };
    w.dropTrack = [](uint8_t letter, uint8_t number) {
        ContactManager* contacts = GetContactManager();
        // The track that FindTrack returns is compared with the letter and number asked for before
        // it is dropped, so a near match is not deleted in its place.
        if (ContactTrack* track = contacts ? contacts->FindTrack(letter, number) : nullptr)
            if (track->letter == letter && track->number == number)
                contacts->DropTrack(*track);
    };
    GetMirrorHooks().registerLaunchedSensors = [](EntityMirror& e) {
        OwnShip* own = GetOwnShip();
        if (!own || !e.object)
            return;
        // Covers mounts 0 to 14; the unit at 15 does not come from the object record. An entry of
        // -1 is an empty slot.
        for (int32_t mount = 0; mount < 15; ++mount)
            if (e.object->sensors[mount] != -1)
                own->AddLaunchedSensor(e.id, mount);
    };
    w.mastRecord = [](int32_t index) -> const MastRecord* {
        const GameDatabase* db = MirrorDatabase();
        return db && index >= 0 && index < db->GetMastCount() ? &db->GetMastTable()[index] : nullptr;
    };
    w.ownId = OwnShipId();
    GetMirrorHooks().processSensorsOfKind = [](double t, EntityMirror& emitter, RemoteSensorState& state, int32_t kind) {
        if (OwnShip* own = GetOwnShip())
            own->ProcessSensorsOfKind(t, emitter, state, kind);
    };

    SoundSpeedProfile& ssp = GetSoundSpeedProfile();
    ssp.world.ownPosition = [](double& x, double& y) {
        OwnShip* own = GetOwnShip();
        EntityMirror* e = own ? own->Entity() : nullptr;
        if (!e)
            return false;
        const MotionState s = e->StateAt(GameClockTime());
        x = s.x;
        y = s.y;
        return true;
    };
    ssp.world.terrain = MirrorTerrain();
    ssp.world.random = [scenario](double x) { return scenario ? scenario->ScaledRandom(x) : 0.0; };
}
void DestroyOwnShip()
{
    // The ship goes before the mast manager, because its sensor units hold pointers to the masts.
    g_ownShip.reset();
    GetMirrorHooks().processSensorsOfKind = nullptr;
    DestroyMastManager();
    GetSensorWorld() = SensorWorld{};
    DestroyContactManager();
    SoundSpeedProfile& ssp = GetSoundSpeedProfile();
    // Clears the callbacks and the terrain pointer, which belong to the mission that is ending;
    // the profile itself lives on to the next one.
    ssp.world = SoundSpeedProfile::World{};
}
