// The pump over a byte stream cut into records from any sender, on a client with a live mirror
// and on a host with an engine queue: nothing it is handed may crash it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Velmora/multiplayer/LoopbackTransport.h"
#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityMirror.h"
#include "platform/DebugSink.h"

namespace {

struct Peers {
    Peers()
    {
        platform::SetDebugHook([](std::string_view) {});
        std::atexit([] { DeleteAllEntities(); });
        host.hosting = true;
        host.localId = host.hostId = 1;
        client.localId = 2;
        client.hostId = 1;
        hostSession = std::make_unique<MPSession>(host, MPServices{}, 8, "Alda");
        clientSession = std::make_unique<MPSession>(client, MPServices{}, 8, "Brisk");
        q.PostPlayerAdded(1, "Alda");
        q.PostPlayerAdded(2, "Brisk");
        PumpSession(*hostSession, q);
    }
    MirrorFeed feed;
    LoopbackTransport host, client;
    std::unique_ptr<MPSession> hostSession, clientSession;
    MPMsgQ q;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Peers* peers = new Peers;
    // Each record: a byte naming its sender (0-3), two bytes of length, the record.
    size_t at = 0;
    while (at + 3 <= size) {
        const int32_t from = data[at] & 3;
        const size_t n = std::min<size_t>(static_cast<size_t>(data[at + 1] | (data[at + 2] << 8)), size - at - 3);
        peers->q.PostRecord(from, data + at + 3, n);
        at += 3 + n;
    }
    MPMsgQ copy;
    MPEvent e;
    std::vector<MPEvent> events;
    while (peers->q.Pop(e))
        events.push_back(e);
    for (const MPEvent& ev : events) {
        peers->q.Post(ev);
        copy.Post(ev);
    }
    PumpSession(*peers->clientSession, peers->q);
    PumpSession(*peers->hostSession, copy);
    peers->host.calls.clear();
    peers->client.calls.clear();
    if (EntityTable().size() > 1000)
        DeleteAllEntities();
    return 0;
}
