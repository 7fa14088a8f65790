// The recording transport.
#include "Velmora/multiplayer/LoopbackTransport.h"

// Records each call in order and sends nothing; Send reports success whatever it is given, and
// null or zero-length data is recorded without bytes.
bool LoopbackTransport::Send(int32_t to, const uint8_t* bytes, size_t n, bool reliable)
{
    Call c{Call::kSend, to, reliable, {}};
    if (bytes && n)
        c.bytes.assign(bytes, bytes + n);
    calls.push_back(std::move(c));
    return true;
}

void LoopbackTransport::ResetAfterSessionLost()
{
    calls.push_back({Call::kReset, 0, true, {}});
    // An id of 0 stays as it is.
    if (localId != 0)
        localId = kUnknown;
}

std::vector<LoopbackTransport::Call> LoopbackTransport::Sends() const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.kind == Call::kSend)
            out.push_back(c);
    return out;
}
