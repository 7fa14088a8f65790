// The program's multiplayer layer: the queue the network writes, and the one session with its
// place as the simulation client's relay. Window thread only.
#pragma once
#include <cstdint>

#include "Velmora/multiplayer/MPSession.h"

class MPMsgQ;
class PeerLink;
class PeerTransport;

// Makes the queue and the peer link that writes it; false when the layer is already up.
bool InitMultiplayer();
// Stops the link, then destroys any session and the queue.
void ShutdownMultiplayer();
MPMsgQ* MultiplayerQueue();
PeerLink* MultiplayerLink();

// False without the layer. A session that exists already is kept.
bool CreateMultiplayerSession(PeerTransport& transport, MPServices services, const char* name, int32_t maxPlayers);
void DestroyMultiplayerSession();
