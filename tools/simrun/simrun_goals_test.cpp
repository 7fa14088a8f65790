// simrun --goals on the sample mission Keldran: each goal fires when the platforms and sensors
// printed beside it say it should, once, and the score is the sum of what fired.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ToolTesting.h"

namespace {

struct SimrunGoalDef {
    int type = 0;
    double x = 0, y = 0, radius = 0;
    int points = 0, critical = 0;
};

struct SimrunGoalRun {
    std::map<int, SimrunGoalDef> defs;
    std::map<int, std::vector<double>> fired; // id -> times
    // Snapshot time -> whether a side-1 platform lies strictly inside goal 2's radius.
    std::map<double, bool> side1Inside;
    std::map<double, bool> holds2; // sensor snapshot time -> the own ship holds platform 2
    std::vector<int> score;
};

SimrunGoalRun ParseSimrunGoals(const std::string& out)
{
    SimrunGoalRun run;
    std::istringstream lines(out);
    std::string line;
    double sensorTime = -1;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "goaldef") {
            int id = 0;
            SimrunGoalDef d;
            double start = 0, end = 0;
            in >> id >> d.type >> d.x >> d.y >> d.radius >> start >> end >> d.points >> d.critical;
            run.defs[id] = d;
        } else if (word == "goal") {
            int id = 0;
            std::string what;
            double t = 0;
            in >> id >> what >> t;
            run.fired[id].push_back(t);
        } else if (word == "score") {
            int v = 0;
            while (in >> v)
                run.score.push_back(v);
        } else if (word == "ssp") {
            sensorTime += sensorTime < 0 ? 1 : 60;
            run.holds2[sensorTime] = false;
        } else if (word == "sensor") {
            int mount = 0, target = 0;
            in >> mount >> target;
            if (target == 2)
                run.holds2[sensorTime] = true;
        } else if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])))) {
            const double t = std::stod(word);
            int id = 0, record = 0, side = 0;
            double x = 0, y = 0;
            in >> id >> record >> side >> x >> y;
            const SimrunGoalDef& g = run.defs[2];
            const bool inside = side == 1 && std::hypot(x - g.x, y - g.y) < g.radius;
            run.side1Inside[t] = run.side1Inside[t] || inside;
        }
    }
    return run;
}

// Brenn, the escort that reaches the patrol line first, closes on the player's boat on the way:
// 40 minutes see her there.
TEST(SimrunGoals, KeldranGoalsFireWhenTheirConditionsHoldAndScore)
{
    const ProgramResult r = RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " SIMRUN_SAMPLE
                                           " --fixed-step 50 --mission Keldran.ms --goals --sensors 60 --every 10 --seconds 2400 2>/dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    const SimrunGoalRun run = ParseSimrunGoals(r.out);
    ASSERT_EQ(run.defs.size(), 3u) << r.out;
    EXPECT_EQ(run.defs.at(2).radius, 3657.6) << "2 units of 2000 yards";
    for (const auto& [id, times] : run.fired)
        EXPECT_EQ(times.size(), 1u) << "goal " << id << " fired more than once";

    ASSERT_TRUE(run.fired.count(3)) << r.out;
    EXPECT_LE(run.fired.at(3)[0], 1.0);

    // The area goal: after a snapshot with all side-1 platforms outside, within a second after
    // the first snapshot with one inside.
    double firstInside = -1;
    for (const auto& [t, inside] : run.side1Inside)
        if (inside) {
            firstInside = t;
            break;
        }
    ASSERT_GE(firstInside, 0) << "no side-1 platform reached the patrol line";
    ASSERT_TRUE(run.fired.count(2)) << r.out;
    EXPECT_LE(run.fired.at(2)[0], firstInside + 1.0);
    EXPECT_GT(run.fired.at(2)[0], firstInside - 10.0);

    // The detection goal: not before a sensor holds the K7V, and by the first report that it does.
    ASSERT_TRUE(run.fired.count(1)) << r.out;
    const double t1 = run.fired.at(1)[0];
    for (const auto& [t, holds] : run.holds2) {
        if (holds) {
            EXPECT_LE(t, t1 + 60.0) << "held at " << t << ", fired at " << t1;
            break;
        }
    }
    for (const auto& [t, holds] : run.holds2)
        if (t + 60.0 < t1) {
            EXPECT_FALSE(holds) << "held at " << t << " but fired only at " << t1;
        }

    int achieved = 0, possible = 0;
    for (const auto& [id, d] : run.defs) {
        if (run.fired.count(id))
            achieved += d.points;
        if (d.points > 0)
            possible += d.points;
    }
    ASSERT_EQ(run.score.size(), 4u) << r.out;
    EXPECT_EQ(run.score[0], achieved);
    EXPECT_EQ(run.score[1], possible);
    EXPECT_EQ(run.score[2], possible > 0 ? achieved * 100 / possible : 0);
    EXPECT_EQ(run.score[3], run.fired.count(3) ? 1 : 0);
}

// The training mission's goal brings a held group into play: its platform is nowhere before the
// goal fires and runs on its own course from the first report after.
TEST(SimrunGoals, AGoalBringsItsGroupIntoPlay)
{
    const ProgramResult r = RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " SIMRUN_SAMPLE
                                           " --fixed-step 50 --mission Drill.mt --goals --every 30 --seconds 240 2>/dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    double fired = -1;
    std::vector<double> seen; // report times listing platform 3
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "goal") {
            int id = 0;
            std::string what;
            in >> id >> what >> fired;
            continue;
        }
        int id = 0, record = 0, side = 0;
        double x = 0, y = 0, z = 0, course = 0;
        if (!(in >> id >> record >> side >> x >> y >> z >> course) || id != 3)
            continue;
        seen.push_back(std::stod(first));
        EXPECT_EQ(course, 180.0) << line;
    }
    ASSERT_GE(fired, 120.0) << r.out;
    ASSERT_LE(fired, 125.0) << r.out;
    ASSERT_FALSE(seen.empty()) << "the group's platform never came\n" << r.out;
    EXPECT_GT(seen.front(), fired);
    EXPECT_LE(seen.front(), fired + 30.0);
    EXPECT_EQ(seen.size(), 4u) << "150, 180, 210 and 240";
}

} // namespace
