// Command-line options: the word split, the option table and the usage request.
#include "Velmora/shell/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"

namespace {

constexpr size_t kMaxWords = 20;

// Quotes are dropped; a blank between a pair of them stays in its word.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
            continue;
        }
        if (c == ' ' && !quoted) {
            if (inWord && !word.empty())
                words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// A decimal integer at the start of the word; false when there is none.
bool ParseNumber(const std::string* word, int32_t& out)
{
    if (!word)
        return false;
    const char* s = word->c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

void CopyLimited(char* dest, size_t size, const std::string& text, size_t keep)
{
    const size_t n = std::min({text.size(), keep, size - 1});
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

// "made positive; 0 becomes -1"
int32_t SeedOf(int32_t value)
{
    const int64_t v = value < 0 ? -int64_t(value) : value;
    return v == 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

} // namespace

void ResetCommandLineOptions(CommandLineOptions& options)
{
    options = CommandLineOptions{};
    SetDebugOutput(false);
}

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

bool ApplyCrewOption(const std::string& text)
{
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
    const std::string role = text.substr(0, comma), setting = text.substr(comma + 1);
    for (const Role& r : roles) {
        if (role != r.name)
            continue;
        if (setting == "off")
            return OverrideConfigForRun(r.key, "No");
        int32_t skill = 0;
        if (!ParseNumber(&setting, skill) || std::to_string(skill) != setting || skill < 0 || skill > 100)
            return false;
        if (!OverrideConfigForRun(r.key, "Yes"))
            return false;
        *r.skill = skill;
        return true;
    }
    return false;
}

bool ParseCommandLine(const std::string& text, CommandLineOptions& o,
                      const std::function<void(const char* text, const char* caption)>& showUsage)
{
    const std::vector<std::string> words = SplitWords(text);
    bool usage = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty() || (word[0] != '-' && word[0] != '/' && word[0] != '+'))
            continue;
        // The game reads 20 words; the headless runs' "--" options may follow them.
        if (i >= kMaxWords && word.compare(0, 2, "--") != 0)
            continue;
        if (word == "-?" || word == "/?" || word == "--help" || word == "/-help") {
            usage = true;
            continue;
        }
        // "+" starts no option; every option also takes "--", and only those are read past 20 words.
        const bool plain = word[0] != '+';
        const std::string name = !plain ? std::string() : word.compare(0, 2, "--") == 0 ? word.substr(2) : word.substr(1);
        const bool doubleDash = word.compare(0, 2, "--") == 0;
        // An option that takes a value consumes the next word, whether or not there is one.
        auto value = [&]() -> const std::string* {
            ++i;
            return i < words.size() && (i < kMaxWords || doubleDash) ? &words[i] : nullptr;
        };
        int32_t n = 0;
        if (!plain) {
            usage = false;
        } else if (name == "frames") {
            if (ParseNumber(value(), n) && n > 0)
                o.frames = n;
        } else if (name == "fixed-step") {
            if (ParseNumber(value(), n) && n > 0)
                o.fixedStep = std::min(n, kMaxFixedStep);
        } else if (doubleDash && name == "draw-all") {
            o.drawAll = true;
        } else if (name == "dump-dir") {
            if (const std::string* v = value())
                o.dumpDir = *v;
        } else if (name == "events") {
            if (const std::string* v = value())
                o.eventsFile = *v;
        } else if (name == "mission") {
            if (const std::string* v = value())
                o.mission = *v;
        } else if (doubleDash && name == "campaign") {
            if (const std::string* v = value())
                o.campaign = *v;
        } else if (name == "hull") {
            if (ParseNumber(value(), n) && n > 0 && n <= 65535)
                o.hull = n;
        } else if (name == "order") {
            if (const std::string* v = value())
                o.orders.push_back(*v);
        } else if (name == "report") {
            if (ParseNumber(value(), n) && n > 0)
                o.reportEvery = n;
        } else if (doubleDash && name == "mp-report") {
            o.mpReport = true;
        } else if (doubleDash && name == "mp-do") {
            if (const std::string* v = value())
                o.mpDo.push_back(*v);
        } else if (doubleDash && name == "nav-report") {
            if (ParseNumber(value(), n) && n > 0)
                o.navReportEvery = n;
        } else if (doubleDash && name == "replay-report") {
            if (ParseNumber(value(), n) && n > 0)
                o.replayReportEvery = n;
        } else if (doubleDash && name == "end-mission") {
            if (ParseNumber(value(), n) && n > 0)
                o.endMissionAt = n;
        } else if (doubleDash && name == "view") {
            if (const std::string* v = value())
                o.view = *v;
        } else if (doubleDash && name == "follow") {
            if (ParseNumber(value(), n) && n > 0 && n <= 65535)
                o.follow = n;
        } else if (doubleDash && name == "combat-log") {
            o.combatLog = true;
        } else if (doubleDash && name == "press") {
            if (const std::string* v = value())
                o.presses.push_back(*v);
        } else if (doubleDash && name == "snapshot") {
            if (const std::string* v = value())
                o.snapshots.push_back(*v);
        } else if (doubleDash && name == "select") {
            if (const std::string* v = value())
                o.selects.push_back(*v);
        } else if (doubleDash && name == "station-log") {
            o.stationLog = true;
        } else if (doubleDash && name == "screen") {
            if (ParseNumber(value(), n) && n >= 0 && n <= 65535)
                o.screen = n;
        } else if (doubleDash && (name == "editor-open" || name == "editor-password")) {
            if (const std::string* v = value())
                (name == "editor-open" ? o.editorOpen : o.editorPassword) = *v;
        } else if (doubleDash && name == "editor-log") {
            o.editorLog = true;
        } else if (doubleDash && name == "plot-log") {
            o.plotLog = true;
        } else if (doubleDash && name == "loadout") {
            if (const std::string* v = value())
                o.loadout = *v;
        } else if (doubleDash && (name == "speech-script" || name == "speech-audio")) {
            if (const std::string* v = value())
                (name == "speech-script" ? o.speechScript : o.speechAudio) = *v;
        } else if (doubleDash && name == "hash") {
            if (ParseNumber(value(), n) && n > 0)
                o.hashEvery = n;
        } else if (doubleDash && name == "save-at") {
            const std::string* at = value();
            const std::string* file = value();
            if (ParseNumber(at, n) && n >= 0 && file)
                o.saveAts.push_back({static_cast<double>(n), *file});
            else
                std::fprintf(stderr, "Velmora: --save-at needs a game time in seconds and a file\n");
        } else if (doubleDash && name == "load") {
            if (const std::string* v = value())
                o.load = *v;
        } else if (doubleDash && name == "readouts") {
            o.readouts = true;
        } else if (doubleDash && name == "crew") {
            if (const std::string* v = value()) {
                o.crews.push_back(*v);
                if (!ApplyCrewOption(*v))
                    std::fprintf(stderr, "Velmora: --crew \"%s\" is not ROLE,SETTING\n", v->c_str());
            }
        } else if (name == "skipopening") { // the game's own options: "--seed 5" reads as "-seed 5"
            o.skipOpening = true;
        } else if (name == "nodisplay") {
        } else if (name == "gclaunched") {
            o.launcherStarted = true;
        } else if (name == "nosound") {
            OverrideConfigForRun("DisableSoundSupport", "TRUE");
        } else if (name == "host") {
            DebugPrint("USER WANTS TO HOST AN MP GAME\n");
            o.multiplayerRequest = 1;
        } else if (name == "join" || name == "connect") {
            o.multiplayerRequest = 2;
            if (const std::string* v = value()) {
                DebugPrint("USER WANTS TO JOIN TO AN MP GAME AT ADDRESS <%s>\n", v->c_str());
                CopyLimited(g_config.TCPDirectQueryAddress, sizeof g_config.TCPDirectQueryAddress, *v, 15);
                WriteConfigFile();
            }
        } else if (name == "name" || name == "n" || name == "N") {
            if (const std::string* v = value()) {
                DebugPrint("Command Line Provided UserName: %s.\n", v->c_str());
                CopyLimited(g_config.PlayerName, sizeof g_config.PlayerName, *v, 29);
                WriteConfigFile();
            }
        } else if (doubleDash && name == "port") {
            // The session's port for this run only; the file keeps the player's own.
            const std::string* v = value();
            if (v && ParseNumber(v, n) && n >= 1 && n <= 65535 && std::to_string(n) == *v)
                OverrideConfigForRun("TCPPort", v->c_str());
            else
                std::fprintf(stderr, "Velmora: --port needs a port number from 1 to 65535\n");
        } else if (name == "maxplayers") {
            o.maxPlayers = ParseNumber(value(), n) && n >= 2 && n <= 8 ? n : 8;
        } else if (name == "memheavy") {
            o.memoryHeavy = true;
        } else if (name == "memlite") {
            o.memoryHeavy = false;
        } else if (name == "memphys") {
            o.physicalMemory = true;
        } else if (name == "noswitchres") {
            o.switchResolution = false;
        } else if (name == "debugoutput") {
            o.debugOutput = true;
            SetDebugOutput(true);
        } else if (name == "useiniseed") {
            o.seed = SeedOf(g_config.Seed);
        } else if (name == "seed") {
            if (ParseNumber(value(), n))
                o.seed = SeedOf(n);
        } else if (name == "memnone") {
            o.memoryNone = true;
        } else if (name == "no3d") {
            o.no3D = true;
        } else if (name == "noenum") {
            o.noEnumeration = true;
        } else if (name == "megs") {
            if (ParseNumber(value(), n))
                o.megabytes = n;
        } else if (name == "adapterID") {
            if (ParseNumber(value(), n))
                o.adapter = n;
        } else if (name == "deviceID") {
            if (ParseNumber(value(), n))
                o.device = n;
        } else if (name == "modeID") {
            if (ParseNumber(value(), n))
                o.mode = n;
        } else if (name == "ATIFixed") {
            o.atiFixed = true;
            ++i; // the word after it is skipped
        } else if (name == "clip") {
            o.clipCursor = false;
        } else if (name == "limit") {
            o.frameLimit = true;
        } else if (name == "noreplay") {
            o.replay = false;
        } else if (name == "noaggie") {
            o.archives = false;
        } else if (name == "fullscreen") {
            o.fullScreen = true;
        } else if (name == "windowed") {
            o.fullScreen = false;
        } else if (name == "wantManualClear") {
            o.wantManualClear = ParseNumber(value(), n) && n == 1;
        } else {
            usage = false; // an unknown option withdraws an earlier usage request
        }
    }
    if (usage && showUsage)
        showUsage(UsageText(), "Usage Options");
    return !usage;
}
