// The broadband sonar's model: cursor, sweeps, read-outs, sounds and the automatic operator.
#include "stations/Ulvane/BroadbandSonar.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "simshared/NavMath.h"
#include "stations/frame/CrewSwitch.h"

namespace {

// Turns the sweeps that the host fills into a cursor position, read-out records and sounds.
// Cursor, array kind and mount live in the own ship when there is one, and the sweep for the
// current mount is looked up again on each use, so a change of mount takes effect at once.
// SetCursor is the common path for tracker review and the automatic operator: it stores the
// bearing, shows it and may refresh the sound. The read-out records point into the model's own
// members, so the model must outlive them and keep those members unchanged until the host has
// applied them.
const char kBackgroundSound[] = "FX_BBbgnd.wav";

// The second modulo is needed because % keeps the sign in C++: -10 gives -10, then 350, while 370
// gives 10, then 370, then 10.
int32_t Wrap360(int32_t b) { return ((b % 360) + 360) % 360; }

bool TrackerActive(const SensorTracker& t) { return t.Held || t.Tracking; }

// A bare file name: no folder, no way out of the sound folder.
bool BareSoundName(const char* name)
{
    if (!name || !*name)
        return false;
    const std::string s = name;
    // Backslash and colon are refused along with the slash, so a Windows-style path such as
    // C:x.wav fails too. Two dots in a row are refused wherever they stand, even inside a name.
    return s.find('/') == std::string::npos && s.find('\\') == std::string::npos && s.find("..") == std::string::npos &&
           s.find(':') == std::string::npos;
}

// The view's previous index names the newest row. A missing view, an empty one or an index outside
// the row count gives null, which callers treat as nothing to show or hear.
const BearingRow* NewestRow(const PassiveDisplayReply* view)
{
    if (!view || !view->rows || !view->previous || !view->rowCount || *view->rowCount <= 0)
        return nullptr;
    const int32_t newest = *view->previous;
    return newest >= 0 && newest < *view->rowCount ? &view->rows[newest] : nullptr;
}

} // namespace

uint8_t RowLevelAt(const BearingRow& row, double bearing)
{
    const size_t n = row.bins.size();
    if (n == 0 || !std::isfinite(bearing))
        return 0;
    // fmod keeps the sign, so a negative bearing is lifted by 360: with 360 bins, -0.5 becomes
    // 359.5 and reads cell 359.
    double b = std::fmod(bearing, 360.0);
    if (b < 0)
        b += 360.0;
    size_t cell = static_cast<size_t>(b * static_cast<double>(n) / 360.0);
    // A tiny negative bearing can round up to exactly 360.0 when lifted, which gives cell n, so
    // the index is held to the last bin.
    return row.bins[cell < n ? cell : n - 1];
}

_Action BroadbandSetting(int32_t target, int32_t operation, intptr_t value, intptr_t data, intptr_t pointer)
{
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = target;
    a.operation = operation;
    a.value = value;
    a.data = data;
    a.pointer = pointer;
    return a;
}

int32_t BroadbandSonar::ArrayKindRaw() const { return own ? own->StationWord152 : 1; }
int32_t BroadbandSonar::Mount() const { return own ? own->StationWord156 : 2; }
int32_t BroadbandSonar::Centre() const { return own ? own->StationWord160 : 180; }
// Without an own ship the last bearing set is returned, so the cursor still works then.
int32_t BroadbandSonar::CursorBearing() const { return own ? own->StationWord164 : cursorShown; }

void BroadbandSonar::SetCentre(int32_t centre)
{
    if (own)
        own->StationWord160 = centre;
}

// Kinds other than 0 and 1 are stored but leave the mount as it was.
void BroadbandSonar::SelectArray(int32_t kind)
{
    if (!own)
        return;
    own->StationWord152 = kind;
    if (kind == 0)
        SelectMount(TowedMount());
    else if (kind == 1)
        SelectMount(2);
}

int32_t BroadbandSonar::TowedMount() const { return own && own->TowedArrayMount >= 0 ? own->TowedArrayMount : kTowedMount; }

void BroadbandSonar::FollowTowedArray()
{
    // The mount is compared first because SelectMount also resets the tracker index, which would
    // restart the tracker review on each call.
    if (own && own->StationWord152 == 0 && Mount() != TowedMount())
        SelectMount(TowedMount());
}

void BroadbandSonar::SelectMount(int32_t mount)
{
    if (own)
        own->StationWord156 = mount;
    trackerIndex = 0;
}

double BroadbandSonar::Now() const
{
    return own && own->GameTimeRef ? *own->GameTimeRef : 0.0;
}

// Tries the current mount first and the substitute only when no view matched. Spans are compared
// exactly, so callers must pass the same constant that AddSweep was given.
PassiveDisplayReply* BroadbandSonar::FindSweep(double span) const
{
    // A mount without sweeps of its own at 7 (a hull array) is shown from the spherical array's.
    for (const int32_t mount : {Mount(), Mount() == 7 ? 2 : -1})
        for (const BroadbandSweep& s : sweeps)
            if (s.view && s.mount == mount && s.span == span)
                return s.view;
    return nullptr;
}

// Takes only sweeps of the current mount itself, without the substitute that FindSweep allows. The
// count is zeroed first, so it is valid even when null comes back.
SensorTracker** BroadbandSonar::Trackers(double span, int32_t* count) const
{
    *count = 0;
    for (const BroadbandSweep& s : sweeps)
        if (s.view && s.mount == Mount() && s.span == span) {
            *count = s.view->trackers ? s.view->trackerCount : 0;
            return s.view->trackers;
        }
    return nullptr;
}

void BroadbandSonar::AddSweep(PassiveDisplayReply* view, double span, int32_t mount)
{
    sweeps.push_back({view, span, mount});
}

void BroadbandSonar::SetCursor(int32_t bearing, bool refreshSound)
{
    // The bearing is stored here and in the own ship before the sound is refreshed, because
    // UpdateSound reads it back through CursorBearing.
    cursorShown = Wrap360(bearing);
    if (own)
        own->StationWord164 = cursorShown;
    if (host.applyNow)
        host.applyNow(BroadbandSetting(kCursorReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&cursorShown)));
    if (refreshSound)
        UpdateSound();
}

int32_t BroadbandSonar::SnrAt(int32_t bearing) const
{
    const BearingRow* row = NewestRow(FindSweep(30.0));
    if (!row || row->level == 0)
        return 0;
    const int32_t f = row->level;
    const int32_t v = RowLevelAt(*row, bearing);
    // The excess over the floor in eighths of the floor: level 90 over floor 10 gives 80 * 8 / 10
    // = 64. The zero floor was turned away above, as it would divide by zero.
    const int32_t snr = ((v - f) * 8) / f;
    return snr < 0 ? 0 : snr;
}

// Each echo is measured from the wide-aperture array, so it is projected to a point and seen again
// from the current mount, which may lie elsewhere. The first cell whose point falls less than 2
// degrees from the bearing gives the range, and 0 stands for no range.
int32_t BroadbandSonar::WaaRange(int32_t bearing) const
{
    if (!waa || !waa->rows || !waa->previous || !waa->rowCount || !own)
        return 0;
    const int32_t newest = *waa->previous;
    if (newest < 0 || newest >= *waa->rowCount)
        return 0;
    SensorPosition p0, p1;
    if (!own->GetSensorPosition(Mount(), &p0) || !own->GetSensorPosition(kWaaMount, &p1))
        return 0;
    const EchoRow& row = waa->rows[newest];
    const size_t n = row.ranges.size();
    for (size_t i = 0; i < n; ++i) {
        const int32_t r = row.ranges[i];
        if (r <= 0)
            continue;
        const double c = static_cast<double>(i) * 360.0 / static_cast<double>(n);
        double x = 0, y = 0;
        ProjectPoint(p1.x, p1.y, c, r, x, y);
        if (std::fabs(AngleDiff(bearing, BearingTo(x - p0.x, y - p0.y))) < 2)
            return static_cast<int32_t>(Range2D(x - p0.x, y - p0.y));
    }
    return 0;
}

SensorTracker* BroadbandSonar::TrackerNear(double bearing, double tolerance, bool strict) const
{
    int32_t count = 0;
    SensorTracker** trackers = Trackers(30.0, &count);
    for (int32_t i = 0; trackers && i < count; ++i) {
        SensorTracker* t = trackers[i];
        if (!t || !TrackerActive(*t) || t->MountIndex != Mount())
            continue;
        // The difference is folded across north: a tracker at 358 and a bearing of 1 differ by
        // 357, which becomes 3.
        double d = std::fabs(std::fmod(t->TrackBearing - bearing, 360.0));
        if (d > 180)
            d = 360 - d;
        if (strict ? d < tolerance : d <= tolerance)
            return t;
    }
    return nullptr;
}

void BroadbandSonar::FillTrackerTexts(const SensorTracker* tracker)
{
    if (!tracker) {
        trackerText = "---";
        contactText = "---";
        return;
    }
    trackerText = std::string(1, TrackerLetter(*tracker));
    // Left alone when there is no tracker; BuildDragReadouts then sets it itself or shows dashes
    // instead.
    trackerSnr = tracker->TrackStrength;
    contactText = TrackerDesignation(*tracker, contacts);
}

void BroadbandSonar::BuildReadouts(std::vector<_Action>& out)
{
    FillTrackerTexts(TrackerNear(CursorBearing(), 3.0, false));
    snrShown = SnrAt(CursorBearing());
    // Static because the record keeps only the address, which must stay valid after this method
    // returns.
    static const char kNone[] = "---";
    const int32_t range = WaaRange(CursorBearing());
    rangeShown = range;
    out.push_back(BroadbandSetting(kTrackerReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(trackerText.c_str())));
    out.push_back(BroadbandSetting(kContactReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(contactText.c_str())));
    out.push_back(BroadbandSetting(kSnrReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&snrShown)));
    out.push_back(range == 0 ? BroadbandSetting(kWaaReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(kNone))
                             : BroadbandSetting(kWaaReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&rangeShown)));
}

void BroadbandSonar::BuildDragReadouts(int32_t bearing, std::vector<_Action>& out)
{
    static const char kNone[] = "---";
    // Dragging uses a wider but strict limit: a tracker 4.9 degrees off is taken and one exactly 5
    // off is not.
    const SensorTracker* tracker = TrackerNear(bearing, 5.0, true);
    bool found = tracker != nullptr;
    if (tracker) {
        FillTrackerTexts(tracker);
    } else {
        // A detection without a tracker: its level over the floor and no designation yet.
        PassiveDisplayReply* s = FindSweep(30.0);
        const SensorContact* d = s && s->contacts ? s->contacts->FindBest(bearing, 0, 0, 0, 3, -1) : nullptr;
        trackerText = "---";
        contactText = "---";
        if (d) {
            found = true;
            trackerSnr = SnrAt(bearing);
        }
    }
    out.push_back(BroadbandSetting(kTrackerReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(trackerText.c_str())));
    out.push_back(found ? BroadbandSetting(kSnrReadOut, 2, 0, 0, reinterpret_cast<intptr_t>(&trackerSnr))
                        : BroadbandSetting(kSnrReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(kNone)));
    out.push_back(BroadbandSetting(kContactReadOut, 1, 0, 0, reinterpret_cast<intptr_t>(contactText.c_str())));
}

bool BroadbandSonar::ReviewTrackers()
{
    int32_t count = 0;
    SensorTracker** trackers = Trackers(30.0, &count);
    for (int32_t step = 1; trackers && step <= count; ++step) {
        // Starts one past the last tracker chosen and wraps, so with index 3 of 4 the first look
        // is at 0. The loop runs a full round and ends on the starting tracker, so a lone active
        // one is chosen again. With a count of zero the modulo is never reached.
        const int32_t i = (((trackerIndex < 0 ? -1 : trackerIndex) + step) % count + count) % count;
        SensorTracker* t = trackers[i];
        if (t && TrackerActive(*t) && t->MountIndex == Mount()) {
            trackerIndex = i;
            SetCursor(static_cast<int32_t>(t->TrackBearing), true);
            return true;
        }
    }
    return false;
}

bool BroadbandSonar::RapidLocalise(double bearing)
{
    if (!contacts || !waa)
        return false;
    SensorTracker* tracker = TrackerNear(bearing, 3.0, false);
    if (!tracker)
        return false;
    const int32_t range = WaaRange(static_cast<int32_t>(tracker->TrackBearing));
    if (range == 0)
        return false;
    // The addresses of the tracker's own number and slot are passed, so whatever the contact
    // manager writes there lands in the tracker.
    return contacts->Localise(Now(), Mount(), &tracker->TrackNumber, &tracker->TrackSlot, tracker->HeldContact,
                              tracker->TrackBearing, range);
}

void BroadbandSonar::RunOperator()
{
    if (!config || !config->SonarCrewOn())
        return;
    PassiveDisplayReply* s = FindSweep(30.0);
    const BearingRow* row = NewestRow(s);
    const double now = Now();
    // The comparison is strict: after a pass at 5 s, 15 s is still too early and 15.1 s is not.
    if (!row || !s->contacts || !(now > lastOperatorPass + 10.0))
        return;
    // Set before a detection is chosen, so a pass that finds nothing to take also uses up the ten
    // seconds.
    lastOperatorPass = now;
    // The operator goes round the array's detections, one a pass, from the one last examined; noise
    // peaks of the picture are not contacts.
    SensorContactList& list = *s->contacts;
    const int32_t n = list.ContactCount();
    // If the detection examined last has left the list, next stays 0 and the round starts again
    // from the first.
    int32_t next = 0;
    for (int32_t i = 0; i < n; ++i)
        if (const SensorContact* c = list.ContactAt(i); c && c->ContactId == lastOperatorDetection)
            next = i + 1;
    SensorContact* d = n > 0 ? list.ContactAt(next < n ? next : 0) : nullptr;
    if (!d)
        return;
    // Remembered before the checks below, so a refused detection is passed over next time and
    // cannot hold up the round.
    lastOperatorDetection = d->ContactId;
    // A mirror image of a both-sides array is no detection; a faint one is taken once it has lasted.
    if (!(d->HeldTime > 0) || d->ContactId <= 0 || !(d->HeldTime > 60 || d->SignalLevel > row->level))
        return;
    // The operator listens to the detection it works on; one the contact manager already knows is
    // also localised (every detection reaches the manager at once, so keeping the cursor still for
    // known ones would keep it still for good).
    SetCursor(static_cast<int32_t>(d->Bearing), true);
    if (contacts && waa && contacts->FindContact(d->TrackSlot, d->TrackNumber))
        RapidLocalise(d->Bearing);
}

void BroadbandSonar::ToggleCrew() { PressCrewSwitch(config, StationCrew::Sonar, !CrewOn(config, StationCrew::Sonar)); }

void BroadbandSonar::BuildCrewSwitch(std::vector<_Action>& out) const
{
    const CrewSwitchRecords shown = CrewSwitchShown(config, StationCrew::Sonar, kCrewSwitch);
    out.push_back(shown.enable);
    out.push_back(shown.frame);
}

void BroadbandSonar::UpdateSound()
{
    PassiveDisplayReply* s = FindSweep(30.0);
    const BearingRow* newest = NewestRow(s);
    // Returning here leaves sounds that already play as they are; StopSounds is what ends them.
    if (!newest || !audioOn)
        return;
    const int32_t cursor = CursorBearing();
    const SensorContact* d = s->contacts ? s->contacts->FindBest(cursor, 0, 0, 0, 3, -1) : nullptr;
    // The newest row: what the operator hears is what the waterfall has just drawn.
    const BearingRow& row = *newest;
    const int32_t f = row.level;
    const int32_t v = RowLevelAt(row, cursor);
    const char* name = nullptr;
    if (d) {
        name = host.soundNameOf ? host.soundNameOf(*d) : nullptr;
        // A name from the database is a bare file name of the sound folder, nothing else.
        if (name && !BareSoundName(name)) {
            std::fprintf(stderr, "Ulvane: contact sound \"%s\" is not a bare name\n", name);
            name = nullptr;
        }
    }
    if (!backgroundSound && host.soundPlay)
        backgroundSound = host.soundPlay(kBackgroundSound, 1, 1, 0, nullptr, 0, 1);
    if (backgroundSound) {
        if (host.soundVolume)
            host.soundVolume(backgroundSound, f);
        if (host.soundStart)
            host.soundStart(backgroundSound);
    }
    // The old sound is released before another is created, and also when the contact has no usable
    // name. Names differing only in case count as the same sound, so it is not created again.
    if (contactSound && (!name || strcasecmp(name, contactSoundName.c_str()) != 0)) {
        if (host.soundStop)
            host.soundStop(contactSound);
        if (host.soundRelease)
            host.soundRelease(contactSound);
        contactSound = 0;
        contactSoundName.clear();
    }
    if (!contactSound && name && host.soundPlay) {
        contactSound = host.soundPlay(name, 1, 1, 0, nullptr, 0, 1);
        contactSoundName = name;
    }
    if (contactSound) {
        // The volume is set before the start, so the sound begins at the level of the current
        // cursor bearing.
        if (host.soundVolume)
            host.soundVolume(contactSound, v - f > 0 ? v - f : 0);
        if (host.soundStart)
            host.soundStart(contactSound);
    }
}

void BroadbandSonar::StopSounds()
{
    // Zeroed handles make a second call harmless and let the next UpdateSound create both sounds
    // afresh.
    for (intptr_t* sound : {&backgroundSound, &contactSound}) {
        if (*sound) {
            if (host.soundStop)
                host.soundStop(*sound);
            if (host.soundRelease)
                host.soundRelease(*sound);
        }
        *sound = 0;
    }
    contactSoundName.clear();
}
