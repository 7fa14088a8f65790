// The ship-control panel's depth scale in the test host: its border and ticks from the surface
// down, the scale following the boat, and an arrow click that holds it for 3 s.
#include <gtest/gtest.h>

#include <cstring>

#include "Velmora/graphics/GxImage3.h"
#include "stations/Drovask/DrovaskFakes.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kTrimPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Drovask.so";

struct TrimRig {
    ObjectRecord object{};
    FakeMotion motion;
    FakeOwnShip own;
    double now = 10;
    TestStation station;
    bool withOwnShip = false;
    FakeArray port, starboard, snorkel;

    ~TrimRig() { station.Command(DLLCMD_EXIT, 0, 0); }
    bool Start()
    {
        TestServices::Get().Reset();
        MakeTestBoat(object, own, motion, &now);
        std::string error;
        if (!station.Load(kTrimPlugin, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        station.onRecord = [this](TestStation&, _Action& r, int32_t) {
            if (r.code == 13734 && withOwnShip)
                r.data = reinterpret_cast<intptr_t>(static_cast<OwnShipInterface*>(&own));
            OwnShipMastInterface* masts[] = {&starboard, &port, &snorkel};
            if (r.code == 15600 && r.value >= 0 && r.value <= 2)
                r.data = reinterpret_cast<intptr_t>(masts[r.value]);
        };
        station.Command(DLLCMD_GETSERVICES, 0, 0);
        station.Command(DLLCMD_STARTEVENT, 0, (550 << 16) | 800);
        station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
        return true;
    }
    GxImage3* Draw()
    {
        GxImage3* screen = TestServices::Get().Screen();
        for (int32_t y = 0; y < screen->height; ++y)
            std::memset(screen->pixels + static_cast<size_t>(y) * screen->pitch, 0, static_cast<size_t>(screen->width) * 2);
        station.Command(DLLCMD_INVALIDATE, 0, 0);
        station.Command(DLLCMD_DRAW, 0, reinterpret_cast<intptr_t>(screen));
        return screen;
    }
    static uint16_t Pixel(GxImage3* s, int32_t x, int32_t y)
    {
        return reinterpret_cast<const uint16_t*>(s->pixels + static_cast<size_t>(y) * s->pitch)[x];
    }
};

constexpr uint16_t kGreen565 = 0x07E0;

TEST(DepthScale, TicksEveryFiftyFeetFromTheSurface)
{
    TrimRig rig;
    ASSERT_TRUE(rig.Start());
    GxImage3* s = rig.Draw();
    // Area (427, 50, 324 x 127): the border, and ticks at x 745-750 on rows 55 + 25 k (0 to 200 ft).
    EXPECT_EQ(TrimRig::Pixel(s, 427 + 100, 50), kGreen565);
    EXPECT_EQ(TrimRig::Pixel(s, 427 + 100, 176), kGreen565);
    for (int32_t row : {55, 80, 105, 130, 155}) {
        EXPECT_EQ(TrimRig::Pixel(s, 745, row), kGreen565) << row;
        EXPECT_EQ(TrimRig::Pixel(s, 749, row), kGreen565) << row;
        EXPECT_NE(TrimRig::Pixel(s, 747, row + 12), kGreen565) << row;
    }
}

TEST(DepthScale, FollowsTheBoatDown)
{
    TrimRig rig;
    rig.withOwnShip = true;
    ASSERT_TRUE(rig.Start());
    rig.own.Depth = 400;
    rig.station.Tick();
    GxImage3* s = rig.Draw();
    // The top of the scale 125 ft above the boat: 275 ft; the first label, 300 ft, 12 rows down.
    EXPECT_EQ(TrimRig::Pixel(s, 747, 50 + 12), kGreen565);
    EXPECT_NE(TrimRig::Pixel(s, 747, 55), kGreen565);
    // Up arrow: the scale moves up 1 % of 2,500 ft (to 250 ft) and stays there while the boat moves on.
    rig.station.Command(DLLCMD_LBUTTONDOWN, 0, (55 << 16) | 430);
    rig.station.Command(DLLCMD_LBUTTONUP, 0, (55 << 16) | 430);
    rig.own.Depth = 500;
    rig.station.Tick();
    s = rig.Draw();
    EXPECT_EQ(TrimRig::Pixel(s, 747, 50 + 25), kGreen565) << "the 300 ft tick below a top of 250 ft";
    // Three seconds after the click the scale follows the boat again: top 375 ft, 400 ft 12 rows down.
    rig.now += 3.5;
    rig.station.Tick();
    rig.Draw();
    s = rig.Draw();
    EXPECT_EQ(TrimRig::Pixel(s, 747, 50 + 12), kGreen565);
    EXPECT_NE(TrimRig::Pixel(s, 747, 50 + 25), kGreen565);
}

} // namespace
