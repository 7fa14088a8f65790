// The narrowband sonar on fake analyses and a fake database: the plot's geometry, picking and
// dragging trackers, the line classification and its filter, stepping through the candidates and
// the crew's classification.
#include <gtest/gtest.h>

#include "stations/Ostrel/FreqBearingWindow.h"
#include "stations/Ostrel/NarrowbandSonar.h"
#include "stations/Ostrel/OstrelFakes.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"
#include "stations/testhost/NullOwnShip.h"
#include "stations/testhost/PictureHash.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

// The frame's station side, for the objects linked into this test (the station itself is not).
namespace {
// Stands in for the station around the narrowband model and the plot, so both can run without the
// game. The rigs own fake analyses, a model and a plot, joined by plain pointers; the mouse
// handlers or DrawWindow drive them, and the tests read back the cursors, the tracker orders and
// the picture. The test host's services must be bound before an order is made, because orders
// carry host-allocated payloads. The classifier and crew tests run on a small fake database whose
// class numbers follow the order of adding.
WidgetDefinition g_noWidgets[1] = {};
// The widget count is 0; the array above has one element because C++ has no arrays of length zero.
const StationConstants g_noStation = {g_noWidgets, 0, nullptr, 0, 9050, "ostrel", "NarrowBand.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noStation; }

extern "C" int32_t DLLHandleCommand(intptr_t a, intptr_t b, int32_t code, _Action** out);
extern "C" int32_t DLLFinishedCommand(intptr_t ignored);

namespace {

// The test host's services in the frame, so that orders are allocated as in the game.
void BindOstrelServices()
{
    // DLLHandleCommand hands out its own request records and their number. The answers are written
    // into those records in place, and DLLFinishedCommand closes the exchange afterwards, so the
    // loop has to run between the two calls.
    _Action* request = nullptr;
    const int32_t n = DLLHandleCommand(0, 0, DLLCMD_GETSERVICES, &request);
    for (int32_t i = 0; request && i < n; ++i)
        request[i].data = TestServices::Get().Answer(request[i].code);
    DLLFinishedCommand(0);
}

// A model with one analysis and a 356 by 356 plot, wired in both directions. The members are
// declared in the order of dependence: the plot comes after the model and the analysis it points
// to, so it is destroyed before them. The recorded actions keep their payloads until the rig goes.
struct PlotRig {
    OstrelFakeAnalysis sphere; // mount 2, the array at creation
    NarrowbandSonar model;
    FreqBearingWindow plot{nullptr, "freqBearing", 0, 0, 356, 356, TestServices::Get().Layer(), 10};
    std::vector<_Action> actions;
    PlotRig()
    {
        BindOstrelServices();
        // The mount has to be 2: the model starts with array 1 and no own ship, so Mount() gives
        // kNarrowbandMounts[1], and an analysis under another mount would not be found.
        model.analyses.push_back({&sphere, 2});
        model.display = &plot;
        plot.SetModel(&model);
    }
    ~PlotRig()
    {
        // The payloads were allocated through the host's services and no host consumes them here,
        // so the rig frees them after the test has read them.
        for (const _Action& a : actions)
            HostFree(reinterpret_cast<void*>(a.data));
    }
    // Sends one mouse event to the plot: kind 0 presses, 1 moves, 2 releases, and another value
    // leaves the window. The actions are copied out before their list is released; the copies keep
    // the payload pointers, which the destructor frees. Returns the handler's own result.
    int32_t Mouse(int32_t kind, int32_t x, int32_t y)
    {
        _Action* list = nullptr;
        int32_t count = 0;
        int32_t added = 0;
        if (kind == 0)
            added = plot.WMLButtonDown(GxPoint{x, y}, &list, &count);
        else if (kind == 1)
            added = plot.WMMouseMove(GxPoint{x, y}, &list, &count);
        else if (kind == 2)
            added = plot.WMLButtonUp(GxPoint{x, y}, &list, &count);
        else
            added = plot.WMMouseLeave(nullptr, &list, &count);
        for (int32_t i = 0; i < count; ++i)
            actions.push_back(list[i]);
        // The list goes back through the host's free service when its first action is marked. This
        // frees the array of actions, not the payloads they point to.
        if (list && list[0].mark)
            if (auto release = reinterpret_cast<DLLServiceFree>(TestServices::Get().Answer(DLLSERVICE_FREE)))
                release(list);
        return added;
    }
};

TEST(FreqBearingPlot, Geometry)
{
    PlotRig rig;
    // Half of 356. The centre is therefore at (178, 178) and the rim stands for the top of the
    // band.
    ASSERT_EQ(rig.plot.radius, 178);
    // A press at the exact centre: bearing 180 and 0 Hz.
    rig.Mouse(0, 178, 178);
    EXPECT_EQ(rig.model.bearingCursor, 180);
    EXPECT_EQ(rig.model.frequencyCursor, 0);
    rig.Mouse(2, 178, 178);
    struct Case {
        int32_t bearing, frequency, bandTop, radius;
    };
    // The radius is frequency / band top x 178: 25 of 50 Hz, 250 of 500 and 1000 of 2000 give 89,
    // and 50 of 50 gives the rim, 178.
    const Case cases[] = {{0, 25, 50, 89}, {90, 50, 50, 178}, {270, 250, 500, 89}, {180, 1000, 2000, 89}};
    for (const Case& c : cases) {
        EXPECT_EQ(rig.plot.RadiusOf(c.frequency, c.bandTop), c.radius) << c.frequency << " of " << c.bandTop;
        const PlotPoint p = rig.plot.PointOf(c.bearing, c.radius);
        // A plain difference without wrapping, so for the case at bearing 0 an answer of 359 would
        // fail.
        EXPECT_NEAR(rig.plot.BearingAt(p.x, p.y), c.bearing, 1) << c.bearing;
        // One pixel of radius is bandTop / 178 Hz, about 11 Hz in the 2000 Hz band. The allowance
        // of bandTop / 100 + 1, here 21 Hz, covers the rounding to whole pixels.
        EXPECT_NEAR(rig.plot.FrequencyOf(rig.plot.DistanceAt(p.x, p.y), c.bandTop), c.frequency, c.bandTop / 100 + 1);
    }
    // North is up, east to the right.
    EXPECT_EQ(rig.plot.PointOf(0, 100).y, 78);
    // From the centre at 178, 100 pixels right is x 278, just as 100 pixels up was y 78.
    EXPECT_EQ(rig.plot.PointOf(90, 100).x, 278);
}

// With the cursors on 100 degrees and 20 Hz a tracker 9 degrees off is picked and one 10 off is
// not, on either side; 9 degrees is too far to grab. The tracker at 22 Hz is within the grabbing
// distance but outside the picking tolerance, so the case shows that grabbing needs a pick first.
TEST(FreqBearingPlot, TrackersArePickedNearTheCursorsAndGrabbedOnlyClose)
{
    struct Case {
        int32_t trackerBearing, trackerFrequency;
        bool picked, grabbed;
    };
    // Band 50 (knob position 0): the frequency tolerance is 1 Hz for picking, under 4 for grabbing.
    const Case cases[] = {{109, 20, true, false}, {101, 20, true, true}, {101, 21, true, true}, {101, 22, false, false},
                          {110, 20, false, false}, {91, 20, true, false}};
    for (const Case& c : cases) {
        PlotRig rig;
        rig.model.SetBand(0);
        OstrelFakeTracker& t = rig.sphere.AddTracker(2, c.trackerBearing, c.trackerFrequency);
        // The slot letter and the number, padded to two digits, make up the picked text: 'S' and 4
        // read "S04".
        t.TrackSlot = 'S';
        t.TrackNumber = 4;
        // The cursors are placed through the model, without a mouse press, so PickTracker is
        // tested alone.
        rig.model.SetBearingCursor(100);
        rig.model.SetFrequencyCursor(20);
        rig.plot.PickTracker();
        EXPECT_EQ(rig.plot.pickedText, c.picked ? "S04" : "---") << c.trackerBearing << " " << c.trackerFrequency;
        // grabbed holds the tracker's index, and 0 is the one tracker here. Without a grab it is
        // -1.
        EXPECT_EQ(rig.plot.grabbed == 0, c.grabbed) << c.trackerBearing << " " << c.trackerFrequency;
    }
}

// Both ways of ending a drag must give one order and let go of the tracker. They differ in the
// frequency: a release sends the one under the mouse, while leaving the plot sends 3000, which is
// above the highest band top of 2000.
TEST(FreqBearingPlot, DraggedTrackerMovesToTheCursorsOrLeavesTheBandsOffThePlot)
{
    for (bool leave : {false, true}) {
        PlotRig rig;
        rig.model.SetBand(3); // 500 Hz
        rig.sphere.AddTracker(2, 90, 250);
        // 250 of 500 Hz is radius 89. Pressing exactly on the tracker puts both cursors on it,
        // which is what picks and grabs it.
        const PlotPoint start = rig.plot.PointOf(90, rig.plot.RadiusOf(250, 500));
        rig.Mouse(0, start.x, start.y);
        ASSERT_EQ(rig.plot.grabbed, 0);
        const PlotPoint to = rig.plot.PointOf(45, rig.plot.RadiusOf(400, 500));
        rig.Mouse(1, to.x, to.y);
        rig.Mouse(leave ? 3 : 2, to.x, to.y);
        // The press and the move must add no order of their own. The check is an ASSERT because
        // the lines below read the first action.
        ASSERT_EQ(rig.actions.size(), 1u);
        const auto* order = reinterpret_cast<const TrackerAssignRecord*>(rig.actions[0].data);
        EXPECT_EQ(rig.actions[0].code, 12020);
        EXPECT_EQ(order->tracker, 0);
        EXPECT_EQ(order->mount, 2);
        // The target was rounded to whole pixels, so bearing and frequency come back only
        // approximately; at 500 Hz one pixel is 2.8 Hz, hence the 3 further down.
        EXPECT_NEAR(order->bearing, 45, 1);
        if (leave)
            EXPECT_EQ(order->frequency, 3000);
        else
            EXPECT_NEAR(order->frequency, 400, 3);
        EXPECT_EQ(rig.plot.grabbed, -1);
    }
}

TEST(FreqBearingPlot, BandKnobLimitsTheFrequencyCursor)
{
    PlotRig rig;
    for (int32_t band = 0; band < 6; ++band) {
        rig.model.SetBand(band);
        // 5000 is above every band top, so for each knob position the cursor must stop at that
        // band's own limit.
        rig.model.SetFrequencyCursor(5000);
        EXPECT_EQ(rig.model.frequencyCursor, kBandTops[band]);
    }
    rig.model.SetBand(0);
    // The rim lies at distance 178 from the centre, the full radius, so the press reads the band
    // top of 50 Hz. Straight up is bearing 0, not 360.
    rig.Mouse(0, 178, 0); // the rim, straight up
    EXPECT_EQ(rig.model.frequencyCursor, 50);
    EXPECT_EQ(rig.model.bearingCursor, 0);
}

TEST(FreqBearingPlot, LinesStayInsideTheBinsEvenWhenTheHostAnswersMore)
{
    PlotRig rig;
    rig.sphere.extraBins = 40;
    // Each entry is bearing, frequency and level. The first two must survive, the third lies above
    // 2000 Hz and the fourth is too weak at level 5.
    rig.sphere.lines = {{30, 58, 50}, {30, 112, 50}, {30, 2100, 50}, {30, 236, 5}};
    rig.model.SetBearingCursor(30);
    // The plot's buffers have R entries; a host writing past them must not be asked to.
    rig.plot.lineBins.resize(178 + 40);
    // CollectLines also sets lineCount, which has to agree with the length of the returned list.
    const std::vector<int32_t> lines = rig.plot.CollectLines();
    EXPECT_EQ(lines, (std::vector<int32_t>{58, 112})) << "a weak line and one beyond 2000 Hz are not lines";
    EXPECT_EQ(rig.plot.lineCount, 2);
}

// The plot over analyses of rows: the towed array (mount 8) and the sphere (mount 2) with two
// trackers; the hull array (mount 7) has none. The game time is the sweeps' clock.
struct RowsRig {
    // The fakes, the clock and the sweep come before the model and the plot that point to them.
    // trackerList points into the rig itself, so a rig must not be copied or moved.
    OstrelFakeRows towed, sphere;
    double time = 0;
    PassiveDisplayReply sweep{};
    NarrowbandSonar model;
    FreqBearingWindow plot{nullptr, "freqBearing", 0, 0, 356, 356, TestServices::Get().Layer(), 10};
    OstrelFakeTracker trackers[2];
    SensorTracker* trackerList[2] = {&trackers[0], &trackers[1]};
    RowsRig()
    {
        BindOstrelServices();
        // Array 0 finds the towed rows and array 1 the sphere's. No analysis has mount 7, so
        // choosing array 2 exercises a plot with a sweep but no analysis.
        model.analyses = {{&towed, 8}, {&sphere, 2}};
        sweep.gameTime = &time;
        // One sweep serves the three mounts, so changing the array leaves the clock as it is.
        model.sweeps = {{&sweep, 30, 8}, {&sweep, 30, 2}, {&sweep, 30, 7}};
        model.display = &plot;
        plot.SetModel(&model);
        for (int32_t i = 0; i < 2; ++i) {
            trackers[i].TrackerNumber = i;
            trackers[i].MountIndex = 2;
            trackers[i].Held = 1;
        }
        sphere.trackers = trackerList;
        sphere.trackerCount = 2;
        // The plot keeps what lies under it from its first draw: the same on every run.
        GxImage3* screen = TestServices::Get().Screen();
        // Each row gets a colour of its own, 0x1084 plus its number, so a background restored at
        // the wrong height would change the picture. The pitch counts bytes, hence the cast after
        // the offset is added; the bounds keep a smaller screen from being overrun.
        for (int32_t y = 0; y < 356 && y < screen->height; ++y) {
            auto* line = reinterpret_cast<uint16_t*>(screen->pixels + static_cast<size_t>(y) * screen->pitch);
            std::fill(line, line + std::min(356, screen->width), static_cast<uint16_t>(0x1084 + y));
        }
    }
    void Draw() { plot.DrawWindow(TestServices::Get().Screen()); }
};

// Feeds two seeded runs of 120 draws to the plot and compares one hash per run. The sequence of
// next() calls is part of the expected value: adding, dropping or reordering one shifts the
// numbers that follow and so changes the hash, even if the plot draws as before.
TEST(FreqBearingPlot, PicturesOverALongRunArePinned)
{
    struct Contact {
        // Drift is in degrees and fade in level, both applied per row; every is the spacing of the
        // rows in which the contact's lines stand. With every at 3 they stand in the rows whose
        // number divides by 3.
        int32_t bearing, drift, level, fade, every;
        std::vector<int32_t> tonals;
    };
    struct Case {
        uint32_t seed;
        uint64_t expected;
    };
    const Case cases[] = {{11, 16790408040241141829ull}, {29, 16479525749020089169ull}};
    for (const Case& c : cases) {
        // A fresh rig per seed, so no held lines, band or cursor carry over from the run before.
        RowsRig rig;
        RepeatableSequence sequence{c.seed};
        auto next = [&sequence](uint32_t n) { return static_cast<int32_t>(sequence.Next(n)); };
        // The remainder of a negative number is negative in C++, so 360 is added before the second
        // remainder: -1 becomes 359 and 360 becomes 0.
        auto wrap = [](int32_t b) { return ((b % 360) + 360) % 360; };
        std::vector<Contact> heard;
        // The hash of no picture is the starting value. Each draw then passes the running hash on,
        // so a difference in one picture lasts to the end.
        uint64_t hash = HashPictureRows(nullptr, 0, 0);
        for (int32_t draw = 0; draw < 120; ++draw) {
            // Stretches of ten draws: two of rows coming in, one of many rows in which nothing is
            // heard (the lines leave the rows looked back and are held a while), one in which the
            // analysis stands still while the time runs on.
            const int32_t stretch = (draw / 10) % 4;
            // Draws 0 to 19 bring rows, 20 to 29 are quiet and 30 to 39 stand still; the pattern
            // repeats from draw 40, so a run goes through it three times.
            const bool still = stretch == 3, quiet = stretch == 2;
            rig.time += 0.5 * next(5);
            for (int32_t rows = still ? 0 : next(quiet ? 12 : 3); rows > 0; --rows) {
                // Both analyses move on together, so the towed and the spherical pictures stay in
                // step when the array changes.
                ++rig.sphere.newest;
                ++rig.towed.newest;
                for (const Contact& h : heard) {
                    // A contact's lines stand only in the rows of its passes.
                    if (quiet || rig.sphere.newest % h.every != 0)
                        continue;
                    for (int32_t f : h.tonals) {
                        // The line spreads to the neighbouring bearings at a half and a third of
                        // its level, so a peak has weaker sides as the plot looks for it.
                        rig.sphere.lines.push_back({rig.sphere.newest, h.bearing, f, h.level});
                        rig.sphere.lines.push_back({rig.sphere.newest, wrap(h.bearing + 1), f, h.level / 2});
                        rig.sphere.lines.push_back({rig.sphere.newest, wrap(h.bearing - 1), f, h.level / 3});
                    }
                    // The towed array gets the first tonal alone, on the opposite bearing, so a
                    // plot reading the wrong mount would show a different picture. A contact has
                    // at least one tonal, since k starts at 1 or more, so the index holds.
                    rig.towed.lines.push_back({rig.towed.newest, wrap(h.bearing + 180), h.tonals[0], h.level});
                }
                for (Contact& h : heard) {
                    h.bearing = wrap(h.bearing + h.drift);
                    // In a quiet stretch contacts go on drifting but keep their level, so they are
                    // heard again afterwards. One with fade 0 lasts the whole run.
                    h.level -= quiet ? 0 : h.fade;
                }
                heard.erase(std::remove_if(heard.begin(), heard.end(), [](const Contact& h) { return h.level <= 0; }), heard.end());
            }
            // While the analysis stands still, next() is not called here, because the left side
            // decides first. Swapping the two conditions would change the sequence.
            if (!still && next(4) == 0) {
                Contact h;
                h.bearing = next(360);
                h.drift = next(5) - 2;
                h.level = 30 + next(65);
                h.fade = next(4);
                h.every = 1 + next(3);
                for (int32_t k = 1 + next(3); k > 0; --k)
                    h.tonals.push_back(next(4) == 0 ? 20 + next(1900) : 20 + next(400));
                heard.push_back(h);
            }
            if (next(25) == 0)
                rig.model.SetBand(next(6));
            if (next(12) == 0)
                rig.model.SetArray(next(3));
            if (next(4) == 0) {
                // Onto a contact now and then, so that lines stand at the cursor.
                const int32_t pick = next(static_cast<uint32_t>(heard.size() + 1));
                const int32_t bearing = pick < static_cast<int32_t>(heard.size()) ? heard[static_cast<size_t>(pick)].bearing : next(360);
                rig.model.SetBearingCursor(bearing);
            }
            // The trackers jump before each draw, so the plot must cleanly replace what it drew
            // under their old places.
            for (OstrelFakeTracker& t : rig.trackers) {
                t.TrackBearing = next(360);
                t.TrackFrequency = next(700);
            }
            rig.Draw();
            hash = HashPictureRows(TestServices::Get().Screen(), 356, 356, hash);
            // The lines are folded in after the picture, by xor and multiplication, so their order
            // counts as well as their values.
            for (int32_t f : rig.plot.CollectLines())
                hash = (hash ^ static_cast<uint32_t>(f)) * 1099511628211ull;
            hash = (hash ^ static_cast<uint32_t>(rig.plot.lineCount)) * 1099511628211ull;
        }
        EXPECT_EQ(hash, c.expected) << "seed " << c.seed;
    }
}

TEST(FreqBearingPlot, ADrawScansTheRowsOnlyWhenTheAnalysisMovesOn)
{
    // The steps build on one another: the rig keeps its rows, its time and the plot's remembered
    // scan from one step to the next, so their order matters.
    RowsRig rig;
    rig.sphere.newest = 10;
    struct Step {
        const char* what;
        double seconds;
        int32_t rows, band;
        bool lines, scans;
    };
    // Time alone must not cause a scan, even 10 seconds on and with or without lines heard. A new
    // row or another band must.
    const Step steps[] = {
        {"the first draw, nothing heard", 0, 0, 5, false, true},
        {"the same row, past the hold", 10, 0, 5, false, false},
        {"the same row, a moment on", 1, 0, 5, false, false},
        {"the analysis moves on", 1, 1, 5, false, true},
        {"a row with lines", 1, 1, 5, true, true},
        {"the lines' row, a moment on", 1, 0, 5, false, false},
        {"the lines' row, past the hold", 10, 0, 5, false, false},
        {"another band", 0, 0, 3, false, true},
        {"the new band, past the hold", 10, 0, 3, false, false},
        {"rows without lines", 1, 2, 3, false, true},
    };
    for (const Step& s : steps) {
        rig.time += s.seconds;
        for (int32_t k = 0; k < s.rows; ++k) {
            ++rig.sphere.newest;
            if (s.lines)
                rig.sphere.lines.push_back({rig.sphere.newest, 90, 250, 60});
        }
        // Called on each step, mostly with the band already set; the steps that expect no scan
        // show that setting the same band again does not force one.
        rig.model.SetBand(s.band);
        // Read after the band is set, so the difference counts the rows rendered by the draw
        // alone.
        const int64_t before = rig.sphere.renders;
        rig.Draw();
        EXPECT_EQ(rig.sphere.renders > before, s.scans) << s.what << ": " << rig.sphere.renders - before << " rows rendered";
    }
}

// Three profiles: A 48 and 120 Hz (one class of each of two countries), B 49 Hz (an entity),
// C 1500 Hz (a class).
struct ClassifierRig {
    OstrelFakeDatabase db;
    LineClassifier classifier;
    ClassifierRig()
    {
        // Countries, classes and entities get their numbers in the order of adding, and the
        // profiles below refer to these. Heron, added third, is class 2.
        const int32_t ostria = db.AddCountry("Ostria"), vell = db.AddCountry("Vell");
        const int16_t tern = db.AddClass("Tern", ostria), gull = db.AddClass("Gull", vell), heron = db.AddClass("Heron", vell);
        const int16_t mira = db.AddEntity("Mira");
        // The references after the tonals begin with 1 for a class and 2 for an entity, followed
        // by the number in that table.
        db.AddProfile({48, 120}, {{1, 0, tern}, {1, 0, gull}});
        db.AddProfile({49}, {{2, 0, mira}});
        db.AddProfile({1500}, {{1, 0, heron}});
        classifier.SetDatabase(&db);
    }
    // The names in the order of the list, so the comparisons check the order as well as the
    // contents.
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const auto& e : classifier.entries)
            out.push_back(e.name);
        return out;
    }
};

TEST(LineClassifier, ToleranceFollowsTheBandAboveTheTonal)
{
    struct Case {
        int32_t tonal, low, high;
    };
    // The band top must lie strictly above the tonal: 49 takes 50 / 50 = 1 Hz, but 50 itself takes
    // 150 / 50 = 3 Hz, so 47 to 53. No top lies above 2000, which keeps the last one's 40 Hz.
    const Case cases[] = {{49, 48, 50}, {1500, 1460, 1540}, {50, 47, 53}, {2000, 1960, 2040}, {120, 117, 123}};
    for (const Case& c : cases) {
        EXPECT_FALSE(ToneMatches(c.tonal, c.low - 1)) << c.tonal;
        EXPECT_TRUE(ToneMatches(c.tonal, c.low)) << c.tonal;
        EXPECT_TRUE(ToneMatches(c.tonal, c.high)) << c.tonal;
        EXPECT_FALSE(ToneMatches(c.tonal, c.high + 1)) << c.tonal;
    }
}

TEST(LineClassifier, FilterListsOnlyProfilesExplainingEveryLine)
{
    ClassifierRig rig;
    struct Case {
        std::vector<int32_t> lines;
        bool filter;
        std::vector<std::string> names;
        std::string text;
    };
    const Case cases[] = {
        {{49, 121}, true, {"Tern", "Gull"}, "Tern (Ostria)"},
        {{49}, true, {"Tern", "Gull", "Mira"}, "Tern (Ostria)"},
        {{49, 121}, false, {"Tern", "Gull", "Mira", "Heron"}, "Tern (Ostria)"},
        {{1530}, true, {"Heron"}, "Heron (Vell)"},
        {{1541}, true, {}, "- NONE -"},
        {{}, false, {}, "- NONE -"},
        // Two lines cannot share one tonal.
        {{48, 49}, true, {}, "- NONE -"},
    };
    for (const Case& c : cases) {
        // One classifier runs through the cases, so Rebuild must drop the previous list; its
        // result says whether the new one has entries.
        EXPECT_EQ(rig.classifier.Rebuild(c.lines, c.filter), !c.names.empty());
        EXPECT_EQ(rig.Names(), c.names) << c.lines.size() << " lines, filter " << c.filter;
        EXPECT_EQ(rig.classifier.text, c.text);
    }
}

TEST(LineClassifier, StepStopsAtBothEnds)
{
    ClassifierRig rig;
    // The line lists Tern, Gull and Mira, with Tern shown at index 0, so stepping back fails at
    // once.
    rig.classifier.Rebuild({49}, true);
    EXPECT_FALSE(rig.classifier.Step(-1));
    EXPECT_EQ(rig.classifier.text, "Tern (Ostria)");
    EXPECT_TRUE(rig.classifier.Step(1));
    EXPECT_TRUE(rig.classifier.Step(1));
    EXPECT_EQ(rig.classifier.text, "Mira") << "an entity has no country";
    // Tern and Gull share profile 0, so the third entry belongs to profile 1: the entry's index is
    // not the profile's.
    EXPECT_EQ(rig.classifier.SelectedProfile(), rig.db.Profile(1));
    EXPECT_FALSE(rig.classifier.Step(1));
    EXPECT_EQ(rig.classifier.selected, 2);
    // From entry 2 a step of -3 would reach -1. It is refused as a whole, not shortened to the
    // first entry.
    EXPECT_FALSE(rig.classifier.Step(-3));
}

TEST(NarrowbandCrew, ClassifiesOnlyWithOneToFiveCandidatesFromItsOwnGenerator)
{
    struct Case {
        int32_t profiles; // profiles of one class each, all with the line's tonal
        bool crew;
        bool classified;
    };
    // Five is the largest number of candidates the crew decides on and six is too many. Three
    // would do, but the crew is off in the last case.
    const Case cases[] = {{1, true, true}, {5, true, true}, {6, true, false}, {3, false, false}};
    for (const Case& c : cases) {
        OstrelFakeDatabase db;
        const int32_t country = db.AddCountry("Ostria");
        // One class per profile, so a candidate's position in the list equals its class number and
        // can be compared directly below.
        for (int32_t i = 0; i < c.profiles; ++i)
            db.AddProfile({64}, {{1, 0, db.AddClass("Brenn", country)}});
        PlotRig rig;
        OstrelFakeSettings settings;
        settings.sonarCrew = c.crew;
        OstrelFakeContactList contacts;
        rig.model.config = &settings;
        rig.model.contacts = &contacts;
        rig.model.classifier.SetDatabase(&db);
        // The crew draws from this generator inside Rebuild, so it is seeded before that call.
        rig.model.random.Seed(7);
        rig.sphere.lines = {{40, 64, 60}};
        SensorContact d;
        d.ContactId = 12;
        d.Bearing = 40;
        d.TrackSlot = 'S';
        d.TrackNumber = 1;
        rig.sphere.list.detections = {d};
        rig.model.SetBearingCursor(40);
        rig.model.Rebuild();
        EXPECT_EQ(contacts.track.classifications, c.classified ? 1 : 0) << c.profiles << " profiles";
        if (c.classified) {
            // Seed 7: the generator's first value, scaled to the candidates.
            SonarRandom expected;
            expected.Seed(7);
            // Scales the value to an index: 16384 of 32767 with 5 candidates gives 2. The value
            // 32767 itself would give 5, one past the end, so the result is held at the last
            // index.
            const int32_t k = std::min(expected.Next() * c.profiles / 32767, c.profiles - 1);
            EXPECT_EQ(contacts.track.lastClass, k);
            EXPECT_EQ(contacts.track.lastSource, c.profiles);
            // The same candidates again: no second classification.
            rig.model.Rebuild();
            EXPECT_EQ(contacts.track.classifications, 1);
        }
    }
}

// The towed array's analysis is that of the array the own ship has in use; with none named the
// station keeps to mount 8, and the other arrays keep their mounts.
TEST(NarrowbandSonar, TheTowedArrayIsTheOneInUse)
{
    NullOwnShip own;
    NarrowbandSonar model;
    model.own = &own;
    struct Case {
        // The own ship's choice counts for array 0 alone: 7 and 8 are taken as they are and -1
        // falls back to 8. Arrays 1 and 2 give 2 and 7 whatever is in use.
        int32_t array, inUse, mount;
    } cases[] = {{0, 7, 7}, {0, 8, 8}, {0, -1, 8}, {1, 7, 2}, {2, 7, 7}};
    for (const Case& c : cases) {
        model.array = c.array;
        own.TowedArrayMount = c.inUse;
        EXPECT_EQ(model.Mount(), c.mount) << "array " << c.array << ", " << c.inUse << " in use";
    }
}

TEST(NarrowbandSonar, CommitHandsTheShownCandidateToTheContact)
{
    ClassifierRig c;
    PlotRig rig;
    // The host's callback is a plain function pointer, so its lambda cannot capture; it reaches
    // this vector because it is static. It is cleared first so that running the test again in the
    // same process starts empty.
    static std::vector<_Action> s_sent;
    s_sent.clear();
    std::vector<_Action>* sent = &s_sent;
    rig.model.host.sendToSelf = [](const _Action& a) { s_sent.push_back(a); };
    rig.model.classifier.SetDatabase(&c.db);
    rig.sphere.lines = {{200, 1500, 60}};
    SensorContact d;
    d.ContactId = 3;
    d.Bearing = 200;
    d.TrackSlot = 'S';
    d.TrackNumber = 2;
    rig.sphere.list.detections = {d};
    rig.model.SetBearingCursor(200);
    // Committed before the first Rebuild, with the cursor already on the contact: a record is
    // still sent, but with -1 in place of a class.
    rig.model.CommitClassification();
    rig.model.Rebuild();
    rig.model.CommitClassification();
    ASSERT_EQ(sent->size(), 2u);
    EXPECT_EQ((*sent)[0].code, 15628);
    EXPECT_EQ((*sent)[0].count, -1) << "nothing listed yet";
    // value and target name the contact by slot letter and number, taken from the detection at the
    // cursor; count carries the class.
    EXPECT_EQ((*sent)[1].value, 'S');
    EXPECT_EQ((*sent)[1].target, 2);
    EXPECT_EQ((*sent)[1].count, 2) << "Heron, class 2";
}

} // namespace
