// The narrowband sonar's saved block: its exact bytes, the round trip and the blocks the reader
// refuses (a fresh start is kept).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "stations/Ostrel/OstrelSaved.h"

namespace {

// Compares the writer's output with a stored file, reads it back, then damages it one field at a
// time and cuts it at each length to see the reader refuse it. The tests share one sample state,
// so the offsets used below hold only while it keeps three sweeps and three analyses. A file that
// cannot be opened yields no bytes, and the comparison fails.
std::vector<uint8_t> OstrelGolden()
{
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Ostrel/OstrelSaved_golden.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

OstrelSaved OstrelGoldenSaved()
{
    // Each single value differs from its default and each id is unique, so a skipped or swapped
    // field shows up.
    OstrelSaved s;
    s.sweeps = {{8, 21}, {2, 22}, {7, 23}};
    s.analyses = {{8, 31}, {2, 32}, {7, 33}};
    s.band = 3;
    s.selectedTracker = 4;
    s.bearingCursor = 271;
    s.trackerShown = true;
    s.array = 2;
    s.frequencyCursor = 420;
    s.filterOn = false;
    return s;
}

TEST(OstrelSaved, GoldenBytesInTheirOrder)
{
    const std::vector<uint8_t> bytes = WriteOstrelBlock(OstrelGoldenSaved());
    EXPECT_EQ(bytes, OstrelGolden());
    // Stops the test on a wrong size, here 78, before the fixed offsets below are read.
    ASSERT_EQ(bytes.size(), 8u + 6 * 8 + 5 * 4 + 2);
    // Counts first, then the sweeps, then the analyses.
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[8], 8);
    EXPECT_EQ(bytes[12], 21);
    EXPECT_EQ(bytes[32], 8);
    EXPECT_EQ(bytes[36], 31);
}

TEST(OstrelSaved, RoundTrip)
{
    const std::vector<uint8_t> bytes = WriteOstrelBlock(OstrelGoldenSaved());
    OstrelSaved back;
    ASSERT_TRUE(ReadOstrelBlock(bytes.data(), bytes.size(), back));
    // Writing the result again compares all fields at once through their bytes.
    EXPECT_EQ(WriteOstrelBlock(back), bytes);
    EXPECT_EQ(back.frequencyCursor, 420);
    EXPECT_FALSE(back.filterOn);
    EXPECT_TRUE(back.trackerShown);
}

TEST(OstrelSaved, BadBlocksKeepAFreshStart)
{
    const std::vector<uint8_t> good = WriteOstrelBlock(OstrelGoldenSaved());
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Offsets into the golden block: counts 0 and 4, first sweep mount 8, band 56, tracker 60,
    // bearing 64, flag 68, array 69, frequency 73, filter 77.
    const Case cases[] = {{"four sweeps", 0, 4},        {"negative analyses", 7, 0xFF}, {"unknown mount", 8, 9},
                          {"negative id", 15, 0x80},    {"band 6", 56, 6},              {"tracker -2", 60, 0xFE},
                          {"bearing 360", 64, 0x68},    {"flag 2", 68, 2},              {"array 3", 69, 3},
                          {"frequency 2001", 73, 0xD1}, {"filter 2", 77, 2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        // The low byte alone would make 254, a tracker the reader accepts; the three 0xFF bytes
        // turn it into -2.
        if (c.offset == 60) {
            bytes[61] = bytes[62] = bytes[63] = 0xFF;
        }
        if (c.offset == 64)
            bytes[65] = 1;
        // 7 * 256 + 209 is 2001, one above the limit; with the sample's own second byte the value
        // would be 465 and pass.
        if (c.offset == 73)
            bytes[74] = 7;
        OstrelSaved out;
        // No accepted block can hold band 99, so finding it afterwards shows that out was not
        // written.
        out.band = 99;
        EXPECT_FALSE(ReadOstrelBlock(bytes.data(), bytes.size(), out)) << c.what;
        EXPECT_EQ(out.band, 99) << c.what;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        OstrelSaved out;
        EXPECT_FALSE(ReadOstrelBlock(good.data(), cut, out)) << cut;
    }
}

} // namespace
