#include "stations/Quenth/DecoyLaunch.h"
#include "stations/firecontrol/FireControlTesting.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "stations/firecontrol/LaunchStation.h"
#include "stations/firecontrol/WeaponPlatform.h"
#include "stations/testhost/StationTestHost.h"

namespace {

using namespace DecoyIds;

TEST(DecoyBinding, LaunchersTakeOnlyCountermeasureRunsNeverTheSealOrRescueStations)
{
    struct Case {
        const char* what;
        int32_t external, internal, cmFirst, cmSecond;
        std::vector<int32_t> fixed; // bound station per fixed launcher, first ones only
        int32_t tube0, tube1;
    };
    const Case cases[] = {
        // The 18-station inventory: 14 tubes, then two launchers of the second run, SEAL, DSRV.
        {"18 stations", 6, 8, 0, 2, {}, 14, 15},
        {"20 stations", 12, 4, 0, 2, {}, 16, 17},
        {"a first run", 2, 2, 3, 1, {4, 5, 6}, 7, -1},
        {"a first run too long", 0, 0, 20, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 20, 21},
    };
    for (const Case& c : cases) {
        const DecoyBinding b = BindDecoyStations(c.external, c.internal, c.cmFirst, c.cmSecond);
        for (int32_t i = 0; i < kFixedLaunchers; ++i)
            EXPECT_EQ(b.fixed[i], i < static_cast<int32_t>(c.fixed.size()) ? c.fixed[i] : -1) << c.what << " launcher " << i;
        EXPECT_EQ(b.tubes[0], c.tube0) << c.what;
        EXPECT_EQ(b.tubes[1], c.tube1) << c.what;
    }
}

TEST(DecoyPreset, DepthSitsInTheHighHalfAndTheFlagInTheLow)
{
    for (auto [depth, own] : std::vector<std::pair<int32_t, bool>>{{0, false}, {150, true}, {65535, false}, {300, false}}) {
        const int32_t word = PackDecoyPreset(depth, own);
        EXPECT_EQ(word, static_cast<int32_t>((uint32_t(depth) << 16) | (own ? 1u : 0u)));
        EXPECT_EQ(DecoyPresetDepth(word), depth);
        EXPECT_EQ(DecoyPresetOwnDepth(word), own);
    }
}

TEST(DecoySets, RestoredSetsOutsideTheRangeGiveZero)
{
    DecoyLaunch launch;
    for (auto [given, kept] : std::vector<std::pair<int32_t, int32_t>>{{4, 4}, {5, 0}, {-1, 0}, {1 << 20, 0}, {2, 2}}) {
        launch.SetSavedSet(given);
        EXPECT_EQ(launch.SelectedSet(), kept) << given;
    }
}

TEST(DecoySets, SetsFourPairsOfFixedLaunchersAndTheTwoTubes)
{
    SteppedPlatform model;
    DecoyLaunch launch;
    launch.SetPlatform(&model.platform);
    // With the sample's 18 stations only the tubes are bound, to the two decoy launchers.
    for (int32_t i = 0; i < kFixedLaunchers; ++i)
        EXPECT_EQ(launch.Fixed(i), nullptr) << i;
    ASSERT_NE(launch.TubeStation(0), nullptr);
    EXPECT_EQ(launch.TubeStation(0)->GetIndex(), 14);
    EXPECT_EQ(launch.TubeStation(1)->GetIndex(), 15);
    std::vector<_Action> out;
    launch.SelectSet(1, out);
    EXPECT_EQ(launch.Group(0), (std::array<int32_t, 2>{4, 5}));
    EXPECT_EQ(launch.Group(1), (std::array<int32_t, 2>{6, 7}));
    launch.SelectSet(4, out);
    EXPECT_EQ(launch.Group(0), (std::array<int32_t, 2>{kFixedLaunchers, -1}));
    EXPECT_EQ(launch.Group(1), (std::array<int32_t, 2>{kFixedLaunchers + 1, -1}));
    EXPECT_TRUE(launch.FireEnabled(kFixedLaunchers)) << "a loaded decoy tube can fire";
    // Unbound fixed launchers stay disabled and their buttons do nothing.
    for (int32_t i = 0; i < kFixedLaunchers; ++i)
        EXPECT_FALSE(launch.FireEnabled(i));
    launch.Message(kFirstFixedFire + 8, 0, out);
}

TEST(DecoySets, WithoutAPlatformNothingFires)
{
    DecoyLaunch launch;
    std::vector<_Action> out;
    for (int32_t id = kFirstTubeFire; id < kFirstFixedFire + kFixedLaunchers; ++id)
        launch.Message(id, 0, out);
    EXPECT_TRUE(out.empty());
    launch.Update();
}

} // namespace

namespace {

TEST(DecoyStationTimers, TheUpdateTimerComesBackAfterTheContainersReset)
{
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(std::string(VELMORA_BINARY_DIR) + "/lib/Quenth.so", &error)) << error;
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    station.Command(DLLCMD_STARTEVENT, 0, (550 << 16) | 800);
    auto running = [&station] {
        std::set<int32_t> ids;
        for (const auto& [handle, timer] : station.timers)
            ids.insert(timer->id);
        return ids;
    };
    EXPECT_EQ(running(), (std::set<int32_t>{kUpdateTimer}));
    station.Command(DLLCMD_MESSAGE, HostMessageCommand(15629), 0);
    EXPECT_TRUE(running().empty());
    station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    EXPECT_EQ(running(), (std::set<int32_t>{kUpdateTimer}));
    station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    EXPECT_EQ(running(), (std::set<int32_t>{kUpdateTimer})) << "one timer, however often activated";
    station.Command(DLLCMD_EXIT, 0, 0);
}

} // namespace
