// The multiplayer layer's life.
#include "Velmora/multiplayer/MultiplayerLayer.h"

#include <memory>
#include <utility>

#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/simclient/SessionRelay.h"

namespace {
// Keeps the layer's queue, link and session alive and hands plain pointers to them to the rest of
// the program. InitMultiplayer must come first; a session is then made on top of the queue and
// registered as both the current session and the simulation client's relay. Teardown clears each
// registration before the object behind it goes.
std::unique_ptr<MPMsgQ> g_ownedQueue;
std::unique_ptr<PeerLink> g_ownedLink;
std::unique_ptr<MPSession> g_ownedSession;
} // namespace

bool InitMultiplayer()
{
    if (g_ownedQueue)
        return false;
    g_ownedQueue = std::make_unique<MPMsgQ>();
    g_ownedLink = std::make_unique<PeerLink>(*g_ownedQueue);
    SetMultiplayerQueue(g_ownedQueue.get());
    return true;
}

void ShutdownMultiplayer()
{
    // The network thread writes the queue and may call into the session's clock: it goes first.
    g_ownedLink.reset();
    DestroyMultiplayerSession();
    SetMultiplayerQueue(nullptr);
    g_ownedQueue.reset();
}

MPMsgQ* MultiplayerQueue() { return g_ownedQueue.get(); }
PeerLink* MultiplayerLink() { return g_ownedLink.get(); }

bool CreateMultiplayerSession(PeerTransport& transport, MPServices services, const char* name, int32_t maxPlayers)
{
    if (!g_ownedQueue)
        return false;
    // With a session already there the transport, services and name given are not used, yet the
    // answer is still true.
    if (!g_ownedSession) {
        // Records left from an earlier session must not reach the new one.
        g_ownedQueue->Clear();
        g_ownedSession = std::make_unique<MPSession>(transport, std::move(services), maxPlayers, name);
        SetSession(g_ownedSession.get());
        SetSessionRelay(g_ownedSession.get());
    }
    return true;
}

void DestroyMultiplayerSession()
{
    if (!g_ownedSession)
        return;
    SetSessionRelay(nullptr);
    SetSession(nullptr);
    g_ownedSession.reset();
}
