// The DEMON sonar on fake trackers: the scale and cursor, the speed from the turns per knot,
// the rows that scroll in, the harmonic tents, the track buttons and the contact read-outs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "stations/Harrowl/DemonSonar.h"
#include "stations/Harrowl/DemonWindow.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"
#include "stations/testhost/NullOwnShip.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

// The frame's station side, for the objects linked into this test (the station itself is not).
namespace {
// Checks the DEMON model and its window on fake trackers. DemonRig joins five trackers, one view,
// the model and the window; a test sets tracker fields, adds ring rows with Push, runs one display
// pass with Tick and reads the cells back. A tracker must be held before SelectArray is called if
// that call is to select it. Tests that need only the model build it alone and look at its fields
// and the records it appends.
WidgetDefinition g_noWidgets[1] = {};
const StationConstants g_noStation = {g_noWidgets, 0, nullptr, 0, 9030, "Harrowl", "DEMONrev.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noStation; }

namespace {

// The base class gets a raw pointer into the ring vector, so the vector must not be resized after
// construction. The rig keeps each tracker behind a unique_ptr, so growing the store does not move
// it.
struct DemonFakeTracker : SensorTracker {
    std::vector<uint16_t> ring;
    explicit DemonFakeTracker(int32_t rows) : ring(static_cast<size_t>(rows), 0)
    {
        SpeedRing = ring.data();
        SpeedRingSize = static_cast<uint16_t>(rows);
    }
    void Assign(int32_t, double, double, double, int32_t) override {}
    void SetSize(int32_t) override {}
    // One more row of value a.
    void Push(uint16_t a)
    {
        SpeedNewest = static_cast<uint16_t>((SpeedNewest + 1) % SpeedRingSize);
        // When the newest index catches the oldest, the oldest moves on and its row is given up.
        // Equal indices would make the window stop at once, as it ends its walk at the oldest row.
        if (SpeedNewest == SpeedOldest)
            SpeedOldest = static_cast<uint16_t>((SpeedOldest + 1) % SpeedRingSize);
        ring[SpeedNewest] = a;
    }
};

// The view points at the rig's own clock, noise level and tracker list, and the window at its
// model, so a rig must not be copied or moved.
struct DemonRig {
    double now = 1, level = 0;
    std::vector<std::unique_ptr<DemonFakeTracker>> store;
    std::vector<SensorTracker*> trackers;
    TrackerTableReply view{};
    DemonSonar model{150};
    DemonWindow window{nullptr, "demon", 0x001EE832, 0, 0, 330, 320, TestServices::Get().Layer()};
    DemonRig()
    {
        for (int32_t i = 0; i < 5; ++i) {
            store.push_back(std::make_unique<DemonFakeTracker>(268));
            store.back()->TrackerNumber = i;
            store.back()->MountIndex = 2;
            trackers.push_back(store.back().get());
        }
        view.trackers = trackers.data();
        view.trackerCount = 5;
        view.gameTime = &now;
        view.ambientNoise = &level;
        // Mount 2 is the one SelectArray(1) chooses, so the tests reach this view through that
        // call.
        model.views.push_back({&view, 268, 2});
        window.model = &model;
        // A fixed seed gives the same speckle on each run.
        window.random.Seed(1);
    }
    DemonFakeTracker& T(int32_t i) { return *store[static_cast<size_t>(i)]; }
    void Tick()
    {
        // Update ignores a game time it has already handled, so the clock must advance for a pass
        // to do anything.
        now += 1;
        window.dirty = true;
        window.cursorMoved = false;
        window.Update();
    }
    int32_t LitInRow(int32_t row, int32_t from, int32_t to)
    {
        int32_t lit = 0;
        for (int32_t c = from; c < to; ++c)
            lit += window.Cell(c, row) != 0;
        return lit;
    }
};

TEST(DemonDisplay, ScaleTicksAndCursorFrequency)
{
    DemonRig rig;
    std::vector<int32_t> labels;
    for (const DemonWindow::Tick& t : rig.window.ScaleTicks())
        labels.push_back(t.value);
    EXPECT_EQ(labels, (std::vector<int32_t>{0, 5, 10, 15, 20}));
    EXPECT_EQ(rig.window.ScaleTicks().front().x, DemonWindow::kLeft);
    EXPECT_EQ(rig.window.ScaleTicks().back().x, 330 - DemonWindow::kLeft);
    struct Case {
        int32_t scale, x;
        double hz;
    };
    // Pixels 16 and 314 are the ends of a scale 298 pixels wide. Pixel 165 is 149 along, half of
    // it, which is 75 Hz on the 150 Hz scale.
    const Case cases[] = {{0, 16, 0}, {0, 314, 20}, {1, 314, 50}, {2, 314, 150}, {2, 165, 75}};
    for (const Case& c : cases) {
        rig.model.scale = c.scale;
        EXPECT_DOUBLE_EQ(rig.window.FrequencyAt(c.x), c.hz) << c.scale << " at " << c.x;
    }
}

TEST(DemonSonar, SpeedFromTurnsPerKnotWithoutNaN)
{
    struct Case {
        double frequency;
        int32_t turns;
        int32_t speed;
    };
    // 7 Hz at 30 turns is 7 x 15 / 30 = 3.5, shown as 4; 150 Hz at 1 turn would be 2250 and stops
    // at 99. With frequency 0 the second setter sees no change and returns, so the speed shown
    // comes from SetTurnsPerKnot alone.
    const Case cases[] = {{10, 5, 30}, {10, 0, 99}, {0, 0, 0}, {150, 1, 99}, {7, 30, 4}};
    for (const Case& c : cases) {
        DemonSonar m;
        std::vector<_Action> out;
        m.SetTurnsPerKnot(c.turns, out);
        m.SetCursorFrequency(c.frequency, out);
        EXPECT_EQ(m.speedShown, c.speed) << c.frequency << " Hz at " << c.turns;
        EXPECT_TRUE(std::isfinite(m.speed));
    }
}

TEST(DemonSonar, RockerStopsAtZeroAndThirty)
{
    DemonSonar m;
    std::vector<_Action> out;
    m.SetTurnsPerKnot(-1, out);
    EXPECT_EQ(m.turnsPerKnot, 0);
    m.SetTurnsPerKnot(31, out);
    EXPECT_EQ(m.turnsPerKnot, 30);
    // Each call appends a turns record and a speed record, even when the clamp leaves the value as
    // it was.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].target, kDemonTurnsReadOut);
    EXPECT_EQ(out[1].target, kDemonSpeedReadOut);
    // The same frequency again: no records.
    out.clear();
    m.SetCursorFrequency(0, out);
    EXPECT_TRUE(out.empty());
}

TEST(DemonDisplay, NewRowsScrollInAndSpeckleMovesWithoutData)
{
    DemonRig rig;
    DemonFakeTracker& t = rig.T(0);
    // Held comes first because NextTracker passes over trackers that are neither held nor
    // tracking.
    t.Held = 1;
    rig.model.SelectArray(1);
    ASSERT_EQ(rig.model.selected, 0);
    t.TrackLevel = 40; // dense speckle
    for (int i = 0; i < 3; ++i)
        t.Push(10);
    rig.Tick();
    // A distinctive empty row: every cell of the newest row cleared, then moved down by new rows.
    const int32_t w = rig.window.PictureWidth();
    int32_t lit = rig.LitInRow(0, 0, w);
    EXPECT_GT(lit, w / 10) << "speckle is dense at noise 40";
    struct Case {
        int32_t pushed;
        int32_t moved;
    };
    // New rows move the picture by their count; time without rows moves it by three.
    const Case cases[] = {{2, 2}, {0, 3}, {5, 5}};
    for (const Case& c : cases) {
        std::vector<uint8_t> before;
        for (int32_t col = 0; col < w; ++col)
            before.push_back(rig.window.Cell(col, 0));
        for (int32_t i = 0; i < c.pushed; ++i)
            t.Push(10);
        rig.Tick();
        std::vector<uint8_t> after;
        // Rows are moved as they are, so the old top row must turn up lower down with the same
        // speckle, cell for cell.
        for (int32_t col = 0; col < w; ++col)
            after.push_back(rig.window.Cell(col, c.moved));
        EXPECT_EQ(after, before) << c.pushed << " rows";
    }
}

TEST(DemonDisplay, HarmonicTentsOnlyWithSignalAndHarmonics)
{
    struct Case {
        uint8_t harmonics;
        uint16_t strength;
        bool lines;
    };
    // The second and third cases each take away one of the two things DrawRow needs for its tents.
    const Case cases[] = {{3, 60, true}, {0, 60, false}, {3, 0, false}};
    for (const Case& c : cases) {
        DemonRig rig;
        rig.model.scale = 0; // 20 Hz
        DemonFakeTracker& t = rig.T(0);
        t.Held = 1;
        rig.model.SelectArray(1);
        t.TrackLevel = 0;
        t.ClassA = 3;   // blade figure: 3 x 20 / 15 = 4 Hz
        t.ClassB = c.harmonics;
        t.TrackStrength = c.strength;
        t.Push(20);
        rig.Tick(); // the first pass after a clear only places the ring
        // This second row makes the next pass count one new row, which is drawn with its tents.
        t.Push(20);
        rig.Tick();
        const int32_t w = rig.window.PictureWidth();
        // Harmonics at 4, 8 and 12 Hz: columns 4/20, 8/20 and 12/20 of the picture.
        for (int32_t k = 1; k <= 3; ++k) {
            const int32_t column = k * 4 * w / 20;
            // The first harmonic falls at 59.6 of 298 columns, so its tent is centred on 59 or 60
            // after the random step. Columns 58 to 60 are lit in both cases, as the tent reaches 4
            // columns to each side. Without a tent a stray speckle may still light one cell.
            const int32_t lit = rig.LitInRow(0, column - 1, column + 2);
            if (c.lines)
                EXPECT_EQ(lit, 3) << "harmonic " << k;
            else
                EXPECT_LE(lit, 1) << "harmonic " << k;
        }
        // A cursor on the first harmonic reads its frequency.
        rig.model.scale = 0;
        EXPECT_NEAR(rig.window.FrequencyAt(DemonWindow::kLeft + 4 * w / 20), 4.0, 0.1);
    }
}

// The towed array is the one the own ship has in use; mount 8 while it names none.
TEST(DemonSonar, TheTowedArrayIsTheOneInUse)
{
    NullOwnShip own;
    for (const auto& [inUse, mount] : {std::pair{10, 10}, std::pair{8, 8}, std::pair{-1, 8}}) {
        // A new model for each case, since SelectArray ignores the array that is already chosen.
        DemonSonar model(150);
        model.own = &own;
        own.TowedArrayMount = inUse;
        model.SelectArray(0);
        EXPECT_EQ(model.mount, mount) << inUse << " in use";
    }
}

TEST(DemonSonar, TrackButtonsPickActiveTrackersOnTheMount)
{
    DemonRig rig;
    // Nothing is held yet, so this selects no tracker; it only sets the mount the buttons are
    // checked against.
    rig.model.SelectArray(1);
    rig.T(0).Held = 1;
    rig.T(2).Held = 1;
    rig.T(3).Held = 1;
    rig.T(3).MountIndex = 8;
    struct Case {
        int32_t button, selected;
    };
    // Tracker 1 is not held, tracker 3 sits on mount 8, and button 7 is beyond the five trackers.
    const Case cases[] = {{0, 0}, {1, -1}, {2, 2}, {3, -1}, {7, -1}};
    for (const Case& c : cases) {
        rig.model.SelectTrackButton(c.button);
        EXPECT_EQ(rig.model.selected, c.selected) << c.button;
    }
    // An inactive tracker leaves the display empty.
    rig.model.SelectTrackButton(1);
    rig.T(1).Push(5);
    rig.Tick();
    // With nothing selected Update clears the picture, so the pushed row leaves no trace.
    EXPECT_EQ(rig.LitInRow(0, 0, rig.window.PictureWidth()), 0);
}

TEST(DemonSonar, ContactReadoutsAreBoundedDesignations)
{
    DemonRig rig;
    rig.model.SelectArray(1);
    rig.T(0).Held = 1;
    rig.T(0).TrackSlot = 'S';
    rig.T(0).TrackNumber = 200; // three digits
    rig.T(1).Held = 1;
    rig.T(1).TrackSlot = 'B';
    rig.T(1).TrackNumber = 7;
    std::vector<_Action> out;
    rig.model.ContactReadouts(out);
    // Four records although the view has five trackers: one for each read-out, empty ones
    // included.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(rig.model.contactTexts[0], "S200");
    EXPECT_EQ(rig.model.contactTexts[1], "B07");
    EXPECT_EQ(rig.model.contactTexts[2], "---");
    // The fourth read-out is 12136 + 3.
    EXPECT_EQ(out[3].target, 12139);
}

} // namespace
