// "MPMsgQ": what the network thread hands the window thread. Typed events, copied in whole under
// a lock; nothing in them points anywhere. A full queue keeps what it has and marks itself
// overflowed, which the pump turns into a lost session: a dropped record would desynchronise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Velmora/multiplayer/FoundHost.h"

struct MPEvent {
    enum Kind : uint8_t {
        kRecord,        // a peer's record; from: the transport's sender
        kPlayerAdded,   // 202: from = the player's id, name
        kPlayerRemoved, // 203: from = the player's id
        kSessionLost,   // 201: value = reason (1 ended or lost, 2 removed by the host)
        kHostFound,     // 209: host
        kEnumDone,      // 213: value = result (1 ended by itself, 2 cancelled)
        kConnectDone,   // 215: value = result (0 connected)
    };
    Kind kind = kRecord;
    int32_t from = 0;
    int32_t value = 0;
    std::string name;
    std::vector<uint8_t> bytes;
    FoundHost host;
};

// A client's launch that the host's pump holds until the launch's creation (engine type 22)
// arrives: the new platform's id and the records of its motion (type 24) and velocity (type 26),
// each empty until it came.
struct HeldLaunch {
    int32_t id = 0;
    std::vector<uint8_t> state, velocity;
};

class MPMsgQ {
public:
    static constexpr size_t kCapacity = 4096;
    explicit MPMsgQ(size_t capacity = kCapacity) : m_capacity(capacity) {}

    // Any thread. False (and overflowed) when full.
    bool Post(MPEvent event);
    bool PostRecord(int32_t from, const uint8_t* bytes, size_t n);
    bool PostPlayerAdded(int32_t id, const std::string& name);
    bool PostPlayerRemoved(int32_t id);
    bool PostSessionLost(int32_t reason);
    // EnumDone or ConnectDone with its result.
    bool PostResult(MPEvent::Kind kind, int32_t result);

    // Window thread: the oldest event, false when empty.
    bool Pop(MPEvent& out);
    // Any thread: how many of the sender's records wait to be popped, so that the network thread
    // can bound what one peer holds of the queue.
    size_t PendingFrom(int32_t from) const;
    // True once after the queue overflowed (the flag is cleared).
    bool TakeOverflow();
    size_t Size() const;
    // Window thread: the events and the held launches go.
    void Clear();

    // Window thread only: the launches the pump holds for this queue's records.
    std::deque<HeldLaunch> heldLaunches;

private:
    mutable std::mutex m_lock;
    std::deque<MPEvent> m_events;
    std::map<int32_t, size_t> m_pendingFrom; // records only; no entry at 0
    size_t m_capacity;
    bool m_overflowed = false;
};
