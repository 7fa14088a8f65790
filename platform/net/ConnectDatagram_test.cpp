// A connect request as the transport sends it, caught before the transport reads it, and the
// same bytes changed so that they ask for nothing.
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/ConnectDatagram.h"
#include "platform/net/ConnectTesting.h"

namespace {

using namespace platform::net;

// Catches one request sent twice, checks that both reads give one connectID, then alters copies of
// the bytes by hand. The table runs the reader over each copy: those that still hold a whole
// connect command, uncompressed and naming no peer, are accepted with the same ID, and the rest
// are refused.
TEST(ConnectDatagram, ARequestForANewConnectionAndNothingElse)
{
    const std::vector<std::vector<uint8_t>> caught = CatchConnects(2);
    ASSERT_EQ(caught.size(), 2u);
    uint32_t id = 0, again = 0;
    ASSERT_TRUE(ReadConnectDatagram(caught[0].data(), caught[0].size(), id));
    ASSERT_TRUE(ReadConnectDatagram(caught[1].data(), caught[1].size(), again));
    EXPECT_EQ(again, id) << "sent again, the same attempt";

    const std::vector<uint8_t>& sent = caught[0];
    ASSERT_GE(sent.size(), 4u);
    ASSERT_NE(sent[0] & 0x80, 0) << "the head carries its send time";
    std::vector<uint8_t> untimed = sent; // the head without its send time
    // The send time is bytes 2 and 3. The 0x80 flag has to go with it, or the reader would look
    // for the command two bytes too far on.
    untimed.erase(untimed.begin() + 2, untimed.begin() + 4);
    untimed[0] &= 0x7F;
    std::vector<uint8_t> compressed = sent, toAPeer = sent, ping = sent;
    compressed[0] |= 0x40;
    toAPeer[0] = (toAPeer[0] & 0xF0) | 0x00; // peer 5
    toAPeer[1] = 5;
    // Byte 4 is the first after the four-byte head. Its low four bits name the command, so the
    // flags above them are kept.
    ping[4] = (ping[4] & 0xF0) | 5;
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool connect;
    } cases[] = {
        {"as sent", sent, true},
        {"without its send time", untimed, true},
        {"one byte short", std::vector<uint8_t>(sent.begin(), sent.end() - 1), false},
        {"the head alone", std::vector<uint8_t>(sent.begin(), sent.begin() + 4), false},
        {"one byte", std::vector<uint8_t>(sent.begin(), sent.begin() + 1), false},
        {"compressed", compressed, false},
        {"to a peer", toAPeer, false},
        {"a ping first", ping, false},
    };
    for (const Case& c : cases) {
        uint32_t read = 0;
        EXPECT_EQ(ReadConnectDatagram(c.bytes.data(), c.bytes.size(), read), c.connect) << c.name;
        if (c.connect) {
            EXPECT_EQ(read, id) << c.name;
        }
    }
    uint32_t none = 0;
    EXPECT_FALSE(ReadConnectDatagram(nullptr, 0, none));
}

} // namespace
