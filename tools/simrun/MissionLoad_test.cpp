// The mission start as the engine sees it, through a recording queue in place of the engine
// library, on the sample install's database and missions.
#include <gtest/gtest.h>

#include <cstring>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/FakeEngineQueues.h"
#include "Velmora/simclient/FakeMPSession.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/SolutionManager.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Paths.h"

namespace {

std::vector<std::vector<uint8_t>> LoadAndStart(int32_t seed, GameDatabase& db, int playerSlot = 0)
{
    MsgQ to(4096, 128, kToSimEngineMsgQName), from(8, 128, kFromSimEngineMsgQName);
    FakeEngineQueues fake(&to, &from);
    ScenarioManager manager(seed);
    manager.scenario->SetDatabase(&db);
    EXPECT_TRUE(manager.LoadScenario("Keldran.ms"));
    manager.SelectPlayerEntity(ChoosePlayerHull(*manager.scenario, -1));
    EXPECT_TRUE(SimLoad(manager, db, playerSlot));
    if (playerSlot == 3) {
        EXPECT_EQ(GetUniqueIdCounter(), 10000);
        EXPECT_EQ(NextUniqueId(), 10001) << "slot 3 hands out 10001 first";
    }
    StartSim();
    std::vector<std::vector<uint8_t>> sent;
    while (uint8_t* slot = to.PeekRead()) {
        uint16_t size;
        std::memcpy(&size, slot, 2);
        sent.emplace_back(slot, slot + size);
        to.ReleaseRead();
    }
    SimUnload();
    return sent;
}

int32_t I32(const std::vector<uint8_t>& m, size_t at)
{
    int32_t v;
    std::memcpy(&v, m.data() + at, 4);
    return v;
}

// The sample install's folders, database and a clock, for the length of a test.
class SampleInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetInstallFolders();
        MutableInstallFolders().root = SIMRUN_SAMPLE;
        MutableInstallFolders().scenario = platform::JoinPath(SIMRUN_SAMPLE, "scenario");
        MutableInstallFolders().disc = platform::JoinPath(SIMRUN_SAMPLE, "disc");
        ASSERT_TRUE(db.Load(SIMRUN_SAMPLE));
        ASSERT_TRUE(CreateTimeManager());
    }
    void TearDown() override
    {
        DestroyTimeManager();
        MutableInstallFolders() = saved;
    }
    InstallFolders saved;
    GameDatabase db;
};

TEST_F(SampleInstall, StartUpThenEachPlatformWholeThenStart)
{
    const auto sent = LoadAndStart(2, db);
    ASSERT_GT(sent.size(), 8u);
    std::vector<int> types;
    for (const auto& m : sent)
        types.push_back(m[2]);
    EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 7), (std::vector<int>{6, 7, 2, 3, 4, 8, 5}));
    EXPECT_EQ(types.back(), 9);
    // Each platform whole: its creation, then its series, then its activation.
    int platforms = 0, open = 0;
    for (size_t i = 7; i + 1 < sent.size(); ++i) {
        const int type = types[i];
        if (type == kMsgCreatePlatform) {
            EXPECT_EQ(open, 0) << "message " << i;
            open = I32(sent[i], 4);
            const bool playerFlag = (I32(sent[i], 20) & kCreateGameDriven) != 0;
            EXPECT_EQ(playerFlag, platforms == 0) << "only the first platform, the player's, once";
            if (platforms == 0) {
                EXPECT_EQ(open, 1);
            }
            ++platforms;
        } else if (type == kMsgActivatePlatform) {
            EXPECT_EQ(I32(sent[i], 4), open);
            open = 0;
        } else {
            EXPECT_NE(open, 0) << "type " << type << " outside a platform";
        }
    }
    EXPECT_EQ(platforms, 5);
    EXPECT_EQ(LoadAndStart(2, db), sent) << "the same seed, the same bytes";
    EXPECT_NE(LoadAndStart(3, db).size(), sent.size()) << "seed 3 leaves the escort out";
    LoadAndStart(2, db, 3);
}

} // namespace

TEST(MissionLoad, SampleWorldServesEverySampleMission)
{
    SolutionManager sm(platform::JoinPath(SIMRUN_SAMPLE, "disc/world"));
    ASSERT_TRUE(sm.Loaded());
    for (const char* name : {"Corran.ms", "Keldran.ms", "Vesk.ms"}) {
        RandomGenerator random(1);
        GameScenario scenario(random);
        ASSERT_TRUE(scenario.Load(platform::JoinPath(SIMRUN_SAMPLE, std::string("scenario/") + name).c_str(), false)) << name;
        ASSERT_TRUE(sm.LoadAreaWithDefaults(scenario.latitude, scenario.longitude, 2, 7, scenario.month, scenario.gridName,
                                            scenario.terrainName))
            << name;
        double bx = 0, by = 0, e = 0;
        sm.GetGridBounds(&bx, &by);
        EXPECT_DOUBLE_EQ(bx, 1111200.0) << name;
        EXPECT_TRUE(sm.GetTerrainAtDefault(bx / 2, by / 2, &e, 1)) << name;
    }
}

namespace {

TEST_F(SampleInstall, ClientSendsOnlyItsOwnPlatformToTheHost)
{
    {
        FakeMPSession client(false);
        ScenarioManager manager(2);
        manager.scenario->SetDatabase(&db);
        ASSERT_TRUE(manager.LoadScenario("Keldran.ms"));
        manager.SelectPlayerEntity(1);
        ASSERT_TRUE(SimLoad(manager, db, 1, false));
        EXPECT_EQ(ToEngineQueue(), nullptr);
        ASSERT_FALSE(client.sent.empty());
        std::vector<int> types;
        for (const auto& s : client.sent) {
            EXPECT_FALSE(s.toAll);
            types.push_back(s.bytes[2]);
            EXPECT_EQ(I32(s.bytes, 4), 1) << "only the player's platform, type " << int(s.bytes[2]);
        }
        EXPECT_EQ(types.front(), kMsgCreatePlatform);
        EXPECT_EQ(types.back(), kMsgActivatePlatform);
        SimUnload();
    }
}

} // namespace
