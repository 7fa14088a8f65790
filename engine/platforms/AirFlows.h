// Air traffic flows of a mission: aircraft of given types launched at a rate from a start line
// (or a host), each flying to a random point of an end line and leaving the world there.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/BrinemarkPublic.h"
#include "engine/core/ScheduledEvent.h"
#include "simshared/SimObject.h"

class SimEngine;
class SimPlatform;

class WorldObjectRecord : public SimObject {
public:
    static constexpr int kKind = 12;
    static constexpr double kMapLimit = 1200000.0;
    WorldObjectRecord(SimEngine& engine, const MsgCreateWorldObject& m);
    // Reason 1 from the host: the flow is done.
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;
    void AddEntry(int16_t entityIndex, int32_t count);
    void RemoveEntry(size_t index);
    // The launches due now.
    void Step();

    struct Entry {
        int16_t entityIndex = -1;
        int32_t left = 0;
    };
    SimEngine& engine;
    int32_t launchesPerHour = 1;
    double startX = 0, startY = 0, endX = 0, endY = 0;
    double lineWidth = 0, heightTop = 0, heightBottom = 0;
    double firstLaunchAt = 0;
    int32_t launchCount = 0;
    bool firstPending = true;
    bool startOffMap = false;
    double bearing = 0;
    uint16_t objectId = 0;
    double nextLaunchAt = 0;
    SimPlatform* host = nullptr;
    std::vector<Entry> entries;
    bool done = false;
};

// Runs a flow's launches at its next launch time (type 10).
class GroupEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 10;
    GroupEvent(EventTree& tree, double time, SimEngine& engine, uint16_t objectId);
    // Deletes the flow (and itself) once it is done or has nothing left to launch.
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    SimEngine& m_engine;
    uint16_t m_objectId;
};

// The world's flow of that id, or null.
WorldObjectRecord* FindAirFlow(SimEngine& engine, uint16_t objectId);
