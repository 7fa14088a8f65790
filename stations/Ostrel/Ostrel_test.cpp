// Ostrel.so in the test host: the analyses and sweeps its start asks for on each array, the band
// knob's click regions and the filter switch it sets up, and a saved game's block reconnecting
// the station to the views it had.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/Ostrel/OstrelFakes.h"
#include "stations/StationPublic.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Ostrel.so";
constexpr intptr_t kStationSize = (550 << 16) | 800;

TEST(OstrelPlugin, StartAsksForAnAnalysisAndASweepOfEachArray)
{
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(kPlugin, &error)) << error;
    // code, mount, second word, seconds a row, seconds kept
    std::vector<std::tuple<int32_t, int32_t, int32_t, double, double>> asked;
    int32_t knobRegions = -1;
    station.onRecord = [&](TestStation&, _Action& r, int32_t) {
        if ((r.code == 12031 || r.code == 11201) && r.data) {
            const auto& q = *reinterpret_cast<const SweepRequestRecord*>(r.data);
            asked.emplace_back(r.code, q.mount, q.band, q.rowPeriod, q.history);
        }
        if (r.code == DLLACTION_WIDGETSETTING && r.target == 12019 && r.pointer)
            knobRegions = r.count;
    };
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    const auto start = station.Command(DLLCMD_STARTEVENT, 0, kStationSize);
    // Mounts 8, 2 and 7 in turn, each an analysis whose 178 rows (the plot radius) span
    // 30 s, and a 360-cell sweep of a row every quarter second.
    const double row = 30.0 / 178;
    const std::vector<std::tuple<int32_t, int32_t, int32_t, double, double>> expected = {
        {12031, 8, 0, row, 30.0}, {11201, 8, 360, 0.25, 30.0}, {12031, 2, 0, row, 30.0},
        {11201, 2, 360, 0.25, 30.0}, {12031, 7, 0, row, 30.0}, {11201, 7, 360, 0.25, 30.0}};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(knobRegions, 6) << "the band knob's click regions";
    ASSERT_GE(start.records.size(), 2u);
    const _Action& filter = start.records.back();
    EXPECT_EQ(filter.code, DLLACTION_WIDGETSETTING);
    EXPECT_EQ(filter.target, 12050) << "the filter switch last";
    station.Command(DLLCMD_EXIT, 0, 0);
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

// The router's side of a start: each request's second word, answered with views whose ids
// count up from 60.
struct Router {
    std::vector<std::pair<int32_t, int32_t>> asked; // code, second word
    PassiveDisplayReply sweeps[3] = {};
    OstrelFakeAnalysis analyses[3];
    int32_t nextId = 60;
    size_t nextSweep = 0, nextAnalysis = 0;
    void Answer(TestStation& s)
    {
        s.onRecord = [this](TestStation&, _Action& r, int32_t) {
            if ((r.code != 11201 && r.code != 12031) || !r.data)
                return;
            asked.emplace_back(r.code, reinterpret_cast<const SweepRequestRecord*>(r.data)->band);
            if (r.code == 11201 && nextSweep < 3) {
                sweeps[nextSweep].sweepId = nextId++;
                r.value = reinterpret_cast<intptr_t>(&sweeps[nextSweep++]);
            } else if (r.code == 12031 && nextAnalysis < 3) {
                analyses[nextAnalysis].sweepId = nextId++;
                r.value = reinterpret_cast<intptr_t>(static_cast<NarrowbandDisplayReply*>(&analyses[nextAnalysis++]));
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

TEST(OstrelPlugin, ARestoredStationAsksForItsViewsByTheSavedIds)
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
    ASSERT_GE(saved.size(), 4u);
    // Analyses got the even ids 60, 62, 64 and sweeps the odd ones, asked in turn per array.
    std::vector<uint8_t> tooMany = saved;
    tooMany[0] = 4;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::pair<int32_t, int32_t>> asked;
    } cases[] = {
        {"whole", saved, {{11201, 61}, {11201, 63}, {11201, 65}, {12031, 60}, {12031, 62}, {12031, 64}}},
        {"four sweeps", tooMany, {{12031, 0}, {11201, 360}, {12031, 0}, {11201, 360}, {12031, 0}, {11201, 360}}},
        {"cut short", std::vector<uint8_t>(saved.begin(), saved.begin() + 10),
         {{12031, 0}, {11201, 360}, {12031, 0}, {11201, 360}, {12031, 0}, {11201, 360}}}};
    for (const Case& c : cases) {
        TestStation station;
        Router router;
        MemorySaveStream stream;
        stream.Bytes() = c.bytes;
        TestServices::Get().loadStream = &stream;
        ASSERT_TRUE(Start(station, router)) << c.what;
        TestServices::Get().loadStream = nullptr;
        EXPECT_EQ(router.asked, c.asked) << c.what;
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

} // namespace
