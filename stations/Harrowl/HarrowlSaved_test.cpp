// The DEMON sonar's saved block: its exact bytes, the round trip and the blocks the reader
// refuses (a fresh start is kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "stations/Harrowl/HarrowlSaved.h"

namespace {

// Checks the saved block against a golden file and against deliberately spoiled copies. One set of
// sample values feeds both tests: the first compares its bytes and reads them back, the second
// changes one field at a time or cuts the block short and expects a refusal. The golden file is
// read from the source tree, and a missing file gives an empty vector, which fails the comparison.
std::vector<uint8_t> HarrowlGolden()
{
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Harrowl/HarrowlSaved_golden.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every field differs from its default and from the other fields, so a skipped or swapped field
// changes the bytes.
HarrowlSaved HarrowlGoldenSaved()
{
    HarrowlSaved s;
    s.button = 2;
    s.scale = 1;
    s.mount = 8;
    s.array = 0;
    s.cursorX = 181;
    s.turnsPerKnot = 12;
    s.cursorFrequency = 25.5;
    return s;
}

TEST(HarrowlSaved, GoldenBytesAndRoundTrip)
{
    const std::vector<uint8_t> bytes = WriteHarrowlBlock(HarrowlGoldenSaved());
    EXPECT_EQ(bytes, HarrowlGolden());
    // Six int32 fields and one double: 6 * 4 + 8.
    ASSERT_EQ(bytes.size(), 32u);
    HarrowlSaved back;
    ASSERT_TRUE(ReadHarrowlBlock(bytes.data(), bytes.size(), back));
    EXPECT_EQ(WriteHarrowlBlock(back), bytes);
    EXPECT_EQ(back.cursorFrequency, 25.5);
}

TEST(HarrowlSaved, BadBlocksKeepAFreshStart)
{
    struct Case {
        const char* what;
        int field; // 0..5 the int32 fields, 6 the frequency
        int32_t value;
        double frequency;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{"button 4", 0, 4, 0},   {"button -2", 0, -2, 0},   {"scale 3", 1, 3, 0},
                          {"mount 5", 2, 5, 0},    {"array 2", 3, 2, 0},      {"cursor 15", 4, 15, 0},
                          {"cursor 315", 4, 315, 0}, {"turns 31", 5, 31, 0},  {"turns -1", 5, -1, 0},
                          {"frequency NaN", 6, 0, nan}, {"frequency -1", 6, 0, -1}};
    for (const Case& c : cases) {
        // Each case starts from a good block, so the one changed field is the reason for the
        // refusal.
        std::vector<uint8_t> bytes = WriteHarrowlBlock(HarrowlGoldenSaved());
        if (c.field < 6) {
            const uint32_t u = static_cast<uint32_t>(c.value);
            for (int i = 0; i < 4; ++i)
                bytes[static_cast<size_t>(c.field * 4 + i)] = static_cast<uint8_t>(u >> (8 * i));
        } else {
            std::memcpy(bytes.data() + 24, &c.frequency, 8);
        }
        HarrowlSaved out;
        // 7 is no valid scale, so finding it afterwards shows that out was not written.
        out.scale = 7;
        EXPECT_FALSE(ReadHarrowlBlock(bytes.data(), bytes.size(), out)) << c.what;
        EXPECT_EQ(out.scale, 7) << c.what;
    }
    // The values a fresh station saves are taken back.
    for (int32_t button : {-5, -1, 0, 3}) {
        HarrowlSaved s = HarrowlGoldenSaved();
        s.button = button;
        const std::vector<uint8_t> bytes = WriteHarrowlBlock(s);
        HarrowlSaved out;
        EXPECT_TRUE(ReadHarrowlBlock(bytes.data(), bytes.size(), out)) << button;
    }
    const std::vector<uint8_t> good = HarrowlGolden();
    // Tries lengths 0 to 31, one byte short included.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        HarrowlSaved out;
        EXPECT_FALSE(ReadHarrowlBlock(good.data(), cut, out)) << cut;
    }
}

} // namespace
