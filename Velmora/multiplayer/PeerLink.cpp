// The peer link's network thread: the host's joins, relay and answers to queries, the client's
// handshake, and the queries that find hosts. Its pacing is the wall clock: it waits on sockets.
#include "Velmora/multiplayer/PeerLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>

#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/PeerPackets.h"
#include "Velmora/multiplayer/SessionRecords.h"
#include "platform/net/ConnectDatagram.h"
#include "platform/net/NetHost.h"

namespace {

using platform::net::NetAddress;
using platform::net::NetEvent;

// Runs one network thread per link in one of three roles: host, client of a host, or asker for
// hosts. The window thread prepares a fresh Net and the options, then starts the thread; after
// that its sends go through the outbox under the lock. Run turns them into packets and serves the
// sockets. What arrives reaches the game as queued events, apart from the host's time and the
// option callbacks. On the host, JoinGate makes an address prove itself before it connects, and
// two rations space query answers and relayed chat.
int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long Run keeps serving the sockets after its goodbyes; Shutdown joins the thread, so its
// caller waits this long too.
constexpr int64_t kShutdownFlushMs = 250;

// The host's share of the queue for its own events (players coming and going) beside the
// clients' records.
static_assert((PeerLink::kMostPlayers - 1) * PeerLink::kMostQueuedPerPeer + 512 <= MPMsgQ::kCapacity);

} // namespace

// The state of one run of the thread. It is filled before the thread starts and replaced only
// after the thread is joined, so the loop uses it without a lock. The role decides which of the
// groups below is in use.
struct PeerLink::Net {
    enum Role { kIdle, kHostRole, kClientRole, kQueryRole } role = kIdle;
    platform::net::NetHost host;
    // Host: the connections by the network layer's number; id 0 until the hello is taken.
    struct Client {
        int32_t id = 0;
        bool dropped = false; // let go for flooding: what it still sends is not read
        ChatRation chat;
        // Records relayed for it in the current second: they count in its share as queued ones do.
        int64_t relayedSince = 0;
        // Counts only records addressed to one other player, since those never show in the host's
        // queue; a new second starts it at 0 again.
        size_t relayed = 0;
    };
    std::map<uint32_t, Client> clients;
    // 1 is the host's own player, so clients are numbered from 2. The number only grows while
    // hosting, so the id of a player who left is not given to another.
    int32_t nextId = 2;
    QueryRation ration;
    JoinGate gate;
    // Client.
    NetAddress hostAddress;
    // Set by the datagram handler when the host's challenge arrives, and cleared by the loop once
    // it has dealt with it.
    bool challenged = false;
    uint64_t challenge = 0;
    int rejoins = 0;
    // 0 until the connection is made.
    uint32_t hostPeer = 0;
    // Once ended is set the client branch of the loop takes no more events, so the game gets one
    // ending and not two.
    bool welcomed = false, ended = false;
    HostClock hostClock;
    int64_t connectStart = 0;
    // Queries.
    platform::net::DatagramSocket socket;
    NetAddress target;
    uint32_t queries = 0, nonce = 0;
    int64_t lastQuery = 0;
    // When each query left, by its nonce. Entries stay after a reply, as several hosts may answer
    // the same query.
    std::map<uint32_t, int64_t> sentAt;
};

// A bucket that holds kBurst chats and gets one back every kEveryMs. It is spent for each chat
// allowed; a refused chat costs nothing.
bool ChatRation::Allow(int64_t nowMs)
{
    if (m_lastMs < 0)
        m_lastMs = nowMs;
    const int64_t regained = (nowMs - m_lastMs) / kEveryMs;
    if (regained > 0) {
        m_spent = m_spent > regained ? m_spent - regained : 0;
        // Moves on by whole steps only, so the part of a step already waited still counts. With 3
        // spent at time 0 and a call at 2.5 steps, 2 come back, 1 stays spent, and the next
        // returns at step 3, not 3.5.
        m_lastMs += regained * kEveryMs;
    }
    // A full allowance gains nothing from idle time: the first step is counted from the next chat
    // spent.
    if (m_spent == 0)
        m_lastMs = nowMs;
    if (m_spent >= kBurst)
        return false;
    ++m_spent;
    return true;
}

// Takes one answer from the budget shared by all addresses, at most kPerSecond in any 1000 ms. On
// failure the source is left as it was, still waiting if it waited; on success it stops waiting
// and m_waiting follows.
bool QueryRation::Spend(Source& source, int64_t nowMs)
{
    // Times are appended in order, so the oldest is at the front and the loop can stop at the
    // first one still inside the second.
    while (!m_answers.empty() && nowMs - m_answers.front() >= 1000)
        m_answers.pop_front();
    if (m_answers.size() >= kPerSecond)
        return false;
    if (source.waiting >= 0) {
        source.waiting = -1;
        --m_waiting;
    }
    source.answered = nowMs;
    m_answers.push_back(nowMs);
    return true;
}

// True when the query may be answered now. False means either that it is ignored, because the
// address had an answer within kPerSourceMs, or that it is kept for TakeWaiting. Sources go by
// address without the port, so programs at one address share a ration.
bool QueryRation::Allow(const Ask& ask, int64_t nowMs)
{
    auto it = m_sources.find(ask.address);
    if (it == m_sources.end()) {
        // Room is made before the new entry goes in, since Forget may erase any entry and would
        // leave a reference to it dangling.
        if (m_sources.size() >= kMaxSources)
            Forget(nowMs);
        it = m_sources.emplace(ask.address, Source{}).first;
        it->second.heard = nowMs;
    }
    Source& source = it->second;
    if (source.answered >= 0 && nowMs - source.answered < kPerSourceMs)
        return false;
    // Another address waiting goes first.
    if (m_waiting == (source.waiting >= 0 ? 1u : 0u) && Spend(source, nowMs))
        return true;
    if (source.waiting < 0)
        ++m_waiting;
    // A repeated query renews the wait and replaces the kept ask, so the late answer carries the
    // newest nonce and port.
    source.waiting = nowMs;
    source.ask = ask;
    return false;
}

// Makes room in a full table, dropping addresses still waiting for a first answer along with those
// answered long ago.
void QueryRation::Forget(int64_t nowMs)
{
    // Those answered lately asked before and will again; a flood's addresses are never answered.
    std::erase_if(m_sources, [nowMs](const auto& entry) {
        return entry.second.answered < 0 || nowMs - entry.second.answered >= kKeepAnsweredMs;
    });
    // If every entry was answered lately the first pass frees nothing; the table is then emptied
    // so that its size stays bounded.
    if (m_sources.size() >= kMaxSources)
        m_sources.clear();
    // The erased entries may have been waiting, so the count is taken afresh; Allow and
    // TakeWaiting rely on it matching the table exactly.
    m_waiting = 0;
    for (const auto& [address, source] : m_sources)
        m_waiting += source.waiting >= 0 ? 1 : 0;
}

// Picks one kept query to answer now, at most one every kWaitingEveryMs. A single walk over the
// table drops the waits that are too old and finds the best candidate of each kind.
bool QueryRation::TakeWaiting(int64_t nowMs, Ask& out)
{
    if (m_waiting == 0 || (m_lastWaiting >= 0 && nowMs - m_lastWaiting < kWaitingEveryMs))
        return false;
    // The best of each kind: due again (the one answered least lately), never answered (the one
    // heard first most lately), answered lately (the one answered least lately).
    enum { kDue, kNew, kLately };
    Source* best[3] = {};
    for (auto& [address, source] : m_sources) {
        if (source.waiting < 0)
            continue;
        // An asker that has waited kWaitMs is given up; its entry stays, so its last answer is
        // still remembered.
        if (nowMs - source.waiting >= kWaitMs) {
            source.waiting = -1;
            --m_waiting;
            continue;
        }
        const int kind = source.answered < 0 ? kNew : nowMs - source.answered >= kDueMs ? kDue : kLately;
        Source*& b = best[kind];
        if (!b || (kind == kNew ? source.heard > b->heard : source.answered < b->answered))
            b = &source;
    }
    // The due and the new take turns while both wait, the due first.
    Source* chosen = best[kLately];
    if (best[kDue] && best[kNew])
        chosen = m_lastWasNew ? best[kDue] : best[kNew];
    else if (best[kDue] || best[kNew])
        chosen = best[kDue] ? best[kDue] : best[kNew];
    // When the second's budget is gone the chosen source keeps its place and the pacing time is
    // not touched, so a later pass can try again.
    if (!chosen || !Spend(*chosen, nowMs))
        return false;
    m_lastWasNew = chosen == best[kNew];
    m_lastWaiting = nowMs;
    out = chosen->ask;
    return true;
}

// The secret is drawn afresh for each gate, and each Net has its own gate, so a cookie from one
// hosting does not hold in the next.
JoinGate::JoinGate()
{
    std::random_device random;
    for (size_t i = 0; i < m_secret.size(); i += 4) {
        const uint32_t r = random();
        std::memcpy(&m_secret[i], &r, 4);
    }
}

// The first 8 bytes of a SHA-256 over the secret, address, port and epoch. The host can compute it
// again at will, so it keeps nothing for an address it has only challenged.
uint64_t JoinGate::Cookie(uint32_t address, uint16_t port, int64_t epoch) const
{
    // The fields are packed at offsets 0, 32, 36 and 38, 46 bytes in all; copying them one by one
    // keeps struct padding out of the digest.
    uint8_t input[32 + 4 + 2 + 8];
    std::memcpy(input, m_secret.data(), 32);
    std::memcpy(input + 32, &address, 4);
    std::memcpy(input + 36, &port, 2);
    std::memcpy(input + 38, &epoch, 8);
    const std::array<uint8_t, 32> digest = Sha256(input, sizeof input);
    // The buffer holds a copy of the secret, so it is cleared before the stack is reused.
    WipeBytes(input, sizeof input);
    uint64_t cookie = 0;
    std::memcpy(&cookie, digest.data(), sizeof cookie);
    return cookie;
}

uint64_t JoinGate::Challenge(uint32_t address, uint16_t port, int64_t nowMs) const
{
    return Cookie(address, port, nowMs / kEpochMs);
}

// Checks a cookie sent back and, if it matches, lets that address and port ask for a connection
// for kProvenMs. A further proof extends the time.
bool JoinGate::Prove(uint32_t address, uint16_t port, uint64_t cookie, int64_t nowMs)
{
    const int64_t epoch = nowMs / kEpochMs;
    // The epoch before counts as well, or a challenge made just before a boundary would fail at
    // once: one made late in epoch 7 is still good throughout epoch 8 and fails in epoch 9.
    const uint64_t now = Cookie(address, port, epoch), last = Cookie(address, port, epoch - 1);
    // The single | makes both comparisons run, so the time taken does not tell which one matched.
    const bool matches = EqualInConstantTime(reinterpret_cast<const uint8_t*>(&cookie), reinterpret_cast<const uint8_t*>(&now), 8) |
                         EqualInConstantTime(reinterpret_cast<const uint8_t*>(&cookie), reinterpret_cast<const uint8_t*>(&last), 8);
    if (!matches)
        return false;
    const uint64_t key = uint64_t{address} << 16 | port;
    // A full table first loses its expired entries, then the one that would expire soonest. An
    // address already in it needs no room.
    if (m_proven.size() >= kMostProven && !m_proven.count(key)) {
        std::erase_if(m_proven, [nowMs](const auto& entry) { return entry.second <= nowMs; });
        if (m_proven.size() >= kMostProven)
            m_proven.erase(std::min_element(m_proven.begin(), m_proven.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
    m_proven[key] = nowMs + kProvenMs;
    return true;
}

// Only reads: an expired entry counts as absent but stays until Prove needs its place.
bool JoinGate::Proven(uint32_t address, uint16_t port, int64_t nowMs) const
{
    const auto it = m_proven.find(uint64_t{address} << 16 | port);
    return it != m_proven.end() && it->second > nowMs;
}

// The queue is held by reference and written by the thread, so it must outlive the link.
PeerLink::PeerLink(MPMsgQ& queue) : m_queue(queue), m_net(std::make_unique<Net>()) {}

PeerLink::~PeerLink() { Shutdown(); }

// The role and everything else in Net must be set before this, as Run reads them as soon as it
// starts. The stop flag is cleared first, or a second run would end at once.
bool PeerLink::StartThread()
{
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Starts hosting, ending whatever the link did before. On false no thread runs; on true the port
// is bound and players come as events in the queue.
bool PeerLink::Host(const PeerLinkOptions& options)
{
    Shutdown();
    if (options.password.size() > kMostPasswordCharacters)
        return false;
    m_options = options;
    // The cap keeps the clients' shares of the queue within its capacity, as the assertion above
    // counts them.
    m_options.maxPlayers = std::min(options.maxPlayers, kMostPlayers);
    m_password.Set(m_options.password, kMostPasswordCharacters);
    NetAddress bind;
    if (!platform::net::ParseAddress(options.bindAddress, options.port, bind))
        return false;
    // Room beside the players for connections that have not said hello: a join too many hears
    // why it is refused, and a crowd that never says hello holds only these.
    if (!m_net->host.Listen(bind, m_options.maxPlayers + static_cast<int32_t>(kUnwelcomedInAll), kHandshakeRoom))
        return false;
    m_net->host.LimitAdmission({kHelloWithinMs, kUnwelcomedPerAddress, kUnwelcomedInAll, kRefusedBadHello});
    m_boundPort = m_net->host.BoundAddress().port;
    m_net->role = Net::kHostRole;
    m_localId = 1;
    m_hostId = 1;
    m_hosting = true;
    // While this holds, queries are answered and hellos may be accepted; TerminateSession clears
    // both at once.
    m_answering = true;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Until SetHostInfo is called, a reply still carries the versions.
        MPHostInfo none;
        none.version1 = options.version1;
        none.version2 = options.version2;
        m_hostInfo = EncodeHostInfo(none);
    }
    // Sees datagrams before the transport does: true means the datagram is used up here, false
    // passes it on. Proofs are looked for first, then requests for a connection, then queries.
    m_net->host.SetDatagramHandler([this](const NetAddress& from, const uint8_t* bytes, size_t n) {
        Net& net = *m_net;
        uint64_t cookie = 0;
        uint32_t connectID = 0;
        if (DecodeJoinCookie(bytes, n, JoinCookie::kProof, cookie)) {
            if (!net.gate.Prove(from.host, from.port, cookie, Now()) && m_options.refused)
                m_options.refused("proof", from.Text());
            return true;
        }
        // A request for a connection reaches the transport only from where it was proven to come.
        if (platform::net::ReadConnectDatagram(bytes, n, connectID)) {
            if (net.gate.Proven(from.host, from.port, Now()))
                return false;
            // The request itself is dropped. The sender returns the cookie as a proof and asks
            // again, which only works if it receives at the address it gave.
            const std::vector<uint8_t> challenge = EncodeJoinCookie(JoinCookie::kChallenge, net.gate.Challenge(from.host, from.port, Now()));
            net.host.SendDatagram(from, challenge.data(), challenge.size());
            return true;
        }
        if (!LooksLikeQuery(bytes, n))
            return false;
        uint32_t nonce = 0;
        if (!DecodeQuery(bytes, n, nonce)) {
            if (m_options.refused)
                m_options.refused("query", std::to_string(n));
            return true;
        }
        const QueryRation::Ask ask{from.host, from.port, nonce};
        // A query that is not allowed now gets no answer here; if the ration kept it, the loop
        // answers it later through TakeWaiting.
        if (m_answering && m_net->ration.Allow(ask, Now()))
            Answer(ask);
        return true;
    });
    // The host's own player, as the network reports every player.
    m_queue.PostPlayerAdded(1, options.playerName);
    return StartThread();
}

// Walks the client table without a lock, so it belongs on the thread that changes the table.
void PeerLink::Answer(const QueryRation::Ask& ask)
{
    Reply reply;
    reply.nonce = ask.nonce;
    reply.passwordRequired = m_options.passwordRequired;
    // Starts at the host and adds the clients that have an id: with two welcomed and one that has
    // not said hello the reply says 3.
    int players = 1;
    for (const auto& [peer, c] : m_net->clients)
        players += c.id != 0 ? 1 : 0;
    reply.players = static_cast<uint8_t>(players);
    reply.maximum = static_cast<uint8_t>(m_options.maxPlayers);
    reply.sessionName = m_options.sessionName.substr(0, kSessionNameWidth - 1);
    std::vector<uint8_t> info;
    {
        // Copied under the lock, as the window thread may replace it meanwhile; encoding and
        // sending happen after the lock is released.
        std::lock_guard<std::mutex> hold(m_lock);
        info = m_hostInfo;
    }
    const std::vector<uint8_t> datagram = EncodeReply(reply, info);
    m_net->host.SendDatagram({ask.address, ask.port}, datagram.data(), datagram.size());
}

// Starts a join. True says only that the attempt is under way; its outcome comes as one
// kConnectDone event, 0 for success and otherwise the reason.
bool PeerLink::Connect(const std::string& address, const PeerLinkOptions& options)
{
    Shutdown();
    if (options.password.size() > kMostPasswordCharacters)
        return false;
    m_options = options;
    NetAddress to;
    if (!platform::net::ParseAddress(address, options.port, to))
        return false;
    // The host's challenge to the first request is answered, and the request made again.
    m_net->hostAddress = to;
    m_net->host.SetDatagramHandler([this](const NetAddress& from, const uint8_t* bytes, size_t n) {
        Net& net = *m_net;
        uint64_t cookie = 0;
        if (!DecodeJoinCookie(bytes, n, JoinCookie::kChallenge, cookie))
            return false;
        // Only a challenge from the address and port being joined counts; others are used up
        // without effect. The handler just notes the cookie, and the loop sends the proof.
        if (from.host == net.hostAddress.host && from.port == net.hostAddress.port) {
            net.challenged = true;
            net.challenge = cookie;
        }
        return true;
    });
    if (!m_net->host.Connect(to, 0, kPeerTimeoutMs))
        return false;
    m_net->role = Net::kClientRole;
    m_net->connectStart = Now();
    m_hosting = false;
    m_answering = false;
    // Both ids stay unknown until the welcome brings them.
    m_localId = kUnknown;
    m_hostId = kUnknown;
    return StartThread();
}

// Starts asking for hosts. Each valid reply comes as a kHostFound event, so one host may be
// reported several times, and a kEnumDone event closes the search.
bool PeerLink::EnumerateHosts(const std::string& address, uint16_t port, const PeerLinkOptions& options)
{
    Shutdown();
    m_options = options;
    if (!platform::net::ParseAddress(address, port, m_net->target) || !m_net->socket.Open())
        return false;
    m_net->role = Net::kQueryRole;
    m_net->queries = 0;
    m_net->lastQuery = 0;
    m_cancelEnumeration = false;
    m_hosting = false;
    m_answering = false;
    return StartThread();
}

// Only raises a flag; the loop then posts kEnumDone with 2, where a search that ran its course
// posts 1.
void PeerLink::CancelEnumeration() { m_cancelEnumeration = true; }

// Stops the thread and leaves the link ready for another role; calling it again does no harm. The
// callbacks in the options run on the network thread and must not call it, since a thread cannot
// join itself.
void PeerLink::Shutdown()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    // Must follow the join, as Run holds a reference to the old one to its end.
    m_net = std::make_unique<Net>();
    std::lock_guard<std::mutex> hold(m_lock);
    // Records not sent by now belong to the old session and must not go out in the next.
    m_outbox.clear();
}

std::string PeerLink::BoundAddress() const { return m_net ? m_net->host.BoundAddress().Text() : std::string(); }

void PeerLink::Post(Outgoing o)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_outbox.push_back(std::move(o));
}

// Copies the bytes and queues them, so the caller may free them at once. True means queued, not
// delivered; false is for no bytes or more than kMaxSessionRecord.
bool PeerLink::Send(int32_t to, const uint8_t* bytes, size_t n, bool reliable)
{
    if (!bytes || n == 0 || n > kMaxSessionRecord)
        return false;
    Outgoing o;
    o.to = to;
    o.reliable = reliable;
    o.bytes.assign(bytes, bytes + n);
    Post(std::move(o));
    return true;
}

// Sends the bytes with no packet head added, so the receiver's decoding judges them as they stand.
void PeerLink::SendRawPacket(const std::vector<uint8_t>& packet)
{
    Outgoing o;
    o.kind = Outgoing::kRaw;
    o.bytes = packet;
    Post(std::move(o));
}

void PeerLink::DestroyPeer(int32_t id)
{
    if (!m_hosting)
        return;
    Outgoing o;
    o.kind = Outgoing::kDrop;
    o.to = id;
    Post(std::move(o));
}

// Sends every client away but leaves the thread running; Shutdown ends it. New hellos are refused
// from here on, even before the loop reaches the queued order.
void PeerLink::TerminateSession()
{
    if (!m_hosting)
        return;
    m_answering = false;
    Outgoing o;
    o.kind = Outgoing::kTerminate;
    Post(std::move(o));
}

void PeerLink::ResetAfterSessionLost()
{
    if (m_localId != 0)
        m_localId = kUnknown;
}

void PeerLink::SetHostInfo(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_hostInfo = bytes;
}

// The thread's body. Each pass sends the outbox, then serves the role: a search sends its queries
// and reads replies, while host and client take the transport's events and then see to waiting
// queries, challenges and the welcome's deadline.
void PeerLink::Run()
{
    Net& net = *m_net;
    auto refuse = [this](const char* what, const std::string& detail) {
        if (m_options.refused)
            m_options.refused(what, detail);
    };
    auto peerOf = [&net](int32_t id) -> uint32_t {
        for (const auto& [peer, c] : net.clients)
            if (c.id == id)
                return peer;
        return 0;
    };
    // The host's relay: one packet to each client the record is for, but never back to its sender.
    auto relay = [&net](const PacketHead& head, const uint8_t* payload, size_t n, bool reliable, uint32_t except) {
        const std::vector<uint8_t> packet = EncodePacket(head, payload, n);
        for (const auto& [peer, c] : net.clients) {
            // Skips connections without an id, the sender, and everyone but the addressee when
            // there is one. From player 2, to = 0 reaches all other players and to = 3 only player
            // 3. The host's own records pass 0 as the exception, which is no peer.
            if (c.id == 0 || peer == except || (head.to != 0 && head.to != c.id))
                continue;
            net.host.Send(peer, packet.data(), packet.size(), reliable);
        }
    };
    auto decode = [&refuse](const NetEvent& e, PacketHead& head, const uint8_t*& payload, size_t& n) {
        std::string why;
        if (DecodePacket(e.bytes.data(), e.bytes.size(), head, payload, n, &why))
            return true;
        refuse("packet", why);
        return false;
    };
    // What the window thread has sent, handed to the network.
    auto sendOutbox = [&]() {
        std::deque<Outgoing> out;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Taken in one swap so that the window thread is not held up while packets are sent;
            // the order of the sends is kept.
            out.swap(m_outbox);
        }
        for (Outgoing& o : out) {
            if (net.role == Net::kHostRole) {
                if (o.kind == Outgoing::kRecord) {
                    PacketHead head{kPacketRecord, 1, o.to == kToAll ? 0 : o.to};
                    // A record the host addresses to itself has no connection to go out on and is
                    // left out.
                    if (o.to != kToHost && o.to != 1)
                        relay(head, o.bytes.data(), o.bytes.size(), o.reliable, 0);
                } else if (o.kind == Outgoing::kRaw) {
                    for (const auto& [peer, c] : net.clients)
                        net.host.Send(peer, o.bytes.data(), o.bytes.size(), true);
                } else if (o.kind == Outgoing::kDrop) {
                    if (const uint32_t peer = peerOf(o.to))
                        net.host.Disconnect(peer, kRemovedByHost);
                } else {
                    // Reason 0 tells a client that the session is over, which it reports as 1, not
                    // as its own removal.
                    for (const auto& [peer, c] : net.clients)
                        net.host.Disconnect(peer, 0);
                }
            } else if (net.role == Net::kClientRole && net.welcomed && !net.ended && o.kind == Outgoing::kRaw) {
                net.host.Send(net.hostPeer, o.bytes.data(), o.bytes.size(), true);
            } else if (net.role == Net::kClientRole && net.welcomed && !net.ended && o.kind == Outgoing::kRecord) {
                // Whatever the addressee, a client's packet goes to the host, which relays it. A
                // record taken from the outbox before the welcome or after the end is dropped, not
                // kept for later.
                const int32_t to = o.to == kToAll ? 0 : o.to == kToHost ? m_hostId.load() : o.to;
                const std::vector<uint8_t> packet = EncodePacket({kPacketRecord, m_localId.load(), to}, o.bytes.data(), o.bytes.size());
                net.host.Send(net.hostPeer, packet.data(), packet.size(), o.reliable);
            }
        }
    };
    std::vector<NetEvent> events;
    while (!m_stop) {
        sendOutbox();
        if (net.role == Net::kQueryRole) {
            const int64_t now = Now();
            if (m_cancelEnumeration) {
                m_queue.PostResult(MPEvent::kEnumDone, 2);
                // An idle thread stays alive and only sleeps until Shutdown stops it.
                net.role = Net::kIdle;
                continue;
            }
            // The first query goes out at once, the others kQueryEveryMs apart. After the last one
            // the search stays open for kHostExpiryMs so that slow hosts are still heard.
            if (net.queries < kQueryLimit && (net.queries == 0 || now - net.lastQuery >= kQueryEveryMs)) {
                ++net.nonce;
                const std::vector<uint8_t> q = EncodeQuery(net.nonce);
                net.socket.Send(net.target, q.data(), q.size());
                net.sentAt[net.nonce] = now;
                net.lastQuery = now;
                ++net.queries;
            } else if (net.queries >= kQueryLimit && now - net.lastQuery >= kHostExpiryMs) {
                m_queue.PostResult(MPEvent::kEnumDone, 1);
                net.role = Net::kIdle;
                continue;
            }
            NetAddress from;
            std::vector<uint8_t> bytes;
            if (net.socket.Receive(10, from, bytes)) {
                Reply reply;
                std::string why;
                auto sent = net.sentAt.end();
                if (!DecodeReply(bytes.data(), bytes.size(), reply, &why)) {
                    refuse("reply", why);
                } else if ((sent = net.sentAt.find(reply.nonce)) == net.sentAt.end()) {
                    // A reply must carry the nonce of a query sent in this search, so stray and
                    // made-up replies are not listed.
                    refuse("reply", "nonce");
                } else {
                    MPEvent e;
                    e.kind = MPEvent::kHostFound;
                    e.host.address = from.Text();
                    e.host.port = from.port;
                    e.host.sessionName = reply.sessionName;
                    e.host.passwordRequired = reply.passwordRequired;
                    e.host.players = reply.players;
                    e.host.maximum = reply.maximum;
                    // Measured from the very query that is answered: if query 2 left at 5000 and
                    // its reply is read at 5040, the latency is 40, even if query 3 has left
                    // since.
                    e.host.latencyMs = static_cast<int32_t>(Now() - sent->second);
                    e.host.timeStamp = Now();
                    e.host.info = reply.info;
                    m_queue.Post(std::move(e));
                }
            }
            continue;
        }
        if (net.role == Net::kIdle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        events.clear();
        net.host.Service(10, events);
        const int64_t now = Now();
        for (NetEvent& e : events) {
            PacketHead head;
            const uint8_t* payload = nullptr;
            size_t n = 0;
            std::string why;
            if (e.kind == NetEvent::kReceived && !decode(e, head, payload, n))
                continue;
            if (net.role == Net::kHostRole) {
                if (e.kind == NetEvent::kConnected) {
                    // Known by its connection only; with id 0 it gets no relayed records and does
                    // not count as a player until its hello is taken.
                    net.clients[e.peer] = Net::Client{};
                    net.host.SetPeerTimeout(e.peer, kPeerTimeoutMs);
                } else if (e.kind == NetEvent::kDisconnected) {
                    auto it = net.clients.find(e.peer);
                    if (it != net.clients.end()) {
                        // One that left before its hello was never announced, so the game is not
                        // told of its leaving.
                        if (it->second.id != 0)
                            m_queue.PostPlayerRemoved(it->second.id);
                        net.clients.erase(it);
                    }
                } else if (e.kind == NetEvent::kReceived) {
                    auto it = net.clients.find(e.peer);
                    if (it == net.clients.end())
                        continue;
                    Net::Client& c = it->second;
                    if (now - c.relayedSince >= 1000) {
                        c.relayedSince = now;
                        c.relayed = 0;
                    }
                    if (head.kind == kPacketHello) {
                        Hello hello;
                        uint32_t refusal = 0;
                        // The newcomer's own id is still 0, so this counts the host and those
                        // already in. With a maximum of 8, seven welcomed clients make 8 and the
                        // next hello is refused as full.
                        int players = 1;
                        for (const auto& [peer, other] : net.clients)
                            players += other.id != 0 ? 1 : 0;
                        if (c.id != 0) {
                            refuse("packet", "hello again");
                            continue;
                        } else if (!DecodeHello(payload, n, hello, &why)) {
                            refuse("hello", why);
                            refusal = kRefusedBadHello;
                        } else if (hello.version1 != m_options.version1 || hello.version2 != m_options.version2) {
                            refusal = kRefusedVersions;
                        } else if (!m_answering) {
                            refusal = kRefusedNotAnswering;
                        } else if (m_options.passwordRequired && !m_password.Matches(hello.password)) {
                            refusal = kRefusedPassword;
                        } else if (players >= m_options.maxPlayers) {
                            refusal = kRefusedFull;
                        }
                        // Cleared whether the hello is accepted or not. The payload points into
                        // these bytes, so nothing may read it after this; the name was already
                        // copied out.
                        WipeText(hello.password);
                        WipeBytes(e.bytes);
                        if (refusal != 0) {
                            net.host.Disconnect(e.peer, refusal);
                            continue;
                        }
                        if (!net.host.Admit(e.peer))
                            continue; // let go as it spoke: its leaving follows
                        c.id = net.nextId++;
                        const std::vector<uint8_t> w = EncodeWelcome({c.id, 1, m_options.maxPlayers});
                        const std::vector<uint8_t> packet = EncodePacket({kPacketWelcome, 1, c.id}, w.data(), w.size());
                        // The welcome goes out before the game hears of the player, so it is ahead
                        // of anything the game sends in answer.
                        net.host.Send(e.peer, packet.data(), packet.size(), true);
                        m_queue.PostPlayerAdded(c.id, hello.name);
                    } else if (c.dropped) {
                        continue;
                    } else if (head.kind != kPacketRecord || c.id == 0) {
                        refuse("packet", c.id == 0 ? "before hello" : "kind");
                    } else if (c.relayed + m_queue.PendingFrom(c.id) >= kMostQueuedPerPeer) {
                        // More than the window thread has taken: a flood, which would end the
                        // session for everybody once the queue is full. This player goes.
                        refuse("flood", std::to_string(c.id));
                        // The connection does not vanish at once, and packets already received may
                        // follow in this same batch; the flag has them skipped.
                        c.dropped = true;
                        net.host.Disconnect(e.peer, kDroppedFlooding);
                    } else {
                        // The sender is who the connection is, whatever the packet says.
                        head.from = c.id;
                        const bool reliable = e.channel == 0;
                        // A record to 0 is queued here and relayed to the others, one to 1 is only
                        // queued, and one to 3 is only relayed and adds 1 to the sender's share.
                        if (head.to == 0 || head.to == 1)
                            m_queue.PostRecord(c.id, payload, n);
                        // Only what another client takes is relayed; a record for one player alone
                        // never waits in the host's queue, so its relay counts in the sender's share.
                        const uint8_t type = RecordType(payload, n);
                        // The chat ration is asked last, so only chat that would be relayed spends
                        // it. Chat beyond it still reaches the host's own queue when addressed to
                        // everyone.
                        if (head.to != 1 && ClientTakesFromClient(type) && (type != kRecChat || c.chat.Allow(now))) {
                            relay(head, payload, n, reliable, e.peer);
                            c.relayed += head.to != 0 ? 1 : 0;
                        }
                    }
                }
            } else if (net.role == Net::kClientRole && !net.ended) {
                if (e.kind == NetEvent::kConnected) {
                    net.hostPeer = e.peer;
                    // The hello is the first packet on the connection and goes out from id 0, as
                    // the host has given no id yet.
                    Hello hello{m_options.version1, m_options.version2, m_options.playerName.substr(0, kPlayerNameWidth - 1),
                                m_options.password};
                    std::vector<uint8_t> h = EncodeHello(hello);
                    std::vector<uint8_t> packet = EncodePacket({kPacketHello, 0, 1}, h.data(), h.size());
                    net.host.Send(e.peer, packet.data(), packet.size(), true);
                    WipeText(hello.password);
                    WipeBytes(h);
                    WipeBytes(packet);
                    // The password is needed once only; another Connect brings its own options.
                    WipeText(m_options.password);
                } else if (e.kind == NetEvent::kDisconnected) {
                    net.ended = true;
                    if (net.welcomed && e.data != 0 && m_options.dropped)
                        m_options.dropped(e.data);
                    if (!net.welcomed) {
                        // Result 0 means success, so an ending without a reason is reported as
                        // kRefusedNoWelcome.
                        m_queue.PostResult(MPEvent::kConnectDone, e.data != 0 ? static_cast<int32_t>(e.data) : static_cast<int32_t>(kRefusedNoWelcome));
                    } else {
                        // 2 when the host removed this player, 1 for any other end.
                        m_queue.PostSessionLost(e.data == kRemovedByHost ? 2 : 1);
                    }
                } else if (e.kind == NetEvent::kReceived) {
                    if (head.kind == kPacketWelcome && !net.welcomed) {
                        Welcome w;
                        if (!DecodeWelcome(payload, n, w, &why)) {
                            refuse("packet", why);
                            continue;
                        }
                        // Both ids are set before the result is posted, so the window thread finds
                        // them when it takes the event.
                        m_hostId = w.hostId;
                        m_localId = w.yourId;
                        net.welcomed = true;
                        m_queue.PostResult(MPEvent::kConnectDone, 0);
                    } else if (head.kind == kPacketRecord && net.welcomed) {
                        double time = 0;
                        // The host's clock is set at once, not after the queue.
                        if (head.from == m_hostId.load() && RecordType(payload, n) == kRecTimeSync &&
                            DecodeTimeSync(payload, n, time, nullptr)) {
                            // Without a game clock to ask, the last host time accepted stands in
                            // for it. Both clock callbacks are called on this thread, not the
                            // window thread.
                            const double own = m_options.gameTime ? m_options.gameTime() : net.hostClock.last;
                            if (!AcceptHostTime(time, own, net.hostClock))
                                refuse("time", std::to_string(time));
                            else if (m_options.setGameTime)
                                m_options.setGameTime(time);
                            continue;
                        }
                        // Another player's records past what one peer may hold are dropped: the
                        // host lets that player go.
                        if (head.from != m_hostId.load() && m_queue.PendingFrom(head.from) >= kMostQueuedPerPeer) {
                            refuse("flood", std::to_string(head.from));
                            continue;
                        }
                        m_queue.PostRecord(head.from, payload, n);
                    } else {
                        refuse("packet", "kind");
                    }
                }
            }
        }
        if (net.role == Net::kHostRole) {
            QueryRation::Ask ask;
            // At most one waiting query is answered in a pass.
            if (m_answering && net.ration.TakeWaiting(now, ask))
                Answer(ask);
        } else if (net.role == Net::kClientRole && net.challenged) {
            // Answered only before the connection is made, and only so often: a host that keeps
            // challenging is not followed for ever.
            net.challenged = false;
            if (!net.hostPeer && !net.ended && net.rejoins < kMostRejoins) {
                ++net.rejoins;
                // The proof goes ahead of the new request, as the host lets a request through only
                // from an address already proven. If the proof is lost, the host's next challenge
                // starts another try, up to kMostRejoins.
                const std::vector<uint8_t> proof = EncodeJoinCookie(JoinCookie::kProof, net.challenge);
                net.host.SendDatagram(net.hostAddress, proof.data(), proof.size());
                net.host.Reconnect();
            }
        }
        // Counted from the call to Connect, so new attempts after a challenge do not extend the
        // wait.
        if (net.role == Net::kClientRole && !net.welcomed && !net.ended && now - net.connectStart > kWelcomeWithinMs) {
            // Set before the disconnect, so the event that may follow does not post a second
            // result.
            net.ended = true;
            if (net.hostPeer)
                net.host.Disconnect(net.hostPeer, 0);
            m_queue.PostResult(MPEvent::kConnectDone, kRefusedNoWelcome);
        }
    }
    // What was sent before the stop leaves before the goodbyes, which get a moment to leave.
    if (net.role == Net::kHostRole || net.role == Net::kClientRole) {
        sendOutbox();
        for (const auto& [peer, c] : net.clients)
            net.host.Disconnect(peer, 0);
        if (net.hostPeer && !net.ended)
            net.host.Disconnect(net.hostPeer, 0);
        // Events in this time are thrown away, so the queue hears nothing of players leaving
        // through a shutdown.
        const int64_t until = Now() + kShutdownFlushMs;
        while (Now() < until) {
            events.clear();
            net.host.Service(10, events);
        }
    }
}
