// The session's network: a star of one host and its clients over the network layer. Clients
// talk only to the host, which stamps each record with its sender's id and passes it on. One
// network thread services the connection, answers queries (on the host) and writes everything
// it hears into "MPMsgQ"; the window thread's sends wait in an outbox for it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Velmora/multiplayer/PeerTransport.h"
#include "Velmora/multiplayer/SessionPassword.h"

class MPMsgQ;
namespace platform::net {
class NetHost;
}

inline constexpr uint16_t kDefaultGamePort = 27603;

// The host's rationing of its answers to queries: one a quarter second to each address, whatever
// port asks, forty a second in all, at most kMaxSources addresses remembered. Past the forty an
// ask waits (each address's newest, at most kWaitMs), and one waiting ask is answered each
// kWaitingEveryMs. Addresses due again (answered kDueMs or longer ago; the one answered least
// lately first) and addresses never answered (the one heard first most lately first) take turns,
// the due first, so that a host list asking twice a second sees the host each second under a
// flood of new askers, and a new asker is answered within the next two turns however many others
// ask; then the one answered least lately. Past kMaxSources, only the addresses answered within
// kKeepAnsweredMs are kept. Network thread only.
class QueryRation {
public:
    static constexpr int64_t kPerSourceMs = 250, kWaitMs = 1000, kWaitingEveryMs = 25, kDueMs = 750;
    static constexpr int64_t kKeepAnsweredMs = 2000;
    static constexpr size_t kPerSecond = 40, kMaxSources = 4096;
    struct Ask {
        uint32_t address = 0; // as the socket layer keeps it
        uint16_t port = 0;
        uint32_t nonce = 0;
    };
    // True when the ask may be answered at nowMs (a steady millisecond clock); the answer then
    // counts. False when its address was answered too lately, or when it waits.
    bool Allow(const Ask& ask, int64_t nowMs);
    // True with a waiting ask to answer now; the answer counts.
    bool TakeWaiting(int64_t nowMs, Ask& out);

private:
    struct Source {
        int64_t heard = 0;     // first
        int64_t answered = -1; // last; -1 never
        int64_t waiting = -1;  // since when its ask waits; -1 none
        Ask ask;
    };
    bool Spend(Source& source, int64_t nowMs);
    void Forget(int64_t nowMs);
    std::map<uint32_t, Source> m_sources;
    std::deque<int64_t> m_answers;
    size_t m_waiting = 0;
    int64_t m_lastWaiting = -1; // when a waiting ask was last answered
    bool m_lastWasNew = true;   // whether it was that of an address never answered
};

// The host's test that a request for a connection comes from where it says: the first from an
// address and port is answered with a challenge (a digest of a secret of the host's, the address,
// the port and the ten seconds), and once the proof has come back that address and port's
// requests reach the transport for kProvenMs. A sender that never answers, or gives an address
// not its own, never takes a handshake slot. Network thread only.
class JoinGate {
public:
    static constexpr int64_t kEpochMs = 10000, kProvenMs = 30000;
    static constexpr size_t kMostProven = 1024;
    JoinGate();
    uint64_t Challenge(uint32_t address, uint16_t port, int64_t nowMs) const;
    // True when the cookie is the challenge of this ten seconds or the last: the address and port
    // are proven from now.
    bool Prove(uint32_t address, uint16_t port, uint64_t cookie, int64_t nowMs);
    bool Proven(uint32_t address, uint16_t port, int64_t nowMs) const;

private:
    uint64_t Cookie(uint32_t address, uint16_t port, int64_t epoch) const;
    std::array<uint8_t, 32> m_secret{};
    std::map<uint64_t, int64_t> m_proven; // address << 16 | port: until when
};

// The host's relay of one player's chat to the others: kBurst lines at once, then one every
// kEveryMs; lines beyond it reach the host alone. Network thread only.
class ChatRation {
public:
    static constexpr int64_t kBurst = 10, kEveryMs = 500;
    bool Allow(int64_t nowMs);

private:
    int64_t m_spent = 0;   // lines counted against the burst
    int64_t m_lastMs = -1; // when the count last dropped
};

struct PeerLinkOptions {
    std::string bindAddress = "0.0.0.0"; // the host's adapter
    uint16_t port = kDefaultGamePort;
    int32_t maxPlayers = 8;
    std::string sessionName; // the host's; at most 23 characters
    std::string playerName;
    // What a host asks for, or what a client offers. The link keeps only a host's digest and
    // wipes a client's text once its hello has left.
    std::string password;
    bool passwordRequired = false;
    uint32_t version1 = 0, version2 = 0;
    // Network thread: a host's time sync reaches the clock at once.
    std::function<void(double gameTime)> setGameTime;
    // Network thread: the clock that a host's time would set (0 without one).
    std::function<double()> gameTime;
    // Network thread: bytes refused (what: query, reply, packet, hello, flood, proof).
    std::function<void(const char* what, const std::string& detail)> refused;
    // Network thread, a client: the host ended this machine's session, with its reason (5: this
    // machine broke the session's rules; 7: the host removed it).
    std::function<void(uint32_t reason)> dropped;
};

class PeerLink final : public PeerTransport {
public:
    static constexpr uint32_t kQueryEveryMs = 500, kQueryLimit = 120, kHostExpiryMs = 1500;
    static constexpr uint32_t kWelcomeWithinMs = 5000, kPeerTimeoutMs = 5000;
    // The host's patience with connections that have not said hello (a client's first packet),
    // from their connect: for how long, how many of one address (a newer one lets the oldest
    // go) and how many in all (past them a crowd's go before a newcomer's); they have slots
    // of their own beside the players'.
    static constexpr uint32_t kHelloWithinMs = 2000;
    static constexpr size_t kUnwelcomedPerAddress = 2, kUnwelcomedInAll = 16;
    // Room for connections whose handshake is not yet answered (their requests proven to come
    // from where they say, JoinGate): a connect takes the oldest one's slot when all are held.
    static constexpr int32_t kHandshakeRoom = 64;
    // How often a client answers a host's challenge before its connection is made.
    static constexpr int kMostRejoins = 8;
    static constexpr int32_t kMostPlayers = 8;
    // What one peer may have waiting in the queue: past it, the host lets that player go (reason
    // 5) and a client drops that player's records. The clients of a full session together stay
    // well inside the queue.
    static constexpr size_t kMostQueuedPerPeer = 512;

    explicit PeerLink(MPMsgQ& queue);
    ~PeerLink() override;
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    // Listens on bindAddress:port; false when it cannot, or when the password is longer than a
    // hello carries. The host's own player is reported.
    bool Host(const PeerLinkOptions& options);
    // Connects to the host; the result comes as a ConnectDone event (0, or a join refusal). False
    // when it cannot start, or when the password is longer than a hello carries.
    bool Connect(const std::string& address, const PeerLinkOptions& options);
    // Queries the address every half second; each answer comes as HostFound, the end as
    // EnumDone (1 after the last query, 2 cancelled).
    bool EnumerateHosts(const std::string& address, uint16_t port, const PeerLinkOptions& options);
    void CancelEnumeration();
    // Stops the network thread: pending disconnects get at most 250 ms.
    void Shutdown();
    // Bytes sent as they are, head included (a client's to the host): for tests of the host's
    // reading of packets.
    void SendRawPacket(const std::vector<uint8_t>& packet);
    uint16_t BoundPort() const { return m_boundPort.load(); }
    std::string BoundAddress() const;

    bool Send(int32_t to, const uint8_t* bytes, size_t n, bool reliable) override;
    int32_t LocalId() const override { return m_localId.load(); }
    int32_t HostId() const override { return m_hostId.load(); }
    bool Hosting() const override { return m_hosting.load(); }
    void StopAnsweringQueries() override { m_answering = false; }
    void DestroyPeer(int32_t id) override;
    void TerminateSession() override;
    void ResetAfterSessionLost() override;
    void SetHostInfo(const std::vector<uint8_t>& bytes) override;

private:
    struct Outgoing {
        enum Kind { kRecord, kDrop, kTerminate, kRaw } kind = kRecord;
        int32_t to = 0;
        bool reliable = true;
        std::vector<uint8_t> bytes;
    };
    void Run();
    void Answer(const QueryRation::Ask& ask);
    void Post(Outgoing o);
    bool StartThread();

    struct Net;
    MPMsgQ& m_queue;
    PeerLinkOptions m_options;
    SessionPassword m_password; // the host's
    std::unique_ptr<Net> m_net;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_localId{kUnknown}, m_hostId{kUnknown};
    std::atomic<bool> m_hosting{false}, m_answering{false};
    std::atomic<uint16_t> m_boundPort{0};
    std::atomic<bool> m_cancelEnumeration{false};
    mutable std::mutex m_lock; // the outbox and the answer to queries
    std::deque<Outgoing> m_outbox;
    std::vector<uint8_t> m_hostInfo;
};
