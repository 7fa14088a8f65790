// Engine sensors: set-up from the records, switching, the sweep and the two tests.
#include "engine/platforms/Sensor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "platform/ByteIO.h"
#include "platform/NumericCast.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/RecordWriter.h"

namespace {

// One counter for the whole process, shared by all engines in it; the first sensor gets 1.
// RestoreState puts saved ids back without moving it, so after a load it has to be set to at least
// the highest id in use, or new sensors repeat old ids.
int32_t g_lastSensorId = 0;

// Gives 0 without a generator, so the random offsets below simply vanish. With one, the draws come
// from the engine's shared sequence: adding, dropping or reordering a draw changes the results
// that follow it.
double DrawRandom(SimPlatform& p, double x)
{
    RandomGenerator* r = p.engine.Random();
    return r ? RandomScaled(*r, x) : 0.0;
}

bool Finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

int32_t NextSensorId()
{
    return ++g_lastSensorId;
}

int32_t LastSensorId()
{
    return g_lastSensorId;
}

void SetLastSensorId(int32_t id)
{
    g_lastSensorId = id;
}

// The order and widths here must match Restore field by field. They add up to 112 bytes: 8 for the
// time, 1 for the strength with 3 of padding, five 4-byte values, nine doubles and two more 4-byte
// values.
void DetectionReport::Save(uint8_t out[kSaveBytes]) const
{
    BlockWriter w(out);
    w.F64(time);
    w.U8(strength);
    w.Zeros(3);
    w.I32(sensorKind);
    w.U32(sensorFlags);
    w.I32(sensorId);
    w.I32(observerId);
    w.I32(emitterKind);
    for (double v : {sensorX, sensorY, contactX, contactY, contactZ, bearing, range, course, speed})
        w.F64(v);
    w.I32(valid);
    w.I32(reserved);
}

// Reads into a local report and copies it over at the end, so short data or a NaN or infinite
// number leaves this report as it was. The integer fields are taken as they come.
bool DetectionReport::Restore(const uint8_t in[kSaveBytes])
{
    platform::ByteReader r(in, kSaveBytes);
    DetectionReport d;
    d.time = r.F64();
    d.strength = r.U8();
    r.Skip(3);
    d.sensorKind = r.I32();
    d.sensorFlags = r.U32();
    d.sensorId = r.I32();
    d.observerId = r.I32();
    d.emitterKind = r.I32();
    for (double* v : {&d.sensorX, &d.sensorY, &d.contactX, &d.contactY, &d.contactZ, &d.bearing, &d.range, &d.course,
                      &d.speed})
        *v = r.F64();
    d.valid = r.I32();
    d.reserved = r.I32();
    if (!r.Ok() || !Finite({d.time, d.sensorX, d.sensorY, d.contactX, d.contactY, d.contactZ, d.bearing, d.range,
                            d.course, d.speed}))
        return false;
    *this = d;
    return true;
}

// The event holds a reference to its sensor, so the sensor must outlive it; the sensor's
// destructor deletes the event for that reason.
SensorSweepEvent::SensorSweepEvent(EventTree& tree, double time, Sensor& sensor)
    : ScheduledEvent(tree, kType, time), m_sensor(sensor)
{
}

SensorSweepEvent::~SensorSweepEvent()
{
    // The sensor may already point to another event, which must not be cleared.
    if (m_sensor.sweepEvent == this)
        m_sensor.sweepEvent = nullptr;
}

void SensorSweepEvent::Execute()
{
    // Rescheduled before the sweep: the sweep may switch the sensor off (deleting this event) or
    // destroy it.
    if (m_sensor.sweepInterval > 0) {
        // Counting from the event's own time, not from the world's clock, keeps the sweeps evenly
        // spaced and preserves the phase chosen in SetEnabled.
        SetTime(Time() + m_sensor.sweepInterval);
        Insert();
    }
    // This must stay the last statement: after it both the event and the sensor may be gone. With
    // an interval of 0 the event was not queued again, and the sweep itself switches the sensor
    // off.
    m_sensor.Sweep();
}

// The event is saved with the ids of its platform and sensor instead of pointers, low byte first
// whatever the host's byte order: platform id 0x1234 is written as 34 12.
bool SensorSweepEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    uint8_t target[2 + 4];
    const uint16_t id = m_sensor.platform->engineId;
    const uint32_t sensor = static_cast<uint32_t>(m_sensor.sensorId);
    for (int i = 0; i < 2; ++i)
        target[i] = static_cast<uint8_t>(id >> (8 * i));
    for (int i = 0; i < 4; ++i)
        target[2 + i] = static_cast<uint8_t>(sensor >> (8 * i));
    return SaveRecord(stream, true, target, sizeof target, tag);
}

Sensor::Sensor(SimPlatform& p, int32_t index) : platform(&p)
{
    m_kind = kKind;
    Setup(index);
}

// Takes the first sensor of the platform's object record that has the wanted kind, skipping
// negative indices. Without a match the result is not null but a sensor marked invalid, which
// SetEnabled will not switch on. The caller receives a new object.
Sensor* Sensor::OfKind(SimPlatform& p, int32_t wanted)
{
    const auto table = p.engine.World().SensorTable();
    int32_t found = -1;
    if (p.objectRecord)
        for (int16_t index : p.objectRecord->sensors)
            if (const SensorRecord* r = index >= 0 ? table.At(index) : nullptr; r && r->kind == wanted) {
                found = index;
                break;
            }
    return new Sensor(p, found);
}

Sensor* Sensor::Named(SimPlatform& p, const char* name)
{
    return new Sensor(p, name ? p.engine.World().FindSensorRecord(name) : -1);
}

// The fixed flag makes FollowPlatform leave the position alone from now on. A sensor dropped here
// removes and deletes itself in Sweep once its lifetime is over, so a pointer to it must not be
// kept beyond that.
void Sensor::DropAt(double x, double y)
{
    operatingFlags |= SensorBase::kFixedPosition;
    position[0] = x;
    position[1] = y;
    position[2] = -10.0;
    platform->sensors.Append(this);
}

Sensor::~Sensor()
{
    delete sweepEvent;
}

// Even a sensor without a record uses up an id; it is marked invalid and returns before the record
// is read.
void Sensor::Setup(int32_t index)
{
    SimPlatform& p = *platform;
    SimWorld& w = p.engine.World();
    recordIndex = index;
    sweepEvent = nullptr;
    sensorId = NextSensorId();
    createdAt = w.now;
    invalid = 0;
    services.terrain = w.terrain;
    services.random = p.engine.Random();
    const SensorRecord* r = index >= 0 ? w.SensorTable().At(index) : nullptr;
    if (!r) {
        invalid = 1;
        return;
    }
    Init(index, r);
    recordName = r->name;
    // A mount height of 0 stands for none given, and one is derived from the hull. A draught of 6
    // puts a sonar at -6; a height above water of 30 puts a ship's radar at 15, and a submarine
    // with 4 gets 9.
    if (mountOffset[2] == 0 && p.objectRecord) {
        const ObjectRecord& o = *p.objectRecord;
        if (kind == kActiveSonar || kind == kActiveIntercept || kind == kPassiveSonar)
            mountOffset[2] = -static_cast<double>(o.draught);
        else
            mountOffset[2] = o.type == kTypeSub ? o.heightAboveWater + 5.0 : o.heightAboveWater * 0.5;
    }
    if (r->flags & 0x400)
        position[2] = 100000.0;
    sweepInterval = r->sweepInterval;
    maxOwnSpeed = r->maxOwnSpeed;
    // Pretends an earlier sweep at a phase that depends on the id, so sensors with the same
    // interval do not fall due together: id 17 with interval 5 starts 2 back, plus the random
    // part. An interval of 0 is left out because fmod would give NaN.
    if (sweepInterval != 0)
        lastSweepAt = DrawRandom(p, 1.0) + w.now - std::fmod(static_cast<double>(sensorId), sweepInterval);
    jammedUntil = 0;
    jamLevel = 0;
    on = 0;
    const int32_t category = p.Category();
    // Sensors of a platform that is not yet announced or not in the world's list stay off here. An
    // active sonar comes on by itself just for a side the computer plays, and not on weapons or
    // missiles.
    if (p.announced && w.platforms.Contains(&p)) {
        if (kind == kActiveSonar && category != kCategoryWeapon && category != kCategoryMissile && p.SideIsComputerPlayed())
            SetEnabled(true);
        else if (kind == kPassiveSonar && category != kCategoryWeapon)
            on = 1;
        else if (kind == kRadar && p.Type() != kTypeSub && category != kCategoryMissile)
            SetEnabled(true);
    }
    randomValue = static_cast<uint8_t>(DrawRandom(p, 10));
    if (category == kCategoryWeapon || category == kCategoryMissile)
        on = 0;
}

// When switching on, the time sent is that of the first sweep, so the event must exist before this
// is called. The position goes along for fixed sensors and is null for the rest.
bool Sensor::SendState(bool state)
{
    SimPlatform& p = *platform;
    const double time = state && sweepEvent ? sweepEvent->Time() : p.engine.World().now;
    int32_t fixed[3];
    const bool isFixed = operatingFlags & kFixedPosition;
    if (isFixed)
        for (int i = 0; i < 3; ++i)
            fixed[i] = platform::ToInt32(position[i]);
    return SendSensorState(p, static_cast<int16_t>(recordIndex), time, static_cast<float>(sweepInterval), state,
                           isFixed ? fixed : nullptr);
}

// The sweep event and the on flag are handled apart: a sensor that cannot operate still gets its
// flag set but no event, and asking for on twice does not queue a second event. An invalid sensor
// cannot be switched on.
void Sensor::SetEnabled(bool state)
{
    SimPlatform& p = *platform;
    SimWorld& w = p.engine.World();
    if (state && !sweepEvent && !invalid && (operatingFlags & kCanOperate)) {
        double start = w.now;
        // Single-sweep sensors have no phase to spread.
        if (p.announced && p.Category() <= kCategoryLand && sweepInterval != 0)
            start += DrawRandom(p, 1.0) + std::fmod(static_cast<double>(sensorId), sweepInterval);
        sweepEvent = new SensorSweepEvent(p.engine.Events(), start, *this);
        if (p.announced && interceptKind != 0)
            SendState(true);
    } else if (!state && sweepEvent) {
        delete sweepEvent;
        sweepEvent = nullptr;
        if (p.announced && interceptKind != 0)
            SendState(false);
    }
    // The platform's flag is refreshed on a real change, not on a repeated call.
    if ((state ? 1 : 0) != on && !invalid) {
        on = state ? 1 : 0;
        p.UpdateSensorsOffFlag();
    }
}

void Sensor::FollowPlatform()
{
    if (operatingFlags & kFixedPosition)
        return;
    MotionState s;
    platform->GetState(s);
    UpdatePosition(s);
}

// Leaves the noise alone up to three quarters of the top speed, then adds a square rise and stops
// at 100. With maxOwnSpeed 20 the rise starts at 15; 17.5 knots adds 25 and 20 knots gives 100. A
// maximum of 0 means the speed has no effect.
int Sensor::SpeedTerm(double speedKnots, int noise) const
{
    if (maxOwnSpeed == 0 || !(speedKnots > 0.75 * maxOwnSpeed))
        return noise;
    const double rise = (speedKnots - 0.75 * maxOwnSpeed) / (0.25 * maxOwnSpeed);
    return platform::ToInt32(std::min(100.0, 100 * rise * rise + noise));
}

// The same square rise as SpeedTerm, but starting at the full maximum speed: with maxOwnSpeed 20
// it gives 0 at 20 knots, 25 at 22.5 and 100 from 25 on.
int Sensor::SpeedNoisePercent(double speedKnots) const
{
    if (maxOwnSpeed == 0 || speedKnots < maxOwnSpeed)
        return 0;
    const double rise = (speedKnots - maxOwnSpeed) / (0.25 * maxOwnSpeed);
    return platform::ToUInt8(std::min(100.0, 100 * rise * rise));
}

// Without an ocean environment the defaults of SensorOcean stand. Sweep reads this once and passes
// it to the target tests.
SensorOcean Sensor::Ocean() const
{
    SensorOcean o;
    if (const SoundSpeedProfileInterface* env = platform->engine.World().oceanEnvironment) {
        o.ambient = platform::ToInt32(env->AmbientNoise());
        o.seaState = env->SeaState();
        o.envByte = env->EnvironmentByte();
        o.propagationType = env->PropagationType();
        o.lossFactor = env->LossFactor();
        o.layerDepth = platform::ToInt32(env->SonicLayerDepth());
    }
    return o;
}

// Copies the world's list when its revision has changed and otherwise hands out the held copy. The
// two vectors run in parallel: keys[i] describes platforms[i]. Holding the result keeps the
// vectors from being refilled, but not the platforms in them from being deleted.
std::shared_ptr<const PlatformList> HeldPlatformsInOrder(SimWorld& w)
{
    SimWorld::PlatformSnapshot& s = w.platformSnapshot;
    if (!s.built || s.revision != w.platforms.Revision() || !s.list) {
        // A sweep may still walk the old copy: a fresh one then, else the old one refilled.
        if (!s.list || s.list.use_count() > 1)
            s.list = std::make_shared<PlatformList>();
        std::vector<SimPlatform*>& list = s.list->platforms;
        std::vector<PlatformList::Key>& keys = s.list->keys;
        list.clear();
        keys.clear();
        list.reserve(static_cast<size_t>(w.platforms.Count()));
        keys.reserve(list.capacity());
        // The list keeps its cursor inside itself; saving it lets a walk already under way further
        // up carry on where it was.
        w.platforms.PushCursor();
        w.platforms.Rewind();
        while (SimPlatform* c = w.platforms.Next()) {
            list.push_back(c);
            keys.push_back({c->side, static_cast<int16_t>(c->Category()), c->Type()});
        }
        w.platforms.PopCursor();
        s.oneSide = list.empty() ? 0 : list.front()->side;
        s.allOnOneSide =
            std::all_of(list.begin(), list.end(), [&](const SimPlatform* c) { return c->side == s.oneSide; });
        s.built = true;
        s.revision = w.platforms.Revision();
    }
    return s.list;
}

// The reference does not hold the list: the next rebuild may clear and refill this very vector.
// Code that can add or remove platforms while walking should hold HeldPlatformsInOrder instead.
const std::vector<SimPlatform*>& PlatformsInOrder(SimWorld& w)
{
    return HeldPlatformsInOrder(w)->platforms;
}

// The single-pass loop lets a break skip the search yet still reach the closing steps: noting the
// time, ending a single-sweep sensor and removing an expired dropped one. The sensor may have
// deleted itself on return, so the caller must not touch it.
void Sensor::Sweep()
{
    SimPlatform& p = *platform;
    SimWorld& w = p.engine.World();
    do {
        if (p.flags & (SimPlatform::kDead | SimPlatform::kCarried))
            break;
        MotionState s;
        p.GetState(s);
        if (!on || damaged || invalid || !(operatingFlags & kCanOperate))
            break;
        // A dropped sensor works while its platform is within kFixedReach of it. Written with a
        // negation, the test also stops on a NaN distance.
        if ((operatingFlags & kFixedPosition) && !(Range2D(position[0] - s.x, position[1] - s.y) < kFixedReach))
            break;
        FollowPlatform();
        const double knots = s.speed;
        const double quiet = p.Motion() ? p.Motion()->slowSpeed : 0.0;
        // Worked out once per sweep and used for the whole candidate list; the clamp comes before
        // the cast because a byte would wrap.
        ownNoise = static_cast<uint8_t>(
            std::clamp(SpeedTerm(knots, RadiatedNoiseLevel(knots, quiet, false, p.TransientLevel(w.now, false), 0,
                                                           services.random)),
                       0, 255));
        // A radar at or above height 0 may search whatever its height band; other sensors, and a
        // radar below 0, must themselves lie within the band.
        if (!((kind == kRadar || kind == kFireControlRadar) && position[2] >= 0) &&
            !(minTargetHeight <= position[2] && position[2] <= maxTargetHeight))
            break;
        const int32_t category = p.Category(), type = p.Type();
        // The list as it stands: handling a detection may add platforms to the world, which
        // rebuilds the world's copy into a fresh one while this one is held.
        const std::shared_ptr<const PlatformList> held = HeldPlatformsInOrder(w);
        const std::vector<SimPlatform*>& candidates = held->platforms;
        const std::vector<PlatformList::Key>& keys = held->keys;
        // In a world all on the platform's own side only a weapon's sensor has anyone to test.
        const bool weaponSensor = type == kTypeMissile || type == kTypeTorpedo || type == kTypeMine;
        if (w.platformSnapshot.allOnOneSide && w.platformSnapshot.oneSide == p.side && !weaponSensor)
            break;
        const SensorOcean ocean = Ocean();
        const bool missile = type == kTypeMissile, torpedo = type == kTypeTorpedo;
        const bool ownSideToo = torpedo || type == kTypeMine;
        // Whether the key alone passes a candidate over (its side, category and type). A side
        // changed during the sweep unbuilds the world's copy: the sides are then read afresh.
        SimWorld::PlatformSnapshot& snapshot = w.platformSnapshot;
        // Sensors of missiles, torpedoes and mines look at their own side too. Nothing is read
        // from the candidate while its key is current, so a passed-over platform costs no cache
        // miss.
        auto passedOver = [&](const PlatformList::Key& k, const SimPlatform* c) {
            const int16_t side = snapshot.built && snapshot.list == held ? k.side : c->side;
            if (side == p.side && !(missile || ownSideToo))
                return true;
            if (category == kCategoryMissile && k.category == kCategoryDownedPilot)
                return true;
            if (category != kCategoryMissile && k.category == kCategoryAir && k.type == kTypeCountermeasure)
                return true;
            return torpedo && k.type == kTypeTorpedo;
        };
        // Reading a candidate's state follows a chain of cache misses (platform, motion, model):
        // asked for a few candidates ahead, link by link, the misses overlap.
        constexpr size_t kAhead = 8;
        const size_t n = candidates.size();
        // The main loop runs from the back, so the last eight are asked for here. With ten
        // candidates these are 9 to 2; the loop then asks for 1 while testing 9 and for 0 while
        // testing 8.
        for (size_t k = 0; k < std::min(n, kAhead); ++k)
            if (!passedOver(keys[n - 1 - k], candidates[n - 1 - k]))
                candidates[n - 1 - k]->PrefetchState(0);
        for (size_t i = n; i-- > 0;) {
            if (i >= kAhead && !passedOver(keys[i - kAhead], candidates[i - kAhead]))
                candidates[i - kAhead]->PrefetchState(0);
            if (i >= kAhead / 2 && !passedOver(keys[i - kAhead / 2], candidates[i - kAhead / 2]))
                candidates[i - kAhead / 2]->PrefetchState(1);
            SimPlatform* c = candidates[i];
            if (passedOver(keys[i], c))
                continue;
            if (c == &p || (c->flags & SimPlatform::kCarried))
                continue;
            // A missile tests others of its own side but not the platform it came from.
            if (c->side == p.side && missile && c == p.host)
                continue;
            TestTarget(*c, ocean);
        }
    } while (false);
    lastSweepAt = w.now;
    if (sweepInterval == 0)
        SetEnabled(false);
    // Kept at the very end because it destroys the object; no member may be read after it.
    if ((operatingFlags & kFixedPosition) && w.now - createdAt > kFixedLifetime) {
        SetEnabled(false);
        p.sensors.Remove(this); // the list moves its cursors off it
        delete this;
    }
}

// Returns true on a detection, though a jammer or countermeasure reports none. The cheap
// rejections by range and height come first, then the emitter test, then the full detection.
bool Sensor::TestTarget(SimPlatform& t, const SensorOcean& ocean)
{
    SimPlatform& p = *platform;
    SimWorld& w = p.engine.World();
    if (const OrderRecord* first = t.missionOrders.First(); first && first->firstValue <= 4 && !(first->flags & 0x800))
        return false;
    if (t.flags & SimPlatform::kCarried)
        return false;
    MotionState s;
    t.GetState(s);
    // Out of reach first: most of the world is, and the test reads nothing more of it.
    if (!rangeCurve.InRange(std::fabs(s.x - position[0])) || !rangeCurve.InRange(std::fabs(s.y - position[1])) ||
        !rangeCurve.InRange(std::fabs(s.z - position[2])))
        return false;
    if ((kind == kRadar || kind == kFireControlRadar) && t.Category() == kCategoryDownedPilot)
        return false;
    const ObjectRecord* o = t.objectRecord;
    const PlatformMotion* m = t.Motion();
    const double draught = o ? o->draught : 0.0, halfHeight = m ? m->halfHeight : 0.0;
    // The target counts from its keel to its half height, so overlapping the band is enough: a
    // ship at 0 with draught 6 is still tested by a sensor reaching up to -5.
    if (s.z - draught > maxTargetHeight || s.z + halfHeight < minTargetHeight)
        return false;
    // Runs before this sensor's own detection, so the other side can notice the emission even when
    // the sensor itself finds nothing.
    if (interceptKind != 0 && t.side != p.side)
        TestEmitter(t, ocean);
    SensorTarget target;
    target.state = s;
    target.signature = o && kind >= 0 && kind < 12 ? platform::ToInt32(o->signatures[kind]) : 0;
    target.noise = RadiatedNoiseLevel(s.speed, m ? m->slowSpeed : 0.0, false, t.TransientLevel(w.now, true), 0,
                                      services.random);
    target.horizon = m ? platform::ToInt32(m->horizonRange) : 0;
    SensorMeasure measure;
    measure.height = s.z;
    if (!Detect(ocean, ownNoise, target, false, measure))
        return false;
    const int excess = std::clamp(measure.strength, 0, 255);
    int strength = excess;
    // With a frequency band set, the loss over the range is taken off and what is left is scaled
    // by 4, up to 100. For an active sonar with highFrequency 90 at range 30000 the loss is 6; an
    // excess of 20 leaves 14 and gives strength 56. Less than one whole unit left is no detection.
    if (highFrequency > 0) {
        double loss;
        if (kind == kActiveSonar)
            loss = measure.range * std::sqrt(static_cast<double>(highFrequency / 10)) / 15000;
        else
            loss = t.ProfileLoss(lowFrequency, measure.range);
        if (!(excess > loss))
            return false;
        const int left = platform::ToUInt8(std::trunc(excess - loss));
        if (left == 0)
            return false;
        strength = std::min(100, 4 * left);
    } else {
        strength = measure.strength;
    }
    if (kind == kCountermeasure || kind == kJammer)
        return true;
    DetectionReport r;
    r.time = w.now;
    r.strength = static_cast<uint8_t>(std::clamp(strength, 0, 255));
    r.sensorKind = kind;
    r.sensorFlags = capabilityFlags;
    r.sensorId = sensorId;
    r.observerId = p.engineId;
    r.sensorX = position[0];
    r.sensorY = position[1];
    r.bearing = measure.bearing;
    r.range = measure.range;
    r.contactZ = s.z;
    r.course = measure.course;
    r.speed = measure.speed;
    // The contact's place follows from the measured bearing and range, so it agrees with the rest
    // of the report; the height is the target's own.
    ProjectPoint(position[0], position[1], r.bearing, r.range, r.contactX, r.contactY);
    if (kind == kPassiveSonar && (capabilityFlags & kClassify)) {
        // The classify flag is taken away and has to be earned. For a tone within the band the
        // factor is 1/30000: tone 100 at range 30000 gives 10 + 4, so the strength must exceed 14.
        // The strength compared is the one already scaled above.
        r.sensorFlags &= ~kClassify;
        const double tone = t.profileValues[2];
        const bool outside = tone < lowFrequency || tone > highFrequency;
        if ((outside && t.profileValues[0] == 0) ||
            (!outside && r.range * std::sqrt(std::max(tone, 0.0)) * 0.000033333333333333335 + 4 < strength))
            r.sensorFlags |= kClassify;
    }
    p.ProcessDetection(t, r, this);
    return true;
}

// Here the roles are swapped: the target's sensors of the matching kind listen for this one, and a
// hit is reported to the target's platform. They are copied first so they can be walked from the
// last to the first with the list's cursor already restored.
void Sensor::TestEmitter(SimPlatform& t, const SensorOcean& ocean)
{
    SimPlatform& p = *platform;
    SimWorld& w = p.engine.World();
    std::vector<Sensor*> ears;
    t.sensors.PushCursor();
    t.sensors.Rewind();
    while (Sensor* e = t.sensors.Next())
        ears.push_back(e);
    t.sensors.PopCursor();
    for (auto it = ears.rbegin(); it != ears.rend(); ++it) {
        Sensor& e = **it;
        // A listener must be on and undamaged to hear, but a jammer affects sensors that are off
        // or damaged as well.
        if (e.kind != interceptKind || !(kind == kJammer || (e.on && !e.damaged)))
            continue;
        if (kind == kJammer) {
            if (t.Category() != kCategoryWeapon && t.Category() != kCategoryMissile) {
                // Two intervals of jamming bridge the gap until the next sweep renews it. The
                // level is 100 less the curve's value at this range, so a lookup of 30 gives 70.
                e.jammedUntil = w.now + 2 * sweepInterval;
                e.jamLevel = static_cast<uint8_t>(std::clamp(100 - rangeCurve.Lookup(RangeBetween(p, t)), 0, 255));
            }
            continue;
        }
        // The listener's position may date from its own last sweep and has to be brought up to
        // date before measuring.
        e.FollowPlatform();
        MotionState ts;
        t.GetState(ts);
        const double height = t.objectRecord ? t.objectRecord->heightAboveWater : 0.0;
        if (!(ts.z <= e.maxTargetHeight && ts.z + height / 2 >= e.minTargetHeight))
            continue;
        const double quiet = t.Motion() ? t.Motion()->slowSpeed : 0.0;
        int noise = 0;
        if (e.operatingFlags & kOwnNoise)
            noise = RadiatedNoiseLevel(ts.speed, quiet, false, t.TransientLevel(w.now, false), 0, services.random);
        noise = std::clamp(e.SpeedTerm(ts.speed, noise), 0, 255);
        SensorMeasure m;
        bool heard;
        // A sonar ping is tested with the listener's ordinary detection, taking the pinging
        // platform as a target of fixed signature 100. Other emitters go through InterceptEmitter,
        // with the low byte of the listener's first curve value as sensitivity, or 0 for an empty
        // curve.
        if (kind == kActiveSonar) {
            MotionState es;
            p.GetState(es);
            SensorTarget emitter;
            emitter.state = es;
            emitter.signature = 100;
            emitter.noise = RadiatedNoiseLevel(es.speed, p.Motion() ? p.Motion()->slowSpeed : 0.0, false, 0, 0,
                                               services.random);
            emitter.horizon = p.Motion() ? platform::ToInt32(p.Motion()->horizonRange) : 0;
            heard = e.Detect(ocean, noise, emitter, true, m);
        } else {
            const int sensitivity = e.rangeCurve.count > 0 ? static_cast<int>(e.rangeCurve.values[0] & 0xFF) : 0;
            heard = e.InterceptEmitter(*this, sensitivity, ocean, noise,
                                       platform::ToInt32(HorizonRange(ts.z + height)), m);
        }
        if (!heard || kind == kCountermeasure)
            continue;
        DetectionReport r;
        r.time = w.now;
        r.strength = static_cast<uint8_t>(std::clamp(m.strength, 0, 255));
        r.sensorKind = e.kind;
        r.sensorFlags = e.capabilityFlags;
        // The observer and sensor kind are the listener's, but the id is that of the emitting
        // sensor.
        r.sensorId = sensorId;
        r.observerId = t.engineId;
        r.emitterKind = kind;
        r.sensorX = e.position[0];
        r.sensorY = e.position[1];
        r.contactZ = position[2];
        r.bearing = m.bearing;
        r.range = m.range;
        // Without a known course the emitter is taken to be heading for the listener: a bearing of
        // 270 gives course 90.
        r.course = (capabilityFlags & kCourse) ? pointingAzimuth - mountBearing : std::fmod(m.bearing + 180, 360.0);
        r.speed = (capabilityFlags & kSpeed) ? speed : 0.0;
        ProjectPoint(e.position[0], e.position[1], r.bearing, r.range, r.contactX, r.contactY);
        t.ProcessDetection(p, r, &e);
    }
}

// The index has to be flushed before the base class writes to the same stream, or the parts would
// land out of order. The block that follows has the tag at both ends and 48 bytes between them.
bool Sensor::SaveState(SaveStreamInterface& stream, uint16_t tag) const
{
    RecordWriter w(stream);
    w.I32(recordIndex);
    if (!w.Flush() || !Save(stream))
        return false;
    w.U16(tag);
    w.U8(randomValue);
    w.Zeros(3);
    w.I32(sensorId);
    for (double v : {createdAt, lastSweepAt, sweepInterval, jammedUntil})
        w.F64(v);
    w.U8(jamLevel);
    w.U8(invalid);
    w.Zeros(6);
    w.U16(tag);
    return w.Flush();
}

// On false the base part may already be overwritten, while the fields assigned below are
// untouched. The two tags around the block are read but not compared.
bool Sensor::RestoreState(SaveStreamInterface& stream, uint16_t)
{
    if (!Restore(stream))
        return false;
    uint8_t block[2 + kSaveBlockBytes + 2];
    if (stream.Read(block, sizeof block) != 1)
        return false;
    platform::ByteReader r(block + 2, kSaveBlockBytes);
    const uint8_t rv = r.U8();
    r.Skip(3);
    const int32_t id = r.I32();
    const double created = r.F64(), last = r.F64(), interval = r.F64(), jammed = r.F64();
    const uint8_t level = r.U8(), bad = r.U8();
    // The checks come before the first assignment, so a bad interval, one above 86400 or a number
    // that is not finite never reaches the scheduling code from here.
    if (!r.Ok() || !Finite({created, last, interval, jammed}) || !SweepIntervalRunnable(interval) || interval > 86400)
        return false;
    randomValue = rv;
    // The saved id replaces the one drawn in Setup; saved sweep events name their sensor by it.
    sensorId = id;
    createdAt = created;
    lastSweepAt = last;
    sweepInterval = interval;
    jammedUntil = jammed;
    jamLevel = level;
    invalid = bad ? 1 : 0;
    return true;
}
