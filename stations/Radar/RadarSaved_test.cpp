// The radar station's saved block: its exact bytes, the round trip and the blocks the reader
// refuses (the defaults are kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "stations/Radar/RadarSaved.h"

namespace {

RadarSaved GoldenRadar()
{
    RadarSaved s;
    s.rangeValue = 30000;
    s.rangeIndex = 2;
    s.ringIndex = 3;
    s.ringsShown = true;
    s.lastReported = 1207;
    s.lastMastUp = 412.5;
    s.sweepForced = true;
    s.cursorBearing = 271;
    s.cursorRange = 18250;
    return s;
}

std::vector<uint8_t> RadarGoldenBytes()
{
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Radar/RadarSaved_golden.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RadarSaved, WritesTheFieldsInTheirOrder)
{
    const std::vector<uint8_t> block = WriteRadarBlock(GoldenRadar());
    EXPECT_EQ(block, RadarGoldenBytes());
    ASSERT_EQ(block.size(), kRadarSavedSize);
    // Spot checks of the layout: range index at 4, rings flag at 12, bearing at 26.
    EXPECT_EQ(block[4], 2);
    EXPECT_EQ(block[12], 1);
    EXPECT_EQ(block[26] | block[27] << 8, 271);
}

TEST(RadarSaved, RestoresWhatItSaved)
{
    const std::vector<uint8_t> block = WriteRadarBlock(GoldenRadar());
    RadarSaved back;
    ASSERT_TRUE(ReadRadarBlock(block.data(), block.size(), back));
    EXPECT_EQ(WriteRadarBlock(back), block);
    EXPECT_EQ(back.ringIndex, 3);
    EXPECT_DOUBLE_EQ(back.lastMastUp, 412.5);
}

TEST(RadarSaved, RefusedBlocksKeepTheDefaults)
{
    struct Case {
        const char* what;
        size_t offset;
        int32_t value; // written as 4 bytes, or 1 byte at a flag
        bool flag;
    };
    const Case cases[] = {
        {"range index 6", 4, 6, false},   {"range index -1", 4, -1, false}, {"ring index 6", 8, 6, false},
        {"ring index -1", 8, -1, false},  {"rings flag 2", 12, 2, true},    {"bearing 360", 26, 360, false},
        {"bearing -1", 26, -1, false},    {"forced flag 7", 25, 7, true},   {"range value 0", 0, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = WriteRadarBlock(GoldenRadar());
        if (c.flag) {
            block[c.offset] = static_cast<uint8_t>(c.value);
        } else {
            for (int i = 0; i < 4; ++i)
                block[c.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
        }
        RadarSaved out;
        EXPECT_FALSE(ReadRadarBlock(block.data(), block.size(), out)) << c.what;
        EXPECT_EQ(WriteRadarBlock(out), WriteRadarBlock(RadarSaved{})) << c.what;
    }
    const std::vector<uint8_t> block = WriteRadarBlock(GoldenRadar());
    for (size_t n = 0; n < block.size(); ++n) {
        RadarSaved out;
        EXPECT_FALSE(ReadRadarBlock(block.data(), n, out)) << n << " bytes";
    }
    std::vector<uint8_t> nan = block;
    const double bad = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(nan.data() + 17, &bad, 8);
    RadarSaved out;
    EXPECT_FALSE(ReadRadarBlock(nan.data(), nan.size(), out));
}

} // namespace
