// Packets of the peer link and the datagrams that find a host.
#include "Velmora/multiplayer/PeerPackets.h"

#include <cstring>

#include "Velmora/multiplayer/RecordText.h"
#include "platform/ByteIO.h"

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// Turns the peer link's packets and the host-finding datagrams into bytes and back. A link packet
// is a head with a record, hello or welcome as its payload; queries, replies and join cookies
// carry no such head and are told apart by a four-byte tag. Each encoder writes its fields in the
// order its decoder reads them, so the two must change together, along with the size constants.
// The decoders check sizes before reading and fill their outputs only once every check has passed,
// so a refused input leaves the caller's values untouched.
constexpr char kQueryTag[4] = {'V', 'L', 'M', 'Q'};
constexpr char kReplyTag[4] = {'V', 'L', 'M', 'R'};
constexpr char kChallengeTag[4] = {'V', 'L', 'M', 'C'};
constexpr char kProofTag[4] = {'V', 'L', 'M', 'P'};

const char* CookieTag(JoinCookie kind) { return kind == JoinCookie::kChallenge ? kChallengeTag : kProofTag; }

} // namespace

// The length field has 16 bits, and n must stay within kMaxSessionRecord or DecodePacket refuses
// the packet.
std::vector<uint8_t> EncodePacket(const PacketHead& head, const uint8_t* payload, size_t n)
{
    ByteWriter w;
    w.U8(head.kind);
    w.U8(0);
    w.U16(static_cast<uint16_t>(n));
    w.I32(head.from);
    w.I32(head.to);
    if (payload && n)
        w.Raw(payload, n);
    return std::move(w.Bytes());
}

// On success payload points into bytes rather than at a copy, so the caller's buffer must outlive
// its use.
bool DecodePacket(const uint8_t* bytes, size_t n, PacketHead& head, const uint8_t*& payload, size_t& payloadSize,
                  std::string* why)
{
    if (!bytes || n < kPacketHeadSize)
        return Refuse(why, "short");
    ByteReader r(bytes, n);
    PacketHead h;
    h.kind = r.U8();
    r.Skip(1);
    const uint16_t length = r.U16();
    h.from = r.I32();
    h.to = r.I32();
    if (h.kind < kPacketRecord || h.kind > kPacketWelcome)
        return Refuse(why, "kind");
    // The stated length must match exactly: an 8-byte record after the 12-byte head needs n = 20,
    // and 19 or 21 is refused. The size check above keeps this subtraction from wrapping.
    if (length != n - kPacketHeadSize)
        return Refuse(why, "length");
    if (length > kMaxSessionRecord)
        return Refuse(why, "long");
    head = h;
    payload = bytes + kPacketHeadSize;
    payloadSize = length;
    return true;
}

std::vector<uint8_t> EncodeHello(const Hello& h)
{
    ByteWriter w;
    w.U32(h.version1);
    w.U32(h.version2);
    w.FixedString(h.name, kPlayerNameWidth);
    w.FixedString(h.password, kPasswordWidth);
    return std::move(w.Bytes());
}

// A hello has one exact size, and a name or password with no terminator inside its field is
// refused rather than cut.
bool DecodeHello(const uint8_t* bytes, size_t n, Hello& out, std::string* why)
{
    if (!bytes || n != kHelloSize)
        return Refuse(why, "size");
    ByteReader r(bytes, n);
    Hello h;
    h.version1 = r.U32();
    h.version2 = r.U32();
    if (!TerminatedText(r, kPlayerNameWidth, h.name))
        return Refuse(why, "name not terminated");
    if (!TerminatedText(r, kPasswordWidth, h.password))
        return Refuse(why, "password not terminated");
    out = std::move(h);
    return true;
}

std::vector<uint8_t> EncodeWelcome(const Welcome& w)
{
    ByteWriter b;
    b.I32(w.yourId);
    b.I32(w.hostId);
    b.I32(w.maximum);
    return std::move(b.Bytes());
}

bool DecodeWelcome(const uint8_t* bytes, size_t n, Welcome& out, std::string* why)
{
    if (!bytes || n != kWelcomeSize)
        return Refuse(why, "size");
    ByteReader r(bytes, n);
    Welcome w;
    w.yourId = r.I32();
    w.hostId = r.I32();
    w.maximum = r.I32();
    // The host is always player 1, so a client's id starts at 2: ids 1 and 1 would make the client
    // share the host's.
    if (w.yourId < 2 || w.hostId != 1 || w.maximum < 2 || w.maximum > kMaxSessionPlayers)
        return Refuse(why, "values");
    out = w;
    return true;
}

std::vector<uint8_t> EncodeJoinCookie(JoinCookie kind, uint64_t cookie)
{
    ByteWriter w;
    w.Raw(CookieTag(kind), 4);
    w.U64(cookie);
    return std::move(w.Bytes());
}

// Checks only size and tag, so a challenge cannot be read as a proof; whether the cookie is right
// is left to the caller.
bool DecodeJoinCookie(const uint8_t* bytes, size_t n, JoinCookie kind, uint64_t& cookie)
{
    if (!bytes || n != kJoinCookieSize || std::memcmp(bytes, CookieTag(kind), 4) != 0)
        return false;
    ByteReader r(bytes, n);
    r.Skip(4);
    cookie = r.U64();
    return true;
}

std::vector<uint8_t> EncodeQuery(uint32_t nonce)
{
    ByteWriter w;
    w.Raw(kQueryTag, 4);
    w.U32(nonce);
    return std::move(w.Bytes());
}

// Looks at the tag alone, so a longer datagram that starts with it passes here yet fails
// DecodeQuery's exact size.
bool LooksLikeQuery(const uint8_t* bytes, size_t n) { return bytes && n >= 4 && std::memcmp(bytes, kQueryTag, 4) == 0; }

bool DecodeQuery(const uint8_t* bytes, size_t n, uint32_t& nonce)
{
    if (n != kQuerySize || !LooksLikeQuery(bytes, n))
        return false;
    ByteReader r(bytes, n);
    r.Skip(4);
    nonce = r.U32();
    return true;
}

// The host info goes last with no length of its own; DecodeReply takes whatever follows the fixed
// head as that part.
std::vector<uint8_t> EncodeReply(const Reply& reply, const std::vector<uint8_t>& hostInfo)
{
    ByteWriter w;
    w.Raw(kReplyTag, 4);
    w.U32(reply.nonce);
    w.U8(reply.passwordRequired ? 1 : 0);
    w.U8(reply.players);
    w.U8(reply.maximum);
    w.U8(0);
    w.FixedString(reply.sessionName, kSessionNameWidth);
    w.Raw(hostInfo.data(), hostInfo.size());
    return std::move(w.Bytes());
}

bool DecodeReply(const uint8_t* bytes, size_t n, Reply& out, std::string* why)
{
    if (!bytes || n < kReplyHeadSize + kHostInfoHeadSize)
        return Refuse(why, "short");
    if (std::memcmp(bytes, kReplyTag, 4) != 0)
        return Refuse(why, "tag");
    ByteReader r(bytes, n);
    r.Skip(4);
    Reply reply;
    reply.nonce = r.U32();
    // Only the lowest bit counts; the others are ignored.
    reply.passwordRequired = (r.U8() & 1) != 0;
    reply.players = r.U8();
    reply.maximum = r.U8();
    r.Skip(1);
    if (!TerminatedText(r, kSessionNameWidth, reply.sessionName))
        return Refuse(why, "session name not terminated");
    // Reads from a fixed offset, not from the reader, so kReplyHeadSize must equal the bytes
    // written before the host info. On failure, why is left to DecodeHostInfo.
    if (!DecodeHostInfo(bytes + kReplyHeadSize, n - kReplyHeadSize, reply.info, why))
        return false;
    out = std::move(reply);
    return true;
}
