// The peer link's packets and datagrams: exact heads, the handshake's fields, and refusals of
// packets whose lengths, kinds or texts do not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Velmora/multiplayer/PeerPackets.h"

namespace {

// Two lowercase digits for each byte, high half first, so 0x4C becomes "4c". The expected strings
// below therefore read in the order the bytes are sent.
std::string Hex(const std::vector<uint8_t>& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

TEST(PeerPackets, HeadsHandshakeAndQueryHaveTheirBytes)
{
    const uint8_t payload[] = {0xAA, 0xBB};
    // The head holds the kind in byte 0, a zero, the payload length 2 as a little-endian 16-bit
    // number at bytes 2 and 3, the sender 2 at byte 4 and the addressee 0 at byte 8. The payload
    // starts at byte 12.
    EXPECT_EQ(Hex(EncodePacket({kPacketRecord, 2, 0}, payload, 2)), "0100020002000000" "00000000" "aabb");
    EXPECT_EQ(Hex(EncodeWelcome({3, 1, 8})), "030000000100000008000000");
    // "VLMQ" is 56 4c 4d 51. The nonce follows with its low byte first, so 0x01020304 ends up as
    // 04 03 02 01.
    EXPECT_EQ(Hex(EncodeQuery(0x01020304)), "564c4d5104030201");
    const std::vector<uint8_t> hello = EncodeHello({65536, 0, "Brisk", "sesame"});
    ASSERT_EQ(hello.size(), kHelloSize);
    Hello back;
    ASSERT_TRUE(DecodeHello(hello.data(), hello.size(), back, nullptr));
    EXPECT_EQ(back.name, "Brisk");
    EXPECT_EQ(back.password, "sesame");
    EXPECT_EQ(back.version1, 65536u);
    uint32_t nonce = 0;
    const std::vector<uint8_t> q = EncodeQuery(77);
    EXPECT_TRUE(DecodeQuery(q.data(), q.size(), nonce));
    EXPECT_EQ(nonce, 77u);
    // One byte under kQuerySize: the nonce would be cut, so the query must be refused.
    EXPECT_FALSE(DecodeQuery(q.data(), 7, nonce));
}

// A join cookie is its tag and eight bytes, read back only whole and only as its own kind.
TEST(PeerPackets, JoinCookiesHaveTheirBytesAndKind)
{
    const std::vector<uint8_t> challenge = EncodeJoinCookie(JoinCookie::kChallenge, 0x0102030405060708ull);
    EXPECT_EQ(Hex(challenge), "564c4d430807060504030201");
    EXPECT_EQ(Hex(EncodeJoinCookie(JoinCookie::kProof, 1)), "564c4d500100000000000000");
    uint64_t cookie = 0;
    EXPECT_TRUE(DecodeJoinCookie(challenge.data(), challenge.size(), JoinCookie::kChallenge, cookie));
    EXPECT_EQ(cookie, 0x0102030405060708ull);
    // The two kinds differ only in the tag's fourth byte, 43 for a challenge and 50 for a proof,
    // so a host's challenge sent back unchanged does not pass as a proof.
    EXPECT_FALSE(DecodeJoinCookie(challenge.data(), challenge.size(), JoinCookie::kProof, cookie));
    EXPECT_FALSE(DecodeJoinCookie(challenge.data(), challenge.size() - 1, JoinCookie::kChallenge, cookie));
    std::vector<uint8_t> longer = challenge;
    longer.push_back(0);
    EXPECT_FALSE(DecodeJoinCookie(longer.data(), longer.size(), JoinCookie::kChallenge, cookie));
    // The length is right and only the pointer is null, so the decoder has to test the pointer
    // before it reads.
    EXPECT_FALSE(DecodeJoinCookie(nullptr, 12, JoinCookie::kChallenge, cookie));
}

TEST(PeerPackets, PacketsThatDoNotHoldTheirLengthOrKindAreRefused)
{
    const std::vector<uint8_t> twenty(20, 0);
    std::vector<uint8_t> longer = EncodePacket({kPacketRecord, 2, 0}, twenty.data(), twenty.size());
    // Byte 2 is the low half of the length field: the head now claims 40 bytes while 20 follow it.
    longer[2] = 40;
    const std::vector<uint8_t> big(600, 0);
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"three bytes", {1, 2, 3}},
        {"kind 9", EncodePacket({9, 2, 0}, nullptr, 0)},
        {"kind 0", EncodePacket({0, 2, 0}, nullptr, 0)},
        {"length 40 on 20 bytes", longer},
        {"a 600-byte payload", EncodePacket({kPacketRecord, 2, 0}, big.data(), big.size())},
    };
    for (const Case& c : cases) {
        PacketHead head;
        const uint8_t* payload = nullptr;
        size_t n = 0;
        std::string why;
        EXPECT_FALSE(DecodePacket(c.bytes.data(), c.bytes.size(), head, payload, n, &why)) << c.name;
        // A refusal must also give its reason, which is why each case passes a string where other
        // tests pass nullptr.
        EXPECT_FALSE(why.empty()) << c.name;
    }
    std::vector<uint8_t> hello = EncodeHello({1, 0, "Brisk", ""});
    // The name lies after the two 4-byte versions, in bytes 8 to 39. Filling all 32 leaves no NUL
    // inside the field, although the password field after it still holds one.
    for (size_t i = 8; i < 40; ++i)
        hello[i] = 'x';
    Hello h;
    EXPECT_FALSE(DecodeHello(hello.data(), hello.size(), h, nullptr)) << "a name without its NUL";
    EXPECT_FALSE(DecodeHello(hello.data(), 69, h, nullptr));
    const std::vector<uint8_t> welcome = EncodeWelcome({1, 1, 8});
    Welcome w;
    EXPECT_FALSE(DecodeWelcome(welcome.data(), welcome.size(), w, nullptr)) << "a client is never id 1";
}

TEST(PeerPackets, RepliesKeepEightNamesAndRefuseWhatTheyCannotHold)
{
    MPHostInfo info;
    // Twelve names go into the bytes, and the decoder walks all twelve but keeps the first eight.
    for (int i = 0; i < 12; ++i)
        info.names.push_back("Player" + std::to_string(i));
    info.playerCount = 12;
    Reply reply;
    reply.nonce = 9;
    reply.players = 12;
    reply.maximum = 16;
    reply.passwordRequired = true;
    // Longer than the 24-byte field, so that the text is cut to 23 characters and keeps its NUL.
    reply.sessionName = std::string(30, 's');
    const std::vector<uint8_t> bytes = EncodeReply(reply, EncodeHostInfo(info));
    Reply back;
    ASSERT_TRUE(DecodeReply(bytes.data(), bytes.size(), back, nullptr));
    EXPECT_EQ(back.sessionName, std::string(23, 's'));
    EXPECT_EQ(back.info.names.size(), 8u);
    EXPECT_TRUE(back.passwordRequired);
    EXPECT_EQ(back.nonce, 9u);
    std::string why;
    EXPECT_FALSE(DecodeReply(bytes.data(), 20, back, &why)) << "20 bytes";
    // The lost byte is the NUL of "Player11". That name would not be kept, yet it must still end
    // inside the bytes.
    EXPECT_FALSE(DecodeReply(bytes.data(), bytes.size() - 1, back, &why)) << "names past the end";
    std::vector<uint8_t> huge = bytes;
    // The player count lies 72 bytes into the host info, which follows the reply head. Its low
    // bytes 0x30 and 0x75 make 0x7530, which is 30000; the upper two are already zero because the
    // count was 12.
    huge[kReplyHeadSize + 72] = 0x30;
    huge[kReplyHeadSize + 73] = 0x75;
    EXPECT_FALSE(DecodeReply(huge.data(), huge.size(), back, &why)) << "count 30000";
}

} // namespace
