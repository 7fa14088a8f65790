// simrun against the real engine on the sample install: every platform ordered to a speed moves,
// the output has its header and end lines, and bad arguments are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tools/ToolTesting.h"

namespace {

ProgramResult RunSimrun(const std::string& args)
{
    return RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " SIMRUN_SAMPLE " " + args + " 2>/dev/null");
}

struct Row {
    double x, y, knots;
};

TEST(Simrun, ShipsOrderedToASpeedMove)
{
    const ProgramResult r = RunSimrun("--mission Keldran.ms --seconds 120 --every 120 --compression 64");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "# simrun Keldran.ms seed 1 hull 1");
    std::map<int, Row> start, end;
    std::string last;
    while (std::getline(lines, line)) {
        last = line;
        double t, x, y, z, heading, knots;
        int id, record, side;
        if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf %lf %lf", &t, &id, &record, &side, &x, &y, &z, &heading,
                        &knots) == 9)
            (t == 0.0 ? start : end)[id] = {x, y, knots};
    }
    EXPECT_EQ(last.rfind("END ", 0), 0u) << last;
    ASSERT_GE(start.size(), 2u) << r.out;
    EXPECT_EQ(start.size(), end.size());
    EXPECT_EQ(start.count(1), 1u) << "the player's boat";
    for (const auto& [id, s] : start) {
        const double moved = std::hypot(end[id].x - s.x, end[id].y - s.y);
        EXPECT_GE(moved, 0.5 * s.knots * 2000.0 * 0.9144 / 3600.0 * 120.0) << "platform " << id;
    }
}

TEST(Simrun, OnlyAPlatformWithAStationListIsPlayed)
{
    // Hull 5 of Keldran is a merchant marked drivable; its class has no crew stations.
    const ProgramResult refused = RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " SIMRUN_SAMPLE
                                                 " --mission Keldran.ms --hull 5 --seconds 1 2>&1");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("Keldran.ms has no playable platform with hull 5"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("# simrun"), std::string::npos) << "nothing was played";
    const ProgramResult played = RunSimrun("--mission Keldran.ms --hull 1 --seconds 1 --every 1");
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_EQ(played.out.rfind("# simrun Keldran.ms seed 1 hull 1\n", 0), 0u) << played.out;
}

// With --messages the engine's records reach the output as the dispatcher receives them, in
// enginerun's form, beside the mirror lines: the escort's radar switching on among them.
TEST(Simrun, MessagesShowWhatTheDispatcherReceives)
{
    const ProgramResult r = RunSimrun("--mission Corran.ms --seconds 10 --every 10 --compression 64 --messages");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line;
    int sensorOn = 0, mirror = 0, platformInfo = 0;
    while (std::getline(lines, line)) {
        double t;
        int type, id, sensor;
        char name[32];
        if (std::sscanf(line.c_str(), "%lf %d %31s id=%d", &t, &type, name, &id) == 4) {
            platformInfo += type == 23 && std::string(name) == "PlatformInfo";
            if (type == 35 && std::sscanf(line.c_str(), "%*f 35 SensorState id=%*d sensor=%d", &sensor) == 1 &&
                line.size() > 5 && line.compare(line.size() - 5, 5, " on=1") == 0)
                ++sensorOn;
        } else if (line.rfind("10.0 ", 0) == 0) {
            ++mirror;
        }
    }
    EXPECT_GE(sensorOn, 1) << r.out;
    EXPECT_GE(platformInfo, 1) << r.out;
    EXPECT_GE(mirror, 2) << r.out;
    const ProgramResult quiet = RunSimrun("--mission Corran.ms --seconds 10 --every 10 --compression 64");
    EXPECT_EQ(quiet.out.find("SensorState"), std::string::npos);
}

TEST(Simrun, RefusedArguments)
{
    EXPECT_EQ(RunSimrun("").status, 2);
    EXPECT_EQ(RunSimrun("--mission ../Keldran.ms").status, 2);
    EXPECT_EQ(RunSimrun("--mission Keldran.ms --compression 0").status, 2);
    EXPECT_EQ(RunSimrun("--mission Nowhere.ms").status, 1);
}

} // namespace
