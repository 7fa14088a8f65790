// The motion-analysis model on fake contacts: what is listed, how a track's solution reaches the
// plot, the locks while the own ship moves, and the enter, merge, split and drop operations.
#include <gtest/gtest.h>

#include <cmath>

#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/Vantrel/VantrelFakes.h"

namespace {

// The host's choice callback is a plain function pointer with no context argument, so the answer
// passes through this global; Choose sets it before each message.
int32_t g_choice = 0;
int32_t ChooseForTest(int32_t) { return g_choice; }

// Both ends of the detection get the same time, so its mid time is exactly t.
ContactDetection Record(double t, double ownX, double ownY, double bearing, double range = 0, double course = 0)
{
    ContactDetection d;
    d.latest = d.first = t;
    d.ownX = ownX;
    d.ownY = ownY;
    d.bearing = bearing;
    d.range = range;
    d.course = course;
    return d;
}

// A target of -1 matches any target. The answer points into the vector, so it must be used before
// the vector is cleared or grows.
const _Action* FindRecord(const std::vector<_Action>& out, int32_t code, int32_t target = -1)
{
    for (const _Action& a : out)
        if (a.code == code && (target == -1 || a.target == target))
            return &a;
    return nullptr;
}

// The callback answers the same index for either list id. The tests call this right after adding
// tracks, without rebuilding the list themselves.
void Choose(TmaWorld& w, int32_t index)
{
    g_choice = index;
    w.model.host.listChoice = &ChooseForTest;
    std::vector<_Action> out;
    w.model.HandleMessage(13429, 5, out);
}

TEST(VantrelLists, ExcludedTracksAreLeftOutAndLabelsKeepEveryDigit)
{
    TmaWorld w;
    // Numbers are padded to two digits but not cut: 4 reads S04, while 100 keeps all three.
    w.list.Add('S', 4, 10);
    w.list.Add('T', 7, 11).exclusion = 1;
    w.list.Add('S', 100, 12);
    w.model.RebuildContactList();
    ASSERT_EQ(w.model.tracks.size(), 2u);
    EXPECT_EQ(w.model.labels, (std::vector<std::string>{"S04", "S100"}));
    // The list's data words are indexes, never addresses.
    EXPECT_EQ(w.model.listData, (std::vector<int32_t>{0, 1}));

    // With no tracks left, both selection flags must fall, otherwise the indexes would still count
    // as naming a track.
    w.list.tracks.clear();
    w.model.contactSelected = w.model.mergeSelected = 1;
    w.model.RebuildContactList();
    EXPECT_EQ(w.model.contactSelected, 0);
    EXPECT_EQ(w.model.mergeSelected, 0);
}

TEST(VantrelLists, ATrackWithoutSolutionTakesTheEarliestRecordInTheWindow)
{
    struct Case {
        double range;           // of the earliest record, 0: none
        double expectedMetres;  // the range written back
    };
    for (const Case& c : {Case{0, 10000}, Case{4000, 4000}}) {
        TmaWorld w;
        w.clock = 1000;
        TmaFakeTrack& t = w.list.Add('S', 1, 5);
        // The newest record comes first, so taking the first stored one would give bearing 95
        // instead of 90. With the clock at 1000 and a window of 600 s, the record at 500 is the
        // earliest that counts.
        t.lists[7] = {Record(900, 0, 0, 95), Record(500, 100, 0, 90, c.range), Record(200, 0, 0, 80)}; // 200 is before the window
        Choose(w, 0);
        const PlotState& p = w.model.plot;
        EXPECT_DOUBLE_EQ(p.bearing, 90);
        // No course is known, so the contact is taken to come straight at the detecting position:
        // 90 + 180 = 270.
        EXPECT_DOUBLE_EQ(p.course, 270);
        EXPECT_DOUBLE_EQ(p.speed, 10);
        EXPECT_NEAR(p.range, c.expectedMetres * 1.0936, 1e-9);
        // Written back without a time; the reference point ran on at 10 knots since the record.
        EXPECT_EQ(t.solution.time, 0);
        // The detection was made from x = 100 on bearing 90, so the point lies due east of there,
        // and the whole range adds to x.
        EXPECT_NEAR(t.solution.x, 100 + c.expectedMetres, 1e-6);
        EXPECT_NEAR(t.solution.range, c.expectedMetres, 1e-9);
        // Course 270 is towards negative x, and 500 s pass between the record at 500 and the clock
        // at 1000, so the run is subtracted.
        EXPECT_NEAR(p.reference.x, 100 + c.expectedMetres - tma::KnotsToMs(10) * 500, 1e-6);
        EXPECT_NEAR(p.centre.x, p.reference.x, 1e-9);
    }
}

TEST(VantrelLists, AStoredSolutionIsCarriedToNow)
{
    TmaWorld w;
    TmaFakeTrack& t = w.list.Add('S', 1, 5);
    // In order: time, x, y, bearing, range in metres, course, speed. Course 90 moves only x, over
    // the 600 s from time 400 to the clock.
    t.solution = {400, 1000, 2000, 30, 5000, 90, 12};
    Choose(w, 0);
    EXPECT_NEAR(w.model.plot.reference.x, 1000 + tma::KnotsToMs(12) * 600, 1e-6);
    EXPECT_NEAR(w.model.plot.reference.y, 2000, 1e-6);
    EXPECT_DOUBLE_EQ(w.model.plot.range, 5000 * 1.0936);
    // Choosing a track that already has a solution only reads it; nothing is written back to the
    // track.
    EXPECT_EQ(t.setSolutions, 0);
}

TEST(VantrelSolution, LockedBearingOrRangeHoldsAgainstTheMovingOwnShip)
{
    struct Case {
        bool lockBearing, lockRange;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        TmaWorld w;
        PlotState& p = w.model.plot;
        // The point starts 10 km due north, then the own ship jumps 3 km east. Unlocked, the
        // bearing becomes about 343.3 degrees and the range about 10440 m; a lock must move the
        // point instead.
        p.reference = {0, 10000};
        p.referenceTime = w.clock;
        p.present = w.clock;
        p.bearing = 0;
        p.range = 10000 * 1.0936;
        p.lockBearing = c.lockBearing;
        p.lockRange = c.lockRange;
        w.clock += 60;
        p.present = w.clock;
        w.ownX = 3000;
        w.model.Propagate();
        const double bearing = tma::Bearing(w.model.Own(), p.reference);
        const double range = tma::Distance(w.model.Own(), p.reference) * 1.0936;
        // A locked bearing is checked twice: in the geometry between own ship and point, and in
        // the stored value, since the two could drift apart.
        if (c.lockBearing) {
            EXPECT_NEAR(bearing, 0, 1e-9);
            EXPECT_NEAR(p.bearing, 0, 1e-9);
        } else {
            EXPECT_NEAR(p.bearing, bearing, 1e-9);
        }
        if (c.lockRange)
            EXPECT_NEAR(range, 10000 * 1.0936, 0.2); // yards to metres and back lose 1.2e-5
        else
            EXPECT_NEAR(p.range, range, 0.2);
        if (!c.lockBearing && !c.lockRange) {
            EXPECT_NEAR(p.reference.x, 0, 1e-9) << "no track selected: the point stays";
        }
    }
}

TEST(VantrelSolution, EnterStoresTheTruncatedValues)
{
    TmaWorld w;
    TmaFakeTrack& t = w.list.Add('S', 1, 5);
    w.model.RebuildContactList();
    w.model.contactSelected = 1;
    // Each value has a fraction that rounding would carry up, so the test tells truncation from
    // rounding. The range of 5000 yards becomes 4572 m, which on bearing 90 is all in x.
    w.model.plot.bearing = 90.9;
    w.model.plot.range = 5000.7;
    w.model.plot.course = 180.6;
    w.model.plot.speed = 12.8;
    std::vector<_Action> out;
    w.model.HandleMessage(13404, 0, out);
    ASSERT_EQ(t.setSolutions, 1);
    EXPECT_EQ(t.solution.time, w.clock);
    EXPECT_EQ(t.solution.bearing, 90);
    EXPECT_NEAR(t.solution.range, 5000 * 0.9144, 1e-9);
    EXPECT_EQ(t.solution.course, 180);
    EXPECT_EQ(t.solution.speed, 12);
    EXPECT_NEAR(t.solution.x, 5000 * 0.9144, 1e-6);
    EXPECT_NEAR(t.solution.y, 0, 1e-6);
    const _Action* bearing = FindRecord(out, DLLACTION_WIDGETSETTING, 13418);
    ASSERT_NE(bearing, nullptr);
    // The record points into a buffer of the model that lives only until the next command, so the
    // text is read before another message is sent.
    EXPECT_STREQ(reinterpret_cast<const char*>(bearing->pointer), "090");
    EXPECT_NE(FindRecord(out, 13404, 13404), nullptr);

    // With the crew on the button does nothing.
    w.settings.crew = true;
    // The earlier records are cleared so that an empty vector proves the second message added
    // none.
    out.clear();
    w.model.HandleMessage(13404, 0, out);
    EXPECT_EQ(t.setSolutions, 1);
    EXPECT_TRUE(out.empty());
}

TEST(VantrelTracks, MergeTakesTheGamesNumberAndNeedsOne)
{
    // A reply of 42 completes the merge; 0 means the game had no number, and all three tracks must
    // stay as they were.
    for (int32_t reply : {42, 0}) {
        TmaWorld w;
        w.list.Add('S', 1, 5);
        w.list.Add('T', 2, 6);
        w.list.Add('S', 3, 7);
        w.model.RebuildContactList();
        // The selection is set before the merge list is rebuilt, because that list leaves out the
        // selected track: with S03 selected it holds S01 and T02, so T02 is entry 1.
        w.model.selected = 2;
        w.model.contactSelected = 1;
        w.model.RebuildMergeList();
        w.model.mergeIndex = 1; // T02
        w.model.mergeSelected = 1;
        std::vector<_Action> out;
        w.model.HandleMessage(13405, 0, out);
        ASSERT_NE(FindRecord(out, 13402), nullptr) << "neither has merged members: the game numbers it";
        w.model.OnFreeNumber(reply);
        if (reply == 0) {
            EXPECT_EQ(w.list.tracks.size(), 3u);
            EXPECT_EQ(w.list.tracks[2]->letter, 'S');
            continue;
        }
        ASSERT_EQ(w.list.tracks.size(), 2u);
        const TmaFakeTrack& merged = *w.list.tracks[1];
        EXPECT_EQ(merged.letter, 'M');
        EXPECT_EQ(merged.number, 42);
        // The selected track's platform, 7, comes first and the candidate's, 6, after it.
        EXPECT_EQ(merged.merged, (std::vector<int32_t>{7, 6}));
        EXPECT_TRUE(w.list.dropped.front()->droppedAsMerged);
        // Removing the candidate at index 1 moves the merged track from index 2 to 1, and the
        // selection must follow it.
        EXPECT_EQ(w.model.selected, 1) << "the candidate stood before it";
        EXPECT_EQ(w.model.mergeSelected, 0);
        EXPECT_EQ(w.model.listsStale, 1);
    }
}

TEST(VantrelTracks, AMergedTrackKeepsItsNumber)
{
    TmaWorld w;
    TmaFakeTrack& m = w.list.Add('M', 9, 5);
    // Having members already makes this a merged track, so number 9 is reused and the merge ends
    // within the message, without waiting for a reply.
    m.merged = {5, 5};
    w.list.Add('S', 2, 5);
    w.model.RebuildContactList();
    w.model.contactSelected = 1;
    w.model.RebuildMergeList();
    w.model.mergeSelected = 1;
    std::vector<_Action> out;
    w.model.HandleMessage(13405, 0, out);
    EXPECT_EQ(FindRecord(out, 13402), nullptr);
    ASSERT_EQ(w.list.tracks.size(), 1u);
    EXPECT_EQ(w.list.tracks[0]->number, 9);
}

TEST(VantrelTracks, DropMovesTheIndexesAndSplitAsksTheGame)
{
    TmaWorld w;
    // Number and platform are both n, so index 2 is the track numbered 3.
    for (uint8_t n = 1; n <= 4; ++n)
        w.list.Add('S', n, n);
    w.model.RebuildContactList();
    w.model.selected = 2;
    w.model.contactSelected = 1;
    w.model.mergeIndex = 3;
    w.model.mergeSelected = 1;
    std::vector<_Action> out;
    w.model.HandleMessage(13438, 0, out);
    ASSERT_EQ(w.list.tracks.size(), 3u);
    EXPECT_EQ(w.list.dropped[0]->number, 3);
    EXPECT_EQ(w.list.dropped[0]->released, 1);
    EXPECT_FALSE(w.list.dropped[0]->droppedAsMerged);
    // Dropping the selected track sends the selection back to the first entry, while the merge
    // index 3, past the gap, moves down to 2.
    EXPECT_EQ(w.model.selected, 0);
    EXPECT_EQ(w.model.mergeIndex, 2);
    EXPECT_EQ(w.model.mergeSelected, 0);
    EXPECT_NE(FindRecord(out, DLLACTION_SELECTPANEL, 13441), nullptr) << "the lists go out again";

    out.clear();
    w.model.HandleMessage(13406, 0, out);
    const _Action* split = FindRecord(out, 13406);
    ASSERT_NE(split, nullptr);
    // The cast to the interface matters: the record carries the interface's address, which need
    // not equal the address of the fake object that implements it.
    EXPECT_EQ(split->value, reinterpret_cast<intptr_t>(static_cast<ContactTrackInterface*>(w.list.tracks[0].get())));
    EXPECT_EQ(w.model.contactSelected, 0);
}

// The contact starts 5000 m north and runs east at 10 knots. At the third tick it is about 15.4 m
// east, so the range is about 5000.02 m, or 05468 yards as text.
TEST(VantrelTimer, EveryThirdTickSendsTheFiringSolution)
{
    TmaWorld w;
    TmaFakeTrack& t = w.list.Add('S', 1, 5);
    t.solution = {w.clock, 0, 5000, 0, 5000, 90, 10};
    w.model.RebuildContactList();
    w.model.contactSelected = 1;
    int sent = 0;
    for (int tick = 0; tick < 6; ++tick) {
        std::vector<_Action> out;
        // The clock moves before the tick, so tick 0 already sees one second of travel; hence tick
        // + 1 in the expected range.
        w.clock += 1;
        w.model.TimerTick(out);
        if (const _Action* range = FindRecord(out, DLLACTION_WIDGETSETTING, 13421)) {
            ++sent;
            const double metres = std::hypot(tma::KnotsToMs(10) * (tick + 1), 5000.0);
            char expected[16];
            std::snprintf(expected, sizeof expected, "%05d", static_cast<int>(metres * 1.0936));
            EXPECT_STREQ(reinterpret_cast<const char*>(range->pointer), expected);
            EXPECT_NE(FindRecord(out, DLLACTION_WIDGETSETTING, 13454), nullptr) << "crew off";
        }
    }
    // Six ticks hold two full groups of three.
    EXPECT_EQ(sent, 2);
}

} // namespace
