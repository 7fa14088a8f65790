// Test support for the network layer: the requests for a connection that a connecting host sends,
// caught before any transport reads them, and such a request sent bare from an address of the
// machine's loopback network, as a sender that never answers (or gives an address not its own)
// sends it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/net/NetHost.h"

namespace platform::net {

// The first count datagrams a connecting host sends (its request, then the request sent again),
// taken by a listener's handler so that the transport never answers; fewer when they do not come.
inline std::vector<std::vector<uint8_t>> CatchConnects(size_t count)
{
    NetAddress bind;
    NetHost server, client;
    std::vector<std::vector<uint8_t>> caught;
    if (!ParseAddress("127.0.0.1", 0, bind) || !server.Listen(bind, 2))
        return caught;
    server.SetDatagramHandler([&caught](const NetAddress&, const uint8_t* bytes, size_t n) {
        caught.emplace_back(bytes, bytes + n);
        return true;
    });
    NetAddress to;
    if (!ParseAddress("127.0.0.1", server.BoundAddress().port, to) || !client.Connect(to, 0, 5000))
        return caught;
    std::vector<NetEvent> events;
    for (int round = 0; round < 300 && caught.size() < count; ++round) {
        client.Service(5, events);
        server.Service(5, events);
    }
    return caught;
}

// The port bare requests come from: below the ports the system hands out (from 32768) and below
// those the end-to-end tests host on (from 20000), so that the host's answers to a sender gone
// never reach another socket of the machine that listens on every address.
constexpr uint16_t kBarePort = 19999;

// The address of the loopback network numbered n: 127.1.0.0 and on, a fresh one for each n below
// 16,711,680.
inline NetAddress LoopbackAddress(uint32_t n, uint16_t port = 0)
{
    const uint32_t a = n + (1u << 16);
    NetAddress out;
    out.port = port;
    const uint8_t bytes[4] = {127, static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
    std::memcpy(&out.host, bytes, sizeof bytes); // network order, as the socket layer keeps it
    return out;
}

// The bytes sent once to `to` from the loopback address numbered n (port kBarePort), from a
// socket opened for it and closed at once; false when it cannot be sent.
inline bool SendBare(uint32_t n, const NetAddress& to, const std::vector<uint8_t>& bytes)
{
    DatagramSocket socket;
    const NetAddress from = LoopbackAddress(n, kBarePort);
    return socket.Open(&from) && socket.Send(to, bytes.data(), bytes.size());
}

} // namespace platform::net
