// The broadband sonar's saved block: its exact bytes, the round trip and the blocks the reader
// refuses (a fresh start is kept).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "stations/Ulvane/UlvaneSaved.h"

namespace {

// Holds the saved block to a golden file, a round trip and a set of refusals. One filled-in state
// serves all three: its bytes are compared with the file, read back field by field, then damaged
// in place or cut short. A golden file that cannot be opened reads as empty, so the byte
// comparison fails instead of passing unnoticed.
std::vector<uint8_t> UlvaneGolden()
{
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Ulvane/UlvaneSaved_golden.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

UlvaneSaved GoldenSaved()
{
    UlvaneSaved s;
    // Nine sweeps, the most the reader takes, so one more in the count must be refused.
    s.sweeps = {{2, 11}, {2, 12}, {2, 13}, {8, 14}, {8, 15}, {8, 16}, {10, 17}, {10, 18}, {10, 19}};
    s.hasWaa = true;
    s.waaId = 20;
    s.topScale = 2;
    s.bottomScale = 0;
    s.trackerIndex = 3;
    s.audioOn = false;
    return s;
}

bool Same(const UlvaneSaved& a, const UlvaneSaved& b)
{
    if (a.sweeps.size() != b.sweeps.size())
        return false;
    for (size_t i = 0; i < a.sweeps.size(); ++i)
        if (a.sweeps[i].mount != b.sweeps[i].mount || a.sweeps[i].id != b.sweeps[i].id)
            return false;
    return a.hasWaa == b.hasWaa && a.waaId == b.waaId && a.topScale == b.topScale && a.bottomScale == b.bottomScale &&
           a.trackerIndex == b.trackerIndex && a.audioOn == b.audioOn;
}

TEST(UlvaneSaved, WritesTheFieldsInTheirOrder)
{
    const std::vector<uint8_t> block = WriteUlvaneBlock(GoldenSaved());
    EXPECT_EQ(block, UlvaneGolden());
    ASSERT_EQ(block.size(), 4u + 9 * 8 + 2 + 4 + 4 + 4 + 4 + 1);
    EXPECT_EQ(block[0], 9);
    // Offset 90 is the tracker index: 3 went in, so 2 is stored.
    EXPECT_EQ(block[4 + 9 * 8 + 2 + 4 + 8], 2) << "the tracker index is kept one lower";
}

TEST(UlvaneSaved, RestoresWhatItSaved)
{
    // The default state has no sweeps and no waaId, so it covers the short form of the block.
    for (UlvaneSaved s : {GoldenSaved(), UlvaneSaved{}}) {
        const std::vector<uint8_t> block = WriteUlvaneBlock(s);
        UlvaneSaved back;
        ASSERT_TRUE(ReadUlvaneBlock(block.data(), block.size(), back));
        // -1 (no tracker yet) comes back as 0: the next review starts from the first.
        if (s.trackerIndex < 0)
            s.trackerIndex = 0;
        EXPECT_TRUE(Same(back, s));
    }
}

TEST(UlvaneSaved, RefusesCountsIdsAndStreamsThatDoNotHold)
{
    const std::vector<uint8_t> good = WriteUlvaneBlock(GoldenSaved());
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"ten sweeps", 0, {10, 0, 0, 0}},
        {"a negative count", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a negative sweep id", 8, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"a flag of 2", 76, {2, 0}},
        {"a negative range sweep id", 78, {0, 0, 0, 0x80}},
        {"a time scale of 3", 82, {3, 0, 0, 0}},
        {"an audio byte of 7", 94, {7}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // Overwritten in place: the length stays 95, so the refusal comes from the value and not
        // from a short stream.
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(c.at));
        UlvaneSaved out;
        // Neither the default 0 nor the block's 2, so a partly filled result would show.
        out.topScale = 1;
        EXPECT_FALSE(ReadUlvaneBlock(bad.data(), bad.size(), out)) << c.what;
        EXPECT_EQ(out.topScale, 1) << c.what << ": nothing taken";
    }
    // Every length from 0 to 94 must fail, since the last byte is the audio switch.
    for (size_t n = 0; n < good.size(); ++n) {
        UlvaneSaved out;
        EXPECT_FALSE(ReadUlvaneBlock(good.data(), n, out)) << "cut at " << n;
    }
}

} // namespace
