// What the simulation client uses of the multiplayer session: whether one exists, whether this
// machine hosts it, and sending a record (16-bit size first) to the host or to every other peer.
#pragma once
#include <cstddef>

class SessionRelay {
public:
    virtual ~SessionRelay() = default;
    virtual bool IsHost() const = 0;
    // Nothing happens when not connected.
    virtual void SendToHost(const void* record, size_t size) = 0;
    virtual void SendToAll(const void* record, size_t size) = 0;
};

// The one session object; null without a multiplayer session.
SessionRelay* GetSessionRelay();
void SetSessionRelay(SessionRelay* session);
