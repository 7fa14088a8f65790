// The weapon mount's save record: its 232-byte block, its stores with their targets, and its
// magazine entries, whose weapon is saved as an Object record index, never as an address.
#include <cmath>
#include <cstring>

#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/RecordWriter.h"

namespace {

// Reads exactly n bytes into a reader; false when the stream ends.
bool ReadChunk(SaveStreamInterface& stream, std::vector<uint8_t>& buffer, size_t n)
{
    // Resizes the buffer to exactly n, so a reader built on it cannot run into bytes of an earlier
    // chunk. A size of zero succeeds without touching the stream.
    buffer.assign(n, 0);
    return n == 0 || stream.Read(buffer.data(), static_cast<uint32_t>(n)) == 1;
}

// Restore uses this to keep NaN and infinity out of times and angles; a NaN ready time would make
// every ordering comparison false.
bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

// Writes the fixed block, the stores, the entries and then their record ids, with the tag closing
// each section and each store. The zero runs hold places that Restore skips by the same lengths,
// so both sides must change together.
bool WeaponMount::Save(SaveStreamInterface& stream, uint16_t tag) const
{
    RecordWriter w(stream);
    for (double v : launchPoint)
        w.F64(v);
    w.F64(launcherSpeed);
    w.F64(train);
    w.F64(elevation);
    w.Zeros(8);
    w.F64(aimTrain);
    w.F64(aimElevation);
    w.F64(earliestReady);
    w.I32(chosenStore);
    w.Zeros(20);
    // Only the first 48 of the block's 56 bytes are stored, and Restore reads back the same 48.
    w.Raw(rangingBlock, 48);
    w.F64(rangingTargetId);
    w.F64(lastPassTime);
    w.F64(nextLaunchTime);
    w.Zeros(8);
    w.F64(losBlockedAt);
    w.Zeros(4);
    w.U32(mountFlags);
    w.I32(guidedLimit);
    w.I32(guidedInFlight);
    w.I32(static_cast<int32_t>(entries.size()));
    w.Zeros(4);
    w.F64(sentTrain);
    w.F64(sentElevation);
    w.U16(tag);
    // A store takes 48 bytes, a 4-byte marker, 8 bytes of ids if it has a target, and the 2-byte
    // tag: 62 bytes with a target, 54 without. The number of stores is not written, so Restore
    // relies on a mount built with the same number.
    for (const auto& s : stores) {
        w.U16(s->weaponEntity);
        w.Zeros(6);
        w.F64(s->readyTime);
        w.F64(s->assignmentExpiry);
        w.U8(s->assignMode);
        w.Zeros(7);
        w.F64(s->assignValue);
        w.I32(s->state);
        w.Zeros(4);
        if (s->target) {
            w.I32(1);
            // A track is saved as the tracked platform's id and a side, which Restore uses to look
            // it up again. An id of -1 comes back as no target.
            w.I32(s->target->tracked ? s->target->tracked->engineId : -1);
            // A track without an owner is filed under the side of the mount's own platform.
            w.I32(s->target->owner ? s->target->owner->side : platform.side);
        } else {
            w.I32(-1);
        }
        w.U16(tag);
    }
    const DatabaseTable<ObjectRecord> objects = platform.engine.World().ObjectTable();
    // Turns the record pointer into its position in the table, or -1 if it is null or lies
    // outside.
    auto indexOf = [&](const ObjectRecord* r) {
        return r && objects.records && r >= objects.records && r < objects.records + objects.count
                   ? static_cast<int32_t>(r - objects.records)
                   : -1;
    };
    for (const MagazineEntry& e : entries) {
        w.U16(e.weaponEntity);
        w.Zeros(14);
        w.U16(e.count);
        w.U16(e.fullCount);
        w.I16(e.reserveReloads);
        w.Zeros(2);
        w.I32(indexOf(e.weaponRecord));
        w.Zeros(4);
    }
    w.U16(tag);
    // The record ids follow as a second list, so Restore can tell whether a saved index still
    // leads to the same record.
    for (const MagazineEntry& e : entries) {
        if (e.weaponRecord) {
            w.I32(1);
            w.I16(e.weaponRecord->recordId);
        } else {
            w.I32(-1);
        }
    }
    w.U16(tag);
    return w.Flush();
}

// Reads in the order Save wrote. The tags are consumed but not compared, so the parameter has no
// name.
bool WeaponMount::Restore(SaveStreamInterface& stream, uint16_t)
{
    std::vector<uint8_t> bytes;
    // The two extra bytes are the tag after the block.
    if (!ReadChunk(stream, bytes, kBlockBytes + 2))
        return false;
    platform::ByteReader in(bytes);
    double point[3];
    for (double& v : point)
        v = in.F64();
    const double speed = in.F64(), tr = in.F64(), el = in.F64();
    in.Skip(8);
    const double aimT = in.F64(), aimE = in.F64(), ready = in.F64();
    const int32_t chosen = in.I32();
    in.Skip(20);
    uint8_t ranging[48];
    in.Bytes(ranging, sizeof ranging);
    const double rangingId = in.F64(), lastPass = in.F64(), nextLaunch = in.F64();
    in.Skip(8);
    const double losBlocked = in.F64();
    in.Skip(4);
    const uint32_t flags = in.U32();
    const int32_t limit = in.I32(), inFlight = in.I32(), count = in.I32();
    in.Skip(4);
    const double sentT = in.F64(), sentE = in.F64();
    const int storeCount = StoreCount();
    // The limit of 4 entries matches the launcher's slots and also bounds the allocation below.
    // The chosen store may be -1 for none, or an index below the mount's own store count.
    if (!in.Ok() || count < 0 || count > 4 || chosen < -1 || chosen >= storeCount || inFlight < 0 ||
        !Finite({point[0], point[1], point[2], speed, tr, el, aimT, aimE, ready, rangingId, lastPass, nextLaunch,
                 losBlocked, sentT, sentE}))
        return false;

    // The stores, then the entries: the mount changes only once everything has read.
    struct SavedStore {
        uint16_t weapon;
        double ready, expiry, value;
        uint8_t mode;
        int32_t state, platformId, side;
    };
    // The count comes from the stores the constructor made, not from the stream.
    std::vector<SavedStore> saved(static_cast<size_t>(storeCount));
    for (SavedStore& s : saved) {
        // The four extra bytes are the target marker, which decides whether two ids follow.
        if (!ReadChunk(stream, bytes, WeaponStore::kSaveBytes + 4))
            return false;
        platform::ByteReader r(bytes);
        s.weapon = r.U16();
        r.Skip(6);
        s.ready = r.F64();
        s.expiry = r.F64();
        s.mode = r.U8();
        r.Skip(7);
        s.value = r.F64();
        s.state = r.I32();
        r.Skip(4);
        const int32_t marker = r.I32();
        // Without a target both stay -1, which the lookup at the end passes over.
        s.platformId = s.side = -1;
        if (marker == 1) {
            if (!ReadChunk(stream, bytes, 8))
                return false;
            platform::ByteReader ids(bytes);
            s.platformId = ids.I32();
            s.side = ids.I32();
        }
        if (!ReadChunk(stream, bytes, 2))
            return false;
        if (s.state < WeaponStore::kEmpty || s.state > WeaponStore::kAssigned || !Finite({s.ready, s.expiry, s.value}))
            return false;
    }
    // The entries are read in one piece with their tag: 3 entries take 3 * 32 + 2 = 98 bytes.
    const size_t entryBytes = static_cast<size_t>(count) * MagazineEntry::kSaveBytes + 2;
    if (!ReadChunk(stream, bytes, entryBytes))
        return false;
    platform::ByteReader er(bytes);
    const DatabaseTable<ObjectRecord> objects = platform.engine.World().ObjectTable();
    std::vector<MagazineEntry> restored(static_cast<size_t>(count));
    for (MagazineEntry& e : restored) {
        e.weaponEntity = er.U16();
        er.Skip(14);
        e.count = er.U16();
        e.fullCount = er.U16();
        e.reserveReloads = er.I16();
        er.Skip(2);
        // The index is checked against the table: a saved game never names memory.
        e.weaponRecord = objects.At(er.I32());
        er.Skip(4);
    }
    for (MagazineEntry& e : restored) {
        if (!ReadChunk(stream, bytes, 4))
            return false;
        if (platform::ByteReader(bytes).I32() == 1) {
            if (!ReadChunk(stream, bytes, 2))
                return false;
            const int16_t id = platform::ByteReader(bytes).I16();
            // If the database has changed, the index may lead to a different record. The entry
            // then keeps its counts but loses its weapon, and EntryFor no longer finds it.
            if (!e.weaponRecord || e.weaponRecord->recordId != id)
                e.weaponRecord = nullptr;
        } else {
            e.weaponRecord = nullptr;
        }
    }
    if (!ReadChunk(stream, bytes, 2))
        return false;

    // Nothing from here on returns false, so a refused stream leaves the mount as it was.
    std::copy(std::begin(point), std::end(point), launchPoint);
    launcherSpeed = speed;
    train = tr;
    elevation = el;
    aimTrain = aimT;
    aimElevation = aimE;
    earliestReady = ready;
    chosenStore = chosen;
    std::memcpy(rangingBlock, ranging, sizeof ranging);
    rangingTargetId = rangingId;
    lastPassTime = lastPass;
    nextLaunchTime = nextLaunch;
    losBlockedAt = losBlocked;
    // Replaces the flags the constructor derived from the launcher record, including kEmpty.
    mountFlags = flags;
    guidedLimit = limit;
    guidedInFlight = inFlight;
    sentTrain = sentT;
    sentElevation = sentE;
    entries = std::move(restored);
    SimWorld& world = platform.engine.World();
    for (size_t i = 0; i < saved.size(); ++i) {
        WeaponStore& s = *stores[i];
        const SavedStore& v = saved[i];
        // Unlinks a target the store may already have. It has to come before the saved state is
        // written, because it turns assigned into loaded.
        s.Release();
        s.weaponEntity = v.weapon;
        s.readyTime = v.ready;
        s.assignmentExpiry = v.expiry;
        s.assignMode = v.mode;
        s.assignValue = v.value;
        s.state = v.state;
        Track* target = nullptr;
        // The lookups take a 16-bit id, so the range is checked before narrowing; 65537 would
        // otherwise become 1.
        if (v.platformId >= 0 && v.platformId <= 0xFFFF) {
            const uint16_t id = static_cast<uint16_t>(v.platformId);
            // The saved side's tracks are searched first; an unusable side or no match there falls
            // back to the platform's own target entries.
            if (v.side >= 0 && v.side < 8)
                target = world.sideTracks[v.side].FindOf(id);
            if (!target)
                target = platform.FindTargetEntry(id);
        }
        // Linked by hand because AssignTarget would replace the saved expiry with 11 s from now.
        // The link is needed for the store to hear of the track's destruction.
        if (target) {
            s.target = target;
            s.Link(target);
        }
    }
    return true;
}
