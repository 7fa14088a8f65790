// The periscope's saved block: its exact bytes, the round trip, and blocks that end early or
// hold values out of range (the defaults are kept where they do).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "stations/Periscope/PeriscopeSaved.h"

namespace {

// Checks the saved block against a stored golden file. This helper supplies the values that file
// stands for, and the tests compare written bytes with it, read it back, cut it short and
// overwrite single fields. They rely on the field offsets, so a change of format means new golden
// bytes, lengths and offsets together.
PeriscopeSaved GoldenScope()
{
    PeriscopeSaved s;
    s.sweepId = 31;
    s.hasView = true;
    s.viewMode = 1;
    s.heading = 10;
    s.bearing = 350.5;
    s.elevation = -12.5;
    s.fieldOfView = 9;
    s.zoomFrame = 7;
    s.elevationFrame = 3;
    return s;
}

// The file is opened in binary mode so that no byte is translated on the way in.
std::vector<uint8_t> ScopeGolden()
{
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Periscope/PeriscopeSaved_golden.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The default sweep 360 is 0x168, hence the bytes 68 01 00 00 followed by a two-byte zero flag.
TEST(PeriscopeSaved, WritesTheFieldsInTheirOrder)
{
    EXPECT_EQ(WritePeriscopeBlock(GoldenScope()), ScopeGolden());
    // Without the view only the sweep and the flag.
    EXPECT_EQ(WritePeriscopeBlock(PeriscopeSaved{}), (std::vector<uint8_t>{0x68, 0x01, 0, 0, 0, 0}));
}

TEST(PeriscopeSaved, ReadsBackEqual)
{
    const std::vector<uint8_t> golden = ScopeGolden();
    PeriscopeSaved back;
    ASSERT_TRUE(ReadPeriscopeBlock(golden.data(), golden.size(), back));
    // Writing the result again compares all fields at once, including those without a check of
    // their own.
    EXPECT_EQ(WritePeriscopeBlock(back), golden);
    EXPECT_EQ(back.bearing, 350.5);
    EXPECT_EQ(back.zoomFrame, 7);
}

TEST(PeriscopeSaved, ABlockEndingEarlyKeepsTheDefaultsForTheRest)
{
    const std::vector<uint8_t> golden = ScopeGolden();
    struct Case {
        size_t length;
        int32_t sweep;
        bool view;
        double heading, bearing, fov;
        int32_t elevationFrame;
    };
    // The lengths fall on and between field ends: 3 cuts the sweep, 4 ends just after it, 7 covers
    // sweep, flag and mode, and each further 8 adds one double. The last case cuts only the final
    // byte, so the elevation wheel's frame stays 0.
    const Case cases[] = {
        {0, 360, false, -1, -1, -1, 0},
        {3, 360, false, -1, -1, -1, 0},
        {4, 31, false, -1, -1, -1, 0},
        {7, 31, true, -1, -1, -1, 0},          // the mode byte, nothing after it
        {15, 31, true, 10, -1, -1, 0},         // the heading only
        {23, 31, true, 10, 350.5, -1, 0},
        {golden.size() - 1, 31, true, 10, 350.5, 9, 0},
    };
    for (const Case& c : cases) {
        PeriscopeSaved s;
        EXPECT_FALSE(ReadPeriscopeBlock(golden.data(), c.length, s)) << c.length;
        EXPECT_EQ(s.sweepId, c.sweep) << c.length;
        EXPECT_EQ(s.hasView, c.view) << c.length;
        EXPECT_EQ(s.heading, c.heading) << c.length;
        EXPECT_EQ(s.bearing, c.bearing) << c.length;
        EXPECT_EQ(s.fieldOfView, c.fov) << c.length;
        EXPECT_EQ(s.elevationFrame, c.elevationFrame) << c.length;
    }
}

TEST(PeriscopeSaved, ValuesOutOfRangeAreNotRestored)
{
    // The offsets follow from the widths: sweep 4, flag 2, mode 1 and heading 8 put the bearing at
    // 15.
    std::vector<uint8_t> block = ScopeGolden();
    const double nan = std::numeric_limits<double>::quiet_NaN(), wide = 400, narrow = 1;
    std::memcpy(&block[15], &wide, 8);   // bearing
    std::memcpy(&block[23], &nan, 8);    // elevation
    std::memcpy(&block[31], &narrow, 8); // field of view
    const int32_t frame = 99;
    std::memcpy(&block[39], &frame, 4);  // zoom wheel
    PeriscopeSaved s;
    // A refused value does not count as an early end, so the reader still answers true.
    ASSERT_TRUE(ReadPeriscopeBlock(block.data(), block.size(), s));
    EXPECT_EQ(s.heading, 10);
    EXPECT_EQ(s.bearing, -1);
    EXPECT_EQ(s.elevation, -1);
    EXPECT_EQ(s.fieldOfView, -1);
    EXPECT_EQ(s.zoomFrame, 0);
    // The last field still reads 3, which shows that refused values are consumed and do not shift
    // what follows.
    EXPECT_EQ(s.elevationFrame, 3);
}

} // namespace
