// A side's common picture: the tracks its platforms share over the data link, one per tracked
// platform; the side command ranks and evaluates them at its update.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "Utils/CursorList.h"
#include "simshared/SimObject.h"

class Track;

class SideTracks : public SimObject {
public:
    static constexpr int kKind = 11;
    SideTracks() { m_kind = kKind; }
    // Deletes the tracks it holds.
    ~SideTracks() override;
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

    // Deletes every track it holds.
    void Clear();
    // Takes the track (once).
    void AddTrack(Track* track);
    // Lets the track go without deleting it.
    void Release(Track* track);
    bool Holds(Track* track);
    // The track of the platform with this engine id, or null.
    Track* FindOf(uint16_t engineId);
    // Tracks of platforms of that side become hostile: 5 to 4, 2 to 3.
    void DemoteOwnTracks(int side);

    CursorList<Track> tracks{false};

private:
    void Forget(Track* track);
    // Every detection asks for the side's track of its target: found by id, not by a walk.
    std::unordered_set<const Track*> m_held;
    std::unordered_map<uint16_t, Track*> m_byTracked;
};
