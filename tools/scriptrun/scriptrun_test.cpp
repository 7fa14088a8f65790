// The scriptrun program end to end: output lines, their order, exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/ToolTesting.h"

namespace {

ProgramResult RunProgram(const std::string& args)
{
    return RunCommandLine(std::string(SCRIPTRUN_PROGRAM) + " " + args + " 2>/dev/null");
}

ProgramResult RunScript(const char* text, const std::string& names)
{
    const char* path = "scriptrun_test_script.txt";
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return {};
    std::fputs(text, f);
    std::fclose(f);
    ProgramResult r = RunProgram(std::string(path) + " " + names);
    std::remove(path);
    return r;
}

TEST(Scriptrun, PrintsDebugLinesInRunOrderThenTheVariables)
{
    struct Case {
        const char* text;
        const char* names;
        const char* out;
    };
    const Case cases[] = {
        {"var x var s x = ( 2 + 3 * 4 ) s = \"hi there\"", "x s X nope", "x 20\ns hi there\nX 20\nnope ?\n"},
        {"var x debug 1 x = 2 debugstring \"a\" debug x", "x", "1.000000\na\n2.000000\nx 2\n"},
        {"var third third = ( 1 / 3 )", "third", "third 0.3333333333\n"},
        {"var big big = 12345678901", "big", "big 1.23456789e+10\n"},
        {"var x func f { x = 1 } f \"lit\"", "f lit x", "f ?\nlit ?\nx 1\n"},
        {"y = 1", "y", "y ?\n"}, // a compile error: the script runs as empty
        {"var x x = 2 + 3 * 4 debug 9", "x", "script scriptrun_test_script.txt stopped: value stack empty\nx 2\n"},
    };
    for (const auto& c : cases) {
        ProgramResult r = RunScript(c.text, c.names);
        EXPECT_EQ(r.status, 0) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
    }
}

// An unreadable file is a failure like any tool's (1); a missing argument is a usage error (2).
TEST(Scriptrun, UnreadableFileExitsWithOneAndNoArgumentWithTwo)
{
    ProgramResult r = RunProgram("no_such_script_file.txt x");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(RunProgram("").status, 2);
}

} // namespace
