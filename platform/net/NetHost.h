// The network layer: one ENet host, as a session's host (listening) or as a client (one
// connection), on two channels (0 reliable and ordered, 1 unreliable), with raw datagrams on the
// same socket for the queries that find a host. Not thread-safe: one thread drives it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::net {

struct NetAddress {
    uint32_t host = 0; // network byte order, as the socket layer keeps it
    uint16_t port = 0;
    std::string Text() const; // dotted form
};
// A dotted IPv4 address (no name lookup); false for anything else.
bool ParseAddress(const std::string& text, uint16_t port, NetAddress& out);

struct NetEvent {
    enum Kind { kNone, kConnected, kDisconnected, kReceived } kind = kNone;
    uint32_t peer = 0;  // the layer's number for the connection, from 1
    uint32_t data = 0;  // connect or disconnect data
    int channel = 0;
    std::vector<uint8_t> bytes;
};

class NetHost {
public:
    NetHost();
    ~NetHost();
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;

    // Binds address:port for up to maxPeers connections; false when the port cannot be had. With
    // limits on admission, handshakeRoom more are kept for connections whose handshake is not yet
    // answered (in all at most 4095).
    bool Listen(const NetAddress& bind, int maxPeers, int handshakeRoom = 0);
    // A host with one outgoing connection, from any port of the machine (or of `from`'s address
    // when given); data travels with the connect.
    bool Connect(const NetAddress& to, uint32_t data, uint32_t timeoutMs, const NetAddress* from = nullptr);
    // That connection begins again at once, a new attempt to the same address with the same data
    // and time-out, from the same port; false without one.
    bool Reconnect();
    // Listening: a connection is not yet admitted from its connect until Admit, and holds a place
    // only once its side has answered the handshake (it is then reported connected): until then it
    // may be a sender that never answers or gives an address not its own, so it pushes no one out;
    // with every slot held, the oldest unanswered goes for a new one. Of those not admitted, one
    // is kept at most withinMs; of the answered, one address keeps at most perAddress (a newer one
    // lets its oldest go), at most inAll are kept (past it AdmissionPolicy chooses who goes, the
    // newest among them; a connect it would choose is not taken) and at most maxPeers hold places,
    // so that connections begun and abandoned, or made and left silent, from however many
    // addresses cannot hold every slot. One let go after its answer is told letGoData; one this
    // side has reported connected is reported disconnected with it, before the one that took its
    // place. withinMs 0: no limits.
    struct AdmissionLimits {
        uint32_t withinMs = 0;
        size_t perAddress = 0, inAll = 0; // 0: no such limit
        uint32_t letGoData = 0;
    };
    void LimitAdmission(const AdmissionLimits& limits);
    // The connection has shown who it is: the limits no longer apply to it. False when it is
    // gone (let go after it spoke: its disconnect is among the events).
    bool Admit(uint32_t peer);
    // Waits at most timeoutMs for events and appends them; raw datagrams go to the handler.
    void Service(uint32_t timeoutMs, std::vector<NetEvent>& out);
    bool Send(uint32_t peer, const uint8_t* bytes, size_t n, bool reliable);
    // Sends what is queued and disconnects with the data (the peer learns it).
    void Disconnect(uint32_t peer, uint32_t data);
    // Ends the connection at once and frees its slot: the peer is told once, without waiting for
    // an answer, and no disconnect event follows here.
    void Drop(uint32_t peer, uint32_t data);
    // Sends everything queued now.
    void Flush();
    void SetPeerTimeout(uint32_t peer, uint32_t timeoutMs);
    NetAddress PeerAddress(uint32_t peer) const;
    NetAddress BoundAddress() const;

    // Datagrams that are not the transport's: answered true when taken.
    using DatagramHandler = std::function<bool(const NetAddress& from, const uint8_t* bytes, size_t n)>;
    void SetDatagramHandler(DatagramHandler handler);
    bool SendDatagram(const NetAddress& to, const uint8_t* bytes, size_t n);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A plain datagram socket for queries: bound to any port, broadcast allowed.
class DatagramSocket {
public:
    DatagramSocket();
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;
    // Bound to any port of the machine, or to `from` when given (its port 0: any).
    bool Open(const NetAddress* from = nullptr);
    bool Send(const NetAddress& to, const uint8_t* bytes, size_t n);
    // Waits at most timeoutMs; false when nothing came. Longer datagrams are cut to capacity.
    bool Receive(uint32_t timeoutMs, NetAddress& from, std::vector<uint8_t>& out, size_t capacity = 2048);

private:
    intptr_t m_socket = -1;
};

// The machine's IPv4 interfaces that are up, in the system's order.
struct Adapter {
    std::string name;
    std::string address;   // dotted
    std::string broadcast; // dotted; empty when none
    bool loopback = false;
};
std::vector<Adapter> ListAdapters();
// The first up non-loopback IPv4 address, else "127.0.0.1".
std::string LocalAddress();

} // namespace platform::net
