// Ulvane.so in the test host: what its start asks the sensor router for, and a saved game's
// block bringing the station back to the very sweeps it had.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/Ulvane/BroadbandSonar.h"
#include "stations/Ulvane/UlvaneFakes.h"
#include "stations/Ulvane/UlvaneSaved.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Ulvane.so";
constexpr intptr_t kStationSize = (550 << 16) | 800;

// The router's side of a start: each sweep request read while the host acts on it, and an
// answer with the next id the game would give.
struct Router {
    struct Sweep {
        int32_t mount, cells;
        double rowPeriod, history;
    };
    std::vector<Sweep> sweeps;
    std::vector<PingSweepRecord> ranges;
    std::vector<PassiveDisplayReply> views = std::vector<PassiveDisplayReply>(9);
    PingDisplayReply waa{};
    UlvaneFakeSettings* settings = nullptr;
    int32_t nextId = 40;

    void Answer(TestStation& s)
    {
        s.onRecord = [this](TestStation&, _Action& r, int32_t) {
            if (r.code == 11201 && r.data) {
                const auto* q = reinterpret_cast<const SweepRequestRecord*>(r.data);
                sweeps.push_back({q->mount, q->band, q->rowPeriod, q->history});
                if (sweeps.size() <= views.size()) {
                    views[sweeps.size() - 1].sweepId = nextId++;
                    r.value = reinterpret_cast<intptr_t>(&views[sweeps.size() - 1]);
                }
            } else if (r.code == 13219 && r.data) {
                ranges.push_back(*reinterpret_cast<const PingSweepRecord*>(r.data));
                waa.sweepId = nextId++;
                r.value = reinterpret_cast<intptr_t>(&waa);
            } else if (r.code == 250 && settings) {
                r.data = reinterpret_cast<intptr_t>(settings);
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

std::vector<uint8_t> Save(TestStation& s)
{
    MemorySaveStream stream;
    StationSaveRecord record{&stream, kStationSaveMarker};
    s.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
    return stream.Bytes();
}

TEST(UlvanePlugin, AFreshStartAsksForEveryMountAtEverySpan)
{
    TestServices::Get().Reset();
    TestStation station;
    Router router;
    ASSERT_TRUE(Start(station, router));
    // The spherical array (mount 2) and the towed arrays (8 and 10), each at 30 s, 30 min and 2 h of
    // history over the waterfall's 157 rows of 352 cells.
    std::vector<std::tuple<int32_t, int32_t, double>> asked;
    for (const Router::Sweep& w : router.sweeps) {
        asked.emplace_back(w.mount, w.cells, w.history);
        EXPECT_DOUBLE_EQ(w.rowPeriod, w.history / 157) << w.mount << " " << w.history;
    }
    const std::vector<std::tuple<int32_t, int32_t, double>> expected = {
        {2, 352, 30.0}, {2, 352, 1800.0}, {2, 352, 7200.0}, {8, 352, 30.0}, {8, 352, 1800.0},
        {8, 352, 7200.0}, {10, 352, 30.0}, {10, 352, 1800.0}, {10, 352, 7200.0}};
    EXPECT_EQ(asked, expected);
    ASSERT_EQ(router.ranges.size(), 1u);
    EXPECT_EQ(router.ranges[0].mount, 11);
    EXPECT_EQ(router.ranges[0].channelId, 0) << "a fresh start reconnects to nothing";
    EXPECT_EQ(router.ranges[0].bins, 352);
    station.Command(DLLCMD_EXIT, 0, 0);
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

TEST(UlvanePlugin, ARestoredStationAsksForItsSweepsByTheSavedIds)
{
    TestServices::Get().Reset();
    std::vector<uint8_t> saved;
    {
        TestStation station;
        Router router;
        ASSERT_TRUE(Start(station, router));
        saved = Save(station);
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    UlvaneSaved block;
    ASSERT_TRUE(ReadUlvaneBlock(saved.data(), saved.size(), block));
    ASSERT_EQ(block.sweeps.size(), 9u);
    EXPECT_EQ(block.sweeps[0].id, 40);
    EXPECT_EQ(block.sweeps[8].id, 48);
    EXPECT_EQ(block.waaId, 49);

    // Whole, the block brings back each mount's sweeps by their ids in the order asked; a count
    // of ten, or a block cut short, leaves a fresh start.
    std::vector<uint8_t> tooMany = saved;
    tooMany[0] = 10;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool restored;
    } cases[] = {{"whole", saved, true},
                 {"ten sweeps", tooMany, false},
                 {"cut short", std::vector<uint8_t>(saved.begin(), saved.begin() + 20), false}};
    for (const Case& c : cases) {
        TestStation station;
        Router router;
        MemorySaveStream stream;
        stream.Bytes() = c.bytes;
        TestServices::Get().loadStream = &stream;
        ASSERT_TRUE(Start(station, router)) << c.what;
        TestServices::Get().loadStream = nullptr;
        ASSERT_EQ(router.sweeps.size(), 9u) << c.what;
        for (size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(router.sweeps[i].mount, block.sweeps[i].mount) << c.what << " " << i;
            EXPECT_EQ(router.sweeps[i].cells, c.restored ? 40 + static_cast<int32_t>(i) : 352) << c.what << " " << i;
        }
        ASSERT_EQ(router.ranges.size(), 1u) << c.what;
        EXPECT_EQ(router.ranges[0].channelId, c.restored ? 49 : 0) << c.what;
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

// The last record of a code and target that a command left, or null.
const _Action* LastRecord(const TestStation::Result& result, int32_t code, int32_t target)
{
    const _Action* found = nullptr;
    for (const _Action& r : result.records)
        if (r.code == code && r.target == target)
            found = &r;
    return found;
}

TEST(UlvanePlugin, TheCrewSwitchTurnsTheSonarCrewOverWhenTheRulesAllow)
{
    struct Case {
        bool on, canSet;
        bool after; // the crew setting after one press
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, true}};
    for (const Case& c : cases) {
        TestServices::Get().Reset();
        TestStation station;
        Router router;
        UlvaneFakeSettings settings;
        settings.on = c.on;
        settings.canSet = c.canSet;
        router.settings = &settings;
        ASSERT_TRUE(Start(station, router));
        // Shown, the switch says what the setting is and whether the player may press it.
        TestStation::Result shown = station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
        const _Action* look = LastRecord(shown, DLLACTION_WIDGETSETTING, kCrewSwitch);
        const _Action* enable = LastRecord(shown, DLLACTION_ENABLE, kCrewSwitch);
        ASSERT_TRUE(look && enable) << c.on << c.canSet;
        EXPECT_EQ(look->value, c.on ? 1 : 0);
        EXPECT_EQ(enable->value, c.canSet ? 1 : 0);

        TestStation::Result pressed = station.Command(DLLCMD_MESSAGE, kCrewSwitch, 1);
        EXPECT_EQ(settings.on, c.after) << c.on << c.canSet;
        look = LastRecord(pressed, DLLACTION_WIDGETSETTING, kCrewSwitch);
        ASSERT_TRUE(look);
        EXPECT_EQ(look->value, c.after ? 1 : 0) << "the switch shows the setting, not the press";
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

} // namespace
