// The broadband waterfall on a fake sweep ring: rows entering at the top, the floor, the display
// centre, tracker grabbing and dropping, and the spans per row.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "stations/testhost/NoStationHandlers.h"
#include "stations/Ulvane/BroadbandSonar.h"
#include "stations/Ulvane/UlvaneFakes.h"
#include "stations/Ulvane/WaterfallWindow.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/PictureHash.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

// The frame's station side, for the objects linked into this test (the station itself is not).
namespace {
WidgetDefinition g_noWidgets[1] = {};
const StationConstants g_noStation = {g_noWidgets, 0, nullptr, 0, 9040, "ulvane", "ulvane.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noStation; }

namespace {

constexpr int32_t kW = 352, kH = 157;

struct WaterfallRig {
    UlvaneFakeOwnShip own;
    UlvaneFakeSweep sweep;
    BroadbandSonar model;
    WaterfallWindow window{nullptr, "waterfall", 0, 0, 381, 189, TestServices::Get().Layer()};
    explicit WaterfallRig(int32_t cells = kW) : sweep(kH + 1, cells)
    {
        own.StationWord152 = 1; // sphere, mount 2
        own.StationWord156 = 2;
        own.StationWord160 = 180;
        model.own = &own;
        model.AddSweep(&sweep.reply, 30.0, 2);
        window.SetModel(&model);
    }
    void Draw() { window.DrawWindow(TestServices::Get().Screen()); }
    GxPoint At(int32_t column, int32_t y) { return GxPoint{column, y}; }
};

TEST(Waterfall, GeometryOfTheElement)
{
    WaterfallRig rig;
    EXPECT_EQ(rig.window.TraceWidth(), kW);
    EXPECT_EQ(rig.window.TraceHeight(), kH);
    // North in the middle with centre 180; a column maps back to its bearing.
    EXPECT_EQ(rig.window.ColumnOf(0), WaterfallWindow::kLeft + kW / 2);
    EXPECT_EQ(rig.window.BearingOf(rig.window.ColumnOf(90)), 90);
}

TEST(Waterfall, NewRowsEnterAtTheTopAndMoveThePictureDown)
{
    WaterfallRig rig;
    rig.sweep.Push(1, 0, 0, {});
    rig.sweep.Push(2, 10, 0, {{40, 60}});
    rig.Draw();
    const int32_t column = (kW / 2 + 40) % kW;
    EXPECT_EQ(rig.window.TraceCell(column, 0), 60);
    struct Case {
        int32_t newRows;
        int32_t rowOfCell;
    };
    // Each pass moves the old picture down by the number of rows that came in.
    const Case cases[] = {{1, 1}, {3, 4}, {0, 4}, {5, 9}};
    double t = 2;
    for (const Case& c : cases) {
        for (int32_t i = 0; i < c.newRows; ++i)
            rig.sweep.Push(++t, 10, 0, {});
        rig.Draw();
        for (int32_t row = 0; row < 12; ++row)
            EXPECT_EQ(rig.window.TraceCell(column, row), row == c.rowOfCell ? 60 : 0) << "after " << c.newRows << " row " << row;
    }
}

TEST(Waterfall, ACellAtTheFloorIsNotDrawn)
{
    WaterfallRig rig;
    rig.sweep.Push(1, 0, 0, {});
    rig.sweep.Push(2, 30, 0, {{10, 30}, {11, 31}, {12, 101}});
    rig.Draw();
    EXPECT_EQ(rig.window.TraceCell((kW / 2 + 10) % kW, 0), 0) << "at the floor";
    EXPECT_EQ(rig.window.TraceCell((kW / 2 + 11) % kW, 0), 31);
    EXPECT_EQ(rig.window.TraceCell((kW / 2 + 12) % kW, 0), 0) << "above 100 draws black";
}

TEST(Waterfall, TheBaffleMarkerLightsItsColumn)
{
    WaterfallRig rig;
    rig.sweep.Push(1, 0, 0, {});
    rig.sweep.Push(2, 10, 180, {});
    rig.Draw();
    EXPECT_EQ(rig.window.TraceCell(rig.window.ColumnOf(180) - WaterfallWindow::kLeft, 0), 100);
}

TEST(Waterfall, AnyCentreTheOwnShipHoldsTurnsTheRowWithinItsWidth)
{
    // The column where bearing 0 of the row lands, for centres a save may hold.
    struct Case {
        int32_t centre;
        int32_t offset;
    } cases[] = {{-180, kW / 2}, {0, 0}, {180, kW / 2}, {100000, static_cast<int32_t>(100000LL * kW / 360 % kW)}, {-1, 0}};
    for (const Case& c : cases) {
        // A cell a column, and twice as many cells as columns (cell 6 covers 3 degrees).
        for (int32_t cells : {kW, 720}) {
            WaterfallRig rig(cells);
            rig.own.StationWord160 = c.centre;
            rig.sweep.Push(1, 0, 0, {});
            rig.sweep.Push(2, 5, 0, {{cells == kW ? 3 : 6, 50}});
            rig.Draw();
            const int32_t column = (c.offset + (cells == kW ? 3 : 6 * kW / 720)) % kW;
            EXPECT_EQ(rig.window.TraceCell(column, 0), 50) << c.centre << " " << cells;
        }
    }
}

TEST(Waterfall, CentreSouthShiftsEveryCellByHalfTheWidth)
{
    WaterfallRig rig;
    rig.sweep.Push(1, 0, 0, {});
    rig.sweep.Push(2, 5, 0, {{3, 50}, {300, 70}});
    rig.Draw();
    EXPECT_EQ(rig.window.TraceCell((kW / 2 + 3) % kW, 0), 50);
    EXPECT_EQ(rig.window.TraceCell((kW / 2 + 300) % kW, 0), 70);
    rig.model.SetCentre(0);
    rig.Draw();
    EXPECT_EQ(rig.window.TraceCell(3, 0), 50) << "the kept history turns with the centre";
    EXPECT_EQ(rig.window.TraceCell(300, 0), 70);
    EXPECT_EQ(rig.window.ColumnOf(0), WaterfallWindow::kLeft);
}

TEST(Waterfall, TrackersAreGrabbedInTheLetterBandWithoutWrapAtNorth)
{
    struct Case {
        double tracker;
        int32_t pressAt;
        bool grabbed;
    };
    const Case cases[] = {{358, 2, false}, {5, 2, true}, {2, 6, true}, {2, 7, false}, {90, 87, true}};
    for (const Case& c : cases) {
        WaterfallRig rig;
        rig.sweep.AddTracker(0, 2, c.tracker, true);
        rig.sweep.Push(1, 0, 0, {});
        // The column whose bearing is the press bearing.
        int32_t column = WaterfallWindow::kLeft + 1;
        while (rig.window.BearingOf(column) != c.pressAt && column < WaterfallWindow::kLeft + kW)
            ++column;
        rig.window.WMLButtonDown(GxPoint{column, 10}, nullptr, nullptr);
        EXPECT_EQ(rig.window.grabbed == 0, c.grabbed) << c.tracker << " pressed at " << c.pressAt;
        EXPECT_EQ(rig.model.CursorBearing(), c.pressAt);
    }
}

TEST(Waterfall, LeavingWhileDraggingDropsTheTracker)
{
    WaterfallRig rig;
    UlvaneFakeTracker& t = rig.sweep.AddTracker(0, 2, 90, true);
    rig.window.WMLButtonDown(GxPoint{rig.window.ColumnOf(90), 10}, nullptr, nullptr);
    ASSERT_EQ(rig.window.grabbed, 0);
    rig.window.WMMouseLeave(nullptr, nullptr, nullptr);
    EXPECT_EQ(t.Held, 0);
    EXPECT_EQ(rig.window.grabbed, -1);
    EXPECT_FALSE(rig.window.pressed);
    // Leaving without a drag keeps it.
    t.Held = 1;
    rig.window.WMMouseLeave(nullptr, nullptr, nullptr);
    EXPECT_EQ(t.Held, 1);
}

TEST(Waterfall, TimeScalesSetTheSpan)
{
    WaterfallRig rig;
    const double spans[] = {30.0, 1800.0, 7200.0};
    for (int32_t k = 0; k < 3; ++k) {
        rig.window.SetTimeScale(k);
        EXPECT_DOUBLE_EQ(rig.window.span, spans[k]);
    }
    rig.window.SetTimeScale(7);
    EXPECT_DOUBLE_EQ(rig.window.span, 7200.0) << "another value keeps the span";
    EXPECT_DOUBLE_EQ(spans[0] / rig.window.TraceHeight(), 30.0 / 157);
    EXPECT_DOUBLE_EQ(spans[2] / rig.window.TraceHeight(), 7200.0 / 157);
}

TEST(Waterfall, PaletteRampsToJustBelowTheColour)
{
    WaterfallRig rig;
    rig.window.SetColor(0x00007DFF);
    EXPECT_EQ(rig.window.palette[0], 0u);
    EXPECT_EQ(rig.window.palette[100], (255u * 100 / 101) | ((125u * 100 / 101) << 8));
    EXPECT_EQ(rig.window.palette[1], (255u / 101) | ((125u / 101) << 8));
    EXPECT_EQ(rig.window.palette[101], 0u);
}

TEST(Waterfall, AVariedRunDrawsThePictureItAlwaysDrew)
{
    // Pass after pass with a few, none or more rows than the trace holds, the ring wrapping, the
    // centre and colour changing, a tracker and the cursor: every pixel of every pass is pinned,
    // so a faster drawing can only be the same picture.
    struct Case {
        int32_t cells;
        uint64_t expected;
    };
    const Case cases[] = {{kW, 2895181898849244658ull}, {720, 5342930668520922464ull}, {200, 15555288747744811898ull}};
    for (const Case& c : cases) {
        WaterfallRig rig(c.cells);
        UlvaneFakeSweep* used = &rig.sweep;
        used->AddTracker(0, 2, 75, true);
        RepeatableSequence sequence{12345};
        auto next = [&sequence](uint32_t n) { return sequence.Next(n); };
        uint64_t hash = HashPictureRows(nullptr, 0, 0);
        double t = 0;
        for (int32_t pass = 0; pass < 60; ++pass) {
            const uint32_t kind = next(10);
            const int32_t rows = kind == 0 ? 0 : kind == 1 ? 170 : static_cast<int32_t>(next(4)) + 1;
            for (int32_t r = 0; r < rows; ++r) {
                std::map<int32_t, uint8_t> cells;
                for (uint32_t k = next(40); k > 0; --k)
                    cells[static_cast<int32_t>(next(static_cast<uint32_t>(used->rows[0].bins.size())))] = static_cast<uint8_t>(next(130));
                // Drawn in this order, not as arguments: compilers order those differently.
                const auto marker = static_cast<int16_t>(next(360));
                const auto floor = static_cast<uint8_t>(next(40));
                used->Push(++t, floor, marker, cells);
            }
            if (pass == 20 || pass == 41)
                rig.model.SetCentre(rig.model.Centre() == 180 ? 0 : 180);
            if (pass == 30)
                rig.window.SetColor(0x0000FF40);
            rig.model.SetCursor(static_cast<int32_t>(next(360)), false);
            rig.Draw();
            hash = HashPictureRows(TestServices::Get().Screen(), rig.window.width, rig.window.height, hash);
        }
        EXPECT_EQ(hash, c.expected) << c.cells << " cells";
    }
}

} // namespace
