// The matchmaking file's reader over any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Velmora/multiplayer/Matchmaking.h"

// Feeds arbitrary bytes to the parser and aborts if a name, an address or the client count breaks
// its limit, whether or not the parse succeeded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MatchmakingFile f;
    ParseMatchmaking(reinterpret_cast<const char*>(data), size, f);
    for (const MatchmakingPlayer& p : f.players)
        if (p.name.size() > 29 || p.address.size() > 15)
            std::abort();
    if (f.clientCount < 0 || f.clientCount > 8)
        std::abort();
    return 0;
}
