// Brief packages packed from memory and a work folder into their index and aggregate archives.
#include "Velmora/frontend/BriefPack.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "Velmora/frontend/BriefPackage.h"
#include "Velmora/media/AggIo.h"
#include "Velmora/media/IndexArchive.h"
#include "platform/FileIO.h"
#include "platform/MediaFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// A package's audio archive is copied through memory; far above any package's few phrases.
constexpr size_t kMaxAudioArchive = size_t(256) << 20;
constexpr size_t kMaxWorkFile = size_t(64) << 20;

// A file of the work folder named by the contents (a bare name), read whole; false when missing.
bool ReadWorkFile(const std::string& work, const std::string& name, std::vector<uint8_t>& out)
{
    if (!platform::IsBareName(name))
        return false;
    const std::optional<std::string> path = platform::ResolvePath(platform::JoinPath(work, name));
    return path && platform::ReadWholeFile(*path, out, kMaxWorkFile);
}

std::string Printable(const std::string& name) { return platform::PrintableName(name); }

// The slides' audio into a new aggregate archive at building, whose bytes then go to out.
bool PackAudio(const BriefPackage& brief, const std::string& work, const std::string& building, platform::SafeFileWriter& out,
               const std::function<void(const std::string&)>& say, std::string* why)
{
    // The members are written through the aggregate archives' file procedure.
    InstallAggIoProc();
    const uint32_t number = OpenAggArchive(building.c_str(), 1);
    if (!number) {
        *why = "cannot create " + Printable(out.Target());
        return false;
    }
    for (const BriefSlide& slide : brief.slides) {
        if (slide.audio == "-")
            continue;
        std::vector<uint8_t> file;
        if (!ReadWorkFile(work, slide.audio, file)) {
            say("briefpack: " + Printable(slide.audio) + " is missing");
            continue;
        }
        const std::string compound = building + "+" + slide.audio;
        platform::MediaFile* f = platform::MediaOpen(compound.c_str(), nullptr, platform::kMediaWrite | platform::kMediaCreate);
        const bool written = f && platform::MediaWrite(f, file.data(), static_cast<int64_t>(file.size())) == static_cast<int64_t>(file.size());
        if (!f || platform::MediaClose(f) != 0 || !written) {
            say("briefpack: " + Printable(slide.audio) + " not copied");
            continue;
        }
        say(Printable(platform::JoinPath(work, slide.audio)) + " --> " + Printable(slide.audio));
    }
    std::vector<uint8_t> bytes;
    if (!CloseAggArchive(number) || !platform::ReadWholeFile(building, bytes, kMaxAudioArchive) || !out.Write(bytes.data(), bytes.size())) {
        *why = Printable(out.Target()) + " not written";
        return false;
    }
    return true;
}

} // namespace

bool PackBriefPackage(const BriefPackage& brief, const std::string& name, const std::string& work,
                      const std::string& outFolder, const std::function<void(const std::string& line)>& say,
                      std::string* why)
{
    if (!platform::IsBareName(name) || !platform::MakeFolders(outFolder)) {
        *why = "no package name or output folder";
        return false;
    }
    const std::string base = platform::JoinPath(outFolder, name);
    if (!CreateArchive(base.c_str())) {
        *why = "cannot create " + Printable(GetArchiveWriteError());
        return false;
    }
    // The three files are built aside and replace the old package together, or not at all; the
    // audio archive takes what the safe writer takes.
    const std::string agg = base + ".agg";
    platform::SafeFileWriter aggOut;
    std::string reason;
    if (!aggOut.Open(agg, &reason)) {
        DiscardArchive();
        *why = "cannot write " + Printable(agg) + ": " + Printable(reason);
        return false;
    }
    const std::string contents = brief.Contents();
    bool ok = AddMemoryToArchive("briefcontents.txt", contents.data(), static_cast<uint32_t>(contents.size()));
    for (size_t i = 0; i < brief.slides.size(); ++i) {
        const BriefSlide& slide = brief.slides[i];
        std::vector<uint8_t> file;
        if (ReadWorkFile(work, slide.picture, file)) {
            ok = AddMemoryToArchive(slide.picture.c_str(), file.data(), static_cast<uint32_t>(file.size())) && ok;
            say(Printable(platform::JoinPath(work, slide.picture)) + " --> " + Printable(slide.picture));
        } else {
            say("briefpack: " + Printable(slide.picture) + " is missing");
        }
        const std::string text = BriefPackage::TextMemberName(slide, i);
        if (!text.empty() && !slide.text.empty())
            ok = AddMemoryToArchive(text.c_str(), slide.text.data(), static_cast<uint32_t>(slide.text.size())) && ok;
    }
    if (!ok) {
        DiscardArchive();
        *why = Printable(base) + " not written: " + Printable(GetArchiveWriteError());
        return false;
    }
    // The audio, each file under its own name, into an archive of a folder of our own (the
    // aggregate layer makes its archives by name), then copied into the staged file.
    const std::string scratch = aggOut.TemporaryPath() + ".d";
    if (::mkdir(scratch.c_str(), 0700) != 0) {
        DiscardArchive();
        *why = "cannot create " + Printable(scratch);
        return false;
    }
    const bool audio = PackAudio(brief, work, platform::JoinPath(scratch, "audio.agg"), aggOut, say, why);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (!audio) {
        DiscardArchive();
        return false;
    }
    if (!CloseArchiveWith(aggOut)) {
        *why = Printable(base) + " not written: " + Printable(GetArchiveWriteError());
        return false;
    }
    return true;
}
