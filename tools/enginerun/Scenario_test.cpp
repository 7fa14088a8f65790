// The scenario reader: statements, options, events in time order, and the line of the first fault.
#include <gtest/gtest.h>

#include "tools/enginerun/Scenario.h"

namespace {

// One text holds a line for each statement under test, and its events are written out of time
// order on purpose, so the parse has to fill the lists and also sort the events before the checks
// below can hold.
TEST(Scenario, ReadsEveryStatement)
{
    // The comment line and the trailing comment after the sea depth must both drop out: the depth
    // is still expected to read as 1200.
    const char* text =
        "# a comment line\n"
        "seed 7\n"
        "ini 4000 8 2000\n"
        "sea 1200   # trailing comment\n"
        "database ../db\n"
        "island 100 -200 3000 150 2000\n"
        "alliance 0 2\n"
        "class Kestrel base=frigate maxSpeed=31 doctrine=Escort\n"
        "platform 5 Kestrel side=1 x=10.5 y=-20 depth=-30 speed=12 heading=270 flags=192 guide=4\n"
        "order 5 1 100 200 speed=15 kind=7 area=1000,-2000,5000,3000\n"
        "order 5 2 300 400 final\n"
        "at 90 remove 5\n"
        "at 30 hit 5 40\n"
        "at 60 command 5 14 3.5 dur=10\n"
        "at 45 platform 6 Kestrel side=2\n"
        "at 50 order 6 1 0 0 parent=3\n"
        "at 70 transient 0 12 3 dur=4\n"
        "at 100 stop\n"
        "at 80 steer 5 course=90 depth=-100\n";
    Scenario s;
    std::string error;
    ASSERT_TRUE(ReadScenario(text, s, error)) << error;
    EXPECT_EQ(s.seed, 7);
    EXPECT_EQ(s.blockSize, 2000);
    EXPECT_EQ(s.seaDepth, 1200);
    EXPECT_EQ(s.database, "../db");
    ASSERT_EQ(s.islands.size(), 1u);
    EXPECT_EQ(s.islands[0].y, -200);
    ASSERT_EQ(s.classes.size(), 1u);
    EXPECT_EQ(s.classes[0].doctrine, "Escort");
    // Of the three options on the class line only maxSpeed counts as a field; base= and doctrine=
    // go to members of their own, so a size of 2 or 3 here would mean that an option leaked into
    // the record fields.
    EXPECT_EQ(s.classes[0].fields.size(), 1u);
    ASSERT_EQ(s.platforms.size(), 1u);
    const ScenarioPlatform& p = s.platforms[0];
    EXPECT_EQ(p.id, 5);
    EXPECT_EQ(p.x, 10.5);
    EXPECT_EQ(p.heading, 270);
    EXPECT_EQ(p.flags, 192);
    EXPECT_EQ(p.guide, 4);
    ASSERT_EQ(s.orders.size(), 2u);
    EXPECT_EQ(s.orders[0].kind, 7);
    EXPECT_EQ(s.orders[0].area[1], -2000);
    EXPECT_EQ(s.orders[0].area[3], 3000);
    // The second order gives no area, and a first corner of 0 is what marks that. The same rule is
    // why the fault cases refuse area=0,2,3,4.
    EXPECT_EQ(s.orders[1].area[0], 0) << "no area";
    EXPECT_FALSE(s.orders[0].final);
    EXPECT_TRUE(s.orders[1].final);
    std::vector<double> times;
    for (const ScenarioEvent& e : s.events)
        times.push_back(e.time);
    // The lines give the times as 90, 30, 60, 45, 50, 70, 100, 80. The checks by index around this
    // one rely on the sorted order: index 5 is the steer at 80 and index 0 the hit at 30.
    EXPECT_EQ(times, (std::vector<double>{30, 45, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(s.events[5].kind, ScenarioEvent::Steer);
    EXPECT_TRUE(s.events[5].hasCourse && s.events[5].hasDepth && !s.events[5].hasSpeed);
    EXPECT_EQ(s.events[5].depth, -100);
    EXPECT_EQ(s.events[0].kind, ScenarioEvent::Hit);
    EXPECT_EQ(s.events[0].level, 40);
    EXPECT_EQ(s.events[2].order.parent, 3);
    EXPECT_EQ(s.events[3].duration, 10);
    EXPECT_EQ(s.events[4].channel, 12);
}

// A platform's route kind: what every point of its route becomes at activation (0 unless given).
TEST(Scenario, APlatformCarriesItsRouteKind)
{
    Scenario s;
    std::string error;
    // The route kind is checked on both paths that build a platform: a platform line of its own
    // and one inside an at line. Platform 2 leaves the option out and must keep the default 0.
    ASSERT_TRUE(ReadScenario("class A base=frigate\nplatform 1 A route=7\nplatform 2 A\nat 5 platform 3 A route=8\n", s,
                             error))
        << error;
    ASSERT_EQ(s.platforms.size(), 2u);
    EXPECT_EQ(s.platforms[0].routeKind, 7);
    EXPECT_EQ(s.platforms[1].routeKind, 0);
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].platform.routeKind, 8);
}

TEST(Scenario, FaultsNameTheirLine)
{
    struct Case {
        const char* text;
        const char* errorStart;
    } cases[] = {
        {"seed\n", "1:"},
        {"\n\nsea deep\n", "3:"},
        {"seed 1\ndatabase a b\n", "2:"},
        {"ini 4000 8\n", "1:"},
        {"ini 70000 8 2000\n", "1:"},
        {"island 0 0 0 10 10\n", "1:"},
        {"alliance 0 9\n", "1:"},
        {"class A base=battleship\n", "1:"},
        {"class A base=frigate\nclass A base=frigate\n", "2:"},
        {"class A base=frigate speed=fast\n", "1:"},
        {"platform 1 Nothing\n", "1:"},
        {"class A base=frigate\nplatform 70000 A\n", "2:"},
        {"class A base=frigate\nplatform 1 A side=8\n", "2:"},
        {"class A base=frigate\nplatform 1 A heading=360\n", "2:"},
        {"order 1 2 3\n", "1:"},
        {"order 1 2 3 4 last\n", "1:"},
        {"order 1 2 3 4 area=1,2,3\n", "1:"},
        {"order 1 2 3 4 area=0,2,3,4\n", "1:"},
        {"order 1 2 3 4 area=1,2,3,x\n", "1:"},
        {"at -1 stop\n", "1:"},
        {"at 5 explode 1\n", "1:"},
        {"at 5 hit 1 101\n", "1:"},
        {"at 5 command 1 28 0\n", "1:"},
        {"x=1\n", "1:"},
        {"launch 1\n", "1:"},
        {"sea nan\n", "1:"},
        {"sea 1e999\n", "1:"},
        {"at 3 steer 1\n", "1:"},
        {"at 3 steer 1 course=north\n", "1:"},
        // A field the line does not take is refused, not ignored.
        {"class A base=frigate\nplatform 1 A colour=red\n", "2:"},
        {"class A base=frigate\nplatform 1 A route=256\n", "2:"},
        {"order 1 2 3 4 sped=10\n", "1:"},
        {"at 5 remove 1 now=1\n", "1:"},
        {"at 5 steer 1 course=10 rudder=5\n", "1:"},
        {"at 5 stop soon=1\n", "1:"},
        {"class A base=frigate\nat 5 platform 1 A routekind=7\n", "2:"},
        {"ocean tide=2\n", "1:"},
    };
    for (const Case& c : cases) {
        Scenario s;
        std::string error;
        EXPECT_FALSE(ReadScenario(c.text, s, error)) << c.text;
        // A reverse search that may only match at position 0 is a prefix test: the message has to
        // begin with the line number and its colon.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.text << " -> " << error;
        // A line number, a colon and a space make three characters, so anything longer carries
        // some text of its own.
        EXPECT_GT(error.size(), 3u) << "a reason follows the line";
    }
}

TEST(Scenario, SensorSwitchNamesItsSensorLine)
{
    const char* head = "sensor Ear kind=2\nsensor Pinger kind=1 intercept=2 sweep=12\n";
    // The three switches are written for the times 9, 5 and 7, so after sorting index 0 is the
    // single sweep, index 1 the plain switch on and index 2 the switch off.
    Scenario s;
    std::string error;
    ASSERT_TRUE(ReadScenario(std::string(head) + "at 9 sensor 3 Pinger off\nat 5 sensor 3 Pinger on sweep=0 at=10,-20,-30\n"
                                                 "at 7 sensor 3 Pinger on\n",
                             s, error))
        << error;
    ASSERT_EQ(s.events.size(), 3u);
    const ScenarioEvent& once = s.events[0];
    EXPECT_EQ(once.kind, ScenarioEvent::SensorSwitch);
    EXPECT_EQ(once.id, 3);
    EXPECT_EQ(once.sensor, 1) << "the index of its sensor line";
    EXPECT_EQ(once.level, 1);
    EXPECT_EQ(once.value, 0) << "one sweep";
    EXPECT_EQ(once.at[1], -20);
    // With no sweep= on the switch, the value comes from the Pinger line. An explicit sweep=0 must
    // stay 0 and not fall back to 12, which the event before this one checks.
    EXPECT_EQ(s.events[1].value, 12) << "the line's own sweep";
    EXPECT_EQ(s.events[1].at[0], 0);
    EXPECT_EQ(s.events[2].level, 0);

    // The sweep cases probe the edges of the interval: negative, not a number, and above 0 but
    // below 1/32 s (0.03 is less than 0.03125). The others give an unknown sensor, no switch word,
    // a wrong one, and a place with two coordinates.
    for (const char* bad : {"at 5 sensor 3 Sonar on\n", "at 5 sensor 3 Pinger\n", "at 5 sensor 3 Pinger up\n",
                            "at 5 sensor 3 Pinger on sweep=-1\n", "at 5 sensor 3 Pinger on sweep=nan\n",
                            "at 5 sensor 3 Pinger on sweep=1e-10\n", "at 5 sensor 3 Pinger on sweep=0.03\n",
                            "at 5 sensor 3 Pinger on at=1,2\n"}) {
        EXPECT_FALSE(ReadScenario(std::string(head) + bad, s, error)) << bad;
        // The two sensor lines of the head come first, so the bad line is the third each time.
        EXPECT_EQ(error.rfind("3:", 0), 0u) << bad << " -> " << error;
    }
}

} // namespace
