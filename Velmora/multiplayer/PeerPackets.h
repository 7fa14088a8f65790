// What travels between two peer links: the packet head in front of every session record and of
// the join handshake (hello, welcome), and the query and reply datagrams that find a host. One
// encoder and one bounds-checked decoder each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/multiplayer/SessionRecords.h"

inline constexpr size_t kPacketHeadSize = 12;
inline constexpr size_t kHelloSize = 70;
inline constexpr size_t kWelcomeSize = 12;
inline constexpr size_t kQuerySize = 8;
inline constexpr size_t kReplyHeadSize = 36;
inline constexpr size_t kSessionNameWidth = 24;
inline constexpr size_t kPasswordWidth = 30;
// The longest password a hello carries; a longer one is refused where it is set, never cut.
inline constexpr size_t kMostPasswordCharacters = kPasswordWidth - 1;

enum PacketKind : uint8_t { kPacketRecord = 1, kPacketHello = 2, kPacketWelcome = 3 };

// Why a host refuses a join (the disconnect's data), and a connect that never got a welcome.
enum JoinRefusal : uint32_t {
    kRefusedFull = 1,
    kRefusedPassword = 2,
    kRefusedVersions = 3,
    kRefusedNotAnswering = 4,
    kRefusedBadHello = 5,
    kDroppedFlooding = 5, // a welcomed player who sent more than the host would hold: the rules broken, as a bad hello
    kRefusedNoWelcome = 6,
    kRemovedByHost = 7, // a player the host dropped
};

struct PacketHead {
    uint8_t kind = 0;
    int32_t from = 0, to = 0; // to 0: everyone
};
std::vector<uint8_t> EncodePacket(const PacketHead& head, const uint8_t* payload, size_t n);
// The head and where its payload lies; the length field must be the bytes after the head, at
// most kMaxSessionRecord, and the kind one of the three.
bool DecodePacket(const uint8_t* bytes, size_t n, PacketHead& head, const uint8_t*& payload, size_t& payloadSize,
                  std::string* why);

struct Hello {
    uint32_t version1 = 0, version2 = 0;
    std::string name, password; // at most 31 and 29 characters
};
std::vector<uint8_t> EncodeHello(const Hello& h);
bool DecodeHello(const uint8_t* bytes, size_t n, Hello& out, std::string* why);

struct Welcome {
    int32_t yourId = 0, hostId = 0, maximum = 0;
};
std::vector<uint8_t> EncodeWelcome(const Welcome& w);
bool DecodeWelcome(const uint8_t* bytes, size_t n, Welcome& out, std::string* why);

// A host's answer to a request for a connection from an address and port it has not yet heard
// prove themselves (a challenge), and the requester's return of it (a proof): "VLMC" or "VLMP"
// and an 8-byte cookie.
inline constexpr size_t kJoinCookieSize = 12;
enum class JoinCookie : uint8_t { kChallenge, kProof };
std::vector<uint8_t> EncodeJoinCookie(JoinCookie kind, uint64_t cookie);
// Exactly 12 bytes of that kind.
bool DecodeJoinCookie(const uint8_t* bytes, size_t n, JoinCookie kind, uint64_t& cookie);

std::vector<uint8_t> EncodeQuery(uint32_t nonce);
// Exactly "VLMQ" and the nonce.
bool DecodeQuery(const uint8_t* bytes, size_t n, uint32_t& nonce);
bool LooksLikeQuery(const uint8_t* bytes, size_t n); // starts with "VLMQ"

struct Reply {
    uint32_t nonce = 0;
    bool passwordRequired = false;
    uint8_t players = 0, maximum = 0;
    std::string sessionName; // at most 23 characters
    MPHostInfo info;
};
std::vector<uint8_t> EncodeReply(const Reply& r, const std::vector<uint8_t>& hostInfo);
bool DecodeReply(const uint8_t* bytes, size_t n, Reply& out, std::string* why);
