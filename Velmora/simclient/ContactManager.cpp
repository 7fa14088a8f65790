// Contact numbers per letter and the shared tracker channels.
#include "Velmora/simclient/ContactManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/ReplayContacts.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/SensorUnit.h"
#include "simshared/NavMath.h"
#include "simshared/EngineServices.h"

namespace {

// Null until CreateContactManager and again after DestroyContactManager. The mirror hooks test it
// before each use, so a late call does nothing.
std::unique_ptr<ContactManager> g_contacts;
ContactDetectionListener g_detectionListener = nullptr;
// SpeedRingSize is 16 bits wide, so 65535 is the largest ring whose size it can hold.
constexpr int32_t kMaxSpeedRing = 65535;
// A contact is a few kilobytes at least: more than this many would not fit any stream we write.
constexpr int32_t kMaxSavedContactTracks = 1 << 20;
constexpr double kCloseVisualRange = 5486.4;

} // namespace

// One listener at a time: a second call replaces the first, and null turns reporting off, since
// ReportDetection tests the pointer before calling it.
void SetContactDetectionListener(ContactDetectionListener listener) { g_detectionListener = listener; }

ContactRemovedListener g_removedListener = nullptr;
void SetContactRemovedListener(ContactRemovedListener listener) { g_removedListener = listener; }

ChannelTracker::~ChannelTracker() { delete[] SpeedRing; }

// Arms the tracker without holding anything yet: Tracking is set and Held cleared, and the next
// matching detection in Update turns the one into the other. HeldContact keeps its old value,
// which does no harm because Update reads it only while Held is set. The speed ring is left as it
// was.
void ChannelTracker::Assign(int32_t mount, double t, double bearing, double range, int32_t frequency)
{
    MountIndex = mount;
    AssignTime = t;
    TrackBearing = bearing;
    TrackRange = range;
    TrackFrequency = frequency;
    Held = 0;
    Tracking = 1;
    TrackNumber = 0;
}

// The ring can only grow. A size at or below the present one, zero and negatives included, returns
// early and keeps the samples; a larger one starts over with a zeroed ring and loses them.
void ChannelTracker::SetSize(int32_t n)
{
    if (n <= SpeedRingSize || n > kMaxSpeedRing)
        return;
    delete[] SpeedRing;
    SpeedRing = new uint16_t[static_cast<size_t>(n)]();
    SpeedRingSize = static_cast<uint16_t>(n);
    SpeedNewest = SpeedOldest = 0;
}

void ChannelTracker::PushSpeed(double, double knots)
{
    // An empty ring has nowhere to put it.
    if (SpeedRingSize == 0 || !SpeedRing)
        return;
    // The index moves first and the sample is written after, so a fresh ring of 4 fills slots 1,
    // 2, 3 and then 0. On that fourth push the newest index meets the oldest at 0, and the oldest
    // moves on to 1. SpeedNewest therefore names the last slot written, not the next free one.
    SpeedNewest = static_cast<uint16_t>((SpeedNewest + 1) % SpeedRingSize);
    if (SpeedNewest == SpeedOldest)
        SpeedOldest = static_cast<uint16_t>((SpeedOldest + 1) % SpeedRingSize);
    // Adding a half before the cast rounds to the nearest whole knot: 12.6 becomes 13.1 and is
    // stored as 13.
    SpeedRing[SpeedNewest] = static_cast<uint16_t>(static_cast<int32_t>(knots + 0.5));
}

// Works in two stages. While Tracking, a detection close enough to the assigned values makes its
// contact the held one; after that, detections of the held contact alone refresh the fields.
// Returns true just when the fields were refreshed, so a detection from another mount or of
// another contact gives false and leaves the tracked values alone.
bool ChannelTracker::Update(int32_t mount, double t, int32_t level, int32_t contactId, double bearing, double width,
                            double range, int32_t frequency, double course, double speed, int32_t signal, uint8_t classA,
                            uint8_t classB)
{
    if (mount != MountIndex)
        return false;
    if (Tracking) {
        // An assignment that found no match lapses once more than 30 has passed since AssignTime;
        // at exactly 30 it can still match. A lapsed tracker holds nothing until Assign is called
        // again.
        if (t - AssignTime > 30.0) {
            Tracking = 0;
        } else {
            const bool bearingOk = std::abs(static_cast<int64_t>(TrackBearing) - static_cast<int64_t>(bearing)) <= width + 1;
            // Range counts against a match only when both sides have one, so a bearing-only
            // detection can still be taken. With 5000 tracked the limit is 500: a range of 4600
            // passes and 4500 does not.
            const bool rangeOk = !(TrackRange > 0 && range > 0)
                                 || std::fabs(std::trunc(TrackRange - range)) < 0.1 * TrackRange;
            // Two frequencies of -1 match each other, while -1 against a real one fails because
            // the limit is then zero. Otherwise the difference must stay under a fifth: for 1000,
            // a reading of 1199 passes and 1200 does not.
            const bool frequencyOk = (TrackFrequency == -1 && frequency == -1)
                                     || std::abs(TrackFrequency - frequency) < TrackFrequency / 5;
            if (bearingOk && rangeOk && frequencyOk) {
                Held = 1;
                HeldContact = static_cast<int16_t>(contactId);
                Tracking = 0;
            }
        }
    }
    // The id is cut to 16 bits here just as it was when stored in HeldContact; comparing the full
    // value would lose contacts whose id does not fit.
    if (!Held || HeldContact != static_cast<int16_t>(contactId))
        return false;
    // The bearing is taken from each accepted detection. The fields below are guarded, so a
    // detection that lacks a value leaves the last known one standing.
    TrackBearing = bearing;
    // Follows the range in steps under a tenth and ignores larger jumps. A tracker assigned
    // without a range stays without one, because TrackRange must already be positive.
    if (range > 0 && TrackRange > 0 && std::fabs(range - TrackRange) < 0.1 * TrackRange)
        TrackRange = range;
    if (course >= 0)
        TrackCourse = course;
    if (speed >= 0)
        TrackSpeed = speed;
    TrackLevel = static_cast<uint8_t>(level);
    // Tighter than the fifth allowed when matching: the held frequency may drift from one update
    // to the next, but a leap of a tenth or more is not followed.
    if (frequency > 0 && TrackFrequency > 0 && std::abs(frequency - TrackFrequency) < TrackFrequency / 10)
        TrackFrequency = frequency;
    // Stretches the part above the level fourfold, since 4 * signal - 3 * level equals level + 4 *
    // (signal - level). Level 10 and signal 15 give 30. At or below the level the signal is kept
    // as it is, so the two cases meet without a step.
    if (signal != 0)
        TrackStrength = static_cast<uint16_t>(signal > level ? 4 * signal - 3 * level : signal);
    // Zero means the detection carries no class, so a class learned earlier is not wiped out.
    if (classA)
        ClassA = classA;
    if (classB)
        ClassB = classB;
    UpdateTime = t;
    return true;
}

// The order and width of the fields are the saved format. Load reads them in the same order and
// skips the same runs of zeros, so a change here needs its twin there.
bool ChannelTracker::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.I32(TrackerNumber);
    o.I32(MountIndex);
    o.U8(Held);
    o.U8(Tracking);
    o.Zeros(6);
    o.F64(AssignTime);
    o.F64(UpdateTime);
    o.I16(HeldContact);
    o.Zeros(6);
    o.F64(TrackBearing);
    o.F64(TrackRange);
    o.F64(TrackCourse);
    o.F64(TrackSpeed);
    o.I32(TrackFrequency);
    o.U16(TrackStrength);
    o.U8(TrackLevel);
    o.Zeros(5);
    o.U8(TrackSlot);
    o.U8(TrackNumber);
    o.U16(SpeedNewest);
    o.U16(SpeedOldest);
    o.U16(SpeedRingSize);
    o.U8(ClassA);
    o.U8(ClassB);
    // The ring size above is written even when there is no ring; this flag is what tells Load
    // whether samples follow.
    if (SpeedRing && SpeedRingSize > 0) {
        o.U16(1);
        for (uint16_t i = 0; i < SpeedRingSize; ++i)
            o.U16(SpeedRing[i]);
    } else {
        o.U16(0);
    }
    o.Marker();
    return o.ok;
}

// Fields are overwritten as they are read, so a false return leaves the tracker half filled.
// ContactManager::Load therefore reads into a new tracker and discards it on failure.
bool ChannelTracker::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    TrackerNumber = in.I32();
    MountIndex = in.I32();
    Held = in.U8();
    Tracking = in.U8();
    in.Skip(6);
    AssignTime = in.Finite();
    UpdateTime = in.Finite();
    HeldContact = in.I16();
    in.Skip(6);
    TrackBearing = in.Finite();
    TrackRange = in.Finite();
    TrackCourse = in.Finite();
    TrackSpeed = in.Finite();
    TrackFrequency = in.I32();
    TrackStrength = in.U16();
    TrackLevel = in.U8();
    in.Skip(5);
    TrackSlot = in.U8();
    TrackNumber = in.U8();
    // Held back in locals until the ring is known to exist and the indices are checked. Without a
    // ring they are dropped and the members stay zero.
    const uint16_t newest = in.U16(), oldest = in.U16(), size = in.U16();
    ClassA = in.U8();
    ClassB = in.U8();
    // The old ring goes and the size is zeroed before anything can return, so a refused load
    // leaves an empty ring, which PushSpeed ignores.
    delete[] SpeedRing;
    SpeedRing = nullptr;
    SpeedRingSize = SpeedNewest = SpeedOldest = 0;
    if (in.Flag()) {
        // Both indices must lie inside the ring: a size of 4 admits 0 to 3. A ring flagged as
        // present with size zero is refused too.
        if (size == 0 || newest >= size || oldest >= size)
            return false;
        SpeedRing = new uint16_t[size]();
        SpeedRingSize = size;
        for (uint16_t i = 0; i < size; ++i)
            SpeedRing[i] = in.U16();
        SpeedNewest = newest;
        SpeedOldest = oldest;
    }
    return in.Marker();
}

// With an empty world every callback is unset, which is why each use of m_world tests the callback
// first.
ContactManager::ContactManager() : ContactManager(ContactWorld{}) {}

ContactManager::ContactManager(ContactWorld world) : m_world(std::move(world))
{
    // The merged letter's table exists from the start because NextMergedNumber dereferences it
    // without a test. Load restores the same rule.
    m_numbers[kMergedLetter] = std::make_unique<Table>();
    m_numbers[kMergedLetter]->fill(0);
}

ContactManager::~ContactManager()
{
    // The key map holds plain pointers into the track list, so it is emptied before the tracks are
    // freed.
    m_byKey.clear();
    m_tracks.clear();
    // The channels are owned through plain pointers and must be deleted by hand; slots that were
    // not allocated are null, which delete accepts.
    for (ChannelTracker* c : m_channels)
        delete c;
}

// Not a plain getter. The first call for a letter makes its number table, and a second call adds a
// mount table, after which FindNumber tells that letter's numbers apart by mount as well. Code
// that merely wants to read a table should go to m_numbers directly.
ContactManager::Table* ContactManager::GetNumberTable(uint8_t letter)
{
    if (!m_numbers[letter]) {
        m_numbers[letter] = std::make_unique<Table>();
        m_numbers[letter]->fill(0);
    } else if (!m_mounts[letter]) {
        m_mounts[letter] = std::make_unique<Table>();
        m_mounts[letter]->fill(0);
    }
    return m_numbers[letter].get();
}

// Returns a pointer into m_channels itself, with count cut to what was granted. Channels that
// already exist are reused, so overlapping ranges share trackers. A bad start or an empty request
// gives null and a count of 0.
SensorTracker** ContactManager::AllocateChannels(int32_t first, int32_t& count)
{
    if (first < 0 || first >= kChannels || count <= 0) {
        count = 0;
        return nullptr;
    }
    if (first + count > kChannels) {
        DebugPrint("ContactManager: channels %d..%d cut at %d\n", first, first + count - 1, kChannels - 1);
        // A request for 5 channels starting at kChannels - 2 comes back with a count of 2, and the
        // caller must use that count.
        count = kChannels - first;
    }
    for (int32_t i = first; i < first + count; ++i) {
        if (!m_channels[static_cast<size_t>(i)]) {
            m_channels[static_cast<size_t>(i)] = new ChannelTracker;
            m_channels[static_cast<size_t>(i)]->TrackerNumber = i;
        }
    }
    return reinterpret_cast<SensorTracker**>(&m_channels[static_cast<size_t>(first)]);
}

// Finds the next free number after the last one given, wrapping past the end and stepping over 0,
// which means no number. After 5, with 6 and 7 taken, it gives 8. If the whole table is taken the
// search comes round to 5 and returns it although it is in use.
uint8_t ContactManager::Step(uint8_t letter, const Table& numbers)
{
    const uint8_t start = m_next[letter];
    uint8_t next = start;
    do {
        next = static_cast<uint8_t>((next + 1) % kNumbers);
        if (next == 0)
            next = 1;
    } while (next != start && numbers[next] != 0);
    return next;
}

// Marks the number as taken by the entity and remembers it as the last one given. No track exists
// yet: the caller makes one under this number, or the number stays reserved without a contact.
uint8_t ContactManager::AssignNumber(uint8_t letter, int32_t mount, int32_t entityId)
{
    Table* numbers = m_numbers[letter].get();
    if (!numbers)
        numbers = GetNumberTable(letter);
    const uint8_t n = Step(letter, *numbers);
    m_next[letter] = n;
    (*numbers)[n] = entityId;
    // The mount is recorded only for letters that have a mount table; FindNumber ignores the mount
    // for the others.
    if (Table* mounts = m_mounts[letter].get())
        (*mounts)[n] = mount;
    return n;
}

uint8_t ContactManager::FindNumber(uint8_t letter, int32_t mount, int32_t entityId)
{
    const Table* numbers = m_numbers[letter].get();
    if (!numbers)
        return 0;
    const Table* mounts = m_mounts[letter].get();
    uint8_t found = 0;
    // Walking down and overwriting leaves the lowest matching number. When an entity holds 9 and
    // 4, the result is 4; with no match it stays 0.
    for (int n = kNumbers - 1; n >= 1; --n)
        if ((*numbers)[static_cast<size_t>(n)] == entityId && (!mounts || (*mounts)[static_cast<size_t>(n)] == mount))
            found = static_cast<uint8_t>(n);
    return found;
}

// Just a look ahead: neither m_next nor the table changes, so a second call gives the same number
// until that one is marked as taken.
uint8_t ContactManager::NextMergedNumber() { return Step(kMergedLetter, *m_numbers[kMergedLetter]); }

void ContactManager::RenumberTrack(ContactTrack& track, uint8_t letter, uint8_t number)
{
    if (number >= kNumbers || (letter == track.letter && number == track.number))
        return;
    // Another track's designation is not taken over: both would answer to one key.
    if (auto held = m_byKey.find(static_cast<uint16_t>(letter << 8 | number)); held != m_byKey.end() && held->second != &track)
        return;
    // The old number is freed for Step to hand out again before the new one is marked.
    if (Table* old = m_numbers[track.letter].get(); old && track.number < kNumbers)
        (*old)[track.number] = 0;
    // Keys are matched by track and not by designation, so no entry for this track survives under
    // an older key.
    for (auto it = m_byKey.begin(); it != m_byKey.end();)
        it = it->second == &track ? m_byKey.erase(it) : std::next(it);
    // GetNumberTable is called only when the letter has no table, since a call on an existing one
    // would add a mount table.
    Table* numbers = m_numbers[letter] ? m_numbers[letter].get() : GetNumberTable(letter);
    // A taken number holds the platform's id; a track of no known platform still takes it.
    (*numbers)[number] = track.entityId != 0 ? track.entityId : -1;
    // Later numbers of this letter are counted on from here: after a renumbering to 20, Step tries
    // 21 first.
    m_next[letter] = number;
    track.letter = letter;
    track.number = number;
    m_byKey[static_cast<uint16_t>(letter << 8 | number)] = &track;
    track.UpdateLabel();
}

ContactTrack* ContactManager::MakeTrack(uint8_t letter, uint8_t number, int32_t entityId, double t)
{
    auto* track = new ContactTrack(this);
    track->letter = letter;
    track->number = number;
    track->entityId = entityId;
    // Without an entity callback, or for an unknown entity, the track is still made, with no
    // identity.
    ContactEntityInfo info;
    if (m_world.entity && m_world.entity(entityId, t, info)) {
        track->identity = info.identity;
        // Heard again while sinking, on a sensor that had no contact of her yet.
        if (info.gone && entityId > 0)
            track->entityId = -entityId;
    }
    // Comes last because AddTrack builds the key and label from the letter and number set above,
    // and passes the track to the replay. From here the track list owns it.
    AddTrack(track);
    return track;
}

// ESM names what it hears; a close look names a ship.
void ContactManager::Identify(ContactTrack& track, const ContactSensorInfo& sensor, int32_t entityId, double t,
                              double sx, double sy)
{
    if (sensor.kind != 3 && sensor.kind != 4)
        return;
    ContactEntityInfo info;
    if (!m_world.entity || !m_world.entity(entityId, t, info))
        return;
    // Kind 4 has to be closer than kCloseVisualRange to an object of type 6. Kind 3 skips this
    // test and names its contact at any distance.
    if (sensor.kind == 4 && !(info.objectType == 6 && Range2D(info.x - sx, info.y - sy) < kCloseVisualRange))
        return;
    track.SetObjectType(info.identity.object);
    track.SetEntityType(info.identity.entity);
}

// The number is both input and output: 0 asks for the entity's number to be found or assigned, and
// the one used is handed back so that the caller can pass it next time.
void ContactManager::ReportDetection(const DetectionReport& report, uint8_t& number)
{
    const double t = report.time;
    // The listener is called before the sensor is looked up, so it also hears of detections that
    // are then dropped.
    if (g_detectionListener)
        g_detectionListener(report.contactId, report.observer, report.mount);
    ContactSensorInfo sensor;
    sensor.letter = report.letter;
    if (m_world.sensor && !m_world.sensor(report.mount, report.observer, t, sensor))
        return;
    const uint8_t letter = sensor.letter ? sensor.letter : report.letter;
    if (number == 0)
        number = FindNumber(letter, report.mount, report.contactId);
    // A number can outlive its track, since DropTrack may keep it. The contact is then made anew
    // under the same number and no fresh one is assigned.
    ContactTrack* track = number != 0 ? FindTrack(letter, number) : nullptr;
    if (!track) {
        if (number == 0)
            number = AssignNumber(letter, report.mount, report.contactId);
        track = MakeTrack(letter, number, report.contactId, t);
        // The crew calls out new contacts only; later detections of the same track pass in
        // silence.
        if ((sensor.kind == 7 || sensor.kind == 2) && m_world.crewVoice)
            m_world.crewVoice(5, 0, static_cast<int32_t>(report.bearing), number);
    }
    Identify(*track, sensor, report.contactId, t, sensor.x, sensor.y);
    const double range = report.range > 0 ? report.range : 0.0;
    // The signal is stored in a byte, so it is clamped before the cast: 300 becomes 255 and would
    // otherwise wrap to 44.
    track->AddDetection(t, report.mount, number, static_cast<uint8_t>(std::clamp(report.signal, 0, 255)), sensor.x,
                        sensor.y, sensor.z, report.bearing, range, report.course, report.speed, 0.0, report.observer);
}

bool ContactManager::Localise(double t, int32_t mount, uint8_t* number, uint8_t* letter, int32_t key, double bearing,
                              double range)
{
    // The key comes from a station's tracker: no platform, or no range, is no fix.
    if (!number || !letter || key == 0 || mount < 0 || mount > 14 || !std::isfinite(t) || !std::isfinite(bearing) ||
        !std::isfinite(range) || range <= 0)
        return false;
    ContactSensorInfo sensor;
    sensor.letter = *letter;
    // ReportDetection returns nothing and drops a report whose sensor is not found, so the sensor
    // is tried here first to give the caller a true or false.
    if (m_world.sensor && !m_world.sensor(mount, 0, t, sensor))
        return false;
    DetectionReport report;
    report.time = t;
    report.mount = mount;
    report.contactId = key;
    // The first fmod can leave a negative bearing, so 360 is added and the remainder taken again:
    // -30 gives 330, and 725 gives 5.
    report.bearing = std::fmod(std::fmod(bearing, 360.0) + 360.0, 360.0);
    report.range = range;
    report.letter = sensor.letter ? sensor.letter : *letter;
    ReportDetection(report, *number);
    *letter = report.letter;
    return true;
}

// Finds the contact by entity on each call, where ReportDetection trusts the number it is given.
// The sensor position comes from the caller, and reportedNumber is stored with the detection
// without taking part in the search.
void ContactManager::ReportEntityDetection(const DetectionReport& report, uint8_t reportedNumber, double sensorX,
                                           double sensorY, double sensorZ)
{
    const double t = report.time;
    ContactSensorInfo sensor;
    sensor.letter = report.letter;
    if (m_world.sensor && !m_world.sensor(report.mount, report.observer, t, sensor))
        return;
    const uint8_t letter = sensor.letter ? sensor.letter : report.letter;
    ContactTrack* track = nullptr;
    uint8_t lowest = 0;
    if (const Table* numbers = m_numbers[letter].get()) {
        const Table* mounts = m_mounts[letter].get();
        // Stops at the first matching number that has a track and otherwise runs to the end. If 9
        // and 4 both belong to the entity and only 4 has a track, 4 is used; if neither has one,
        // lowest ends as 4 and that number is reused below.
        for (int n = kNumbers - 1; n >= 1 && !track; --n) {
            if ((*numbers)[static_cast<size_t>(n)] != report.contactId ||
                (mounts && (*mounts)[static_cast<size_t>(n)] != report.mount))
                continue;
            lowest = static_cast<uint8_t>(n);
            track = FindTrack(letter, lowest);
        }
    }
    if (!track) {
        const uint8_t n = lowest ? lowest : AssignNumber(letter, report.mount, report.contactId);
        (*GetNumberTable(letter))[n] = report.contactId;
        track = MakeTrack(letter, n, report.contactId, t);
        if ((sensor.kind == 7 || sensor.kind == 2) && m_world.crewVoice)
            m_world.crewVoice(5, 0, static_cast<int32_t>(report.bearing), n);
    }
    Identify(*track, sensor, report.contactId, t, sensorX, sensorY);
    track->AddDetection(t, report.mount, reportedNumber, static_cast<uint8_t>(std::clamp(report.signal, 0, 255)), sensorX,
                        sensorY, sensorZ, report.bearing, report.range > 0 ? report.range : 0.0, report.course,
                        report.speed, 0.0, 0);
}

// Builds a detection from the platform's own position, course and speed as seen from the own ship,
// sends it through ReportDetection like any other, and then sets the identity and side on the
// resulting track.
void ContactManager::ReportFriendlyPosition(int32_t entityId)
{
    const double t = m_world.gameTime ? m_world.gameTime() : 0.0;
    ContactEntityInfo info;
    double ownX = 0, ownY = 0;
    // The order of the tests matters: the entity callback fills info before info.gone is read, and
    // the own position is asked for last.
    if (!m_world.entity || !m_world.entity(entityId, t, info) || info.gone || !m_world.ownPosition ||
        !m_world.ownPosition(t, ownX, ownY))
        return;
    DetectionReport d;
    d.time = t;
    d.mount = ContactTrackBase::kLinkSlot;
    d.contactId = entityId;
    d.signal = 100;
    d.bearing = BearingTo(info.x - ownX, info.y - ownY);
    d.range = Range2D(info.x - ownX, info.y - ownY);
    d.course = info.course;
    d.speed = info.speed;
    d.letter = kLinkLetter;
    uint8_t number = FindNumber(kLinkLetter, d.mount, entityId);
    ReportDetection(d, number);
    // The number is still 0 if the report was dropped. A track with another letter is one that
    // merely carries this contact among its identities, and its type and side are left alone.
    ContactTrack* track = number ? FindTrack(kLinkLetter, number) : nullptr;
    if (!track || track->letter != kLinkLetter)
        return;
    // The link knows what the platform is: its contact follows the platform's records and side.
    if (info.identity.entity && info.identity.entity != track->classifiedEntity)
        track->SetEntityType(info.identity.entity);
    if (info.identity.object && info.identity.object != track->classifiedObject)
        track->SetObjectType(info.identity.object);
    if (track->alliance != info.alliance)
        track->SetAlliance(info.alliance);
}

ContactTrack* ContactManager::FindTrack(uint8_t letter, uint8_t number)
{
    // The key map knows a track by its own designation only. Once any track carries further
    // identities, an earlier one in the list may answer to the same pair, so the whole list is
    // searched instead.
    if (!m_identitiesSeen) {
        const auto it = m_byKey.find(static_cast<uint16_t>(letter << 8 | number));
        if (it != m_byKey.end() && it->second->letter == letter && it->second->number == number)
            return it->second;
    }
    for (const auto& t : m_tracks) {
        if (t->letter == letter && t->number == number)
            return t.get();
        for (const ContactIdentity& id : t->identities)
            if (id.letter == letter && id.number == number)
                return t.get();
    }
    return nullptr;
}

// Walks the list, so the cost grows with the index, and an index past the end gives null. Indices
// shift down when an earlier track is dropped.
ContactTrackInterface* ContactManager::ContactAt(int32_t index)
{
    if (index < 0)
        return nullptr;
    for (const auto& t : m_tracks)
        if (index-- == 0)
            return t.get();
    return nullptr;
}

void ContactManager::MarkPlatformGone(int32_t entityId)
{
    // An id already negative belongs to a platform marked before, and negating it again would
    // bring her back. Zero stands for a track with no known platform.
    if (entityId <= 0)
        return;
    bool changed = false;
    for (const auto& t : m_tracks) {
        if (t->entityId == entityId) {
            t->entityId = -entityId;
            changed = true;
        }
        for (ContactIdentity& id : t->identities)
            if (id.entityId == entityId) {
                id.entityId = -entityId;
                changed = true;
            }
    }
    // Sent once per platform: a second call finds no positive id left to change. The number tables
    // keep the positive id, so further detections still reach the same track.
    if (changed && m_world.stationMessage)
        m_world.stationMessage(15627);
}

ContactTrack* ContactManager::FindTrackByEntity(int32_t entityId)
{
    // A sinking platform's contact still stands for her, with her id held negative: a periscope
    // mark on her finds it rather than making a second contact of her.
    const auto follows = [entityId](int32_t id) { return id == entityId || (entityId > 0 && id == -entityId); };
    // The rule runs one way: asked for 12 it finds 12 or -12, asked for -12 it finds -12 alone.
    for (const auto& t : m_tracks) {
        if (follows(t->entityId))
            return t.get();
        for (const ContactIdentity& id : t->identities)
            if (follows(id.entityId))
                return t.get();
    }
    return nullptr;
}

// Takes ownership of the track, which must already have its letter, number and identities set.
// Null is ignored.
void ContactManager::AddTrack(ContactTrack* track)
{
    if (!track)
        return;
    track->manager = this;
    m_tracks.emplace_back(track);
    // An existing key is not replaced, so with two tracks of one designation the earlier stays in
    // the map, the same one a walk through the list would find.
    m_byKey.emplace(static_cast<uint16_t>(track->letter << 8 | track->number), track);
    if (!track->identities.empty())
        m_identitiesSeen = true;
    track->UpdateLabel();
    if (m_world.replay)
        m_world.replay(1, *track);
    track->UpdateSymbol();
    if (m_world.stationMessage)
        m_world.stationMessage(15626);
}

// Turns each identity back into a track of its own and moves over the detections made under its
// letter and number. The merged track is destroyed at the end, so the caller's reference is dead
// after a split.
void ContactManager::SplitTrack(ContactTrack& merged)
{
    if (merged.identities.empty())
        return;
    for (const ContactIdentity& id : merged.identities) {
        auto* track = new ContactTrack(this);
        track->letter = id.letter;
        track->number = id.number;
        track->entityId = id.entityId;
        track->identity = id.identity;
        for (int slot = 0; slot < ContactTrackBase::kSlots; ++slot) {
            if (merged.slotLetters[static_cast<size_t>(slot)] != id.letter)
                continue;
            auto& from = merged.slots[static_cast<size_t>(slot)];
            auto& to = track->slots[static_cast<size_t>(slot)];
            for (auto it = from.begin(); it != from.end();) {
                if (it->number != id.number) {
                    ++it;
                    continue;
                }
                // Keeps the new list newest first. Detections arriving as 30, 20, 10 find only
                // newer ones and go to the end; arriving as 10, 20, 30 each finds an older one and
                // goes to the front. Both end as 30, 20, 10.
                auto place = to.end();
                for (auto at = to.begin(); at != to.end(); ++at) {
                    if (!(at->time > it->time)) {
                        place = to.begin();
                        break;
                    }
                }
                // The successor is taken before the splice, because afterwards the iterator
                // belongs to the other list and would walk on there.
                auto next = std::next(it);
                to.splice(place, from, it);
                it = next;
            }
        }
        // Added only once its detections are in place, since the replay and symbol steps in
        // AddTrack work on the finished track.
        AddTrack(track);
    }
    DropTrack(merged);
}

// Destroys the track, so the reference must not be used afterwards. With keepNumber the number
// stays taken: Step passes over it and FindNumber still finds it for the same entity.
void ContactManager::DropTrack(ContactTrack& track, bool keepNumber)
{
    // The callbacks run first, while the track is whole and still listed.
    if (m_world.objectRemoved)
        m_world.objectRemoved(track);
    if (m_world.replay)
        m_world.replay(8, track);
    if (!keepNumber)
        if (Table* numbers = m_numbers[track.letter].get())
            if (track.number < kNumbers)
                (*numbers)[track.number] = 0;
    // The plain pointers in the map must go before the list frees the track they point to.
    for (auto it = m_byKey.begin(); it != m_byKey.end();)
        it = it->second == &track ? m_byKey.erase(it) : std::next(it);
    for (auto it = m_tracks.begin(); it != m_tracks.end(); ++it) {
        if (it->get() == &track) {
            m_tracks.erase(it);
            break;
        }
    }
    if (m_world.stationMessage)
        m_world.stationMessage(15627);
}

// Fills the marker block of each track: position in the first two places, height in the third,
// course in the fourth. The position is set before the switch because the ground height is looked
// up at it.
void ContactManager::UpdateMarkers()
{
    for (const auto& t : m_tracks) {
        double* b = t->markerBlock;
        const uint8_t* extra = t->ExtraRecord();
        if (!t->hasSolution && extra) {
            // No solution: where the chart draws it, the far end of its bearing line (the line
            // starts at the own sensor).
            const BearingLine line = UnpackBearingLine(extra);
            b[0] = line.endX;
            b[1] = line.endY;
            b[3] = 0;
        } else {
            b[0] = t->GetX();
            b[1] = t->GetY();
            b[3] = t->course;
        }
        switch (t->platformType) {
        case 1:
        case 7:
        case 8:
        case 13:
            // Ground at -50 puts the marker at -33, ground at -30 leaves it at 0. Without a ground
            // callback it is 0 as well.
            b[2] = m_world.groundHeight && m_world.groundHeight(b[0], b[1]) < -40.0 ? -33.0 : 0.0;
            break;
        case 3:
        case 4:
        case 9:
            b[2] = 100.0;
            break;
        default:
            b[2] = 0.0;
        }
        t->KeepMarker();
    }
}

// Writes the last numbers, the two sets of tables, the channels and the tracks, with a marker
// after each group but the first. Load expects exactly this order.
bool ContactManager::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.Bytes(m_next.data(), m_next.size());
    for (const auto* tables : {&m_numbers, &m_mounts}) {
        for (const auto& t : *tables) {
            o.U16(t ? 1 : 0);
            if (t)
                for (int32_t v : *t)
                    o.I32(v);
        }
        o.Marker();
    }
    for (const ChannelTracker* c : m_channels) {
        o.U16(c ? 1 : 0);
        // The channel writes through a SaveOut of its own, so its failure shows in the return
        // value and not in this one's ok.
        if (c && o.ok && !c->Save(stream))
            return false;
    }
    o.Marker();
    o.I32(static_cast<int32_t>(m_tracks.size()));
    for (const auto& t : m_tracks)
        if (o.ok)
            t->Save(o);
    o.Marker();
    return o.ok;
}

// Everything is read into locals, and the members are assigned only after the last marker has
// matched. A damaged or cut stream gives false and leaves the present contacts and channels in
// place.
bool ContactManager::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    std::array<uint8_t, kLetters> next{};
    in.Bytes(next.data(), next.size());
    std::array<std::unique_ptr<Table>, kLetters> numbers, mounts;
    for (auto* tables : {&numbers, &mounts}) {
        for (auto& t : *tables) {
            if (!in.Flag())
                continue;
            t = std::make_unique<Table>();
            t->fill(0);
            for (int32_t& v : *t)
                v = in.I32();
        }
        in.Marker();
    }
    if (!in.ok)
        return false;
    // These index the number tables, so a value at or beyond kNumbers cannot have come from
    // AssignNumber.
    for (uint8_t& n : next)
        if (n >= kNumbers)
            return false;
    for (const auto& t : mounts)
        if (t)
            for (int32_t mount : *t)
                if (mount < 0 || mount >= ContactTrackBase::kSlots)
                    return false;
    std::array<std::unique_ptr<ChannelTracker>, kChannels> channels;
    for (auto& c : channels) {
        if (!in.Flag())
            continue;
        c = std::make_unique<ChannelTracker>();
        if (!c->Load(stream))
            return false;
    }
    if (!in.Marker())
        return false;
    // Contacts one at a time: a count beyond the stream ends at the stream's end.
    const int32_t count = in.Count(kMaxSavedContactTracks);
    std::list<std::unique_ptr<ContactTrack>> tracks;
    for (int32_t i = 0; i < count && in.ok; ++i) {
        auto track = std::make_unique<ContactTrack>(this, true);
        if (!track->Load(in))
            return false;
        tracks.push_back(std::move(track));
    }
    if (!in.Marker())
        return false;
    // The old tracks are freed here, which leaves the key map pointing at nothing until it is
    // cleared and rebuilt below from the new list.
    m_tracks = std::move(tracks);
    m_byKey.clear();
    m_identitiesSeen = false;
    for (const auto& t : m_tracks) {
        m_byKey.emplace(static_cast<uint16_t>(t->letter << 8 | t->number), t.get());
        m_identitiesSeen = m_identitiesSeen || !t->identities.empty();
    }
    m_next = next;
    m_numbers = std::move(numbers);
    // Streams may lack the merged letter's table, but NextMergedNumber needs one. make_unique
    // zeroes it, so every number starts free.
    if (!m_numbers[kMergedLetter])
        m_numbers[kMergedLetter] = std::make_unique<Table>();
    m_mounts = std::move(mounts);
    // Slots are replaced in place: a pointer into m_channels from AllocateChannels sees the new
    // trackers, or null where none was saved, while a copied tracker pointer is dead.
    for (size_t i = 0; i < channels.size(); ++i) {
        delete m_channels[i];
        m_channels[i] = channels[i].release();
    }
    return true;
}

namespace {

// The mission's world: the own ship's units, the entity mirror, the game clock and terrain.
ContactWorld MissionContactWorld()
{
    // The callbacks capture nothing and look up the own ship, database and terrain on each call,
    // so they follow whatever is current and report failure or a default when it is absent.
    ContactWorld w;
    w.sensor = [](int32_t mount, int32_t observer, double t, ContactSensorInfo& out) {
        OwnShip* own = GetOwnShip();
        // A detection by the own ship is looked up as observer 0, so both ways of naming her reach
        // the same unit.
        SensorUnit* unit = own ? own->FindSensor(mount, observer == OwnShipId() ? 0 : observer) : nullptr;
        if (!unit)
            return false;
        bool onBottom = false;
        unit->FollowCarrier(t, onBottom);
        out.letter = unit->IdGroup;
        out.kind = unit->kind;
        out.x = unit->position[0];
        out.y = unit->position[1];
        out.z = unit->position[2];
        out.state = unit->PingState;
        const GameDatabase* db = MirrorDatabase();
        // The name is a view into the database record and stays valid only as long as that does.
        // strnlen stops at the field's width in case the text fills it without a terminator.
        const SensorRecord* r = db ? db->GetSensorRecordAt(unit->index) : nullptr;
        if (r)
            out.name = std::string_view(r->displayName, strnlen(r->displayName, sizeof r->displayName));
        return true;
    };
    w.entity = [](int32_t id, double t, ContactEntityInfo& out) {
        // Tracks hold the id of a sinking platform as a negative, and the mirror is searched by
        // the positive one.
        EntityMirror* e = FindEntity(std::abs(id));
        if (!e)
            return false;
        out.identity.entityId = e->id;
        out.gone = e->damage >= 100;
        out.identity.hostId = e->hostId;
        out.identity.entity = e->entity;
        out.identity.object = e->object;
        out.identity.side = e->side;
        out.identity.state = 0;
        const MotionState s = e->StateAt(t);
        out.x = s.x;
        out.y = s.y;
        out.course = s.heading;
        out.speed = s.speed * kMetresPerSecondToKnots;
        out.alliance = e->alliance;
        // Without an object the type is -1, which fails the close look's test for type 6 in
        // Identify.
        out.objectType = e->object ? ObjectPlatformType(e->object) : -1;
        return true;
    };
    w.gameTime = [] { return GameClockTime(); };
    w.ownPosition = [](double t, double& x, double& y) {
        OwnShip* own = GetOwnShip();
        EntityMirror* e = own ? own->Entity() : nullptr;
        if (!e)
            return false;
        const MotionState s = e->StateAt(t);
        x = s.x;
        y = s.y;
        return true;
    };
    w.groundHeight = [](double x, double y) {
        SolutionManagerInterface* terrain = MirrorTerrain();
        // With no terrain the ground counts as deep, so UpdateMarkers puts the markers that depend
        // on it at -33.
        return terrain ? terrain->GetGroundHeight(x, y) : -2000.0;
    };
    w.crewVoice = [](int role, int message, int32_t value, int32_t value2) {
        if (auto& voice = GetMirrorHooks().playCrewVoice)
            voice(role, message, value, value2);
    };
    w.stationMessage = [](int32_t message) {
        if (auto& send = GetMirrorHooks().sendStationMessage)
            send(-1, message, 0);
    };
    w.objectRemoved = [](TacticalObject& o) {
        // The listener is read at the time of the call, so one set after the manager was created
        // is still told.
        if (g_removedListener)
            g_removedListener(o);
    };
    w.replay = [](int32_t event, ContactTrack& track) { replay::RecordContactEvent(event, track, GameClockTime()); };
    w.className = [](const EntityRecord* record) -> const char* {
        const GameDatabase* db = MirrorDatabase();
        const ClassRecord* c = db && record ? db->GetClassRecord(record->classLink) : nullptr;
        return c ? c->name : nullptr;
    };
    w.entityRecord = [](int32_t number) -> const EntityRecord* {
        const GameDatabase* db = MirrorDatabase();
        const EntityRecord* record = nullptr;
        if (db)
            db->FindEntityIndex(number, &record);
        return record;
    };
    w.scene = [] { return MirrorWorld(); };
    w.objectModels = [](const ObjectRecord* object) {
        std::array<std::string, 3> names;
        const GameDatabase* db = MirrorDatabase();
        if (const Model3DRecord* m = db && object ? db->Get3DRecord(object->model3d) : nullptr) {
            names[0] = ModelMemberName(m->model, kTagNameWidth);
            names[1] = ModelMemberName(m->secondModel, kTagNameWidth);
            names[2] = ModelMemberName(m->thirdModel, sizeof m->thirdModel);
        }
        return names;
    };
    w.objectLength = [](const ObjectRecord* object) { return object ? static_cast<double>(object->length) : 0.0; };
    w.objectOf = [](const EntityRecord* record) -> const ObjectRecord* {
        const GameDatabase* db = MirrorDatabase();
        return db && record ? db->GetObjectRecordAt(record->objectIndex) : nullptr;
    };
    w.objectType = [](const ObjectRecord* o) { return ObjectPlatformType(o); };
    w.objectCategory = [](const ObjectRecord* o) { return ObjectCategory(o); };
    w.entityAt = [](int32_t index) -> const EntityRecord* {
        const GameDatabase* db = MirrorDatabase();
        return db ? db->GetEntityRecordAt(index) : nullptr;
    };
    w.firstOfClass = [](int32_t classIndex) -> const EntityRecord* {
        const GameDatabase* db = MirrorDatabase();
        const EntityRecord* table = db ? db->GetEntityTable() : nullptr;
        // The first record in table order wins. Without a database the table is null and the loop
        // does not run.
        for (int32_t i = 0, n = db ? db->GetEntityCount() : 0; table && i < n; ++i)
            if (table[i].classLink == classIndex)
                return &table[i];
        return nullptr;
    };
    w.markEntity = [](int32_t id) {
        if (EntityMirror* e = FindEntity(id))
            e->marked = 1;
    };
    w.forEachChannel = [](const std::function<void(SensorTracker&)>& visit) {
        OwnShip* own = GetOwnShip();
        EntityMirror* ship = own ? own->Entity() : nullptr;
        if (!ship)
            return;
        for (const auto& unit : own->Sensors()) {
            // Visits the own ship's units alone, on mounts from 0 up to but not including the link
            // slot. Units on other platforms and units without trackers are passed over.
            if (unit->Entity != ship || unit->MountIndex < 0 || unit->MountIndex >= ContactTrackBase::kLinkSlot ||
                !unit->Trackers)
                continue;
            for (int32_t i = 0; i < unit->TrackerCount; ++i)
                if (unit->Trackers[i])
                    visit(*unit->Trackers[i]);
        }
    };
    return w;
}

} // namespace

// Null outside a mission, so callers have to test it.
ContactManager* GetContactManager() { return g_contacts.get(); }
void CreateContactManager()
{
    g_contacts = std::make_unique<ContactManager>(MissionContactWorld());
    // A platform whose damage reaches 100 sinks for a while before the engine removes it; the
    // target lists drop her at once.
    GetMirrorHooks().onTacticalObjectRemoved = [](EntityMirror& e) {
        if (g_contacts)
            g_contacts->MarkPlatformGone(e.id);
        // Out of the table: the engine removed her, and no sensor holds her any longer.
        if (OwnShip* own = GetOwnShip(); own && !FindEntity(e.id))
            for (const auto& unit : own->Sensors())
                unit->ForgetTarget(e.id);
    };
    GetMirrorHooks().reportFriendlyPosition = [](EntityMirror& e) {
        // The own ship is left out, or she would appear as a contact of herself.
        if (g_contacts && e.id != OwnShipId())
            g_contacts->ReportFriendlyPosition(e.id);
    };
}

void DestroyContactManager()
{
    // The hooks are cleared before the manager goes, so the mirror has no way to call into one
    // that is being destroyed.
    GetMirrorHooks().onTacticalObjectRemoved = nullptr;
    GetMirrorHooks().reportFriendlyPosition = nullptr;
    g_contacts.reset();
}
