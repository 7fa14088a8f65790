// Radar.so in the test host: the orders-menu entry raises the mast through the scope's timer,
// a range change releases the old sweep first, and the entry goes at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kRadarPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Radar.so";

struct RadarProbeMast : OwnShipMastInterface {
    int32_t state = 0;
    std::vector<int32_t> orders;
    int32_t GetState(double, double* m) override
    {
        if (m)
            *m = 0;
        return state;
    }
    void Order(double, int32_t motion, int32_t) override { orders.push_back(motion); }
    double GetExtension(double) override { return 0; }
    double GetHeight(double) override { return 5; }
    int32_t GetLength() override { return 10; }
};

TEST(RadarStation, TheOrdersMenuEntryTogglesTheMast)
{
    TestServices::Get().Reset();
    RadarProbeMast mast;
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(kRadarPlugin, &error)) << error;
    station.onRecord = [&](TestStation&, _Action& r, int32_t) {
        if (r.code == 15600)
            r.data = reinterpret_cast<intptr_t>(static_cast<OwnShipMastInterface*>(&mast));
    };
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    station.Command(DLLCMD_STARTEVENT, 0, (550 << 16) | 800);
    auto& orders = TestServices::Get().orders;
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].code, 8104);
    EXPECT_EQ(orders[0].key, 8104);
    ASSERT_TRUE(orders[0].label && orders[0].execute);
    EXPECT_NE(orders[0].label(8104, 8104, 0, 0), nullptr);
    orders[0].execute(8104, 8104, 0, 0);
    // The scope's timer carries it out: a raise of the mast on mount 5.
    std::vector<_Action> sent;
    for (const auto& tick : station.Tick())
        sent.insert(sent.end(), tick.records.begin(), tick.records.end());
    EXPECT_EQ(mast.orders, std::vector<int32_t>{2});
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const _Action& a) { return a.code == 13500 && a.value == 5; }));
    // Unavailable: no label, and the toggle only brings the crew's report.
    mast.state = 2;
    EXPECT_EQ(orders[0].label(8104, 8104, 0, 0), nullptr);
    orders[0].execute(8104, 8104, 0, 0);
    station.Tick();
    EXPECT_EQ(mast.orders.size(), 1u);
    station.Command(DLLCMD_EXIT, 0, 0);
    EXPECT_TRUE(orders.empty());
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 0u);
}

TEST(RadarStation, ARangeChangeReleasesTheOldSweepFirst)
{
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(kRadarPlugin, &error)) << error;
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    station.Command(DLLCMD_STARTEVENT, 0, (550 << 16) | 800);
    // The request record lives until the finish: copied while the host acts on it.
    RadarSweepRecord request{};
    station.onRecord = [&](TestStation&, _Action& a, int32_t) {
        if (a.code == 13502 && a.data)
            request = *reinterpret_cast<const RadarSweepRecord*>(a.data);
    };
    const auto r = station.Command(DLLCMD_MESSAGE, 13517, 2);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].code, 13504);
    EXPECT_EQ(r.records[1].code, 13502);
    EXPECT_EQ(request.mount, 5);
    EXPECT_EQ(request.maxRange, 30000);
    EXPECT_EQ(request.beams, 145);
    station.Command(DLLCMD_EXIT, 0, 0);
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 0u);
}

} // namespace
