// soundgen PHRASES EFFECTS OUTDIR --voices ARCHIVE [--tones]: writes the sample install's sounds.
// Every phrase of PHRASES goes into OUTDIR/ARCHIVE (an aggregate archive), spoken by espeak-ng
// when it is installed and says it well, otherwise as a tone pattern (always with --tones); every
// effect of EFFECTS is synthesised to its path under OUTDIR. Prints a line per form made.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Velmora/media/AggIo.h"
#include "platform/FileIO.h"
#include "platform/MediaFile.h"
#include "platform/Paths.h"
#include "tools/soundgen/SoundGen.h"

// Turns two text tables into wave data held in aggregate archives and loose files. Run parses both
// tables before it makes any output, then collects archive members in memory in a map keyed by
// archive path, so voices and effects that name the same archive reach it in one WriteArchive
// call. Effects without a '+' in their path are written straight away, archives last. main must
// install the aggregate I/O before Run, because archive members are opened by compound name
// through MediaOpen.
extern char** environ;

namespace {

int Fail(const std::string& why)
{
    std::fprintf(stderr, "soundgen: %s\n", why.c_str());
    return 1;
}

bool ReadText(const std::string& path, std::string& out)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, size_t(1) << 20))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// espeak-ng, run with an argument list (never a shell), writing a WAVE file; false when it is not
// installed or fails.
bool Speak(const std::string& text, char take, const std::string& tempFile, std::vector<int16_t>& out)
{
    // Take 'B' is read a little faster and lower, so two takes of one phrase differ. Any other
    // take, including 0 for a phrase without takes, uses 250 and 50.
    std::string speed = take == 'B' ? "260" : "250";
    std::string pitch = take == 'B' ? "40" : "50";
    std::vector<std::string> args = {"espeak-ng", "-v", "en-us", "-s", speed, "-p", pitch, "-w", tempFile, text};
    // These pointers refer to the strings in args, so args must stay unchanged until the spawn
    // call has returned.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Looks the program up in PATH and returns an error number instead of setting errno. A missing
    // program may also show up as exit status 127, which the check after waitpid catches.
    const int spawned = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::vector<uint8_t> bytes;
    const bool read = platform::ReadWholeFile(tempFile, bytes, size_t(1) << 24);
    // The bytes are already in memory, and the next call uses the same file name again.
    std::remove(tempFile.c_str());
    return read && DecodeWave(bytes.data(), bytes.size(), out, nullptr);
}

bool WriteArchive(const std::string& path, const std::map<std::string, std::vector<uint8_t>>& members, std::string& why)
{
    // An old archive is removed first, so members of an earlier run cannot linger in the new one.
    std::remove(path.c_str());
    if (!platform::MakeFolders(platform::FolderPart(path))) {
        why = "cannot make the folder of " + path;
        return false;
    }
    const uint32_t number = OpenAggArchive(path.c_str(), 1);
    if (!number) {
        why = "cannot create " + path;
        return false;
    }
    bool ok = true;
    // The map iterates in name order, so the members are written in the same order on every run.
    for (const auto& [name, bytes] : members) {
        const std::string compound = path + "+" + name;
        platform::MediaFile* f = platform::MediaOpen(compound.c_str(), nullptr, platform::kMediaWrite | platform::kMediaCreate);
        const bool written = f && platform::MediaWrite(f, bytes.data(), static_cast<int64_t>(bytes.size())) == static_cast<int64_t>(bytes.size());
        // The order matters: without a file nothing is closed, but after a short write the close
        // still happens, and a failing close counts as a failed write.
        if (!f || platform::MediaClose(f) != 0 || !written) {
            why = "cannot write " + compound;
            ok = false;
            break;
        }
    }
    CloseAggArchive(number);
    return ok;
}

int Run(int argc, char** argv)
{
    std::string voices;
    bool tones = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        // A --voices with no value after it falls through to the positionals and leaves voices
        // empty, so the run ends in the usage message.
        if (!std::strcmp(argv[i], "--voices") && i + 1 < argc)
            voices = argv[++i];
        else if (!std::strcmp(argv[i], "--tones"))
            tones = true;
        else
            positional.push_back(argv[i]);
    }
    if (positional.size() != 3 || voices.empty()) {
        std::fprintf(stderr, "usage: soundgen PHRASES EFFECTS OUTDIR --voices ARCHIVE.agg [--tones]\n");
        return 2;
    }
    const std::string& outDir = positional[2];
    std::string text, why;
    std::vector<Phrase> phrases;
    if (!ReadText(positional[0], text))
        return Fail("cannot read " + positional[0]);
    if (!ParsePhraseTable(text, phrases, &why))
        return Fail(positional[0] + ": " + why);
    std::vector<EffectEntry> effects;
    if (!ReadText(positional[1], text))
        return Fail("cannot read " + positional[1]);
    if (!ParseEffectTable(text, effects, &why))
        return Fail(positional[1] + ": " + why);
    if (!platform::MakeFolders(outDir))
        return Fail("cannot make " + outDir);

    // Archive path -> member -> bytes; loose files are written at once.
    std::map<std::string, std::map<std::string, std::vector<uint8_t>>> archives;
    // This entry exists even when there are no phrases, so the voice archive is still written. A
    // reference into a std::map stays valid while the effects add more archives.
    auto& voiceMembers = archives[platform::JoinPath(outDir, voices)];
    // The process id keeps two runs into the same folder from sharing a temporary file.
    const std::string tempFile = platform::JoinPath(outDir, ".soundgen-" + std::to_string(getpid()) + ".wav");
    int spoken = 0, toned = 0;
    bool speech = !tones;
    for (const Phrase& p : phrases) {
        const std::vector<std::string> names = PhraseFileNames(p);
        for (size_t i = 0; i < names.size(); ++i) {
            // Names and takes run in parallel: names[i] belongs to takes[i].
            const char take = p.takes.empty() ? 0 : p.takes[i];
            std::vector<int16_t> samples;
            if (speech && Speak(p.text, take, tempFile, samples)) {
                TrimSilence(samples);
                ++spoken;
            } else {
                // Not installed: no use trying it for every phrase.
                if (spoken == 0)
                    speech = false;
                samples = TonePattern(p.text, take);
                TrimSilence(samples);
                ++toned;
            }
            // If two phrases yield the same member name, the later one replaces the earlier.
            voiceMembers[names[i]] = EncodeWave(samples);
        }
    }
    for (const EffectEntry& e : effects) {
        std::vector<int16_t> samples;
        if (!SynthesizeEffect(e, samples, &why))
            return Fail(positional[1] + ": line " + std::to_string(e.line) + ": " + why);
        const std::vector<uint8_t> bytes = EncodeWave(samples);
        // The path splits at the first '+': "a.agg+b.wav" becomes member b.wav of a.agg under
        // OUTDIR.
        const size_t plus = e.path.find('+');
        if (plus != std::string::npos) {
            archives[platform::JoinPath(outDir, e.path.substr(0, plus))][e.path.substr(plus + 1)] = bytes;
            continue;
        }
        const std::string path = platform::JoinPath(outDir, e.path);
        if (!platform::MakeFolders(platform::FolderPart(path)) || !platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size(), false, &why))
            return Fail("cannot write " + path + (why.empty() ? "" : ": " + why));
    }
    // Reached only after every effect has been synthesised, so a bad effect line leaves existing
    // archives untouched.
    for (const auto& [path, members] : archives)
        if (!WriteArchive(path, members, why))
            return Fail(why);
    std::printf("voices spoken %d toned %d, effects %zu\n", spoken, toned, effects.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    InstallAggIoProc();
    const int status = Run(argc, argv);
    // Run returns its failures instead of exiting, so this shutdown follows them too.
    ShutdownAggArchives();
    return status;
}
