// The active sonar's saved block: the golden bytes, a round trip, and the streams a restore
// refuses (a fresh start follows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "stations/Pinnark/PinnarkSaved.h"

namespace {

// Four channels are present and the fifth is absent, so the written block holds both the 6-byte
// and the 2-byte form of a channel entry.
PinnarkSaved PinnarkSample()
{
    PinnarkSaved s;
    for (int k = 0; k < 4; ++k) {
        s.hasChannel[k] = true;
        s.channelIds[k] = 21 + k;
    }
    s.hasChannel[4] = false;
    s.rangeScale = 10000;
    s.frequencyMode = 0;
    s.displayRange = 10000;
    s.reviewIndex = 2;
    s.transmitType = 0;
    s.reference = 180;
    s.cursorRange = 4500;
    s.cursorBearing = 271;
    s.transmitting = true;
    s.lastTransmitTime = 1234.5;
    s.savedTransmitType = 1;
    return s;
}

std::vector<uint8_t> PinnarkGolden()
{
    // A file that cannot be opened reads as an empty vector, so a missing golden file fails the
    // comparison.
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Pinnark/PinnarkSaved_golden.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(PinnarkSaved, TheBlockMatchesTheGoldenBytes)
{
    const std::vector<uint8_t> bytes = WritePinnarkBlock(PinnarkSample());
    // 5, four channels of 6 bytes, an absent one of 2, eight words, a byte, a double and a word.
    EXPECT_EQ(bytes.size(), 4u + 4 * 6 + 2 + 8 * 4 + 1 + 8 + 4);
    EXPECT_EQ(bytes, PinnarkGolden());
}

TEST(PinnarkSaved, ARoundTripKeepsEveryValue)
{
    const PinnarkSaved s = PinnarkSample();
    const std::vector<uint8_t> bytes = WritePinnarkBlock(s);
    PinnarkSaved back;
    ASSERT_TRUE(ReadPinnarkBlock(bytes.data(), bytes.size(), back));
    // Writing the copy again compares every stored field at once, including those not checked
    // singly below.
    EXPECT_EQ(WritePinnarkBlock(back), bytes);
    EXPECT_EQ(back.channelIds[3], 24);
    EXPECT_FALSE(back.hasChannel[4]);
    EXPECT_EQ(back.reference, 180);
    EXPECT_TRUE(back.transmitting);
    EXPECT_EQ(back.lastTransmitTime, 1234.5);
}

TEST(PinnarkSaved, AStreamThatDoesNotHoldABlockIsRefused)
{
    const std::vector<uint8_t> good = WritePinnarkBlock(PinnarkSample());
    // Each call starts from a fresh copy of the good block, so a case has just its own damage. The
    // caller keeps at plus the patch length within the 75 bytes.
    auto patched = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = good;
        for (size_t i = 0; i < with.size(); ++i)
            b[at + i] = with[i];
        return b;
    };
    // The words start at byte 30, in the order PinnarkSample sets them: frequencyMode at 34,
    // reference at 50, cursorBearing at 58, then the transmitting byte at 62.
    const size_t values = 4 + 4 * 6 + 2;
    std::vector<uint8_t> nan = good;
    const double q = std::numeric_limits<double>::quiet_NaN();
    // The double starts at byte 63, after 32 bytes of words and the transmitting byte; memcpy
    // needs no alignment there.
    std::memcpy(nan.data() + values + 32 + 1, &q, 8);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"marker 4", patched(0, {4})},
        {"marker 6", patched(0, {6})},
        {"flag 2", patched(4, {2})},
        {"negative channel id", patched(6, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"channel id too large", patched(6, {0, 0, 0, 0x40})},
        {"mode 3", patched(values + 4, {3})},
        {"reference 90", patched(values + 20, {90, 0})},
        {"bearing 360", patched(values + 28, {0x68, 0x01, 0, 0})},
        {"transmitting 2", patched(values + 32, {2})},
        {"non-finite time", nan},
        {"short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        PinnarkSaved out;
        // A mark that would change if the reader stored fields before it had accepted the whole
        // block.
        out.rangeScale = 777;
        EXPECT_FALSE(ReadPinnarkBlock(c.bytes.data(), c.bytes.size(), out)) << c.what;
        EXPECT_EQ(out.rangeScale, 777) << c.what << ": untouched";
    }
}

} // namespace
