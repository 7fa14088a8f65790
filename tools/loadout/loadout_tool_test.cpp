// The loadout and fcmodel programs on the sample loadout (fcmodel is added before this folder).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tools/ToolTesting.h"

namespace {

// Runs the two built programs as child processes and judges them by exit status, printed lines and
// the files they leave. Fcmodel runs the model on the sample loadout and returns standard output
// alone, Has looks for a line in such output, and ReadAll fetches files to compare or damage.
// Inputs and outputs have relative names in the working directory, which outlives a run, so tests
// that need a name to be free clear it first. The timing tests expect exact event lines; the
// bad-input tests walk tables of arguments, status and message.
std::string Fcmodel(const std::string& args)
{
    return RunCommandLine(std::string(FCMODEL_TOOL) + " --lod " + SAMPLE_LOADOUT + " " + args + " 2>/dev/null").out;
}

// The added newline pins the end of the line, so "count=4" does not match "count=40". The start is
// not pinned: text that begins in the middle of a line matches too.
bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the bytes as stored. A file that does not open gives an empty string, so
    // the bad-input tests assert the sample's size before they cut it.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(LoadoutTool, PrintsTheSampleLoadoutAndCopiesItByteForByte)
{
    const ProgramResult r = RunCommandLine(std::string(LOADOUT_TOOL) + " print " + SAMPLE_LOADOUT);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(Has(r.out, "inventory format=1047 layout=firecontrol stations=18 lists=3 rooms=2 stock=4"));
    // Indexed by the single digit the pattern captures, so station kinds have to stay within 0 to
    // 6 here. The header's "stations=18" is not counted, as the pattern wants a space and an index
    // after "station".
    int kinds[7] = {};
    const std::regex station("station \\d+ kind=(\\d)");
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), station), end; it != end; ++it)
        ++kinds[std::stoi((*it)[1])];
    // The five counts add up to 6 + 8 + 2 + 1 + 1 = 18, the number of stations in the header,
    // which leaves none for kinds 0 and 4.
    EXPECT_EQ(kinds[1], 6);
    EXPECT_EQ(kinds[2], 8);
    EXPECT_EQ(kinds[3], 2);
    EXPECT_EQ(kinds[5], 1);
    EXPECT_EQ(kinds[6], 1);
    // Numbers start again with each kind: six stations of kind 1 come first, so kind 2 begins at
    // index 6 with number 1, and index 9 is number 4.
    EXPECT_TRUE(Has(r.out, "station 9 kind=2 number=4 list=1 loaded=0 weapon=900 room=0"));
    // An empty station has loaded=-1 and prints weapon 0.
    EXPECT_TRUE(Has(r.out, "station 10 kind=2 number=5 list=1 loaded=-1 weapon=0 room=0"));
    EXPECT_TRUE(Has(r.out, "room 0 id=40 weapon=901 count=4"));
    EXPECT_TRUE(Has(r.out, "stock 1412 count=8"));
    EXPECT_TRUE(Has(r.out, "stock 1414 count=8"));

    ASSERT_EQ(RunCommandLine(std::string(LOADOUT_TOOL) + " copy " + SAMPLE_LOADOUT + " copy.lod").status, 0);
    // Equal only if the reader keeps everything the writer needs, down to the last byte of the
    // file.
    EXPECT_EQ(ReadAll("copy.lod"), ReadAll(SAMPLE_LOADOUT));

    const ProgramResult named = RunCommandLine(std::string(LOADOUT_TOOL) + " print " + SAMPLE_LOADOUT + " --db " + SAMPLE_DIR);
    // Names need the database and text library below SAMPLE_DIR; the output is shown on failure
    // because a missing install shows up there.
    EXPECT_TRUE(Has(named.out, "node 900 category=2 name=\"Heavy torpedo\"")) << named.out;
    EXPECT_TRUE(Has(named.out, "node 1412 category=1 name=\"Noisemaker\""));
    EXPECT_TRUE(Has(named.out, "node 1414 category=1 name=\"Bubble decoy\""));
}

TEST(LoadoutTool, ABadTextNamesItsLineAndAHostileFilePrintsTheBuiltInLoad)
{
    // Only list 0 exists, so list=4 on the third line is the error. The comment line counts as a
    // line, which makes the number 3 and not 2.
    std::ofstream("bad.txt") << "list 0 launcher=1 900:2\n# comment\nstation 0 list=4 at=0,0,0\n";
    const ProgramResult bad = RunCommandLine(std::string(LOADOUT_TOOL) + " make bad.txt bad.lod 2>&1");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("bad.txt:3:"), std::string::npos) << bad.out;

    std::string bytes = ReadAll(SAMPLE_LOADOUT);
    // The first four bytes are the format number, low byte first, so the station count starts at
    // byte 4.
    bytes[4] = 17; // 17 stations
    std::ofstream("hostile.lod", std::ios::binary) << bytes;
    std::ofstream("cut.lod", std::ios::binary) << bytes.substr(0, 999);
    for (const char* file : {"hostile.lod", "cut.lod"}) {
        const ProgramResult r = RunCommandLine(std::string(LOADOUT_TOOL) + " print " + file + " 2>/dev/null");
        // Print succeeds on a refused file, since it shows the load the reader fell back to. The
        // built-in load's 7 lists and 10 stock entries differ from the sample's 3 and 4, so the
        // line below cannot come from a half-read sample.
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(Has(r.out, "inventory format=1047 layout=builtin stations=18 lists=7 rooms=2 stock=10")) << file;
    }
}

TEST(FcmodelTool, TheTimingsOfLoadingAndLaunching)
{
    // One run of the model and one line it has to print; other lines may appear around it.
    struct Case {
        const char* args;
        const char* line;
    };
    // An order is its time, its word and two numbers, for most words a station and a value. A load
    // ordered at 0 gives its event at 510.00, or at 20.00 with --quick, so the runs of 512 and 22
    // seconds just include it. The load ordered for station 6 at 357 gives its event at 357 + 357
    // = 714.00.
    const Case cases[] = {
        {"--seconds 512 --at 0,load,10,0", "event 510.00 10 loading 1 0"},
        {"--quick --seconds 22 --at 0,load,10,0", "event 20.00 10 loading 1 0"},
        {"--seconds 20 --at 0,target,0,3000 --at 0,flood,0,4", "launch 15.00 0 900"},
        {"--quick --seconds 20 --at 0,target,0,3000 --at 0,flood,0,4", "launch 13.00 0 900"},
        {"--quick --seconds 20 --at 0,target,0,3000 --at 0,flood,0,4", "event 6.00 0 equalizing 3 0"},
        {"--seconds 20 --at 0,target,6,3000 --at 0,flood,6,4", "launch 18.00 6 900"},
        {"--quick --seconds 20 --at 0,target,6,3000 --at 0,flood,6,4", "launch 14.00 6 900"},
        {"--seconds 720 --at 0,load,6,1 --at 357,load,6,0", "event 714.00 6 loading 1 0"},
        {"--seconds 21 --at 0,target,0,3000 --at 0,flood,0,4 --at 20,muzzle,0,2", "event 20.25 0 reset 0 2"},
        {"--seconds 2 --at 0,fire,14,1", "event 1.25 14 reset 0 1"},
        {"--seconds 2 --at 1,disable,0,1", "event 1.00 16 reset 0 5"},
    };
    for (const Case& c : cases) {
        const std::string out = Fcmodel(c.args);
        EXPECT_TRUE(Has(out, c.line)) << c.args << "\n" << out;
        // rfind from position 0 can match only at the very start, so the station list has to open
        // the output, and with station 0 loaded as the sample has it.
        EXPECT_TRUE(out.rfind("station 0 kind=1 number=1 loaded=0 weapon=900 progress=100\n", 0) == 0) << c.args;
    }
}

TEST(FcmodelTool, NothingLaunchesOrBecomesReadyBelowTheReserve)
{
    // The target and flood orders are those that launch from station 0 at 15.00 and from station 6
    // at 18.00 in the timing cases. Here the run lasts 40 seconds, so a missing launch comes from
    // the reserve and not from a short run.
    const std::string out = Fcmodel("--reserve 30 --seconds 40 --at 0,target,0,3000 --at 0,flood,0,4 --at 0,target,6,3000 --at 0,flood,6,4");
    EXPECT_EQ(out.find("launch"), std::string::npos) << out;
    EXPECT_EQ(out.find("firing"), std::string::npos) << out;
    // Shows that the model ran to its end: empty output would pass the two checks above as well.
    EXPECT_TRUE(Has(out, "done 40.00"));
}

TEST(FcmodelTool, ASealLoadIsRefusedAndTheOtherRowComesAtTheNextStep)
{
    const std::string seal = Fcmodel("--seconds 3 --at 0,load,16,0");
    // A refused load leaves no event of any sort, not merely no loading event.
    EXPECT_EQ(seal.find("event"), std::string::npos) << seal;
    // A quick-launch switch at 100 s leaves the running 510-s load as it is.
    const std::string quick = Fcmodel("--seconds 512 --at 0,load,10,0 --at 100,quick,0,1 --at 100.25,load,11,0");
    // The same time as without the switch: 0 + 510.
    EXPECT_TRUE(Has(quick, "event 510.00 10 loading 1 0")) << quick;
    // Ordered after the switch, so it takes the quick time: 100.25 + 20 = 120.25.
    EXPECT_TRUE(Has(quick, "event 120.25 11 loading 1 0")) << quick;
}

// Input that cannot be read or used is a failure (status 1, with a message naming it and nothing
// written); a wrong command line is a usage error (status 2).
TEST(LoadoutTool, BadInputFailsAndAWrongCommandLineIsAUsageError)
{
    const std::string sample = ReadAll(SAMPLE_LOADOUT);
    // With a sample of 999 bytes or fewer, substr(0, 999) would return all of it and the cut file
    // would be a good one.
    ASSERT_GT(sample.size(), 999u);
    ::unlink("in_pipe.lod");
    // mkfifo fails on an existing name, hence the unlink before it; the folder may stay from an
    // earlier run, so mkdir's result is not looked at. Nothing writes to the pipe, so a program
    // that opened it for an ordinary blocking read would wait instead of failing.
    ASSERT_EQ(::mkfifo("in_pipe.lod", 0600), 0);
    ::mkdir("in_folder.lod", 0700);
    std::ofstream("in_cut.lod", std::ios::binary) << sample.substr(0, 999);
    // The length is given because the literal holds zero bytes: 4 + 7 + 2 = 13, where a plain
    // string would stop after two. The first four bytes are 0x417 = 1047, the right format number,
    // so the refusal has to come from what follows.
    std::ofstream("in_garbage.lod", std::ios::binary) << std::string("\x17\x04\x00\x00garbage\xff\xfe", 13);
    std::ofstream("in_garbage.txt", std::ios::binary) << "\x01\x02station\xff list=\n\x7f";
    std::ofstream("in_good.txt") << ReadAll(LOADOUT_TEXT);
    // The loop below checks that these two files do not exist, so a leftover would fail its first
    // case.
    std::filesystem::remove("out_copy.lod"); // an earlier run's
    std::filesystem::remove("out_made.lod");
    // The text in says is looked for in RunProgram's output, which therefore has to include
    // standard error, where the program writes its messages.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"print", "in_missing.lod"}, 1, "loadout: cannot read in_missing.lod"},
        {{"print", "in_folder.lod"}, 1, "loadout: cannot read in_folder.lod"},
        {{"print", "in_pipe.lod"}, 1, "loadout: cannot read in_pipe.lod"},
        {{"print", "/dev/zero"}, 1, "loadout: cannot read /dev/zero"},
        {{"print", SAMPLE_LOADOUT, "--db", "in_no_install"}, 1, "loadout: the database of in_no_install does not load"},
        {{"copy", "in_pipe.lod", "out_copy.lod"}, 1, "loadout: cannot read in_pipe.lod"},
        {{"copy", "in_cut.lod", "out_copy.lod"}, 1, "loadout: in_cut.lod is refused"},
        {{"copy", "in_garbage.lod", "out_copy.lod"}, 1, "loadout: in_garbage.lod is refused"},
        {{"copy", SAMPLE_LOADOUT, "in_folder.lod"}, 1, "loadout: cannot write in_folder.lod"},
        {{"make", "in_missing.txt", "out_made.lod"}, 1, "loadout: cannot read in_missing.txt"},
        {{"make", "in_folder.lod", "out_made.lod"}, 1, "loadout: cannot read in_folder.lod"},
        {{"make", "in_garbage.txt", "out_made.lod"}, 1, "in_garbage.txt:1:"},
        {{"make", "in_good.txt", "in_folder.lod"}, 1, "loadout: cannot write in_folder.lod"},
        {{}, 2, "usage: loadout"},
        {{"print"}, 2, "usage: loadout"},
        {{"print", SAMPLE_LOADOUT, "--db"}, 2, "usage: loadout"},
        {{"print", SAMPLE_LOADOUT, "--bd", SAMPLE_DIR}, 2, "usage: loadout"},
        {{"copy", SAMPLE_LOADOUT}, 2, "usage: loadout"},
        {{"make", "in_good.txt", "out_made.lod", "extra"}, 2, "usage: loadout"},
        {{"paint", SAMPLE_LOADOUT}, 2, "usage: loadout"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {LOADOUT_TOOL};
        command.insert(command.end(), c.args.begin(), c.args.end());
        // The words go to the program as a list, with no shell to split or expand them.
        const ProgramResult r = RunProgram(command, {0, {}, 20});
        EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // Both names are checked after each case, whichever command ran. They are removed below so
        // that one case that does write a file does not fail the cases after it.
        EXPECT_FALSE(std::filesystem::exists("out_copy.lod")) << c.says;
        EXPECT_FALSE(std::filesystem::exists("out_made.lod")) << c.says;
        std::filesystem::remove("out_copy.lod");
        std::filesystem::remove("out_made.lod");
    }
    // A bad line's words are quoted with their control bytes escaped.
    std::ofstream("in_escape.txt") << "list 0 launcher=1 900:2\nstation 0 list=0 at=0,0,0 \x1b[31mred=1\x07\n";
    const ProgramResult escape = RunProgram({LOADOUT_TOOL, "make", "in_escape.txt", "out_made.lod"});
    EXPECT_EQ(escape.status, 1);
    EXPECT_NE(escape.out.find("in_escape.txt:2: unknown station field "), std::string::npos) << escape.out;
    // The readable part of the bad word survives; only its control bytes are replaced.
    EXPECT_NE(escape.out.find("[31mred=1"), std::string::npos) << escape.out;
    // Only newlines and 0x20 to 0x7E pass. A byte of 0x80 or more fails either way: it is negative
    // where char is signed and above the upper bound where it is not.
    for (const char ch : escape.out)
        EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << int(static_cast<unsigned char>(ch));
    // The good text makes a loadout, so its failure above came from the folder alone.
    EXPECT_EQ(RunProgram({LOADOUT_TOOL, "make", "in_good.txt", "out_made.lod"}).status, 0);
    // The text form and the sample describe the same loadout, so the made file has to equal it
    // byte for byte. A change to either one needs the matching change in the other.
    EXPECT_EQ(ReadAll("out_made.lod"), sample);
    std::filesystem::remove("out_made.lod");
}

TEST(FcmodelTool, BadInputFailsAndAWrongCommandLineIsAUsageError)
{
    const std::string sample = ReadAll(SAMPLE_LOADOUT);
    ASSERT_GT(sample.size(), 999u);
    ::unlink("fc_pipe.lod");
    // The fc_ names keep these files apart from the in_ files of the loadout test, which may run
    // in the same folder.
    ASSERT_EQ(::mkfifo("fc_pipe.lod", 0600), 0);
    ::mkdir("fc_folder.lod", 0700);
    std::ofstream("fc_cut.lod", std::ios::binary) << sample.substr(0, 999);
    std::ofstream("fc_garbage.lod", std::ios::binary) << std::string("\x17\x04\x00\x00garbage\xff\xfe", 13);
    // Status 1 is for files that cannot be used and for well-formed orders that do not fit their
    // station, such as a load for station 99. Status 2 is for words that do not parse, including
    // numbers with a tail ("80%", "0junk") and values that are not finite ("nan", "inf").
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--lod", "fc_missing.lod"}, 1, "fcmodel: cannot read fc_missing.lod"},
        {{"--lod", "fc_folder.lod"}, 1, "fcmodel: cannot read fc_folder.lod"},
        {{"--lod", "fc_pipe.lod"}, 1, "fcmodel: cannot read fc_pipe.lod"},
        {{"--lod", "/dev/zero"}, 1, "fcmodel: cannot read /dev/zero"},
        {{"--lod", "fc_cut.lod"}, 1, "fcmodel: fc_cut.lod is refused"},
        {{"--lod", "fc_garbage.lod"}, 1, "fcmodel: fc_garbage.lod is refused"},
        {{"--db", "fc_no_install"}, 1, "fcmodel: the database of fc_no_install does not load"},
        {{"--lod", SAMPLE_LOADOUT, "--at", "0,load,99,0"}, 1, "fcmodel: order load at 0.00 does not apply to station 99"},
        {{"--lod", SAMPLE_LOADOUT, "--at", "0,flood,16,4"}, 1, "fcmodel: order flood at 0.00 does not apply to station 16"},
        {{"--lod"}, 2, "usage: fcmodel"},
        {{"--step", "0"}, 2, "usage: fcmodel"},
        {{"--step", "abc"}, 2, "usage: fcmodel"},
        {{"--step", "12.5"}, 2, "usage: fcmodel"},
        {{"--seconds", "ten"}, 2, "usage: fcmodel"},
        {{"--seconds", "nan"}, 2, "usage: fcmodel"},
        {{"--reserve", "80%"}, 2, "usage: fcmodel"},
        {{"--at", "1,bogus,0,0"}, 2, "usage: fcmodel"},
        {{"--at", "1,load,0"}, 2, "usage: fcmodel"},
        {{"--at", "1,load,0,0junk"}, 2, "usage: fcmodel"},
        {{"--at", "inf,load,0,0"}, 2, "usage: fcmodel"},
        {{"--at", "1,disable,0,3"}, 2, "usage: fcmodel"},
        {{"--frobnicate"}, 2, "usage: fcmodel"},
    };
    for (const Case& c : cases) {
        // One second keeps a case short if it is accepted against expectation. A case's own words
        // follow, so its "--seconds ten" is still read and refused.
        std::vector<std::string> command = {FCMODEL_TOOL, "--seconds", "1"};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const ProgramResult r = RunProgram(command, {0, {}, 20});
        EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    // The sample with an order every station takes runs to its end.
    const ProgramResult good = RunProgram({FCMODEL_TOOL, "--lod", SAMPLE_LOADOUT, "--seconds", "1", "--at", "0,load,10,0"}, {0, {}, 20});
    // The same sample with valid words succeeds, so the order failures above come from their own
    // arguments.
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_TRUE(Has(good.out, "done 1.00")) << good.out;
}
