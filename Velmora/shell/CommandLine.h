// The command line of one run: the options record, what the options change besides it, and the
// parser with its usage box. Read once at start, after the configuration file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Larger headless steps are clamped: a frame ten seconds of game time long is already coarser than
// any timer of the front end or the mission cares about.
inline constexpr int32_t kMaxFixedStep = 10000;

struct CommandLineOptions {
    bool memoryHeavy = false;
    bool memoryNone = false;
    int32_t megabytes = 25;
    bool clipCursor = true;
    bool frameLimit = false;
    int32_t seed = -1; // -1: none
    bool replay = true;
    bool physicalMemory = false;
    bool debugOutput = false;
    bool archives = true;
    bool no3D = false;
    bool noEnumeration = false;
    bool switchResolution = true;
    int32_t adapter = -1, device = -1, mode = -1; // -1: not given

    // What the options touch besides the record.
    bool fullScreen = true;
    bool wantManualClear = false;
    bool atiFixed = false;
    bool skipOpening = false;       // the main menu follows the logo
    bool launcherStarted = false;   // gclaunched
    int32_t multiplayerRequest = 0; // 1 host, 2 join
    int32_t maxPlayers = 8;

    // Headless runs.
    int32_t frames = -1;    // end after this many frames; -1: run until the window goes
    int32_t fixedStep = 0;  // a manual clock advanced this many ms after each frame (at most
                            // kMaxFixedStep); 0: real time
    bool drawAll = false;   // "--draw-all": a fixed-step run draws every frame, not only those read
    std::string dumpDir;    // screenshots of each new screen and of the last frame
    std::string eventsFile; // scripted input

    // Development start: a mission of the Scenario folder (a bare name) straight after loading,
    // the hull to play, container commands at game times ("T,ID,VALUE") and a report period.
    std::string mission;
    std::string campaign; // "--campaign FILE.cam,INDEX": that mission of the campaign, as its player
    int32_t hull = -1;
    std::vector<std::string> orders;
    double reportEvery = 0;
    double endMissionAt = 0; // "--end-mission T": the mission ends at game time T (0: never)
    std::string view;        // "--view entity": the entity viewer (screen 17) after the start
    int32_t follow = 0;      // "--follow ID": the 3D views follow platform ID
    bool combatLog = false;  // "--combat-log": launches, damage and removals on standard output
    double navReportEvery = 0; // "--nav-report S": the navigation screen's objects and read-out
    double soundReportEvery = 0; // "--sound-report S": the sound listener's place and the sounds it mixes
    double replayReportEvery = 0; // "--replay-report S": the debrief replay's clock and drawn objects
    std::vector<std::string> presses;   // "--press T,STATION,ID,VALUE" as given
    std::vector<std::string> snapshots; // "--snapshot T,NAME" as given
    bool readouts = false;              // "--readouts": a line per changed station text
    std::vector<std::string> crews;     // "--crew ROLE,SETTING" as given (applied when read)
    std::vector<std::string> selects;   // "--select T,STATION,ID,INDEX" as given
    bool stationLog = false;            // "--station-log": a line per record a station hands the routers
    bool plotLog = false;               // "--plot-log": a line per notification the navigation plot sends its station
    int32_t progressLog = -1;           // "--progress-log P": a line per whole percent of the loading bar (-1: none)
    std::string loadout;                // "--loadout FOLDER": the loadout screen of that submarine
    int32_t screen = -1;                // "--screen N": that screen after loading (only 10 starts alone)
    std::string editorOpen;             // "--editor-open FILE": the mission editor opens FILE
    std::string editorPassword;         // "--editor-password TEXT": its password
    bool editorLog = false;             // "--editor-log": the editor's commands and changes on standard output
    std::string speechScript;           // "--speech-script FILE": voice commands from a script
    std::string speechAudio;            // "--speech-audio FILE.wav": voice commands decoded from a file
    double hashEvery = 0;               // "--hash N": a state hash line every N game seconds
    struct SaveAt {
        double time = 0;
        std::string file;
    };
    std::vector<SaveAt> saveAts; // "--save-at T FILE", as many as given
    std::string load;            // "--load FILE": the saved game resumed straight after loading
    bool mpReport = false;              // "--mp-report": the multiplayer screens' lines on standard output
    std::vector<std::string> mpDo;      // "--mp-do ACTION", in order: the multiplayer screens driven

    // Why option values were refused (a bad name, address or port, a malformed headless option):
    // such a run does not start.
    std::vector<std::string> refused;
};

// The defaults; debug output goes off with the record's flag.
void ResetCommandLineOptions(CommandLineOptions& options);

// The process arguments after the program name as one command line, words with blanks quoted.
std::string CommandLineText(int argc, const char* const* argv);

// True to go on; false after the usage box was shown (through showUsage with text and caption).
// The options name and join write the configuration file, unless a value was refused.
// checkValues, when given, refuses values of the options that the program reads later (into
// options.refused) before anything is written.
bool ParseCommandLine(const std::string& text, CommandLineOptions& options,
                      const std::function<void(const char* text, const char* caption)>& showUsage,
                      const std::function<void(CommandLineOptions&)>& checkValues = {});

const char* UsageText();
// Whether the command line asks for the usage box, read without applying any option.
bool AsksForUsage(const std::string& text);
// Every option the game takes, one line each, in groups: play, multiplayer, test and headless runs,
// the mission editor, and the options kept for old command lines.
std::string OptionsHelpText();

// True for player names a file cannot take: empty, the characters \ / : * ? " < > |, a control
// character, or a device name.
bool IsRefusedPlayerName(const std::string& name);

// "--crew ROLE,SETTING": ROLE sonar, vantrel, firecontrol or radar; SETTING "off" or a skill
// 0..100 that turns that crew on. For this run only: the configuration file keeps its values.
// False (nothing changed) for any other text.
bool ApplyCrewOption(const std::string& text);
