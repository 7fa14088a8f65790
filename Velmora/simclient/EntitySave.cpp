// Save and load of the entity mirror, field by field, little-endian.
#include "Velmora/simclient/EntitySave.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/MapSerials.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/SceneWorld.h"
#include "Velmora/simclient/TacticalObject.h"
#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Ceilings for counts found in a save. Three of them go to In::Count, while kMaxSensorHolders is
// compared by hand in LoadState, because that count lies inside the state block.
constexpr uint32_t kMaxEntities = 65535;
constexpr uint32_t kMaxNoises = 4096;
constexpr uint32_t kMaxSensorHolders = 256;
constexpr uint32_t kMaxRemoteSensors = 64;
// The fields laid out by SaveState end at byte 64. The other 16 bytes are written as zero, and
// LoadState reads them without using them.
constexpr size_t kStateBlockBytes = 80;

static_assert(kSaveSectionMarker == kSectionMarker, "every section of a save has the same marker");
using Out = SaveOut;
using In = SaveIn;

// Each Le call takes its width from the field's declared type, while LoadNoise names its types
// outright, so changing a field of NoiseEvent means changing both functions. World noises and
// those of an entity share this record.
void SaveNoise(Out& o, const NoiseEvent& n)
{
    o.Le(n.start);
    o.Le(n.duration);
    o.Le(n.x);
    o.Le(n.y);
    o.Le(n.id);
    o.Le(n.sound);
    o.Le(n.level);
    o.Le(n.constant);
    o.Le(n.noiseClass);
    o.Le(n.extra);
    o.Le<uint32_t>(0); // 32 bytes in all
}

bool LoadNoise(In& in, NoiseEvent& n)
{
    n.start = in.Le<double>();
    n.duration = in.Le<double>();
    n.x = in.Le<int32_t>();
    n.y = in.Le<int32_t>();
    n.id = in.Le<uint16_t>();
    n.sound = in.Le<uint16_t>();
    n.level = in.Le<uint8_t>();
    n.constant = in.Le<uint8_t>();
    // Any nonzero byte becomes 1, so a stored 7 loads as class 1.
    n.noiseClass = in.Le<uint8_t>() ? 1 : 0;
    n.extra = in.Le<uint8_t>();
    // The padding word must still be read, or the next record would start four bytes early.
    in.Le<uint32_t>();
    // The reads are not checked one by one. A failure anywhere shows in ok here, and callers keep
    // the noise only when this is true.
    return in.ok;
}

} // namespace

// The parts of a mirror in file order; TacticalObject's section sits between the state block
// and the identity.
struct EntitySaveAccess {
    // Field order and widths must mirror LoadMap exactly. The markers split the section into
    // stretches, so a mismatch is noticed at the next marker instead of running on through the
    // rest of the entity.
    static void SaveMap(Out& o, TacticalObject& t)
    {
        o.Le(t.m_mapKind);
        o.Le(t.m_selected);
        o.Le(t.m_state[0]);
        o.Le(t.m_state[1]);
        o.Le(t.m_symbolX);
        o.Le(t.m_symbolY);
        o.Le(t.m_visible);
        o.Le(t.m_symbolColumn);
        o.Le(t.m_symbolRow);
        o.Le(t.m_colour);
        o.Le(t.m_savedColumn);
        o.Le(t.m_savedRow);
        o.Le(t.m_filtered);
        o.Bytes(t.m_label, sizeof t.m_label);
        o.Le(t.m_pickRadius);
        o.Marker();
        o.Le(t.m_rangeCircle);
        o.Le(t.m_hitMarkUntil);
        o.Le(t.m_highlight);
        o.Le(t.m_trailShown);
        o.Le(t.m_nextSample);
        // The flag is stored apart from the point count, so a trail that exists but has no points
        // yet (flag 1, count 0) differs from no trail at all (flag 0, no count written).
        o.Le<uint16_t>(t.m_hasTrail ? 1 : 0);
        if (t.m_hasTrail) {
            o.Le<uint32_t>(static_cast<uint32_t>(t.m_trail.size()));
            for (const auto& p : t.m_trail) {
                o.Le(p.x);
                o.Le(p.y);
            }
        }
        o.Marker();
        o.Le<uint16_t>(t.m_extra ? 1 : 0);
        if (t.m_extra)
            o.Bytes(t.m_extra.get(), TacticalObject::kExtraRecordSize);
        o.Bytes(t.m_track.text, sizeof t.m_track.text);
        for (int32_t v : t.m_track.values)
            o.Le(v);
        o.Le(t.m_track.engineFlag);
        o.Le(t.m_serial);
        o.Marker();
    }

    // Fields are assigned as they are read, so a false result leaves the object partly
    // overwritten. The caller must then discard it or treat the load as failed.
    static bool LoadMap(In& in, TacticalObject& t)
    {
        t.m_mapKind = in.Le<int32_t>();
        t.m_selected = in.Le<uint8_t>();
        t.m_state[0] = in.Le<uint8_t>();
        t.m_state[1] = in.Le<uint8_t>();
        t.m_symbolX = in.Le<int32_t>();
        t.m_symbolY = in.Le<int32_t>();
        t.m_visible = in.Le<uint8_t>();
        t.m_symbolColumn = in.Le<int32_t>();
        t.m_symbolRow = in.Le<int32_t>();
        t.m_colour = in.Le<int32_t>();
        t.m_savedColumn = in.Le<int32_t>();
        t.m_savedRow = in.Le<int32_t>();
        t.m_filtered = in.Le<uint8_t>();
        in.Bytes(t.m_label, sizeof t.m_label);
        // Forces a terminator, since the file may have filled the whole array with nonzero bytes.
        // The track text below gets the same treatment.
        t.m_label[sizeof t.m_label - 1] = 0;
        t.m_pickRadius = in.Le<int32_t>();
        if (!in.Marker())
            return false;
        t.m_rangeCircle = in.Le<double>();
        t.m_hitMarkUntil = in.Le<double>();
        t.m_highlight = in.Le<uint8_t>();
        t.m_trailShown = in.Le<uint8_t>();
        t.m_nextSample = in.Le<double>();
        const uint16_t hasTrail = in.Le<uint16_t>();
        // Only 0 and 1 are valid flags. The assignment inside the return marks the reader as
        // failed and yields false in one step.
        if (hasTrail > 1)
            return in.ok = false;
        t.m_trail.clear();
        t.m_hasTrail = hasTrail == 1;
        if (t.m_hasTrail) {
            uint32_t n = 0;
            if (!in.Count(n, TacticalObject::kMaxTrailPoints))
                return false;
            for (uint32_t i = 0; i < n && in.ok; ++i) {
                const double x = in.Le<double>();
                const double y = in.Le<double>();
                t.m_trail.push_back({x, y});
            }
        } else {
            t.ClearNotes();
        }
        if (!in.Marker())
            return false;
        const uint16_t hasExtra = in.Le<uint16_t>();
        if (hasExtra > 1)
            return in.ok = false;
        // The old record goes first, so an object loaded in place does not keep an extra record
        // that the save lacks.
        t.m_extra.reset();
        if (hasExtra) {
            // The record is read whole into a local buffer, and SetExtraRecord is called only once
            // the read has succeeded. A short read leaves the object without one.
            uint8_t extra[TacticalObject::kExtraRecordSize];
            in.Bytes(extra, sizeof extra);
            if (!in.ok)
                return false;
            t.SetExtraRecord(extra);
        }
        in.Bytes(t.m_track.text, sizeof t.m_track.text);
        t.m_track.text[sizeof t.m_track.text - 1] = 0;
        for (int32_t& v : t.m_track.values)
            v = in.Le<int32_t>();
        t.m_track.engineFlag = in.Le<uint8_t>();
        const int32_t serial = in.Le<int32_t>();
        // A different serial goes through ChangeSerial instead of being assigned to m_serial.
        // After a failed read the number means nothing, so the object keeps the serial it has.
        if (in.ok && serial != t.m_serial)
            t.ChangeSerial(serial);
        return in.Marker();
    }
};

// These two give code outside this file the TacticalObject section alone, without the state block
// before it or the identity after it.
void SaveTacticalPart(SaveOut& o, TacticalObject& object) { EntitySaveAccess::SaveMap(o, object); }
bool LoadTacticalPart(SaveIn& in, TacticalObject& object) { return EntitySaveAccess::LoadMap(in, object); }

namespace {

// Unlike the other sections, this one is built in memory at fixed offsets, copying the numbers as
// they lie in memory. The gaps (bytes 19 to 23, 45 to 47 and 52 to 55) stay zero because the block
// starts zeroed. A field added here needs the same offset and size in LoadState.
void SaveState(Out& o, const EntityMirror& e)
{
    uint8_t b[kStateBlockBytes] = {};
    auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(b + at, p, n); };
    put(0, &e.lowerSpeedBand, 8);
    put(8, &e.trackNumber, 4);
    const uint8_t flags[7] = {e.motionStateReceived, e.velocityReceived, e.reportToContacts, e.collidable,
                              e.carried, e.waveMotionOff, e.emitter};
    put(12, flags, 7);
    put(24, &e.emitterInterval, 8);
    put(32, &e.emitterAccumulator, 8);
    put(40, &e.damage, 4);
    b[44] = e.destroyed;
    // Only the number of holders goes here. The pairs themselves follow much later in SaveEntity,
    // which is why LoadState hands the count back through a parameter.
    const int32_t holders = static_cast<int32_t>(e.sensorHolders.size());
    put(48, &holders, 4);
    put(56, &e.collisionTime, 8); // the block's spare room keeps the collision time
    o.Bytes(b, sizeof b);
}

bool LoadState(In& in, EntityMirror& e, int32_t& holders)
{
    uint8_t b[kStateBlockBytes];
    if (!in.Bytes(b, sizeof b))
        return false;
    auto get = [&](size_t at, void* p, size_t n) { std::memcpy(p, b + at, n); };
    get(0, &e.lowerSpeedBand, 8);
    get(8, &e.trackNumber, 4);
    e.motionStateReceived = b[12];
    e.velocityReceived = b[13];
    e.reportToContacts = b[14];
    e.collidable = b[15];
    e.carried = b[16];
    e.waveMotionOff = b[17];
    e.emitter = b[18];
    get(24, &e.emitterInterval, 8);
    get(32, &e.emitterAccumulator, 8);
    get(40, &e.damage, 4);
    e.destroyed = b[44];
    get(48, &holders, 4);
    get(56, &e.collisionTime, 8);
    // Damage may be 0 to 100 and holders 0 to 256, both ends included. The fields are already
    // stored in the mirror by now, and it is LoadEntityInto that turns a false result into a
    // failed reader.
    return e.damage >= 0 && e.damage <= 100 && holders >= 0 && holders <= static_cast<int32_t>(kMaxSensorHolders);
}

void SaveRemoteSensor(Out& o, const RemoteSensorState& r)
{
    o.Le(r.sensorIndex);
    o.Le(r.interceptKind);
    o.Le(r.active);
    o.Le(r.level);
    for (double d : r.sector)
        o.Le(d);
    // A timer is reduced to its due time and period. LoadRemoteSensor builds a new one from those
    // two numbers.
    o.Le<uint16_t>(r.timer ? 1 : 0);
    if (r.timer) {
        o.Le(r.timer->DueTime());
        o.Le(r.timer->period);
    }
}

bool LoadRemoteSensor(In& in, EntityMirror& e)
{
    auto r = std::make_unique<RemoteSensorState>();
    r->sensorIndex = in.Le<int32_t>();
    r->interceptKind = in.Le<int32_t>();
    r->active = in.Le<uint8_t>();
    r->level = in.Le<double>();
    for (double& d : r->sector)
        d = in.Le<double>();
    const uint16_t hasTimer = in.Le<uint16_t>();
    // The sensor index must lie in 0 to 32767 and must not already be found on this entity. The
    // check comes before the timer is built, so a refused record creates nothing beyond r itself.
    if (!in.ok || hasTimer > 1 || r->sensorIndex < 0 || r->sensorIndex > 32767 || e.FindAttachedObject(r->sensorIndex))
        return in.ok = false;
    if (hasTimer) {
        const double due = in.Le<double>();
        const double period = in.Le<double>();
        // NaN and infinity are refused here, before they can reach the timer.
        if (!in.ok || !std::isfinite(due) || !std::isfinite(period))
            return in.ok = false;
        // The timer is given a reference to the state that r owns. Moving the unique_ptr into the
        // list below does not move that state, so the reference stays good.
        r->timer = new EmitterTimer(e, *r, due, period);
    }
    e.remoteSensors.push_back(std::move(r));
    return true;
}

void SaveEntity(Out& o, EntityMirror& e)
{
    SaveState(o, e);
    o.Marker();
    EntitySaveAccess::SaveMap(o, e);
    o.Marker();
    o.Le(e.Kind());
    o.Le(e.id);
    o.Le(e.hostId);
    // The entity table index stands for the database records.
    o.Le<uint16_t>(1);
    // The index is stored in 16 bits and read back as int16_t, so it must fit that range to
    // survive the round trip.
    o.Le<int16_t>(static_cast<int16_t>(e.entityIndex));
    // Only the presence of an object record is stored. On load it serves as a check that the
    // database still has one for this entity.
    o.Le<uint16_t>(e.object ? 1 : 0);
    o.Le(e.side);
    o.Le(e.alliance);
    o.Le<uint16_t>(1);
    // The motion writes to the underlying stream itself, past the Le helpers, so it is skipped
    // once an earlier write has failed.
    if (o.ok)
        e.motion->Save(o.Stream());
    o.Le(e.motion->mirroredId);
    o.Marker();
    for (double d : e.fourDoubles)
        o.Le(d);
    o.Marker();
    // No count precedes the pairs, because it is already in the state block.
    for (const auto& [mount, id] : e.sensorHolders) {
        o.Le(mount);
        o.Le(id);
    }
    o.Marker();
    o.Le<uint32_t>(static_cast<uint32_t>(e.remoteSensors.size()));
    for (const auto& r : e.remoteSensors)
        SaveRemoteSensor(o, *r);
    o.Le<uint32_t>(static_cast<uint32_t>(e.noises.size()));
    for (const NoiseEvent& n : e.noises)
        SaveNoise(o, n);
    o.Le<int32_t>(OwnShipId());
    o.Marker();
}

// One entity as SaveEntity wrote it, into a fresh mirror or in place of what a mirror holds
// (its lists emptied first); false on the first check that fails.
bool LoadEntityInto(In& in, EntityMirror& m)
{
    EntityMirror* e = &m;
    // Every refusal goes through here, so the shared reader is marked as failed even when the
    // bytes were read correctly and only a value was out of range.
    auto fail = [&]() {
        in.ok = false;
        return false;
    };
    // The loops below only append, so a mirror loaded in place would otherwise keep its old
    // entries beside the saved ones.
    e->sensorHolders.clear();
    e->remoteSensors.clear();
    e->noises.clear();
    int32_t holders = 0;
    // The chain stops at the first failure, and its order is the file order: state block, marker,
    // TacticalObject section, marker.
    if (!LoadState(in, *e, holders) || !in.Marker() || !EntitySaveAccess::LoadMap(in, *e) || !in.Marker())
        return fail();
    if (in.Le<int32_t>() != EntityMirror::kKindCode)
        return fail();
    e->id = in.Le<int32_t>();
    e->hostId = in.Le<int32_t>();
    if (!ValidPlatformId(e->id) || !ValidOptionalId(e->hostId))
        return fail();
    if (in.Le<uint16_t>() != 1)
        return fail();
    e->entityIndex = in.Le<int16_t>();
    const uint16_t hasObject = in.Le<uint16_t>();
    e->side = in.Le<int32_t>();
    e->alliance = in.Le<int32_t>();
    // Side runs from -1 to 8 and alliance from 0 to 3, ends included.
    if (hasObject > 1 || e->side < -1 || e->side > 8 || e->alliance < 0 || e->alliance > 3)
        return fail();
    // Pointers to records are never saved, so they are looked up again by index. Without a
    // database they stay as they were. A save that had an object record fails if the database now
    // has none, but the reverse is accepted.
    if (const GameDatabase* db = MirrorDatabase()) {
        e->entity = db->GetEntityRecordAt(e->entityIndex);
        e->object = db->GetObjectRecordOfEntity(e->entityIndex);
        e->model = e->object ? db->Get3DRecord(e->object->model3d) : nullptr;
        if (hasObject && !e->object)
            return fail();
    }
    // Restore reads from the raw stream, so ok is tested first to keep it from starting after a
    // failed read.
    if (in.Le<uint16_t>() != 1 || !in.ok || !e->motion->Restore(in.Stream()))
        return fail();
    e->motion->mirroredId = in.Le<int32_t>();
    // This needs the serial that LoadMap has already put in place, so it cannot move ahead of that
    // call.
    e->motion->ownerSerial = e->Serial();
    if (!in.Marker())
        return fail();
    for (double& d : e->fourDoubles)
        d = in.Le<double>();
    if (!in.Marker())
        return fail();
    for (int32_t i = 0; i < holders && in.ok; ++i) {
        const int32_t mount = in.Le<int32_t>();
        const int32_t id = in.Le<int32_t>();
        e->AddSensorHolder(mount, id);
    }
    uint32_t attached = 0, noises = 0;
    if (!in.Marker() || !in.Count(attached, kMaxRemoteSensors))
        return fail();
    for (uint32_t i = 0; i < attached; ++i)
        if (!LoadRemoteSensor(in, *e))
            return fail();
    if (!in.Count(noises, kMaxNoises))
        return fail();
    for (uint32_t i = 0; i < noises && in.ok; ++i) {
        NoiseEvent n;
        if (LoadNoise(in, n))
            e->noises.push_back(n);
    }
    in.Le<int32_t>(); // the own ship's id when saved
    return in.Marker() || fail();
}

EntityMirror* LoadEntity(In& in)
{
    auto e = std::make_unique<EntityMirror>();
    // On success the caller owns the mirror and must insert or delete it. On failure the
    // half-filled one is destroyed here and the result is null.
    return LoadEntityInto(in, *e) ? e.release() : nullptr;
}

} // namespace

// Writes the entity count, the entities in table order, the track counter, and then the world's
// noises with their own count. ReadAllEntities reads the same sequence.
bool SaveAllEntities(SaveStreamInterface& stream)
{
    Out o(stream);
    o.Le<uint32_t>(static_cast<uint32_t>(EntityTable().size()));
    for (auto& [id, e] : EntityTable())
        SaveEntity(o, *e);
    o.Le<int32_t>(GetTrackCounter());
    o.Le<uint32_t>(static_cast<uint32_t>(WorldNoises().size()));
    for (const NoiseEvent& n : WorldNoises())
        SaveNoise(o, n);
    return o.ok;
}

namespace {

// The section read through: each entity read by load (false stops the read), then the track
// counter and the world's noises, checked.
bool ReadAllEntities(SaveStreamInterface& stream, const std::function<bool(In&, uint32_t index)>& load, int32_t& tracks,
                     std::vector<NoiseEvent>& world)
{
    // Results go only to the caller's tracks and world, never to the global counter or noise list,
    // so each caller decides whether to publish them.
    In in(stream);
    uint32_t count = 0;
    if (!in.Count(count, kMaxEntities))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!load(in, i))
            return false;
    tracks = in.Le<int32_t>();
    uint32_t noises = 0;
    if (!in.Count(noises, kMaxNoises))
        return false;
    for (uint32_t i = 0; i < noises && in.ok; ++i) {
        NoiseEvent n;
        if (LoadNoise(in, n))
            world.push_back(n);
    }
    // The track counter must lie in 1000 to 9999. This is tested last, after load has already run
    // for each entity, so a bad counter fails the read even though the entities were accepted.
    return in.ok && tracks >= 1000 && tracks <= 9999;
}

} // namespace

// Adds to the table as it reads. If a later entity fails, those inserted before it stay, while the
// track counter and world noises are left unchanged.
bool LoadAllEntities(SaveStreamInterface& stream)
{
    if (!EntityTableReady())
        return false;
    int32_t tracks = 0;
    std::vector<NoiseEvent> world;
    const bool read = ReadAllEntities(
        stream,
        [](In& in, uint32_t) {
            EntityMirror* e = LoadEntity(in);
            // A mirror that InsertEntity refuses still belongs to this function, so it is deleted
            // here. When LoadEntity returned null, the delete does nothing.
            if (!e || !InsertEntity(e)) {
                delete e;
                return false;
            }
            if (e->motionStateReceived && !e->sceneObject)
                CreateSceneObject(*e, OwnShipId(), false);
            return true;
        },
        tracks, world);
    if (!read)
        return false;
    SetTrackCounter(tracks);
    WorldNoises() = std::move(world);
    return true;
}

// Reads and checks a whole section without inserting anything in the entity table. Each mirror
// lives only for its own visit call, so visit must copy what it needs and keep no pointer.
bool ReadEntitiesAside(SaveStreamInterface& stream, const std::function<void(const EntityMirror&)>& visit)
{
    // Declared first so that it is in force before the first mirror is built and until after the
    // last one is gone.
    TacticalObjectsAside aside;
    int32_t tracks = 0;
    std::vector<NoiseEvent> world;
    return ReadAllEntities(
        stream,
        [&](In& in, uint32_t) {
            const std::unique_ptr<EntityMirror> e(LoadEntity(in));
            if (e && visit)
                visit(*e);
            return e != nullptr;
        },
        tracks, world);
}

// Makes the table match the section in two readings: a trial one that collects ids and serials,
// then the real one. With entities 1, 2 and 3 in the table and 1, 3 and 5 in the section, 2 is
// dropped, 1 and 3 are overwritten where they stand and 5 is made, so made and dropped are both 1.
bool RestoreAllEntities(const uint8_t* data, size_t size, int32_t* made, int32_t* dropped)
{
    if (!EntityTableReady())
        return false;
    std::vector<std::pair<int32_t, int32_t>> saved; // id and serial, in the section's order
    {
        MemorySaveStream aside(data, size);
        // A section that does not read through is turned down here, before the live table is
        // touched.
        if (!ReadEntitiesAside(aside, [&](const EntityMirror& e) { saved.emplace_back(e.id, e.Serial()); }))
            return false;
    }
    // An id that appears twice refuses the whole section, since both records would aim at the same
    // mirror.
    std::set<int32_t> ids;
    for (const auto& [id, serial] : saved)
        if (!ids.insert(id).second)
            return false;
    // The own ship's mirror is what the own ship holds: a save without it is none of this mission's.
    if (OwnShipId() != 0 && !ids.count(OwnShipId()))
        return false;
    // The mirrors to drop are gathered first, so the table is not changed while it is being
    // walked.
    std::vector<EntityMirror*> gone;
    for (const auto& [id, e] : EntityTable())
        if (!ids.count(id))
            gone.push_back(e);
    for (EntityMirror* e : gone) {
        // RemoveEntity leaves the mirror alive, as sceneObject is still read from it afterwards.
        // The delete must therefore come last.
        RemoveEntity(e);
        if (MirrorWorld() && e->sceneObject)
            MirrorWorld()->RemoveObject(e->sceneObject);
        delete e;
    }
    // Each saved serial free for its mirror: an object standing under it moves to a new one.
    for (const auto& [id, serial] : saved) {
        // Two mirrors may have swapped serials. If A is saved under 7 and B under 8 while A now
        // holds 8 and B holds 7, B is moved off 7 and then A off 8, so both can take their saved
        // serials in LoadMap. For an entity not yet in the table FindEntity gives null, and any
        // holder is moved.
        TacticalObject* holder = FindTacticalObject(serial);
        if (holder && holder != static_cast<TacticalObject*>(FindEntity(id)))
            MoveToFreshSerial(*holder);
    }
    int32_t tracks = 0, making = 0;
    std::vector<NoiseEvent> world;
    MemorySaveStream stream(data, size);
    const bool read = ReadAllEntities(
        stream,
        [&](In& in, uint32_t index) {
            // The index matches saved because both readings go over the same bytes in the same
            // order.
            EntityMirror* e = FindEntity(saved[index].first);
            // An entity already in the table keeps its mirror and its address, so pointers to it
            // held elsewhere remain valid.
            if (e)
                return LoadEntityInto(in, *e);
            e = LoadEntity(in);
            if (!e || !InsertEntity(e)) {
                delete e;
                return false;
            }
            ++making;
            if (e->motionStateReceived && !e->sceneObject)
                CreateSceneObject(*e, OwnShipId(), false);
            return true;
        },
        tracks, world);
    // Both counts are reported even when the second reading fails, since mirrors may already have
    // been made or dropped. Either pointer may be null.
    if (made)
        *made = making;
    if (dropped)
        *dropped = static_cast<int32_t>(gone.size());
    if (!read)
        return false;
    // The counter and the world noises are replaced only after the full reading succeeds.
    SetTrackCounter(tracks);
    WorldNoises() = std::move(world);
    return true;
}
