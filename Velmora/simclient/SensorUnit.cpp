// Own-ship sensor units: switching, detection passes, contacts and trackers, display rows,
// intercepts of other platforms' emissions and the data link.
#include "Velmora/simclient/SensorUnit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/SweepModel.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Runs the sensors of a platform. A timer drives DetectionPass, which measures targets, keeps them
// as contacts, feeds the trackers and reports to the contact manager; SweepTick turns the contacts
// of the last pass into display rows, and InterceptEmission adds contacts from what other
// platforms send out. They share the contact list, with a hash index over it that follows the
// list's generation. FollowCarrier has to place the sensor before anything is measured from it.
// Saving and loading walk the same order of fields, so both sides must change together.
constexpr uint32_t kBothSides = 0x1000;
constexpr uint32_t kCableNoise = 0x2;
constexpr int32_t kDataLinkMount = 15;
constexpr uint8_t kDataLinkLetter = 76;
// Limits for counts read from a save: a negative or larger count fails the load before an entry is
// read.
constexpr int32_t kMaxSavedContacts = 100000;
constexpr int32_t kMaxSavedSweeps = 1000;

// Shared by the sensor units and handed out by reference through GetSensorWorld. Its hooks may be
// empty, so they are tested before a call, and the part that needs a missing one is left out or
// falls back to a default.
SensorWorld g_world;

double Draught(const EntityMirror& e) { return e.object ? e.object->draught : 0.0; }
double Height(const EntityMirror& e) { return e.object ? e.object->heightAboveWater : 0.0; }

SensorTargetIdentity IdentityOf(EntityMirror& e)
{
    SensorTargetIdentity id;
    id.entityId = e.id;
    id.launcherId = e.hostId;
    id.entityRecord = e.entityIndex;
    // Negative means that the target has no database entity; SaveUnit tests for >= 0 before it
    // marks the record as present.
    id.objectRecord = e.entity ? e.entity->objectIndex : -1;
    id.side = e.side;
    id.tacticalState = e.GetPlatformType();
    return id;
}

// The propulsion bytes of a platform's acoustic profile that a tracker holding it passes to the
// DEMON display (blade figure, harmonics); 0 and 0 for what has no hull profile.
std::pair<uint8_t, uint8_t> PropulsionOf(const EntityMirror& e)
{
    if (!e.object || e.object->category >= 5)
        return {0, 0};
    const int32_t index = e.object->profile;
    const ProfileRecord* p = nullptr;
    // Where the hook is set its answer is final, even a null one. The database table is used only
    // without the hook, and there the index is checked against the table's size.
    if (g_world.profileRecord) {
        p = g_world.profileRecord(index);
    } else if (const GameDatabase* db = MirrorDatabase(); db && index >= 0 && index < db->GetProfileCount()) {
        p = &db->GetProfileTable()[index];
    }
    return p ? std::pair<uint8_t, uint8_t>{p->bladeFigure, p->harmonics} : std::pair<uint8_t, uint8_t>{0, 0};
}

} // namespace

SensorWorld& GetSensorWorld() { return g_world; }

PingTimer::PingTimer(SensorUnit& unit, double due, double i) : TimedEvent(kPingTimer, due, 0), interval(i), m_unit(&unit) {}

PingTimer::~PingTimer()
{
    // Clears the unit's pointer only while it still names this timer. The unit's destructor sets
    // m_unit to null first, so that nothing is written into a unit that is being destroyed.
    if (m_unit && m_unit->Timer == this)
        m_unit->Timer = nullptr;
}

bool PingTimer::SaveOwner(SaveOut& o) const
{
    // The owner is saved as entity id and mount, since a pointer means nothing in a later run. A
    // timer without a unit writes nothing and returns false.
    if (!m_unit)
        return false;
    o.I32(m_unit->EntityId());
    o.I16(m_unit->MountIndex);
    o.F64(interval);
    return true;
}

void PingTimer::Fire()
{
    // The pass runs at the time the timer was due, and the next beat is reckoned from that time
    // and not from the clock.
    const double due = DueTime();
    SensorUnit* unit = m_unit;
    // Out of the tree first: the pass may switch the unit off, which unlinks the timer again.
    Unlink();
    if (!unit || !unit->DetectionPass(due) || !(interval > 0))
        return;
    // The pass may have set the timer going again through SetActive. It goes back into the tree
    // only if it is still the unit's timer and is not linked already.
    if (unit->Timer == this && !Linked()) {
        SetDueTime(NextBeat(due, interval));
        Insert();
    }
}

SensorUnit::SensorUnit(EntityMirror* entity, int32_t mount, bool loading) : Entity(entity)
{
    MountIndex = static_cast<int16_t>(mount);
    gameTime = g_world.gameTime ? g_world.gameTime() : 0.0;
    // A unit made for loading has just its mount and clock by now. Trackers, number table and mast
    // are left to the load, which would otherwise ask for channels a second time.
    if (loading)
        return;
    CreatedTime = LastPingTime = gameTime;
    int32_t index = -1;
    const SensorRecord* r = nullptr;
    if (mount >= 0 && mount < kObjectSensorSlots && entity && entity->object) {
        index = entity->object->sensors[mount];
        r = index >= 0 && g_world.sensorRecord ? g_world.sensorRecord(index) : nullptr;
    }
    if (r) {
        // An interval of 0 means no timed passes: SetActive makes no timer for it and
        // DetectionPass returns early.
        PingInterval = r->sweepInterval > 0 ? r->sweepInterval : 0.0;
        if (r->mastLink >= 0 && g_world.findMast)
            MountMast = g_world.findMast(r->mastLink);
        TrackerCount = r->trackerCount;
        TrackerGroup = r->trackerGroup;
        IdGroup = r->idLetter;
        if (g_world.contacts) {
            Trackers = g_world.contacts->AllocateChannels(TrackerGroup, TrackerCount);
            if (IdGroup)
                IdTable = g_world.contacts->GetNumberTable(IdGroup);
        } else {
            // There is no tracker array without a contact manager, and a count of 0 keeps the
            // loops over Trackers from touching it.
            TrackerCount = 0;
        }
    }
    Init(index, r);
    services.terrain = MirrorTerrain();
    // A sensor with interceptKind 0 works from the start. Another kind stays off until SetActive
    // is called, which also tells the engine about it.
    if (r && interceptKind == 0)
        SetActive(true);
}

SensorUnit::~SensorUnit()
{
    if (Timer) {
        // Detached before it is deleted, so that the timer's destructor does not reach back into
        // this unit.
        Timer->m_unit = nullptr;
        delete Timer;
    }
}

double SensorUnit::Random(double x) const { return g_world.random ? g_world.random(x) : 0.0; }
int32_t SensorUnit::EntityId() const { return Entity ? Entity->id : 0; }

void SensorUnit::SetActive(bool turnOn)
{
    gameTime = g_world.gameTime ? g_world.gameTime() : gameTime;
    on = turnOn ? 1 : 0;
    // An idle unit that is switched on gets one ping; a unit set to ping continuously keeps its
    // state.
    if (turnOn && PingState == kIdle)
        PingState = kOnePing;
    // Set back by one interval, as if the last pass lay just that far behind: at clock 100 with an
    // interval of 10 it becomes 90, and the next pass is due now.
    LastPingTime = gameTime - PingInterval;
    for (auto& m : Sweeps)
        m->SetTimerActive(turnOn);
    if (!turnOn) {
        if (Timer)
            Timer->Unlink();
    } else if (Timer) {
        // The existing timer is used again with the present interval. Taking it out and putting it
        // in again gives it the place in the tree that belongs to its new due time.
        Timer->interval = PingInterval;
        Timer->SetDueTime(gameTime);
        Timer->Unlink();
        Timer->Insert();
    } else if (PingInterval != 0) {
        Timer = new PingTimer(*this, gameTime, PingInterval);
    }
    if (interceptKind != 0 && g_world.sensorControl) {
        // A sensor that stays where it was put tells the engine where that is.
        int32_t at[3] = {};
        if (operatingFlags & kFixedPosition) {
            // Clamped before the cast, because converting a double outside the range of int32_t is
            // undefined in C++. A coordinate that is not finite is sent as 0.
            for (int i = 0; i < 3; ++i)
                at[i] = std::isfinite(position[i]) ? static_cast<int32_t>(std::clamp(position[i], -2147483648.0, 2147483647.0)) : 0;
        }
        // An interval of 0 stands for a single ping; otherwise the engine gets the interval
        // between pings.
        g_world.sensorControl(turnOn, gameTime, PingState == kOnePing ? 0.0 : PingInterval, EntityId(), index, at[0], at[1], at[2]);
    }
}

void SensorUnit::SetPingState(int32_t state)
{
    // Leaving continuous pinging switches the unit off, even when the new state is a single ping,
    // so SetActive(true) must follow to get that ping. The call comes before the state changes and
    // so still sees kContinuous.
    if (PingState == kContinuous && state < kContinuous)
        SetActive(false);
    PingState = state;
}

bool SensorUnit::IsOperational(double t)
{
    // A sensor on a mast is blocked while the mast is not out, even when it is switched on and
    // undamaged.
    if (MountMast && !MountMast->IsOut(t))
        return false;
    return on && !damaged;
}

// Places the sensor at its carrier for time t and then, on a mast, where the mast holds it.
// Returns false without a carrier or with the mast not out; the position must not be measured from
// in that case.
bool SensorUnit::FollowCarrier(double t, bool& onBottom)
{
    onBottom = false;
    if (!Entity)
        return false;
    const MotionState s = Entity->StateAt(t);
    UpdatePosition(s);
    if (!MountMast)
        return true;
    if (!MountMast->IsOut(t))
        return false;
    SensorPosition p{position[0], position[1], position[2], pointingAzimuth, pointingElevation};
    MountMast->CorrectPosition(t, p);
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    pointingAzimuth = p.heading;
    pointingElevation = p.pitch;
    // The mast has changed the sensor's height, so the range to the horizon is worked out again
    // from the corrected one.
    horizonRange = static_cast<int32_t>(HorizonRange(position[2]));
    onBottom = MountMast->OnBottom != 0;
    return true;
}

int SensorUnit::OwnNoise(double t, bool inPass)
{
    int level = 0;
    if ((operatingFlags & kCableNoise) && MountMast) {
        const double e = MountMast->GetExtension(t);
        // Noise falls with the square of the length still to run out: about 30 at extension 0, 7
        // at 122.5 and 0 from 245 on. The min keeps a longer extension from raising it again.
        level = static_cast<int>(30 * std::pow((245 - std::min(e, 245.0)) * 0.004081632653061225, 2));
    }
    EntityMirror* own = g_world.findEntity ? g_world.findEntity(g_world.ownId) : nullptr;
    const double v = own ? std::fabs(own->StateAt(t).speed) : 0.0;
    if ((operatingFlags & kOwnNoise) && own) {
        // Nearby noise reaches a sensor on a mast too, but the ship's own transients are added
        // only for a sensor without one.
        int s = own->NearbyNoise(t);
        if (!MountMast)
            s += own->TransientNoise(t, 0);
        // A detection pass takes the speed band from the own ship's mirror, a display row the one
        // kept in g_world.
        const double band = inPass ? own->lowerSpeedBand : g_world.ownSpeedBand;
        level = std::min(100, level + RadiatedNoiseLevel(v * kMetresPerSecondToKnots, band, false, 0, s, nullptr));
    }
    // Above three quarters of maxOwnSpeed the noise climbs with a square law. With a maximum of
    // 20, a speed of 17.5 gives f = 0.5 and adds 25, and 20 or more adds 100, at which a pass
    // hears nothing.
    if (maxOwnSpeed > 0 && v > 0.75 * maxOwnSpeed) {
        const double f = (std::min(v, maxOwnSpeed) - 0.75 * maxOwnSpeed) / (0.25 * maxOwnSpeed);
        level = std::min(100, static_cast<int>(level + 100 * f * f));
    }
    return level;
}

int SensorUnit::Ambient(bool inPass) const
{
    const SensorOcean& o = g_world.ocean;
    int a = 0;
    // For kinds 8 and 9 the noise comes from the sea state alone: state 3 gives 40. Kind 2 takes
    // the ocean's ambient level for display rows but not in a detection pass.
    if (kind == 8 || kind == 9)
        a = (o.seaState + 1) * 10;
    else if (kind == 1 || kind == 7 || (kind == 2 && !inPass))
        a = o.ambient;
    if (operatingFlags & kSeaStateAmbient) {
        // The share of the sea state fades with the square of the depth: state 4 adds 20 at the
        // surface, 5 at a depth of 83 and nothing from 166 down.
        const double f = (166 - std::min(std::fabs(position[2]), 166.0)) / 166;
        a = std::min(100, a + static_cast<int>(f * f * o.seaState * 5));
    }
    return a;
}

// Makes one pass over the entities at time t. The result says whether the unit is still on, not
// whether something was heard, and PingTimer::Fire sets the timer again only on true.
bool SensorUnit::DetectionPass(double t)
{
    gameTime = t;
    // A single ping leaves kIdle behind at the end of its pass, so the next beat ends here: the
    // unit switches itself off and returns false.
    if (PingState == kIdle)
        SetActive(false);
    if (PingState < kOnePing || PingInterval == 0)
        return on != 0;
    ++PingCount;
    // Set before the tests for mast, damage and depth. A pass that cannot hear still moves this
    // time on, so SweepTick no longer draws the contacts of the pass before.
    LastPingTime = t;
    bool onBottom = false;
    const bool placed = FollowCarrier(t, onBottom);
    if (!IsOperational(t) || !placed || onBottom)
        return on != 0;
    // The sensor itself must be inside its height band, with half a metre to spare at both ends.
    if (!(position[2] >= minTargetHeight - 0.5 && position[2] <= maxTargetHeight + 0.5))
        return on != 0;
    if (g_world.readOcean)
        g_world.readOcean(g_world.ocean);
    const int own = OwnNoise(t, true);
    const int ambient = Ambient(true);
    const int noiseLevel = std::min(100, own + ambient);
    const double reach = rangeCurve.MaxRange();
    // An active intercept array hears pings and seekers (InterceptEmission), never a hull's noise.
    const bool hearsEmissionsOnly = kind == kActiveInterceptKind;
    // Own noise of 100 drowns everything, so the entities are not even looked at.
    if (own < 100 && g_world.forEachEntity && !hearsEmissionsOnly) {
        g_world.forEachEntity([&](EntityMirror& target) {
            const bool carrier = &target == Entity;
            // A carrier does not detect itself, except through a kind 7 sensor on a mast.
            if (carrier && !(kind == 7 && MountMast))
                return;
            if (kind == 7 && target.damage >= 100)
                return;
            const MotionState s = target.StateAt(t);
            // The target's extent counts, not just its centre: a ship at z 0 with a draught of 8
            // is within a band that ends at -5, since its keel lies at -8.
            if (s.z - Draught(target) > maxTargetHeight || s.z + Height(target) / 2 < minTargetHeight)
                return;
            // The curve ends at its last range: nothing beyond it is heard, whatever its box.
            const double dx = s.x - position[0], dy = s.y - position[1], dz = s.z - position[2];
            if (reach > 0 && dx * dx + dy * dy + dz * dz >= reach * reach) {
                // A target out of range keeps its contact, and only its held time starts again
                // from 0. SweepTick drops the contact once it has gone unseen for more than 120
                // seconds.
                if (SensorContact* c = FindIndexed(target.id))
                    c->HeldTime = 0;
                return;
            }
            SensorTarget tgt;
            tgt.state = s;
            if (target.object && kind >= 0 && kind < kObjectSignatureCount)
                tgt.signature = static_cast<int>(target.object->signatures[kind]);
            tgt.noise = RadiatedNoiseLevel(std::fabs(s.speed) * kMetresPerSecondToKnots, target.lowerSpeedBand, false, 0,
                                           target.TransientNoise(t, 1), nullptr);
            // Only a sensor bounded by the horizon reads it.
            if (operatingFlags & kHorizon)
                tgt.horizon = static_cast<int>(HorizonRange(Height(target) + s.z));
            SensorMeasure m;
            // Both start at -1, the value for not measured, and Detect fills in what it finds.
            m.range = -1;
            m.course = -1;
            if (!Detect(g_world.ocean, own, tgt, false, m)) {
                if (SensorContact* c = FindIndexed(target.id))
                    c->HeldTime = 0;
                return;
            }
            SensorContact record;
            record.LastSeen = t;
            record.ContactId = target.id;
            record.Bearing = m.bearing;
            // A sensor without the range ability passes on -1, which SweepTick reads as range
            // unknown.
            record.Range = (capabilityFlags & kRange) ? m.range : -1.0;
            record.Course = m.course;
            record.TargetSpeed = (capabilityFlags & kSpeed) ? m.speed : 0.0;
            record.Level = static_cast<uint8_t>(std::clamp(m.strength, 0, 100));
            record.Reserved120 = -1.0;
            // A torpedo that is not ours is reported once.
            if (target.object && target.object->category == 8 && target.object->type == 2 && target.hostId != g_world.ownId
                && std::find(m_warned.begin(), m_warned.end(), target.id) == m_warned.end()) {
                m_warned.push_back(target.id);
                if (g_world.crewVoice) {
                    // The voice names the bearing from the own ship, even when another platform's
                    // sensor heard the torpedo.
                    EntityMirror* ownShip = g_world.findEntity ? g_world.findEntity(g_world.ownId) : nullptr;
                    const MotionState o = ownShip ? ownShip->StateAt(t) : MotionState{};
                    g_world.crewVoice(5, 5, static_cast<int32_t>(BearingTo(s.x - o.x, s.y - o.y)));
                }
            }
            AddOrUpdateContact(t, target, s, record, noiseLevel);
            // With kBothSides the target also gets a mirror contact on the other side of the
            // sensor's axis: pointing at 90, a bearing of 120 gives 60. The negated id keeps the
            // two apart in the index, and std::abs leads back to the real target.
            if (operatingFlags & kBothSides) {
                const double h = pointingAzimuth;
                record.ContactId = -target.id;
                record.Bearing = std::fmod(h - (record.Bearing - h) + 720, 360.0);
                AddOrUpdateContact(t, target, s, record, 0);
            }
        });
    }
    if (PingState == kOnePing)
        PingState = kIdle;
    return on != 0;
}

// Takes one measurement through the contact list, the plot and the trackers, in that order. The
// contact must exist first, because the reports write slot and number of the track back into it.
void SensorUnit::AddOrUpdateContact(double t, EntityMirror& target, const MotionState& s, SensorContact& record,
                                    int noiseLevel)
{
    SensorContact* c = FindIndexed(record.ContactId);
    if (!c) {
        c = &AppendContact(record);
        c->FirstSeen = t;
        c->HeldTime = 1.0;
        target.AddSensorHolder(MountIndex, EntityId());
    } else {
        // The new measurement overwrites the whole record. What belongs to the contact's history
        // is put aside and restored, or the track number would be lost at every pass; a further
        // field of that sort must be kept here too.
        const uint8_t slot = c->TrackSlot, number = c->TrackNumber;
        const double reserved = c->Reserved120, first = c->FirstSeen, held = c->HeldTime;
        *c = record;
        c->TrackSlot = slot;
        c->TrackNumber = number;
        c->Reserved120 = reserved;
        c->FirstSeen = first;
        // With an interval of 10 the held time runs 1, 11, 21, until a pass misses the target and
        // sets it to 0.
        c->HeldTime = held + PingInterval;
    }
    c->TargetMark = target.marked;
    c->TargetIdentity = IdentityOf(target);
    const bool ownCarrier = EntityId() == g_world.ownId;
    // What the own ship's sensors hear is on the plot at once, tracker or not; its towed array
    // hearing the boat itself is no contact.
    if (ownCarrier && &target != Entity)
        ReportToContacts(*c, t, g_world.ownId);
    // Without trackers the own ship's contact is finished here. A contact of another platform goes
    // on, for its report comes at the end.
    if (TrackerCount <= 0 && ownCarrier)
        return;
    const double r = Range2D(s.x - position[0], s.y - position[1]);
    // The weight grows with the level, 3.5 at level 50. Level 0 counts as 1, so the trackers never
    // get a weight of 0.
    const double w = (c->Level == 0 ? 1 : c->Level) * 0.07;
    int32_t refFrequency = -1, refIndex = 0;
    const TonalLines* tonal = kind == 7 ? GetTonalLines(c->TargetIdentity.objectRecord) : nullptr;
    int32_t tonalFrequency[5] = {};
    const auto [bladeFigure, harmonics] = PropulsionOf(target);
    if (tonal) {
        bool first = true;
        for (int i = 0; i < 5; ++i) {
            const auto& table = tonal->tables[i];
            if (table.empty())
                continue;
            // The line moves one entry through its table every quarter second, with the id as an
            // offset so that like ships can stand at different entries. Id 10 at 2.5 s in a table
            // of 8 gives (10 + 10) % 8 = 4.
            const size_t at = static_cast<size_t>((target.id + static_cast<int64_t>(std::trunc(4 * t))) % static_cast<int64_t>(table.size()));
            const int32_t f = table[at];
            tonalFrequency[i] = f;
            const int loss = static_cast<int>(std::sqrt(std::max(f, 0)) * r * 3.3333333333333335e-05 + 2 * i);
            c->TonalLevels[i] = static_cast<uint8_t>(std::clamp(c->Level - loss, 0, 100));
            const bool within = f >= lowFrequency && f <= highFrequency;
            if (within && first) {
                c->Frequency = f;
                first = false;
            }
            if (within && (i == 2 || i == 4)) {
                refFrequency = f;
                refIndex = i;
            }
        }
    }
    auto report = [&](SensorTracker& tracker, int signal) {
        if (!g_world.contacts || !IdGroup)
            return;
        DetectionReport d;
        d.time = t;
        d.mount = MountIndex;
        d.contactId = c->ContactId;
        d.signal = signal;
        d.bearing = c->Bearing;
        d.range = c->Range;
        d.course = c->Course;
        d.speed = c->TargetSpeed;
        d.observer = g_world.ownId;
        d.letter = IdGroup;
        // The number goes in as a local, and what comes back is stored in both tracker and
        // contact, so that the two name the same track.
        uint8_t number = tracker.TrackNumber;
        g_world.contacts->ReportDetection(d, number);
        tracker.TrackNumber = number;
        tracker.TrackSlot = IdGroup;
        c->TrackSlot = tracker.TrackSlot;
        c->TrackNumber = tracker.TrackNumber;
    };
    auto heldElsewhere = [&](SensorTracker& by) {
        for (int32_t k = 0; k < TrackerCount; ++k) {
            SensorTracker* o = Trackers[k];
            // A tracker set to a tonal line does not count here, so it does not keep another from
            // holding the same contact by its overall level.
            if (o && o != &by && o->Held && o->HeldContact == static_cast<int16_t>(c->ContactId) && o->TrackFrequency <= 0)
                return true;
        }
        return false;
    };
    if (tonal) {
        for (int32_t k = 0; k < TrackerCount; ++k) {
            auto* tracker = static_cast<ChannelTracker*>(Trackers[k]);
            // A tracker with frequency -1 follows no line and is left to the loop over the overall
            // signal below.
            if (!tracker || tracker->TrackFrequency == -1)
                continue;
            for (int i = 0; i < 5; ++i) {
                const int32_t f = tonalFrequency[i];
                // Lines outside the band and lines whose level the loss has eaten up are not
                // offered to the tracker.
                if (f < lowFrequency || f > highFrequency || c->TonalLevels[i] == 0)
                    continue;
                if (!tracker->Update(MountIndex, t, noiseLevel, c->ContactId, c->Bearing, w, c->Range, f, c->Course,
                                     c->TargetSpeed, c->TonalLevels[i], bladeFigure, harmonics))
                    continue;
                if (heldElsewhere(*tracker))
                    tracker->Held = 0;
                else
                    report(*tracker, c->TonalLevels[i]);
            }
        }
    }
    // For kind 1 the loss depends on the sensor's own upper frequency: 1000 at range 31000 loses
    // 20. The other kinds use the reference line found above, and lose nothing without one.
    int loss = 0;
    if (kind == 1)
        loss = static_cast<int>(std::sqrt(std::max(highFrequency, 0) / 10.0) * r * 6.666666666666667e-05);
    else if (highFrequency > 0 && refFrequency >= 0)
        loss = static_cast<int>(std::sqrt(refFrequency) * r * 3.3333333333333335e-05 + 2 * refIndex);
    int signal = c->Level - loss;
    // Nothing is left of the signal: the contact stays in the list, but neither the trackers nor
    // another platform's report get it.
    if (signal <= 0) {
        c->SignalLevel = 0;
        return;
    }
    // An echo of kind 1 is not let fall more than 10 below the noise: at noise 40 a signal of 12
    // becomes 30.
    if (kind == 1)
        signal = std::max(signal, noiseLevel - 10);
    if (refFrequency >= 0 || kind == 1)
        signal = std::min(signal, 100);
    c->SignalLevel = static_cast<uint8_t>(std::min(signal, 255));
    for (int32_t k = 0; k < TrackerCount; ++k) {
        auto* tracker = static_cast<ChannelTracker*>(Trackers[k]);
        if (!tracker)
            continue;
        // Read before Update, which may change it. Only a tracker that was still searching gives
        // up a contact another one holds; one that already had it keeps it.
        const bool searching = tracker->Tracking != 0;
        if (!tracker->Update(MountIndex, t, noiseLevel, c->ContactId, c->Bearing, w, c->Range, -1, c->Course, c->TargetSpeed,
                             c->SignalLevel, bladeFigure, harmonics))
            continue;
        if (searching && heldElsewhere(*tracker))
            tracker->Held = 0;
        else
            report(*tracker, c->SignalLevel);
    }
    // Another platform's contact is reported with that platform as observer and with the signal
    // left after the loss. The own ship's went out before the trackers ran.
    if (!ownCarrier && g_world.contacts && IdGroup) {
        DetectionReport d;
        d.time = t;
        d.mount = MountIndex;
        d.contactId = c->ContactId;
        d.signal = c->SignalLevel;
        d.bearing = c->Bearing;
        d.range = c->Range;
        d.observer = EntityId();
        d.letter = IdGroup;
        uint8_t number = c->TrackNumber;
        g_world.contacts->ReportDetection(d, number);
        c->TrackNumber = number;
    }
}

void SensorUnit::ReportToContacts(SensorContact& c, double t, int32_t observer)
{
    if (!g_world.contacts || !IdGroup)
        return;
    DetectionReport d;
    d.time = t;
    d.mount = MountIndex;
    d.contactId = c.ContactId;
    d.signal = c.Level;
    d.bearing = c.Bearing;
    d.range = c.Range;
    d.course = c.Course;
    d.speed = c.TargetSpeed;
    d.observer = observer;
    d.letter = IdGroup;
    uint8_t number = c.TrackNumber;
    g_world.contacts->ReportDetection(d, number);
    c.TrackSlot = IdGroup;
    c.TrackNumber = number;
}

// Sends a contact already held to the plot once more for the given observer, as it was last
// measured but stamped with t. Returns false for id 0, an unknown id, or a unit without contact
// manager or letter.
bool SensorUnit::ReportContact(int32_t entityId, double t, int32_t observer)
{
    SensorContact* c = entityId != 0 && g_world.contacts && IdGroup ? FindById(entityId) : nullptr;
    if (!c)
        return false;
    ReportToContacts(*c, t, observer);
    return true;
}

void SensorUnit::SweepTick(SweepModel& model, double t)
{
    gameTime = t;
    if (!IsOperational(t))
        return;
    bool onBottom = false;
    if (!FollowCarrier(t, onBottom))
        return;
    if (g_world.readOcean)
        g_world.readOcean(g_world.ocean);
    // A sensor lying on the bottom gets full noise on its display, whatever the sea and the ship
    // do.
    const int total = onBottom ? 100 : std::min(100, Ambient(false) + OwnNoise(t, false));
    model.AddNoise(t, Entity ? Entity->StateAt(t).heading : 0.0, total, kind);
    const double h = pointingAzimuth;
    for (SensorContact& c : Contacts) {
        // Both times come from the same t in DetectionPass, so the exact comparison holds: only
        // contacts renewed by the last pass are drawn.
        if (c.LastSeen != LastPingTime)
            continue;
        EntityMirror* target = g_world.findEntity ? g_world.findEntity(std::abs(c.ContactId)) : nullptr;
        if (!target)
            continue;
        // Bearing and range are taken from where the target is now and not from the contact, so
        // the rows move on between two passes.
        const MotionState s = target->StateAt(t);
        double bearing = BearingTo(s.x - position[0], s.y - position[1]);
        // A negative id is the mirror contact, and its bearing is turned over the sensor's axis
        // just as in DetectionPass.
        if (c.ContactId < 0)
            bearing = std::fmod(h - (bearing - h) + 720, 360.0);
        double range = Range2D(s.x - position[0], s.y - position[1]);
        // The error is applied to the range only when the sensor measures one; otherwise the true
        // range must not reach the display, and -1 replaces it below.
        double* rangeOut = c.Range >= 0 ? &range : nullptr;
        ApplyBearingError(&bearing, rangeOut);
        if (c.Range < 0)
            range = -1.0;
        const double arc = arcHalfWidth;
        if (arc != 0) {
            // Without mirrored arcs the pointing angle already holds the mount's bearing, so it is
            // taken off to get the carrier's heading. Pointing 120 with the mount at 30 gives
            // heading 90, an arc centred on 120 and its mirror on 60.
            const double o = mountBearing, heading = h - ((operatingFlags & kMirroredArc) ? 0.0 : o);
            bool inside = std::fabs(AngleDiff(heading + o, bearing)) < arc;
            if (!inside && ((operatingFlags & kBothSides) || (operatingFlags & kMirroredArc)))
                inside = std::fabs(AngleDiff(heading - o, bearing)) < arc;
            if (!inside)
                continue;
        }
        // An echo is as wide as the target looks from here. Length 100 seen from the side at range
        // 1000 gives L = 50, or 2.9 degrees; with a beamStep of 1 that is n = 2 and three echoes,
        // at the bearing and one step to either side.
        if (interceptKind != 0 && target->object && range > 0 && beamStep > 0) {
            const double da = (bearing - c.Course) / kNavRadToDeg;
            const double L = 0.5 * std::max(target->object->length * std::fabs(std::sin(da)), static_cast<double>(target->object->beam));
            const int n = std::max(1, static_cast<int>(std::fabs(std::atan2(L, range)) * kNavRadToDeg / beamStep));
            // The share of the half-length along the line of sight: one end of the echo is drawn
            // nearer and the other farther, so that a slanting target looks slanted.
            const double R = L * std::cos(da);
            for (int i = 0; i < n; ++i) {
                model.AddContact(t, c, std::fmod(bearing + i * beamStep + 360, 360.0), range - (double(i) / n) * R);
                if (i > 0)
                    model.AddContact(t, c, std::fmod(bearing - i * beamStep + 360, 360.0), range + (double(i) / n) * R);
            }
        } else {
            model.AddContact(t, c, bearing, range);
        }
        // The DEMON rows: the screw turns with what the target truly makes through the water, which
        // a passive array does not measure (the contact's own speed is 0 there).
        for (int32_t k = 0; k < TrackerCount; ++k)
            if (auto* tr = static_cast<ChannelTracker*>(Trackers[k]); tr && tr->Held && tr->HeldContact == static_cast<int16_t>(c.ContactId))
                tr->PushSpeed(t, std::fabs(s.speed) * kMetresPerSecondToKnots);
    }
    // Age is reckoned to the last pass and not to t, so contacts do not age while no pass runs.
    // The index holds pointers into the list and must go when entries do.
    if (Contacts.remove_if([&](const SensorContact& c) { return LastPingTime - c.LastSeen > 120.0; }) > 0)
        DropIndex();
}

namespace {

// A ping is heard only inside the emitter's beam: the listener's bearing from the beam centre
// (heading plus the mount's offset, or minus it for a listener that takes mirrored arcs) and its
// elevation from the emitter's pitch plus the mount's, both within the beam's half-angle.
bool InEmitterBeam(const SensorBase& source, const MotionState& es, const double listener[3], bool mirrored)
{
    // A half-width that is not above 0 means a beam all round.
    const double half = source.arcHalfWidth;
    if (!(half > 0))
        return true;
    const double dx = listener[0] - source.position[0], dy = listener[1] - source.position[1],
                 dz = listener[2] - source.position[2];
    const double bearing = BearingTo(dx, dy);
    auto within = [half](double centre, double angle) {
        // The double fmod brings the centre into 0 to 360 before the comparison: -10 becomes 350
        // and 370 becomes 10.
        return std::fabs(AngleDiff(std::fmod(std::fmod(centre, 360.0) + 360.0, 360.0), angle)) <= half;
    };
    if (!within(es.heading + source.mountBearing, bearing)
        && !(mirrored && within(es.heading - source.mountBearing, bearing)))
        return false;
    return within(es.pitch + source.mountElevation, BearingTo(dz, Range3D(dx, dy, dz)));
}

} // namespace

// Lets this sensor hear one emission of another platform's sensor. It makes or renews the contact
// and draws it at once, but feeds no tracker and reports nothing to the plot; ReportContact does
// that when asked.
void SensorUnit::InterceptEmission(double t, EntityMirror& emitter, RemoteSensorState& state)
{
    gameTime = t;
    const SensorRecord* r = g_world.sensorRecord ? g_world.sensorRecord(state.sensorIndex) : nullptr;
    if (!r || !Entity)
        return;
    // A temporary sensor is set up from the emitter's database record and placed on the emitter,
    // to supply its position, beam and frequencies.
    SensorBase source;
    source.Init(state.sensorIndex, r);
    const MotionState es = emitter.StateAt(t);
    source.UpdatePosition(es);
    bool onBottom = false;
    // Stricter than a detection pass: the mast must be fully raised and not merely out.
    if (!FollowCarrier(t, onBottom) || (MountMast && MountMast->GetState(t, nullptr) != Mast::kRaised))
        return;
    // A hull mast's emitter stands on its mast above the hull.
    if (const MastRecord* mast = r->mastLink >= 0 && g_world.mastRecord ? g_world.mastRecord(r->mastLink) : nullptr;
        mast && mast->kind == Mast::kHull)
        source.position[2] = es.z + Height(emitter) / 2 + MastLengthMetres(*mast);
    if (position[2] > maxTargetHeight || position[2] < minTargetHeight || source.position[2] > maxTargetHeight
        || source.position[2] + Height(emitter) / 2 < minTargetHeight)
        return;
    if (g_world.readOcean)
        g_world.readOcean(g_world.ocean);
    SensorMeasure m;
    m.range = -1;
    bool heard = false;
    // Kind 1 must have the listener inside its beam and then goes through Detect as a target of
    // full signature. The other kinds go through InterceptEmitter.
    if (source.kind == 1) {
        if (!InEmitterBeam(source, es, position, operatingFlags & kMirroredArc))
            return;
        SensorTarget tgt;
        tgt.state = es;
        // Measured to the emitting sensor and not to the middle of its platform, which matters for
        // one on a tall mast.
        tgt.state.x = source.position[0];
        tgt.state.y = source.position[1];
        tgt.state.z = source.position[2];
        tgt.signature = 100;
        tgt.horizon = static_cast<int>(HorizonRange(Height(emitter) + es.z));
        heard = Detect(g_world.ocean, OwnNoise(t, true), tgt, false, m);
    } else {
        heard = InterceptEmitter(source, 100, g_world.ocean, OwnNoise(t, true),
                                 static_cast<int>(HorizonRange(Height(emitter) + es.z)), m);
    }
    if (!heard)
        return;
    if (source.kind == 1 && g_world.pingSound) {
        const double dx = source.position[0] - position[0], dy = source.position[1] - position[1],
                     dz = source.position[2] - position[2];
        const PingSound ping = PingSoundOf(ObjectPlatformType(emitter.object), std::sqrt(dx * dx + dy * dy + dz * dz),
                                           rangeCurve.MaxRange(), g_world.maxPingVolume);
        g_world.pingSound(ping.name, source.position[0], source.position[1], source.position[2], ping.volume);
    }
    SensorContact record;
    record.LastSeen = t;
    record.ContactId = emitter.id;
    record.Bearing = m.bearing;
    record.Range = (capabilityFlags & kRange) ? m.range : -1.0;
    record.Course = m.course;
    record.Level = static_cast<uint8_t>(std::clamp(m.strength, 0, 100));
    SensorContact* c = FindIndexed(emitter.id);
    if (!c) {
        c = &AppendContact(record);
        c->FirstSeen = t;
        c->HeldTime = 1.0;
        emitter.AddSensorHolder(MountIndex, EntityId());
    } else {
        // As in AddOrUpdateContact, track and holding times outlive the overwriting of the record.
        const uint8_t slot = c->TrackSlot, number = c->TrackNumber;
        const double first = c->FirstSeen, held = c->HeldTime + PingInterval;
        *c = record;
        c->TrackSlot = slot;
        c->TrackNumber = number;
        c->FirstSeen = first;
        c->HeldTime = held;
    }
    c->TargetIdentity = IdentityOf(emitter);
    c->TargetMark = emitter.marked;
    c->Frequency = source.highFrequency;
    c->SignalLevel = c->Level;
    // Put into the displays here because SweepTick passes over a contact whose LastSeen is not the
    // time of the last pass.
    for (auto& model : Sweeps)
        model->AddContact(t, *c, c->Bearing, c->Range);
}

PingSound PingSoundOf(int32_t platformType, double range, uint32_t curveRange, int32_t maxVolume)
{
    PingSound p;
    p.name = platformType == 8 ? "fx_torpping" : platformType == 2 ? "fx_surfping" : platformType == 1 ? "fx_subping" : "ping";
    // A curve without range gives no volume rather than a division by zero.
    if (curveRange == 0 || !(range >= 0))
        return p;
    const int64_t m = curveRange;
    // Range is cut to the end of the curve before the cast, so the volume never falls below 0 for
    // a positive maximum. With maximum 100 and a curve of 20000, a range of 5000 gives 75 and
    // 20000 or more gives 0.
    const int64_t r = std::min(static_cast<int64_t>(std::min(range, static_cast<double>(m))), m);
    p.volume = static_cast<int32_t>(maxVolume - maxVolume * r / m);
    return p;
}

void SensorUnit::Attach(SweepModel* model)
{
    // The unit owns the model from here on. While the unit is off the model's timer is taken out
    // of the tree, and SetActive starts it later.
    Sweeps.emplace_back(model);
    if (!on && model->Timer)
        model->Timer->Unlink();
}

PassiveDisplayReply* SensorUnit::AddPassiveSweep(double bins, double period, double history)
{
    gameTime = g_world.gameTime ? g_world.gameTime() : gameTime;
    auto* m = new PassiveSweep(*this, bins, period, history, true);
    Attach(m);
    // Keeps the shortest row period of the displays added, with 0 meaning none yet: periods of 4
    // and then 1 leave 1.
    if (MinRowPeriod == 0 || MinRowPeriod > m->RowPeriod)
        MinRowPeriod = m->RowPeriod;
    // The reply is part of the model, so the pointer is good only until the model is removed from
    // Sweeps.
    return &m->reply;
}

NarrowbandDisplayReply* SensorUnit::AddNarrowbandSweep(double period, double history, int32_t band)
{
    gameTime = g_world.gameTime ? g_world.gameTime() : gameTime;
    auto* m = new NarrowbandSweep(*this, period, history, lowFrequency, highFrequency, true);
    m->band = band;
    Attach(m);
    if (MinRowPeriod == 0 || MinRowPeriod > m->RowPeriod)
        MinRowPeriod = m->RowPeriod;
    return m;
}

RotatingDisplayReply* SensorUnit::AddRotatingSweep(double maxRange, double beams)
{
    // A sensor without an interval has no rotation to draw.
    if (!(PingInterval > 0))
        return nullptr;
    gameTime = g_world.gameTime ? g_world.gameTime() : gameTime;
    auto* m = new RotatingSweep(*this, maxRange, beams, true);
    Attach(m);
    return &m->reply;
}

PingDisplayReply* SensorUnit::AddPingSweep(double maxRange, double rangeRate, int32_t bins, int32_t slices)
{
    gameTime = g_world.gameTime ? g_world.gameTime() : gameTime;
    auto* m = new PingSweep(*this, maxRange, rangeRate, bins, slices, true);
    Attach(m);
    return &m->reply;
}

TrackerTableReply* SensorUnit::GetTrackerTable()
{
    // Made once and refilled at each call, so a caller's pointer stays the same while the unit
    // lives. The reply points at gameTime itself and so follows the clock without another call.
    if (!m_trackerReply)
        m_trackerReply = std::make_unique<TrackerTableReply>();
    *m_trackerReply = {Trackers, TrackerCount, &gameTime, nullptr};
    return m_trackerReply.get();
}

SweepModel* SensorUnit::FindSweep(int32_t sweepId)
{
    for (auto& m : Sweeps)
        if (m->SweepId == sweepId)
            return m.get();
    return nullptr;
}

void SensorUnit::RemoveSweeps(const void* handle)
{
    Sweeps.remove_if([&](const std::unique_ptr<SweepModel>& m) { return m->Matches(handle); });
}

void SensorUnit::ReleaseStationSweeps(int32_t stationId)
{
    // Only marks the models. They live on, with the replies handed out from them, until
    // RemoveReleasedSweeps is called. Station 0 releases nothing.
    for (auto& m : Sweeps)
        if (stationId && m->StationId == stationId)
            m->Released = true;
}

void SensorUnit::RemoveReleasedSweeps()
{
    Sweeps.remove_if([](const std::unique_ptr<SweepModel>& m) { return m->Released; });
}

void SensorUnit::AssignTracker(int32_t idx, double t, double a, double b, int32_t c)
{
    SensorTracker* chosen = nullptr;
    // A given index is used as it is, even if that tracker is busy, and one beyond the count does
    // nothing. A negative index asks for a free tracker first.
    if (idx >= 0) {
        chosen = idx < TrackerCount ? Trackers[idx] : nullptr;
    } else {
        for (int32_t k = 0; k < TrackerCount && !chosen; ++k)
            if (Trackers[k] && !Trackers[k]->Held && !Trackers[k]->Tracking)
                chosen = Trackers[k];
        // With none free, the first pass takes the tracker that has searched longest and the
        // second the one that has held longest. One searching since 40 goes before one holding
        // since 10, because the passes come in that order.
        for (int pass = 0; pass < 2 && !chosen; ++pass) {
            for (int32_t k = 0; k < TrackerCount; ++k) {
                SensorTracker* tr = Trackers[k];
                const bool candidate = tr && (pass == 0 ? tr->Tracking != 0 : tr->Held != 0);
                if (candidate && (!chosen || tr->AssignTime < chosen->AssignTime))
                    chosen = tr;
            }
        }
    }
    if (chosen)
        chosen->Assign(MountIndex, t, a, b, c);
}

void SensorUnit::ForgetTarget(int32_t entityId)
{
    // The absolute value also catches the mirror contact, which carries the negated id.
    if (Contacts.remove_if([&](const SensorContact& c) { return std::abs(c.ContactId) == entityId; }) > 0)
        DropIndex();
}

SensorContact& SensorUnit::AppendContact(const SensorContact& record)
{
    // An index that covered the list before covers it with this one added.
    const bool covered = m_indexedGeneration == Contacts.Generation();
    Contacts.push_back(record);
    SensorContact& c = Contacts.back();
    // Adding the one entry by hand saves a rebuild of the whole table for each new contact.
    if (covered) {
        m_indexedGeneration = Contacts.Generation();
        IndexContact(c);
    }
    return c;
}

namespace {

// A multiplicative hash in wrapping 32-bit arithmetic, so negative ids work too. The mask picks a
// slot correctly only while the table's size is a power of two.
size_t SlotOf(int32_t id, size_t mask) { return (static_cast<uint32_t>(id) * 2654435769u >> 7) & mask; }

} // namespace

void SensorUnit::IndexContact(SensorContact& c)
{
    // At most half full, so that a missing id meets an empty slot soon.
    if (2 * (m_indexed + 1) > m_index.size()) {
        // A table never built also comes here, since 2 > 0. The contact is already in the list, so
        // the rebuild enters it too and nothing is left to add.
        RebuildIndex();
        return;
    }
    const size_t mask = m_index.size() - 1;
    for (size_t i = SlotOf(c.ContactId, mask);; i = (i + 1) & mask) {
        auto& slot = m_index[i];
        if (!slot.second) {
            slot = {c.ContactId, &c};
            break;
        }
        // For two contacts with one id the earlier in the list stays in the index.
        if (slot.first == c.ContactId)
            break;
    }
    ++m_indexed;
}

void SensorUnit::RebuildIndex()
{
    size_t n = 16;
    // Doubling keeps the size a power of two, with room for one more contact at half load: 10
    // contacts need 22 slots and get 32.
    while (n < 2 * (Contacts.size() + 1))
        n *= 2;
    m_index.assign(n, {0, nullptr});
    m_indexed = 0;
    m_indexedGeneration = Contacts.Generation();
    for (SensorContact& c : Contacts)
        IndexContact(c);
}

SensorContact* SensorUnit::FindIndexed(int32_t id)
{
    if (Contacts.empty())
        return nullptr;
    // The list is the truth: whatever changed it, the index follows.
    if (m_indexedGeneration != Contacts.Generation())
        RebuildIndex();
    const size_t mask = m_index.size() - 1;
    // Probing from slot to slot comes to an end because at least half of the table is empty.
    for (size_t i = SlotOf(id, mask);; i = (i + 1) & mask) {
        const auto& slot = m_index[i];
        if (!slot.second)
            return nullptr;
        if (slot.first == id)
            return slot.second;
    }
}

SensorContact* SensorUnit::FindById(int32_t id) { return FindIndexed(id); }

SensorContact* SensorUnit::FindBest(double bearing, double range, int32_t classification, int32_t level, int32_t bearingTol,
                                    int32_t rangeTol)
{
    SensorContact* best = nullptr;
    int64_t bestBearing = 0, bestRange = 0;
    // A bearing of -1 and a range of 0 mean that the caller does not care about that value.
    const bool anyBearing = bearing == -1.0, anyRange = range == 0;
    // A tolerance of -1 stands for a tenth of the range: 500 at range 5000.
    if (rangeTol == -1)
        rangeTol = static_cast<int32_t>(std::fabs(range * 0.1));
    for (SensorContact& c : Contacts) {
        if (classification != 0 && static_cast<int32_t>(c.Classification) != classification)
            continue;
        if (level != 0 && c.Level != level)
            continue;
        // The difference is taken the short way round: 350 against 10 gives 340 and then 20.
        double d = std::fabs(std::fmod(c.Bearing - bearing, 360.0));
        if (d > 180)
            d = 360 - d;
        // Cut to whole degrees, so a contact 2.9 degrees off still passes a tolerance of 2.
        const int64_t db = anyBearing ? 0 : static_cast<int64_t>(d);
        const int64_t dr = anyRange ? 0 : static_cast<int64_t>(std::fabs(c.Range - range));
        if (db > bearingTol && !anyBearing)
            continue;
        if (dr > rangeTol && !anyRange)
            continue;
        // A later contact takes over only when it is strictly closer in bearing and, where a range
        // was asked for, in range as well. On a tie the earlier one stays.
        if (!best || (db < bestBearing && (anyRange || dr < bestRange))) {
            best = &c;
            bestBearing = db;
            bestRange = dr;
        }
    }
    return best;
}

uint8_t SensorUnit::GetTrackBytes(double b, double r, int32_t c, int32_t l, int32_t bt, int32_t rt, uint8_t* slot)
{
    SensorContact* found = FindBest(b, r, c, l, bt, rt);
    // When nothing matches, the result is 0 and the caller's slot is left as it was.
    if (!found)
        return 0;
    if (slot)
        *slot = found->TrackSlot;
    return found->TrackNumber;
}

int32_t SensorUnit::GetContactId(double b, double r, int32_t c, int32_t l, int32_t bt, int32_t rt)
{
    SensorContact* found = FindBest(b, r, c, l, bt, rt);
    return found ? found->ContactId : 0;
}

int32_t SensorUnit::GetFrequency(double b, double r, int32_t c, int32_t l, int32_t bt, int32_t rt)
{
    SensorContact* found = FindBest(b, r, c, l, bt, rt);
    return found ? found->Frequency : 0;
}

SensorContact* SensorUnit::ContactAt(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(Contacts.size()))
        return nullptr;
    // Walks the list from its start, so the cost grows with the index, and an index may name
    // another contact once one has been removed.
    return &*std::next(Contacts.begin(), index);
}

// ---- Data link ----------------------------------------------------------------------------

ExtraSensorUnit::ExtraSensorUnit(EntityMirror* entity, bool loading) : SensorUnit(entity, kDataLinkMount, loading)
{
    // Set after the base constructor has run, so these values replace whatever it took from a
    // sensor record.
    IdGroup = kDataLinkLetter;
    PingInterval = 10.0;
    if (!loading && g_world.contacts)
        IdTable = g_world.contacts->GetNumberTable(IdGroup);
}

bool ExtraSensorUnit::DetectionPass(double)
{
    // The link measures nothing: its pass hands the positions of platforms on the carrier's own
    // side to the hook. It returns true in any case, so the timer keeps beating.
    if (!g_world.forEachEntity || !Entity)
        return true;
    auto& report = GetMirrorHooks().reportFriendlyPosition;
    g_world.forEachEntity([&](EntityMirror& e) {
        if (&e != Entity && e.side == Entity->side && e.GetPlatformType() <= 6 && report)
            report(e);
    });
    return true;
}

void ExtraSensorUnit::SetActive(bool turnOn)
{
    SensorUnit::SetActive(turnOn);
    if (turnOn || !IdTable || !g_world.findEntity)
        return;
    // The link drops what it alone reported: platforms gone, or no longer reporting.
    for (size_t number = 0; number < IdTable->size(); ++number) {
        int32_t& entry = (*IdTable)[number];
        if (entry == 0)
            continue;
        const EntityMirror* e = g_world.findEntity(entry);
        if (e && e->reportToContacts)
            continue;
        if (g_world.dropTrack)
            g_world.dropTrack(IdGroup, static_cast<uint8_t>(number));
        entry = 0;
    }
}

// ---- Save section -------------------------------------------------------------------------

namespace {

constexpr int32_t kSensorObjectKind = 0x5355; // the unit's kind in the save
constexpr int32_t kDisplayIdsTag = 0x44495344; // the running unit's display ids follow
constexpr int32_t kMaxSavedDisplays = 4096;

// Writes 128 bytes for a contact, zeros included, which puts Reserved120 at offset 120.
// LoadContact must step over the same zeros in the same places.
void SaveContact(SaveOut& o, const SensorContact& c)
{
    o.F64(c.LastSeen);
    o.F64(c.FirstSeen);
    o.F64(c.HeldTime);
    o.I32(c.ContactId);
    o.U8(c.TargetMark);
    o.U8(c.TrackSlot);
    o.U8(c.TrackNumber);
    o.Zeros(1);
    o.Zeros(4); // the target's record: a pointer, never written
    const SensorTargetIdentity& id = c.TargetIdentity;
    for (int32_t v : {id.entityId, id.launcherId, id.entityRecord, id.objectRecord, id.side, id.tacticalState})
        o.I32(v);
    o.Zeros(4);
    o.F64(c.Bearing);
    o.F64(c.Range);
    o.F64(c.Course);
    o.F64(c.TargetSpeed);
    o.F64(c.Classification);
    o.I32(c.Frequency);
    o.U8(c.Level);
    o.U8(c.SignalLevel);
    o.Bytes(c.TonalLevels, 5);
    o.Zeros(5);
    o.F64(c.Reserved120);
}

bool LoadContact(SaveIn& in, SensorContact& c)
{
    // A double that is not finite clears in.ok, and reads after that give zeros, so the one test
    // at the end covers the whole record.
    c.LastSeen = in.Finite();
    c.FirstSeen = in.Finite();
    c.HeldTime = in.Finite();
    c.ContactId = in.I32();
    c.TargetMark = in.U8();
    c.TrackSlot = in.U8();
    c.TrackNumber = in.U8();
    // Steps over the single zero byte and the four of the target's record together.
    in.Skip(5);
    SensorTargetIdentity& id = c.TargetIdentity;
    for (int32_t* v : {&id.entityId, &id.launcherId, &id.entityRecord, &id.objectRecord, &id.side, &id.tacticalState})
        *v = in.I32();
    in.Skip(4);
    c.Bearing = in.Finite();
    c.Range = in.Finite();
    c.Course = in.Finite();
    c.TargetSpeed = in.Finite();
    c.Classification = in.Finite();
    c.Frequency = in.I32();
    c.Level = in.U8();
    c.SignalLevel = in.U8();
    in.Bytes(c.TonalLevels, 5);
    in.Skip(5);
    c.Reserved120 = in.Finite();
    return in.ok;
}

// A count, then the contacts; a unit's own save follows each with where its target stood, which
// a load finds again by the contact's id.
bool LoadContacts(SaveIn& in, std::list<SensorContact>& out, bool withTarget)
{
    const int32_t count = in.Count(kMaxSavedContacts);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        SensorContact c;
        if (!LoadContact(in, c))
            return false;
        // Mirrors what SaveUnit writes after a contact: a flag with the id, a flag with the entity
        // record, and a bare flag. The values are read to keep the stream in step and then
        // dropped.
        if (withTarget) {
            if (in.Flag())
                in.I32();
            if (in.Flag())
                in.U16();
            in.Flag();
        }
        out.push_back(c);
    }
    return in.ok;
}

} // namespace

bool SensorUnit::SaveUnit(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.I32(kSensorObjectKind);
    if (!o.ok || !Save(stream))
        return false;
    // Markers between the blocks let LoadUnit notice at once when reading has got out of step with
    // writing.
    o.Marker();
    o.F64(LastPingTime);
    o.F64(PingInterval);
    o.U16(PingCount);
    o.F64(CreatedTime);
    o.F64(MinRowPeriod);
    o.U16(MountMast ? 1 : 0);
    if (MountMast)
        o.I32(MountMast->MastId);
    o.I32(PingState);
    o.Marker();
    o.I32(static_cast<int32_t>(Contacts.size()));
    for (const SensorContact& c : Contacts) {
        SaveContact(o, c);
        o.U16(1);
        // The absolute value makes a mirror contact name the real target.
        o.I32(std::abs(c.ContactId));
        o.U16(c.TargetIdentity.entityRecord >= 0 ? 1 : 0);
        if (c.TargetIdentity.entityRecord >= 0)
            o.U16(static_cast<uint16_t>(c.TargetIdentity.entityRecord));
        o.U16(c.TargetIdentity.objectRecord >= 0 ? 1 : 0);
    }
    o.Marker();
    o.I32(TrackerCount);
    o.U8(TrackerGroup);
    o.U16(Trackers ? 1 : 0);
    o.U8(IdGroup);
    o.U16(IdTable ? 1 : 0);
    o.I32(NextSweepId);
    o.Marker();
    o.I32(static_cast<int32_t>(Sweeps.size()));
    for (const auto& m : Sweeps) {
        m->Save(stream);
        o.Marker();
    }
    o.Marker();
    return o.ok;
}

// Saves a unit that goes on running: the same state as SaveUnit in a shorter form, without the
// mast and with just the ids of the displays in place of the models themselves.
bool SensorUnit::SaveRunning(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    if (!SensorBase::Save(stream))
        return false;
    o.F64(LastPingTime);
    o.F64(PingInterval);
    o.U16(PingCount);
    o.F64(CreatedTime);
    o.F64(MinRowPeriod);
    o.I32(PingState);
    o.F64(gameTime);
    o.I32(static_cast<int32_t>(Contacts.size()));
    for (const SensorContact& c : Contacts)
        SaveContact(o, c);
    o.I32(TrackerCount);
    o.U8(TrackerGroup);
    o.U16(Trackers ? 1 : 0);
    o.U8(IdGroup);
    o.U16(IdTable ? 1 : 0);
    o.Marker();
    // Written behind the closing marker, so that RestoreRunning can tell a save with display ids
    // from one that ends there.
    o.I32(kDisplayIdsTag);
    o.I32(NextSweepId);
    o.I32(static_cast<int32_t>(Sweeps.size()));
    for (const auto& m : Sweeps)
        o.I32(m->SweepId);
    o.Marker();
    return o.ok;
}

bool SensorUnit::RestoreRunning(SaveStreamInterface& stream, bool attach)
{
    SaveIn in(stream);
    // Reads into a copy and into locals, and touches the unit only after the last check. On false
    // the unit is as it was, though the stream has moved on.
    SensorBase base = *this;
    if (!base.Restore(stream))
        return false;
    const double lastPing = in.Finite(), interval = in.Finite();
    const uint16_t pings = in.U16();
    const double created = in.Finite(), minRow = in.Finite();
    const int32_t pingState = in.I32();
    const double clock = in.Finite();
    std::list<SensorContact> contacts;
    if (!LoadContacts(in, contacts, false))
        return false;
    const int32_t trackers = in.I32();
    const uint8_t trackerGroup = in.U8();
    const bool hasTrackers = in.Flag();
    const uint8_t idGroup = in.U8();
    const bool hasNumbers = in.Flag();
    if (!in.Marker() || pingState < kIdle || pingState > kContinuous || trackers < 0 || trackers > ContactManager::kChannels)
        return false;
    // The display ids: a unit saved before them ends at the marker.
    std::optional<int32_t> nextId;
    std::vector<int32_t> ids;
    // A reader of its own, so that the end of the stream does not spoil the restore. The tag leads
    // to the ids, other readable bytes mean the stream is out of step and fail, and a failed read
    // is taken as a save without ids.
    if (SaveIn more(stream); more.I32() == kDisplayIdsTag && more.ok) {
        nextId = more.I32();
        const int32_t count = more.Count(kMaxSavedDisplays);
        for (int32_t i = 0; i < count && more.ok; ++i) {
            ids.push_back(more.I32());
            // The saved counter must lie above every saved id, or a later display could be given a
            // number already in use.
            if (ids.back() < 0 || ids.back() >= *nextId)
                return false;
        }
        if (!more.Marker())
            return false;
    } else if (more.ok) {
        return false;
    }
    // A unit the load made has no channels yet; one the mission made keeps those it has.
    if (attach && !Trackers && hasTrackers && g_world.contacts) {
        TrackerGroup = trackerGroup;
        int32_t count = trackers;
        Trackers = g_world.contacts->AllocateChannels(TrackerGroup, count);
        TrackerCount = Trackers ? count : 0;
    }
    if (attach && !IdTable && hasNumbers && idGroup && g_world.contacts) {
        IdGroup = idGroup;
        IdTable = g_world.contacts->NumberTable(IdGroup);
        if (!IdTable)
            IdTable = g_world.contacts->GetNumberTable(IdGroup);
    }
    // The services belong to the running program and not to the save, so the unit keeps those it
    // has.
    base.services = services;
    static_cast<SensorBase&>(*this) = base;
    LastPingTime = lastPing;
    PingInterval = interval;
    PingCount = pings;
    CreatedTime = created;
    MinRowPeriod = minRow;
    PingState = pingState;
    gameTime = clock;
    Contacts = std::move(contacts);
    // The index still points at entries of the list just replaced; the next lookup builds it anew.
    DropIndex();
    // As many displays as were saved (the restarted stations took theirs back) take the saved ids
    // in place order, and later ones number on from the saved counter; other displays keep theirs.
    if (nextId && ids.size() == Sweeps.size()) {
        auto id = ids.begin();
        for (auto& m : Sweeps)
            m->Renumber(*id++);
        NextSweepId = *nextId;
    }
    return true;
}

// Rebuilds a unit from what SaveUnit wrote. Unlike RestoreRunning it sets members while it reads,
// so a unit for which this returns false is only partly filled.
bool SensorUnit::LoadUnit(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    if (in.I32() != kSensorObjectKind || !Restore(stream) || !in.Marker())
        return false;
    LastPingTime = in.Finite();
    PingInterval = in.Finite();
    PingCount = in.U16();
    CreatedTime = in.Finite();
    MinRowPeriod = in.Finite();
    MountMast = nullptr;
    if (in.Flag()) {
        const int32_t mastId = in.I32();
        // An id that no longer resolves leaves the unit without a mast, and it then sits on its
        // carrier.
        MountMast = g_world.findMast && in.ok ? g_world.findMast(mastId) : nullptr;
    }
    PingState = in.I32();
    if (!in.Marker() || PingState < kIdle || PingState > kContinuous)
        return false;
    std::list<SensorContact> contacts;
    if (!LoadContacts(in, contacts, true))
        return false;
    if (!in.Marker())
        return false;
    TrackerCount = in.I32();
    TrackerGroup = in.U8();
    const bool hasTrackers = in.Flag();
    IdGroup = in.U8();
    const bool hasNumbers = in.Flag();
    const int32_t nextSweepId = in.I32();
    if (!in.Marker() || TrackerCount < 0 || TrackerCount > ContactManager::kChannels)
        return false;
    Trackers = nullptr;
    IdTable = nullptr;
    if (hasTrackers && g_world.contacts)
        Trackers = g_world.contacts->AllocateChannels(TrackerGroup, TrackerCount);
    // Keeps the count in step with the array, as the loops over the trackers go by the count.
    if (!Trackers)
        TrackerCount = 0;
    if (hasNumbers && IdGroup && g_world.contacts)
        IdTable = g_world.contacts->GetNumberTable(IdGroup);
    const int32_t models = in.Count(kMaxSavedSweeps);
    std::list<std::unique_ptr<SweepModel>> sweeps;
    for (int32_t i = 0; i < models && in.ok; ++i) {
        // A model reads its own part from the same stream, and the marker behind it shows whether
        // it took exactly what was written. The models gather in a local list and replace the
        // unit's only after the last marker.
        std::unique_ptr<SweepModel> m = LoadSweepModel(*this, stream);
        if (!m || !in.Marker())
            return false;
        sweeps.push_back(std::move(m));
    }
    if (!in.Marker())
        return false;
    Contacts = std::move(contacts);
    DropIndex();
    Sweeps = std::move(sweeps);
    NextSweepId = nextSweepId; // rebuilding the models counted on from the old value
    return true;
}
