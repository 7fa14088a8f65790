// The network layer on 127.0.0.1: a connection with its data, records both ways on both
// channels, a disconnect the other side hears with its data, and datagrams on the host's own
// port answered through it. Every wait is bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/NetHost.h"

namespace {

using namespace platform::net;

// Two hosts serviced together; each keeps its events until a test takes them.
struct Pair {
    NetHost* a;
    NetHost* b;
    std::vector<NetEvent> aEvents, bEvents;
    // Services both until `at` has an event of that kind, at most 300 rounds of 10 ms.
    bool Await(NetHost& at, NetEvent::Kind kind, NetEvent& out)
    {
        std::vector<NetEvent>& mine = &at == a ? aEvents : bEvents;
        for (int round = 0; round < 300; ++round) {
            for (auto it = mine.begin(); it != mine.end(); ++it) {
                if (it->kind == kind) {
                    out = std::move(*it);
                    mine.erase(it);
                    return true;
                }
            }
            a->Service(5, aEvents);
            b->Service(5, bEvents);
        }
        return false;
    }
};

TEST(NetHost, ConnectSendBothWaysAndDisconnectOnLoopback)
{
    NetAddress bind;
    ASSERT_TRUE(ParseAddress("127.0.0.1", 0, bind));
    NetHost server;
    ASSERT_TRUE(server.Listen(bind, 4));
    const NetAddress bound = server.BoundAddress();
    ASSERT_NE(bound.port, 0);
    EXPECT_EQ(bound.Text(), "127.0.0.1");
    NetAddress to;
    ASSERT_TRUE(ParseAddress("127.0.0.1", bound.port, to));
    NetHost client;
    ASSERT_TRUE(client.Connect(to, 77, 5000));
    Pair pair{&server, &client, {}, {}};
    NetEvent e;
    ASSERT_TRUE(pair.Await(server, NetEvent::kConnected, e));
    EXPECT_EQ(e.data, 77u);
    const uint32_t peer = e.peer;
    ASSERT_TRUE(pair.Await(client, NetEvent::kConnected, e));
    const uint32_t hostPeer = e.peer;
    const std::vector<uint8_t> hello{1, 2, 3};
    ASSERT_TRUE(client.Send(hostPeer, hello.data(), hello.size(), true));
    ASSERT_TRUE(pair.Await(server, NetEvent::kReceived, e));
    EXPECT_EQ(e.bytes, hello);
    EXPECT_EQ(e.channel, 0);
    ASSERT_TRUE(server.Send(peer, hello.data(), 2, false));
    ASSERT_TRUE(pair.Await(client, NetEvent::kReceived, e));
    EXPECT_EQ(e.bytes, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(e.channel, 1);
    EXPECT_EQ(server.PeerAddress(peer).Text(), "127.0.0.1");
    server.Disconnect(peer, 4);
    ASSERT_TRUE(pair.Await(client, NetEvent::kDisconnected, e));
    EXPECT_EQ(e.data, 4u);
    EXPECT_FALSE(server.Send(999, hello.data(), 1, true)) << "no such peer";
}

// Connections begun and abandoned in the handshake: four fill a host of four slots; the host
// keeps at most two handshakes of one address (the newest), and none past its deadline, so an
// honest connect gets in either way.
TEST(NetHost, AbandonedHandshakesLeaveSlotsFree)
{
    const struct Case {
        const char* name;
        uint32_t withinMs;
        size_t perAddress;
        int waitMs; // before the honest connect
    } cases[] = {{"per address", 60000, 2, 0}, {"deadline", 100, 8, 200}};
    for (const Case& c : cases) {
        NetAddress bind;
        ASSERT_TRUE(ParseAddress("127.0.0.1", 0, bind));
        NetHost server;
        ASSERT_TRUE(server.Listen(bind, 4));
        server.LimitHandshakes(c.withinMs, c.perAddress);
        NetAddress to;
        ASSERT_TRUE(ParseAddress("127.0.0.1", server.BoundAddress().port, to));
        std::vector<NetEvent> events;
        for (int i = 0; i < 4; ++i) {
            NetHost gone;
            ASSERT_TRUE(gone.Connect(to, 0, 5000));
            gone.Service(0, events); // its connect leaves; it hears nothing more
            server.Service(5, events);
        }
        for (int waited = 0; waited < c.waitMs; waited += 10)
            server.Service(10, events);
        EXPECT_TRUE(events.empty()) << c.name;
        NetHost client;
        ASSERT_TRUE(client.Connect(to, 5, 5000));
        Pair pair{&server, &client, {}, {}};
        NetEvent e;
        EXPECT_TRUE(pair.Await(server, NetEvent::kConnected, e)) << c.name;
        EXPECT_EQ(e.data, 5u) << c.name;
    }
}

// A dropped connection is gone at once on the host, and the other side hears why.
TEST(NetHost, ADropFreesTheSlotAtOnce)
{
    NetAddress bind;
    ASSERT_TRUE(ParseAddress("127.0.0.1", 0, bind));
    NetHost server;
    ASSERT_TRUE(server.Listen(bind, 1));
    NetAddress to;
    ASSERT_TRUE(ParseAddress("127.0.0.1", server.BoundAddress().port, to));
    NetHost first, second;
    ASSERT_TRUE(first.Connect(to, 1, 5000));
    Pair pair{&server, &first, {}, {}};
    NetEvent e;
    ASSERT_TRUE(pair.Await(server, NetEvent::kConnected, e));
    server.Drop(e.peer, 9);
    ASSERT_TRUE(pair.Await(first, NetEvent::kDisconnected, e));
    EXPECT_EQ(e.data, 9u);
    ASSERT_TRUE(second.Connect(to, 2, 5000));
    Pair again{&server, &second, {}, {}};
    ASSERT_TRUE(again.Await(server, NetEvent::kConnected, e)) << "the only slot is free";
    EXPECT_EQ(e.data, 2u);
}

TEST(NetHost, DatagramsOnTheHostsPortAreAnsweredThroughIt)
{
    NetAddress bind;
    ASSERT_TRUE(ParseAddress("127.0.0.1", 0, bind));
    NetHost server;
    ASSERT_TRUE(server.Listen(bind, 4));
    std::vector<std::vector<uint8_t>> taken;
    server.SetDatagramHandler([&](const NetAddress& from, const uint8_t* bytes, size_t n) {
        if (n < 4 || std::string(reinterpret_cast<const char*>(bytes), 4) != "PING")
            return false;
        taken.emplace_back(bytes, bytes + n);
        const uint8_t pong[] = {'P', 'O', 'N', 'G'};
        server.SendDatagram(from, pong, sizeof pong);
        return true;
    });
    DatagramSocket socket;
    ASSERT_TRUE(socket.Open());
    NetAddress to;
    ASSERT_TRUE(ParseAddress("127.0.0.1", server.BoundAddress().port, to));
    const uint8_t ping[] = {'P', 'I', 'N', 'G', 9};
    ASSERT_TRUE(socket.Send(to, ping, sizeof ping));
    std::vector<NetEvent> events;
    NetAddress from;
    std::vector<uint8_t> reply;
    bool answered = false;
    for (int round = 0; round < 100 && !answered; ++round) {
        server.Service(10, events);
        answered = socket.Receive(0, from, reply);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "PONG");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].size(), 5u);
    EXPECT_TRUE(events.empty()) << "a taken datagram is no event";
}

TEST(NetAdapters, LoopbackIsListedAndTheLocalAddressIsAnotherOrLoopback)
{
    bool loopback = false;
    for (const Adapter& a : ListAdapters()) {
        NetAddress parsed;
        EXPECT_TRUE(ParseAddress(a.address, 0, parsed)) << a.name;
        loopback = loopback || (a.loopback && a.address == "127.0.0.1");
    }
    EXPECT_TRUE(loopback);
    const std::string local = LocalAddress();
    EXPECT_NE(local, "127.0.1.1");
    NetAddress parsed;
    EXPECT_TRUE(ParseAddress(local, 0, parsed));
    EXPECT_FALSE(ParseAddress("localhost", 0, parsed)) << "no name lookups";
    EXPECT_FALSE(ParseAddress("1.2.3", 0, parsed));
}

} // namespace
