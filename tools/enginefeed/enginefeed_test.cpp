// enginefeed end to end: a platform announced, moving and printed; errors and usage.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/ToolTesting.h"

namespace {

// The inner block closes the stream, so the text is on disk before the program opens it. Standard
// error is joined to the output, which lets the tests look for error messages in r.out.
ProgramResult Feed(const std::string& text, const std::string& args = "")
{
    {
        std::ofstream f("feed.txt");
        f << text;
    }
    return RunCommandLine(std::string(ENGINEFEED_PROGRAM) + " feed.txt " + args + " 2>&1");
}

TEST(EngineFeed, MovesAndPrintsTheMirror)
{
    // 901 has no motion yet: the model's rest state faces east.
    const ProgramResult r = Feed("# a frigate heading east at 10 m/s\n"
                                 "25 id=900 t=0 x=1000 y=2000 z=-50 speed=10 heading=90\n"
                                 "23 id=900 entity=7 side=2\n"
                                 "23 id=901 entity=8 side=1\n"
                                 "print\n"
                                 "advance 10\n"
                                 "print\n");
    // Ten seconds at 10 m/s on heading 90 add 100 to x and leave y alone. The motion record of 900
    // comes before the record naming its entity and side, and the print must still join the two.
    // The first column is the feed's time, moved only by "advance".
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "0.0 900 7 2 1000.0 2000.0 -50.0 90.0 19.7\n"
                     "0.0 901 8 1 0.0 0.0 0.0 90.0 0.0\n"
                     "10.0 900 7 2 1100.0 2000.0 -50.0 90.0 19.7\n"
                     "10.0 901 8 1 0.0 0.0 0.0 90.0 0.0\n");
}

TEST(EngineFeed, BadLinesAndUsage)
{
    ProgramResult r = Feed("25 id=900 t=0 colour=3\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("line 1: record 25 has no field colour"), std::string::npos) << r.out;
    r = Feed("print\n77 id=1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("line 2: unknown record type 77"), std::string::npos) << r.out;
    r = Feed("25 id=abc\n");
    EXPECT_EQ(r.status, 1);
    // "--db" as the last argument has no folder to take, which is a usage error.
    EXPECT_EQ(Feed("", "--db").status, 2);
}

TEST(EngineFeed, LinesThatNeverEndOrCarryControlBytesAreRefusedPrintably)
{
    {
        std::ofstream f("endless.txt", std::ios::binary);
        f << "print\n";
        // This makes a second line of a million characters with no end. The reader has to give up
        // at its limit, and the bound on the output size below shows that the line is not echoed.
        for (int i = 0; i < 1000; ++i)
            f << std::string(1000, 'x');
    }
    ProgramResult r = RunProgram({ENGINEFEED_PROGRAM, "endless.txt"}, {0, {}, 20});
    EXPECT_EQ(r.status, 1) << r.out.substr(0, 200);
    EXPECT_NE(r.out.find("line 2: longer than 4096 bytes"), std::string::npos) << r.out.substr(0, 200);
    EXPECT_LT(r.out.size(), 200u);
    // The literal is split after \x9b because a hex escape takes every hex digit that follows and
    // would swallow the 31.
    std::ofstream("hostile.txt", std::ios::binary) << "25 id=900 \x1b]0;owned\x07\x1b[2J=1 \xff\x9b" "31m\n";
    r = RunProgram({ENGINEFEED_PROGRAM, "hostile.txt"}, {0, {}, 20});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("line 1: "), std::string::npos) << r.out;
    // Only line breaks and printable ASCII may come out. Bytes from 0x80 up fail whether char is
    // signed or not.
    for (char c : r.out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(static_cast<unsigned char>(c));
}

TEST(EngineFeed, PipesDevicesAndFoldersAreRefusedAtOnce)
{
    ::unlink("pipe.txt");
    // mkfifo fails on an existing name, so a pipe left by an earlier run is removed first. The
    // folder may already exist, so that result is not checked.
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    ::mkdir("folder", 0700);
    // Nobody writes to the pipe and /dev/zero never ends, so a program that opened or read them in
    // the ordinary way would hang here.
    for (const char* input : {"pipe.txt", "/dev/zero", "folder"}) {
        const ProgramResult r = RunProgram({ENGINEFEED_PROGRAM, input}, {0, {}, 20});
        EXPECT_EQ(r.status, 1) << input << ": " << r.out;
        EXPECT_NE(r.out.find("no such regular file"), std::string::npos) << r.out;
    }
}

} // namespace
