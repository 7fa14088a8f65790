// Tavelin.so in the test host: an XBT launch times the probe from the boat's depth and the bottom,
// the times go into a saved game and come back from it, and saved times that cannot be times
// come back as no launch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/Tavelin/TavelinSaved.h"
#include "stations/testhost/NullOwnShip.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Tavelin.so";
constexpr intptr_t kStationSize = (550 << 16) | 800;

// The station reads only the boat's depth and clock.
using Boat = NullOwnShip;

struct Game {
    double now = 100;
    Boat own;
    SoundSpeedProfileView profile;
    Game()
    {
        own.Depth = 150;
        own.GameTimeRef = &now;
        profile.BottomDepth = -1000;
        for (int i = 0; i < SoundSpeedProfileView::kPoints; ++i) {
            profile.Depths[i] = -1000.0 * i / 23;
            profile.SoundSpeeds[i] = 1500 - i;
        }
    }
    bool Start(TestStation& s)
    {
        std::string error;
        if (!s.Load(kPlugin, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        s.onRecord = [this](TestStation&, _Action& r, int32_t) {
            if (r.code == 13651)
                r.value = reinterpret_cast<intptr_t>(&profile);
            else if (r.code == 13734)
                r.data = reinterpret_cast<intptr_t>(static_cast<OwnShipInterface*>(&own));
        };
        s.Command(DLLCMD_GETSERVICES, 0, 0);
        s.Command(DLLCMD_STARTEVENT, 0, kStationSize);
        return true;
    }
};

TavelinSaved Saved(TestStation& s)
{
    MemorySaveStream stream;
    StationSaveRecord record{&stream, kStationSaveMarker};
    s.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
    TavelinSaved out{-99, -99};
    EXPECT_TRUE(ReadTavelinBlock(stream.Bytes().data(), stream.Bytes().size(), out));
    return out;
}

TEST(TavelinPlugin, ALaunchIsTimedSavedAndRestored)
{
    TestServices::Get().Reset();
    Game game;
    {
        TestStation station;
        ASSERT_TRUE(game.Start(station));
        const TavelinSaved before = Saved(station);
        EXPECT_EQ(before.probeStart, -1.0) << "no launch yet";
        EXPECT_EQ(before.probeEnd, -1.0);
        const auto launch = station.Command(DLLCMD_MESSAGE, 13653, 0);
        ASSERT_GE(launch.count, 1);
        EXPECT_EQ(launch.records[0].code, 13653) << "the game regenerates the profile";
        // 150 ft at three feet a second, then a tenth of a second for each metre to the bottom.
        const TavelinSaved after = Saved(station);
        EXPECT_DOUBLE_EQ(after.probeStart, 150.0);
        EXPECT_DOUBLE_EQ(after.probeEnd, 250.0);
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        TavelinSaved block;
        double end, start; // what the restored station saves again
    } cases[] = {{{250, 150}, 250, 150}, {{nan, 150}, -1, -1}, {{250, -3}, -1, -1}};
    for (const Case& c : cases) {
        TestStation station;
        MemorySaveStream stream;
        stream.Bytes() = WriteTavelinBlock(c.block);
        TestServices::Get().loadStream = &stream;
        ASSERT_TRUE(game.Start(station));
        TestServices::Get().loadStream = nullptr;
        const TavelinSaved again = Saved(station);
        EXPECT_EQ(again.probeEnd, c.end) << c.block.probeEnd << " " << c.block.probeStart;
        EXPECT_EQ(again.probeStart, c.start) << c.block.probeEnd << " " << c.block.probeStart;
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

} // namespace
