// What the session needs of the network: sends to everyone, the host or one player, the ids of
// this machine and of the host, and the host's control over the session. The peer link is the
// real one; tests and tools use LoopbackTransport. Ids: host 1, clients 2, 3, ...
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class PeerTransport {
public:
    static constexpr int32_t kToAll = 0;   // every other player
    static constexpr int32_t kToHost = -2; // the host player
    static constexpr int32_t kUnknown = -1;

    virtual ~PeerTransport() = default;
    // reliable: delivered in order or the session is lost; only time syncs and keep-alives
    // go without.
    virtual bool Send(int32_t to, const uint8_t* bytes, size_t n, bool reliable) = 0;
    virtual int32_t LocalId() const = 0; // kUnknown until known
    virtual int32_t HostId() const = 0;  // kUnknown until known
    virtual bool Hosting() const = 0;
    virtual void StopAnsweringQueries() = 0;
    // Host only: disconnects the player.
    virtual void DestroyPeer(int32_t id) = 0;
    // Host only: ends the session for everyone.
    virtual void TerminateSession() = 0;
    virtual void ResetAfterSessionLost() = 0;
    // The bytes of MPHostInfo the host answers queries with.
    virtual void SetHostInfo(const std::vector<uint8_t>& bytes) = 0;
};
