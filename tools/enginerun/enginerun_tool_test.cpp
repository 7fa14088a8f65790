// enginerun's saves: a save file it cannot write fails the run and names the file, and a save
// asked for at or after the run's end is a wrong command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tools/ToolTesting.h"

namespace {

// Each test runs the real program through RunProgram and judges it from outside: by its exit
// status, the text it printed and, where saves matter, the files it left. Status 1 stands for a
// file that could not be used, 2 for a refused command line and 0 for a full run. Relative file
// names are looked up in the directory the tests run in, so the program and the checks must share
// it.
const std::string kScenario = VELMORA_SOURCE_DIR "/content/scenarios/bank.txt";

} // namespace

TEST(EnginerunSaveAt, ASaveThatCannotBeWrittenFailsTheRunAndKeepsTheTarget)
{
    const std::string old = "an older save, which stays whole\n";
    for (const WriteTarget& t : MakeWriteTargets("enginerun_save", ".sav", old, 64)) {
        // The save falls halfway through the run, at 10 of 20 seconds. The mirror line stamped
        // 20.000 can therefore only come after the failed save, which is how the test sees that
        // the run went on.
        const ProgramResult r = RunProgram({ENGINERUN_TOOL, kScenario, "--seconds", "20", "--mirror", "10", "--save-at", "10", t.path},
                                           ProgramLimits{t.fileBytes, {}, 120});
        EXPECT_EQ(r.status, 1) << t.kind << "\n" << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find("enginerun: cannot write " + t.path + ": "), std::string::npos) << t.kind;
        EXPECT_EQ(r.out.find(" T Saved "), std::string::npos) << t.kind << ": no Saved line for a save that was not made";
        EXPECT_NE(r.out.find("20.000 M Mirror"), std::string::npos) << t.kind << ": the run goes on to its end";
        EXPECT_TRUE(TargetUnchanged(t, old)) << t.kind;
    }
}

TEST(EnginerunSaveAt, AnUnwritableNameIsPrintedAsText)
{
    // The name holds a raw escape byte, while the expected text holds four printable characters,
    // \x1B, in its place; the rest of the name stays as it is.
    struct Case {
        const char* name;
        const char* printed;
    } cases[] = {
        {"no_such_folder/\x1b[2Jsave", "enginerun: cannot write no_such_folder/\\x1B[2Jsave: "},
        {"", "enginerun: cannot write : "},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunProgram({ENGINERUN_TOOL, kScenario, "--seconds", "20", "--save-at", "10", c.name});
        EXPECT_EQ(r.status, 1) << c.printed;
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out.substr(0, 2000);
    }
}

TEST(EnginerunSaveAt, ASaveOrRestoreAtOrAfterTheRunsEndIsAWrongCommandLine)
{
    // The limit itself is refused: 20 of 20 seconds gives status 2, 19.5 gives 0. The second case
    // puts --seconds last, so the times can only be compared once the whole command line is read.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--seconds", "20", "--save-at", "21", "late.sav"}, 2},
        {{"--save-at", "21", "late.sav", "--seconds", "20"}, 2},
        {{"--seconds", "20", "--restore-at", "30", "late.sav"}, 2},
        {{"--seconds", "20", "--save-at", "20", "late.sav"}, 2},
        {{"--seconds", "20", "--save-at", "19.5", "end.sav"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{ENGINERUN_TOOL, kScenario};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = RunProgram(args, ProgramLimits{0, {}, 120});
        EXPECT_EQ(r.status, c.status) << c.args[3] << "\n" << r.out.substr(0, 500);
        if (c.status == 2)
            EXPECT_NE(r.out.find("usage: enginerun"), std::string::npos) << c.args[3];
    }
    // The four refused cases share one name, so a single check covers them. A late.sav left in the
    // directory beforehand would fail it too.
    EXPECT_TRUE(std::filesystem::exists("end.sav"));
    EXPECT_FALSE(std::filesystem::exists("late.sav"));
}

TEST(EnginerunNames, NamesFromTheCommandLineAndTheScenarioReachTheTerminalAsText)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program opens it.
    std::ofstream("enginerun_\x1b[31mred.txt") << "seed 1\nat 5 user 1 \x1b]0;x\x07\n";
    struct Case {
        std::vector<std::string> args;
        const char* printed;
    } cases[] = {
        {{"missing_\x1b[2J.txt"}, "missing_\\x1B[2J.txt: cannot read the file"},
        {{"enginerun_\x1b[31mred.txt"}, "enginerun_\\x1B[31mred.txt:"},
        {{kScenario, "--restore", "gone_\x07.sav"}, "gone_\\x07.sav: restore failed"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{ENGINERUN_TOOL};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = RunProgram(args, ProgramLimits{0, {}, 120});
        EXPECT_EQ(r.status, 1) << c.printed << "\n" << r.out.substr(0, 500);
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out.substr(0, 500);
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << c.printed;
        EXPECT_EQ(r.out.find('\x07'), std::string::npos) << c.printed;
    }
}
