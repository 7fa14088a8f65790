// The current multiplayer session.
#include "Velmora/simclient/MPSession.h"

namespace {
// Hands out one non-owning session pointer, null until set; replacing it deletes nothing.
MPSession* g_session = nullptr;
}

MPSession* GetMPSession() { return g_session; }
void SetMPSession(MPSession* session) { g_session = session; }
