// Two peer links in one process on 127.0.0.1, their network threads writing the queues the
// test reads: the join, records both ways stamped with their sender, a query answered, a
// dropped player. Every wait is bounded (at most five seconds each).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <functional>
#include <thread>
#include <vector>

#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/multiplayer/PeerPackets.h"
#include "Velmora/multiplayer/SessionRecords.h"
#include "platform/net/ConnectTesting.h"
#include "platform/net/NetHost.h"

namespace {

// Pops events until one satisfies the test, at most 5 s; the others are kept in `seen`.
bool Await(MPMsgQ& q, const std::function<bool(const MPEvent&)>& want, std::vector<MPEvent>* seen = nullptr)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MPEvent e;
    while (std::chrono::steady_clock::now() < until) {
        while (q.Pop(e)) {
            if (want(e))
                return true;
            if (seen)
                seen->push_back(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

PeerLinkOptions Options(const char* name, uint16_t port)
{
    PeerLinkOptions o;
    o.bindAddress = "127.0.0.1";
    o.port = port;
    o.maxPlayers = 4;
    o.playerName = name;
    o.sessionName = name;
    o.version1 = 65536;
    return o;
}

TEST(PeerLink, AHostAndAClientMeetTalkAndPart)
{
    MPMsgQ hostQ, clientQ;
    PeerLink host(hostQ), client(clientQ);
    ASSERT_TRUE(host.Host(Options("Alda", 0)));
    const uint16_t port = host.BoundPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(host.BoundAddress(), "127.0.0.1");
    ASSERT_TRUE(Await(hostQ, [](const MPEvent& e) { return e.kind == MPEvent::kPlayerAdded && e.from == 1; }));
    ASSERT_TRUE(client.Connect("127.0.0.1", Options("Brisk", port)));
    ASSERT_TRUE(Await(clientQ, [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone && e.value == 0; }));
    EXPECT_EQ(client.LocalId(), 2);
    EXPECT_EQ(client.HostId(), 1);
    ASSERT_TRUE(Await(hostQ, [](const MPEvent& e) { return e.kind == MPEvent::kPlayerAdded && e.from == 2 && e.name == "Brisk"; }));

    const RecordBytes up = EncodeChat({0, 1, "claims to be the host"});
    ASSERT_TRUE(client.Send(PeerTransport::kToHost, up.data(), up.size(), true));
    ASSERT_TRUE(Await(hostQ, [&](const MPEvent& e) { return e.kind == MPEvent::kRecord && e.from == 2 && e.bytes == up; }));
    const RecordBytes down = EncodeGameState(1);
    ASSERT_TRUE(host.Send(PeerTransport::kToAll, down.data(), down.size(), true));
    ASSERT_TRUE(Await(clientQ, [&](const MPEvent& e) { return e.kind == MPEvent::kRecord && e.from == 1 && e.bytes == down; }));

    MPMsgQ queryQ;
    PeerLink query(queryQ);
    ASSERT_TRUE(query.EnumerateHosts("127.0.0.1", port, Options("Q", 0)));
    ASSERT_TRUE(Await(queryQ, [](const MPEvent& e) {
        return e.kind == MPEvent::kHostFound && e.host.sessionName == "Alda" && e.host.players == 2 && e.host.maximum == 4;
    }));
    query.CancelEnumeration();
    ASSERT_TRUE(Await(queryQ, [](const MPEvent& e) { return e.kind == MPEvent::kEnumDone && e.value == 2; }));

    host.DestroyPeer(2);
    ASSERT_TRUE(Await(clientQ, [](const MPEvent& e) { return e.kind == MPEvent::kSessionLost && e.value == 2; }));
    ASSERT_TRUE(Await(hostQ, [](const MPEvent& e) { return e.kind == MPEvent::kPlayerRemoved && e.from == 2; }));
    client.Shutdown();
    host.Shutdown();
}

// A record sent just before the link stops still leaves, before the goodbye: a player's last
// line, and the host's last word to its players.
TEST(PeerLink, WhatIsSentBeforeAStopLeavesFirst)
{
    MPMsgQ hostQ, clientQ;
    PeerLink host(hostQ), client(clientQ);
    ASSERT_TRUE(host.Host(Options("Alda", 0)));
    ASSERT_TRUE(client.Connect("127.0.0.1", Options("Brisk", host.BoundPort())));
    ASSERT_TRUE(Await(clientQ, [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone && e.value == 0; }));
    const RecordBytes last = EncodeChat({0, 2, "last words"});
    ASSERT_TRUE(client.Send(PeerTransport::kToHost, last.data(), last.size(), true));
    client.Shutdown();
    std::vector<MPEvent> before;
    ASSERT_TRUE(Await(hostQ, [](const MPEvent& e) { return e.kind == MPEvent::kPlayerRemoved && e.from == 2; }, &before));
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const MPEvent& e) { return e.kind == MPEvent::kRecord && e.bytes == last; }));

    MPMsgQ otherQ;
    PeerLink other(otherQ);
    ASSERT_TRUE(other.Connect("127.0.0.1", Options("Corvo", host.BoundPort())));
    ASSERT_TRUE(Await(otherQ, [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone && e.value == 0; }));
    const RecordBytes ended = EncodeGameState(3);
    ASSERT_TRUE(host.Send(PeerTransport::kToAll, ended.data(), ended.size(), true));
    host.Shutdown();
    before.clear();
    ASSERT_TRUE(Await(otherQ, [](const MPEvent& e) { return e.kind == MPEvent::kSessionLost; }, &before));
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const MPEvent& e) { return e.kind == MPEvent::kRecord && e.bytes == ended; }));
}

TEST(PeerLink, AClientIsToldWhyItCannotJoin)
{
    MPMsgQ hostQ;
    PeerLink host(hostQ);
    PeerLinkOptions o = Options("Alda", 0);
    o.password = "sesame";
    o.passwordRequired = true;
    ASSERT_TRUE(host.Host(o));
    const struct Case {
        const char* password;
        uint32_t version;
        int32_t result;
    } cases[] = {{"open", 65536, 2}, {"sesam", 65536, 2}, {"", 65536, 2}, {"sesame", 65537, 3}};
    for (const Case& c : cases) {
        MPMsgQ q;
        PeerLink client(q);
        PeerLinkOptions co = Options("Brisk", host.BoundPort());
        co.password = c.password;
        co.version1 = c.version;
        ASSERT_TRUE(client.Connect("127.0.0.1", co));
        EXPECT_TRUE(Await(q, [&](const MPEvent& e) { return e.kind == MPEvent::kConnectDone && e.value == c.result; }))
            << c.password;
    }
    host.StopAnsweringQueries();
    MPMsgQ q;
    PeerLink late(q);
    PeerLinkOptions co = Options("Late", host.BoundPort());
    co.password = "sesame";
    ASSERT_TRUE(late.Connect("127.0.0.1", co));
    EXPECT_TRUE(Await(q, [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone && e.value == kRefusedNotAnswering; }));
}

// Each case asks in order from (address, time in ms) and expects the answers given.
TEST(QueryRation, OneAnswerAQuarterSecondToEachAddressFortyASecondInAll)
{
    struct Ask {
        uint32_t address;
        int64_t at;
        bool answered;
    };
    const struct Case {
        const char* name;
        std::vector<Ask> asks;
    } cases[] = {
        {"again too soon", {{1, 1000, true}, {1, 1249, false}, {1, 1250, true}}},
        {"another address at once", {{1, 1000, true}, {2, 1000, true}}},
        {"a refused ask does not count", {{1, 1000, true}, {1, 1100, false}, {1, 1250, true}}},
    };
    for (const Case& c : cases) {
        QueryRation ration;
        for (const Ask& a : c.asks)
            EXPECT_EQ(ration.Allow({a.address}, a.at), a.answered) << c.name << " address " << a.address << " at " << a.at;
    }

    QueryRation ration;
    for (uint32_t address = 1; address <= QueryRation::kPerSecond; ++address)
        ASSERT_TRUE(ration.Allow({address}, 5000)) << address;
    EXPECT_FALSE(ration.Allow({999}, 5999)) << "the forty-first within a second";
    EXPECT_TRUE(ration.Allow({999}, 6000));
}

// Past the addresses it remembers, it forgets the old ones, never the one it has just answered.
TEST(QueryRation, ManySourcesKeepTheNewestRationed)
{
    QueryRation ration;
    int64_t now = 1000;
    for (uint32_t address = 0; address <= QueryRation::kMaxSources + 8; ++address, now += 50) {
        ASSERT_TRUE(ration.Allow({address}, now)) << address;
        ASSERT_FALSE(ration.Allow({address}, now + 10)) << address;
    }
}

// Forty addresses answered first (address A at A - 1 ms), then each case's steps: an ask (the
// answer at once or not), or a take of a waiting ask at a time (the address and nonce taken, 0
// for none).
TEST(QueryRation, PastTheFortyAsksWaitAndTheNewestAskerGoesFirst)
{
    struct Step {
        char what; // 'a' ask, 't' take
        int64_t at;
        uint32_t address, nonce;
        bool answered = false;
    };
    const struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"an ask waits for room", {{'a', 10, 70, 1}, {'t', 500, 0, 0}, {'t', 1000, 70, 1}}},
        {"an address's newest ask", {{'a', 10, 70, 1}, {'a', 300, 70, 2}, {'t', 1000, 70, 2}}},
        {"dropped after a second", {{'a', 10, 70, 1}, {'t', 1010, 0, 0}, {'a', 1020, 71, 1, true}}},
        {"the one first heard latest first, one each 25 ms",
         {{'a', 100, 70, 1}, {'a', 200, 71, 1}, {'a', 300, 72, 1}, {'t', 1000, 72, 1}, {'t', 1010, 0, 0},
          {'t', 1025, 71, 1}, {'t', 1050, 70, 1}}},
        {"due again (answered least lately first) and never answered (heard latest first) take turns, the due first",
         {{'a', 500, 5, 1}, {'a', 500, 2, 1}, {'a', 600, 77, 1}, {'a', 650, 78, 1}, {'t', 1000, 2, 1}, {'t', 1025, 78, 1},
          {'t', 1050, 5, 1}, {'t', 1075, 77, 1}}},
        {"while another waits, an ask waits",
         {{'a', 100, 70, 1}, {'a', 1000, 71, 1}, {'t', 1000, 71, 1}, {'t', 1025, 70, 1}}},
    };
    for (const Case& c : cases) {
        QueryRation ration;
        for (uint32_t address = 1; address <= QueryRation::kPerSecond; ++address)
            ASSERT_TRUE(ration.Allow({address}, address - 1));
        for (const Step& s : c.steps) {
            if (s.what == 'a') {
                EXPECT_EQ(ration.Allow({s.address, 9, s.nonce}, s.at), s.answered) << c.name << ": ask at " << s.at;
                continue;
            }
            QueryRation::Ask taken;
            EXPECT_EQ(ration.TakeWaiting(s.at, taken), s.address != 0) << c.name << ": take at " << s.at;
            if (s.address != 0) {
                EXPECT_EQ(taken.address, s.address) << c.name << ": take at " << s.at;
                EXPECT_EQ(taken.nonce, s.nonce) << c.name << ": take at " << s.at;
                EXPECT_EQ(taken.port, 9) << c.name;
            }
        }
    }
}

// A flood of askers from new addresses, two a millisecond (more than the ration remembers within
// two seconds), beside a host list that asks twice a second from one address: the host list is
// answered at least once a second all through, and new askers still get the rest of the answers.
TEST(QueryRation, AnAddressThatAskedBeforeIsAnsweredEachSecondUnderAFlood)
{
    QueryRation ration;
    std::vector<int64_t> heard; // the host list's answers
    uint32_t fresh = 1000, others = 0;
    for (int64_t now = 0; now <= 10000; ++now) {
        if (now % 500 == 0 && ration.Allow({7, 9, 1}, now))
            heard.push_back(now);
        for (int k = 0; k < 2; ++k)
            others += ration.Allow({fresh++, 9, 1}, now) ? 1 : 0;
        QueryRation::Ask taken;
        while (ration.TakeWaiting(now, taken)) {
            if (taken.address == 7)
                heard.push_back(now);
            else
                ++others;
        }
    }
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), 0);
    for (size_t i = 1; i < heard.size(); ++i)
        EXPECT_LE(heard[i] - heard[i - 1], 1000) << "after the answer at " << heard[i - 1];
    EXPECT_GE(heard.back(), 9000);
    EXPECT_GE(others, 250u);
}

// A host and two clients, the first of which hears why the host let it go.
struct FloodSession {
    MPMsgQ hostQ, floodQ, otherQ;
    PeerLink host{hostQ}, flooder{floodQ}, other{otherQ};
    std::atomic<uint32_t> droppedWith{0};

    bool Start()
    {
        if (!host.Host(Options("Alda", 0)))
            return false;
        PeerLinkOptions fo = Options("Flood", host.BoundPort());
        fo.dropped = [this](uint32_t reason) { droppedWith = reason; };
        return flooder.Connect("127.0.0.1", fo) &&
               Await(floodQ, [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone && e.value == 0; }) &&
               other.Connect("127.0.0.1", Options("Brisk", host.BoundPort())) &&
               Await(otherQ, [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone && e.value == 0; });
    }
};

// A client floods the host with chat while the host's window thread takes nothing: the host
// holds at most its share of that client's records, lets it go (reason 5) before the queue is
// full, relays its chat to the others under the ration, and keeps the session.
TEST(PeerLink, AFloodingClientIsLetGoAndTheSessionStays)
{
    FloodSession f;
    ASSERT_TRUE(f.Start());
    auto& [hostQ, floodQ, otherQ, host, flooder, other, droppedWith] = f;
    ASSERT_EQ(flooder.LocalId(), 2);
    ASSERT_EQ(other.LocalId(), 3);
    // Both players are in before the flood: the host's own events are taken, then no more.
    ASSERT_TRUE(Await(hostQ, [](const MPEvent& e) { return e.kind == MPEvent::kPlayerAdded && e.from == 3; }));

    const RecordBytes line = EncodeChat({0, 2, "flood"});
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(flooder.Send(PeerTransport::kToAll, line.data(), line.size(), true));
    ASSERT_TRUE(Await(floodQ, [](const MPEvent& e) { return e.kind == MPEvent::kSessionLost; }));
    EXPECT_EQ(droppedWith.load(), kDroppedFlooding);
    EXPECT_EQ(hostQ.PendingFrom(2), PeerLink::kMostQueuedPerPeer);
    EXPECT_FALSE(hostQ.TakeOverflow());

    // The host goes on with the other player: its record arrives, and the flooder's leaving.
    const RecordBytes state = EncodeGameState(1);
    ASSERT_TRUE(host.Send(PeerTransport::kToAll, state.data(), state.size(), true));
    int relayed = 0;
    ASSERT_TRUE(Await(otherQ, [&](const MPEvent& e) {
        relayed += e.kind == MPEvent::kRecord && e.from == 2 ? 1 : 0;
        return e.kind == MPEvent::kRecord && e.from == 1 && e.bytes == state;
    }));
    EXPECT_GE(relayed, 1);
    EXPECT_LE(relayed, ChatRation::kBurst + 20) << "the flood's chat reaches the others rationed";
    ASSERT_TRUE(Await(hostQ, [](const MPEvent& e) { return e.kind == MPEvent::kPlayerRemoved && e.from == 2; }));
}

// Records a client addresses to one other player count in its share as queued ones do: a flood
// of them lets it go with the other player hearing no more than that share; and a record that no
// client takes from a client (a time record) is not relayed at all.
TEST(PeerLink, RecordsForOnePlayerCountAgainstTheirSender)
{
    FloodSession f;
    ASSERT_TRUE(f.Start());
    auto& [hostQ, floodQ, otherQ, host, flooder, other, droppedWith] = f;
    ASSERT_EQ(other.LocalId(), 3);

    const RecordBytes time = EncodeTimeSync(3000.0), line = EncodeChat({0, 2, "after"});
    ASSERT_TRUE(flooder.Send(PeerTransport::kToAll, time.data(), time.size(), true));
    ASSERT_TRUE(flooder.Send(PeerTransport::kToAll, line.data(), line.size(), true));
    bool timeRelayed = false;
    ASSERT_TRUE(Await(otherQ, [&](const MPEvent& e) {
        timeRelayed = timeRelayed || (e.kind == MPEvent::kRecord && e.from == 2 && e.bytes == time);
        return e.kind == MPEvent::kRecord && e.from == 2 && e.bytes == line;
    }));
    EXPECT_FALSE(timeRelayed) << "a client's time record reached another client";

    // A shared order's type with the wrong size, 3000 times, for player 3 alone.
    const uint8_t order[8] = {8, 0, 28, 0, 1, 0, 0, 0};
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(flooder.Send(3, order, sizeof order, true));
    ASSERT_TRUE(Await(floodQ, [](const MPEvent& e) { return e.kind == MPEvent::kSessionLost; }));
    EXPECT_EQ(droppedWith.load(), kDroppedFlooding);
    const RecordBytes state = EncodeGameState(1);
    ASSERT_TRUE(host.Send(PeerTransport::kToAll, state.data(), state.size(), true));
    size_t relayed = 0;
    ASSERT_TRUE(Await(otherQ, [&](const MPEvent& e) {
        relayed += e.kind == MPEvent::kRecord && e.from == 2 ? 1 : 0;
        return e.kind == MPEvent::kRecord && e.from == 1 && e.bytes == state;
    }));
    EXPECT_LE(relayed, PeerLink::kMostQueuedPerPeer);
}

// One process opens thirty connections every 0.3 s from its own address and abandons them, some
// in the transport's handshake, some before their hello; five honest players join meanwhile,
// each within the wait a join allows. (The other address is another of the machine's own
// loopback addresses, so that "one address" means what it does on a network.)
TEST(PeerLink, AbandonedConnectionsLeaveRoomForHonestJoins)
{
    MPMsgQ hostQ;
    PeerLink host(hostQ);
    PeerLinkOptions o = Options("Alda", 0);
    o.maxPlayers = 8;
    ASSERT_TRUE(host.Host(o));
    platform::net::NetAddress to, from;
    ASSERT_TRUE(platform::net::ParseAddress("127.0.0.1", host.BoundPort(), to));
    ASSERT_TRUE(platform::net::ParseAddress("127.0.0.2", 0, from));
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread opener([&] {
        while (!stop) {
            std::vector<std::unique_ptr<platform::net::NetHost>> open;
            std::vector<platform::net::NetEvent> events;
            for (int i = 0; i < 30; ++i) {
                open.push_back(std::make_unique<platform::net::NetHost>());
                open.back()->Connect(to, 0, 5000, &from);
            }
            // A few turns each: some connections are made, some are still in their handshake.
            for (int turn = 0; turn < 3; ++turn)
                for (auto& h : open)
                    h->Service(turn == 2 ? 1 : 0, events);
            open.clear(); // abandoned: nothing tells the host
            ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    while (rounds < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::unique_ptr<MPMsgQ>> queues;
    std::vector<std::unique_ptr<PeerLink>> players;
    for (int i = 0; i < 5; ++i) {
        queues.push_back(std::make_unique<MPMsgQ>());
        players.push_back(std::make_unique<PeerLink>(*queues.back()));
        ASSERT_TRUE(players.back()->Connect("127.0.0.1", Options("Honest", host.BoundPort())));
        EXPECT_TRUE(Await(*queues.back(), [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone; }, nullptr) &&
                    players.back()->LocalId() > 1)
            << "join " << i << " after " << rounds << " rounds";
    }
    stop = true;
    opener.join();
}

// A challenge is proven only by its own address and port, in its ten seconds or the next, and
// proves them for thirty seconds; another host's secret makes other challenges.
TEST(JoinGate, AProofPassesOnlyTheAddressAndPortItWasGivenTo)
{
    JoinGate gate;
    const uint64_t c = gate.Challenge(1, 9, 25000);
    EXPECT_EQ(gate.Challenge(1, 9, 29999), c) << "the same ten seconds";
    EXPECT_NE(gate.Challenge(2, 9, 25000), c);
    EXPECT_NE(gate.Challenge(1, 10, 25000), c);
    EXPECT_NE(gate.Challenge(1, 9, 30000), c);
    EXPECT_NE(JoinGate().Challenge(1, 9, 25000), c);
    const struct Case {
        const char* name;
        uint32_t address;
        uint16_t port;
        uint64_t cookie;
        int64_t at;
        bool proves;
    } cases[] = {
        {"another address", 2, 9, c, 25000, false}, {"another port", 1, 10, c, 25000, false},
        {"another cookie", 1, 9, c ^ 1, 25000, false}, {"twenty seconds on", 1, 9, c, 40000, false},
        {"the next ten seconds", 1, 9, c, 39999, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(gate.Prove(k.address, k.port, k.cookie, k.at), k.proves) << k.name;
        EXPECT_EQ(gate.Proven(1, 9, k.at), k.proves) << k.name;
    }
    EXPECT_TRUE(gate.Proven(1, 9, 39999 + JoinGate::kProvenMs - 1));
    EXPECT_FALSE(gate.Proven(1, 9, 39999 + JoinGate::kProvenMs));
    EXPECT_FALSE(gate.Proven(2, 9, 40000));
}

// A flood of bare requests for a connection, 20,000 a second, each from a fresh address that
// never answers (as one machine on a LAN can send them): ten honest joins, five at a time, all
// get in, since a request takes a handshake slot only once it is proven to come from where it
// says, and a connection holds a place only once it answers the handshake.
TEST(PeerLink, AFloodOfBareConnectsFromFreshAddressesKeepsNoHonestJoinOut)
{
    const std::vector<std::vector<uint8_t>> caught = platform::net::CatchConnects(1);
    ASSERT_EQ(caught.size(), 1u);
    MPMsgQ hostQ;
    PeerLink host(hostQ);
    PeerLinkOptions o = Options("Alda", 0);
    o.maxPlayers = 8;
    ASSERT_TRUE(host.Host(o));
    platform::net::NetAddress to;
    ASSERT_TRUE(platform::net::ParseAddress("127.0.0.1", host.BoundPort(), to));
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sent{0};
    std::thread flood([&] {
        const auto start = std::chrono::steady_clock::now();
        uint32_t n = 0;
        while (!stop) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            for (; !stop && n < static_cast<uint32_t>(ms) * 20; ++n)
                platform::net::SendBare(n, to, caught[0]);
            sent = n;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (sent < 4000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int joined = 0;
    for (int batch = 0; batch < 2; ++batch) {
        std::vector<std::unique_ptr<MPMsgQ>> queues;
        std::vector<std::unique_ptr<PeerLink>> players;
        for (int i = 0; i < 5; ++i) {
            queues.push_back(std::make_unique<MPMsgQ>());
            players.push_back(std::make_unique<PeerLink>(*queues.back()));
            ASSERT_TRUE(players.back()->Connect("127.0.0.1", Options("Honest", host.BoundPort())));
        }
        for (size_t i = 0; i < players.size(); ++i)
            joined += Await(*queues[i], [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone; }) &&
                      players[i]->LocalId() > 1;
        // The five leave together, making room for the next five.
        std::vector<std::thread> leaving;
        for (auto& p : players)
            leaving.emplace_back([&p] { p->Shutdown(); });
        for (auto& t : leaving)
            t.join();
    }
    stop = true;
    flood.join();
    EXPECT_EQ(joined, 10) << "with " << sent << " bare connects sent";
}

// Chat lines each player may have relayed: a burst, then one a half second; idle time
// refills the burst, never beyond it.
TEST(ChatRation, ABurstThenOneAHalfSecond)
{
    ChatRation ration;
    for (int i = 0; i < ChatRation::kBurst; ++i)
        EXPECT_TRUE(ration.Allow(1000)) << i;
    const struct {
        int64_t at;
        bool allowed;
    } asks[] = {{1000, false}, {1499, false}, {1500, true}, {1500, false}, {1999, false}, {2000, true}};
    for (const auto& a : asks)
        EXPECT_EQ(ration.Allow(a.at), a.allowed) << a.at;
    int burst = 0;
    while (ration.Allow(60000))
        ++burst;
    EXPECT_EQ(burst, ChatRation::kBurst) << "a minute of quiet gives the burst back, no more";
}

// A password longer than a hello carries is refused where it is set, on the host and on the
// client, never cut; one of exactly that length admits its owner and no one sharing its start.
TEST(PeerLink, APasswordLongerThanTheHelloCarriesIsRefusedNotCut)
{
    const std::string longest(kMostPasswordCharacters, 'p');
    MPMsgQ hostQ, q;
    PeerLink host(hostQ), client(q);
    PeerLinkOptions o = Options("Alda", 0);
    o.password = longest + "q";
    o.passwordRequired = true;
    EXPECT_FALSE(host.Host(o));
    o.password = longest;
    ASSERT_TRUE(host.Host(o));
    PeerLinkOptions co = Options("Brisk", host.BoundPort());
    co.password = longest + "q";
    EXPECT_FALSE(client.Connect("127.0.0.1", co)) << "the same start and one more";
    co.password = longest;
    ASSERT_TRUE(client.Connect("127.0.0.1", co));
    EXPECT_TRUE(Await(q, [](const MPEvent& e) { return e.kind == MPEvent::kConnectDone && e.value == 0; }));
}

} // namespace
