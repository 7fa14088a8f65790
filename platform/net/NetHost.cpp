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

namespace platform::net {

namespace {

constexpr size_t kChannels = 2;

bool EnsureInitialized()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    return ok;
}

ENetAddress ToEnet(const NetAddress& a)
{
    ENetAddress e;
    e.host = a.host;
    e.port = a.port;
    return e;
}

NetAddress FromEnet(const ENetAddress& e) { return {e.host, e.port}; }

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A listening host's side of a connection not yet made.
bool InHandshake(const ENetPeer& p)
{
    return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
           p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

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

bool ParseAddress(const std::string& text, uint16_t port, NetAddress& out)
{
    in_addr a;
    if (text.empty() || inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    out.host = a.s_addr;
    out.port = port;
    return true;
}

struct NetHost::State {
    ENetHost* host = nullptr;
    DatagramHandler handler;
    // Handshake limits (0: none) and since when each slot has been in its handshake (0: not).
    uint32_t handshakeWithinMs = 0;
    size_t handshakesPerAddress = 0;
    std::vector<int64_t> handshakeSince;
    void LimitHandshakes();
    static thread_local State* current; // the host being serviced, for the intercept callback
};
thread_local NetHost::State* NetHost::State::current = nullptr;

void NetHost::State::LimitHandshakes()
{
    if (!host || handshakeWithinMs == 0)
        return;
    handshakeSince.resize(host->peerCount, 0);
    const int64_t now = SteadyMs();
    std::map<uint32_t, std::vector<size_t>> byAddress;
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer& p = host->peers[i];
        if (!InHandshake(p)) {
            handshakeSince[i] = 0;
            continue;
        }
        if (handshakeSince[i] == 0)
            handshakeSince[i] = now;
        if (now - handshakeSince[i] > static_cast<int64_t>(handshakeWithinMs)) {
            enet_peer_reset(&p);
            handshakeSince[i] = 0;
            continue;
        }
        byAddress[p.address.host].push_back(i);
    }
    for (auto& [address, slots] : byAddress) {
        if (handshakesPerAddress == 0 || slots.size() <= handshakesPerAddress)
            continue;
        // The newest stay: an abandoned handshake is an old one.
        std::sort(slots.begin(), slots.end(), [this](size_t a, size_t b) { return handshakeSince[a] < handshakeSince[b]; });
        for (size_t k = 0; k + handshakesPerAddress < slots.size(); ++k) {
            enet_peer_reset(&host->peers[slots[k]]);
            handshakeSince[slots[k]] = 0;
        }
    }
}

NetHost::NetHost() : m_state(std::make_unique<State>()) {}

NetHost::~NetHost()
{
    if (m_state->host)
        enet_host_destroy(m_state->host);
}

bool NetHost::Listen(const NetAddress& bind, int maxPeers)
{
    if (!EnsureInitialized() || m_state->host || maxPeers < 1)
        return false;
    const ENetAddress a = ToEnet(bind);
    m_state->host = enet_host_create(&a, static_cast<size_t>(maxPeers), kChannels, 0, 0);
    return m_state->host != nullptr;
}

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
    const ENetAddress a = ToEnet(to);
    ENetPeer* peer = enet_host_connect(m_state->host, &a, kChannels, data);
    if (!peer)
        return false;
    enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
    return true;
}

void NetHost::Service(uint32_t timeoutMs, std::vector<NetEvent>& out)
{
    ENetHost* host = m_state->host;
    if (!host)
        return;
    State::current = m_state.get();
    host->intercept = [](ENetHost* h, ENetEvent*) -> int {
        State* s = State::current;
        if (!s || !s->handler || !h->receivedData)
            return 0;
        return s->handler(FromEnet(h->receivedAddress), h->receivedData, h->receivedDataLength) ? 1 : 0;
    };
    ENetEvent e;
    int r = enet_host_service(host, &e, timeoutMs);
    while (r > 0) {
        NetEvent n;
        n.peer = static_cast<uint32_t>(e.peer - host->peers) + 1;
        n.data = e.data;
        n.channel = e.channelID;
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT: n.kind = NetEvent::kConnected; break;
        case ENET_EVENT_TYPE_DISCONNECT: n.kind = NetEvent::kDisconnected; break;
        case ENET_EVENT_TYPE_RECEIVE:
            n.kind = NetEvent::kReceived;
            n.bytes.assign(e.packet->data, e.packet->data + e.packet->dataLength);
            enet_packet_destroy(e.packet);
            break;
        default: break;
        }
        if (n.kind != NetEvent::kNone)
            out.push_back(std::move(n));
        r = enet_host_check_events(host, &e);
    }
    State::current = nullptr;
    m_state->LimitHandshakes();
}

void NetHost::LimitHandshakes(uint32_t withinMs, size_t perAddress)
{
    m_state->handshakeWithinMs = withinMs;
    m_state->handshakesPerAddress = perAddress;
}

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
    if (enet_peer_send(p, reliable ? 0 : 1, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void NetHost::Disconnect(uint32_t peer, uint32_t data)
{
    ENetHost* host = m_state->host;
    if (!host || peer == 0 || peer > host->peerCount)
        return;
    enet_peer_disconnect_later(&host->peers[peer - 1], data);
}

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

bool NetHost::SendDatagram(const NetAddress& to, const uint8_t* bytes, size_t n)
{
    if (!m_state->host)
        return false;
    const ENetAddress a = ToEnet(to);
    ENetBuffer b;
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
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    if (enet_socket_wait(s, &wait, timeoutMs) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE))
        return false;
    out.assign(capacity, 0);
    ENetAddress a;
    ENetBuffer b;
    b.data = out.data();
    b.dataLength = out.size();
    const int n = enet_socket_receive(s, &a, &b, 1);
    if (n <= 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(n));
    from = FromEnet(a);
    return true;
}

std::vector<Adapter> ListAdapters()
{
    std::vector<Adapter> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        Adapter a;
        a.name = i->ifa_name ? i->ifa_name : "";
        a.address = Dotted(i->ifa_addr);
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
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
