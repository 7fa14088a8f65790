// The commander of one side (0-7): its platforms in the world, the reserve taken aboard hosts,
// and every 10 s the side update, which ranks the side's common tracks, lets them plan their
// salvoes and hands attack, defence, shadowing and keep-clear tactics to the platforms that
// should act. The track list is the side's common picture (SideTracks).
#pragma once
#include <cstdint>
#include <memory>

#include "Utils/CursorList.h"
#include "engine/core/ScheduledEvent.h"
#include "engine/platforms/ListedPlatforms.h"
#include "simshared/SimObject.h"

class SaveStreamInterface;
class DoctrineScript;
class SideCommand;
class SideTracks;
class SimPlatform;
class SimWorld;
class Track;

// The side's periodic update (type 5): runs it and comes back 10 s later.
class SideUpdateEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 5;
    static constexpr double kInterval = 10.0;
    SideUpdateEvent(EventTree& tree, double time, SideCommand& side);
    // The side forgets it (shutdown deletes events before the world).
    ~SideUpdateEvent() override;
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    SideCommand& m_side;
};

class SideCommand : public SimObject {
public:
    static constexpr int kKind = 10;
    static constexpr uint32_t kBlockBytes = 72;
    static constexpr int kWindow = 4; // tracks maintained and evaluated per update

    SideCommand(SimWorld& world, int index);
    ~SideCommand() override;
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

    // A platform entering the world joins its side; the first engine-driven one of a side the
    // engine plays starts the update.
    void AddPlatform(SimPlatform& platform);
    // A platform taken aboard a host: aircraft and helicopters at the front.
    void AddToPool(SimPlatform& platform);
    // Hands the track to the side's picture (and starts a search for an underwater contact).
    void AddTrack(Track& track);
    void Update();

    bool Save(SaveStreamInterface& stream, uint16_t tag) const;
    // Refuses (false) a stream that ends or holds counts past what a side can have; what was read
    // before stays.
    bool Restore(SaveStreamInterface& stream, uint16_t tag);

    // The side's "AutoClassify" doctrine, read from the database the first time it is asked for
    // once the database is known; null when the database has none.
    DoctrineScript* ClassifyScript();

    CursorList<Track>& Tracks();
    // The side's rank of a track: 0 unranked, 1 not to be engaged, 2-255 higher first.
    uint8_t Priority(const Track& track) const;

    SimWorld& world;
    uint8_t computerPlayer = 1;
    uint8_t active = 0;
    int32_t sideIndex = 0;
    int32_t updateCursor = 0;
    ListedPlatforms sidePlatforms;
    ListedPlatforms reservePool;
    SideUpdateEvent* updateEvent = nullptr;

private:
    std::unique_ptr<DoctrineScript> m_classifyScript;
    bool m_classifyLooked = false;

    void Maintain(int from);
    void Rank(Track& track);
    void SortPass();
    void EvaluateRanked(Track& track, uint8_t priority, bool firstTrack, SimPlatform* protectedList[4],
                        int& protectedCount);
    void Reconnoitre(Track& track);
    void DispatchSearch(Track& track);
    void StartUpdate();
};
