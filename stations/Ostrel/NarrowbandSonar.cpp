// The narrowband sonar's model and its line classification.
#include "stations/Ostrel/NarrowbandSonar.h"

#include <algorithm>
#include <cmath>

#include "simshared/GameDatabaseRecords.h"
#include "stations/Ostrel/FreqBearingWindow.h"
#include "stations/frame/CrewSwitch.h"
#include "stations/frame/StationFrame.h"

// Tolerance in Hz is 2 % of the first entry of kBandTops strictly above the tonal, so the table
// has to ascend for the narrowest fitting band to be chosen. A tonal exactly on a band top takes
// the next band's wider tolerance.
int32_t ToneTolerance(int32_t tonal)
{
    for (int32_t top : kBandTops)
        if (top > tonal)
            return top / 50;
    // Reached when no band top lies above the tonal; the tolerance is then 40 Hz.
    return 2000 / 50;
}

// Both ends count as a match: with a tolerance of 40, a tonal of 1500 accepts lines from 1460 to
// 1540. The tolerance comes from the tonal, not the line, so the arguments can't be swapped.
bool ToneMatches(int32_t tonal, int32_t line)
{
    const int32_t tolerance = ToneTolerance(tonal);
    return tonal - tolerance <= line && line <= tonal + tolerance;
}

// ---- LineClassifier ------------------------------------------------------------------------

bool LineClassifier::Rebuild(const std::vector<int32_t>& lines, bool filterOn)
{
    entries.clear();
    // The previous choice is dropped, since its index would mean nothing in the new list.
    selected = 0;
    // Without lines the list stays empty even with the filter off, and the text becomes "- NONE
    // -".
    if (!lines.empty() && m_database) {
        const int32_t profiles = m_database->Count(305);
        for (int32_t p = 0; p < profiles; ++p) {
            const ProfileRecord* profile = m_database->Profile(p);
            if (!profile)
                continue;
            // Each tonal may account for one line only, so two lines close to the same tonal need
            // two matching tonals. A line takes the first free match in slot order; slots of zero
            // or below are unused.
            bool taken[kProfileValueCount] = {};
            bool explained = true;
            for (int32_t line : lines) {
                bool found = false;
                for (int i = 0; i < kProfileValueCount && !found; ++i)
                    if (!taken[i] && profile->thresholds[i] > 0 && ToneMatches(profile->thresholds[i], line))
                        taken[i] = found = true;
                if (!found) {
                    explained = false;
                    break;
                }
            }
            // With the filter off, a profile that fails to explain the lines is still listed.
            if (filterOn && !explained)
                continue;
            int32_t linkCount = 0;
            const ProfileLink* links = m_database->ProfileLinksOf(p, &linkCount);
            for (int32_t k = 0; links && k < linkCount; ++k) {
                Entry e;
                e.id = links[k].index;
                e.profile = p;
                // Kind 2 links name an entity; other kinds are looked up as a class. Either way id
                // keeps the link's index, and a link whose record is missing adds no entry.
                if (links[k].kind == 2) {
                    const EntityRecord* entity = m_database->Entity(links[k].index);
                    if (!entity)
                        continue;
                    e.name = RecordText(entity->name);
                    e.entityId = links[k].index;
                } else {
                    const ClassRecord* cls = m_database->Class(links[k].index);
                    if (!cls)
                        continue;
                    e.name = RecordText(cls->name);
                    if (const CountryRecord* country = m_database->Country(cls->countryLink))
                        e.country = RecordText(country->name);
                    e.classId = links[k].index;
                }
                entries.push_back(e);
            }
        }
    }
    ShowSelected();
    return !entries.empty();
}

void LineClassifier::ShowSelected()
{
    const Entry* e = Selected();
    if (!e)
        text = "- NONE -";
    else if (e->country.empty())
        text = e->name;
    else
        text = e->name + " (" + e->country + ")";
}

// Moves the selection without wrapping: with three entries and the last selected, a step of 1
// gives 3 and is refused, leaving selection and text alone. The sum is taken in 64 bits so that a
// large delta can't overflow.
bool LineClassifier::Step(int32_t delta)
{
    const int64_t next = static_cast<int64_t>(selected) + delta;
    if (next < 0 || next >= Count())
        return false;
    selected = static_cast<int32_t>(next);
    ShowSelected();
    return true;
}

const LineClassifier::Entry* LineClassifier::Selected() const
{
    return selected >= 0 && selected < Count() ? &entries[static_cast<size_t>(selected)] : nullptr;
}

const ProfileRecord* LineClassifier::SelectedProfile() const
{
    const Entry* e = Selected();
    return e && m_database ? m_database->Profile(e->profile) : nullptr;
}

// ---- NarrowbandSonar -----------------------------------------------------------------------

void NarrowbandSonar::SetBearingCursor(int32_t b)
{
    // The second addition brings negative bearings into 0 to 359: -30 becomes 330, and 725 becomes
    // 5.
    bearingCursor = ((b % 360) + 360) % 360;
    if (display)
        display->InvalidateThisWin();
    bearingShown = bearingCursor;
    // The setting carries the address of bearingShown, not its value, which is why a member is
    // used and not a local.
    Apply(SonarSetting(kBearingReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&bearingShown)));
}

void NarrowbandSonar::SetFrequencyCursor(int32_t f)
{
    frequencyCursor = std::clamp(f, 0, BandTop());
    frequencyShown = frequencyCursor;
    Apply(SonarSetting(kFrequencyReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&frequencyShown)));
}

void NarrowbandSonar::SetBand(int32_t p)
{
    if (p >= 0 && p < 6)
        band = p;
}

void NarrowbandSonar::SetArray(int32_t k)
{
    if (k >= 0 && k < 3)
        array = k;
}

NarrowbandDisplayReply* NarrowbandSonar::FindNarrowband(int32_t mount) const
{
    for (const NarrowbandAnalysis& a : analyses)
        if (a.mount == mount && a.view)
            return a.view;
    return nullptr;
}

PassiveDisplayReply* NarrowbandSonar::FindSweep() const
{
    for (const NarrowbandSweepView& s : sweeps)
        if (s.mount == Mount() && s.view)
            return s.view;
    return nullptr;
}

// The count is zeroed before the lookup, so a null result always comes with 0. Entries of the
// array are checked for null by the users here.
SensorTracker** NarrowbandSonar::SelectedTrackers(int32_t* count) const
{
    *count = 0;
    NarrowbandDisplayReply* v = FindNarrowband(Mount());
    if (!v || !v->trackers || v->trackerCount <= 0)
        return nullptr;
    *count = v->trackerCount;
    return v->trackers;
}

bool NarrowbandSonar::TrackerOn(const SensorTracker* t, int32_t mount)
{
    return t && (t->Held || t->Tracking) && t->TrackFrequency > 0 && t->MountIndex == mount;
}

SensorContact* NarrowbandSonar::DetectionAtCursor() const
{
    NarrowbandDisplayReply* v = FindNarrowband(Mount());
    return v && v->contacts ? v->contacts->FindBest(bearingCursor, 0, 0, 0, 3, -1) : nullptr;
}

namespace {

// A tracker follows a detection when it holds that contact or carries its designation.
bool FollowsDetection(const SensorTracker& t, const SensorContact& d)
{
    // The contact id is narrowed to 16 bits before it is compared with the tracker's.
    if (t.Held && t.HeldContact == static_cast<int16_t>(d.ContactId))
        return true;
    // Slot 0 means no designation; without this test, undesignated trackers and detections would
    // match each other.
    return d.TrackSlot != 0 && t.TrackSlot == d.TrackSlot && t.TrackNumber == d.TrackNumber;
}

} // namespace

void NarrowbandSonar::FollowDetection()
{
    // Cleared first, so every early exit reports failure; selectedTracker keeps its old value
    // then. The first matching tracker in array order wins.
    trackerFound = false;
    const SensorContact* d = DetectionAtCursor();
    int32_t n = 0;
    SensorTracker** trackers = SelectedTrackers(&n);
    if (!d || !trackers)
        return;
    for (int32_t i = 0; i < n; ++i) {
        const SensorTracker* t = trackers[i];
        if (TrackerOn(t, Mount()) && FollowsDetection(*t, *d)) {
            SetFrequencyCursor(t->TrackFrequency);
            selectedTracker = i;
            trackerFound = true;
            return;
        }
    }
}

void NarrowbandSonar::Rebuild()
{
    std::vector<int32_t> lines;
    if (display)
        lines = display->CollectLines();
    classifier.Rebuild(lines, filterOn);
    Apply(SonarSetting(kClassReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(classifier.text.c_str())));
    const int32_t count = classifier.Count();
    // The crew classifies only when one to five candidates are left; a longer list is too vague to
    // pick from.
    if (!config || !config->SonarCrewOn() || count < 1 || count > 5 || !contacts)
        return;
    const SensorContact* d = DetectionAtCursor();
    ContactTrackInterface* track = d && d->TrackSlot != 0 ? contacts->FindContact(d->TrackSlot, d->TrackNumber) : nullptr;
    if (!track)
        return;
    // Each contact is classified again only when the number of candidates changed.
    const int32_t key = d->TrackSlot * 256 + d->TrackNumber;
    // Slot 2 with number 7 has the key 519; the pair's second value is the candidate count last
    // used for it.
    auto done = std::find_if(classified.begin(), classified.end(), [&](const auto& c) { return c.first == key; });
    if (done != classified.end() && done->second == count)
        return;
    if (done == classified.end())
        classified.push_back({key, count});
    else
        done->second = count;
    // Scales the random number to an index: 16000 with three candidates gives 48000 / 32767 = 1.
    // The upper limit matters when the number is 32767, which would give count itself, one past
    // the end.
    const int32_t k = std::min(static_cast<int32_t>(static_cast<int64_t>(random.Next()) * count / 32767), count - 1);
    const LineClassifier::Entry& e = classifier.entries[static_cast<size_t>(k)];
    track->ClassifyAs(e.entityId, e.classId, count);
}

void NarrowbandSonar::CommitClassification()
{
    const SensorContact* d = DetectionAtCursor();
    if (!d || !host.sendToSelf)
        return;
    const LineClassifier::Entry* e = classifier.Selected();
    _Action a{};
    a.code = 15628;
    a.value = d->TrackSlot;
    a.target = d->TrackNumber;
    // Here count carries the chosen entry's id, or -1 when the list is empty.
    a.count = e ? e->id : -1;
    host.sendToSelf(a);
}

void NarrowbandSonar::ShowCrewButton()
{
    const CrewSwitchRecords shown = CrewSwitchShown(config, StationCrew::Sonar, kNarrowbandCrewSwitch);
    Apply(shown.enable);
    Apply(shown.frame);
}

void NarrowbandSonar::SetCrew(bool on) { PressCrewSwitch(config, StationCrew::Sonar, on); }

// Reads the bearing cursor at the time of the call, so callers set it first. If the allocation
// fails, the action comes back with code 0, which must not be sent.
_Action NarrowbandSonar::TrackerOrder(int32_t tracker, int32_t frequency)
{
    _Action a{};
    auto* order = static_cast<TrackerAssignRecord*>(HostAlloc(sizeof(TrackerAssignRecord)));
    if (!order)
        return a;
    *order = TrackerAssignRecord{tracker, 0, bearingCursor, 0, frequency, Mount()};
    a.code = 12020;
    a.data = reinterpret_cast<intptr_t>(order);
    return a;
}

void NarrowbandSonar::TrackerTick(std::vector<_Action>& out)
{
    // A request stays pending over the ticks until a tracker on the detection is found.
    if (followRequest && !trackerFound) {
        FollowDetection();
        if (trackerFound) {
            follow = true;
            followRequest = false;
        }
    }
    int32_t n = 0;
    SensorTracker** trackers = SelectedTrackers(&n);
    // The index is checked afresh each tick, because the tracker list may have shrunk since it was
    // stored.
    const SensorTracker* t = trackers && selectedTracker >= 0 && selectedTracker < n ? trackers[selectedTracker] : nullptr;
    if (trackerShown && trackerFound && TrackerOn(t, Mount())) {
        trackerText = TrackerDesignation(*t, contacts);
        if (follow)
            SetBearingCursor(static_cast<int32_t>(t->TrackBearing));
    } else {
        trackerText = "---";
    }
    out.push_back(SonarSetting(kTrackerReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(trackerText.c_str())));
}

namespace {

// The detections of a list in bearing order, as the operator walks them (each once).
std::vector<SensorContact*> DetectionsByBearing(SensorContactList& list)
{
    // Asks for the best contact at each whole degree from 0 up; a contact that answers at several
    // degrees keeps its first place.
    std::vector<SensorContact*> found;
    for (int32_t b = 0; b < 360; ++b)
        if (SensorContact* c = list.FindBest(b, 0, 0, 0, 1, -1))
            if (std::find(found.begin(), found.end(), c) == found.end())
                found.push_back(c);
    return found;
}

} // namespace

void NarrowbandSonar::OperatorTick(std::vector<_Action>& out, bool plotPressed)
{
    if (!config || !config->SonarCrewOn() || plotPressed)
        return;
    NarrowbandDisplayReply* v = FindNarrowband(Mount());
    PassiveDisplayReply* s = FindSweep();
    if (!v || !s || !s->gameTime)
        return;
    const double now = *s->gameTime;
    // Passes are more than 10 apart on the game clock: after one at 100, 110 is still too early.
    if (!(now - lastPass > 10.0))
        return;
    lastPass = now;
    std::vector<SensorContact*> list = v->contacts ? DetectionsByBearing(*v->contacts) : std::vector<SensorContact*>{};
    size_t next = 0;
    if (examined) {
        auto it = std::find_if(list.begin(), list.end(), [&](const SensorContact* c) { return c->ContactId == lastExamined; });
        // Resumes after the contact examined last. With ids 7, 4, 9 and 4 examined last, next is
        // 2. If that contact has gone, the list counts as finished and the array changes.
        next = it == list.end() ? list.size() : static_cast<size_t>(it - list.begin()) + 1;
    }
    if (next >= list.size()) {
        // Nothing more on this array: the next one in turn.
        operatorArray = (operatorArray + 1) % 3;
        SetArray(operatorArray);
        // Makes the next pass start at the head of the new array's list.
        examined = false;
        // Indexed by operatorArray; the ids are deliberately not in ascending order.
        const int32_t members[3] = {12001, 12003, 12002};
        out.push_back(SonarSetting(83, 0, host.widgetOf ? host.widgetOf(members[operatorArray]) : 0));
        Rebuild();
        return;
    }
    SensorContact* d = list[next];
    lastExamined = d->ContactId;
    examined = true;
    if (d->ContactId > 0) {
        // The bearing must be set before TrackerOrder and Rebuild, which both work from the
        // cursor.
        SetBearingCursor(static_cast<int32_t>(d->Bearing));
        int32_t id = 0, frequency = 0;
        // Without a usable tonal, the detection's own frequency is taken.
        if (!v->FindTonal(d->Bearing, &id, &frequency) || frequency <= 0)
            frequency = d->Frequency;
        SetFrequencyCursor(frequency);
        bool followed = false;
        for (int32_t i = 0; v->trackers && i < v->trackerCount; ++i) {
            const SensorTracker* t = v->trackers[i];
            if (t && t->HeldContact == static_cast<int16_t>(d->ContactId) && t->TrackFrequency > 0 && (t->Held || t->Tracking))
                followed = true;
        }
        if (!followed) {
            _Action order = TrackerOrder(-1, frequencyCursor);
            // An order with code 0 has no record behind it and is dropped.
            if (order.code != 0)
                out.push_back(order);
            trackerShown = true;
        }
    }
    Rebuild();
}
