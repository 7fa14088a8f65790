// Command-line options: the word split, the option table and the usage request.
#include "Velmora/shell/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "platform/Text.h"

namespace {

// Cuts a command line into words, looks each option up in one table and stores the outcome in a
// CommandLineOptions record. ParseCommandLine drives this: SplitWords makes the words, ReadOptions
// finds an option and its value words, and the table entry's Apply sets fields or runs a rule. A
// value that does not fit is collected in the record's refused list and parsing goes on. Some
// rules also change the shared g_config at once, while the configuration file is written after the
// whole line has been read. OptionsHelpText prints from the same table, and AsksForUsage reads the
// words without applying them.
constexpr size_t kMaxWords = 20;

// Quotes are dropped; a blank between a pair of them stays in its word.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // Quotes switch the mode wherever they stand, so a"b c"d becomes the one word ab cd.
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
            continue;
        }
        // Only the blank separates words; a tab stays part of its word.
        if (c == ' ' && !quoted) {
            // A run of blanks adds no words, and neither does a pair of quotes with nothing
            // between them.
            if (inWord && !word.empty())
                words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    // The last word has no blank after it. A quote left open ends here too, with the rest of the
    // line in one word.
    if (!word.empty())
        words.push_back(word);
    return words;
}

// A decimal integer that is the whole word; false for anything else ("5,junk", "abc", "").
bool ParseNumber(const std::string* word, int32_t& out)
{
    // strtol would skip leading white space and accept " 5", so the first character is checked
    // beforehand. A leading plus sign or zeros still pass; callers that need the plain form
    // compare the word with std::to_string.
    if (!word || word->empty() || std::isspace(static_cast<unsigned char>((*word)[0])))
        return false;
    const char* s = word->c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // Where long has 64 bits, 3000000000 converts without ERANGE, and only the comparison with
    // INT32_MAX refuses it. A tail as in "5,junk" leaves end on the comma.
    if (end == s || *end != 0 || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Copies at most keep characters and always ends the text: with a size of 30 and a keep of 29, the
// NUL lands in the last byte at the latest. The size must be at least 1, because size - 1 would
// wrap around at 0.
void CopyLimited(char* dest, size_t size, const std::string& text, size_t keep)
{
    const size_t n = std::min({text.size(), keep, size - 1});
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

// "made positive; 0 becomes -1"
int32_t SeedOf(int32_t value)
{
    // Negating INT32_MIN overflows 32 bits, so the sign is dropped in 64 bits and the result
    // capped: -5 gives 5, and -2147483648 gives 2147483647.
    const int64_t v = value < 0 ? -int64_t(value) : value;
    return v == 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

// A host address from the command line goes into the configuration file: only one a player could
// have typed (a host name or a dotted address).
bool IsHostAddress(const std::string& address)
{
    // Fifteen characters are exactly enough for the longest dotted address, 255.255.255.255.
    if (address.empty() || address.size() > 15)
        return false;
    // With only letters, digits, dots and dashes, no line break, quote or equals sign can get into
    // the configuration file. A colon is refused as well, so a port cannot be attached to the
    // address.
    for (char c : address)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    return true;
}

// What an option's handler sees: the record, its value words (null where the line ended, or past
// the twentieth word for the game's own options) and whether the configuration file is due.
struct ParseState {
    CommandLineOptions& o;
    // These point into the word list that ReadOptions walks and are set anew for each option, so a
    // handler copies the text it wants to keep.
    const std::string* value[2] = {nullptr, nullptr};
    std::string option; // the option as typed
    // Set by the name and join rules. The file is written once, after the whole line, and only
    // when nothing was refused.
    bool writeConfig = false;

    void Refuse(std::string why) { o.refused.push_back(std::move(why)); }
    // "--frames needs N (\"abc\" is none)": the option, what it takes and the word it got.
    void RefuseValue(const char* takes)
    {
        // The option appears with its dashes: "--port 99999" gives --port needs a port number from
        // 1 to 65535 ("99999" is not that). Without a value word the bracket is left out.
        std::string why = option + " needs " + takes;
        if (value[0])
            why += " (\"" + platform::PrintableName(*value[0]) + (value[1] ? " " + platform::PrintableName(*value[1]) : std::string()) +
                   "\" is not that)";
        Refuse(std::move(why));
    }
};

// The order is also the order of the headings in OptionsHelpText, which uses these values as
// indexes. A new group needs its heading at the same position there.
enum class Group { kPlay, kMultiplayer, kHeadless, kEditor, kKept };

using Options = CommandLineOptions;

// An option sets one field of the record from its words (a flag, a text, a list entry, a number
// within its range, a period in seconds above 0) or runs its own rule.
struct Option {
    // The table's designated initialisers must follow the order in which the fields are declared
    // here, so moving a field can break its rows.
    const char* names;     // "|"-separated spellings
    // At most 2: ParseState and ReadOptions each hold two value pointers.
    int32_t values = 0;    // words taken after it
    bool twoDashes = false; // only as "--name"
    Group group = Group::kPlay;
    const char* arguments = ""; // as the help shows them
    const char* help = "";
    // The pointers below name the field an entry sets; null means that kind is not used. One entry
    // may use several, as debugoutput does with a flag and a rule.
    bool Options::*flag = nullptr;
    // False for switches that turn something off: windowed stores false in fullScreen.
    bool flagValue = true;
    std::string Options::*text = nullptr;
    std::vector<std::string> Options::*list = nullptr;
    int32_t Options::*whole = nullptr;
    // Both ends are allowed values. They bound only a number stored through whole; a rule in apply
    // checks its own range.
    int32_t low = INT32_MIN, high = INT32_MAX;
    double Options::*period = nullptr;
    void (*apply)(ParseState&) = nullptr;

    // "lang" is read before the command line: here it counts as an unknown word.
    bool Taken() const { return flag || text || list || whole || period || apply; }
    // A value the option cannot take is refused, naming the option, and changes nothing.
    void Apply(ParseState& state) const
    {
        Options& o = state.o;
        const std::string* value = state.value[0];
        int32_t n = 0;
        // All the checks come before the first assignment, so a refused value leaves the fields
        // below as they were.
        if ((text || list) && !value)
            return state.RefuseValue(arguments);
        // The range makes the message: "--frames 0" is refused with "a whole number from 1", since
        // that entry sets low to 1.
        if (whole && !(ParseNumber(value, n) && n >= low && n <= high))
            return state.RefuseValue(WholeRange().c_str());
        // Periods are stored as double but typed as whole seconds, so "0.5" is refused like "abc".
        if (period && !(ParseNumber(value, n) && n > 0))
            return state.RefuseValue("a whole number of seconds above 0");
        if (flag)
            o.*flag = flagValue;
        if (text)
            o.*text = *value;
        if (list)
            (o.*list).push_back(*value);
        if (whole)
            o.*whole = n;
        if (period)
            o.*period = n;
        // The rule runs last and finds the entry's own fields already set. It does its own
        // checking and refusing.
        if (apply)
            apply(state);
    }
    // Words the range for a refusal, such as "a whole number from 1 to 65535". The upper end is
    // named only together with a lower one, and the table's entries that set high also set low.
    std::string WholeRange() const
    {
        std::string range = "a whole number";
        if (low != INT32_MIN && high != INT32_MAX)
            range += " from " + std::to_string(low) + " to " + std::to_string(high);
        else if (low != INT32_MIN)
            range += " from " + std::to_string(low);
        return range;
    }
};

using P = ParseState&;
constexpr Group kMultiplayer = Group::kMultiplayer, kHeadless = Group::kHeadless, kEditor = Group::kEditor,
                kKept = Group::kKept;

// The help lists the options in this order, group by group.
const Option kOptions[] = {
    {.names = "lang", .values = 1, .arguments = "e|f|g|c|j", .help = "the language of the texts and the database"},
    {.names = "name|n|N", .values = 1, .arguments = "NAME", .help = "play as NAME (kept in halvorine.ini; 1 to 29 characters, no \\ / : * ? \" < > |)",
     .apply = [](P p) {
         // Without a value the option does nothing, and this is not counted as a refusal.
         if (!p.value[0])
             return;
         if (IsRefusedPlayerName(*p.value[0])) {
             p.Refuse("-name \"" + platform::PrintableName(*p.value[0]) +
                      "\" cannot name a player record: it is empty or holds \\ / : * ? \" < > |, a control character or a device name");
             return;
         }
         // Refused as given, never cut: the player record holds 29 characters.
         if (p.value[0]->size() > 29) {
             p.Refuse("-name \"" + platform::PrintableName(*p.value[0]) + "\" is longer than 29 characters");
             return;
         }
         DebugPrint("Command Line Provided UserName: %s.\n", p.value[0]->c_str());
         // Besides the 29 characters, the buffer's own size limits the copy. g_config changes now,
         // so the name holds for this run even if the file is not written later.
         CopyLimited(g_config.PlayerName, sizeof g_config.PlayerName, *p.value[0], 29);
         p.writeConfig = true;
     }},
    {.names = "skipopening", .help = "no opening movie: the main menu follows the logo", .flag = &Options::skipOpening},
    {.names = "windowed", .help = "in a window", .flag = &Options::fullScreen, .flagValue = false},
    {.names = "fullscreen", .help = "full screen (the default)", .flag = &Options::fullScreen},
    {.names = "modeID", .values = 1, .arguments = "N", .help = "display mode: 0 640x480, 1 800x600, 2 1024x768, 3 1280x1024, 4 1600x1200",
     .whole = &Options::mode},
    {.names = "adapterID", .values = 1, .arguments = "N", .help = "display adapter N", .whole = &Options::adapter},
    {.names = "deviceID", .values = 1, .arguments = "N", .help = "display device N", .whole = &Options::device},
    {.names = "no3d", .help = "no 3D views this run", .flag = &Options::no3D},
    {.names = "nosound", .help = "no sound this run", .apply = [](P) { OverrideConfigForRun("DisableSoundSupport", "TRUE"); }},
    {.names = "seed", .values = 1, .arguments = "N", .help = "the missions' random seed",
     .apply = [](P p) {
         // The sign is dropped and 0 is replaced by SeedOf: "-seed -5" gives 5 and "-seed 0" gives
         // -1. A word that is no number leaves the seed unchanged.
         int32_t n = 0;
         if (ParseNumber(p.value[0], n))
             p.o.seed = SeedOf(n);
         else
             p.RefuseValue("a whole number");
     }},
    {.names = "useiniseed", .help = "the seed of halvorine.ini", .apply = [](P p) { p.o.seed = SeedOf(g_config.Seed); }},
    {.names = "limit", .help = "at most one frame each 33 ms", .flag = &Options::frameLimit},
    {.names = "clip", .help = "the pointer may leave the window", .flag = &Options::clipCursor, .flagValue = false},
    {.names = "debugoutput", .help = "the game's debug lines on standard error", .flag = &Options::debugOutput,
     .apply = [](P) { SetDebugOutput(true); }},
    {.names = "wantManualClear", .values = 1, .arguments = "0|1", .help = "1: a GeForce3 clears the screen with a quad",
     .apply = [](P p) {
         int32_t n = 0;
         if (ParseNumber(p.value[0], n) && (n == 0 || n == 1))
             p.o.wantManualClear = n == 1;
         else
             p.RefuseValue("0 or 1");
     }},
    {.names = "ATIFixed", .values = 1, .arguments = "WORD", .help = "a Radeon keeps animated water (the word after it is skipped)",
     .flag = &Options::atiFixed},

    {.names = "host", .group = kMultiplayer, .help = "host a session",
     .apply = [](P p) {
         DebugPrint("USER WANTS TO HOST AN MP GAME\n");
         // Host stores 1 and join stores 2 in the same field, so the later of the two on the line
         // decides.
         p.o.multiplayerRequest = 1;
     }},
    {.names = "join|connect", .values = 1, .group = kMultiplayer, .arguments = "ADDRESS",
     .help = "join the session at ADDRESS (a host name or address, at most 15 characters)",
     .apply = [](P p) {
         // The request is set before the address is looked at. A join without an address therefore
         // still counts, and TCPDirectQueryAddress keeps what it held.
         p.o.multiplayerRequest = 2;
         if (!p.value[0])
             return;
         // A refused address is not copied, and the refusal also keeps the configuration file from
         // being written.
         if (!IsHostAddress(*p.value[0])) {
             p.Refuse("-join \"" + platform::PrintableName(*p.value[0]) +
                      "\" is not a host name or address of at most 15 letters, digits, dots and dashes");
             return;
         }
         DebugPrint("USER WANTS TO JOIN TO AN MP GAME AT ADDRESS <%s>\n", p.value[0]->c_str());
         CopyLimited(g_config.TCPDirectQueryAddress, sizeof g_config.TCPDirectQueryAddress, *p.value[0], 15);
         p.writeConfig = true;
     }},
    {.names = "maxplayers", .values = 1, .group = kMultiplayer, .arguments = "N", .help = "players of a hosted session, 2 to 8 (else 8)",
     .apply = [](P p) {
         // A count outside 2 to 8 means the most; a word that is no count is refused.
         int32_t n = 0;
         // 5 stays 5, while 1 and 12 both become 8; a word such as "five" leaves maxPlayers
         // unchanged.
         if (ParseNumber(p.value[0], n))
             p.o.maxPlayers = n >= 2 && n <= 8 ? n : 8;
         else
             p.RefuseValue("a number of players");
     }},
    {.names = "gclaunched", .group = kMultiplayer, .help = "started by a game launcher (the handshake block QUOREL)",
     .flag = &Options::launcherStarted},
    {.names = "port", .values = 1, .twoDashes = true, .group = kMultiplayer, .arguments = "P",
     .help = "the session's port, 1 to 65535, this run only",
     .apply = [](P p) {
         // The session's port for this run only; the file keeps the player's own.
         int32_t n = 0;
         // The word itself is handed on as the setting, not the parsed number. Comparing it with
         // std::to_string refuses forms that ParseNumber accepts, such as "+80" or "080".
         if (ParseNumber(p.value[0], n) && std::to_string(n) == *p.value[0] && n >= 1 && n <= 65535)
             OverrideConfigForRun("TCPPort", p.value[0]->c_str());
         else
             p.RefuseValue("a port number from 1 to 65535");
     }},
    {.names = "mp-report", .twoDashes = true, .group = kMultiplayer,
     .help = "the multiplayer screens' windows, players, chat and boxes as \"mp\" lines", .flag = &Options::mpReport},
    {.names = "mp-do", .values = 1, .twoDashes = true, .group = kMultiplayer, .arguments = "ACTION",
     .help = "drive those screens: wait-players N, chat TEXT, leave, wait-lost, quit, ...", .list = &Options::mpDo},

    {.names = "frames", .values = 1, .group = kHeadless, .arguments = "N", .help = "end after N frames, status 0",
     .whole = &Options::frames, .low = 1},
    {.names = "fixed-step", .values = 1, .group = kHeadless, .arguments = "MS",
     .help = "a clock stepped MS ms (at most 10000) a frame; only read frames are drawn",
     .apply = [](P p) {
         // A step above kMaxFixedStep is lowered to it without a refusal, whereas 0, a negative
         // number or a word is refused.
         int32_t n = 0;
         if (ParseNumber(p.value[0], n) && n > 0)
             p.o.fixedStep = std::min(n, kMaxFixedStep);
         else
             p.RefuseValue("MS, a whole number of milliseconds above 0");
     }},
    {.names = "draw-all", .twoDashes = true, .group = kHeadless, .help = "under --fixed-step, draw every frame (pictures built up frame by frame)",
     .flag = &Options::drawAll},
    {.names = "dump-dir", .values = 1, .group = kHeadless, .arguments = "DIR", .help = "screenshots of each new screen and of the last frame",
     .text = &Options::dumpDir},
    {.names = "events", .values = 1, .group = kHeadless, .arguments = "FILE", .help = "scripted input, \"MS KIND ARGS\" a line",
     .text = &Options::eventsFile},
    {.names = "mission", .values = 1, .group = kHeadless, .arguments = "NAME",
     .help = "start that mission of the Scenario folder past the front end", .text = &Options::mission},
    {.names = "campaign", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "FILE.cam,INDEX",
     .help = "start that mission of a campaign, as the player's next", .text = &Options::campaign},
    {.names = "hull", .values = 1, .group = kHeadless, .arguments = "N", .help = "play the platform of HULLID N", .whole = &Options::hull,
     .low = 1, .high = 65535},
    {.names = "order", .values = 1, .group = kHeadless, .arguments = "T,ID,VALUE", .help = "a container command at game time T",
     .list = &Options::orders},
    {.names = "report", .values = 1, .group = kHeadless, .arguments = "S", .help = "every platform and contact track each S s of game time",
     .period = &Options::reportEvery},
    {.names = "nav-report", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "S",
     .help = "the navigation screen's chart objects and read-out each S s", .period = &Options::navReportEvery},
    {.names = "sound-report", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "S",
     .help = "the sound listener's place and the sounds it mixes each S s", .period = &Options::soundReportEvery},
    {.names = "replay-report", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "S",
     .help = "the debrief replay's clock and drawn objects each S s", .period = &Options::replayReportEvery},
    {.names = "end-mission", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "T",
     .help = "end the mission at game time T, into the debrief", .period = &Options::endMissionAt},
    {.names = "view", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "entity", .help = "the entity viewer after the start",
     .text = &Options::view},
    {.names = "follow", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "ID", .help = "the 3D views follow platform ID",
     .whole = &Options::follow, .low = 1, .high = 65535},
    {.names = "combat-log", .twoDashes = true, .group = kHeadless, .help = "launches, damage and removals on standard output",
     .flag = &Options::combatLog},
    {.names = "press", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "T,STATION,ID,VALUE",
     .help = "show a station at game time T and press its element ID", .list = &Options::presses},
    {.names = "select", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "T,STATION,ID,INDEX",
     .help = "a station's combo or list box ID picks entry INDEX", .list = &Options::selects},
    {.names = "snapshot", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "T,NAME",
     .help = "the first frame at game time T as DIR/NAME.bmp", .list = &Options::snapshots},
    {.names = "readouts", .twoDashes = true, .group = kHeadless, .help = "a line each time a station's text element changes",
     .flag = &Options::readouts},
    {.names = "crew", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "ROLE,SETTING",
     .help = "sonar, vantrel, firecontrol or radar crew off or of skill 0..100, this run", .list = &Options::crews,
     .apply = [](P p) {
         // Apply has already refused a missing value and put the word in the crews list. The rule
         // changes the crew settings straight away, while the line is still being read.
         if (p.value[0] && !ApplyCrewOption(*p.value[0]))
             p.RefuseValue("ROLE,SETTING");
     }},
    {.names = "station-log", .twoDashes = true, .group = kHeadless, .help = "each record a station hands the host's routers",
     .flag = &Options::stationLog},
    {.names = "plot-log", .twoDashes = true, .group = kHeadless, .help = "each notification a station's navigation plot sends it",
     .flag = &Options::plotLog},
    {.names = "progress-log", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "P",
     .help = "each whole percent the loading bar reaches; its frame at P % as DIR/progressP.bmp", .whole = &Options::progressLog,
     .low = 1, .high = 100},
    {.names = "loadout", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "FOLDER",
     .help = "the weapon loadout screen of that submarine folder", .text = &Options::loadout},
    {.names = "save-at", .values = 2, .twoDashes = true, .group = kHeadless, .arguments = "T FILE", .help = "save the game at game time T",
     .apply = [](P p) {
         // Both words are needed, so "--save-at 600" at the end of a line is refused. Time 0 is
         // allowed here, unlike for the period options. The option may be repeated, and each use
         // adds a save.
         int32_t n = 0;
         if (ParseNumber(p.value[0], n) && n >= 0 && p.value[1])
             p.o.saveAts.push_back({static_cast<double>(n), *p.value[1]});
         else
             p.RefuseValue("T FILE, a game time in whole seconds and a file");
     }},
    {.names = "load", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "FILE", .help = "resume that saved game past the front end",
     .text = &Options::load},
    {.names = "hash", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "N",
     .help = "hashes of the engine's world and the game each N s", .period = &Options::hashEvery},
    {.names = "speech-script", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "FILE",
     .help = "voice commands, \"MS TEXT\" a line", .text = &Options::speechScript},
    {.names = "speech-audio", .values = 1, .twoDashes = true, .group = kHeadless, .arguments = "FILE.wav",
     .help = "voice commands decoded from a recording", .text = &Options::speechAudio},

    {.names = "screen", .values = 1, .twoDashes = true, .group = kEditor, .arguments = "10", .help = "start in the mission editor",
     .whole = &Options::screen, .low = 0, .high = 65535},
    {.names = "editor-open", .values = 1, .twoDashes = true, .group = kEditor, .arguments = "FILE",
     .help = "the editor opens that mission of the Scenario folder", .text = &Options::editorOpen},
    {.names = "editor-password", .values = 1, .twoDashes = true, .group = kEditor, .arguments = "TEXT",
     .help = "the answer to its password question", .text = &Options::editorPassword},
    {.names = "editor-log", .twoDashes = true, .group = kEditor, .help = "the editor's commands and changes on standard output",
     .flag = &Options::editorLog},

    {.names = "nodisplay", .group = kKept, .apply = [](P) {}},
    {.names = "noenum", .group = kKept, .flag = &Options::noEnumeration},
    {.names = "noswitchres", .group = kKept, .flag = &Options::switchResolution, .flagValue = false},
    {.names = "noreplay", .group = kKept, .flag = &Options::replay, .flagValue = false},
    {.names = "noaggie", .group = kKept, .flag = &Options::archives, .flagValue = false},
    {.names = "memheavy", .group = kKept, .flag = &Options::memoryHeavy},
    {.names = "memlite", .group = kKept, .flag = &Options::memoryHeavy, .flagValue = false},
    {.names = "memphys", .group = kKept, .flag = &Options::physicalMemory},
    {.names = "memnone", .group = kKept, .flag = &Options::memoryNone},
    {.names = "megs", .values = 1, .group = kKept, .arguments = "N", .whole = &Options::megabytes},
};

// Options compare with case; the headless ones take two dashes.
const Option* FindOption(const std::string& name, bool doubleDash)
{
    for (const Option& option : kOptions) {
        // With one dash such an option counts as unknown: "-port 5000" does not reach the port
        // rule.
        if (option.twoDashes && !doubleDash)
            continue;
        // Walks the spellings between the bars. For "name|n|N" the start moves from 0 to 5 to 7;
        // after N there is no further bar, so the position becomes npos and the loop ends. The
        // whole spelling must match, and the first entry that fits wins.
        for (size_t at = 0; at != std::string::npos;) {
            const size_t bar = std::string_view(option.names).find('|', at);
            if (std::string_view(option.names).substr(at, bar == std::string::npos ? std::string::npos : bar - at) == name)
                return &option;
            at = bar == std::string::npos ? bar : bar + 1;
        }
    }
    return nullptr;
}

// ReadOptions asks this before it searches the table. These words are not in the table, so a
// search would treat them as unknown options and withdraw the very request they make.
bool IsHelpWord(const std::string& word) { return word == "-?" || word == "/?" || word == "--help" || word == "/-help"; }

} // namespace

// Restores the record's defaults. The debug output is switched separately because the debugoutput
// option turns it on outside the record, where a fresh record would not turn it off again.
void ResetCommandLineOptions(CommandLineOptions& options)
{
    options = CommandLineOptions{};
    SetDebugOutput(false);
}

// Joins the arguments after the program's name into the single line that SplitWords takes apart
// again. A word with a blank is quoted to survive that: -name and Jo Ann become -name "Jo Ann".
std::string CommandLineText(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        const std::string word = argv[i];
        if (!text.empty())
            text += ' ';
        text += word.find(' ') != std::string::npos || word.empty() ? "\"" + word + "\"" : word;
    }
    return text;
}

// The text of the usage box, which ParseCommandLine passes to showUsage. It is fixed text and not
// built from kOptions, so a change to the table does not appear here. As a literal it stays valid
// for the whole run.
const char* UsageText()
{
    return "usage: exe_name [<options>]\n<options> = \n -lang [e,f,g,c,j]......Display text of [lang].\n -skipopening...........Skip "
           "the opening movies.\n -nosound...............Disable sound support.\n -host..................Host using TCP.\n "
           "-connect addr..........Try to connect to addr with TCP.\n -join addr.............Try to connect to addr with TCP.\n "
           "-name playername.......Use the provided player name.\n -n playername..........Use the provided player name.\n "
           "-maxplayers............Support n players in multiplayer.\n -useiniseed............Use the seed from the ini file.\n "
           "-seed n................Use the following seed n.\n -noenum................Do not try and enumerate displays before "
           "running.\n -? or -help .....Displays this description.\n";
}

// Applies one ROLE,SETTING pair: "sonar,off" switches that crew off, and "radar,70" switches it on
// with skill 70. False for an unknown role, a bad setting or an override that fails.
bool ApplyCrewOption(const std::string& text)
{
    // The on/off switch goes through OverrideConfigForRun under its key, while the skill is
    // written straight into g_config through the pointer.
    struct Role {
        const char* name;
        const char* key;
        int32_t* skill;
    };
    const Role roles[] = {
        {"sonar", "SonarCrewOn", &g_config.SonarCrewParam},
        {"vantrel", "VantrelCrewOn", &g_config.VantrelCrewParam},
        {"firecontrol", "FireControlCrewOn", &g_config.FireControlCrewParam},
        {"radar", "RadarCrewOn", &g_config.RadarCrewParam},
    };
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // Only the first comma separates. In "sonar,70,1" the setting is "70,1", which ParseNumber
    // refuses.
    const std::string role = text.substr(0, comma), setting = text.substr(comma + 1);
    for (const Role& r : roles) {
        if (role != r.name)
            continue;
        // Switching a crew off leaves its skill value as it was.
        if (setting == "off")
            return OverrideConfigForRun(r.key, "No");
        int32_t skill = 0;
        // The comparison with the printed number allows only the plain form, so "070" and "+70"
        // are refused; 0 and 100 are both allowed.
        if (!ParseNumber(&setting, skill) || std::to_string(skill) != setting || skill < 0 || skill > 100)
            return false;
        // The crew is switched on before the skill is stored, so a failed override leaves the old
        // skill in place.
        if (!OverrideConfigForRun(r.key, "Yes"))
            return false;
        *r.skill = skill;
        return true;
    }
    return false;
}

bool IsRefusedPlayerName(const std::string& name)
{
    // An empty name is refused here, before the checks on its characters and its stem.
    if (name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return true;
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without the cast. With it, accented letters pass.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    // The device names, also with an extension ("con.txt").
    std::string stem = name.substr(0, name.find('.'));
    // Lower case makes the comparison ignore case, so "CON.txt" is reduced to "con" and refused.
    for (char& c : stem)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* device : {"con", "prn", "aux", "nul", "clock$"})
        if (stem == device)
            return true;
    // Covers com1 to com9 and lpt1 to lpt9. "com0" and "com10" are ordinary names here.
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '1' && stem[3] <= '9';
}

namespace {

// Reads the options of the words into the state (none without one); true when the usage box is
// asked for: a help word with no unknown option after it.
bool ReadOptions(const std::vector<std::string>& words, ParseState* state)
{
    bool usage = false;
    // The index also moves inside the loop, past the words an option takes, so a value such as
    // "-5" is not read as an option of its own.
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Words without one of the three signs are skipped and leave a usage request standing. A
        // plus sign is let through so that its word counts as an unknown option further down.
        if (word.empty() || (word[0] != '-' && word[0] != '/' && word[0] != '+'))
            continue;
        // The game reads 20 words; the headless runs' "--" options may follow them.
        if (i >= kMaxWords && word.compare(0, 2, "--") != 0)
            continue;
        if (IsHelpWord(word)) {
            usage = true;
            continue;
        }
        // "+" starts no option; every option also takes "--", and only those are read past 20 words.
        const bool doubleDash = word.compare(0, 2, "--") == 0;
        // A slash works like a single dash, so "/port" does not find an option that needs two
        // dashes.
        const Option* option = word[0] == '+' ? nullptr : FindOption(doubleDash ? word.substr(2) : word.substr(1), doubleDash);
        // An option that is not Taken does not consume its value either. The "e" of "-lang e" is
        // met on the next turn and skipped as a plain word.
        if (!option || !option->Taken()) {
            usage = false; // an unknown option withdraws an earlier usage request
            continue;
        }
        // An option that takes a value consumes the next word, whether or not there is one.
        const std::string* value[2] = {nullptr, nullptr};
        for (int32_t k = 0; k < option->values; ++k) {
            ++i;
            // The word is passed over even when it may not be used. An option with one dash as the
            // twentieth word gets null for the word after it, while one with two dashes gets that
            // word.
            if (i < words.size() && (i < kMaxWords || doubleDash))
                value[k] = &words[i];
        }
        // Without a state the words are still consumed in the same way, so AsksForUsage and
        // ParseCommandLine agree on the usage request for the same text.
        if (state) {
            state->value[0] = value[0];
            state->value[1] = value[1];
            state->option = word;
            // A value that is another "--" option means the option's own value is missing.
            const bool missing = std::any_of(std::begin(value), std::end(value), [](const std::string* v) {
                // Only a known option counts, and only with two dashes: in "--frames --nosound"
                // the number is missing, while the "-5" in "-seed -5" remains a value.
                return v && v->compare(0, 2, "--") == 0 && FindOption(v->substr(2), true);
            });
            // The word taken for the value has already been passed, so it is not applied as an
            // option afterwards; the refusal names the option before it.
            if (missing)
                state->RefuseValue(option->arguments);
            else
                option->Apply(*state);
        }
    }
    return usage;
}

} // namespace

// Answers from the text alone: with no state, no option is applied, nothing is refused and the
// configuration stays untouched.
bool AsksForUsage(const std::string& text) { return ReadOptions(SplitWords(text), nullptr); }

// Returns false when the usage box was asked for. Refusals do not affect the result; the caller
// finds them in o.refused. The record is not reset here, so options missing from the text keep the
// values it came with.
bool ParseCommandLine(const std::string& text, CommandLineOptions& o,
                      const std::function<void(const char* text, const char* caption)>& showUsage,
                      const std::function<void(CommandLineOptions&)>& checkValues)
{
    ParseState state{o};
    const bool usage = ReadOptions(SplitWords(text), &state);
    // Runs before the file is written, because it receives the record itself and a refusal it adds
    // must still hold the file back.
    if (checkValues)
        checkValues(o);
    // One refusal anywhere on the line keeps the file as it was, even if the name or address
    // itself was accepted; that value then lives only in g_config.
    if (state.writeConfig && o.refused.empty())
        WriteConfigFile();
    // The options are in force by now, so a request for the usage box does not undo them.
    if (usage && showUsage)
        showUsage(UsageText(), "Usage Options");
    return !usage;
}

std::string OptionsHelpText()
{
    // One heading for each Group value, in the enum's order; the loop below compares the index
    // with the entry's group.
    static const char* const kGroups[] = {
        "Play (the game's own options take one dash or two: \"-seed 5\" or \"--seed 5\")",
        "Multiplayer",
        "Test and headless runs (\"--frames 400 --fixed-step 50\": off-screen with SDL_VIDEODRIVER=offscreen)",
        "Mission editor",
        "Kept for old command lines (accepted, no effect)",
    };
    std::string text = "usage: Velmora [OPTION]...   (-? or --help: this list, then the game's own usage box)\n";
    for (size_t g = 0; g < std::size(kGroups); ++g) {
        text += "\n";
        text += kGroups[g];
        text += ":\n";
        // The table is read once per heading, so an entry's place within its group follows the
        // table even where groups are mixed.
        for (const Option& option : kOptions) {
            if (static_cast<size_t>(option.group) != g)
                continue;
            std::string spellings;
            // The same walk over the bars as in FindOption, here joining the spellings: "name|n|N"
            // becomes "-name, -n, -N". Options that need two dashes are shown with two.
            for (size_t at = 0; at != std::string::npos;) {
                const size_t bar = std::string_view(option.names).find('|', at);
                const std::string name(std::string_view(option.names).substr(at, bar == std::string::npos ? std::string::npos : bar - at));
                spellings += (spellings.empty() ? "" : ", ") + std::string(option.twoDashes ? "--" : "-") + name;
                at = bar == std::string::npos ? bar : bar + 1;
            }
            if (*option.arguments)
                spellings += std::string(" ") + option.arguments;
            // snprintf never writes past the buffer. A line over 511 characters would be cut and
            // lose its line break, which sets the limit for a help text.
            char line[512];
            // Entries without a help text, such as those of the kept group, print their spellings
            // alone, without padding.
            if (*option.help)
                std::snprintf(line, sizeof line, "  %-30s %s\n", spellings.c_str(), option.help);
            else
                std::snprintf(line, sizeof line, "  %s\n", spellings.c_str());
            text += line;
        }
    }
    return text;
}
