// The current multiplayer session.
#include "Velmora/simclient/SessionRelay.h"

namespace {
SessionRelay* g_session = nullptr;
}

SessionRelay* GetSessionRelay() { return g_session; }
// Only the pointer is swapped; the previous session object is not deleted.
void SetSessionRelay(SessionRelay* session) { g_session = session; }
