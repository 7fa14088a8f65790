// The command line: splitting, the option table, the usage request and the options that write
// the configuration file.
#include "Velmora/shell/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"

namespace {

// One parse as a test sees it: the parser's return value, the options record it filled, and how
// often the usage box was asked for. Counting the boxes instead of keeping a flag also catches one
// shown twice.
struct Parsed {
    bool goOn;
    CommandLineOptions options;
    int usageBoxes = 0;
};

// Each call stands for a fresh start of the program as far as the record and debug output go, but
// g_config is not reloaded here. Settings changed by an earlier call in the same test therefore
// stay, and some tests build on that while others reload between cases.
Parsed Parse(const std::string& text)
{
    // The braces zero goOn, which has no default of its own; the options take the defaults from
    // their declaration.
    Parsed p{};
    ResetCommandLineOptions(p.options);
    // The callback stands in for the message box, so a help request can be checked without a
    // window. It also pins the caption and checks that the body is the text UsageText returns.
    p.goOn = ParseCommandLine(text, p.options, [&](const char* body, const char* caption) {
        EXPECT_STREQ(caption, "Usage Options");
        EXPECT_STREQ(body, UsageText());
        ++p.usageBoxes;
    });
    return p;
}

class CommandLineTest : public testing::Test {
protected:
    // Gives each test an empty install folder named after it, so a configuration file written by
    // one test cannot leak into another. The root has to be set before LoadConfigFile, or the
    // settings would be loaded for whatever folder was set before.
    void SetUp() override
    {
        m_root = std::string(VELMORA_BINARY_DIR) + "/testtmp/commandline/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files of an earlier run would otherwise survive here and be taken for settings of this
        // one.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        MutableInstallFolders() = InstallFolders{};
        MutableInstallFolders().root = m_root;
        LoadConfigFile();
    }
    // g_config and the debug flag belong to the whole process, not to the fixture, so what a test
    // overrode or switched on has to be undone before the next one.
    void TearDown() override
    {
        ClearConfigOverrides();
        SetDebugOutput(false);
    }
    // The configuration file's bytes as they are on disk; binary mode keeps line ends unchanged. A
    // missing file reads as empty text, so a check that something is absent means little without
    // one that something is present.
    std::string ConfigText() const
    {
        std::ifstream in(m_root + "/halvorine.ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_root;
};

} // namespace

TEST_F(CommandLineTest, NumbersAndTheirLimits)
{
    struct Case {
        const char* line;
        int32_t seed, maxPlayers, mode, frames, fixedStep;
    };
    // Expected values in the order seed, maxPlayers, mode, frames, fixedStep; -1, 8, -1, -1, 0 are
    // the defaults. A seed loses its sign (-7 gives 7) and 0 counts as no seed. A player count
    // outside 2 to 8 gives 8, and a step of 100000 is clamped to kMaxFixedStep.
    const Case cases[] = {
        {"-seed -7", 7, 8, -1, -1, 0},
        {"-seed 0", -1, 8, -1, -1, 0},
        {"/seed 12x", -1, 8, -1, -1, 0},
        {"-seed none", -1, 8, -1, -1, 0},
        {"-maxplayers 12", -1, 8, -1, -1, 0},
        {"-maxplayers 1", -1, 8, -1, -1, 0},
        {"-maxplayers 5", -1, 5, -1, -1, 0},
        {"-maxplayers", -1, 8, -1, -1, 0},
        {"-modeID 2", -1, 8, 2, -1, 0},
        {"--frames 500 --fixed-step 50", -1, 8, -1, 500, 50},
        {"-frames 3 /fixed-step 20", -1, 8, -1, 3, 20},
        {"-frames -4", -1, 8, -1, -1, 0},
        {"--frames 3 --fixed-step 10000", -1, 8, -1, 3, 10000},
        {"--frames 3 --fixed-step 100000", -1, 8, -1, 3, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed p = Parse(c.line);
        // Holds even for rows with a malformed value such as "-seed none": the return value
        // concerns the usage box alone, while refused values are reported through options.refused.
        EXPECT_TRUE(p.goOn);
        EXPECT_EQ(p.options.seed, c.seed);
        EXPECT_EQ(p.options.maxPlayers, c.maxPlayers);
        EXPECT_EQ(p.options.mode, c.mode);
        EXPECT_EQ(p.options.frames, c.frames);
        EXPECT_EQ(p.options.fixedStep, c.fixedStep);
    }
}

TEST_F(CommandLineTest, FlagsAndTheWordsTheyConsume)
{
    Parsed p = Parse("-ATIFixed -windowed");
    EXPECT_TRUE(p.options.atiFixed);
    EXPECT_TRUE(p.options.fullScreen) << "the word after ATIFixed is skipped";
    // "-clip" and "-noaggie" switch off things that are on by default, while "-limit" switches one
    // on. The "+limit" after it does not take the frame limit away again.
    p = Parse("-windowed -clip -limit +limit -noaggie /skipopening -wantManualClear 1");
    EXPECT_FALSE(p.options.fullScreen);
    EXPECT_FALSE(p.options.clipCursor);
    EXPECT_TRUE(p.options.frameLimit);
    EXPECT_FALSE(p.options.archives);
    EXPECT_TRUE(p.options.skipOpening);
    EXPECT_TRUE(p.options.wantManualClear);
    p = Parse("-wantManualClear yes -Windowed");
    EXPECT_FALSE(p.options.wantManualClear);
    EXPECT_TRUE(p.options.fullScreen) << "options compare with case";
    // The quotes hold the blanks inside one word, so the folder name arrives whole and "--events"
    // is still seen as the next option.
    p = Parse("--dump-dir \"shots of today\" --events in.txt");
    EXPECT_EQ(p.options.dumpDir, "shots of today");
    EXPECT_EQ(p.options.eventsFile, "in.txt");
}

TEST_F(CommandLineTest, TheUsageBoxNeedsAHelpOptionWithNoUnknownOptionAfterIt)
{
    struct Case {
        const char* line;
        bool goOn;
    };
    // An unknown option withdraws an earlier help request ("-? -bogus") but does not block a later
    // one ("-bogus /?"). Known options and plain words leave the request standing. "-help" with a
    // single dash is no help word, though "--help" and "/-help" are.
    const Case cases[] = {
        {"-? -bogus", true},      {"-bogus /?", false}, {"--help", false},  {"/-help -limit", false},
        {"-help", true},          {"+? ", true},        {"-? +x", true},    {"words -? without dashes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed p = Parse(c.line);
        EXPECT_EQ(p.goOn, c.goOn);
        // The box is shown exactly once when the parser stops, and not at all when it goes on.
        EXPECT_EQ(p.usageBoxes, c.goOn ? 0 : 1);
    }
}

TEST_F(CommandLineTest, OnlyTwentyWordsAreRead)
{
    std::string line;
    for (int i = 0; i < 20; ++i)
        line += "w ";
    // Twenty filler words make "-limit" word 21, which is past the limit and ignored.
    EXPECT_FALSE(Parse(line + "-limit").options.frameLimit);
    // Cutting the first two characters removes one "w " and leaves 19 fillers, so "-limit" is word
    // 20, the last one read.
    EXPECT_TRUE(Parse(line.substr(2) + "-limit").options.frameLimit);
}

TEST_F(CommandLineTest, HeadlessOptionsAreReadPastTwentyWords)
{
    std::string line;
    for (int i = 0; i < 20; ++i)
        line += "w ";
    // After 20 fillers, "--report" is word 21, "-limit" word 23 and "--order" word 24. The two
    // options with double dashes are taken and the one with a single dash is not.
    const Parsed p = Parse(line + "--report 60 -limit --order 2,7300,12");
    EXPECT_EQ(p.options.reportEvery, 60);
    EXPECT_EQ(p.options.orders, std::vector<std::string>{"2,7300,12"});
    EXPECT_FALSE(p.options.frameLimit) << "the game's own options stay within 20 words";
}

TEST_F(CommandLineTest, TheGamesOwnOptionsAlsoTakeTwoDashes)
{
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "w ";
    struct Case {
        std::string line;
        int32_t seed, megabytes, mode, maxPlayers;
        bool fullScreen;
    };
    // With two dashes an option escapes the 20-word limit, and so does its value. After 19 fillers
    // the option is word 20 and the 7 is word 21: "--seed 7" gives 7, but "-seed 7" finds no value
    // and the seed stays -1. In "--seed --frames 900" the next option is not taken as the seed.
    const Case cases[] = {
        {"--seed 5 --frames 900", 5, 25, -1, 8, true},
        {"-seed 5 --frames 900", 5, 25, -1, 8, true},
        {"--frames 900 --seed -12", 12, 25, -1, 8, true},
        {"--seed 0", -1, 25, -1, 8, true},
        {"--megs 40 --modeID 3 --maxplayers 4 --windowed", -1, 40, 3, 4, false},
        {"--seed --frames 900", -1, 25, -1, 8, true},
        {twenty + "--seed 7", 7, 25, -1, 8, true},
        {twenty + "-seed 7", -1, 25, -1, 8, true},
        {twenty.substr(2) + "--seed 7", 7, 25, -1, 8, true},
        {twenty.substr(2) + "-seed 7", -1, 25, -1, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed p = Parse(c.line);
        EXPECT_TRUE(p.goOn);
        EXPECT_EQ(p.options.seed, c.seed);
        EXPECT_EQ(p.options.megabytes, c.megabytes);
        EXPECT_EQ(p.options.mode, c.mode);
        EXPECT_EQ(p.options.maxPlayers, c.maxPlayers);
        EXPECT_EQ(p.options.fullScreen, c.fullScreen);
    }
    EXPECT_EQ(Parse("--seed 5 --frames 900").options.frames, 900);
    // Goes through CommandLineText because that adds the quotes; joined plainly, the name would
    // fall apart into two words.
    const char* argv[] = {"Velmora", "--name", "Ada Brook"};
    Parse(CommandLineText(3, argv));
    EXPECT_STREQ(g_config.PlayerName, "Ada Brook");
}

TEST_F(CommandLineTest, ANameInQuotesKeepsBothWordsAndIsWritten)
{
    const char* argv[] = {"Velmora", "-name", "Ada Brook", "-limit"};
    const std::string text = CommandLineText(4, argv);
    // The program name is dropped, and quotes go only around the word that holds a blank.
    EXPECT_EQ(text, "-name \"Ada Brook\" -limit");
    const Parsed p = Parse(text);
    EXPECT_TRUE(p.options.frameLimit);
    EXPECT_STREQ(g_config.PlayerName, "Ada Brook");
    EXPECT_NE(ConfigText().find("Ada Brook"), std::string::npos) << "the configuration file holds the name";
    // Longer than the player record's 29 characters: refused as given, the name kept, never cut.
    const Parsed longer = Parse("-n ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    EXPECT_FALSE(longer.options.refused.empty());
    // The name set by the earlier call is still in g_config, which shows that the refused 36
    // characters did not overwrite even part of it.
    EXPECT_STREQ(g_config.PlayerName, "Ada Brook");
}

TEST_F(CommandLineTest, DebugLinesNeedDebugOutputEarlierOnTheLine)
{
    Parse("-host -debugoutput");
    // Reads the process-wide switch, not the record's flag; the second call below finds it off
    // because resetting the options clears both.
    EXPECT_TRUE(DebugOutputEnabled());
    const Parsed p = Parse("-host");
    EXPECT_EQ(p.options.multiplayerRequest, 1);
    EXPECT_FALSE(DebugOutputEnabled()) << "a new run starts without debug output";
}

TEST_F(CommandLineTest, ScriptedStationOptionsAreKeptAsGiven)
{
    const Parsed p = Parse("--press 5,9040,0,0 --snapshot 50,bb180 --readouts --press 51,9040,11200,0 --crew sonar,off");
    // An option that may be repeated collects its values in the order given, so the second
    // "--press" adds to the first instead of replacing it.
    EXPECT_EQ(p.options.presses, (std::vector<std::string>{"5,9040,0,0", "51,9040,11200,0"}));
    EXPECT_EQ(p.options.snapshots, std::vector<std::string>{"50,bb180"});
    EXPECT_TRUE(p.options.readouts);
    EXPECT_EQ(p.options.crews, std::vector<std::string>{"sonar,off"});
    // Not every option for headless runs is this strict: "-frames" and "/fixed-step" are accepted
    // with a single mark in the number cases above.
    EXPECT_FALSE(Parse("-readouts").options.readouts) << "the headless options take two dashes";
}

TEST_F(CommandLineTest, CrewSettingsHoldForTheRunOnly)
{
    struct Case {
        const char* text;
        bool ok;
        bool on;
        int32_t skill;
    };
    // Columns are the text, whether it is accepted, the crew's state and its skill. A skill of 0
    // still turns the crew on, and "off" alone turns it off. Roles and "off" compare with case, so
    // "Sonar,50" and "sonar,OFF" are refused.
    const Case cases[] = {
        {"sonar,off", true, false, 0},   {"sonar,0", true, true, 0},      {"sonar,100", true, true, 100},
        {"sonar,101", false, false, 0},  {"sonar,-1", false, false, 0},   {"sonar,5x", false, false, 0},
        {"sonar,", false, false, 0},     {"sonar", false, false, 0},      {"periscope,50", false, false, 0},
        {"Sonar,50", false, false, 0},   {"sonar,OFF", false, false, 0},
    };
    for (const Case& c : cases) {
        LoadConfigFile();
        // Starting from the opposite of the expected state means an accepted setting has to change
        // the flag to pass. The 55 below matches no expected skill, so a skill left untouched
        // cannot look like one that was set.
        g_config.SonarCrewOn = !c.on;
        g_config.SonarCrewParam = 55;
        EXPECT_EQ(ApplyCrewOption(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(g_config.SonarCrewOn, c.on) << c.text;
            // "off" carries no skill, so there is none to compare.
            if (c.on) {
                EXPECT_EQ(g_config.SonarCrewParam, c.skill) << c.text;
            }
        } else {
            EXPECT_EQ(g_config.SonarCrewParam, 55) << c.text << ": a refused setting changes nothing";
        }
        // Ends this row's override so that the next one starts from the file's values.
        ClearConfigOverrides();
    }
    // Each role has its own crew.
    LoadConfigFile();
    ASSERT_TRUE(ApplyCrewOption("radar,30"));
    ASSERT_TRUE(ApplyCrewOption("vantrel,off"));
    ASSERT_TRUE(ApplyCrewOption("firecontrol,70"));
    EXPECT_TRUE(g_config.RadarCrewOn);
    EXPECT_EQ(g_config.RadarCrewParam, 30);
    EXPECT_FALSE(g_config.VantrelCrewOn);
    EXPECT_TRUE(g_config.FireControlCrewOn);
    EXPECT_EQ(g_config.FireControlCrewParam, 70);
    // The file keeps what it had.
    WriteConfigFile();
    // Memory holds the crew switched off at this point, yet the file must still say Yes. This
    // check also proves that the entry was written; the one below would pass on an empty file as
    // well.
    EXPECT_NE(ConfigText().find(".VantrelCrewOn  Yes"), std::string::npos) << ConfigText();
    EXPECT_EQ(ConfigText().find(".VantrelCrewOn  No"), std::string::npos) << ConfigText();
}

// "--port P" sets the session's port for this run only; anything but a port leaves it alone.
TEST_F(CommandLineTest, ThePortHoldsForTheRunOnly)
{
    const struct Case {
        const char* line;
        const char* port;
    } cases[] = {
        {"--port 31000", "31000"}, {"--port 1", "1"},     {"--port 65535", "65535"}, {"--port 0", "default"},
        {"--port 65536", "default"}, {"--port 31x", "default"}, {"--port", "default"}, {"--port -5", "default"},
    };
    // The rows cover both ends of the range, 1 and 65535, and the first values beyond them. A
    // refused port leaves the text "default" in place.
    for (const Case& c : cases) {
        LoadConfigFile();
        Parse(c.line);
        EXPECT_STREQ(g_config.TCPPort, c.port) << c.line;
        ClearConfigOverrides();
    }
    LoadConfigFile();
    // The override is still in force when the file is written, which is the moment it could leak
    // into the file.
    Parse("--port 31000");
    WriteConfigFile();
    const std::string text = ConfigText();
    const size_t at = text.find(".TCPPort");
    ASSERT_NE(at, std::string::npos);
    // Looks only at the text from ".TCPPort" to the end of its line, so a 31000 elsewhere in the
    // file would not matter.
    EXPECT_EQ(text.substr(at, text.find('\n', at) - at).find("31000"), std::string::npos) << "the file keeps its own";
}

TEST_F(CommandLineTest, SavesHashesAndALoadAreTakenWithTheirValues)
{
    // The third "--save-at" has a bad time and is dropped together with its file name, and the
    // last "--hash" is below 1. Both must leave the good values before them alone.
    const Parsed p = Parse("--mission Keldran.ms --save-at 30 a.mss --hash 10 --save-at 5 b.mss --load c.mss --save-at x d.mss --hash -3");
    ASSERT_EQ(p.options.saveAts.size(), 2u) << "a save time that is not a number is dropped";
    EXPECT_EQ(p.options.saveAts[0].time, 30);
    EXPECT_EQ(p.options.saveAts[0].file, "a.mss");
    EXPECT_EQ(p.options.saveAts[1].time, 5);
    EXPECT_EQ(p.options.saveAts[1].file, "b.mss");
    EXPECT_EQ(p.options.hashEvery, 10) << "a period below 1 keeps the one given before";
    EXPECT_EQ(p.options.load, "c.mss");
    EXPECT_EQ(p.options.mission, "Keldran.ms");
    // The file word is taken even when the time is bad, so it never reads as an option of its own.
    EXPECT_TRUE(Parse("--save-at -1 --frames").options.saveAts.empty());
    // "--frames" is consumed here as the file name of the bad save, which leaves 7 as a plain word
    // and the frame count at its default.
    EXPECT_EQ(Parse("--save-at -1 --frames 7").options.frames, -1);
}

// Every option the help lists is one the parser takes (a help word followed by it still asks for
// the box), and each sits under its group.
TEST_F(CommandLineTest, TheHelpListsTheOptionsInTheirGroups)
{
    const std::string help = OptionsHelpText();
    std::istringstream lines(help);
    std::string line, group;
    std::map<std::string, std::string> groupOf;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        // A line that is not indented opens a group. Its key is the text before the first blank,
        // colon or bracket, which is why the expected table below uses single words such as
        // "Mission" and "Kept".
        if (line[0] != ' ') {
            group = line.substr(0, line.find_first_of(" :("));
            continue;
        }
        // "  -name, -n, -N NAME    text": the spellings are the words before two blanks that
        // start with a dash.
        std::istringstream head(line.substr(2, line.find("  ", 2) - 2));
        std::string word;
        while (head >> word) {
            // Skips the placeholders for values, such as NAME, which stand among the spellings.
            if (word[0] != '-')
                continue;
            const std::string spelling = word.back() == ',' ? word.substr(0, word.size() - 1) : word;
            // Recorded before the exception for "-lang", so the group of that option is still
            // checked below.
            groupOf[spelling] = group;
            if (spelling == "-lang")
                continue; // read before the command line: the parser takes it for an unknown word
            // An unknown option withdraws the "-?" before it, so the request survives only if the
            // parser knows the spelling. The words 1 and 2 serve as values for options that take
            // them. AsksForUsage applies nothing, so trying every option leaves the settings
            // alone.
            EXPECT_TRUE(AsksForUsage("-? " + spelling + " 1 2")) << spelling << " is listed but not taken";
        }
    }
    const struct {
        const char* option;
        const char* group;
    } expected[] = {
        {"-lang", "Play"},          {"-name", "Play"},          {"-skipopening", "Play"},   {"-windowed", "Play"},
        {"-seed", "Play"},          {"-nosound", "Play"},       {"-debugoutput", "Play"},   {"-modeID", "Play"},
        {"-host", "Multiplayer"},   {"-join", "Multiplayer"},   {"-connect", "Multiplayer"}, {"-gclaunched", "Multiplayer"},
        {"--port", "Multiplayer"},  {"--mp-do", "Multiplayer"}, {"--mp-report", "Multiplayer"},
        {"-frames", "Test"},        {"-fixed-step", "Test"},    {"--draw-all", "Test"},     {"-dump-dir", "Test"},
        {"-events", "Test"},        {"-mission", "Test"},       {"--campaign", "Test"},     {"--load", "Test"},
        {"--save-at", "Test"},      {"--hash", "Test"},         {"--replay-report", "Test"}, {"--nav-report", "Test"},
        {"--press", "Test"},        {"--snapshot", "Test"},     {"--crew", "Test"},         {"--loadout", "Test"},
        {"--screen", "Mission"},    {"--editor-open", "Mission"}, {"--editor-log", "Mission"},
        {"-memheavy", "Kept"},      {"-nodisplay", "Kept"},
    };
    // A spelling missing from the help yields an empty group from the map and fails here too.
    for (const auto& e : expected)
        EXPECT_EQ(groupOf[e.option], e.group) << e.option;
    // Shows that the probe used in the loop can fail; without this, an AsksForUsage that ignored
    // unknown options would pass every row.
    EXPECT_FALSE(AsksForUsage("-? -nosuchoption")) << "an unknown option withdraws the request";
}

// Values that would be written into the settings or silently replaced, and any value an option
// cannot take, end the run instead; where named, the one reason starts with the option as typed.
TEST_F(CommandLineTest, BadNamesAddressesAndPortsAreRefused)
{
    // Where named is left null, only the refusal itself is checked. "-name Ada --port 0" shows
    // that a good name is held back when a later value is bad. The last two names have 29 and 30
    // characters, either side of the longest one allowed.
    const struct Case {
        const char* line;
        bool refused;
        const char* named = nullptr;
    } cases[] = {
        {"-name Ada", false},          {"-name ../../x", true},        {"-name \"\x1b[31mred\"", true}, {"-n con", true},
        {"-name a:b", true},           {"-join 10.0.0.2", false},      {"-join host-1.lan", false},      {"-join 1.2.3.4;ls", true},
        {"-connect \x1b]0;x", true},   {"-join averyveryverylonghostname", true},                       {"--port 31000", false},
        {"--port 0", true},            {"--port 65536", true},         {"--port 31x", true},             {"--port", true},
        {"--crew sonar,101", true},    {"--save-at x a.mss", true},    {"-name Ada --port 0", true},
        {"--frames abc", true, "--frames needs"},
        {"--frames 0", true, "--frames needs"},
        {"--frames 12x", true, "--frames needs"},
        {"--frames", true, "--frames needs"},
        {"--fixed-step 5.5", true, "--fixed-step needs"},
        {"--save-at 5,junk --hash 50", true, "--save-at needs"},
        {"--hash ten", true, "--hash needs"},
        {"--report -5", true, "--report needs"},
        {"-seed none", true, "-seed needs"},
        {"-modeID two", true, "-modeID needs"},
        {"-wantManualClear yes", true, "-wantManualClear needs"},
        {"-maxplayers many", true, "-maxplayers needs"},
        {"--hull 0", true, "--hull needs"},
        {"--follow 70000", true, "--follow needs"},
        {"--screen -1", true, "--screen needs"},
        {"--progress-log 101", true, "--progress-log needs"},
        {"--progress-log 0", true, "--progress-log needs"},
        {"--progress-log 72", false},
        {"--events", true, "--events needs"},
        {"--events --frames 5", true, "--events needs"},
        {"--dump-dir", true, "--dump-dir needs"},
        {"-name Ada --megs lots", true, "--megs needs"},
        {"-name Abcdefghijklmnopqrstuvwxyzabc", false},                {"-name Abcdefghijklmnopqrstuvwxyzabcd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoadConfigFile();
        WriteConfigFile();
        // Taken anew for each row, after a write, because accepted rows such as "-name Ada" change
        // the file that the next row starts from.
        const std::string before = ConfigText();
        const Parsed p = Parse(c.line);
        EXPECT_EQ(!p.options.refused.empty(), c.refused);
        if (c.named) {
            // One mistake must give one reason. In "--save-at 5,junk --hash 50" the word "--hash"
            // is used up as the file name, so it adds no complaint of its own.
            ASSERT_EQ(p.options.refused.size(), 1u);
            // Searching backwards from position 0 can match only at the very start, so this tests
            // that the reason begins with the option.
            EXPECT_EQ(p.options.refused[0].rfind(c.named, 0), 0u) << p.options.refused[0];
        }
        if (c.refused) {
            EXPECT_EQ(ConfigText(), before) << "a refused line writes nothing";
            // A reason may quote the word it refused, and some rows carry an escape byte that
            // would act on a terminal if printed as it is.
            for (const std::string& why : p.options.refused)
                EXPECT_EQ(why.find('\x1b'), std::string::npos) << "no raw control byte in " << why;
        }
        ClearConfigOverrides();
    }
    LoadConfigFile();
    Parse("-join 10.0.0.2");
    EXPECT_NE(ConfigText().find("\"10.0.0.2\""), std::string::npos) << "an address that passes is kept";
}

// The word an option could not take is named; good values of the same options are taken.
TEST_F(CommandLineTest, TheRefusalNamesTheWordAndGoodValuesPass)
{
    // The time is the whole word "5,junk", which is not a number; the comma does not split it into
    // a time and a file.
    const Parsed bad = Parse("--save-at 5,junk --hash 50");
    EXPECT_TRUE(bad.options.saveAts.empty());
    ASSERT_EQ(bad.options.refused.size(), 1u);
    EXPECT_NE(bad.options.refused[0].find("5,junk"), std::string::npos) << "the word it got";
    // Each value here is one its option can take. The 0 for "-wantManualClear" is a proper value,
    // unlike "yes", and 12 players is a number outside the range, which is replaced and not
    // refused.
    const Parsed good = Parse("--save-at 5 junk.mss --hash 50 --frames 3 -seed 9 -wantManualClear 0 -maxplayers 12");
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // reasons.
    EXPECT_EQ(good.options.refused, std::vector<std::string>{});
    EXPECT_EQ(good.options.hashEvery, 50);
    EXPECT_EQ(good.options.frames, 3);
    EXPECT_EQ(good.options.maxPlayers, 8) << "a count outside 2 to 8 means the most, as before";
}
