// The stations' timers, generator and shown screens in a save: the section reads back only whole. (What each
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
    // The chart over the helm, then no screen over the target display.
    for (const SavedStationClock& clock : {SavedStationClock{0x12345678u, 9140, 1100, {{9130, 1200, 0, 300}, {9110, 221, 1, 1300}}},
                                           SavedStationClock{0x12345678u, 9090, 0, {{9130, 1200, 0, 300}, {9110, 221, 1, 1300}}}}) {
        const std::vector<uint8_t> bytes = Written(clock);
        MemorySaveStream in(bytes);
        std::optional<SavedStationClock> back;
        ASSERT_TRUE(ReadStationClock(in, back, nullptr));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, clock);
        EXPECT_EQ(in.Position(), bytes.size());
        // Cut anywhere after the tag, or a negative place among a station's timers: refused.
        std::vector<std::vector<uint8_t>> refused;
        for (size_t cut : {4u, 7u, 8u, 12u, 16u, 20u, 28u, 48u})
            refused.emplace_back(bytes.begin(), bytes.begin() + cut);
        refused.emplace_back(bytes.begin(), bytes.end() - 1);
        std::vector<uint8_t> negative = bytes;
        negative[20 + 8] = 0xFF, negative[20 + 9] = 0xFF, negative[20 + 10] = 0xFF, negative[20 + 11] = 0xFF;
        refused.push_back(negative);
        std::vector<uint8_t> huge = bytes;
        huge[18] = 0x7F; // a count of timers no save holds
        refused.push_back(huge);
        std::vector<uint8_t> noStation = bytes;
        noStation[11] = 0x80; // a shown station of a negative id
        refused.push_back(noStation);
        std::vector<uint8_t> noScreen = bytes;
        noScreen[12] = 0x4D, noScreen[13] = 0x04; // 1101: no command screen
        refused.push_back(noScreen);
        for (const std::vector<uint8_t>& r : refused) {
            MemorySaveStream s(r);
            std::string why;
            EXPECT_FALSE(ReadStationClock(s, back, &why)) << r.size();
            EXPECT_FALSE(why.empty());
        }
    }
}

// A section written before the screen over the station was kept reads with none over it.
TEST(StationClockSection, TheEarlierSectionHasNoScreenOverTheStation)
{
    const std::vector<uint8_t> bytes = {0x54, 0x43, 0x4C, 0x4B, 7, 0, 0, 0, 0x82, 0x23, 0, 0, 1, 0, 0, 0, 0x8A, 0x23, 0, 0,
                                        5, 0, 0, 0, 0, 0, 0, 0, 0x2C, 1, 0, 0, 0xE0, 0x25};
    MemorySaveStream in(bytes);
    std::optional<SavedStationClock> back;
    ASSERT_TRUE(ReadStationClock(in, back, nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (SavedStationClock{7, 9090, 0, {{9098, 5, 0, 300}}}));
    EXPECT_EQ(in.Position(), bytes.size());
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
