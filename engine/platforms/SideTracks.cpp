// A side's common track list.
#include "engine/platforms/SideTracks.h"

#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"

SideTracks::~SideTracks()
{
    for (Track* t = tracks.First(); t; t = tracks.First()) {
        tracks.Remove(t);
        Unlink(t);
        delete t;
    }
}

void SideTracks::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    // A track going away is looked up by address only.
    if (reason == kReasonDestroyed && senderKind == Track::kKind)
        tracks.CursorListBase::Remove(static_cast<void*>(sender));
}

void SideTracks::AddTrack(Track* track)
{
    if (!track || Holds(track))
        return;
    tracks.Append(track);
    Link(track);
}

void SideTracks::Release(Track* track)
{
    if (tracks.Remove(track))
        Unlink(track);
}

bool SideTracks::Holds(Track* track)
{
    tracks.PushCursor();
    const bool held = tracks.Contains(track);
    tracks.PopCursor();
    return held;
}

Track* SideTracks::FindOf(uint16_t engineId)
{
    Track* found = nullptr;
    tracks.PushCursor();
    tracks.Rewind();
    while (Track* t = tracks.Next())
        if (t->tracked && t->tracked->engineId == engineId) {
            found = t;
            break;
        }
    tracks.PopCursor();
    return found;
}

void SideTracks::DemoteOwnTracks(int side)
{
    tracks.PushCursor();
    tracks.Rewind();
    while (Track* t = tracks.Next())
        if (t->tracked && t->tracked->side == side) {
            if (t->identity == 5)
                t->identity = 4;
            else if (t->identity == 2)
                t->identity = 3;
        }
    tracks.PopCursor();
}
