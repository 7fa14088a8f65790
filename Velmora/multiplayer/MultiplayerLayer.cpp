// The multiplayer layer's life.
#include "Velmora/multiplayer/MultiplayerLayer.h"

#include <memory>
#include <utility>

#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/simclient/SessionRelay.h"

namespace {
std::unique_ptr<MPMsgQ> g_queue;
std::unique_ptr<MPSession> g_session;
} // namespace

bool InitMultiplayer()
{
    if (g_queue)
        return false;
    g_queue = std::make_unique<MPMsgQ>();
    SetMultiplayerQueue(g_queue.get());
    return true;
}

void ShutdownMultiplayer()
{
    DestroyMultiplayerSession();
    SetMultiplayerQueue(nullptr);
    g_queue.reset();
}

MPMsgQ* MultiplayerQueue() { return g_queue.get(); }

bool CreateMultiplayerSession(PeerTransport& transport, MPServices services, const char* name, int32_t maxPlayers)
{
    if (!g_queue)
        return false;
    if (!g_session) {
        g_queue->Clear();
        g_session = std::make_unique<MPSession>(transport, std::move(services), maxPlayers, name);
        SetSession(g_session.get());
        SetSessionRelay(g_session.get());
    }
    return true;
}

void DestroyMultiplayerSession()
{
    if (!g_session)
        return;
    SetSessionRelay(nullptr);
    SetSession(nullptr);
    g_session.reset();
}
