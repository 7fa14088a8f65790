// Radio.so in the test host: the orders-menu entries of the ESM and radio masts, carried out on
// the display's next fast tick once game time moves, and gone at exit; the mark button with no
// contact at the cursor answers nothing.
#include <gtest/gtest.h>

#include <vector>

#include "stations/GameObjects.h"
#include "stations/testhost/NullOwnShip.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kRadioPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Radio.so";

struct RadioProbeMast : OwnShipMastInterface {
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
    double GetHeight(double) override { return 0; }
    int32_t GetLength() override { return 0; }
};

using RadioProbeOwnShip = NullOwnShip;

TEST(RadioStation, TheOrdersMenuEntriesWaitForGameTime)
{
    TestServices::Get().Reset();
    RadioProbeMast esm, radio, wire;
    RadioProbeOwnShip own;
    double now = 5;
    own.GameTimeRef = &now;
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(kRadioPlugin, &error)) << error;
    int32_t masts = 0;
    station.onRecord = [&](TestStation&, _Action& r, int32_t) {
        OwnShipMastInterface* list[3] = {&esm, &radio, &wire};
        if (r.code == 15600 && masts < 3)
            r.data = reinterpret_cast<intptr_t>(list[masts++]);
        else if (r.code == 13734)
            r.data = reinterpret_cast<intptr_t>(static_cast<OwnShipInterface*>(&own));
    };
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    station.Command(DLLCMD_STARTEVENT, 0, (550 << 16) | 800);
    auto& orders = TestServices::Get().orders;
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].code, 8101);
    EXPECT_EQ(orders[1].code, 8102);
    EXPECT_NE(orders[0].label(8101, 8101, 0, 0), nullptr);
    EXPECT_EQ(orders[0].label(8103, 8103, 0, 0), nullptr);
    station.Tick(); // the first tick takes the time
    orders[0].execute(8101, 8101, 0, 0);
    orders[1].execute(8102, 8102, 0, 0);
    station.Tick(); // paused: nothing yet
    EXPECT_TRUE(esm.orders.empty());
    now = 6;
    station.Tick();
    EXPECT_EQ(esm.orders, std::vector<int32_t>{2});
    EXPECT_EQ(radio.orders, std::vector<int32_t>{2});
    EXPECT_TRUE(station.Command(DLLCMD_MESSAGE, 13601, 0).records.empty());
    station.Command(DLLCMD_EXIT, 0, 0);
    EXPECT_TRUE(orders.empty());
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 0u);
}

} // namespace
