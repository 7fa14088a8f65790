// Contact tracks: detection samples, merge, solution, symbol, label and the contact's save section.
#include "Velmora/simclient/ContactTrack.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EntitySave.h"
#include "Velmora/simclient/SaveFields.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Keeps one contact's detections, solution, classification and map look, and writes and reads them
// for save files. A detection enters through AddDetection and is either averaged into a sample of
// its mount's slot or put in front as a new one; merging moves samples and identities from one
// track to another. The solution is a position with course and speed that is run forward to the
// time asked for, and a classification feeds the symbol and the 3D marker. The game is reached
// through the manager's world, whose missing callbacks lead to plain defaults. Save and load must
// go through the same fields in the same order.
constexpr double kPassiveWindow = 120.0;
// Four hours in seconds; AddDetection drops the sample at the back of a slot once it is this old.
constexpr double kSampleLifetime = 14400.0;
constexpr int32_t kMaxIdentities = 256;
constexpr int32_t kMaxSamplesPerSlot = 100000;

// std::fmod(v, m) for m > 0, to the bit: below 2m the remainder is v itself or v - m, and that
// subtraction is exact. Every detection folded into a sample takes two of them.
double TurnRemainder(double v, double m)
{
    if (v >= 0 && v < m)
        return v;
    if (v >= m && v < 2 * m)
        return v - m;
    // Negative values and those from 2m up end here, and the result keeps the sign of v. Callers
    // that want 0 to 360 therefore add a full turn first.
    return std::fmod(v, m);
}

// A track without a manager gets one shared empty world, so callers need to test only the single
// callback and never the world itself.
const ContactWorld& WorldOf(const ContactManager* m)
{
    static const ContactWorld kNone;
    return m ? m->World() : kNone;
}

// The sample goes into a slot that already holds samples: in front when it is at least as new as
// the first, else in front when some later sample is not newer than it, else at the back.
void PlaceMergedSample(std::list<ContactSample>& slot, ContactSample&& s)
{
    if (slot.empty()) {
        slot.push_back(std::move(s));
        return;
    }
    if (s.time >= slot.front().time) {
        slot.push_front(std::move(s));
        return;
    }
    // The search starts at the second sample because the first is already known to be newer.
    for (auto it = std::next(slot.begin()); it != slot.end(); ++it) {
        if (!(it->time > s.time)) {
            slot.push_front(std::move(s));
            return;
        }
    }
    slot.push_back(std::move(s));
}

// LoadSample reads these fields in the same order, so a change here needs the same change there.
// By the widths the writers name, a sample takes 24 bytes up to the count, 80 for ten doubles and
// 8 for the last flag with its padding, 112 in all.
void SaveSample(SaveOut& o, const ContactSample& s)
{
    o.F64(s.time);
    o.F64(s.windowStart);
    o.U8(s.signal);
    o.U8(s.mount);
    o.U8(s.number);
    o.Zeros(1);
    o.I32(s.count);
    o.F64(s.pointX);
    o.F64(s.pointY);
    o.F64(s.value3);
    o.F64(s.sensorX);
    o.F64(s.sensorY);
    o.F64(s.sensorZ);
    o.F64(s.bearing);
    o.F64(s.range);
    o.F64(s.value1);
    o.F64(s.value2);
    o.U8(s.passive);
    o.Zeros(7);
}

bool LoadSample(SaveIn& in, ContactSample& s)
{
    s.time = in.Finite();
    s.windowStart = in.Finite();
    s.signal = in.U8();
    s.mount = in.U8();
    s.number = in.U8();
    in.Skip(1);
    s.count = in.I32();
    s.pointX = in.Finite();
    s.pointY = in.Finite();
    s.value3 = in.Finite();
    s.sensorX = in.Finite();
    s.sensorY = in.Finite();
    s.sensorZ = in.Finite();
    s.bearing = in.Finite();
    s.range = in.Finite();
    s.value1 = in.Finite();
    s.value2 = in.Finite();
    s.passive = in.U8();
    in.Skip(7);
    // The count divides an average: a negative one would turn it over.
    if (s.count < 0 || s.mount >= ContactTrackBase::kSlots)
        in.ok = false;
    // The caller adds the sample to its slot only when this is true, so a rejected one never gets
    // in.
    return in.ok;
}

// Database records travel by record number; the object comes back through the entity record.
void SaveRecords(SaveOut& o, const EntityRecord* entity, const ObjectRecord* object)
{
    o.U16(entity ? 1 : 0);
    if (entity)
        o.I16(entity->recordNumber);
    o.U16(object ? 1 : 0);
}

bool LoadRecords(SaveIn& in, const ContactWorld& w, const EntityRecord*& entity, const ObjectRecord*& object)
{
    entity = nullptr;
    object = nullptr;
    if (in.Flag()) {
        // The number is taken from the stream even when no callback can resolve it, so the fields
        // after it stay aligned.
        const int16_t number = in.I16();
        entity = w.entityRecord ? w.entityRecord(number) : nullptr;
    }
    // Read before the entity is looked at, because the flag is in the stream whether or not the
    // record was found. An object without a resolved entity stays null.
    const bool hasObject = in.Flag();
    if (hasObject && entity && w.objectOf)
        object = w.objectOf(entity);
    return in.ok;
}

void SaveIdentity(SaveOut& o, const IdentityBlock& b)
{
    o.I32(b.entityId);
    o.I32(b.hostId);
    SaveRecords(o, b.entity, b.object);
    o.I32(b.side);
    o.I32(b.state);
}

bool LoadIdentity(SaveIn& in, const ContactWorld& w, IdentityBlock& b)
{
    b.entityId = in.I32();
    b.hostId = in.I32();
    // The result can be ignored here, since a failure stays in in.ok and is returned at the end.
    LoadRecords(in, w, b.entity, b.object);
    b.side = in.I32();
    b.state = in.I32();
    return in.ok;
}

} // namespace

// Lays the line out at fixed offsets: the origin at 0, the slot at 16, and six doubles from 24 to
// 71. UnpackBearingLine relies on the same offsets. Copying with memcpy avoids any alignment
// demand on the byte buffer.
void PackBearingLine(const BearingLine& l, uint8_t out[TacticalObject::kExtraRecordSize])
{
    // Clears the bytes no field covers, so equal lines give equal records.
    std::memset(out, 0, TacticalObject::kExtraRecordSize);
    const double head[2] = {l.originX, l.originY};
    const double tail[6] = {l.bearing, l.length, l.course, l.speed, l.endX, l.endY};
    std::memcpy(out, head, sizeof head);
    std::memcpy(out + 16, &l.slot, sizeof l.slot);
    std::memcpy(out + 24, tail, sizeof tail);
}

BearingLine UnpackBearingLine(const uint8_t in[TacticalObject::kExtraRecordSize])
{
    BearingLine l;
    double head[2], tail[6];
    std::memcpy(head, in, sizeof head);
    std::memcpy(&l.slot, in + 16, sizeof l.slot);
    std::memcpy(tail, in + 24, sizeof tail);
    l.originX = head[0];
    l.originY = head[1];
    l.bearing = tail[0];
    l.length = tail[1];
    l.course = tail[2];
    l.speed = tail[3];
    l.endX = tail[4];
    l.endY = tail[5];
    return l;
}

void ContactTrackBase::Merge(ContactTrackBase& other)
{
    // On the first merge the track enters its own key as the first identity, so the list then
    // stands for every member and index 0 is the track itself.
    if (identities.empty())
        identities.push_back({letter, number, entityId, identity});
    // A track that was merged before already lists itself, so its members move over as they are
    // and its own key is not added again. The splice leaves its list empty.
    if (!other.identities.empty())
        identities.splice(identities.end(), other.identities);
    else
        identities.push_back({other.letter, other.number, other.entityId, other.identity});
    // The loop stops before the link slot, so samples there stay with the other track; its other
    // slots end up empty.
    for (int slot = 0; slot < kLinkSlot; ++slot) {
        auto& from = other.slots[static_cast<size_t>(slot)];
        auto& to = slots[static_cast<size_t>(slot)];
        while (!from.empty()) {
            ContactSample s = std::move(from.front());
            from.pop_front();
            PlaceMergedSample(to, std::move(s));
        }
    }
}

void ContactTrackBase::SetSolution(double t, double x, double y, double z, double bearing, double range, double c,
                                   double s)
{
    solutionTime = t;
    solutionX = x;
    solutionY = y;
    solutionZ = z;
    solutionBearing = bearing;
    solutionRange = range;
    course = c;
    speed = s;
    // From here on, new samples in AddDetection no longer raise replay events.
    hasSolution = 1;
}

// Counts the index down while walking the list; a negative index or one past the end gives 0.
int32_t ContactTrackBase::MergedEntityId(int32_t index) const
{
    for (const ContactIdentity& member : identities)
        if (index-- == 0)
            return member.entityId;
    return 0;
}

ContactSolutionRecord ContactTrackBase::Solution() const
{
    return {solutionTime, solutionX, solutionY, solutionBearing, solutionRange, course, speed};
}

// Takes the figures only. The record's time is not used, and solutionTime, solutionZ and
// hasSolution stay as they were.
void ContactTrackBase::SetSolutionValues(const ContactSolutionRecord& s)
{
    solutionX = s.x;
    solutionY = s.y;
    solutionBearing = s.bearing;
    solutionRange = s.range;
    course = s.course;
    speed = s.speed;
}

// Returns how many samples the list holds, even when fewer fit. A caller can pass a null out to
// learn the size first and then call again with room for all.
int32_t ContactTrackBase::Detections(int32_t list, ContactDetection* out, int32_t capacity) const
{
    if (list < 0 || list >= kLinkSlot)
        return 0;
    const auto& samples = slots[static_cast<size_t>(list)];
    int32_t n = 0;
    for (const ContactSample& s : samples) {
        if (out && n < capacity)
            out[n] = {s.time, s.windowStart, s.sensorX, s.sensorY, s.bearing, s.range, s.value1, s.passive};
        ++n;
    }
    return n;
}

// Compares only the front sample of each slot, leaving out the link slot. On equal times the lower
// slot wins, and slotOut is left untouched when there is no sample.
const ContactSample* ContactTrackBase::NewestSample(int* slotOut) const
{
    const ContactSample* best = nullptr;
    int bestSlot = -1;
    for (int slot = 0; slot < kLinkSlot; ++slot) {
        const auto& list = slots[static_cast<size_t>(slot)];
        if (list.empty())
            continue;
        if (!best || list.front().time > best->time) {
            best = &list.front();
            bestSlot = slot;
        }
    }
    if (slotOut && best)
        *slotOut = bestSlot;
    return best;
}

// The markers split the section into parts, and LoadBase checks for one at each of the same
// places. Fields and markers must be added on both sides together.
void ContactTrackBase::SaveBase(SaveOut& o) const
{
    o.U8(letter);
    o.U8(number);
    o.I32(entityId);
    o.Marker();
    SaveIdentity(o, identity);
    o.Marker();
    o.I32(static_cast<int32_t>(identities.size()));
    for (const ContactIdentity& id : identities) {
        o.U8(id.letter);
        o.U8(id.number);
        o.I32(id.entityId);
        SaveIdentity(o, id.identity);
    }
    o.Marker();
    o.I32(alliance);
    o.I32(platformType);
    // The 0.0 in third place only holds its position; LoadBase reads that value and drops it.
    for (double d : {solutionTime, firstDetection, 0.0, solutionBearing, solutionRange, course, speed, solutionX,
                     solutionY, solutionZ})
        o.F64(d);
    // Four zero fields that keep the layout; LoadBase reads past them with the same four widths.
    o.U8(0);
    o.I32(0);
    o.F64(0);
    o.I32(0);
    o.U8(hasSolution);
    o.I32(classificationSource);
    o.Marker();
    for (const auto& slot : slots) {
        o.I32(static_cast<int32_t>(slot.size()));
        for (const ContactSample& s : slot)
            SaveSample(o, s);
        o.Marker();
    }
    o.Bytes(slotLetters.data(), slotLetters.size());
    for (int32_t k : slotKinds)
        o.I32(k);
    o.Marker();
}

// Fields are overwritten as they are read, so after a false return the track is partly filled and
// must not be used.
bool ContactTrackBase::LoadBase(SaveIn& in, const ContactWorld& w)
{
    letter = in.U8();
    number = in.U8();
    entityId = in.I32();
    // Numbers index tables of 100 entries, so 100 and above would reach past their end.
    if (number >= 100 || !in.Marker())
        return in.ok = false;
    LoadIdentity(in, w, identity);
    if (!in.Marker())
        return false;
    const int32_t n = in.Count(kMaxIdentities);
    identities.clear();
    for (int32_t i = 0; i < n && in.ok; ++i) {
        ContactIdentity id;
        id.letter = in.U8();
        id.number = in.U8();
        id.entityId = in.I32();
        LoadIdentity(in, w, id.identity);
        if (id.number >= 100)
            in.ok = false;
        identities.push_back(id);
    }
    if (!in.Marker())
        return false;
    alliance = in.I32();
    platformType = in.I32();
    solutionTime = in.Finite();
    firstDetection = in.Finite();
    in.Finite();
    solutionBearing = in.Finite();
    solutionRange = in.Finite();
    course = in.Finite();
    speed = in.Finite();
    solutionX = in.Finite();
    solutionY = in.Finite();
    solutionZ = in.Finite();
    in.U8();
    in.I32();
    in.Finite();
    in.I32();
    // Brings any nonzero byte down to 1.
    hasSolution = in.U8() ? 1 : 0;
    classificationSource = in.I32();
    // The same alliance range as SetAlliance keeps and the same type range as SetObjectType
    // accepts, so loaded values cannot widen what the rest of the class expects.
    if (alliance < 0 || alliance > 4 || platformType < 0 || platformType > 15 || !in.Marker())
        return in.ok = false;
    for (auto& slot : slots) {
        slot.clear();
        const int32_t count = in.Count(kMaxSamplesPerSlot);
        // One at a time: a count larger than the stream fails at its end, not at an allocation.
        for (int32_t i = 0; i < count && in.ok; ++i) {
            ContactSample s;
            if (LoadSample(in, s))
                slot.push_back(s);
        }
        if (!in.Marker())
            return false;
    }
    in.Bytes(slotLetters.data(), slotLetters.size());
    for (int32_t& k : slotKinds)
        k = in.I32();
    return in.Marker();
}

MarkerLook FirstMarkerLook()
{
    MarkerLook look;
    look.models = {"sphere.j3d", "sphere.j3d", "sphere.j3d"};
    return look;
}

// Covers types 0 to 3 with one model at all three places. Any other type keeps the look's initial
// models and size. The second size is twice the first, so type 2 gets 64 and 128.
MarkerLook DefaultMarkerLook(int32_t platformType)
{
    struct Default {
        const char* model;
        double size;
    };
    static const Default kDefaults[4] = {{"sphere.j3d", 25}, {"sub_L.j3d", 80}, {"ship_L.j3d", 64}, {"3dplane.j3d", 9}};
    MarkerLook look;
    if (platformType >= 0 && platformType < 4) {
        const Default& d = kDefaults[platformType];
        look.models = {d.model, d.model, d.model};
        look.size = d.size;
    }
    look.secondSize = 2 * look.size;
    return look;
}

// Picks the three models from the record's names, falling back towards later names when one is
// empty. With names a, b and an empty third, the look gets an empty first model, then b, then a.
MarkerLook ClassifiedMarkerLook(const std::array<std::string, 3>& record, double length, int32_t platformType, bool underWater)
{
    static const int32_t kGroups[14] = {0, 32, 16, 4, 4, 8, 8, 32, 32, 4, 4, 4, 16, 0};
    MarkerLook look;
    // Returns the first name that is not empty from the given place on, or an empty string when
    // none is left.
    auto first = [&](size_t from) {
        for (size_t i = from; i < record.size(); ++i)
            if (!record[i].empty())
                return record[i];
        return std::string();
    };
    look.models = {record[2], first(1), first(0)};
    // Half the object's length, so 110 gives 55; a length that is zero, negative or not finite
    // gives 0.
    look.size = std::isfinite(length) && length > 0 ? length / 2 : 0;
    look.secondSize = look.size;
    look.group = platformType >= 0 && platformType < 14 ? kGroups[platformType] : 0;
    if (underWater) {
        look.offsets[0] = 30;
        look.offsets[1] = 10;
    }
    return look;
}

ContactTrack::ContactTrack(ContactManager* owner, bool loading) : manager(owner)
{
    m_mapKind = kContact;
    markerLook = FirstMarkerLook();
    const ContactWorld& w = WorldOf(manager);
    // A track being loaded skips the sensor query, because LoadBase fills the slot letters and
    // kinds from the stream.
    if (loading || !w.sensor)
        return;
    const double t = w.gameTime ? w.gameTime() : 0.0;
    for (int slot = 0; slot < kSlots; ++slot) {
        ContactSensorInfo info;
        // Observer 0 is the own ship. A slot without a sensor keeps its initial letter and kind.
        if (w.sensor(slot, 0, t, info)) {
            slotLetters[static_cast<size_t>(slot)] = info.letter;
            slotKinds[static_cast<size_t>(slot)] = info.kind;
        }
    }
}

ContactTrack::~ContactTrack()
{
    // A world that went took its markers with it.
    const ContactWorld& w = WorldOf(manager);
    // The kept pointer is compared with the present world before it is used, so a world that has
    // been replaced is never touched.
    if (m_marker && w.scene && w.scene() == m_markerWorld)
        m_markerWorld->RemoveObject(m_marker);
}

// Makes the marker when a world exists and none stands in it, and otherwise only passes on a
// changed look. It can be called every frame, since an unchanged look costs one comparison.
void ContactTrack::KeepMarker()
{
    const ContactWorld& w = WorldOf(manager);
    SceneWorld* world = w.scene ? w.scene() : nullptr;
    // A marker's number belongs to the world that gave it, so with a new world or none it is
    // forgotten, not removed.
    if (world != m_markerWorld) {
        m_marker = 0;
        m_markerWorld = world;
    }
    // Filled before AddMarker receives its address, so the marker starts with the present alliance
    // and confidence.
    markerState = {alliance, confidence};
    if (world && !m_marker) {
        m_marker = world->AddMarker(markerLook, markerBlock, &markerState);
        m_shownLook = markerLook;
    } else if (world && !(m_shownLook == markerLook)) {
        world->SetMarkerLook(m_marker, markerLook);
        m_shownLook = markerLook;
    }
    sceneObject = m_marker;
}

void ContactTrack::SetSolution(double t, double x, double y, double z, double bearing, double range, double c, double s)
{
    const ContactWorld& w = WorldOf(manager);
    // The event is sent once with the old solution and once with the new, so the base call has to
    // stay between the two.
    if (w.replay)
        w.replay(5, *this);
    ContactTrackBase::SetSolution(t, x, y, z, bearing, range, c, s);
    if (w.replay)
        w.replay(5, *this);
}

// Files a detection under its mount. Sensor kinds 1 and 7 average detections with the same number
// into one sample while its 120 second window is open; other kinds get a new sample each time. A
// mount out of range, or one the world reports no sensor for, is ignored before anything changes.
void ContactTrack::AddDetection(double t, int32_t mount, uint8_t n, uint8_t signal, double sensorX, double sensorY,
                                double sensorZ, double bearing, double range, double value1, double value2,
                                double value3, int32_t observer)
{
    const ContactWorld& w = WorldOf(manager);
    ContactSensorInfo sensor;
    if (mount < 0 || mount >= kSlots || (w.sensor && !w.sensor(mount, observer, t, sensor)))
        return;
    // The value -1 stands for no detection yet, so later ones leave the first time alone.
    if (firstDetection == -1)
        firstDetection = t;
    auto& slot = slots[static_cast<size_t>(mount)];
    WindowBound& bound = m_windowBounds[static_cast<size_t>(mount)];
    // Merge moves samples between slots without telling the bound, so it is checked against the
    // slot before each use and rebuilt when it no longer matches.
    if (!bound.Fits(slot))
        bound.Rebuild(slot);
    ContactSample* into = nullptr;
    // No sample can have a window open at t when even the newest start is a window behind.
    if ((sensor.kind == 1 || sensor.kind == 7) && t - bound.newest < kPassiveWindow) {
        for (ContactSample& s : slot) {
            if (s.number == n && t - s.windowStart < kPassiveWindow) {
                into = &s;
                break;
            }
        }
    }
    if (!into) {
        if (!hasSolution && w.replay)
            w.replay(5, *this);
        ContactSample s;
        s.time = t;
        s.windowStart = t;
        if (sensor.kind == 7) {
            // Kind 7 windows start at multiples of 120 seconds: a detection at 250 opens the
            // window at 240, which closes at 360. Kind 1 windows start at the detection itself.
            s.windowStart = t - std::fmod(t, kPassiveWindow);
            s.passive = 1;
        }
        s.mount = static_cast<uint8_t>(mount);
        s.number = n;
        s.signal = signal;
        s.sensorX = sensorX;
        s.sensorY = sensorY;
        s.sensorZ = sensorZ;
        s.bearing = bearing;
        s.range = range;
        s.value1 = value1;
        s.value2 = value2;
        s.value3 = value3;
        ProjectPoint(sensorX, sensorY, bearing, range, s.pointX, s.pointY);
        // New samples go in front, so the search above meets the latest window first and the back
        // holds the candidate for removal.
        slot.push_front(s);
        // Keeping the bound in step with the insertion saves the next detection a walk through the
        // whole slot.
        bound.size = slot.size();
        bound.front = &slot.front();
        if (s.windowStart > bound.newest)
            bound.newest = s.windowStart;
        if (!hasSolution && w.replay)
            w.replay(5, *this);
    } else {
        ContactSample& s = *into;
        // The count is one less than the detections already in, and each weighs the same.
        const double k = s.count + 1.0;
        // Running average with equal weights. With count 0, an old 10 and a new 20 give 15; a
        // third value of 30 then has k = 2 and gives (30 + 2 * 15) / 3 = 20.
        auto avg = [k](double next, double old) { return (next + k * old) / (k + 1); };
        s.count += 1;
        // Only the time moves on. The window start stays, so a steady stream of detections still
        // opens a new sample once the window is over.
        s.time = t;
        s.sensorX = avg(sensorX, s.sensorX);
        s.sensorY = avg(sensorY, s.sensorY);
        s.sensorZ = avg(sensorZ, s.sensorZ);
        s.value2 = avg(value2, s.value2);
        s.value3 = avg(value3, s.value3);
        // Across north: 350 and 10 meet at 0, not at 180.
        double b = bearing;
        if (s.bearing < 90 && b > 270)
            b -= 360;
        else if (s.bearing > 270 && b < 90)
            b += 360;
        // Adding a turn lifts a negative average back into range: an old 5 and a new 350 become 5
        // and -10, average -2.5, and end as 357.5.
        s.bearing = TurnRemainder(avg(b, s.bearing) + 360.0, 360.0);
        s.value1 = TurnRemainder(avg(value1, s.value1) + 360.0, 360.0);
        // A detection without a range still improves the bearing but leaves the sample's range and
        // point as they are.
        if (range > 0) {
            double px = 0, py = 0;
            // The point is projected from this detection's own position and bearing, not from the
            // averages, and is averaged afterwards.
            ProjectPoint(sensorX, sensorY, bearing, range, px, py);
            // The first real range is taken whole, because averaging it with a placeholder that is
            // not positive would pull it short.
            if (s.range > 0) {
                s.range = avg(range, s.range);
                s.pointX = avg(px, s.pointX);
                s.pointY = avg(py, s.pointY);
            } else {
                s.range = range;
                s.pointX = px;
                s.pointY = py;
            }
        }
        // The fraction is cut off, so 5 and 6 average to 5.
        s.signal = static_cast<uint8_t>(std::trunc(avg(signal, s.signal)));
    }
    // At most one sample goes per detection. The one just added has age 0, so it can never be the
    // one removed.
    if (!slot.empty() && t - slot.back().time >= kSampleLifetime) {
        // Asked before the removal, since taking a sample out changes the size the bound is
        // checked against. A bound that did not fit is left for the next call to rebuild.
        const bool fits = bound.Fits(slot);
        slot.pop_back();
        // The bound stays above what is left.
        if (fits) {
            bound.size = slot.size();
            bound.front = slot.empty() ? nullptr : &slot.front();
        }
    }
}

void ContactTrack::WindowBound::Rebuild(const std::list<ContactSample>& slot)
{
    size = slot.size();
    front = slot.empty() ? nullptr : &slot.front();
    // For an empty slot this start makes the age in AddDetection infinite, so no search is tried.
    newest = -HUGE_VAL;
    for (const ContactSample& s : slot)
        if (s.windowStart > newest)
            newest = s.windowStart;
}

// With a manager the change goes through it, so the number tables and the lookup by key follow.
// The manager may refuse a number another track holds, and the old key then stays; callers who
// need to know must look at the letter and number afterwards.
void ContactTrack::Rekey(uint8_t newLetter, uint8_t newNumber)
{
    if (manager) {
        manager->RenumberTrack(*this, newLetter, newNumber);
        return;
    }
    ContactTrackBase::Rekey(newLetter, newNumber);
}

// Measures the age of the solution, not the time since the last detection.
double ContactTrack::TimeSinceUpdate() const
{
    const ContactWorld& w = WorldOf(manager);
    return (w.gameTime ? w.gameTime() : 0.0) - solutionTime;
}

void ContactTrack::Merge(ContactTrackBase& other)
{
    ContactTrackBase::Merge(other);
    // The manager's key table knows only a contact's own letter and number, so it must be told
    // that merged members now exist before they can be looked up.
    if (manager)
        manager->NoteIdentities();
}

// Ends the contact through its manager, so the caller should not use the track after this. The
// time is not used, and without a manager nothing happens.
void ContactTrack::Drop(double, bool keepNumber)
{
    if (manager)
        manager->DropTrack(*this, keepNumber);
}

// Frees every channel that follows this contact under its own key or under the key of a merged
// member, since a channel may still carry the key from before the merge. The key and identities
// must therefore still be in place when this is called.
void ContactTrack::ReleaseChannels()
{
    const ContactWorld& w = WorldOf(manager);
    if (!w.forEachChannel)
        return;
    auto ours = [this](uint8_t l, uint8_t n) {
        if (l == letter && n == number)
            return true;
        for (const ContactIdentity& id : identities)
            if (l == id.letter && n == id.number)
                return true;
        return false;
    };
    w.forEachChannel([&](SensorTracker& channel) {
        if (ours(channel.TrackSlot, channel.TrackNumber)) {
            channel.Held = 0;
            channel.Tracking = 0;
        }
    });
}

void ContactTrack::MarkEntity()
{
    const ContactWorld& w = WorldOf(manager);
    // The id is held negative once the platform is gone, so the sign is removed before the
    // platform is addressed.
    if (w.markEntity)
        w.markEntity(std::abs(entityId));
}

// An entity index takes precedence over a class index, and a negative index means not given. When
// no record is found the earlier classification stays, but the source and confidence still change.
void ContactTrack::ClassifyAs(int32_t entityIndex, int32_t classIndex, int32_t source)
{
    classificationSource = source;
    const ContactWorld& w = WorldOf(manager);
    const EntityRecord* record = nullptr;
    if (entityIndex > -1)
        record = w.entityAt ? w.entityAt(entityIndex) : nullptr;
    else if (classIndex > -1)
        record = w.firstOfClass ? w.firstOfClass(classIndex) : nullptr;
    if (record) {
        SetEntityType(record);
        if (const ObjectRecord* object = w.objectOf ? w.objectOf(record) : nullptr)
            SetObjectType(object);
    }
    // Source 1 gives full confidence 2, other values up to 3 give 1, and anything higher gives 0.
    confidence = source == 1 ? 2 : source <= 3 ? 1 : 0;
}

void ContactTrack::SetEntityType(const EntityRecord* record)
{
    // Setting the same record again must not leave an empty pair of replay events.
    if (record == classifiedEntity)
        return;
    const ContactWorld& w = WorldOf(manager);
    if (w.replay)
        w.replay(6, *this);
    classifiedEntity = record;
    if (w.replay)
        w.replay(6, *this);
}

void ContactTrack::SetObjectType(const ObjectRecord* record)
{
    classifiedObject = record;
    const ContactWorld& w = WorldOf(manager);
    if (record && w.objectType) {
        const int32_t type = w.objectType(record);
        // A type outside 0 to 15 is ignored and the previous one stays, as it also does when the
        // record is null.
        if (type >= 0 && type < 16)
            platformType = type;
        UpdateSymbol();
    }
    // Comes after the type has been set, because the look depends on it. A negative third value in
    // the marker block selects the under water look.
    markerLook = ClassificationLook(markerBlock[2] < 0);
}

// Without an object record the look depends on the type alone. With one, missing callbacks count
// as empty model names and length 0.
MarkerLook ContactTrack::ClassificationLook(bool underWater) const
{
    if (!classifiedObject)
        return DefaultMarkerLook(platformType);
    const ContactWorld& w = WorldOf(manager);
    const std::array<std::string, 3> models = w.objectModels ? w.objectModels(classifiedObject) : std::array<std::string, 3>{};
    return ClassifiedMarkerLook(models, w.objectLength ? w.objectLength(classifiedObject) : 0, platformType, underWater);
}

void ContactTrack::SetAlliance(int32_t a)
{
    // Anything outside 0 to 4 becomes 3, no side.
    alliance = a >= 0 && a <= 4 ? a : 3;
    UpdateSymbol();
}

// Chooses a cell of 16 by 16 from the type (row) and the alliance (column). Type 2 with alliance 1
// gives row 2 and column 0, so the position is 0, 32 with colour 1. An unknown type uses row 10.
int ContactTrack::UpdateSymbol()
{
    static const int kRows[15] = {10, 0, 2, 1, 5, 7, 7, 6, 9, 4, 4, 4, 8, 2, 2};
    const ContactWorld& w = WorldOf(manager);
    int row = platformType >= 0 && platformType < 15 ? kRows[platformType] : 10;
    if (platformType == 1 && classifiedObject && w.objectCategory && w.objectCategory(classifiedObject) == 11)
        row = 11;
    // Alliance 0 shows as 4, a friend.
    static const int kColumns[5] = {2, 0, 1, 3, 2};
    const int a = alliance >= 0 && alliance <= 4 ? alliance : 3;
    const int column = kColumns[a];
    const int colour = a == 0 || a == 4 ? 2 : a == 1 ? 1 : a == 2 ? 3 : 0;
    if (w.replay)
        w.replay(6, *this);
    // While a saved position is held, the new one goes into the saved pair and SetSymbol is not
    // called, so the symbol on show keeps its place.
    if (m_savedColumn != -1 && m_savedRow != -1) {
        m_savedColumn = column * 16;
        m_savedRow = row * 16;
        m_colour = colour;
    } else {
        SetSymbol(column * 16, row * 16, colour);
    }
    if (w.replay)
        w.replay(6, *this);
    return 0;
}

const char* ContactTrack::GetPlatformName()
{
    const ContactWorld& w = WorldOf(manager);
    const char* name = classifiedEntity && w.className ? w.className(classifiedEntity) : nullptr;
    // A missing record, a missing callback and an empty name all give the same fallback, so
    // callers never receive null.
    return name && *name ? name : "Unknown";
}

// Brings the label up to date first, so it follows a changed key. The text lives in the track and
// changes with the next update, so callers who keep it need a copy.
const char* ContactTrack::GetLabel()
{
    UpdateLabel();
    return m_label;
}

void ContactTrack::UpdateLabel()
{
    char text[sizeof m_label];
    // Letter S and number 7 give S07; a letter of 0 shows as a question mark.
    std::snprintf(text, sizeof text, "%c%02d", letter ? letter : '?', number);
    if (std::strcmp(text, m_label) == 0)
        return;
    // A rename is recorded as a pair, the look before and after, so the replay shows the new
    // label going forwards and the old one stepping back; a first label goes in with the
    // contact's creation record.
    const ContactWorld& w = WorldOf(manager);
    // Only a changed letter counts as a rename: going from S07 to S08 sets the label without
    // replay events.
    const bool renamed = m_label[0] && m_label[0] != static_cast<char>(letter) && w.replay;
    if (renamed)
        w.replay(6, *this);
    SetLabel(text);
    if (renamed)
        w.replay(6, *this);
}

// Runs the solution along its course at constant speed. Course 0 adds to y and 90 to x; 10 knots
// for 60 seconds is about 309 metres. A time before the solution runs it backwards, which
// SolutionError needs for older samples.
void ContactTrack::SolutionAt(double t, double& x, double& y) const
{
    const double run = speed * kKnotsToMetresPerSecond * (t - solutionTime);
    x = solutionX + std::sin(course * kNavDegToRad) * run;
    y = solutionY + std::cos(course * kNavDegToRad) * run;
}

double ContactTrack::GetX()
{
    const ContactWorld& w = WorldOf(manager);
    double x = 0, y = 0;
    // Without a clock the run is zero and the solution's own position comes back.
    SolutionAt(w.gameTime ? w.gameTime() : solutionTime, x, y);
    return x;
}

double ContactTrack::GetY()
{
    const ContactWorld& w = WorldOf(manager);
    double x = 0, y = 0;
    SolutionAt(w.gameTime ? w.gameTime() : solutionTime, x, y);
    return y;
}

// Compares the bearing now with the one a second later, moving both the own ship and the contact,
// and scales the difference by 60 to degrees per minute. Without an own position it gives 0.
double ContactTrack::BearingRate()
{
    const ContactWorld& w = WorldOf(manager);
    const double t = w.gameTime ? w.gameTime() : solutionTime;
    double ownX = 0, ownY = 0, ownX1 = 0, ownY1 = 0;
    if (!w.ownPosition || !w.ownPosition(t, ownX, ownY) || !w.ownPosition(t + 1, ownX1, ownY1))
        return 0;
    double x = 0, y = 0, x1 = 0, y1 = 0;
    SolutionAt(t, x, y);
    SolutionAt(t + 1, x1, y1);
    return AngleDiff(BearingTo(x - ownX, y - ownY), BearingTo(x1 - ownX1, y1 - ownY1)) * 60.0;
}

// Averages how far each sample's bearing lies from the solution at the sample's own time, over
// every slot. The offsets keep their sign, so +4 and -4 cancel. The size of the mean is given as a
// share of 180 degrees: 20 degrees becomes 11.
int32_t ContactTrack::SolutionError()
{
    double mean = 0;
    int64_t n = 0;
    for (const auto& slot : slots)
        for (const ContactSample& s : slot) {
            double x = 0, y = 0;
            SolutionAt(s.time, x, y);
            const double off = AngleDiff(s.bearing, BearingTo(x - s.sensorX, y - s.sensorY));
            ++n;
            // Updates the mean in place; n is raised first, so the divisor is at least 1.
            mean += (off - mean) / static_cast<double>(n);
        }
    return static_cast<int32_t>(std::fabs(mean) * (100.0 / 180.0));
}

void ContactTrack::DescribeSensors(std::string& out)
{
    out.clear();
    const ContactWorld& w = WorldOf(manager);
    const double t = w.gameTime ? w.gameTime() : 0.0;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (slots[static_cast<size_t>(slot)].empty())
            continue;
        ContactSensorInfo info;
        // A slot with samples but no sensor of the own ship is listed as Link, while a sensor with
        // an empty name is left out.
        const std::string_view name = w.sensor && w.sensor(slot, 0, t, info) ? info.name : "Link";
        if (name.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += name;
    }
}

// Uses the contact's position run forward to the present, not the place of its last fix. Without
// an own position the answer is 0, which callers cannot tell from due north.
double ContactTrack::GetBearingFromOwnShip()
{
    const ContactWorld& w = WorldOf(manager);
    double x = 0, y = 0;
    if (!w.ownPosition || !w.ownPosition(w.gameTime ? w.gameTime() : 0.0, x, y))
        return 0;
    return BearingTo(GetX() - x, GetY() - y);
}

double ContactTrack::GetRangeFromOwnShip()
{
    const ContactWorld& w = WorldOf(manager);
    double x = 0, y = 0;
    if (!w.ownPosition || !w.ownPosition(w.gameTime ? w.gameTime() : 0.0, x, y))
        return 0;
    return Range2D(GetX() - x, GetY() - y);
}

uint16_t ContactTrack::GetPlatformFlags() { return classifiedObject ? classifiedObject->objectFlags : 0; }

// The window bounds and the marker are not written, because they can be rebuilt from what is. Load
// reads the parts back in this order.
bool ContactTrack::Save(SaveOut& o)
{
    SaveBase(o);
    SaveTacticalPart(o, *this);
    o.Marker();
    o.I32(confidence);
    SaveRecords(o, classifiedEntity, classifiedObject);
    o.I16(stationFlags);
    o.F64(plottedRange);
    o.F64(plottedBearing);
    o.Marker();
    return o.ok;
}

bool ContactTrack::Load(SaveIn& in)
{
    // A loaded slot may reuse the nodes of the one it replaces: walk each again.
    m_windowBounds = {};
    // No list has this size, so the first detection on each mount rebuilds its bound.
    for (WindowBound& b : m_windowBounds)
        b.size = static_cast<size_t>(-1);
    if (!LoadBase(in, WorldOf(manager)) || !LoadTacticalPart(in, *this) || !in.Marker())
        return in.ok = false;
    confidence = in.I32();
    LoadRecords(in, WorldOf(manager), classifiedEntity, classifiedObject);
    stationFlags = in.I16();
    plottedRange = in.Finite();
    plottedBearing = in.Finite();
    // The confidence must be one ClassifyAs can give, and the map kind is checked again after the
    // tactical part was read, so a section that leaves another kind is refused.
    if (confidence < 0 || confidence > 2 || m_mapKind != kContact)
        in.ok = false;
    if (!in.Marker())
        return false;
    // The marker of the classification (it is made in the world when the contacts next move).
    markerLook = ClassificationLook(false);
    return true;
}
