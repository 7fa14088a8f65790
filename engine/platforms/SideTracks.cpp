// A side's common track list.
#include "engine/platforms/SideTracks.h"

#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"

// Keeps a side's tracks in three structures that must change together: the ordered list, a set for
// membership and a map from engine id to one track. AddTrack files a track in all three and links
// to it, so that its destruction comes back through OnLinkNotify. Release and that notification
// both end in Forget, which repairs the set and the map.
SideTracks::~SideTracks() { Clear(); }

void SideTracks::Clear()
{
    for (Track* t = tracks.First(); t; t = tracks.First()) {
        tracks.Remove(t);
        Unlink(t);
        delete t;
    }
    m_held.clear();
    m_byTracked.clear();
}

void SideTracks::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    // A track going away is looked up by address only.
    if (reason == kReasonDestroyed && senderKind == Track::kKind) {
        auto* track = static_cast<Track*>(sender);
        if (m_held.count(track)) {
            tracks.PushCursor();
            tracks.CursorListBase::Remove(static_cast<void*>(sender));
            tracks.PopCursor();
            Forget(track);
        }
    }
}

void SideTracks::AddTrack(Track* track)
{
    if (!track || Holds(track))
        return;
    tracks.Append(track);
    m_held.insert(track);
    ++track->sidePictures;
    track->onlyPicture = track->sidePictures == 1 ? this : nullptr;
    if (track->tracked) {
        // A new id starts with a null entry; an existing one is replaced only when its track no
        // longer has a platform, so the earliest stays.
        Track*& first = m_byTracked[track->tracked->engineId];
        if (!first || !first->tracked)
            first = track;
    }
    Link(track);
}

void SideTracks::Release(Track* track)
{
    if (!Holds(track))
        return;
    tracks.PushCursor();
    tracks.Remove(track);
    tracks.PopCursor();
    // Must follow the removal from the list, or the search for a successor could pick this same
    // track again.
    Forget(track);
    Unlink(track);
}

void SideTracks::Forget(Track* track)
{
    if (m_held.erase(track)) {
        --track->sidePictures;
        // Which picture still holds it is for the search to say.
        track->onlyPicture = nullptr;
    }
    // Searched by value, since the track's platform may have changed or gone since it was filed.
    for (auto it = m_byTracked.begin(); it != m_byTracked.end(); ++it)
        if (it->second == track) {
            const uint16_t id = it->first;
            m_byTracked.erase(it);
            // Another held track of the same platform, first in list order, takes its place.
            tracks.PushCursor();
            tracks.Rewind();
            while (Track* t = tracks.Next())
                if (t->tracked && t->tracked->engineId == id) {
                    m_byTracked[id] = t;
                    break;
                }
            tracks.PopCursor();
            break;
        }
}

bool SideTracks::Holds(Track* track)
{
    if (track->sidePictures == 0)
        return false;
    // Set only while the count is one through an add. After two holders drop to one it is null,
    // and the set below answers.
    if (track->onlyPicture)
        return track->onlyPicture == this;
    return m_held.count(track) != 0;
}

Track* SideTracks::FindOf(uint16_t engineId)
{
    auto it = m_byTracked.find(engineId);
    if (it == m_byTracked.end())
        return nullptr;
    Track* t = it->second;
    // The platform is checked again because the entry may be out of date.
    return t->tracked && t->tracked->engineId == engineId ? t : nullptr;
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
