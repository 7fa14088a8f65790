// The intercept sonar's saved block: its exact bytes, the round trip and the blocks the reader
// refuses (a fresh start is kept).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "stations/Liscomb/InterceptSaved.h"

namespace {

// Nearly all values differ from the defaults, so a field left out or swapped changes the bytes.
// Every seventh bearing has an alert time, such as 3.5 for bearing 7.
InterceptSaved GoldenIntercept()
{
    InterceptSaved s;
    s.hasSweep = true;
    s.sweepId = 31;
    s.strongestBearing = 254;
    s.strongestIndex = 77;
    s.strongestTime = 123.5;
    s.lastElapsed = 4;
    s.interval = 12;
    s.label = 'I';
    s.cursor = 250;
    s.pendingMark = true;
    for (int i = 0; i < 360; ++i)
        s.lastAlert[i] = i % 7 == 0 ? i * 0.5 : 0;
    s.nextScan = 126.25;
    s.markTime = 124.5;
    return s;
}

TEST(InterceptSaved, WritesTheFieldsInTheirOrder)
{
    const std::vector<uint8_t> block = WriteInterceptBlock(GoldenIntercept());
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Liscomb/InterceptSaved_golden.bin", std::ios::binary);
    // A file that can't be opened gives an empty vector, and the comparison then fails.
    const std::vector<uint8_t> golden{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(block, golden);
    EXPECT_EQ(block.size(), 4u + 4 + 4 + 4 + 8 + 4 + 4 + 1 + 4 + 1 + 360 * 8 + 8 + 8);
}

TEST(InterceptSaved, RestoresWhatItSaved)
{
    const std::vector<uint8_t> block = WriteInterceptBlock(GoldenIntercept());
    InterceptSaved back;
    ASSERT_TRUE(ReadInterceptBlock(block.data(), block.size(), back));
    // InterceptSaved has no comparison of its own, so the restored values are written again and
    // the bytes compared.
    EXPECT_EQ(WriteInterceptBlock(back), block);
    const std::vector<uint8_t> fresh = WriteInterceptBlock(InterceptSaved{});
    // Read into the same object, whose hasSweep is true from the first block, so the false below
    // must come from this one.
    ASSERT_TRUE(ReadInterceptBlock(fresh.data(), fresh.size(), back));
    EXPECT_FALSE(back.hasSweep);
}

TEST(InterceptSaved, RefusesWhatDoesNotHold)
{
    const std::vector<uint8_t> good = WriteInterceptBlock(GoldenIntercept());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    uint8_t nanBytes[8];
    std::memcpy(nanBytes, &nan, 8);
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // The offsets hold for a block with a sweep id: flag at 0, id 4, bearing 8, intensity 12, time
    // 16, cursor 33, mark flag 37. Low bytes come first, so 0x68, 1 is 104 + 256 = 360.
    const Case cases[] = {
        {"a sweep flag of 2", 0, {2, 0, 0, 0}},
        {"a negative sweep id", 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a bearing of 360", 8, {0x68, 1, 0, 0}},
        {"an intensity of 101", 12, {101, 0, 0, 0}},
        {"a time that is not a number", 16, {nanBytes, nanBytes + 8}},
        {"a cursor of -1", 33, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a mark flag of 3", 37, {3}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(c.at));
        InterceptSaved out;
        // Neither the default 0 nor the block's 250, so a 9 afterwards shows that out was not
        // touched.
        out.cursor = 9;
        EXPECT_FALSE(ReadInterceptBlock(bad.data(), bad.size(), out)) << c.what;
        EXPECT_EQ(out.cursor, 9) << c.what;
    }
    // Cuts at every seventh length; the last, 2933, is a single byte short of the whole block.
    for (size_t n = 0; n < good.size(); n += 7) {
        InterceptSaved out;
        EXPECT_FALSE(ReadInterceptBlock(good.data(), n, out)) << "cut at " << n;
    }
}

} // namespace
