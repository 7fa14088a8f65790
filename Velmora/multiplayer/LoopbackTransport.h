// A transport that only records: every send and control call in order, with the ids set by hand.
#pragma once
#include <string>
#include <vector>

#include "Velmora/multiplayer/PeerTransport.h"

class LoopbackTransport final : public PeerTransport {
public:
    struct Call {
        enum Kind { kSend, kDrop, kTerminate, kReset, kStopAnswering, kHostInfo } kind;
        int32_t to = 0; // send target or dropped id
        bool reliable = true;
        std::vector<uint8_t> bytes;
    };
    bool Send(int32_t to, const uint8_t* bytes, size_t n, bool reliable) override;
    int32_t LocalId() const override { return localId; }
    int32_t HostId() const override { return hostId; }
    bool Hosting() const override { return hosting; }
    void StopAnsweringQueries() override { calls.push_back({Call::kStopAnswering, 0, true, {}}); }
    void DestroyPeer(int32_t id) override { calls.push_back({Call::kDrop, id, true, {}}); }
    void TerminateSession() override { calls.push_back({Call::kTerminate, 0, true, {}}); }
    void ResetAfterSessionLost() override;
    void SetHostInfo(const std::vector<uint8_t>& bytes) override { calls.push_back({Call::kHostInfo, 0, true, bytes}); }

    // The sends only, in order.
    std::vector<Call> Sends() const;

    int32_t localId = kUnknown, hostId = kUnknown;
    bool hosting = false;
    std::vector<Call> calls;
};
