// Pinnark.so in the test host: a saved game's block reconnecting the station to the five channels
// it had, and blocks that do not hold leaving a fresh start.
#include <gtest/gtest.h>

#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Pinnark.so";
constexpr intptr_t kStationSize = (550 << 16) | 800;

// The router's side: each channel request as the host reads it, answered with a channel whose
// id counts up from 70.
struct Router {
    std::vector<PingSweepRecord> asked;
    PingDisplayReply channels[5] = {};
    int32_t nextId = 70;
    void Answer(TestStation& s)
    {
        s.onRecord = [this](TestStation&, _Action& r, int32_t) {
            if (r.code != 13219 || !r.data)
                return;
            asked.push_back(*reinterpret_cast<const PingSweepRecord*>(r.data));
            if (asked.size() <= 5) {
                PingDisplayReply& c = channels[asked.size() - 1];
                c.sweepId = nextId++;
                r.value = reinterpret_cast<intptr_t>(&c);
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

TEST(PinnarkPlugin, ARestoreReconnectsItsChannelsAndABadBlockStartsFresh)
{
    TestServices::Get().Reset();
    std::vector<uint8_t> saved;
    {
        TestStation station;
        Router router;
        ASSERT_TRUE(Start(station, router));
        MemorySaveStream stream;
        StationSaveRecord record{&stream, kStationSaveMarker};
        station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
        saved = stream.Bytes();
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    ASSERT_GE(saved.size(), 10u);
    // The marker is the first int32; the first channel's id follows its 2-byte flag.
    std::vector<uint8_t> marker4 = saved, unknownId = saved;
    marker4[0] = 4;
    unknownId[9] = 0x7F;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> ids; // the channel ids the five requests carry
    } cases[] = {{"whole", saved, {70, 71, 72, 73, 74}},
                 {"marker 4", marker4, {4, 4, 4, 4, 0}},
                 {"an unknown channel id", unknownId, {4, 4, 4, 4, 0}},
                 {"cut short", std::vector<uint8_t>(saved.begin(), saved.begin() + 12), {4, 4, 4, 4, 0}}};
    for (const Case& c : cases) {
        TestStation station;
        Router router;
        MemorySaveStream stream;
        stream.Bytes() = c.bytes;
        TestServices::Get().loadStream = &stream;
        ASSERT_TRUE(Start(station, router)) << c.what;
        TestServices::Get().loadStream = nullptr;
        ASSERT_EQ(router.asked.size(), 5u) << c.what;
        std::vector<int32_t> ids;
        for (const PingSweepRecord& r : router.asked)
            ids.push_back(r.channelId);
        EXPECT_EQ(ids, c.ids) << c.what;
        // The display channels keep asking for the saved yards' worth of metres.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(router.asked[k].range, 73152.0) << c.what << " " << k;
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

} // namespace
