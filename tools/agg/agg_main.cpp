// agg: creates, fills, lists and unpacks aggregate archives (".agg") the way the game and its
// editor reach them: members opened under compound names through the media-file layer, the
// archive opened for writing through the archive table.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/media/AggIo.h"
#include "platform/FileIO.h"
#include "platform/MediaFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Carries out one archive command per process. main installs the agg hooks, Run checks the name,
// opens the archive and asks for damage, RunOn does the command's work, and Run then closes the
// archive and lets the result of the close count. Member data travels through the media layer
// under "ARCHIVE+MEMBER" names, while listing, the damage check and closing go by the number that
// opening returned. The archive has to be open before RunOn starts and is closed whatever RunOn
// returns. The exit status is 0 for success, 1 for a failure and 2 for wrong usage.
int Usage()
{
    std::fprintf(stderr,
                 "usage: agg create ARCHIVE.agg\n"
                 "       agg add ARCHIVE.agg FILE... [--as NAME]\n"
                 "       agg list ARCHIVE.agg [PATTERN]\n"
                 "       agg extract ARCHIVE.agg DIR [PATTERN]\n"
                 "       agg cat ARCHIVE.agg MEMBER\n"
                 "       agg rename ARCHIVE.agg OLD NEW\n"
                 "       agg delete ARCHIVE.agg MEMBER\n");
    return 2;
}

// Returns 1 so that callers can write "return Fail(...)". The text may quote names taken from an
// archive or the command line, hence PrintableName.
int Fail(const std::string& why)
{
    std::fprintf(stderr, "agg: %s\n", platform::PrintableName(why).c_str());
    return 1;
}

// "x.agg" and "a.txt" give "x.agg+a.txt". The member is not checked here; commands that store a
// new name call MemberParts first.
std::string Compound(const std::string& archive, const std::string& member) { return archive + "+" + member; }

// When the open fails, out keeps its old contents; when a later read fails, it holds the part read
// so far. Use it only after true.
bool ReadMember(const std::string& name, std::vector<uint8_t>& out)
{
    platform::MediaFile* f = platform::MediaOpen(name.c_str(), nullptr, platform::kMediaRead | platform::kMediaAllocBuffer);
    if (!f)
        return false;
    out.clear();
    uint8_t piece[65536];
    int64_t n = 0;
    // The loop ends on 0 at the end of the member or on a negative count for an error, and n
    // outlives the loop so that the return can tell them apart. An empty member gives true with no
    // bytes.
    while ((n = platform::MediaRead(f, piece, sizeof piece)) > 0)
        out.insert(out.end(), piece, piece + n);
    platform::MediaClose(f);
    return n == 0;
}

bool WriteMember(const std::string& name, const std::vector<uint8_t>& data)
{
    platform::MediaFile* f = platform::MediaOpen(name.c_str(), nullptr, platform::kMediaWrite | platform::kMediaCreate | platform::kMediaAllocBuffer);
    if (!f)
        return false;
    // An empty vector may have a null data pointer, so nothing is written for it and opening with
    // the create flag does the work. A short count is a failure.
    const bool written = data.empty() || platform::MediaWrite(f, data.data(), static_cast<int64_t>(data.size())) == static_cast<int64_t>(data.size());
    // The close stands first in the condition so that it runs even when the write failed; the
    // other way round would leave the file open.
    return platform::MediaClose(f) == 0 && written;
}

// The parts of a member name ("a\\b": a, b); nothing when one is not a bare name (absolute,
// climbing out, a drive) or carries a control byte.
std::optional<std::vector<std::string>> MemberParts(const std::string& member)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // Both separators split, so "a\\b/c" gives a, b and c. A leading separator, as in
        // "/etc/x", gives an empty first part, which is refused.
        const size_t end = member.find_first_of("\\/", start);
        const std::string part = member.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The colon test catches "C:". The cast matters where char is signed: a byte such as 0xE9
        // would be negative there and count as a control byte.
        if (!platform::IsBareName(part) || part.find(':') != std::string::npos ||
            std::any_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
            return std::nullopt;
        parts.push_back(part);
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// DIR/a/b for the member "a\\b"; nothing for names MemberParts refuses.
bool OutputPath(const std::string& folder, const std::string& member, std::string& out)
{
    // On refusal out is left as the bare folder, so the caller must look at the result before
    // using it.
    const auto parts = MemberParts(member);
    out = folder;
    for (const std::string& part : parts ? *parts : std::vector<std::string>())
        out = platform::JoinPath(out, part);
    return parts.has_value();
}

int RunOn(const std::string& command, const std::string& archive, uint32_t number, int argc, char** argv);

int Run(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1], archive = argv[2];
    // Takes the last four characters without wrapping below zero: "brief.AGG" has 9, so the cut is
    // at 5 and ".AGG" matches; "x" is cut at 0 and fails the comparison.
    if (!platform::EqualsNoCase(platform::FileNamePart(archive).substr(std::max<size_t>(platform::FileNamePart(archive).size(), 4) - 4), ".agg"))
        return Fail(archive + " is not a \".agg\" name");
    const bool writes = command == "create" || command == "add" || command == "rename" || command == "delete";
    // Opening for writing is what makes the new archive, as RunOn has nothing left to do for
    // "create". The argument count and the check for an existing file must therefore come before
    // the open.
    if (command == "create") {
        if (argc != 3)
            return Usage();
        if (platform::FileExists(archive))
            return Fail(archive + " exists already");
    } else if (!platform::FileExists(archive)) {
        return Fail("no archive " + archive);
    }
    std::string why;
    const uint32_t number = OpenAggArchive(archive.c_str(), writes ? 1 : 0, &why);
    if (!number)
        return Fail(why.empty() ? archive + " is not an aggregate archive, or cannot be opened" : why);
    // Asked before any command runs, so that readers and writers alike stop at a damaged archive.
    if (const std::string damage = AggArchiveDamage(number); !damage.empty()) {
        CloseAggArchive(number);
        return Fail(archive + ": " + damage);
    }
    // RunOn returns its failures instead of exiting, so the close below is reached each time. A
    // failed close adds its own message only when the command itself succeeded.
    int status = RunOn(command, archive, number, argc, argv);
    // A write that failed leaves the archive with its old directory: that is a failure too.
    if (!CloseAggArchive(number) && status == 0)
        status = Fail("cannot write " + archive + "; it keeps its members as they were");
    return status;
}

int RunOn(const std::string& command, const std::string& archive, uint32_t number, int argc, char** argv)
{
    if (command == "create")
        return 0;
    if (command == "add") {
        std::vector<std::string> files;
        std::optional<std::string> as;
        // "--as" as the last argument has no value after it and is taken as a file name. When it
        // is given twice, the later name wins.
        for (int i = 3; i < argc; ++i) {
            if (!std::strcmp(argv[i], "--as") && i + 1 < argc)
                as = argv[++i];
            else
                files.push_back(argv[i]);
        }
        // One name cannot serve several files: each would replace the one before.
        if (files.empty() || (as && files.size() != 1))
            return Usage();
        // The first failure ends the command; files before it have already gone through
        // WriteMember.
        for (const std::string& file : files) {
            std::vector<uint8_t> bytes;
            if (!platform::ReadWholeFile(file, bytes))
                return Fail("cannot read " + file);
            const std::string name = as ? *as : platform::FileNamePart(file);
            if (!MemberParts(name))
                return Fail("\"" + name + "\" is not a plain member name");
            if (!WriteMember(Compound(archive, name), bytes))
                return Fail("cannot write member " + name);
        }
        return 0;
    }
    if (command == "list" || command == "extract") {
        // "list" has its pattern right after the archive, "extract" has the folder in between.
        const int patternAt = command == "list" ? 3 : 4;
        if (argc > patternAt + 1 || (command == "extract" && argc < 4))
            return Usage();
        const std::string pattern = argc > patternAt ? argv[patternAt] : "";
        const std::vector<AggFileEntry> members = ListAggArchive(number, pattern.c_str(), false);
        int failures = 0;
        for (const AggFileEntry& m : members) {
            if (command == "list") {
                std::printf("%s\t%u\t%u\n", platform::PrintableName(m.name).c_str(), m.size, m.time);
                continue;
            }
            std::string out;
            // The name comes from the archive, which another program may have written, so it is
            // checked again here. A refused name ends the extraction; members before it are
            // already on disk.
            if (!OutputPath(argv[3], m.name, out))
                return Fail("member \"" + m.name + "\" would leave the folder");
            // Names resolve without regard to case: "T.AGG" lands on t.agg as well.
            if (platform::IsSameFile(out, archive)) {
                // The result of Fail is dropped on purpose: the other members are still extracted,
                // and the count turns the final status into 1.
                Fail(m.name + ": would overwrite the archive itself, skipped");
                ++failures;
                continue;
            }
            std::vector<uint8_t> bytes;
            if (!ReadMember(Compound(archive, m.name), bytes))
                return Fail("cannot read member " + m.name);
            std::string why;
            // A member "a\\b" needs DIR/a before the file can be written. When making the folders
            // fails, why stays empty and the message ends after the path.
            if (!platform::MakeFolders(platform::FolderPart(out)) || !platform::WriteWholeFileAtomic(out, bytes.data(), bytes.size(), false, &why))
                return Fail("cannot write " + out + (why.empty() ? "" : ": " + why));
        }
        return failures ? 1 : 0;
    }
    if (command == "cat") {
        if (argc != 4)
            return Usage();
        std::vector<uint8_t> bytes;
        if (!ReadMember(Compound(archive, argv[3]), bytes))
            return Fail(std::string("no member ") + argv[3]);
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
    }
    if (command == "rename") {
        if (argc != 5)
            return Usage();
        // Only the new name must be plain. The old one merely has to be found, so a member with an
        // odd name can still be renamed.
        if (!MemberParts(argv[4]))
            return Fail(std::string("\"") + argv[4] + "\" is not a plain member name");
        if (platform::MediaRename(Compound(archive, argv[3]).c_str(), argv[4]) != 0)
            return Fail(std::string("cannot rename ") + argv[3] + " to " + argv[4]);
        return 0;
    }
    if (command == "delete") {
        if (argc != 4)
            return Usage();
        if (!DeleteAggMemberByName(Compound(archive, argv[3]).c_str()))
            return Fail(std::string("no member ") + argv[3]);
        return 0;
    }
    // An unknown command gets here with the archive opened for reading only; Run closes it and
    // passes on the 2.
    return Usage();
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN); // past a file size limit a write fails and is reported
    // Must come before Run, which reaches members through the media layer.
    InstallAggIoProc();
    const int status = Run(argc, argv);
    ShutdownAggArchives();
    return status;
}
