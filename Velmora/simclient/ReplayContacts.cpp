/*
 * Turns a contact track's state at a hook event into a replay record and appends it to the current
 * recorder. RecordContactEvent checks the recorder, then ContactRecord fills in the position, the
 * appearance or both, as the event requires. Record and solution times are both shifted by
 * dayStart, so callers pass unshifted game time.
 */
#include "Velmora/simclient/ReplayContacts.h"

#include "Velmora/simclient/ContactTrack.h"

namespace replay {
namespace {

// A contact with a solution stands at it; without, at the sensor of its newest sample.
Fix ContactFix(const ContactTrack& t, double dayStart)
{
    Fix f;
    f.solutionTime = t.solutionTime + dayStart;
    int slot = 0;
    // Stays null for a track with a solution, but also when no sample is found; both cases take
    // the solution fields below.
    const ContactSample* sample = t.hasSolution ? nullptr : t.NewestSample(&slot);
    if (!sample) {
        f.x = t.solutionX;
        f.y = t.solutionY;
        f.z = t.solutionZ;
        f.speed = t.speed;
        f.course = t.course;
        return f;
    }
    f.x = sample->sensorX;
    f.y = sample->sensorY;
    f.z = t.solutionZ;
    f.speed = sample->value3;
    f.course = sample->value1;
    f.fromSample = true;
    f.bearing = sample->bearing;
    f.range = sample->range;
    f.slot = slot;
    // The range test comes first because slot indexes both arrays.
    f.sensorKind = slot >= 0 && slot < ContactTrackBase::kSlots && !t.slots[slot].empty() ? t.slotKinds[slot] : -1;
    return f;
}

Look ContactLook(ContactTrack& t)
{
    Look l;
    l.objectKind = t.IsHighlighted() ? 4 : 2;
    l.column = t.SymbolColumn();
    l.row = t.SymbolRow();
    l.colour = t.Colour();
    // The label as it stands: the track's own GetLabel renews it and reports that change here.
    l.label = t.TacticalObject::GetLabel();
    l.name = t.GetPlatformName();
    l.alliance = t.alliance;
    return l;
}

} // namespace

Record ContactRecord(int32_t event, ContactTrack& track, double gameTime, double dayStart)
{
    Record r;
    // Game time 30 with dayStart 36000 gives 36030.
    r.time = gameTime + dayStart;
    r.id = track.Serial();
    switch (event) {
    case 1:
        r.kind = kContactCreated;
        r.look = ContactLook(track);
        r.fix = ContactFix(track, dayStart);
        break;
    case 5:
        r.kind = kContactSolution;
        r.fix = ContactFix(track, dayStart);
        break;
    case 6:
        r.kind = kSymbolChange;
        r.look = ContactLook(track);
        break;
    // A drop carries only time and id.
    case 8: r.kind = kRemoved; break;
    default: r.kind = -1; break;
    }
    return r;
}

void RecordContactEvent(int32_t event, ContactTrack& track, double gameTime)
{
    Recorder* recorder = GetRecorder();
    // Events arriving during a pause are dropped, not queued.
    if (!recorder || recorder->Paused())
        return;
    const Record r = ContactRecord(event, track, gameTime, recorder->dayStart);
    if (r.kind >= 0)
        recorder->Append(r);
}

} // namespace replay
