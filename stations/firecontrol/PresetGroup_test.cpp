/*
 * Runs the preset controllers without a host, mostly through a PresetPanel. The fixture gives the
 * panel callbacks that record what is sent; a typical test writes a launch station's record,
 * selects the station, edits or updates, and then looks at the recorded actions, the refusal texts
 * or the record itself. The recordings are globals because the callbacks are plain functions, so
 * SetUp empties them and tests empty them again before a phase they want to see alone. The seeker
 * rule and TubeRoutes are called directly, without the panel.
 */
#include "stations/firecontrol/PresetGroup.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

#include "stations/firecontrol/FireControlTesting.h"
#include "stations/firecontrol/PresetPanel.h"

namespace {

// What the controllers sent, with the value a read-out's pointer held when it was sent.
struct SentPreset {
    int32_t code, target, operation;
    intptr_t value, data;
    // Copied at the moment of sending, because the controller reuses the slot for later values. It
    // is 0 for anything that is not a read-out.
    int32_t shown;
};
std::vector<SentPreset> g_presetSent, g_presetPlot;
std::vector<int32_t> g_presetRefusals;

void RecordPresetSend(void*, const _Action& a)
{
    // All four conditions are needed before the pointer is followed: limit records use value 5 or
    // 6 and carry a plain number in it, and a button in state 0 looks like a read-out except for
    // its null pointer.
    const bool readout = a.code == DLLACTION_WIDGETSETTING && a.operation == 2 && a.value == 0 && a.pointer;
    g_presetSent.push_back({a.code, a.target, a.operation, a.value, a.data, readout ? *reinterpret_cast<const int32_t*>(a.pointer) : 0});
}
void RecordPresetPlot(void*, const _Action& a) { g_presetPlot.push_back({a.code, a.target, a.operation, a.value, a.data, 0}); }
void RecordPresetRefusal(int32_t id) { g_presetRefusals.push_back(id); }

class PresetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_presetSent.clear();
        g_presetPlot.clear();
        g_presetRefusals.clear();
        output.send = &RecordPresetSend;
        output.plot = &RecordPresetPlot;
        panel.SetOutput(&output);
        panel.SetNotify(&RecordPresetRefusal);
        panel.SetPlatform(&fc.platform);
    }
    // Station 0 of the sample load holds a kind-2 torpedo; its record gets a depth band.
    LaunchStation* TorpedoStation(int16_t ceiling, int16_t depth, int16_t floor)
    {
        // Writes straight into the station's record, so the values count as the old ones when
        // Commit compares. Select the station afterwards to load them into the controller's cache.
        LaunchStation* s = fc.platform.GetStation(0);
        WeaponTypeEntry* r = s->GetWeaponType();
        r->SetI16(TorpedoPreset::kCeiling, ceiling);
        r->SetI16(TorpedoPreset::kDepth, depth);
        r->SetI16(TorpedoPreset::kFloor, floor);
        return s;
    }
    // Lists the elements that were sent the given state, in sending order and with repeats, since
    // the recording was last cleared.
    std::vector<int32_t> EnabledFields(bool state) const
    {
        std::vector<int32_t> ids;
        for (const SentPreset& s : g_presetSent)
            if (s.code == DLLACTION_ENABLE && s.value == int32_t(state))
                ids.push_back(s.target);
        return ids;
    }

    SteppedPlatform fc;
    // The controllers keep this object's address, so it is declared before the panel and destroyed
    // after it. subText stays null, which means that hemisphere letters use their fallbacks and a
    // laid route assigns no target.
    PresetOutput output;
    PresetPanel panel;
};

TEST_F(PresetTest, DepthBandCommitRefusesTheFirstChangedFieldOutOfOrder)
{
    // Each case starts from 50/100/200 and edits one field; the last three columns are what the
    // record must hold after Commit. A ceiling of 100 and a depth of 200 land exactly on their
    // neighbour, which is allowed.
    struct Case {
        int32_t element, value, refusal, ceiling, depth, floor;
    } const cases[] = {
        {kPresetFloor, 80, kRefusedFloor, 50, 100, 200},
        {kPresetCeiling, 150, kRefusedCeiling, 50, 100, 200},
        {kPresetDepth, 40, kRefusedDepthAboveCeiling, 50, 100, 200},
        {kPresetDepth, 250, kRefusedDepthBelowFloor, 50, 100, 200},
        {kPresetFloor, 120, 0, 50, 100, 120},
        {kPresetCeiling, 100, 0, 100, 100, 200},
        {kPresetDepth, 200, 0, 50, 200, 200},
    };
    for (const Case& c : cases) {
        // Joins element and value into one number for the failure message: floor 80 reads
        // 14178080.
        SCOPED_TRACE(c.element * 1000 + c.value);
        g_presetRefusals.clear();
        // The previous case may have changed the record, so it is set up again, and selecting the
        // station reloads the cache from it.
        LaunchStation* s = TorpedoStation(50, 100, 200);
        panel.SelectStation(s, true);
        ASSERT_EQ(panel.Active(), panel.Controller(2));
        ASSERT_TRUE(panel.Active()->SetField(c.element, c.value));
        EXPECT_EQ(panel.Active()->Commit(), c.refusal == 0);
        // Comparing whole lists also proves that a refusal is reported once and an accepted value
        // not at all.
        EXPECT_EQ(g_presetRefusals, c.refusal ? std::vector<int32_t>{c.refusal} : std::vector<int32_t>{});
        const WeaponTypeEntry* r = s->GetWeaponType();
        EXPECT_EQ(r->I16(TorpedoPreset::kCeiling), c.ceiling);
        EXPECT_EQ(r->I16(TorpedoPreset::kDepth), c.depth);
        EXPECT_EQ(r->I16(TorpedoPreset::kFloor), c.floor);
    }
}

TEST_F(PresetTest, FloorAndDepthChangedTogetherChecksOnlyTheFloor)
{
    LaunchStation* s = TorpedoStation(50, 100, 200);
    panel.SelectStation(s, true);
    panel.Active()->SetField(kPresetFloor, 220);
    panel.Active()->SetField(kPresetDepth, 30); // shallower than the ceiling: not examined
    // The floor of 220 is deeper than both the new depth of 30 and the ceiling of 50, so it
    // stands, and the chain in CheckDepthBand ends there.
    EXPECT_TRUE(panel.Active()->Commit());
    EXPECT_TRUE(g_presetRefusals.empty());
    EXPECT_EQ(s->GetWeaponType()->I16(TorpedoPreset::kDepth), 30);
    EXPECT_EQ(s->GetWeaponType()->I16(TorpedoPreset::kFloor), 220);
}

TEST_F(PresetTest, SeekerRangesRefuseASeekerBeyondTheDestructRange)
{
    struct Case {
        int32_t seeker, destruct;     // edited values
        std::vector<int32_t> refused; // texts
        int32_t keptSeeker, keptDestruct;
    } const cases[] = {
        {12, 10, {kRefusedSeekerRange}, 5, 10},
        {5, 4, {kRefusedDestructRange}, 5, 10},
        {8, 9, {}, 8, 9},
        {12, 3, {kRefusedSeekerRange, kRefusedDestructRange}, 5, 10},
    };
    // Each case starts from a seeker range of 5 and a destruct range of 10. In the last one 3 is
    // short of 12, so the seeker returns to 5; 3 is still short of 5, so the destruct range
    // returns to 10.
    for (const Case& c : cases) {
        int32_t seeker = c.seeker, destruct = c.destruct, refusals[2] = {};
        const int32_t n = CheckSeekerRanges(5, 10, &seeker, &destruct, refusals);
        // Just the first n entries are compared, as the rest of the array is not written by the
        // call.
        EXPECT_EQ(std::vector<int32_t>(refusals, refusals + n), c.refused);
        EXPECT_EQ(seeker, c.keptSeeker);
        EXPECT_EQ(destruct, c.keptDestruct);
    }
}

TEST_F(PresetTest, ShowSendsTheRecordValuesAndTheGroupForTheTarget)
{
    LaunchStation* s = TorpedoStation(50, 100, 200);
    panel.SelectStation(s, true);
    int32_t depthShown = -1, group = -1;
    bool snapshotShown = false;
    for (const SentPreset& p : g_presetSent) {
        // Value 0 singles out the shown value; limits and colours go to the same element with
        // operation 2 but other values. A later match overwrites an earlier one, so the last value
        // sent counts.
        if (p.code == DLLACTION_WIDGETSETTING && p.target == kPresetDepth && p.operation == 2 && p.value == 0)
            depthShown = p.shown;
        if (p.target == kPresetSnapshot && p.operation == 2 && p.value == 0)
            snapshotShown = true;
        if (p.code == DLLACTION_SELECTPANEL)
            group = p.target;
    }
    EXPECT_EQ(depthShown, 100);
    EXPECT_FALSE(snapshotShown); // no target of kind 4
    // 14225 is the plain group of kind 2 and 14204 its snapshot group, as given to the
    // DepthBandAcousticPresets constructor.
    EXPECT_EQ(group, 14225);
    // A snapshot shot (target kind 4) shows the bearing and the group with it.
    s->TargetSlot().kind = 4;
    s->TargetSlot().assigned = 1;
    g_presetSent.clear();
    panel.SelectStation(s, true);
    // The group has to be the last thing sent, after the fields have their values.
    EXPECT_EQ(g_presetSent.back().code, DLLACTION_SELECTPANEL);
    EXPECT_EQ(g_presetSent.back().target, 14204);
}

TEST_F(PresetTest, WithTheCrewOnEveryFieldIsDisabledButASnapshotBearing)
{
    fc.settings.crew = true;
    LaunchStation* s = TorpedoStation(50, 100, 200);
    panel.SelectStation(s, true);
    EXPECT_TRUE(EnabledFields(true).empty());
    // Seven is the number of rows in the kind-2 table, so this changes whenever a field is added
    // there.
    EXPECT_EQ(EnabledFields(false).size(), 7u);
    // A kind-4 target keeps the snapshot bearing open while the weapon is not away.
    s->TargetSlot().kind = 4;
    s->TargetSlot().assigned = 1;
    g_presetSent.clear();
    // Selecting the station again resets the remembered state to -1, so the disabled state is sent
    // afresh and now meets the kind-4 target.
    panel.SelectStation(s, true);
    EXPECT_EQ(EnabledFields(true), std::vector<int32_t>{kPresetSnapshot});
    // Enable acts only on a change.
    g_presetSent.clear();
    // Nothing has changed since the selection, so not a single action may go out.
    panel.Update();
    EXPECT_TRUE(g_presetSent.empty());
    fc.settings.crew = false;
    // Turning the crew off flips the enabled state, and all seven fields are sent once, the
    // snapshot bearing among them.
    panel.Update();
    EXPECT_EQ(EnabledFields(true).size(), 7u);
}

TEST_F(PresetTest, RoutesOnlyForDistinctWaypointsAndASetTargetPoint)
{
    // A station whose record is rewritten to kind 3, then kind 6.
    LaunchStation* s = fc.platform.GetStation(0);
    WeaponTypeEntry* r = s->GetWeaponType();
    // The record belongs to the platform's station, so it is copied here and put back at the end.
    const WeaponTypeEntry saved = *r;
    WeaponRoute route;
    struct Case {
        int32_t kind;
        // For kind 3, a is the first waypoint and d the fourth; for kind 6, a is the target point
        // and d is unused.
        double a[2], d[2];
        bool route;
        int32_t count;
    } const cases[] = {
        {3, {100, 200}, {100, 200}, false, 0},
        {3, {100, 200}, {300, 200}, false, 0}, // equal in one coordinate
        {3, {100, 200}, {300, 400}, true, 2},  // the zero middle points are left out
        {6, {-1.0, -1.0}, {}, false, 0},
        {6, {5, -1.0}, {}, false, 0},
        {6, {5, 6}, {}, true, 1},
    };
    for (const Case& c : cases) {
        // Zeroing also sets the second and third waypoints to (0, 0), the unset points that the
        // third case expects to be left out, giving a count of 2.
        r->bytes.fill(0);
        r->SetCategory(c.kind);
        if (c.kind == 3) {
            r->SetF64(16, c.a[0]);
            r->SetF64(24, c.a[1]);
            // The fourth waypoint starts at 16 + 3 * 16 = 64, with its y eight bytes further on.
            r->SetF64(64, c.d[0]);
            r->SetF64(72, c.d[1]);
        } else {
            r->SetF64(8, c.a[0]);
            r->SetF64(16, c.a[1]);
        }
        panel.SelectStation(s, false);
        EXPECT_EQ(panel.GetWaypointPresets(&route), c.route);
        // The same route object serves all cases, so the 0 expected after the case that gave 2
        // shows that a refused route resets the count.
        EXPECT_EQ(route.count, c.count);
        if (c.route) {
            EXPECT_EQ(route.station, s->GetNumber());
            EXPECT_EQ(route.type, c.kind == 6 ? 1 : 0);
            EXPECT_EQ(route.points[0][0], c.a[0]);
        }
    }
    *r = saved;
}

// The route a plot lays, and a waypoint moved on it afterwards, reach the launch station's record,
// which the launch hands the weapon; the destruct range stays.
TEST_F(PresetTest, WaypointsSetOnThePlotReachTheLaunchRecord)
{
    LaunchStation* s = fc.platform.GetStation(0);
    WeaponTypeEntry* r = s->GetWeaponType();
    const WeaponTypeEntry saved = *r;
    r->bytes.fill(0);
    r->SetCategory(3);
    // The destruct range of kind 3 lies at offset 8, just ahead of the waypoints; 12 is looked for
    // again at the end.
    r->SetI32(8, 12);
    panel.SelectStation(s, true);
    ASSERT_NE(panel.Active(), nullptr);
    ASSERT_EQ(panel.Active()->Kind(), 3);
    WeaponRoute laid;
    laid.count = 4;
    const double points[4][2] = {{1000, 2000}, {1500, 3000}, {2500, 3500}, {4000, 3000}};
    for (int i = 0; i < 4; ++i) {
        laid.points[i][0] = points[i][0];
        laid.points[i][1] = points[i][1];
    }
    // There is no Commit in this test: laying the route and moving a point must write the record
    // by themselves.
    panel.Active()->FullWaypointSet(laid);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r->F64(16 + 16 * i), points[i][0]) << i;
        EXPECT_EQ(r->F64(24 + 16 * i), points[i][1]) << i;
    }
    // Degrees, minutes and a south flag, then degrees, minutes and a west flag: 57 10 N, 4 30 E.
    // This is for display; the record gets the x and y passed beside it.
    const int32_t position[6] = {57, 10, 0, 4, 30, 0};
    panel.SelectWaypoint(2);
    panel.Active()->WaypointMoved(2000, 4200, position);
    // Waypoint 2 is the third one, at 16 + 2 * 16 = 48 for x and 56 for y. Offsets 32 and 64 below
    // are the x values of its neighbours.
    EXPECT_EQ(r->F64(48), 2000);
    EXPECT_EQ(r->F64(56), 4200);
    EXPECT_EQ(r->F64(32), points[1][0]) << "the other waypoints stay";
    EXPECT_EQ(r->F64(64), points[3][0]);
    EXPECT_EQ(r->I32(8), 12);
    WeaponRoute shown;
    EXPECT_TRUE(panel.GetWaypointPresets(&shown));
    EXPECT_EQ(shown.count, 4);
    *r = saved;
}

// With the weapon routes shown, the plot gets a route for each tube, in order, whose weapon has a
// target or is being launched and flies waypoints or to a target point that are set.
TEST_F(PresetTest, WeaponRoutesComeFromTubesWithATargetOrALaunchAndPointsSet)
{
    using Points = std::vector<std::pair<double, double>>;
    struct Tube {
        const char* name;
        int32_t kind;
        Points points; // kind 3: the four waypoints; kind 6: the target point
        bool target, launching;
        Points shown; // the route's points, none when the tube gives no route
    };
    const Tube tubes[] = {
        {"four waypoints and a target", 3, {{1000, 2000}, {1500, 3000}, {2500, 3500}, {4000, 3000}}, true, false,
         {{1000, 2000}, {1500, 3000}, {2500, 3500}, {4000, 3000}}},
        {"waypoints without a target or a launch", 3, {{1000, 2000}, {1500, 3000}, {2500, 3500}, {4000, 3000}}, false, false, {}},
        {"being launched, two points unset or cleared", 3, {{1000, 2000}, {0, 0}, {-1, -1}, {4000, 3000}}, false, true,
         {{1000, 2000}, {4000, 3000}}},
        {"a target point", 6, {{5000, 6000}}, true, false, {{5000, 6000}}},
        {"a cleared target point", 6, {{-1, -1}}, true, false, {}},
        {"a torpedo", 2, {}, true, false, {}},
        {"every waypoint cleared", 3, {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, true, false, {}},
        {"back to its first waypoint", 3, {{1000, 2000}, {1500, 3000}, {2500, 3500}, {1000, 2000}}, true, false,
         {{1000, 2000}, {1500, 3000}, {2500, 3500}, {1000, 2000}}},
    };
    // Points into the table above, which outlives it, so a failure can name the tube it came from.
    std::vector<std::pair<int32_t, const Tube*>> expected;
    // Row i is loaded into tube i, so the sample platform needs at least as many tubes as there
    // are rows.
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(tubes)); ++i) {
        const Tube& t = tubes[i];
        LaunchStation* s = fc.platform.GetTube(i);
        ASSERT_NE(s, nullptr);
        WeaponTypeEntry* r = s->GetWeaponType();
        ASSERT_NE(r, nullptr);
        r->bytes.fill(0);
        r->SetCategory(t.kind);
        for (size_t k = 0; k < t.points.size(); ++k) {
            // A target point starts at offset 8, and waypoint k at 16 + 16 * k, so the fourth is
            // at 64.
            const size_t at = t.kind == 6 ? 8 : 16 + 16 * k;
            r->SetF64(at, t.points[k].first);
            r->SetF64(at + 8, t.points[k].second);
        }
        if (t.target) {
            ASSERT_NE(s->AssignTargetById("Waypoints", -1, 3), nullptr) << t.name;
        }
        // A firing progress of 40 stands for a launch under way, which must be enough for a route
        // without a target.
        if (t.launching)
            s->SetFiringProgress(40);
        // Filled in tube order, the order the routes must have. Four of the eight rows give one.
        // The last row does so although it ends where it began, whereas the panel's
        // GetWaypointPresets refuses equal first and last points.
        if (!t.shown.empty())
            expected.emplace_back(s->GetNumber(), &t);
    }
    const std::vector<WeaponRoute> routes = TubeRoutes(fc.platform);
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(routes.size(), expected.size());
    for (size_t i = 0; i < routes.size(); ++i) {
        const Tube& t = *expected[i].second;
        SCOPED_TRACE(t.name);
        EXPECT_EQ(routes[i].station, expected[i].first);
        EXPECT_EQ(routes[i].type, t.kind == 6 ? 1 : 0);
        ASSERT_EQ(routes[i].count, static_cast<int32_t>(t.shown.size()));
        for (size_t k = 0; k < t.shown.size(); ++k) {
            EXPECT_EQ(routes[i].points[k][0], t.shown[k].first) << k;
            EXPECT_EQ(routes[i].points[k][1], t.shown[k].second) << k;
        }
    }
}

TEST_F(PresetTest, EachKindHasItsControllerAndAnUnknownKindNone)
{
    // In the panel's own order. The loop runs to kControllers, so a new controller needs its kind
    // added here, or the index would pass the end of the array.
    const int32_t kinds[] = {2, 3, 4, 5, 6, 7, 10, 11};
    for (int32_t i = 0; i < PresetPanel::kControllers; ++i)
        EXPECT_EQ(panel.ControllerAt(i)->Kind(), kinds[i]);
    LaunchStation* s = fc.platform.GetStation(0);
    // No controller is made for kind 9, so selecting such a station must leave none active rather
    // than keep an earlier one.
    s->GetWeaponType()->SetCategory(9);
    panel.SelectStation(s, true);
    EXPECT_EQ(panel.Active(), nullptr);
    EXPECT_TRUE(panel.Controller(9) == nullptr);
}

} // namespace
