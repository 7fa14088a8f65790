// Liscomb.so in the test host: the intercept sweep its start asks for, and a saved game's block
// reconnecting the station to the sweep it had.
#include <gtest/gtest.h>

#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Liscomb.so";
constexpr intptr_t kStationSize = (550 << 16) | 800;

// The router's side: each sweep request as the host reads it, answered with a view of id 77.
struct Router {
    std::vector<SweepRequestRecord> asked;
    PassiveDisplayReply view{};
    void Answer(TestStation& s)
    {
        view.sweepId = 77;
        s.onRecord = [this](TestStation&, _Action& r, int32_t) {
            if (r.code == 11201 && r.data) {
                asked.push_back(*reinterpret_cast<const SweepRequestRecord*>(r.data));
                r.value = reinterpret_cast<intptr_t>(&view);
            }
        };
    }
};

bool Start(TestStation& s, Router& router)
{
    std::string error;
    if (!s.Load(kPlugin, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    router.Answer(s);
    s.Command(DLLCMD_GETSERVICES, 0, 0);
    s.Command(DLLCMD_STARTEVENT, 0, kStationSize);
    return true;
}

TEST(LiscombPlugin, StartsOnTheInterceptMountAndComesBackToItsSweep)
{
    TestServices::Get().Reset();
    std::vector<uint8_t> saved;
    {
        TestStation station;
        Router router;
        ASSERT_TRUE(Start(station, router));
        // The intercept array: 360 one-degree cells, a row every quarter second, 30 s kept.
        ASSERT_EQ(router.asked.size(), 1u);
        EXPECT_EQ(router.asked[0].mount, 1);
        EXPECT_EQ(router.asked[0].band, 360);
        EXPECT_DOUBLE_EQ(router.asked[0].rowPeriod, 0.25);
        EXPECT_DOUBLE_EQ(router.asked[0].history, 30.0);
        MemorySaveStream stream;
        StationSaveRecord record{&stream, kStationSaveMarker};
        station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
        saved = stream.Bytes();
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    ASSERT_GE(saved.size(), 8u);
    std::vector<uint8_t> badFlag = saved;
    badFlag[0] = 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t cells; // the saved id on a restore, 360 on a fresh start
    } cases[] = {{"whole", saved, 77}, {"a flag of 2", badFlag, 360}, {"cut short", std::vector<uint8_t>(saved.begin(), saved.begin() + 6), 360}};
    for (const Case& c : cases) {
        TestStation station;
        Router router;
        MemorySaveStream stream;
        stream.Bytes() = c.bytes;
        TestServices::Get().loadStream = &stream;
        ASSERT_TRUE(Start(station, router)) << c.what;
        TestServices::Get().loadStream = nullptr;
        ASSERT_EQ(router.asked.size(), 1u) << c.what;
        EXPECT_EQ(router.asked[0].mount, 1) << c.what;
        EXPECT_EQ(router.asked[0].band, c.cells) << c.what;
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

} // namespace
