// engineprobe end to end against the real engine library: both clocks advance, and a missing
// library names the failing step.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tools/ToolTesting.h"

namespace {

ProgramResult RunProbe(const std::string& args)
{
    return RunCommandLine(std::string(ENGINEPROBE_PROGRAM) + " " + args + " 2>&1");
}

TEST(EngineProbe, BothClocksRunToTheEnd)
{
    // The 40 game seconds pass in little more than one real second at this compression.
    const ProgramResult r = RunProbe("--root " VELMORA_BINARY_DIR "/lib --seconds 40 --compression 32");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    // Only the last line matters: it is the one printed after the loop has ended.
    std::string line, last;
    while (std::getline(lines, line))
        last = line;
    double game = 0, engine = 0;
    int paused = -1;
    ASSERT_EQ(std::sscanf(last.c_str(), "game %lf engine %lf paused %d", &game, &engine, &paused), 3) << r.out;
    EXPECT_GE(game, 40.0);
    // The upper bound leaves 20 game seconds, about 0.6 real seconds at compression 32, for a
    // frame that is late on a busy machine.
    EXPECT_LT(game, 60.0);
    EXPECT_GT(engine, 0.0) << "the engine advanced its own channel";
    // The engine's clock may lag behind the game's but must not pass it.
    EXPECT_LE(engine, game);
    EXPECT_EQ(paused, 0);
}

TEST(EngineProbe, FailingStepsAndUsage)
{
    const ProgramResult missing = RunProbe("--root /nonexistent --seconds 1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("engineprobe: connect failed"), std::string::npos) << missing.out;
    // A missing value, a number out of range and an unknown option all end with status 2, before
    // the engine is touched.
    EXPECT_EQ(RunProbe("--seconds").status, 2);
    EXPECT_EQ(RunProbe("--compression 0").status, 2);
    EXPECT_EQ(RunProbe("--bogus 1").status, 2);
}

} // namespace
