// The network layer over ENet and the POSIX interface list.
#include "platform/net/NetHost.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/net/AdmissionPolicy.h"
#include "platform/net/ConnectDatagram.h"

namespace platform::net {

namespace {

// Carries connections and raw datagrams over one ENet socket and decides which incoming
// connections keep a slot. Service drives it: ENet offers each datagram to the intercept callback,
// where the handler looks first and TakeConnect weighs a connect request; ENet's events then
// become NetEvents, with Answered enforcing the limits on a new connection, and LimitAdmission
// sweeps at the end. State keeps one Slot beside each ENet peer at the same index, and callers
// know that peer as the index plus one. Listen or Connect must succeed before Service or a send
// does anything.
constexpr size_t kChannels = 2;

// ENet is initialized on first use, once for the process. The outcome is kept, so a failure is not
// tried again.
bool EnsureInitialized()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}

// No byte swapping: on both sides host is in network order and port in the machine's own.
ENetAddress ToEnet(const NetAddress& a)
{
    ENetAddress e;
    e.host = a.host;
    e.port = a.port;
    return e;
}

NetAddress FromEnet(const ENetAddress& e) { return {e.host, e.port}; }

// A monotonic clock, so that setting the system time neither expires waiting connections nor
// prolongs them.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Empty for a null address or one that is not IPv4.
std::string Dotted(const sockaddr* a)
{
    if (!a || a->sa_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    return text;
}

} // namespace

std::string NetAddress::Text() const
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a;
    a.s_addr = host;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// inet_pton takes only the full four-part form, so "1.2.3" and "localhost" fail. On failure out is
// left as it was.
bool ParseAddress(const std::string& text, uint16_t port, NetAddress& out)
{
    in_addr a;
    if (text.empty() || inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    out.host = a.s_addr;
    out.port = port;
    return true;
}

// slots[i] describes host->peers[i]. Both are sized when the host is created, so an index valid
// for one is valid for the other.
struct NetHost::State {
    ENetHost* host = nullptr;
    DatagramHandler handler;
    AdmissionLimits limits;
    AdmissionPolicy policy;
    size_t places = 0; // connections whose handshake was answered, at most
    // A connecting host's connect, for Reconnect.
    bool connecting = false;
    NetAddress connectTo;
    uint32_t connectData = 0, connectTimeoutMs = 0;
    // What this layer knows of the connection in each slot. A connection is answered once its
    // side has acknowledged the handshake (the transport then reports it connected); until then it
    // may be a sender that never answers, or one that gives an address not its own.
    struct Slot {
        bool inUse = false;
        // Tells a new connection from an earlier one in the same slot.
        enet_uint32 connectID = 0;
        // When this layer first saw the connection, not when it was answered; both the deadline
        // and the order of age count from here.
        int64_t since = 0;
        // reported means the caller was given kConnected, and so is owed a kDisconnected if the
        // connection is let go.
        bool answered = false, admitted = false, reported = false;
    };
    std::vector<Slot> slots;
    std::vector<NetEvent> letGo; // reported connections let go while ENet services
    // ENet's intercept is a plain function pointer with no room for context, so Service leaves the
    // State here for it. Being per thread, hosts serviced on different threads do not see each
    // other's.
    static thread_local State* current; // the host being serviced, for the intercept callback

    Slot& Tracked(size_t i, int64_t now);
    void Track(int64_t now);
    // Answered and not yet admitted.
    std::vector<size_t> Waiting() const;
    std::vector<AdmissionPolicy::Waiting> Choice(const std::vector<size_t>& waiting) const;
    void OldestFirst(std::vector<size_t>& own) const;
    void LetGo(size_t i, int64_t now, std::vector<NetEvent>& out);
    // An unanswered connection goes without a word: there is no one to tell.
    void Forget(size_t i);
    bool TakeConnect(int64_t now);
    bool Answered(size_t i, int64_t now, std::vector<NetEvent>& out);
    void LimitAdmission(int64_t now, std::vector<NetEvent>& out);
};
thread_local NetHost::State* NetHost::State::current = nullptr;

// Brings the slot's record into line with ENet's peer before it is used. A disconnected peer
// clears it; a changed connectID, say 11 where 10 was recorded, starts a fresh one with since =
// now and nothing answered or admitted. Otherwise the record stays as it is.
NetHost::State::Slot& NetHost::State::Tracked(size_t i, int64_t now)
{
    const ENetPeer& p = host->peers[i];
    Slot& s = slots[i];
    if (p.state == ENET_PEER_STATE_DISCONNECTED)
        s = Slot{};
    else if (!s.inUse || s.connectID != p.connectID)
        s = Slot{true, p.connectID, now, false, false, false};
    return s;
}

void NetHost::State::Track(int64_t now)
{
    for (size_t i = 0; i < host->peerCount; ++i)
        Tracked(i, now);
}

// In slot order, not by age. The list goes stale with each LetGo, so the loops below ask for it
// again.
std::vector<size_t> NetHost::State::Waiting() const
{
    std::vector<size_t> waiting;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].inUse && slots[i].answered && !slots[i].admitted)
            waiting.push_back(i);
    return waiting;
}

// Keeps the order of waiting, because the index that Choose returns is used to look up the slot in
// that same list.
std::vector<AdmissionPolicy::Waiting> NetHost::State::Choice(const std::vector<size_t>& waiting) const
{
    std::vector<AdmissionPolicy::Waiting> choice;
    for (size_t i : waiting)
        choice.push_back({host->peers[i].address.host, slots[i].since});
    return choice;
}

void NetHost::State::OldestFirst(std::vector<size_t>& own) const
{
    std::sort(own.begin(), own.end(), [this](size_t a, size_t b) { return slots[a].since < slots[b].since; });
}

// Ends an answered connection: the policy notes the address, the caller gets a kDisconnected if it
// ever heard kConnected, and the other side is told. The event is made here because
// enet_peer_disconnect_now produces none on this side.
void NetHost::State::LetGo(size_t i, int64_t now, std::vector<NetEvent>& out)
{
    ENetPeer& p = host->peers[i];
    policy.LetGo(p.address.host, now);
    if (slots[i].reported) {
        NetEvent e;
        e.kind = NetEvent::kDisconnected;
        e.peer = static_cast<uint32_t>(i) + 1;
        e.data = limits.letGoData;
        out.push_back(std::move(e));
    }
    enet_peer_disconnect_now(&p, limits.letGoData);
    slots[i] = Slot{};
}

// The reset sends nothing and raises no event. The policy is not told either, so an address that a
// sender merely claims does not count against that address later.
void NetHost::State::Forget(size_t i)
{
    enet_peer_reset(&host->peers[i]);
    slots[i] = Slot{};
}

// A datagram that ENet is about to read: a request for a new connection is taken (it holds no
// place until its handshake is answered, and pushes no one out) unless the policy would send it
// away the moment it is answered; with every slot held, the oldest unanswered connection makes
// room for it, and with none unanswered it is dropped.
bool NetHost::State::TakeConnect(int64_t now)
{
    uint32_t connectID = 0;
    // Without limits, or when the datagram is no connect request, ENet reads it as usual.
    if (limits.withinMs == 0 || !ReadConnectDatagram(host->receivedData, host->receivedDataLength, connectID))
        return true;
    const ENetAddress from = host->receivedAddress;
    // oldest equal to peerCount means that no unanswered connection has been found.
    size_t free = 0, waiting = 0, oldest = host->peerCount;
    for (size_t i = 0; i < host->peerCount; ++i) {
        const ENetPeer& p = host->peers[i];
        // Several requests can be read in one ENet call, so the records are brought up to date for
        // each of them, not just once per Service.
        const Slot& s = Tracked(i, now);
        if (!s.inUse) {
            ++free;
            continue;
        }
        // Without this check a repeated request could push out an unanswered connection, even its
        // own, when every slot is held.
        if (p.address.host == from.host && p.address.port == from.port && p.connectID == connectID)
            return true; // sent again: ENet knows it
        waiting += s.answered && !s.admitted ? 1 : 0;
        if (!s.answered && (oldest == host->peerCount || s.since < slots[oldest].since))
            oldest = i;
    }
    // Tries the choice as it would fall if the newcomer were answered now. With inAll 2 and two
    // waiting, the newcomer is entry 2 of three: if Choose returns 2 the request is refused here,
    // while 0 or 1 lets it in and removes no one yet.
    if (limits.inAll > 0 && waiting >= limits.inAll) {
        std::vector<AdmissionPolicy::Waiting> choice = Choice(Waiting());
        choice.push_back({from.host, now});
        if (policy.Choose(choice) == waiting)
            return false;
    }
    if (free > 0)
        return true;
    // Every slot is held by an answered connection, and a mere request may not displace one.
    if (oldest == host->peerCount)
        return false;
    // The slot must be free before the callback returns, since ENet looks for a disconnected peer
    // as soon as it reads this request.
    Forget(oldest);
    return true;
}

// A connection whose handshake was just answered takes its place: past the limits on those not
// yet admitted (per address, the oldest go; in all, the policy chooses) and past the places, the
// one chosen goes, reported first; when that is the newcomer itself, it goes unreported. False
// when the newcomer went.
bool NetHost::State::Answered(size_t i, int64_t now, std::vector<NetEvent>& out)
{
    // Set before any limit is checked, so that the newcomer is counted and can itself be chosen.
    slots[i].answered = true;
    if (limits.withinMs == 0)
        return true;
    // False once the newcomer has gone: its record is cleared, so the checks after it must not go
    // on.
    auto letGo = [&](size_t goes) {
        LetGo(goes, now, out);
        return goes != i;
    };
    // Age counts from the connect, so a newcomer slow to answer may be the oldest of its address
    // and go itself. With perAddress 1 and two connections, k = 0 goes (0 + 1 < 2) and k = 1
    // stays.
    if (limits.perAddress > 0) {
        std::vector<size_t> own;
        for (size_t k : Waiting())
            if (host->peers[k].address.host == host->peers[i].address.host)
                own.push_back(k);
        OldestFirst(own);
        for (size_t k = 0; k + limits.perAddress < own.size(); ++k)
            if (!letGo(own[k]))
                return false;
    }
    // Each turn removes one waiting connection and then asks for the list again, as the old one
    // still names the slot just emptied.
    for (std::vector<size_t> waiting = Waiting(); limits.inAll > 0 && waiting.size() > limits.inAll; waiting = Waiting())
        if (!letGo(waiting[policy.Choose(Choice(waiting))]))
            return false;
    // Admitted connections count towards the places too, though only waiting ones can be chosen to
    // go. With two places, both admitted, a third that answers is the only one waiting and so goes
    // itself.
    size_t answered = 0;
    for (const Slot& s : slots)
        answered += s.inUse && s.answered ? 1 : 0;
    if (answered > places) {
        const std::vector<size_t> waiting = Waiting();
        return letGo(waiting.empty() ? i : waiting[policy.Choose(Choice(waiting))]);
    }
    return true;
}

// The sweep after each Service. Answered acts only when a connection arrives; this also catches
// those that run out of time in silence, and limits that were tightened since.
void NetHost::State::LimitAdmission(int64_t now, std::vector<NetEvent>& out)
{
    if (!host || limits.withinMs == 0)
        return;
    Track(now);
    // Keyed by host without the port, so connections from different ports of one address share its
    // allowance.
    std::map<uint32_t, std::vector<size_t>> byAddress;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& s = slots[i];
        if (!s.inUse || s.admitted)
            continue;
        // Strictly past the limit: with withinMs 100, a connection is kept at 100 ms and goes at
        // 101. An answered one is told, an unanswered one just forgotten.
        if (now - s.since > static_cast<int64_t>(limits.withinMs))
            s.answered ? LetGo(i, now, out) : Forget(i);
        else if (s.answered)
            byAddress[host->peers[i].address.host].push_back(i);
    }
    for (auto& [address, own] : byAddress) {
        if (limits.perAddress == 0 || own.size() <= limits.perAddress)
            continue;
        // The newest stay: an abandoned connection is an old one.
        OldestFirst(own);
        for (size_t k = 0; k + limits.perAddress < own.size(); ++k)
            LetGo(own[k], now, out);
    }
    // Runs after the deadline and the limit per address, so the policy chooses only among those
    // that passed both.
    for (std::vector<size_t> waiting = Waiting(); limits.inAll > 0 && waiting.size() > limits.inAll; waiting = Waiting())
        LetGo(waiting[policy.Choose(Choice(waiting))], now, out);
}

NetHost::NetHost() : m_state(std::make_unique<State>()) {}

// Destroying the host closes its socket without telling the peers; a goodbye has to be sent before
// this.
NetHost::~NetHost()
{
    if (m_state->host)
        enet_host_destroy(m_state->host);
}

// Works once per object. ENet gets a slot for each place and each handshake, but places stays at
// maxPeers: with maxPeers 2 and handshakeRoom 1 there are three slots, and at most two answered
// connections while limits are on.
bool NetHost::Listen(const NetAddress& bind, int maxPeers, int handshakeRoom)
{
    if (!EnsureInitialized() || m_state->host || maxPeers < 1 || handshakeRoom < 0 ||
        maxPeers + handshakeRoom > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false;
    const ENetAddress a = ToEnet(bind);
    m_state->host = enet_host_create(&a, static_cast<size_t>(maxPeers + handshakeRoom), kChannels, 0, 0);
    m_state->places = static_cast<size_t>(maxPeers);
    if (m_state->host)
        m_state->slots.assign(m_state->host->peerCount, State::Slot{});
    return m_state->host != nullptr;
}

// True means that the request was sent, not that it was answered; that comes from Service as
// kConnected. The host has a single slot, so its peer is number 1.
bool NetHost::Connect(const NetAddress& to, uint32_t data, uint32_t timeoutMs, const NetAddress* from)
{
    if (!EnsureInitialized() || m_state->host)
        return false;
    ENetAddress bind;
    if (from)
        bind = ToEnet(*from);
    m_state->host = enet_host_create(from ? &bind : nullptr, 1, kChannels, 0, 0);
    if (!m_state->host)
        return false;
    m_state->slots.assign(m_state->host->peerCount, State::Slot{});
    m_state->connecting = true;
    m_state->connectTo = to;
    m_state->connectData = data;
    m_state->connectTimeoutMs = timeoutMs;
    return Reconnect();
}

// Used for the first attempt as well as for later ones.
bool NetHost::Reconnect()
{
    State& s = *m_state;
    if (!s.host || !s.connecting)
        return false;
    // The host's only slot must be freed first, or enet_host_connect finds none. The reset is
    // silent, so no kDisconnected comes for the attempt given up.
    enet_peer_reset(&s.host->peers[0]);
    const ENetAddress a = ToEnet(s.connectTo);
    ENetPeer* peer = enet_host_connect(s.host, &a, kChannels, s.connectData);
    if (!peer)
        return false;
    // Set again on each attempt, because the reset puts ENet's defaults back. Minimum and maximum
    // are equal, so the time-out does not stretch with the round trip; 0 selects ENet's defaults.
    enet_peer_timeout(peer, 0, s.connectTimeoutMs, s.connectTimeoutMs);
    // Sends the request now instead of at the next Service.
    enet_host_flush(s.host);
    return true;
}

// The wait applies only to the first ENet call; events already queued are then drained without
// waiting. Events are appended to out, and what it already holds is kept.
void NetHost::Service(uint32_t timeoutMs, std::vector<NetEvent>& out)
{
    ENetHost* host = m_state->host;
    if (!host)
        return;
    State& state = *m_state;
    State::current = &state;
    // Returning 1 tells ENet that the datagram is dealt with, 0 that it should read it itself.
    host->intercept = [](ENetHost* h, ENetEvent*) -> int {
        State* s = State::current;
        if (!s || !h->receivedData)
            return 0;
        // The handler sees ENet's own traffic too, so it must answer false for anything it does
        // not recognize, or connections stop working.
        if (s->handler && s->handler(FromEnet(h->receivedAddress), h->receivedData, h->receivedDataLength))
            return 1;
        return s->TakeConnect(SteadyMs()) ? 0 : 1;
    };
    // Connections let go while ENet read come out before what ENet read after them.
    auto takeLetGo = [&state, &out] {
        for (NetEvent& e : state.letGo)
            out.push_back(std::move(e));
        state.letGo.clear();
    };
    ENetEvent e;
    // A negative result is an error and ends the call like no event at all.
    int r = enet_host_service(host, &e, timeoutMs);
    while (r > 0) {
        takeLetGo();
        NetEvent n;
        const size_t slot = static_cast<size_t>(e.peer - host->peers);
        n.peer = static_cast<uint32_t>(slot) + 1;
        n.data = e.data;
        n.channel = e.channelID;
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            const int64_t now = SteadyMs();
            // ENet may report a connection that no earlier step has recorded, and Answered needs
            // its record in place.
            state.Tracked(slot, now);
            if (!state.Answered(slot, now, out))
                break; // let go as it was answered: never reported
            n.kind = NetEvent::kConnected;
            // Set only once the connection has passed Answered. Those let go to make room for it
            // are already in out, so the caller hears of their end first.
            state.slots[slot].reported = true;
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            n.kind = NetEvent::kDisconnected;
            state.slots[slot] = State::Slot{};
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            n.kind = NetEvent::kReceived;
            // The bytes are copied before the packet is destroyed; ENet hands a received packet
            // over to its receiver to free.
            n.bytes.assign(e.packet->data, e.packet->data + e.packet->dataLength);
            enet_packet_destroy(e.packet);
            break;
        default: break;
        }
        if (n.kind != NetEvent::kNone)
            out.push_back(std::move(n));
        r = enet_host_check_events(host, &e);
    }
    takeLetGo();
    State::current = nullptr;
    // Comes last, so a record that arrived in this call precedes the disconnect of its sender if
    // the deadline has passed.
    state.LimitAdmission(SteadyMs(), out);
}

void NetHost::LimitAdmission(const AdmissionLimits& limits) { m_state->limits = limits; }

// A number names a slot, not one connection, and is used again after a disconnect. Callers should
// take in the events of the last Service before they admit by number.
bool NetHost::Admit(uint32_t peer)
{
    ENetHost* host = m_state->host;
    if (!host || peer == 0 || peer > host->peerCount || host->peers[peer - 1].state != ENET_PEER_STATE_CONNECTED)
        return false;
    m_state->Tracked(peer - 1, SteadyMs()).admitted = true;
    return true;
}

// True means queued: the bytes leave with the next Service or Flush. ENet copies them, so the
// caller's buffer may go at once.
bool NetHost::Send(uint32_t peer, const uint8_t* bytes, size_t n, bool reliable)
{
    ENetHost* host = m_state->host;
    if (!host || peer == 0 || peer > host->peerCount)
        return false;
    ENetPeer* p = &host->peers[peer - 1];
    if (p->state != ENET_PEER_STATE_CONNECTED)
        return false;
    ENetPacket* packet = enet_packet_create(bytes, n, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet)
        return false;
    // Once queued, the packet belongs to ENet; when queuing fails it is still ours to destroy.
    if (enet_peer_send(p, reliable ? 0 : 1, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

// The slot stays held until the other side acknowledges or times out, and kDisconnected then comes
// from Service.
void NetHost::Disconnect(uint32_t peer, uint32_t data)
{
    ENetHost* host = m_state->host;
    if (!host || peer == 0 || peer > host->peerCount)
        return;
    enet_peer_disconnect_later(&host->peers[peer - 1], data);
}

// Leaves the slot's record as it is; Tracked clears it when it next finds the peer disconnected.
void NetHost::Drop(uint32_t peer, uint32_t data)
{
    ENetHost* host = m_state->host;
    if (!host || peer == 0 || peer > host->peerCount)
        return;
    enet_peer_disconnect_now(&host->peers[peer - 1], data);
}

void NetHost::Flush()
{
    if (m_state->host)
        enet_host_flush(m_state->host);
}

// Holds for the current connection only, as ENet restores its defaults when the slot is reset. 0
// also means the defaults.
void NetHost::SetPeerTimeout(uint32_t peer, uint32_t timeoutMs)
{
    ENetHost* host = m_state->host;
    if (host && peer > 0 && peer <= host->peerCount)
        enet_peer_timeout(&host->peers[peer - 1], 0, timeoutMs, timeoutMs);
}

NetAddress NetHost::PeerAddress(uint32_t peer) const
{
    ENetHost* host = m_state->host;
    if (!host || peer == 0 || peer > host->peerCount)
        return {};
    return FromEnet(host->peers[peer - 1].address);
}

// Asks the socket, since a host bound to port 0 gets its real port from the system; the address
// ENet keeps is the fallback.
NetAddress NetHost::BoundAddress() const
{
    ENetHost* host = m_state->host;
    if (!host)
        return {};
    ENetAddress a;
    if (enet_socket_get_address(host->socket, &a) != 0)
        return FromEnet(host->address);
    return FromEnet(a);
}

void NetHost::SetDatagramHandler(DatagramHandler handler) { m_state->handler = std::move(handler); }

// Goes out from the host's own port, so a reply comes from the port that the query was sent to. It
// bypasses ENet's protocol: no connection, no resending.
bool NetHost::SendDatagram(const NetAddress& to, const uint8_t* bytes, size_t n)
{
    if (!m_state->host)
        return false;
    const ENetAddress a = ToEnet(to);
    ENetBuffer b;
    // ENetBuffer has only a non-const pointer; sending just reads through it.
    b.data = const_cast<uint8_t*>(bytes);
    b.dataLength = n;
    return enet_socket_send(m_state->host->socket, &a, &b, 1) == static_cast<int>(n);
}

DatagramSocket::DatagramSocket() = default;

DatagramSocket::~DatagramSocket()
{
    if (m_socket != -1)
        enet_socket_destroy(static_cast<ENetSocket>(m_socket));
}

// A socket is opened once. m_socket is set only after the bind succeeds, so a failed Open leaves
// nothing behind and may be tried again.
bool DatagramSocket::Open(const NetAddress* from)
{
    if (!EnsureInitialized() || m_socket != -1)
        return false;
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL)
        return false;
    ENetAddress bind;
    bind.host = from ? from->host : ENET_HOST_ANY;
    bind.port = from ? from->port : 0;
    if (enet_socket_bind(s, &bind) != 0) {
        enet_socket_destroy(s);
        return false;
    }
    enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1);
    // Receive does its own bounded wait, so the read after it must not block.
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    m_socket = s;
    return true;
}

bool DatagramSocket::Send(const NetAddress& to, const uint8_t* bytes, size_t n)
{
    if (m_socket == -1)
        return false;
    const ENetAddress a = ToEnet(to);
    ENetBuffer b;
    b.data = const_cast<uint8_t*>(bytes);
    b.dataLength = n;
    return enet_socket_send(static_cast<ENetSocket>(m_socket), &a, &b, 1) == static_cast<int>(n);
}

bool DatagramSocket::Receive(uint32_t timeoutMs, NetAddress& from, std::vector<uint8_t>& out, size_t capacity)
{
    if (m_socket == -1)
        return false;
    const ENetSocket s = static_cast<ENetSocket>(m_socket);
    // Goes in as what to wait for and comes back as what happened; a time-out also returns 0, so
    // the flag has to be checked as well.
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    if (enet_socket_wait(s, &wait, timeoutMs) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE))
        return false;
    out.assign(capacity, 0);
    ENetAddress a;
    ENetBuffer b;
    b.data = out.data();
    b.dataLength = out.size();
    const int n = enet_socket_receive(s, &a, &b, 1);
    // An empty datagram counts as none: out is cleared and from is left unchanged.
    if (n <= 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(n));
    from = FromEnet(a);
    return true;
}

// One entry for each IPv4 address, so an interface with two of them appears twice. The list is
// empty when the system cannot give it.
std::vector<Adapter> ListAdapters()
{
    std::vector<Adapter> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs may give an interface with no address at all, so the null check comes before
        // the family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        Adapter a;
        a.name = i->ifa_name ? i->ifa_name : "";
        a.address = Dotted(i->ifa_addr);
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        // The broadcast field shares its storage with a point-to-point peer's address, so it is
        // read only when the flag says which one it is.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr)
            a.broadcast = Dotted(i->ifa_broadaddr);
        out.push_back(std::move(a));
    }
    freeifaddrs(list);
    return out;
}

std::string LocalAddress()
{
    for (const Adapter& a : ListAdapters())
        if (!a.loopback && !a.address.empty())
            return a.address;
    return "127.0.0.1";
}

} // namespace platform::net
