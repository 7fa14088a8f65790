// The launch panel as the host starts it: its update timer, and its block in a saved mission
// (the selected tube pair in 4 bytes, low byte first; a pair outside 0-3 read back selects 0).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "stations/testhost/StationTestHost.h"

namespace {

// The block the station writes when the mission is saved.
std::vector<uint8_t> SavedBlock(TestStation& station)
{
    MemorySaveStream stream;
    StationSaveRecord record{&stream, kStationSaveMarker};
    station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
    return stream.Bytes();
}

bool Start(TestStation& station)
{
    std::string error;
    if (!station.Load(std::string(VELMORA_BINARY_DIR) + "/lib/Castrel.so", &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    station.Command(DLLCMD_STARTEVENT, 0, (550 << 16) | 800);
    return true;
}

// The start's last record starts the panel's update: timer 860, every 250 ms.
TEST(CastrelStart, TheUpdateTimerIs860EveryQuarterSecond)
{
    TestServices::Get().Reset();
    TestStation station;
    ASSERT_TRUE(Start(station));
    ASSERT_EQ(station.timers.size(), 1u);
    EXPECT_EQ(station.timers.begin()->second->id, 860);
    EXPECT_EQ(station.timers.begin()->second->interval, 250);
    station.Command(DLLCMD_EXIT, 0, 0);
}

TEST(CastrelSaved, TheTubePairIsKeptInFourBytes)
{
    TestServices::Get().Reset();
    {
        TestStation station;
        ASSERT_TRUE(Start(station));
        // The target display's tube 5 (index 5) is in pair 2.
        station.Command(DLLCMD_MESSAGE, HostMessageCommand(14018), 5);
        EXPECT_EQ(SavedBlock(station), (std::vector<uint8_t>{2, 0, 0, 0}));
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    const std::pair<std::vector<uint8_t>, uint8_t> cases[] = {
        {{3, 0, 0, 0}, 3}, {{1, 0, 0, 0}, 1}, {{4, 0, 0, 0}, 0}, {{0xFF, 0xFF, 0xFF, 0xFF}, 0}, {{1, 0, 0, 1}, 0},
    };
    for (const auto& [block, pair] : cases) {
        SCOPED_TRACE(static_cast<int>(block[0]) + 256 * block[3]);
        MemorySaveStream stream;
        stream.Bytes() = block;
        TestServices::Get().loadStream = &stream;
        TestStation station;
        ASSERT_TRUE(Start(station));
        TestServices::Get().loadStream = nullptr;
        EXPECT_EQ(SavedBlock(station), (std::vector<uint8_t>{pair, 0, 0, 0}));
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

} // namespace
