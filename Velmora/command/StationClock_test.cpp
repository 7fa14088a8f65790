// The stations' timers and generator in a save: the section reads back only whole. (What each
// timer had left coming back to a station started again: HostServices_test.)
#include "Velmora/command/StationClock.h"

#include <gtest/gtest.h>

#include "simshared/motion/MemorySaveStream.h"

namespace station_clock_test {

std::vector<uint8_t> Written(const SavedStationClock& clock)
{
    MemorySaveStream s;
    EXPECT_TRUE(WriteStationClock(s, clock));
    return s.Bytes();
}

TEST(StationClockSection, ReadsBackWholeAndOnlyWhole)
{
    const SavedStationClock clock{0x12345678u, 9090, {{9130, 1200, 0, 300}, {9110, 221, 1, 1300}}};
    const std::vector<uint8_t> bytes = Written(clock);
    MemorySaveStream in(bytes);
    std::optional<SavedStationClock> back;
    ASSERT_TRUE(ReadStationClock(in, back, nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, clock);
    EXPECT_EQ(in.Position(), bytes.size());
    // Cut anywhere after the tag, or a negative place among a station's timers: refused.
    std::vector<std::vector<uint8_t>> refused;
    for (size_t cut : {4u, 7u, 8u, 12u, 16u, 24u, 44u})
        refused.emplace_back(bytes.begin(), bytes.begin() + cut);
    refused.emplace_back(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> negative = bytes;
    negative[16 + 8] = 0xFF, negative[16 + 9] = 0xFF, negative[16 + 10] = 0xFF, negative[16 + 11] = 0xFF;
    refused.push_back(negative);
    std::vector<uint8_t> huge = bytes;
    huge[14] = 0x7F; // a count of timers no save holds
    refused.push_back(huge);
    std::vector<uint8_t> noStation = bytes;
    noStation[11] = 0x80; // a shown station of a negative id
    refused.push_back(noStation);
    for (const std::vector<uint8_t>& r : refused) {
        MemorySaveStream s(r);
        std::string why;
        EXPECT_FALSE(ReadStationClock(s, back, &why)) << r.size();
        EXPECT_FALSE(why.empty());
    }
}

TEST(StationClockSection, AStreamWithoutTheSectionStaysWhereItWas)
{
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{0, 0, 0, 0, 0xE0, 0x25}}) {
        MemorySaveStream s(bytes);
        std::optional<SavedStationClock> out = SavedStationClock{};
        EXPECT_TRUE(ReadStationClock(s, out, nullptr));
        EXPECT_FALSE(out);
        EXPECT_EQ(s.Position(), 0u);
    }
}

} // namespace station_clock_test
