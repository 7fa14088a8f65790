// A platform's sensors and what it does with their detections: its sensor list, emission
// control, the detection handling that makes, identifies and shares tracks, and the data link.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/ListSnapshot.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "platform/NumericCast.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// The doctrine of the platform runs once on the track, and a tactic it chooses goes to it.
void RerunDoctrine(SimPlatform& p, Track* t)
{
    if (p.doctrine)
        p.doctrine->RunOnceFor(p, t);
}

// Gives null for a side outside 0 to kNoSide - 1, which would index past the array, so callers
// test the result before they use the side's picture.
SideTracks* SideOf(SimPlatform& p)
{
    return p.side >= 0 && p.side < SimPlatform::kNoSide ? &p.engine.World().sideTracks[p.side] : nullptr;
}

} // namespace

// The engine is reached through the owner, or through the tracked platform when there is no owner;
// a track with neither writes nothing. A missing owner or target shows as -1 in the line.
void TraceTrack(Track& t, const char* event)
{
    SimPlatform* p = t.owner ? t.owner : t.tracked;
    if (!p || !p->engine.World().trace)
        return;
    char line[256];
    std::snprintf(line, sizeof line, "Track id=%d track=%d target=%d event=%s identity=%d strength=%d x=%.3f y=%.3f",
                  t.owner ? t.owner->engineId : -1, t.trackId, t.tracked ? t.tracked->engineId : -1, event, t.identity,
                  t.strength, t.x, t.y);
    p->engine.World().trace(line);
}

// Makes one sensor for each index in the object record that has a sensor record; negative indices
// are empty slots. The list is not cleared first, so a second call would add a second set. The
// radar state is worked out last because it is read from the finished list.
void SimPlatform::BuildSensors()
{
    if (!objectRecord)
        return;
    const auto table = engine.World().SensorTable();
    for (int16_t index : objectRecord->sensors)
        if (const SensorRecord* r = index >= 0 ? table.At(index) : nullptr) {
            sensors.Append(new Sensor(*this, index));
            if (r->kind == Sensor::kJammer)
                flags |= kJammerCarrier;
        }
    UpdateRadarState();
}

// Sets the sensors in two steps: first each by its kind, then, for ships and for aircraft launched
// during the run, SetSensorsEnabled has the last word on the emitters and on kEmissionControl.
// Platforms the engine does not control, and missiles, keep their sensors as they are.
void SimPlatform::SwitchSensorsOnEntry()
{
    const int32_t category = Category();
    if (!EngineControlled() || category == kCategoryMissile)
        return;
    const bool emcon = flags & kEmissionControl;
    // Next moves a cursor kept in the list itself. The push and pop around each walk leave a
    // caller's own walk of the same list where it was, so a walk must not return before its
    // PopCursor.
    sensors.PushCursor();
    sensors.Rewind();
    while (Sensor* s = sensors.Next()) {
        switch (s->kind) {
        case Sensor::kActiveSonar:
            // Active sonar gives its user away: submarines and weapons do not start with it on,
            // nor does a platform under emission control.
            if (category != kCategoryWeapon && category != kCategorySub && !emcon)
                s->SetEnabled(true);
            break;
        case Sensor::kVisual:
        case Sensor::kPassiveSonar:
            if (category != kCategoryWeapon)
                s->SetEnabled(true);
            break;
        case Sensor::kMad:
            if (category != kCategoryWeapon)
                s->SetEnabled(true);
            break;
        case Sensor::kRadar:
            if (Type() != kTypeSub && !emcon)
                s->SetEnabled(true);
            break;
        // A fire control radar is left as it is here, even without emission control.
        case Sensor::kFireControlRadar:
            break;
        default:
            s->SetEnabled(true);
        }
    }
    sensors.PopCursor();
    if (category == kCategorySurf)
        SetSensorsEnabled(emcon);
    // An aircraft that leaves its host flies under the host's emission control; one placed at
    // the start does not.
    else if ((category == kCategoryAir || category == kCategoryHelo) && host && engine.World().now > 1.0)
        SetSensorsEnabled(host->flags & kEmissionControl);
}

// Finds the radar with the longest present range among those switched on and working, and copies
// its values to the platform. Without such a radar radarRange is 0 and the other radar values keep
// their last contents, so they mean something only while radarRange is above 0.
void SimPlatform::UpdateRadarState()
{
    const double now = engine.World().now;
    bool jammed = false;
    const Sensor* best = nullptr;
    radarRange = 0;
    sensors.PushCursor();
    sensors.Rewind();
    while (const Sensor* s = sensors.Next()) {
        if (s->kind != Sensor::kRadar || !s->on || s->damaged || s->invalid)
            continue;
        double range = s->rangeCurve.MaxRange();
        // Jamming shortens the range by its level in percent: a 100 km radar at level 40 counts as
        // 60 km and may lose to a weaker one that is not jammed. The flag is set by any jammed
        // radar, not just by the one chosen.
        if (now < s->jammedUntil && s->jamLevel != 0) {
            range *= (100 - s->jamLevel) * 0.01;
            jammed = true;
        }
        if (range > radarRange) {
            radarRange = range;
            best = s;
        }
    }
    sensors.PopCursor();
    if (best) {
        radarValueA = best->lowFrequency;
        radarValueB = best->highFrequency;
        // A half width of 0 stands for all round; otherwise the arc is twice the half width, so 60
        // gives 120 degrees.
        radarArc = best->arcHalfWidth == 0 ? 360.0 : 2 * best->arcHalfWidth;
    }
    flags = jammed ? flags | kRadarJammed : flags & ~kRadarJammed;
}

// Looks the track up in an index by engine id, rebuilt when the list's revision has moved. With
// several tracks of one platform the last in the list answers, both in the index and in the plain
// walk.
Track* SimPlatform::FindOwnTrackOf(int32_t trackedId)
{
    auto lastMatch = [&] {
        Track* found = nullptr;
        targets.PushCursor();
        targets.Rewind();
        while (Track* t = targets.Next())
            if (t->tracked && t->tracked->engineId == trackedId)
                found = t;
        targets.PopCursor();
        return found;
    };
    TargetIndex& index = targetIndex;
    if (!index.built || index.revision != targets.Revision()) {
        index.byTrackedId.clear();
        targets.PushCursor();
        targets.Rewind();
        // A later track overwrites an earlier one with the same id, which is what makes the last
        // one win.
        while (Track* t = targets.Next())
            if (t->tracked)
                index.byTrackedId[t->tracked->engineId] = t;
        targets.PopCursor();
        index.built = true;
        index.revision = targets.Revision();
    }
    const auto it = index.byTrackedId.find(trackedId);
    if (it == index.byTrackedId.end())
        return nullptr;
    // A track whose platform went since the index was built no longer answers for it.
    if (!it->second->tracked || it->second->tracked->engineId != trackedId) {
        // A track can lose its platform without the list's revision changing. The index is marked
        // for rebuilding, and the walk answers this call because another track may still hold the
        // id.
        index.built = false;
        return lastMatch();
    }
    return it->second;
}

// The reference is to a cached list that a later call refills once targets has changed. A caller
// that changes targets during its walk must take a copy, as SetDataLink does.
const std::vector<Track*>& SimPlatform::TargetsInOrder()
{
    if (!targetOrder.built || targetOrder.revision != targets.Revision()) {
        targetOrder.list = SnapshotOf(targets);
        targetOrder.built = true;
        targetOrder.revision = targets.Revision();
    }
    return targetOrder.list;
}

// Returns the first match in list order. Sensors marked invalid are passed over, while damaged or
// switched off ones are still found. The value travels as a separate argument because a plain
// function pointer cannot take a lambda with captures.
Sensor* SimPlatform::FindSensor(bool (*matches)(const Sensor&, int32_t), int32_t value)
{
    Sensor* found = nullptr;
    sensors.PushCursor();
    sensors.Rewind();
    while (Sensor* s = sensors.Next())
        if (!s->invalid && matches(*s, value)) {
            found = s;
            // Leaves by break and not by return, so that the cursor is still popped.
            break;
        }
    sensors.PopCursor();
    return found;
}

Sensor* SimPlatform::FindSensorById(int32_t id)
{
    return FindSensor([](const Sensor& s, int32_t v) { return s.sensorId == v; }, id);
}

Sensor* SimPlatform::FindSensorOfKind(int32_t kind)
{
    return FindSensor([](const Sensor& s, int32_t v) { return s.kind == v; }, kind);
}

Sensor* SimPlatform::FindSensorByRecord(int32_t index)
{
    return FindSensor([](const Sensor& s, int32_t v) { return s.recordIndex == v; }, index);
}

// A null or unknown name becomes index -1 and answers null without a search.
Sensor* SimPlatform::FindSensorByName(const char* name)
{
    const int32_t index = name ? engine.World().FindSensorRecord(name) : -1;
    return index < 0 ? nullptr : FindSensorByRecord(index);
}

// With passiveOnly, sensors whose interceptKind is not 0 are left as they are, not switched the
// other way. Unlike SetSensorsEnabled this does not write kEmissionControl itself.
void SimPlatform::EnableAllSensors(bool on, bool passiveOnly)
{
    sensors.PushCursor();
    sensors.Rewind();
    while (Sensor* s = sensors.Next())
        if (!passiveOnly || s->interceptKind == 0)
            s->SetEnabled(on);
    sensors.PopCursor();
}

// The argument is the reverse of the name: true imposes emission control and switches active
// sonar, radar and fire control radar off. False lifts it but brings back radar alone, and on a
// submarine type switches even that off. Active sonar and fire control radar then stay as they
// were.
void SimPlatform::SetSensorsEnabled(bool off)
{
    sensors.PushCursor();
    sensors.Rewind();
    while (Sensor* s = sensors.Next()) {
        if (off && (s->kind == Sensor::kActiveSonar || s->kind == Sensor::kRadar || s->kind == Sensor::kFireControlRadar))
            s->SetEnabled(false);
        else if (!off && s->kind == Sensor::kRadar)
            s->SetEnabled(Type() != kTypeSub);
    }
    sensors.PopCursor();
    flags = off ? flags | kEmissionControl : flags & ~kEmissionControl;
}

// Works the other way round from SetSensorsEnabled: the flag is derived from what the sensors are
// doing. A platform with no working emitter switched on, or with none at all, counts as under
// emission control.
void SimPlatform::UpdateSensorsOffFlag()
{
    bool emitting = false;
    sensors.PushCursor();
    sensors.Rewind();
    while (Sensor* s = sensors.Next())
        if ((s->kind == Sensor::kActiveSonar || s->kind == Sensor::kRadar || s->kind == Sensor::kFireControlRadar) &&
            s->on && !s->damaged)
            emitting = true;
    sensors.PopCursor();
    flags = emitting ? flags & ~kEmissionControl : flags | kEmissionControl;
}

bool SimPlatform::SideIsComputerPlayed() const
{
    const SideCommand* command = engine.World().Side(side);
    return command && command->computerPlayer;
}

// Finds the first of the five profile values greater than depth, moves on to a fixed later index
// i, and takes root(value) * range / 30000 + 2 * i, cut to a whole number. With depth 50, first
// value 100, third value 900 and range 10500, i goes from 0 to 2 and the loss is 10.5 + 4, cut to
// 14.
int32_t SimPlatform::ProfileLoss(double depth, double range) const
{
    int i = 0;
    while (i < 5 && !(profileValues[i] > depth))
        ++i;
    // The depth is at or beyond all five values: no loss.
    if (i == 5)
        return 0;
    // Indices 0 and 1 serve the search alone: the value used is the third, fourth or fifth, so the
    // fixed part of the loss is 4, 6 or 8.
    static const int kRaised[5] = {2, 3, 3, 3, 4};
    i = kRaised[i];
    const double x = profileValues[i];
    // A negative threshold has no root: no loss from it.
    const double root = x > 0 ? std::sqrt(x) : 0.0;
    return platform::ToInt32(std::trunc(root * range * (1.0 / 30000) + 2 * i));
}

// Goes by the newest report; an emitterKind of 0 names no emitter. FindSensorOfKind passes over
// invalid sensors, so a second call with the same report takes the next sensor of that kind, if
// there is one.
void SimPlatform::DestroyReportedEmitter(Track* track)
{
    if (!track || !track->tracked)
        return;
    const DetectionReport* r = track->Newest();
    if (!r || r->emitterKind == 0)
        return;
    if (Sensor* s = track->tracked->FindSensorOfKind(r->emitterKind)) {
        s->SetEnabled(false);
        s->invalid = 1;
    }
}

// Turns one detection into a track. It settles the relation to the target's side, picks the side's
// track or the platform's own or makes a new one, adds the report, works out the identity, and
// then lists and shares the track. The order matters: the doctrine runs on a track that already
// has its report, and tracing or sharing a new track comes after its identity is set.
void SimPlatform::ProcessDetection(SimPlatform& target, const DetectionReport& report, Sensor* sensor)
{
    SimWorld& w = engine.World();
    if ((flags & (kDead | kRemoved)) || !EngineControlled())
        return;
    if (w.trace) {
        char line[256];
        int n = std::snprintf(line, sizeof line, "Detect id=%d target=%d sensor=%d kind=%d strength=%d bearing=%.3f range=%.3f",
                              engineId, target.engineId, report.sensorId, report.sensorKind, report.strength,
                              report.bearing, report.range);
        // snprintf returns the length it wanted, so the emitter is added only when the first part
        // fitted whole.
        if (report.emitterKind != 0 && n > 0 && n < static_cast<int>(sizeof line))
            std::snprintf(line + n, sizeof line - n, " emitter=%d", report.emitterKind);
        w.trace(line);
    }
    const int32_t category = Category();
    const int32_t targetCategory = target.Category();
    SideTracks* side = SideOf(*this);
    const bool weaponTarget = targetCategory == kCategoryWeapon || targetCategory == kCategoryMissile;
    if (weaponTarget && (flags & kOnDataLink) && target.side >= 0 && target.side < kNoSide && side &&
        w.sideRelations.TestSecond(this->side, target.side)) {
        // Cleared at once, so the changes below happen one time for this pair of sides unless the
        // mark is set again.
        w.sideRelations.ClearSecond(this->side, target.side);
        targets.PushCursor();
        targets.Rewind();
        while (Track* t = targets.Next()) {
            if (!t->tracked || t->tracked->side != target.side)
                continue;
            // 4 and 5 are the identities set on identification, 3 and 2 their counterparts
            // inferred from a host further down. Tracks of that side move across at the same
            // level, 5 to 4 and 2 to 3. One with identity 0 becomes 3 just for the platform that
            // put this weapon out.
            if (t->identity == 5)
                t->identity = 4;
            else if (t->identity == 2)
                t->identity = 3;
            else if (t->identity == 0 && target.host == t->tracked)
                t->identity = 3;
        }
        targets.PopCursor();
        side->DemoteOwnTracks(target.side);
    }
    const int r = w.sideRelations.GetRelation(this->side, target.side, true);
    const bool weapon = category == kCategoryWeapon || category == kCategoryMissile;
    // With relation 0 the detection goes no further, except for weapons and missiles.
    if (r == 0 && !weapon)
        return;
    if (Type() == kTypeMissile) {
        // A missile ignores targets of a group to which it gives weight 0. Categories outside
        // groups 0 to 6 are not filtered.
        const int group = PlatformTypeGroup(targetCategory);
        if (group >= 0 && group < 7 && groupWeights[group] == 0)
            return;
    }
    Track* T = nullptr;
    bool sideHolds = false;
    // The side's track comes first, so that its members add to one track. One marked lost does not
    // count as held.
    if (category <= kCategoryLand && side)
        if (Track* s = side->FindOf(target.engineId); s && !s->lost) {
            T = s;
            sideHolds = true;
        }
    // The last of the platform's own tracks of the target (a walk from the tail would stop there).
    Track* privateTrack = FindOwnTrackOf(target.engineId);
    // The lookup goes by engine id; this makes sure the track is of this very object.
    if (privateTrack && privateTrack->tracked != &target)
        privateTrack = nullptr;
    if (privateTrack) {
        if (!T && !privateTrack->lost) {
            T = privateTrack;
        } else if (T && privateTrack != T) {
            // The side's track replaces the private one. It leaves the list before it is deleted,
            // so the list keeps no dead pointer, and it is spared if the side holds it.
            targets.PushCursor();
            targets.Remove(privateTrack);
            targets.PopCursor();
            if (!side || !side->Holds(privateTrack)) {
                Unlink(privateTrack);
                delete privateTrack;
            }
            privateTrack = nullptr;
        }
    }
    const char* kindName = SensorKindName(report.sensorKind);
    auto log = [&] {
        EngineLog("%s detected by %s with %s at rng %d\n", target.objectRecord ? target.objectRecord->name : "",
                  objectRecord ? objectRecord->name : "", kindName ? kindName : "",
                  platform::ToInt32(std::trunc(RangeBetween(*this, target))));
    };
    bool isNew = false;
    if (!T) {
        // A dead target gets no new track from ships, aircraft and the like, but a track that
        // already exists still takes the report below.
        if ((target.flags & kDead) && category <= kCategoryLand)
            return;
        log();
        T = new Track(this, &target, report);
        isNew = true;
        if (EngineControlled() && !target.EngineControlled())
            SendDetection(engine, this, &target);
    } else {
        T->AddReport(report, sensor);
        // The platform has no track of its own yet and adds to the side's, so this is logged as a
        // detection; repeats on its own track are not.
        if (!privateTrack)
            log();
    }
    // A track without an owner is taken over by the platform that reports it.
    if (!T->owner && !(flags & (kDead | kRemoved)) && category <= kCategoryLand && EngineControlled()) {
        T->owner = this;
        T->Link(this);
    }
    const int32_t kind = report.sensorKind;
    // Any one of these is enough. Active sonar needs a passive sonar report on the same track or a
    // strength above 35, so 35 fails and 36 passes. A target its side has identified before is
    // known at once to every sensor except passive sonar, which needs its classify flag. A torpedo
    // is known to any sensor.
    const bool identifies =
        kind == Sensor::kVisual || kind == Sensor::kActiveIntercept ||
        (kind == Sensor::kActiveSonar && T->HasReportOfKind(Sensor::kPassiveSonar)) ||
        (kind == Sensor::kActiveSonar && report.strength > 35) ||
        (kind != Sensor::kPassiveSonar && this->side >= 0 && this->side < kNoSide && target.identifiedBy[this->side]) ||
        (kind == Sensor::kEsm && report.emitterKind == Sensor::kFireControlRadar) ||
        (kind == Sensor::kEsm && SideIsComputerPlayed()) ||
        (kind == Sensor::kPassiveSonar && (report.sensorFlags & SensorBase::kClassify)) || target.Type() == kTypeTorpedo;
    const int before = T->identity;
    if (identifies) {
        // Remembered on the target for each side, so later detections by others of this side can
        // identify it at once.
        if (this->side >= 0 && this->side < kNoSide)
            target.identifiedBy[this->side] = 1;
        T->flags |= Track::kIdentified;
        T->identifiedSide = target.side;
        T->identity = r == 1 ? 4 : 5;
        T->category = targetCategory;
        if (T->identity != before) {
            // A new track is traced further down with its identity already set, so a separate line
            // here would repeat it.
            if (!isNew)
                TraceTrack(*T, "identity");
            RerunDoctrine(*this, T);
        }
    } else if (kind == Sensor::kRadar && r == 0 && (T->identity != 5 || T->identifiedSide != target.side)) {
        // Relation 0 gets this far only for weapons and missiles, the rest having returned above.
        T->identity = 5;
        T->identifiedSide = target.side;
        if (!isNew)
            TraceTrack(*T, "identity");
        RerunDoctrine(*this, T);
    }
    // An aircraft not yet identified but less than 1000 from its host is judged by the side's
    // track of that host.
    if (T->identity < 2 && target.host && (targetCategory == kCategoryAir || targetCategory == kCategoryHelo) &&
        RangeBetween(target, *target.host) < 1000 && side)
        if (Track* h = side->FindOf(target.host->engineId)) {
            const int was = T->identity;
            // A host at 4 or 3 gives 3, one at 5 or 2 gives 2: the inferred value and not the
            // certain one. A host at 0 or 1 leaves the identity as it was.
            if (h->identity == 4 || h->identity == 3)
                T->identity = 3;
            else if (h->identity == 5 || h->identity == 2)
                T->identity = 2;
            T->category = targetCategory;
            T->identifiedSide = h->identifiedSide;
            if (T->identity != was && !isNew)
                TraceTrack(*T, "identity");
            RerunDoctrine(*this, T);
        }
    // A missile reported at least twice, whose host the side also tracks, gets identity 4 whatever
    // its relation says, and its host is marked the same way below.
    if (T->identity != 4 && target.Type() == kTypeMissile && target.host && T->reports.size() > 1 && side)
        if (Track* h = side->FindOf(target.host->engineId)) {
            T->identity = 4;
            T->category = targetCategory;
            T->identifiedSide = target.side;
            if (this->side >= 0 && this->side < kNoSide)
                target.identifiedBy[this->side] = 1;
            T->flags |= Track::kIdentified;
            if (!isNew)
                TraceTrack(*T, "identity");
            RerunDoctrine(*this, T);
            if (h->identity != 4) {
                h->identity = 4;
                if (h->tracked && this->side >= 0 && this->side < kNoSide)
                    h->tracked->identifiedBy[this->side] = 1;
                h->flags |= Track::kIdentified;
                // If the host's platform is gone from the track, the side noted earlier stays.
                h->identifiedSide = h->tracked ? h->tracked->side : h->identifiedSide;
            }
        }
    // The test itself does the adding: without a private track, AddTargetTrack puts T in this
    // platform's list even when the side holds it. Moving the other conditions in front would skip
    // that.
    if (!privateTrack && !AddTargetTrack(T) && isNew && !sideHolds) {
        // Refused and held by nobody: it goes.
        delete T;
        return;
    }
    if (isNew)
        TraceTrack(*T, "new");
    // Only a track the side does not hold yet is shared, and only by a platform on the data link.
    if (!sideHolds && category <= kCategoryLand && side && (flags & kOnDataLink) && !(T->flags & Track::kSeenThrough) &&
        !side->Holds(T)) {
        side->AddTrack(T);
        TraceTrack(*T, "shared");
        // False lifts emission control: when first shared, a target of another side has its radar
        // switched on, unless it is a submarine type.
        if (target.side != this->side)
            target.SetSensorsEnabled(false);
    }
    T->flags &= ~Track::kNew;
}

// Moves tracks between the platform's own list and the side's. Going on the link hands its tracks
// to the side; going off takes private copies back. Both compare with the old flag, which is why
// it is written last, and a call that changes nothing moves no tracks.
void SimPlatform::SetDataLink(bool on)
{
    SideTracks* side = SideOf(*this);
    // Private copies of the side's tracks that this platform does not cover yet; each one taken
    // is heard of as new once more.
    auto copySideTracks = [this, side](auto wanted) {
        // Walks a snapshot, last to first, so a change to the side's list during the doctrine runs
        // does not disturb it.
        const std::vector<Track*> list = SnapshotOf(side->tracks);
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            Track* t = *it;
            // A track held already has its platform's entry: the index answers for both.
            if (t->lost || !t->tracked || FindTargetEntry(t->tracked->engineId) || !wanted(*t))
                continue;
            // The side keeps its track and the platform gets one of its own. Once accepted the
            // copy belongs to the target list; a refused one has no holder and is deleted.
            auto* copy = new Track(*t);
            if (AddTargetTrack(copy)) {
                if (doctrine)
                    doctrine->RunNewTrack(*this, copy);
            } else {
                delete copy;
            }
        }
    };
    if (on && !(flags & kOnDataLink) && Category() <= kCategoryLand && side) {
        // A copy and not the cached reference, because the loop removes tracks, and another call
        // of TargetsInOrder meanwhile would refill that list under the walk.
        const std::vector<Track*> list = TargetsInOrder();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            Track* t = *it;
            Track* s = t->tracked ? side->FindOf(t->tracked->engineId) : nullptr;
            // A track the side lacks is handed over. A lost one, or one the side covers with a
            // track of its own, is dropped. Those marked kSeenThrough or kKept stay private as
            // long as the side has none and they are not lost.
            if (!s && !(t->flags & (Track::kLost | Track::kSeenThrough | Track::kKept)) && !t->lost) {
                // Added to the side before it leaves this list, so the track has a holder
                // throughout.
                side->AddTrack(t);
                targets.Remove(t);
            } else if ((!s && t->lost) || (s && s != t)) {
                targets.Remove(t);
                if (!side->Holds(t)) {
                    Unlink(t);
                    delete t;
                }
            }
        }
        // A submarine up at the link keeps its own picture of the aircraft about that are not
        // known friends: it dives again soon, and aircraft are what hunt it.
        if (Type() == kTypeSub)
            copySideTracks([](const Track& t) {
                // Reading tracked is allowed here because copySideTracks skips tracks without a
                // platform before it asks. This runs after the hand-over, so aircraft tracks just
                // given to the side can come back as copies.
                const int32_t c = t.tracked->Category();
                const int32_t i = t.identity;
                return (c == kCategoryAir || c == kCategoryHelo) && (i == 0 || i == 1 || i == 3 || i == 4);
            });
    }
    // Leaving the link, the platform takes every track of the side that is not lost, still has its
    // platform and is not covered already, so it does not go blind.
    if (!on && (flags & kOnDataLink) && side)
        copySideTracks([](const Track&) { return true; });
    flags = on ? flags | kOnDataLink : flags & ~kOnDataLink;
}
