// engineprobe end to end against the real engine library: both clocks advance, and a missing
// library names the failing step.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

struct Result {
    std::string out;
    int status = -1;
};

Result RunProbe(const std::string& args)
{
    Result r;
    const std::string command = std::string(ENGINEPROBE_PROGRAM) + " " + args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(EngineProbe, BothClocksRunToTheEnd)
{
    const Result r = RunProbe("--root " VELMORA_BINARY_DIR "/lib --seconds 40 --compression 32");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::string line, last;
    while (std::getline(lines, line))
        last = line;
    double game = 0, engine = 0;
    int paused = -1;
    ASSERT_EQ(std::sscanf(last.c_str(), "game %lf engine %lf paused %d", &game, &engine, &paused), 3) << r.out;
    EXPECT_GE(game, 40.0);
    EXPECT_LT(game, 60.0);
    EXPECT_GT(engine, 0.0) << "the engine advanced its own channel";
    EXPECT_LE(engine, game);
    EXPECT_EQ(paused, 0);
}

TEST(EngineProbe, FailingStepsAndUsage)
{
    const Result missing = RunProbe("--root /nonexistent --seconds 1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("engineprobe: connect failed"), std::string::npos) << missing.out;
    EXPECT_EQ(RunProbe("--seconds").status, 2);
    EXPECT_EQ(RunProbe("--compression 0").status, 2);
    EXPECT_EQ(RunProbe("--bogus 1").status, 2);
}

} // namespace
