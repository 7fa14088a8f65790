// The network layer on 127.0.0.1: a connection with its data, records both ways on both
// channels, a disconnect the other side hears with its data, and datagrams on the host's own
// port answered through it. Every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/ConnectTesting.h"
#include "platform/net/NetHost.h"

namespace {

using namespace platform::net;

// Hosts serviced together; each keeps its events until a test takes them.
struct Hosts {
    std::vector<NetHost*> hosts;
    std::vector<std::vector<NetEvent>> events;
    Hosts(std::initializer_list<NetHost*> list) : hosts(list), events(list.size()) {}
    void Add(NetHost& host)
    {
        hosts.push_back(&host);
        events.emplace_back();
    }
    // Each host waits at most ms for its events.
    void Service(uint32_t ms)
    {
        for (size_t i = 0; i < hosts.size(); ++i)
            hosts[i]->Service(ms, events[i]);
    }
    // Services all until `at` has an event of that kind (any with kNone), at most `rounds` rounds.
    bool Await(NetHost& at, NetEvent::Kind kind, NetEvent& out, int rounds = 300)
    {
        const size_t index = static_cast<size_t>(std::find(hosts.begin(), hosts.end(), &at) - hosts.begin());
        std::vector<NetEvent>& mine = events[index];
        for (int round = 0; round < rounds; ++round) {
            for (auto it = mine.begin(); it != mine.end(); ++it) {
                if (it->kind == kind || kind == NetEvent::kNone) {
                    out = std::move(*it);
                    mine.erase(it);
                    return true;
                }
            }
            Service(5);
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
    Hosts pair{&server, &client};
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
        server.LimitAdmission({c.withinMs, c.perAddress, 0, 0});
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
        Hosts pair{&server, &client};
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
    Hosts pair{&server, &first};
    NetEvent e;
    ASSERT_TRUE(pair.Await(server, NetEvent::kConnected, e));
    server.Drop(e.peer, 9);
    ASSERT_TRUE(pair.Await(first, NetEvent::kDisconnected, e));
    EXPECT_EQ(e.data, 9u);
    ASSERT_TRUE(second.Connect(to, 2, 5000));
    Hosts again{&server, &second};
    ASSERT_TRUE(again.Await(server, NetEvent::kConnected, e)) << "the only slot is free";
    EXPECT_EQ(e.data, 2u);
}

// A listening host with limits on the connections it has not admitted, and its clients, each
// from an address of the machine's own loopback network.
struct Limited {
    NetHost server;
    NetAddress to;
    std::vector<std::unique_ptr<NetHost>> clients;
    Hosts hosts{&server};

    bool Start(const NetHost::AdmissionLimits& limits, int slots, int handshakeRoom = 0)
    {
        NetAddress bind;
        if (!ParseAddress("127.0.0.1", 0, bind) || !server.Listen(bind, slots, handshakeRoom))
            return false;
        server.LimitAdmission(limits);
        return ParseAddress("127.0.0.1", server.BoundAddress().port, to);
    }
    NetHost& Connect(const char* address)
    {
        NetAddress from;
        EXPECT_TRUE(ParseAddress(address, 0, from));
        clients.push_back(std::make_unique<NetHost>());
        EXPECT_TRUE(clients.back()->Connect(to, 0, 5000, &from));
        hosts.Add(*clients.back());
        return *clients.back();
    }
};

// A connection the host has not admitted within its time is let go, and both sides hear it with
// the host's data; an admitted one stays.
TEST(NetHost, AConnectionNotAdmittedInTimeIsLetGo)
{
    for (const bool admitted : {false, true}) {
        Limited l;
        ASSERT_TRUE(l.Start({150, 4, 4, 7}, 4));
        NetHost& client = l.Connect("127.0.0.2");
        NetEvent e;
        ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kConnected, e));
        const uint32_t peer = e.peer;
        if (admitted)
            l.server.Admit(peer);
        ASSERT_TRUE(l.hosts.Await(client, NetEvent::kConnected, e));
        // About a second: several times the host's patience.
        ASSERT_EQ(l.hosts.Await(l.server, NetEvent::kDisconnected, e, 100), !admitted) << admitted;
        if (admitted) {
            const uint8_t record[] = {1, 2};
            ASSERT_TRUE(client.Send(1, record, sizeof record, true));
            ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kReceived, e));
            continue;
        }
        EXPECT_EQ(e.peer, peer);
        EXPECT_EQ(e.data, 7u);
        ASSERT_TRUE(l.hosts.Await(client, NetEvent::kDisconnected, e));
        EXPECT_EQ(e.data, 7u);
    }
}

// At most one waiting connection of an address and two in all: a newer connection of an address
// lets its older go once it is answered; past two in all, the connection of the address let go
// most lately goes, and when that is the newcomer itself, its connect is not taken (it hears
// nothing). The host reports each connection let go before the one that takes its place. With one
// place beyond the two, and with none: a newcomer gets in even when every place is held.
TEST(NetHost, PastTheLimitsTheAddressLetGoLatestGoesFirst)
{
    for (const int slots : {3, 2}) {
        Limited l;
        ASSERT_TRUE(l.Start({60000, 1, 2, 7}, slots, 1));
        NetEvent e;
        NetHost& a1 = l.Connect("127.0.0.2");
        ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kConnected, e)) << slots;
        l.Connect("127.0.0.2");
        ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kNone, e)) << slots;
        EXPECT_EQ(e.kind, NetEvent::kDisconnected) << slots << ": the older of one address goes first";
        EXPECT_EQ(e.data, 7u) << slots;
        const uint32_t older = e.peer;
        ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kNone, e)) << slots;
        ASSERT_EQ(e.kind, NetEvent::kConnected) << slots;
        const uint32_t a2 = e.peer;
        EXPECT_NE(a2, older) << slots;
        ASSERT_TRUE(l.hosts.Await(a1, NetEvent::kDisconnected, e)) << slots;
        EXPECT_EQ(e.data, 7u) << slots;

        NetHost& b = l.Connect("127.0.0.3");
        ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kConnected, e)) << slots;
        NetHost& newcomer = l.Connect("127.0.0.4");
        ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kNone, e)) << slots;
        EXPECT_EQ(e.kind, NetEvent::kDisconnected) << slots;
        EXPECT_EQ(e.peer, a2) << slots << ": 127.0.0.2 was let go lately";
        ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kNone, e)) << slots;
        ASSERT_EQ(e.kind, NetEvent::kConnected) << slots;
        EXPECT_NE(e.peer, a2) << slots;
        ASSERT_TRUE(l.hosts.Await(newcomer, NetEvent::kConnected, e)) << slots;

        // 127.0.0.2 again: its connect is not taken, and the others stay.
        NetHost& a3 = l.Connect("127.0.0.2");
        EXPECT_FALSE(l.hosts.Await(l.server, NetEvent::kNone, e, 40)) << slots << ": " << e.kind << " " << e.peer;
        for (NetHost* quiet : {&a3, &b, &newcomer})
            EXPECT_FALSE(l.hosts.Await(*quiet, NetEvent::kDisconnected, e, 1)) << slots;
        EXPECT_FALSE(l.hosts.Await(a3, NetEvent::kConnected, e, 1)) << slots;
    }
}

// Bare requests for a connection from fresh addresses, never answered, push no connection out,
// neither one answered and waiting for admission nor one still in its handshake; past the slots,
// they take one another's. An honest connect among them gets in.
TEST(NetHost, AConnectionWhoseHandshakeIsNotAnsweredPushesNoOneOut)
{
    const std::vector<std::vector<uint8_t>> caught = CatchConnects(1);
    ASSERT_EQ(caught.size(), 1u);
    Limited l;
    ASSERT_TRUE(l.Start({60000, 2, 2, 7}, 2, 4));
    NetEvent e;
    NetHost& waiting = l.Connect("127.0.0.2");
    ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kConnected, e));
    const uint32_t answered = e.peer;
    ASSERT_TRUE(l.hosts.Await(waiting, NetEvent::kConnected, e));
    for (uint32_t n = 0; n < 200; ++n) {
        ASSERT_TRUE(SendBare(n, l.to, caught[0])) << n;
        if (n % 20 == 0)
            l.server.Service(0, l.hosts.events[0]);
    }
    NetHost& honest = l.Connect("127.0.0.3");
    ASSERT_TRUE(l.hosts.Await(l.server, NetEvent::kConnected, e));
    EXPECT_NE(e.peer, answered);
    ASSERT_TRUE(l.hosts.Await(honest, NetEvent::kConnected, e));
    EXPECT_FALSE(l.hosts.Await(l.server, NetEvent::kDisconnected, e, 20)) << e.peer;
    EXPECT_FALSE(l.hosts.Await(waiting, NetEvent::kDisconnected, e, 1));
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
