// The crew: solutions from the platform's true motion at full skill, the one-record and
// too-fast cases, merging and dropping tracks, and geometry that gives no crossing.
#include <gtest/gtest.h>

#include <cmath>

#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/Vantrel/VantrelFakes.h"

namespace {

// Runs the crew's automatic solution pass on a fake world and checks what it writes to the tracks.
// A test sets g_run to a straight run, fills a track's detection lists with bearings worked out
// from that run, then calls CrewPass or TimerTick and reads back the solution, the plot or the
// returned actions. The model finds the platform through FieldForTest, which reads g_run at the
// moment of the call, so g_run must be set before the pass and must point to a run that is still
// alive.
TmaStraightRun* g_run = nullptr;
EntityIdField g_field{};

// Gives null while no run is set or for an id of zero or less. Every positive id resolves to the
// same run, and each successful call overwrites the one static record, so a pointer kept from an
// earlier call then shows the newest id.
const int32_t* FieldForTest(int32_t id)
{
    if (!g_run || id <= 0)
        return nullptr;
    g_field = {id, g_run};
    return &g_field.id;
}

// Bearings every 100 s from start to end from a fixed own-ship point (no range), with the
// platform's course as detected.
void Observe(TmaFakeTrack& t, const TmaStraightRun& run, double start, double end, tma::Point own = {})
{
    // Newest first: 500 to 1000 stores six records, at 1000, 900 and so on down to 500.
    for (double time = end; time >= start; time -= 100) {
        ContactDetection d;
        d.latest = d.first = time;
        d.ownX = own.x;
        d.ownY = own.y;
        d.bearing = tma::Bearing(own, run.At(time));
        d.course = run.heading;
        t.lists[8].push_back(d);
    }
}

struct CrewFixture : ::testing::Test {
    TmaWorld w;
    void SetUp() override
    {
        w.settings.crew = true;
        w.settings.skill = 100;
        w.model.host.entityField = &FieldForTest;
        w.model.random.Seed(7);
    }
    // g_run points at a local of the test body, which is gone by now, so it must not reach the
    // next test.
    void TearDown() override { g_run = nullptr; }
    std::vector<_Action> Pass()
    {
        std::vector<_Action> out;
        w.model.CrewPass(out);
        return out;
    }
};

TEST_F(CrewFixture, FullSkillGivesTheTrueRangeAndHeading)
{
    TmaStraightRun run(5000, 10000, 90, 10);
    g_run = &run;
    TmaFakeTrack& t = w.list.Add('S', 1, 5);
    Observe(t, run, 500, 1000);
    Pass();
    ASSERT_EQ(t.setSolutions, 1);
    const tma::Point truth = run.At(w.clock);
    EXPECT_NEAR(t.solution.x, truth.x, 0.5);
    EXPECT_NEAR(t.solution.y, truth.y, 0.5);
    EXPECT_NEAR(t.solution.range, tma::Distance({}, truth), 0.5);
    EXPECT_NEAR(t.solution.course, 90, 0.01);
    EXPECT_NEAR(t.solution.speed, 10, 0.01);
    EXPECT_EQ(t.solution.time, w.clock);
    // The selected track's solution is on the plot.
    EXPECT_NEAR(w.model.plot.course, 90, 0.01);
    EXPECT_NEAR(w.model.plot.reference.x, truth.x, 0.5);

    // Nothing new: the next pass leaves it.
    w.model.crewRecompute = 0;
    Pass();
    EXPECT_EQ(t.setSolutions, 1);
}

// The sonar reports the centre of its 5-degree beam every 2 s over the window while the boat
// creeps north at 4 kn; the crossings of the true course line scatter by hundreds of metres.
struct BeamCase {
    double x, y, course, knots;
};
const BeamCase kBeamCases[] = {
    {7500, 2700, 200, 12}, {6500, 2500, 290, 12}, {-4000, 6000, 60, 8}, {2000, -7000, 20, 15}, {-2500, -2000, 90, 3},
};

TmaFakeTrack& BeamTrack(TmaWorld& v, const TmaStraightRun& run)
{
    v.settings.crew = true;
    v.model.host.entityField = &FieldForTest;
    TmaFakeTrack& t = v.list.Add('S', 1, 5);
    for (double time = v.clock; time > v.clock - v.model.window; time -= 2) {
        ContactDetection d;
        d.latest = d.first = time;
        // The boat's northing grows with time from zero, so at 1000 s it is about 2058 m.
        d.ownY = tma::KnotsToMs(4) * time;
        const double bearing = tma::Bearing({d.ownX, d.ownY}, run.At(time));
        // Rounding puts the bearing up to 2.5 degrees off: 43 becomes 45. A bearing of 358 rounds
        // to 360, hence the wrap.
        d.bearing = tma::Wrap360(std::round(bearing / 5) * 5);
        d.course = run.heading;
        t.lists[0].push_back(d);
    }
    v.ownY = tma::KnotsToMs(4) * v.clock;
    return t;
}

TEST_F(CrewFixture, BeamBearingsStillGiveTheTrueSpeed)
{
    for (const BeamCase& c : kBeamCases) {
        // A new world for each case, so no track, solution count or plot state carries over from
        // the one before.
        TmaWorld v;
        TmaStraightRun run(c.x, c.y, c.course, c.knots);
        g_run = &run;
        TmaFakeTrack& t = BeamTrack(v, run);
        std::vector<_Action> out;
        v.model.CrewPass(out);
        ASSERT_EQ(t.setSolutions, 1);
        EXPECT_NEAR(t.solution.speed, c.knots, 0.4) << "from " << c.x << ", " << c.y << " on " << c.course;
        EXPECT_NEAR(tma::BearingDifference(t.solution.course, c.course), 0, 0.01);
    }
}

TEST_F(CrewFixture, BeamBearingsLeaveTheResidualsWhereTheTruthLeavesThem)
{
    // The beams alone put the dots off the centre column; the crew's solution adds little to that.
    for (const BeamCase& c : kBeamCases) {
        TmaWorld v;
        TmaStraightRun run(c.x, c.y, c.course, c.knots);
        g_run = &run;
        TmaFakeTrack& t = BeamTrack(v, run);
        std::vector<_Action> out;
        v.model.CrewPass(out);
        const double start = tma::WindowStart(v.clock, v.model.window);
        const StripFrame f = v.model.Strip();
        // Mean distance of the dots from the centre column, in pixels, for the plot as it stands
        // at the time of the call. Residuals also resets the plot's earliest and latest times, so
        // the call changes state.
        auto meanOffset = [&] {
            const std::vector<StripDot> dots = v.model.Residuals(v.model.ShownDetections(t, start));
            double sum = 0;
            for (const StripDot& d : dots)
                sum += d.x - (f.x0 + f.w / 2);
            return dots.empty() ? 1e9 : sum / static_cast<double>(dots.size());
        };
        const double crew = meanOffset();
        v.model.plot.head = run.At(v.model.plot.latest);
        v.model.plot.course = c.course;
        v.model.plot.speed = c.knots;
        const double truth = meanOffset();
        EXPECT_NEAR(crew, truth, 1.0) << "from " << c.x << ", " << c.y << " on " << c.course;
    }
}

TEST_F(CrewFixture, OneRecordGivesTheReciprocalAtTenKnots)
{
    // Zero means no range: the expected solution then lies at 10000 yards, or 9144 m. A range of
    // 3000 m is kept but for rounding in the factors: 3280.8 yards, or 2999.96 m.
    for (double range : {0.0, 3000.0}) {
        TmaWorld fresh;
        fresh.settings.crew = true;
        fresh.model.host.entityField = &FieldForTest;
        TmaStraightRun run(0, 8000, 0, 5);
        g_run = &run;
        TmaFakeTrack& t = fresh.list.Add('S', 1, 5);
        ContactDetection d;
        d.latest = d.first = 950;
        d.bearing = 45;
        d.range = range;
        t.lists[7].push_back(d);
        std::vector<_Action> out;
        fresh.model.CrewPass(out);
        ASSERT_EQ(t.setSolutions, 1);
        // 45 plus 180: the contact is taken to head straight for the own ship.
        EXPECT_DOUBLE_EQ(t.solution.course, 225);
        EXPECT_DOUBLE_EQ(t.solution.speed, 10);
        const double yards = range > 0 ? range * 1.0936 : 10000;
        EXPECT_NEAR(t.solution.range, yards * 0.9144, 1e-9);
        EXPECT_NEAR(tma::Bearing({}, {t.solution.x, t.solution.y}), 45, 1e-9);
    }
}

TEST_F(CrewFixture, TenTriesAboveFortyKnotsGiveTwenty)
{
    // At 60 knots the true motion is above the limit, so the fixed 20 is expected and not the
    // solved speed.
    TmaStraightRun run(5000, 10000, 90, 60);
    g_run = &run;
    TmaFakeTrack& t = w.list.Add('S', 1, 5);
    Observe(t, run, 500, 1000);
    Pass();
    ASSERT_EQ(t.setSolutions, 1);
    EXPECT_EQ(t.solution.speed, 20);
}

TEST_F(CrewFixture, TracksOfOnePlatformMergeAtTheNextThirdTick)
{
    TmaStraightRun run(5000, 10000, 90, 10);
    g_run = &run;
    Observe(w.list.Add('S', 1, 5), run, 500, 1000);
    Observe(w.list.Add('T', 2, 5), run, 500, 1000);
    std::vector<_Action> asked;
    // The merge falls on one tick in three, so three ticks in a row meet it once wherever the
    // count starts.
    for (int tick = 0; tick < 3; ++tick) {
        std::vector<_Action> out;
        w.clock += 1;
        w.model.TimerTick(out);
        for (const _Action& a : out)
            if (a.code == 13402)
                asked.push_back(a);
    }
    ASSERT_EQ(asked.size(), 1u);
    // Merging takes two steps: the model asks for a free number with action 13402, and the two
    // tracks become one when the answer arrives here.
    w.model.OnFreeNumber(3);
    ASSERT_EQ(w.list.tracks.size(), 1u);
    EXPECT_EQ(w.list.tracks[0]->letter, 'M');
    EXPECT_EQ(w.list.tracks[0]->number, 3);
}

TEST_F(CrewFixture, ATrackWhosePlatformIsGoneIsDropped)
{
    w.list.Add('S', 1, 5);
    // No run is set in this test, so FieldForTest would give null for both tracks; the negative
    // platform id is what sets this one apart, and track 1 with id 5 stays.
    TmaFakeTrack& lost = w.list.Add('S', 2, -5);
    (void)lost;
    Pass();
    ASSERT_EQ(w.list.tracks.size(), 1u);
    ASSERT_EQ(w.list.dropped.size(), 1u);
    EXPECT_EQ(w.list.dropped[0]->marked, 1);
    EXPECT_EQ(w.list.dropped[0]->number, 2);
}

TEST_F(CrewFixture, AStaleMergeIsSplit)
{
    TmaFakeTrack& m = w.list.Add('M', 4, 5);
    m.merged = {5, 6};
    const std::vector<_Action> out = Pass();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, 13406);
    // The cast to the interface comes first because a base's address can differ from the object's,
    // and the action carries the interface pointer.
    EXPECT_EQ(out[0].value, reinterpret_cast<intptr_t>(static_cast<ContactTrackInterface*>(&m)));
}

TEST_F(CrewFixture, LinesWithoutACrossingKeepThePreviousSolution)
{
    // Course 45 from bearings of 45 taken along a line: the course line runs parallel to them.
    TmaStraightRun run(7071, 7071, 45, 10);
    g_run = &run;
    TmaFakeTrack& t = w.list.Add('S', 1, 5);
    for (double time = 1000; time >= 500; time -= 100) {
        ContactDetection d;
        d.latest = d.first = time;
        // The own ship runs from 0 to 1500 m east, so the bearing lines are separate and not one
        // line repeated.
        d.ownX = (time - 500) * 3;
        d.ownY = 0;
        d.bearing = 45;
        d.course = 45;
        t.lists[8].push_back(d);
    }
    // Marker values: x is 1, so a solution written by the pass would show.
    t.solution = {10, 1, 2, 3, 4, 5, 6};
    Pass();
    EXPECT_EQ(t.setSolutions, 0);
    EXPECT_EQ(t.solution.x, 1);

    // An east-west bearing line still crosses.
    TmaStraightRun east(10000, 0, 0, 10);
    g_run = &east;
    TmaFakeTrack& u = w.list.Add('S', 2, 6);
    Observe(u, east, 500, 1000);
    w.list.tracks.erase(w.list.tracks.begin());
    Pass();
    ASSERT_EQ(u.setSolutions, 1);
    for (double v : {u.solution.x, u.solution.y, u.solution.course, u.solution.speed, u.solution.range})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(u.solution.course, 0, 0.01);
}

TEST_F(CrewFixture, LowSkillErrsButStaysFiniteAndRepeatsFromTheSeed)
{
    TmaStraightRun run(5000, 10000, 90, 10);
    g_run = &run;
    std::vector<ContactSolutionRecord> runs;
    // Both rounds build their own world with the same seed, so the results must match exactly and
    // not just closely.
    for (int twice = 0; twice < 2; ++twice) {
        TmaWorld v;
        v.settings.crew = true;
        v.settings.skill = 0;
        v.model.host.entityField = &FieldForTest;
        v.model.random.Seed(99);
        v.model.plot.range = 50000; // far from the truth, so the cap leaves the error
        TmaFakeTrack& t = v.list.Add('S', 1, 5);
        t.solution.course = 0; // far from the heading, so the course error is not capped
        // The 100 s step leaves a single record here, at 1000.
        Observe(t, run, 950, 1000);
        std::vector<_Action> out;
        v.model.CrewPass(out);
        ASSERT_EQ(t.setSolutions, 1);
        // Copied out, since the world v ends with the round.
        runs.push_back(t.solution);
    }
    EXPECT_EQ(runs[0].x, runs[1].x);
    EXPECT_EQ(runs[0].course, runs[1].course);
    EXPECT_TRUE(std::isfinite(runs[0].speed));
}

} // namespace
