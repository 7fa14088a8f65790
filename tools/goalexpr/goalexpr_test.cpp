// goalexpr end to end: how goal texts are filed, where a text that does not compile fails, and
// that no bytes make it crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tools/ToolTesting.h"

namespace {

// The tests run the goalexpr program itself and compare its exit status and output. Goal texts go
// byte for byte into one fixed file in the working folder, which is removed after the run, so two
// runs there must not overlap. Their standard error is dropped, which leaves only what the program
// says about the text. The command line test passes its arguments as a list instead, so it can
// give none, two, or a path that is no regular file.
ProgramResult RunGoalexprOn(const std::string& text)
{
    const char* path = "goalexpr_test_input.txt";
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return {};
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ProgramResult r = RunCommandLine(std::string(GOALEXPR_PROGRAM) + " " + path + " 2>/dev/null");
    std::remove(path);
    return r;
}

TEST(Goalexpr, TextsAreFiledByTheWordsTheyUseAsSpelled)
{
    // Only the exact spelling files a goal: "useraction" compiles but adds no list. The lists come
    // out in the program's fixed order, not the text's, so "Attack ... or CounterDetect ..." gives
    // detection before attack.
    struct Case {
        const char* text;
        const char* lists;
    } cases[] = {
        {"IF ( Detect 110 ) then GoalTriggered ENDIF", "lists detection\n"},
        {"IF ( Detect 110 and UserAction == 13704 ) then GoalTriggered ENDIF", "lists user-action detection\n"},
        {"IF ( Detect 110 and useraction == 13704 ) then GoalTriggered ENDIF", "lists detection\n"},
        {"IF ( useraction == 13704 ) then GoalTriggered ENDIF", "lists\n"},
        {"IF ( CompletedGoal -1 3 ) then GoalTriggered ENDIF", "lists completion\n"},
        {"IF ( Attack 3 4 or CounterDetect 1 2 ) then GoalTriggered ENDIF", "lists detection attack\n"},
        {"IF ( LaunchedDSRV ) then GoalTriggered ENDIF", "lists user-action\n"},
        {"; only a comment", "lists\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunGoalexprOn(c.text);
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.out;
        EXPECT_EQ(r.out.rfind("compiled ", 0), 0u) << c.text << "\n" << r.out;
        // The node count on the first line is skipped here; what follows it must match whole, so
        // an extra list fails too.
        const size_t at = r.out.find('\n');
        EXPECT_EQ(r.out.substr(at + 1), c.lists) << c.text;
    }
    // One count is held exactly: "compiled 8" and its line break are 11 characters.
    EXPECT_EQ(RunGoalexprOn("IF ( Detect 110 ) then GoalTriggered ENDIF").out.substr(0, 11), "compiled 8\n");
}

TEST(Goalexpr, TextsThatDoNotCompileSayWhere)
{
    // Lines and columns count from 1 and point at the start of the offending word. An IF left open
    // is reported where it stands, not at the end of the text: in the second case the first IF is
    // closed, so the error is at 3:1. An escape byte is printed as \x1B, while a UTF-8 letter
    // passes unchanged.
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {
        {"IF ( Detect 110 ) then\n  GoalTriggered", "error 1:1 'IF' is never closed\n"},
        {"var x\nIF ( x > 1 ) then GoalTriggered ENDIF\nIF ( Detect 2 ) then\nGoalTriggered\n",
         "error 3:1 'IF' is never closed\n"},
        {"IF ( Detect 110 then GoalTriggered ENDIF", "error 1:36 'ENDIF' while '(' is open\n"},
        {"Detect 2 )", "error 1:10 ')' closes nothing open\n"},
        {"IF ( Dettect 110 ) then GoalTriggered ENDIF", "error 1:6 unknown word 'Dettect'\n"},
        {"  else GoalTriggered", "error 1:3 'else' outside an IF\n"},
        {"IF ( ActionFromString \"open", "error 1:23 string literal without its closing quote\n"},
        {"IF ( Det\x1b[31mect 110 ) then GoalTriggered ENDIF", "error 1:6 unknown word 'Det\\x1B[31mect'\n"},
        {"IF ( D\xc3\xa9tect 110 ) then GoalTriggered ENDIF", "error 1:6 unknown word 'D\xc3\xa9tect'\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunGoalexprOn(c.text);
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
    }
}

TEST(Goalexpr, UnreadableInputIsAFailureAndAWrongCommandLineAUsageError)
{
    ::unlink("goal_pipe.txt");
    // mkfifo fails on a name that exists, hence the unlink before it. Nothing writes to this pipe,
    // so a plain blocking open for reading would wait.
    ASSERT_EQ(::mkfifo("goal_pipe.txt", 0600), 0);
    ::mkdir("goal_folder", 0700);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"/nonexistent/goal.txt"}, 1, "goalexpr: cannot read /nonexistent/goal.txt"},
        {{"goal_folder"}, 1, "goalexpr: cannot read goal_folder"},
        {{"goal_pipe.txt"}, 1, "goalexpr: cannot read goal_pipe.txt"},
        {{"/dev/zero"}, 1, "goalexpr: cannot read /dev/zero"},
        {{}, 2, "usage: goalexpr FILE"},
        {{"a.txt", "b.txt"}, 2, "usage: goalexpr FILE"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {GOALEXPR_PROGRAM};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const ProgramResult r = RunProgram(command, {0, {}, 20});
        EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.out;
        EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << r.out;
    }
}

TEST(Goalexpr, RandomBytesCompileOrSayWhereNot)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated. Lengths run
    // from 0 to 399 bytes, and zero bytes may occur.
    std::mt19937 random(49);
    for (int i = 0; i < 20; ++i) {
        std::string bytes(static_cast<size_t>(random() % 400), '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        const ProgramResult r = RunGoalexprOn(bytes);
        // Status 1 is shared with an unreadable file: what it printed tells them apart.
        const bool compiled = r.status == 0 && r.out.rfind("compiled ", 0) == 0;
        const bool refused = r.status == 1 && r.out.rfind("error ", 0) == 0;
        EXPECT_TRUE(compiled || refused) << "status " << r.status << ": " << r.out;
    }
}

} // namespace
