// The peer link's readers of another machine's bytes: packet heads, hello, welcome, query,
// reply and the join cookies, over any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Velmora/multiplayer/PeerPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PacketHead head;
    const uint8_t* payload = nullptr;
    size_t n = 0;
    if (DecodePacket(data, size, head, payload, n, nullptr) && (payload + n != data + size || n > kMaxSessionRecord))
        std::abort();
    Hello hello;
    DecodeHello(data, size, hello, nullptr);
    Welcome welcome;
    DecodeWelcome(data, size, welcome, nullptr);
    uint32_t nonce = 0;
    DecodeQuery(data, size, nonce);
    uint64_t cookie = 0;
    if ((DecodeJoinCookie(data, size, JoinCookie::kChallenge, cookie) || DecodeJoinCookie(data, size, JoinCookie::kProof, cookie)) &&
        size != kJoinCookieSize)
        std::abort();
    Reply reply;
    if (DecodeReply(data, size, reply, nullptr) && reply.info.names.size() > kMaxHostInfoNames)
        std::abort();
    return 0;
}
