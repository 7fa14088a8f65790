// The active sonar's controls on fake channels: the channel requests and their units, the
// frequency modes, transmitting, the range scales, marking, designating and reviewing contacts,
// and the display reference.
#include <gtest/gtest.h>

#include <cstring>

#include "stations/Pinnark/ActiveDisplayWindow.h"
#include "stations/Pinnark/ActiveSonar.h"
#include "stations/Pinnark/PinnarkFakes.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

// The frame's station side, for the objects linked into this test (the station itself is not).
namespace {
// Drives the model through Command and checks the records it returns and the state it leaves.
// SonarRig joins a model, a display window and fake channels, and its Press plays the host by
// answering each 13219 request at once through TakeChannel. Settings the model applies directly
// bypass the returned list and are collected in g_applied, which each new rig clears. Records
// point into the rig's model, so a test has to read them before a later press rewrites the same
// slots.
WidgetDefinition g_pinnarkNoWidgets[1] = {};
const StationConstants g_pinnarkNoStation = {g_pinnarkNoWidgets, 0, nullptr, 0, 9010, "pinnark", "sonar_active.bmp"};
} // namespace
// Stands outside the unnamed namespace because the frame's objects link to it by name.
const StationConstants& GetStationConstants() { return g_pinnarkNoStation; }

namespace {

// A global because the host's services are plain function pointers and cannot carry a rig with
// them.
std::vector<_Action> g_applied;
void RecordApplied(const _Action& a) { g_applied.push_back(a); }
intptr_t FakeWidgetOf(int32_t id) { return 1000 + id; }
// Pairs with the operator delete in the designate test, which takes over the block.
void* FakeAlloc(size_t size) { return ::operator new(size); }

struct SonarRig {
    PinnarkFakeOwnShip own;
    PinnarkFakeChannel display[4] = {{95, 361, 1}, {95, 361, 2}, {95, 361, 3}, {95, 361, 4}};
    PinnarkFakeChannel high{1, 361, 5};
    ActiveSonarModel model;
    ActiveDisplayWindow window{nullptr, "Active", 56, 60, 381, 415, TestServices::Get().Layer()};
    SonarRig()
    {
        // The list outlives a rig, so records from an earlier test or loop round are dropped here.
        g_applied.clear();
        own.StationWord160 = 0;
        model.own = &own;
        model.host.applyNow = &RecordApplied;
        model.host.widgetOf = &FakeWidgetOf;
        model.host.alloc = &FakeAlloc;
        model.display = &window;
        window.SetModel(&model);
        // Sets the channel pointers directly instead of through TakeChannel, so lastTransmitTime
        // keeps its initial 0.
        Answer();
    }
    // The host's answers to the requests: each channel comes back.
    void Answer()
    {
        for (int32_t k = 0; k < 4; ++k)
            model.channels[k] = &display[k].reply;
        model.highChannel = &high.reply;
    }
    // Requires the model to know the id, even where the control orders nothing. After it returns,
    // the channels the command dropped are in place again, ready for the next press.
    std::vector<_Action> Press(int32_t id)
    {
        std::vector<_Action> out;
        EXPECT_TRUE(model.Command(id, out)) << id;
        // Removals and other orders are left unanswered. A request with a mount other than 0 gets
        // the high-frequency reply, the others the display channel they name.
        for (const _Action& a : out)
            if (a.code == 13219)
                model.TakeChannel(*reinterpret_cast<const PingSweepRecord*>(a.data),
                                  reinterpret_cast<const PingSweepRecord*>(a.data)->mount ? &high.reply
                                                                                          : &display[reinterpret_cast<const PingSweepRecord*>(a.data)->channel].reply);
        return out;
    }
};

std::vector<int32_t> Codes(const std::vector<_Action>& out)
{
    std::vector<int32_t> codes;
    for (const _Action& a : out)
        codes.push_back(a.code);
    return codes;
}

// Finds the first text setting for the element, or null if there is none, which makes a string
// comparison with a real text fail instead of crash. Number settings have operation 2 and are
// skipped.
const char* TextOf(const std::vector<_Action>& out, int32_t target)
{
    for (const _Action& a : out)
        if (a.code == DLLACTION_WIDGETSETTING && a.target == target && a.operation == 1)
            return reinterpret_cast<const char*>(a.pointer);
    return nullptr;
}

TEST(ActiveSonar, StartRequestsCarryMetresForTheYardsShown)
{
    SonarRig rig;
    std::vector<_Action> out;
    rig.model.AskForChannels(out);
    ASSERT_EQ(out.size(), 5u);
    for (int32_t k = 0; k < 4; ++k) {
        const auto& r = *reinterpret_cast<const PingSweepRecord*>(out[k].data);
        EXPECT_EQ(r.mount, 0);
        // The id used when nothing was saved for a display channel. The high-frequency one below
        // gets 0.
        EXPECT_EQ(r.channelId, 4);
        EXPECT_EQ(r.channel, k);
        EXPECT_DOUBLE_EQ(r.range, 73152.0) << "80000 yd";
        EXPECT_EQ(r.bins, 361);
        EXPECT_EQ(r.slices, 95);
        EXPECT_DOUBLE_EQ(r.speed, 1548.0);
        EXPECT_EQ(r.noCreate, 0);
    }
    const auto& h = *reinterpret_cast<const PingSweepRecord*>(out[4].data);
    EXPECT_EQ(h.mount, 6);
    EXPECT_EQ(h.channelId, 0);
    EXPECT_DOUBLE_EQ(h.range, 2000.0) << "unconverted";
    EXPECT_EQ(h.slices, 1);
    EXPECT_DOUBLE_EQ(h.speed, 400.0);
}

// A restored station reconnects its displays with the transmit time it saved, whatever ping the
// unit made since; a display asked for later takes the unit's last ping.
TEST(ActiveSonar, ReconnectedDisplaysKeepTheSavedTransmitTime)
{
    SonarRig rig;
    for (PinnarkFakeChannel& d : rig.display)
        d.lastPingTime = 55.2;
    rig.high.lastPingTime = 55.2;
    ActiveSonarModel& m = rig.model;
    m.transmitType = 0;
    m.lastTransmitTime = -4;
    // The saved displays' ids, the first one's 0: the save had each but the third.
    for (int32_t k = 0; k < 5; ++k) {
        // Gives ids 0, 1, 0, 3, 4. Channels 0 and 2 both have id 0, so the flags alone separate
        // the saved display from the one the save lacked.
        m.savedIds[k] = k != 2 ? k : 0;
        m.savedChannels[k] = k != 2;
    }
    std::vector<_Action> out;
    m.AskForChannels(out);
    for (const _Action& a : out) {
        const auto* r = reinterpret_cast<const PingSweepRecord*>(a.data);
        m.TakeChannel(*r, r->mount ? &rig.high.reply : &rig.display[r->channel].reply);
        // The mount is checked as well as the channel, as channel numbers alone do not identify
        // the high-frequency request. Display channel 2 is the one answer expected to take the
        // ping at 55.2.
        EXPECT_EQ(m.lastTransmitTime, r->channel == 2 && !r->mount ? 55.2 : -4) << r->channel;
        // Put back after each answer so that the time taken from channel 2 cannot hide a wrong
        // result for those after it.
        m.lastTransmitTime = -4;
    }
    // The reconnecting marks were used up by the first answers, so the same channels, asked for
    // again, now bring the unit's ping time.
    rig.Press(kActiveHigh);
    EXPECT_EQ(m.lastTransmitTime, 55.2);
}

TEST(ActiveSonar, FrequencyModesRebuildTheChannelsAndKeepTheTransmitType)
{
    SonarRig rig;
    rig.model.transmitType = 0;
    std::vector<_Action> high = rig.Press(kActiveHigh);
    // Four removals and four requests for the display channels, then the pair for high frequency.
    // Going back to medium runs the two groups in the opposite order.
    EXPECT_EQ(Codes(high), (std::vector<int32_t>{13220, 13220, 13220, 13220, 13219, 13219, 13219, 13219, 13220, 13219}));
    EXPECT_EQ(rig.model.frequencyMode, 6);
    EXPECT_EQ(rig.model.transmitType, 1) << "high frequency pings continuously";
    // The settings went through applyNow, so they are looked up in g_applied and not in the
    // returned records. Their texts are literals and remain valid after the model's local list is
    // gone.
    EXPECT_STREQ(TextOf(g_applied, kActiveTransmitReadOut), "CONTINUOUS");
    EXPECT_STREQ(TextOf(g_applied, kActiveFrequencyReadOut), "HIGH");
    // Read before the next press, which fills the same request slot again.
    const auto& rebuilt = *reinterpret_cast<const PingSweepRecord*>(high[9].data);
    EXPECT_DOUBLE_EQ(rebuilt.speed, 2000.0) << "a rebuilt high-frequency channel";
    EXPECT_EQ(rig.model.highChannel, &rig.high.reply);

    // Otherwise TextOf would find the settings of the switch to high first.
    g_applied.clear();
    std::vector<_Action> medium = rig.Press(kActiveMedium);
    EXPECT_EQ(Codes(medium), (std::vector<int32_t>{13220, 13219, 13220, 13220, 13220, 13220, 13219, 13219, 13219, 13219}));
    EXPECT_EQ(rig.model.frequencyMode, 0);
    EXPECT_EQ(rig.model.transmitType, 0) << "the type used before";
    EXPECT_STREQ(TextOf(g_applied, kActiveTransmitReadOut), "SINGLE");
    EXPECT_EQ(rig.window.redrawCount, 2);
}

TEST(ActiveSonar, TransmitStartsAndStopsWithTheButtonFrame)
{
    struct {
        int32_t mode, type, order;
    } cases[] = {{0, 1, 13239}, {0, 0, 13238}, {6, 1, 13239}};
    // A new rig for each case, since the first press leaves the sonar transmitting and the second
    // rebuilds its channels.
    for (const auto& c : cases) {
        SonarRig rig;
        rig.model.frequencyMode = c.mode;
        rig.model.transmitType = c.type;
        std::vector<_Action> on = rig.Press(kActiveTransmit);
        // The type order, the transmit order, then the button setting.
        ASSERT_EQ(Codes(on), (std::vector<int32_t>{c.order, 13210, 140}));
        EXPECT_EQ(on[0].value, c.mode) << "the mount";
        EXPECT_EQ(on[1].value, c.mode);
        EXPECT_EQ(on[2].value, 1) << "TRANSMIT lit";
        EXPECT_TRUE(rig.model.transmitting);
        EXPECT_TRUE(rig.model.singlePingRequested);
        std::vector<_Action> off = rig.Press(kActiveTransmit);
        // High frequency gives one removal, one request and the button; medium gives four
        // removals, four requests and the button.
        EXPECT_EQ(off.size(), c.mode == 6 ? 3u : 9u) << "the channels are rebuilt";
        EXPECT_EQ(off.back().value, 0) << "TRANSMIT dark";
        EXPECT_FALSE(rig.model.transmitting);
    }
}

TEST(ActiveSonar, ARangeScaleBelowTheCursorPullsTheCursorIn)
{
    struct {
        int32_t button, cursor, scale, cursorAfter;
        // The three cases put the cursor beyond the new scale, inside it and exactly on it. Just
        // the first moves it and sends a range read-out.
        bool readout;
    } cases[] = {{13228, 7000, 5000, 5000, true}, {13229, 7000, 10000, 7000, false}, {13232, 80000, 80000, 80000, false}};
    for (const auto& c : cases) {
        SonarRig rig;
        rig.model.cursorRange = c.cursor;
        std::vector<_Action> out = rig.Press(c.button);
        EXPECT_EQ(rig.model.rangeScale, c.scale);
        EXPECT_EQ(rig.model.displayRange, c.scale);
        EXPECT_EQ(rig.model.cursorRange, c.cursorAfter);
        // Without a read-out the last record is the TRANSMIT button's, whose pointer is null. The
        // target is compared first so that it is not followed.
        const bool shown = out.back().target == kActiveRangeReadOut && *reinterpret_cast<int32_t*>(out.back().pointer) == c.scale;
        EXPECT_EQ(shown, c.readout) << c.button;
        // Position 4 is the first request, after the four removals. For 5000 yards it carries 4572
        // metres.
        const auto& r = *reinterpret_cast<const PingSweepRecord*>(out[4].data);
        EXPECT_DOUBLE_EQ(r.range, c.scale * 0.9144);
    }
    // The mode is set by hand, with no press of HIGH, so an unchanged rangeScale shows that the
    // scale button itself was ignored.
    SonarRig rig;
    rig.model.frequencyMode = 6;
    std::vector<_Action> out;
    rig.model.Command(13228, out);
    EXPECT_TRUE(out.empty()) << "no range scales in high frequency";
    EXPECT_EQ(rig.model.rangeScale, 80000);
}

TEST(ActiveSonar, SingleAndContinuousInMediumOnly)
{
    SonarRig rig;
    std::vector<_Action> out = rig.Press(kActiveSingle);
    EXPECT_EQ(Codes(out), (std::vector<int32_t>{13238, 140}));
    EXPECT_STREQ(TextOf(out, kActiveTransmitReadOut), "SINGLE");
    EXPECT_EQ(rig.model.transmitType, 0);
    rig.model.frequencyMode = 6;
    // Press still succeeds, as the model accepts the id while ordering nothing.
    out = rig.Press(kActiveContinuous);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(rig.model.transmitType, 0);
}

TEST(ActiveSonar, MarkSendsTheContactUnderTheCursorOnly)
{
    SonarRig rig;
    rig.model.cursorBearing = 40;
    rig.model.cursorRange = 5000;
    EXPECT_TRUE(rig.Press(kActiveMark).empty()) << "no contact";
    // The cursor at 40 degrees and 5000 yards is 4572 metres out, so this contact is one degree
    // and 28 metres away: the match does not need an exact position.
    rig.display[0].contacts.Add(77, 41, 4600, 'S', 3); // 5031 yd
    std::vector<_Action> out = rig.Press(kActiveMark);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, 13312);
    EXPECT_EQ(out[0].value, 0);
    EXPECT_EQ(out[0].data, 77);

    PinnarkFakeView view;
    // A lambda can become the host's function pointer only if it captures nothing, so it reaches
    // the local view through a static pointer, set again on each run.
    static PinnarkFakeView* s_view = nullptr;
    s_view = &view;
    rig.model.host.viewRenderer = [] { return static_cast<ViewRenderer*>(s_view); };
    rig.model.frequencyMode = 6;
    // Contact 77 is still in display channel 0, and the search has to ignore it in this mode.
    EXPECT_TRUE(rig.Press(kActiveMark).empty()) << "high frequency asks its own channel";
    rig.high.contacts.Add(78, 40, 4572, 'H', 1);
    out = rig.Press(kActiveMark);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].value, 6);
    // One plot for two presses in high frequency: the press that found no contact returned before
    // reaching the view.
    EXPECT_EQ(view.plotted, 1);
}

TEST(ActiveSonar, DesignateAsksForATrackerAtTheCursor)
{
    SonarRig rig;
    rig.model.cursorBearing = 123;
    rig.model.cursorRange = 10000;
    // The cursor's 10000 yards become 9144 metres in the order.
    std::vector<_Action> out = rig.Press(kActiveDesignate);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, 2000);
    auto* r = reinterpret_cast<TrackerAssignRecord*>(out[0].data);
    EXPECT_EQ(r->tracker, -1);
    EXPECT_EQ(r->bearing, 123);
    EXPECT_EQ(r->range, 9144) << "metres for the game's trackers";
    EXPECT_EQ(r->frequency, -1);
    EXPECT_EQ(r->mount, 0);
    ::operator delete(r);
}

TEST(ActiveSonar, ReviewCyclesTheContactsOfTheModeAndWraps)
{
    SonarRig rig;
    rig.display[0].contacts.Add(1, 10, 1000, 'S', 1);
    // Id 0 makes this entry one to skip, so the second press goes from the first contact to the
    // third.
    rig.display[0].contacts.Add(0, 20, 1000, 'S', 2); // not active
    rig.display[0].contacts.Add(3, 30.7, 2000, 'S', 12);
    // Kept in the other channel to show that medium mode does not reach it.
    rig.high.contacts.Add(9, 99, 500, 'H', 4);
    const struct {
        int32_t bearing, range;
        // Ranges are rounded to yards, 1000 metres being 1093.6 and so 1094, while the bearing
        // 30.7 is cut to 30. The third press starts at index 3 of 3 and wraps to the first
        // contact.
        const char* id;
    } expected[] = {{10, 1094, "S01"}, {30, 2187, "S12"}, {10, 1094, "S01"}};
    for (const auto& e : expected) {
        std::vector<_Action> out = rig.Press(kActiveReview);
        EXPECT_EQ(rig.model.cursorBearing, e.bearing);
        EXPECT_EQ(rig.model.cursorRange, e.range);
        EXPECT_STREQ(TextOf(out, kActiveContactReadOut), e.id);
        EXPECT_STREQ(TextOf(out, kActiveTrackerReadOut), "S");
        EXPECT_TRUE(rig.model.reviewing);
    }
    // With no contacts the dashes are sent as text even to the two elements that otherwise take
    // numbers.
    PinnarkFakeChannel empty{95, 361};
    rig.model.channels[0] = &empty.reply;
    std::vector<_Action> out = rig.Press(kActiveReview);
    for (int32_t id : {kActiveTrackerReadOut, kActiveContactReadOut, kActiveTrackerRange, kActiveTrackerBearing})
        EXPECT_STREQ(TextOf(out, id), "---") << id;
}

TEST(ActiveSonar, NorthAndSouthFlipTheReferenceAndShiftTheHistory)
{
    SonarRig rig;
    rig.window.DrawWindow(TestServices::Get().Screen()); // the images
    const int32_t left = ActiveDisplayWindow::kLeft;
    EchoRow row;
    row.bins.assign(361, 0);
    row.bins[5] = 90;
    row.echoRange = 30000;
    rig.window.PaintRow(row, 0, false, nullptr, 95);
    const int32_t y = rig.window.RowY(30000, 0);
    const uint16_t lit = rig.window.PackedColour(90);
    // If the two colours were equal, the pixel checks would pass on an empty history.
    ASSERT_NE(lit, rig.window.PackedColour(0));
    ASSERT_EQ(rig.window.HistoryPixel(left + 5, y), lit);
    // The first press takes the reference from 0 to 180 and the second back to 0, so both
    // directions of the shift are covered.
    for (int32_t id : {kActiveNorth, kActiveSouth}) {
        const int32_t before = rig.own.StationWord160;
        std::vector<_Action> out;
        rig.model.Command(id, out);
        EXPECT_EQ(rig.own.StationWord160, 180 - before);
        // The history moves by half its width, so the cell stays at its bearing.
        const int32_t x = rig.own.StationWord160 == 180 ? rig.window.width / 2 + 5 : left + 5;
        EXPECT_EQ(rig.window.HistoryPixel(x, y), lit) << id;
    }
}

} // namespace
