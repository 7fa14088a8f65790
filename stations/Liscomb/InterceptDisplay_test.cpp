// The intercept display on a fake ring: fading, the brighter of two on one bearing, the cursor
// and the crew's timing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "stations/Liscomb/InterceptCrew.h"
#include "stations/Liscomb/InterceptDisplayWindow.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

// The frame's station side, for the objects linked into this test.
namespace {
WidgetDefinition g_noInterceptWidgets[1] = {};
const StationConstants g_noInterceptStation = {g_noInterceptWidgets, 0, nullptr, 0, 9020, "Liscomb", "Active_Int.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noInterceptStation; }

namespace {

// Hears platform 42 within 3 degrees of bearing 120.
struct InterceptLookup : SensorContactList {
    SensorContact heard;
    InterceptLookup()
    {
        // Any number but 0 would do, since the crew's Tick returns 0 for no platform.
        heard.ContactId = 42;
        heard.Bearing = 120;
    }
    SensorContact* FindById(int32_t) override { return nullptr; }
    SensorContact* FindBest(double b, double, int32_t, int32_t, int32_t tolerance, int32_t) override
    {
        // A plain difference without wrapping at 360, which is enough for a contact at 120;
        // exactly 3 degrees off still counts.
        return std::fabs(b - heard.Bearing) <= tolerance ? &heard : nullptr;
    }
    uint8_t GetTrackBytes(double, double, int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return 0; }
    int32_t GetContactId(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t GetFrequency(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
};

// A ring of 120 rows with a display looking at it. The reply holds the addresses of the rig's own
// members, so a test that changes now or pushes a row changes what the display reads, and a copied
// rig would still point into the first one.
struct InterceptRig {
    std::vector<BearingRow> rows;
    int32_t newest = 0, oldest = 0, size = 120;
    double now = 0;
    InterceptLookup lookup;
    PassiveDisplayReply reply{};
    InterceptDisplayWindow display{nullptr, 0, 0, 292, 292, TestServices::Get().Layer()};
    InterceptRig()
    {
        rows.resize(static_cast<size_t>(size));
        for (BearingRow& r : rows)
            r.bins.assign(360, 0);
        reply = PassiveDisplayReply{rows.data(), &newest, &oldest, &size, nullptr, 0, &now, &lookup, 5};
        display.view = &reply;
    }
    void Push(double t, int32_t bearing, uint8_t level)
    {
        // The first push lands in row 1. The oldest index stays at 0, and as the walk starts after
        // the oldest row, row 0 is not read; up to 119 pushes fit before the newest index comes
        // round to it.
        newest = (newest + 1) % size;
        BearingRow& r = rows[static_cast<size_t>(newest)];
        // The slot may hold an earlier signal once the ring has wrapped, so it is emptied and each
        // row carries one bearing.
        std::fill(r.bins.begin(), r.bins.end(), 0);
        r.bins[static_cast<size_t>(bearing)] = level;
        r.time = t;
    }
};

TEST(InterceptDisplay, IntercepsFadeWithinTenSeconds)
{
    struct Case {
        double age;
        int32_t drawn;
    };
    // A level of 80 loses a tenth of itself each second: 80 * 0.5 = 40 after 5 s, 80 * 0.05 = 4
    // after 9.5 s, and nothing from 10 s on.
    const Case cases[] = {{0, 80}, {5, 40}, {9.5, 4}, {10, 0}, {12, 0}};
    for (const Case& c : cases) {
        InterceptRig rig;
        rig.Push(100, 45, 80);
        rig.now = 100 + c.age;
        InterceptPass pass;
        ComputeInterceptPass(rig.reply, rig.now, pass);
        EXPECT_EQ(pass.drawn[45], c.drawn) << c.age << " s old";
    }
}

TEST(InterceptDisplay, OfTwoOnOneBearingTheBrighterStays)
{
    InterceptRig rig;
    // The older signal has faded for one second, 90 * 0.9 = 81, and still beats the fresh 30 on
    // its bearing and the fresh 50 on bearing 10. The time reported is that of its row, 100, not
    // the time of the pass.
    rig.Push(100, 200, 90);
    rig.Push(101, 200, 30);
    rig.Push(101, 10, 50);
    rig.now = 101;
    InterceptPass pass;
    ComputeInterceptPass(rig.reply, rig.now, pass);
    EXPECT_EQ(pass.drawn[200], 81);
    EXPECT_EQ(pass.strongestBearing, 200);
    EXPECT_EQ(pass.strongestIndex, 81);
    EXPECT_DOUBLE_EQ(pass.strongestTime, 100);
}

// The cursor marker is filled: every row between its apex and its base runs from edge to edge.
TEST(InterceptDisplay, TheCursorTriangleIsFilledRowByRow)
{
    const std::vector<RowSpan> down = TriangleRows({10, 0}, {0, 10}, {20, 10});
    ASSERT_EQ(down.size(), 9u) << "rows 1 to 9: the apex and the base are the outline's";
    EXPECT_EQ(down.front(), (RowSpan{1, 9, 11}));
    EXPECT_EQ(down[4], (RowSpan{5, 5, 15}));
    EXPECT_EQ(down.back(), (RowSpan{9, 1, 19}));
    // A marker turned sideways (cursor at 90 degrees): rows across its narrow height.
    const std::vector<RowSpan> side = TriangleRows({85, 100}, {100, 92}, {100, 108});
    ASSERT_EQ(side.size(), 15u);
    EXPECT_EQ(side[7], (RowSpan{100, 85, 100}));
    for (const RowSpan& r : side)
        EXPECT_LE(r.left, r.right);
    EXPECT_TRUE(TriangleRows({0, 5}, {10, 5}, {20, 5}).empty()) << "a flat triangle has no inside rows";
}

TEST(InterceptDisplay, ClicksOutsideTheOuterRadiusAreIgnored)
{
    InterceptRig rig;
    // Something other than the starting 0, so that a click wrongly taken would show.
    rig.display.cursor = 7;
    rig.display.WMLButtonDown(GxPoint{1, 1}, nullptr, nullptr);
    EXPECT_EQ(rig.display.cursor, 7);
    EXPECT_FALSE(rig.display.pressed);
    struct Case {
        int32_t x, y, bearing;
    };
    // The centre is (146,146), and each point lies 124 or 126 pixels straight above, right, below
    // or left of it.
    const Case cases[] = {{146, 20, 0}, {270, 146, 90}, {146, 270, 180}, {20, 146, 270}};
    for (const Case& c : cases) {
        rig.display.WMLButtonDown(GxPoint{c.x, c.y}, nullptr, nullptr);
        EXPECT_EQ(rig.display.cursor, c.bearing) << c.x << "," << c.y;
    }
}

// One crew goes through the steps in order, so each step builds on the state the last one left.
// Both waits end only once the time is passed: 3.5 is exactly a second after the turn at 2.5 and
// marks nothing, 3.6 does.
TEST(InterceptCrew, MarksOneSecondAfterTurningAndScansTwoSecondsLater)
{
    InterceptRig rig;
    InterceptCrew crew;
    rig.Push(2.5, 120, 60);
    struct Step {
        double now;
        int32_t marked;
        int32_t cursor;
        bool pending;
    };
    const Step steps[] = {
        {2.0, 0, 0, false},   // not past the first scan time
        {2.5, 0, 120, true},  // scan: the cursor turns to the intercept
        {3.5, 0, 120, true},  // not yet a second later
        {3.6, 42, 120, false}, // marked; the next scan 2 s later
        {5.5, 0, 120, false},
        {5.7, 0, 120, false}, // scanned: nothing new
    };
    for (const Step& s : steps) {
        EXPECT_EQ(crew.Tick(s.now, rig.display), s.marked) << s.now;
        EXPECT_EQ(rig.display.cursor, s.cursor) << s.now;
        EXPECT_EQ(crew.pendingMark, s.pending) << s.now;
    }
    // The scan at 5.7 found nothing new and still set the next one 2 s on.
    EXPECT_DOUBLE_EQ(crew.nextScan, 7.7);
}

} // namespace
