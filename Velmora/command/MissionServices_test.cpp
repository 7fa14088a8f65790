// The development options of a scripted run: the command line's mission, hull, orders and report
// period, and the timed orders' text.
#include "Velmora/command/MissionServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/shell/CommandLine.h"
#include "Velmora/simclient/FakeSessionRelay.h"
#include "stations/StationPublic.h"

namespace {

// Runs the parsers of the scripted-run options over tables of good and bad text, then checks the
// command line that carries those options, the readout line and the report of a user action to the
// goals. A table loop compares the parsed fields only for accepted text, so what a refused text
// leaves in the output is not fixed here. The last test puts a real goal manager over stub
// services and builds a new one for each case, so that no case sees a goal that an earlier one
// fired.
TEST(TimedOrders, ThreeNumbersWithATimeFromZero)
{
    struct Case {
        const char* text;
        bool ok;
        double time;
        int32_t id, value;
    };
    // A time of "nan" needs its own refusal: every ordered comparison with it is false, so a bare
    // test for time < 0 would let it through. 99999999999 is above the int32_t limit of 2147483647
    // and must be refused, not wrapped.
    const Case cases[] = {
        {"1,1030,0", true, 1, 1030, 0},
        {"2.5,7200,-45", true, 2.5, 7200, -45},
        {"0,7300,12", true, 0, 7300, 12},
        {"-1,7300,12", false, 0, 0, 0},
        {"1,7300", false, 0, 0, 0},
        {"1,7300,12,4", false, 0, 0, 0},
        {"a,b,c", false, 0, 0, 0},
        {"nan,1,1", false, 0, 0, 0},
        {"1,99999999999,1", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TimedOrder o;
        EXPECT_EQ(ParseTimedOrder(c.text, o), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(o.time, c.time) << c.text;
            EXPECT_EQ(o.id, c.id) << c.text;
            EXPECT_EQ(o.value, c.value) << c.text;
        }
    }
}

TEST(TimedOrders, CommandLineCarriesTheScriptedRun)
{
    CommandLineOptions o;
    ResetCommandLineOptions(o);
    ASSERT_TRUE(ParseCommandLine("--mission Keldran.ms --hull 3 --order 1,1030,0 --order 2,7200,90 --report 60 --debugoutput", o,
                                 [](const char*, const char*) {}));
    EXPECT_EQ(o.mission, "Keldran.ms");
    EXPECT_EQ(o.hull, 3);
    // Both orders are kept, in the order given and still as text; splitting them into numbers is
    // the work of ParseTimedOrder.
    EXPECT_EQ(o.orders, (std::vector<std::string>{"1,1030,0", "2,7200,90"}));
    EXPECT_DOUBLE_EQ(o.reportEvery, 60);
    EXPECT_TRUE(o.debugOutput);
    // Without this reset the hull 3 and the period 60 of the first parse could carry over into the
    // checks below.
    ResetCommandLineOptions(o);
    ParseCommandLine("--hull 0 --report -5", o, [](const char*, const char*) {});
    // Hull 0 comes out as -1 and a period of -5 as 0, so neither is kept as given.
    EXPECT_EQ(o.hull, -1);
    EXPECT_DOUBLE_EQ(o.reportEvery, 0);
}

TEST(TimedPresses, FourNumbersWithATimeFromZero)
{
    struct Case {
        const char* text;
        bool ok;
        double time;
        int32_t station, id, value;
    };
    // Element 0 is accepted, as it only shows the station. An empty field is refused rather than
    // read as 0, and so are trailing letters. A negative station fails while a negative value such
    // as -3 passes.
    const Case cases[] = {
        {"5,9040,0,0", true, 5, 9040, 0, 0},
        {"51.5,9040,11200,-3", true, 51.5, 9040, 11200, -3},
        {"5,9040,0", false, 0, 0, 0, 0},
        {"5,9040,0,0,0", false, 0, 0, 0, 0},
        {"5,,0,0", false, 0, 0, 0, 0},
        {"5,90x,0,0", false, 0, 0, 0, 0},
        {"5,-1,0,0", false, 0, 0, 0, 0},
        {"-5,9040,0,0", false, 0, 0, 0, 0},
        {"5,99999999999,0,0", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TimedPress p;
        EXPECT_EQ(ParseTimedPress(c.text, p), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(p.time, c.time) << c.text;
            EXPECT_EQ(p.station, c.station) << c.text;
            EXPECT_EQ(p.id, c.id) << c.text;
            EXPECT_EQ(p.value, c.value) << c.text;
        }
    }
}

TEST(TimedSnapshots, ATimeAndABareName)
{
    struct Case {
        const char* text;
        bool ok;
        double time;
        const char* name;
    };
    // The name becomes part of a file name, so one that holds a path is refused, relative or
    // absolute, as is an empty one.
    const Case cases[] = {
        {"50,bb180", true, 50, "bb180"}, {"0.5,first", true, 0.5, "first"}, {"50,", false, 0, ""},
        {"50,../up", false, 0, ""},      {"50,a/b", false, 0, ""},          {"50,/tmp/x", false, 0, ""},
        {"x,bb", false, 0, ""},          {"-1,bb", false, 0, ""},           {"bb180", false, 0, ""},
    };
    for (const Case& c : cases) {
        TimedSnapshot s;
        EXPECT_EQ(ParseTimedSnapshot(c.text, s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(s.time, c.time) << c.text;
            EXPECT_EQ(s.name, c.name) << c.text;
        }
    }
}

TEST(Readouts, OneLineWithTheTimeToATenth)
{
    EXPECT_EQ(ReadoutLine(12.34, 9040, 11300, "T01 045"), "readout 12.3 9040 11300 T01 045");
    // An empty text still leaves the space after the element number, so the line keeps its shape.
    EXPECT_EQ(ReadoutLine(0, 9020, 5, ""), "readout 0.0 9020 5 ");
    EXPECT_EQ(ReadoutLine(7, 9040, 7, "first\nsecond"), "readout 7.0 9040 7 first") << "the text ends at its line break";
}

} // namespace

namespace {

// A manager with one goal that fires when the navigation screen (9160) opens.
struct UserActionGoal {
    std::unique_ptr<GoalManager> manager;
    ScenarioGoal goal;
    UserActionGoal()
    {
        // The clock stands at 10 and there are no entities, so only the user action can fire the
        // goal. These stubs report no session; the host and client cases differ only by the relay
        // handed to ReportUserActionToGoalManager.
        GoalServices s;
        s.now = [] { return 10.0; };
        s.timeOfDay = [] { return 10.0; };
        s.entities = [](std::vector<GoalEntityView>& out) { out.clear(); };
        s.platformDamage = [](int32_t) { return 0.0; };
        s.ownShipId = [] { return 1; };
        s.gameMode = [] { return 1; };
        s.inSession = [] { return false; };
        s.isHost = [] { return false; };
        s.sendToAll = [](const uint8_t*, size_t) {};
        s.removePlatform = [](int32_t) {};
        s.playAudio = [](const char*) { return true; };
        s.addMessageLine = [](const char*, uint32_t) {};
        manager = std::make_unique<GoalManager>(s);
        goal.id = 7;
        goal.goalType = 3; // no area or platform condition of its own
        goal.expression.Set("IF ( UserAction == 9160 ) then GoalTriggered ENDIF");
        manager->AddGoal(goal);
    }
};

TEST(UserActionReports, ReachTheGoalsWhileTheSimulationRunsOnTheHost)
{
    FakeSessionRelay client(false), host(true);
    // The value is the very number the goal waits for, so a report that mixed up value and code
    // would fire the goal and fail the case.
    _Action other{};
    other.code = 13704;
    other.value = 9160;
    const struct {
        bool running;
        const SessionRelay* session;
        int32_t code;
        const _Action* record;
        bool fires;
    } cases[] = {
        {true, nullptr, 9160, nullptr, true},   // the screen shown: the code alone
        {true, &host, 9160, nullptr, true},
        {true, &client, 9160, nullptr, false},  // the host evaluates
        {false, nullptr, 9160, nullptr, false}, // not yet running
        {true, nullptr, 13704, &other, false},  // another action, whatever its value
        {true, nullptr, 9160, &other, true},    // the code given wins over the record's
    };
    for (const auto& c : cases) {
        UserActionGoal g;
        ReportUserActionToGoalManager(g.manager.get(), c.running, c.session, c.code, c.record);
        EXPECT_EQ(g.manager->IsGoalTriggered(7), c.fires) << c.code << " running " << c.running << " session " << (c.session ? c.session->IsHost() : -1);
    }
    // Nothing is left to compare here; the call passes by returning.
    ReportUserActionToGoalManager(nullptr, true, nullptr, 9160, nullptr); // no goals: nothing
}

} // namespace
