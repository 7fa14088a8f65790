// The active display on fake channels: rows by range with the units converted, the threshold,
// the four channels interleaved, the echo and transmit sounds, the tracker read-outs' search
// window, the high-frequency view and cursor, and the bearing scale with the reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "stations/Pinnark/ActiveDisplayWindow.h"
#include "stations/Pinnark/ActiveSonar.h"
#include "stations/Pinnark/PinnarkFakes.h"
#include "stations/testhost/PictureHash.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

namespace {

// What the window asked of the sound host. The end callbacks are kept so that a test can finish a
// sound by hand, at the moment it chooses.
struct SoundLog {
    std::vector<std::string> played;
    std::vector<SoundEndCallback> ends;
    std::vector<int32_t> volumes;
};
SoundLog g_sounds;

// Returns the number of sounds played so far as the handle, so the first is 1 and none is 0.
intptr_t FakePlay(const char* name, int32_t, int32_t, int32_t, SoundEndCallback end, intptr_t, int32_t)
{
    g_sounds.played.push_back(name);
    g_sounds.ends.push_back(end);
    return static_cast<intptr_t>(g_sounds.played.size());
}
void FakeVolume(intptr_t, int32_t volume) { g_sounds.volumes.push_back(volume); }

// The window takes plain function pointers, which carry no state, so the fakes reach the current
// rig through globals. This one points into the rig built last.
PinnarkFakeView* g_view = nullptr;
ViewRenderer* FakeViewRenderer() { return g_view; }
std::vector<_Action> g_displayApplied;
void DisplayApplied(const _Action& a) { g_displayApplied.push_back(a); }

// A window wired to a model, four display channels and one high-frequency channel, all fakes. A
// test sets the model, pushes pings and calls Draw, then reads the history back. The window is
// declared after the model and the fakes it points to, so it is destroyed before them.
struct DisplayRig {
    PinnarkFakeOwnShip own;
    PinnarkFakeChannel display[4];
    PinnarkFakeChannel high{1, 361, 5};
    PinnarkFakeSettings settings;
    PinnarkFakeView view;
    ActiveSonarModel model;
    // The plot is 361 pixels wide (381 - 10 - 10) and 380 high (415 - 25 - 10), which gives each
    // of the four interleaved channels 95 lines.
    ActiveDisplayWindow window{nullptr, "Active", 0, 0, 381, 415, TestServices::Get().Layer()};
    explicit DisplayRig(int32_t cells = 361) : display{{95, cells, 1}, {95, cells, 2}, {95, cells, 3}, {95, cells, 4}}
    {
        // The globals outlive a rig, and many tests build a fresh rig per case, so the logs must
        // start empty here.
        g_sounds = SoundLog{};
        g_displayApplied.clear();
        g_view = &view;
        // Reference 0 puts bearing 0 at the left edge of the plot; tests that need 180 set it
        // after construction.
        own.StationWord160 = 0;
        model.own = &own;
        model.config = &settings;
        model.display = &window;
        model.host.applyNow = &DisplayApplied;
        for (int32_t k = 0; k < 4; ++k)
            model.channels[k] = &display[k].reply;
        model.highChannel = &high.reply;
        window.SetModel(&model);
        window.sounds = ActiveSoundHost{&FakePlay, &FakeVolume};
        window.viewRenderer = &FakeViewRenderer;
        window.loadMemObjects();
        // PaintRow and the history need the images, which the first draw makes, so this comes
        // after the wiring and loadMemObjects.
        Draw(); // the images
    }
    ~DisplayRig() { window.unloadMemObjects(); }
    void Draw() { window.DrawWindow(TestServices::Get().Screen()); }
    // The same ping into all four channels.
    void Ping(double t, int32_t metres, uint8_t threshold, const std::vector<std::pair<int32_t, uint8_t>>& cells, int32_t echo = 0)
    {
        // The echo range defaults to 0 in Ping, which makes a ping that lights cells but sounds no
        // echo.
        for (PinnarkFakeChannel& c : display)
            c.Push(t, metres, threshold, cells, echo);
    }
    // The 16-bit colour the history holds for a level. Lit(0) is what an erased cell shows, so
    // tests compare with it for "nothing here".
    uint16_t Lit(int32_t level) const { return window.PackedColour(level); }
    // Window x of a plot column. It equals the cell's own place only with 361 cells and reference
    // 0; otherwise the caller must work out the column first.
    int32_t Column(int32_t cell) const { return ActiveDisplayWindow::kLeft + cell; }
};

TEST(ActiveDisplay, AnEchoRowStandsAtItsRangeInYards)
{
    struct {
        int32_t scale, metres;
    } cases[] = {{5000, 4572}, {10000, 4572}, {80000, 36576}, {20000, 1000}};
    // The tolerance is four lines of the plot, because a channel owns one line in four, plus a
    // yard for rounding. On the 5000-yard scale that is 4 * 5000 / 380 + 1, about 54 yards.
    for (const auto& c : cases) {
        DisplayRig rig;
        rig.model.displayRange = c.scale;
        const int32_t y = rig.window.RowY(c.metres, 0);
        const double yards = c.metres * 1.0936;
        // The cursor put on the row reads the echo's range in yards, to a row's spacing.
        EXPECT_NEAR(rig.window.RangeAtY(y), yards, 4.0 * c.scale / rig.window.PlotHeight() + 1) << c.scale;
    }
}

TEST(ActiveDisplay, ARowBeyondTheDisplayRangeIsNotDrawn)
{
    DisplayRig rig;
    rig.model.displayRange = 5000;
    rig.Draw();
    rig.Draw();
    rig.Ping(1.0, 9000, 0, {{30, 90}}); // 9842 yd on a 5000-yd scale
    rig.Draw();
    // The whole column is searched, not just the expected line, so a row clamped to the edge of
    // the plot would fail as well.
    for (int32_t y = 0; y < rig.window.height; ++y)
        EXPECT_NE(rig.window.HistoryPixel(rig.Column(30), y), rig.Lit(90)) << y;
}

TEST(ActiveDisplay, ARangeFarOutsideThePictureEitherWayIsNotDrawn)
{
    // Outside numbers from the host: a negative or huge echo range lands on no row.
    for (const int32_t metres : {INT32_MIN, -50000, INT32_MAX}) {
        DisplayRig rig;
        rig.model.displayRange = 5000;
        rig.Ping(1.0, metres, 0, {{30, 90}});
        rig.Draw();
        for (int32_t y = 0; y < rig.window.height; ++y)
            ASSERT_NE(rig.window.HistoryPixel(rig.Column(30), y), rig.Lit(90)) << metres << " at " << y;
    }
}

TEST(ActiveDisplay, ACellAtTheThresholdLeavesTheErasedRow)
{
    DisplayRig rig;
    rig.model.displayRange = 10000;
    rig.Ping(1.0, 4572, 0, {{10, 60}, {11, 60}, {12, 60}});
    rig.Draw();
    const int32_t y = rig.window.RowY(4572, 0);
    // The first ping must really have lit the cell. Otherwise the Lit(0) checks below would pass
    // on a row that was never painted, without showing that the second ping erases it.
    ASSERT_EQ(rig.window.HistoryPixel(rig.Column(11), y), rig.Lit(60));
    // The next ping at the same range: one cell below, one at and one above the threshold.
    rig.Ping(2.0, 4572, 40, {{10, 39}, {11, 40}, {12, 41}});
    rig.Draw();
    EXPECT_EQ(rig.window.HistoryPixel(rig.Column(10), y), rig.Lit(0));
    EXPECT_EQ(rig.window.HistoryPixel(rig.Column(11), y), rig.Lit(0));
    EXPECT_EQ(rig.window.HistoryPixel(rig.Column(12), y), rig.Lit(41));
}

TEST(ActiveDisplay, CellsStandAtTheirBearingsRoundTheReference)
{
    // With reference 180 the row is cut after cell 180: cells 0 to 180 move right by 180 columns,
    // and later ones move left by 181. So cell 180 lands in column 360, cell 181 in column 0 and
    // cell 360 in column 179.
    struct {
        int32_t reference, cell, column;
    } cases[] = {{0, 0, 0}, {0, 360, 360}, {180, 0, 180}, {180, 180, 360}, {180, 181, 0}, {180, 360, 179}};
    for (const auto& c : cases) {
        DisplayRig rig;
        rig.own.StationWord160 = c.reference;
        rig.model.displayRange = 10000;
        rig.Ping(1.0, 4572, 10, {{c.cell, 70}});
        rig.Draw();
        const int32_t y = rig.window.RowY(4572, 0);
        EXPECT_EQ(rig.window.HistoryPixel(rig.Column(c.column), y), rig.Lit(70)) << c.reference << " " << c.cell;
        // The neighbouring column must stay erased, which catches a cell painted two pixels wide.
        // The modulo takes column 360 round to column 0.
        EXPECT_EQ(rig.window.HistoryPixel(rig.Column((c.column + 1) % 361), y), rig.Lit(0)) << c.reference << " " << c.cell;
    }
}

TEST(ActiveDisplay, TheFourChannelsInterleaveLineByLine)
{
    DisplayRig rig;
    rig.model.displayRange = 10000;
    rig.Ping(1.0, 4572, 0, {{100, 80}});
    rig.Draw();
    const int32_t y = rig.window.RowY(4572, 0);
    // All four channels hold the same range, so their rows stack upwards from channel 0: channel k
    // is at y - k. The lines just outside the group of four, y - 4 and y + 1, stay erased.
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(rig.window.HistoryPixel(rig.Column(100), y - k), rig.Lit(80)) << k;
    EXPECT_EQ(rig.window.HistoryPixel(rig.Column(100), y - 4), rig.Lit(0));
    EXPECT_EQ(rig.window.HistoryPixel(rig.Column(100), y + 1), rig.Lit(0));
}

TEST(ActiveDisplay, AtMostThreeEchoSoundsPlayAtOnce)
{
    DisplayRig rig;
    rig.model.displayRange = 10000;
    // Each channel gets a contact at bearing 100 and 4572 metres, matching the lit cell and the
    // echo range of the ping. Four channels therefore ask for a sound, and kMaxEchoSounds lets
    // three through.
    for (PinnarkFakeChannel& c : rig.display)
        c.contacts.Add(5, 100, 4572, 'S', 1);
    rig.Ping(1.0, 4572, 0, {{100, 80}}, 4572);
    rig.Draw();
    EXPECT_EQ(g_sounds.played, (std::vector<std::string>(3, "ACT_PingRet.wav")));
    // The counter is static and shared by the whole station, so the exact 3 also needs it to be
    // zero when the test starts.
    EXPECT_EQ(ActiveDisplayWindow::echoSounds.load(), 3);
    // Stands in for the host reporting the end of the first sound; the callback gives its place
    // back, 3 down to 2.
    g_sounds.ends[0](0);
    EXPECT_EQ(ActiveDisplayWindow::echoSounds.load(), 2);
    rig.Ping(2.0, 4572, 0, {{100, 80}}); // no echo in these cells
    rig.Draw();
    EXPECT_EQ(g_sounds.played.size(), 3u);
    // Four echoes again ask for a sound with two still playing, so one more starts and the total
    // goes from 3 to 4.
    rig.Ping(3.0, 4572, 0, {{100, 80}}, 4572);
    rig.Draw();
    EXPECT_EQ(g_sounds.played.size(), 4u) << "one place was free";
}

TEST(ActiveDisplay, ThePingOutPlaysAtTheConfiguredVolume)
{
    DisplayRig rig;
    rig.settings.volume = -700;
    rig.model.transmitType = 1;
    rig.model.lastTransmitTime = 5;
    // The ping time equals the last transmit time already noted in the model, so the first timer
    // call has nothing new to announce.
    rig.display[0].lastPingTime = 5;
    rig.display[0].gameTime = 6;
    rig.high.gameTime = 6;
    _Action* actions = nullptr;
    int32_t count = 0;
    rig.window.WMTimer(nullptr, &actions, &count);
    EXPECT_TRUE(g_sounds.played.empty()) << "no new ping";
    // The ping time moves from 5 to 6.5, which is what triggers the sound. The game time must move
    // too, since a timer call at an unchanged game time does nothing.
    rig.display[0].lastPingTime = 6.5;
    rig.high.gameTime = 7;
    rig.window.WMTimer(nullptr, &actions, &count);
    ASSERT_EQ(g_sounds.played, (std::vector<std::string>{"ACT_Pingout.wav"}));
    EXPECT_EQ(g_sounds.volumes, (std::vector<int32_t>{-700}));
    // The model takes over the ping time that was sounded, so the same ping is not announced
    // twice.
    EXPECT_EQ(rig.model.lastTransmitTime, 6.5);
    rig.window.WMTimer(nullptr, &actions, &count);
    EXPECT_EQ(g_sounds.played.size(), 1u) << "the same game time: nothing";
}

TEST(ActiveDisplay, TrackerReadoutsSearchFifteenPixelsAroundTheMarker)
{
    // Offsets of 14 are inside the search window and 17 outside. The values between are left out,
    // because the trip from pixel to bearing and metres and back rounds and may shift a contact by
    // a pixel.
    struct {
        int32_t dx, dy;
        bool found;
    } cases[] = {{0, 0, true}, {14, 0, true}, {0, 14, true}, {-14, -14, true}, {17, 0, false}, {0, 17, false}, {0, -17, false}};
    for (const auto& c : cases) {
        DisplayRig rig;
        rig.model.displayRange = 10000;
        rig.window.markerX = 200;
        rig.window.markerY = 200;
        // A contact at the pixel (200 + dx, 200 + dy).
        const int32_t bearing = rig.window.BearingAtX(200 + c.dx);
        // RangeAtY gives yards and contacts are kept in metres. The added metre is small against a
        // pixel, which is about 26 yards here (10000 / 380), so it offsets rounding without moving
        // the contact to another line.
        const double metres = rig.window.RangeAtY(200 + c.dy) / 1.0936 + 1;
        rig.display[0].contacts.Add(8, bearing, metres, 'S', 7);
        std::vector<_Action> out;
        rig.window.TrackerReadouts(out);
        ASSERT_FALSE(out.empty());
        // The second record carries the contact's name. Its pointer leads to text held by the
        // window, so it must be read while the rig is alive.
        const char* id = reinterpret_cast<const char*>(out[1].pointer);
        EXPECT_EQ(std::string(id), c.found ? "S07" : "---") << c.dx << "," << c.dy;
    }
}

TEST(ActiveDisplay, HighFrequencyDrawsTheHostViewAndPicksRanges)
{
    DisplayRig rig;
    rig.model.frequencyMode = 6;
    rig.own.Course = 90;
    rig.Draw();
    // Exactly one call also shows that the draw in the rig's constructor, made before the mode was
    // changed, did not use the 3D view.
    ASSERT_EQ(rig.view.highCalls.size(), 1u);
    const auto& call = rig.view.highCalls[0];
    EXPECT_EQ(call.range, 4572.0f);
    EXPECT_FALSE(call.fixed);
    EXPECT_EQ(call.flags, 17);
    EXPECT_EQ(call.x, ActiveDisplayWindow::kLeft);
    EXPECT_EQ(call.w, rig.window.PlotWidth());
    // Picked metres become yards, capped at 5000: 6000 m would be 6561 yards and reads 5000, while
    // 4000 m gives 4374.4, cut to 4374.
    struct {
        double metres;
        int32_t yards;
    } picks[] = {{6000, 5000}, {4000, 4374}, {0, 0}};
    for (const auto& p : picks) {
        rig.view.pickMetres = p.metres;
        _Action* actions = nullptr;
        int32_t count = 0;
        // The click is at x = 10 + 361 / 2 = 190, the middle of the 90-degree sector ahead, so the
        // bearing must equal the own ship's course of 90.
        rig.window.WMLButtonDown(GxPoint{ActiveDisplayWindow::kLeft + rig.window.PlotWidth() / 2, 100}, &actions, &count);
        EXPECT_EQ(rig.model.cursorRange, p.yards) << p.metres;
        EXPECT_EQ(rig.model.cursorBearing, 90) << "straight ahead";
    }
}

TEST(ActiveDisplay, WithReference180TheZeroLabelStandsAtThePlotCentre)
{
    for (int32_t reference : {0, 180}) {
        DisplayRig rig;
        rig.own.StationWord160 = reference;
        rig.Draw();
        rig.Draw();
        rig.Draw();
        const int32_t centre = ActiveDisplayWindow::kLeft + rig.window.PlotWidth() / 2;
        EXPECT_EQ(rig.window.XOfBearing(0), reference == 180 ? centre : ActiveDisplayWindow::kLeft);
        // The tick of "0" above the plot, on the screen.
        GxImage3* screen = TestServices::Get().Screen();
        const auto* line = reinterpret_cast<const uint16_t*>(screen->pixels + static_cast<size_t>(ActiveDisplayWindow::kTop - 3) * screen->pitch);
        EXPECT_NE(line[rig.window.XOfBearing(0)], rig.Lit(0)) << reference;
        // Bearing 45 has no tick on this line, so background there shows that the lit pixel at 0
        // is a tick and not a continuous rule.
        EXPECT_EQ(line[rig.window.XOfBearing(45)], rig.Lit(0)) << reference;
    }
}


TEST(ActiveDisplay, AVariedRunDrawsThePictureItAlwaysDrew)
{
    // Pings of many ranges (some beyond the scale), thresholds and levels on the four channels,
    // the reference flipping with its half shift, the range scale and a redraw, the cursor
    // moving: every pixel of every pass is pinned, so a faster painting is the same picture.
    struct Case {
        int32_t cells;
        uint64_t expected;
    };
    // The three counts cover one cell per column (361), more cells than columns (720) and fewer
    // (200), each with its own expected hash.
    const Case cases[] = {{361, 16219989854132197668ull}, {720, 6962974431285552245ull}, {200, 10876898813770338213ull}};
    for (const Case& c : cases) {
        DisplayRig rig(c.cells);
        // The seed is fixed and all values come from this one sequence. Adding, removing or
        // reordering a call to next shifts all later values and so changes the hashes, even if the
        // painting is unchanged.
        RepeatableSequence sequence{777};
        auto next = [&sequence](uint32_t n) { return sequence.Next(n); };
        uint64_t hash = HashPictureRows(nullptr, 0, 0);
        double t = 0;
        for (int32_t pass = 0; pass < 50; ++pass) {
            for (uint32_t p = next(6); p > 0; --p) {
                std::vector<std::pair<int32_t, uint8_t>> cells;
                // About a third of the pings carry no cells at all, so rows that only erase are
                // covered too. A cell may be drawn more than once in a ping. The braces below
                // evaluate cell before level, which keeps the order fixed.
                for (uint32_t k = next(3) == 0 ? 0 : next(static_cast<uint32_t>(c.cells)); k > 0; --k)
                    cells.push_back({static_cast<int32_t>(next(static_cast<uint32_t>(c.cells))), static_cast<uint8_t>(next(256))});
                // Drawn in this order, not as arguments: compilers order those differently.
                const auto level = static_cast<uint8_t>(next(60));
                const auto range = static_cast<int32_t>(next(80000));
                // The time grows with each ping and is never reused within a rig, because the
                // window tells new pings from painted ones.
                rig.Ping(++t, range, level, cells);
            }
            if (pass == 15 || pass == 33)
                rig.model.FlipReference(); // with the history's half shift
            // This falls between the two flips, so the redraw at the new scale happens while the
            // reference is turned.
            if (pass == 25) {
                rig.model.displayRange = 20000;
                rig.window.RequestRedraw();
            }
            rig.model.cursorBearing = static_cast<int32_t>(next(360));
            // The bound follows the current scale, so the cursor stays within the displayed range
            // after the change to 20000.
            rig.model.cursorRange = static_cast<int32_t>(next(static_cast<uint32_t>(rig.model.displayRange)));
            rig.Draw();
            // Each hash seeds the next, so the final value depends on all 50 passes and their
            // order. The screen is hashed with scale and cursor, then the history on its own.
            hash = HashPictureRows(TestServices::Get().Screen(), rig.window.width, rig.window.height, hash);
            hash = HashPictureRows(rig.window.history, rig.window.width, rig.window.height, hash);
        }
        EXPECT_EQ(hash, c.expected) << c.cells << " cells";
    }
}

} // namespace
