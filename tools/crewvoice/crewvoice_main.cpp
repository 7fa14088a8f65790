// crewvoice: speaks one crew report through the sound manager on the install the settings store
// names, for the submarine of its first station list, as the game would in a mission.
//   crewvoice [--class TYPE] [--mode N] [--render OUT.wav] ROLE MESSAGE VALUE [SECOND]
// Prints "file NAME" per file queued on the role's channel, "report KIND TEXT" for the line
// posted to the message log and "debug LINE" per debugger line; --render plays the report
// through the sound library's file backend into OUT.wav (16-bit stereo).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/DebugSink.h"
#include "platform/Paths.h"
#include "platform/Rand15.h"

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kLongestMs = 120000;

int Usage(const char* why)
{
    std::fprintf(stderr, "crewvoice: %s\nusage: crewvoice [--class TYPE] [--mode N] [--render OUT.wav] ROLE MESSAGE VALUE [SECOND]\n", why);
    return 2;
}

bool Whole(const char* text, int32_t* out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The mission the report is spoken in: the played class and mode, the submarine's folder and texts.
struct ToolWorld : SoundWorld {
    int32_t classType = kNoClassType;
    int32_t mode = 1;
    std::string folder;
    platform::Rand15 random;
    int32_t lastRandom = 0;

    int32_t ClassType() const override { return classType; }
    int32_t GameMode() const override { return mode; }
    std::string StationFolder() const override { return folder; }
    std::string ReportText(int32_t id) const override
    {
        const char* text = LoadSubString(id);
        if (!text || !*text)
            text = GetText(id);
        return text ? text : "";
    }
    void PostCrewReport(int32_t speaker, const std::string& text) override { std::printf("report %d %s\n", speaker, text.c_str()); }
    void Debug(const char* line) override { DebugPrint("%s", line); }
    void ReportInternalError(int32_t number) override { std::fprintf(stderr, "crewvoice: internal error %d\n", number); }
    int32_t Random() override { return lastRandom = random.Next(); }
};

} // namespace

int main(int argc, char** argv)
{
    ToolWorld world;
    std::string render;
    std::vector<int32_t> values;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        int32_t v = 0;
        if (a == "--class" && i + 1 < argc && Whole(argv[i + 1], &v))
            world.classType = v, ++i;
        else if (a == "--mode" && i + 1 < argc && Whole(argv[i + 1], &v))
            world.mode = v, ++i;
        else if (a == "--render" && i + 1 < argc)
            render = argv[++i];
        else if (Whole(argv[i], &v) && values.size() < 4)
            values.push_back(v);
        else
            return Usage(("bad argument: " + a).c_str());
    }
    if (values.size() < 3)
        return Usage("ROLE, MESSAGE and VALUE are needed");
    const int32_t role = values[0], message = values[1], value = values[2], second = values.size() > 3 ? values[3] : 0;

    if (!ReadInstallPaths()) {
        std::fprintf(stderr, "crewvoice: the settings store names no install (run installsettings or set VELMORA_SETTINGS)\n");
        return 1;
    }
    SetLanguageFromInstall();
    const InstallFolders& folders = GetInstallFolders();
    const char letter = GetLanguageLetter();
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    const std::string library = platform::JoinPath(folders.root, std::string("Lexmoor") + upper + ".dll");
    // The classes are not looked up: the first list is the played submarine's.
    LoadControllerDefinitions(folders.root, letter, [](int32_t) -> const void* { return nullptr; });
    if (GetControllerTable()->definitions.empty() || !LoadTextLibrary(library.c_str())) {
        std::fprintf(stderr, "crewvoice: the install in %s lacks its station lists or its texts\n", folders.root.c_str());
        return 1;
    }
    const ControllerDefinition& played = GetControllerTable()->definitions.front();
    world.folder = folders.interface + "\\" + played.name;

    // Every debugger line, the texts' and the sound library's among them.
    std::string pending;
    platform::SetDebugHook([&](std::string_view text) {
        pending.append(text);
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            std::printf("debug %s\n", pending.substr(0, end).c_str());
    });
    SetDebugOutput(true);
    LoadSubTextLibrary(played, folders.interface);

    std::vector<int16_t> mix; // stereo frames
    SoundLibraryStartup startup;
    startup.backend = platform::sound::Backend::File;
    startup.rate = kRate;
    startup.threads = SoundLibraryStartup::Threads::Off;
    startup.sink = [&](const int16_t* frames, uint32_t count) { mix.insert(mix.end(), frames, frames + 2 * size_t(count)); };
    if (!CreateSoundManager(world, SoundSettings{}, startup))
        return 1;
    SoundManager& sm = *GetSoundManager();
    sm.PlayCrewVoice(role, message, value, second);
    PlayHandle* channel = sm.VoiceChannel(role);
    const std::vector<std::string> files =
        VoiceFilesForReport(role, message, value, second, world.classType, world.folder, world.lastRandom);
    if (channel && GetStreamFileCount(channel) == static_cast<int32_t>(files.size()))
        for (const std::string& f : files)
            std::printf("file %s\n", f.c_str());
    if (!render.empty()) {
        for (uint32_t ms = 0; ms < kLongestMs && channel && (GetStreamFileCount(channel) > 0 || IsPlayHandlePlaying(channel)); ms += 10)
            AdvanceSoundClock(10);
    }
    DestroySoundManager();
    UnloadSubTextLibrary();
    FreeTextLibrary();
    FreeControllerDefinitions();
    platform::SetDebugHook({});
    if (!pending.empty())
        std::printf("debug %s\n", pending.c_str());
    if (render.empty())
        return 0;
    const WaveFormat format = PcmWaveFormat(2, kRate, 16);
    std::vector<uint8_t> bytes;
    bytes.reserve(mix.size() * 2);
    for (int16_t s : mix) {
        bytes.push_back(static_cast<uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    const uint32_t frames = static_cast<uint32_t>(mix.size() / 2);
    if (SaveWaveFile(render.c_str(), static_cast<uint32_t>(bytes.size()), frames, format, bytes.data()) != 0) {
        std::fprintf(stderr, "crewvoice: cannot write %s\n", render.c_str());
        return 1;
    }
    std::printf("wrote %s %u frames\n", render.c_str(), frames);
    return 0;
}
