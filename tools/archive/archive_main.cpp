// archive create OUT.ndx DIR | list X.ndx | extract [--max-bytes N] X.ndx DIR | cat X.ndx MEMBER
#include "Velmora/media/IndexArchive.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Packs a folder into an archive of two files, ".ndx" and ".grp", and lists, extracts or prints
// the members of one. main chooses the command by name and argument count. List, Extract and Cat
// first call Select, which makes the archive the current one in the library's shared state; the
// calls that fetch records and members name no archive and rely on that. Create takes a path of
// its own: it checks all names before it opens the new archive and closes it only after the last
// member. The exit status is 0 for success, 1 for a failure and 2 for wrong usage.
int Usage()
{
    std::fprintf(stderr,
                 "usage: archive create OUT.ndx DIR      every file of DIR as a member, sorted by name\n"
                 "       archive list X.ndx              name, unpacked and packed size, bitmap size\n"
                 "       archive extract [--max-bytes N] X.ndx DIR\n"
                 "                                       every member into DIR, at most N bytes in all\n"
                 "       archive cat X.ndx MEMBER        one member to standard output\n");
    return 2;
}

// "dir/name.ndx" -> "dir/name" (the extension in any case, or none).
std::string BasePath(const std::string& ndx)
{
    std::string n = platform::NormalizeSeparators(ndx);
    // An argument that is just ".ndx" keeps its four characters, as cutting them would leave no
    // name at all.
    if (n.size() > 4 && platform::EqualsNoCase(n.substr(n.size() - 4), ".ndx"))
        n.resize(n.size() - 4);
    return n;
}

bool Select(const std::string& ndx)
{
    // The library takes folder and name apart: "data/x.ndx" becomes the folder "data" and the
    // archive "x". Without a folder part, "." stands for the working directory.
    std::string base = BasePath(ndx);
    std::string folder = platform::FolderPart(base);
    // Comes before the new folder and name are set, so that the selection starts from a cleared
    // state.
    ResetArchives();
    SetArchiveDirectory(folder.empty() ? "." : folder.c_str());
    if (!SelectArchive(platform::FileNamePart(base).c_str())) {
        std::fprintf(stderr, "archive: cannot open %s.ndx\n", platform::PrintableName(base).c_str());
        return false;
    }
    return true;
}

int Create(const std::string& ndx, const std::string& dir)
{
    // An archive written into the folder it packs must not pack its own files.
    const std::string base = BasePath(ndx);
    // Compares files, not spellings, so the archive is recognised when dir and ndx reach it by
    // different paths.
    auto isOutput = [&](const std::string& name) {
        const std::string path = platform::JoinPath(dir, name);
        return platform::IsSameFile(path, base + ".ndx") || platform::IsSameFile(path, base + ".grp");
    };
    const std::string shownDir = platform::PrintableName(dir);
    platform::FolderFiles listing = platform::ListFolderFiles(dir);
    if (!listing.opened) {
        std::fprintf(stderr, "archive: cannot list %s\n", shownDir.c_str());
        return 1;
    }
    // Skipped entries are only reported, while problems end the run, though not before each of
    // them has been printed.
    for (const std::string& why : listing.skipped)
        std::fprintf(stderr, "archive: %s/%s; skipped\n", shownDir.c_str(), platform::PrintableName(why).c_str());
    for (const std::string& why : listing.problems)
        std::fprintf(stderr, "archive: %s/%s\n", shownDir.c_str(), platform::PrintableName(why).c_str());
    if (!listing.problems.empty())
        return 1;
    std::vector<std::string> names;
    // The archive's own files leave the list before the checks, so their names cannot make the
    // command fail.
    for (const std::string& name : listing.names)
        if (!isOutput(name))
            names.push_back(name);
    // The order comes from the archive's own comparison, the same one the duplicate check uses. It
    // puts names that compare equal side by side: "b", "A", "a" sorts with "A" and "a" as
    // neighbours, so looking at the previous name is enough.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return CompareArchiveNames(a, b) < 0; });
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string shown = platform::PrintableName(names[i]);
        // The size includes one byte for the terminator, so a name of exactly kArchiveNameSize
        // bytes is already too long.
        if (names[i].size() >= kArchiveNameSize) {
            std::fprintf(stderr, "archive: %s: name longer than %zu bytes\n", shown.c_str(), kArchiveNameSize - 1);
            return 1;
        }
        if (i > 0 && CompareArchiveNames(names[i - 1], names[i]) == 0) {
            std::fprintf(stderr, "archive: %s and %s differ only in case; an archive can hold one of them\n",
                         platform::PrintableName(names[i - 1]).c_str(), shown.c_str());
            return 1;
        }
    }
    std::string outFolder = platform::FolderPart(base);
    if (!outFolder.empty())
        platform::MakeFolders(outFolder);
    // Both files are staged; the old archive stays until both are complete.
    if (!CreateArchive(base.c_str())) {
        std::fprintf(stderr, "archive: cannot create %s\n", platform::PrintableName(GetArchiveWriteError()).c_str());
        return 1;
    }
    for (const std::string& name : names) {
        // The path says where to read, the second argument what to call the member; the folder
        // does not become part of the name.
        if (!AddFileToArchiveAs(platform::JoinPath(dir, name).c_str(), name.c_str())) {
            std::fprintf(stderr, "archive: cannot add %s\n", platform::PrintableName(name).c_str());
            // Drops the staged files before leaving, so the failed attempt does not replace an
            // archive that was there.
            DiscardArchive();
            return 1;
        }
    }
    // The members went in sorted, so the index needs no second pass.
    if (!CloseArchive()) {
        std::fprintf(stderr, "archive: cannot write %s\n", platform::PrintableName(GetArchiveWriteError()).c_str());
        return 1;
    }
    return 0;
}

int List(const std::string& ndx)
{
    if (!Select(ndx))
        return 1;
    for (const ArchiveIndexRecord& r : *CurrentArchiveRecords())
        std::printf("%-40s %10u %10u %6d %6d\n", platform::PrintableName(r.name).c_str(), r.unpackedSize, r.packedSize,
                    r.bitmapWidth, r.bitmapHeight);
    return 0;
}

int Extract(const std::string& ndx, const std::string& dir, std::optional<uint64_t> maxBytes)
{
    if (!Select(ndx))
        return 1;
    const std::string shownDir = platform::PrintableName(dir);
    if (!platform::MakeFolders(dir)) {
        std::fprintf(stderr, "archive: cannot create %s\n", shownDir.c_str());
        return 1;
    }
    const std::string base = BasePath(ndx);
    const std::string ownFiles[2] = {base + ".ndx", base + ".grp"};
    // With --max-bytes N, the limit for one member and the limit for all are both N, so a single
    // member may use up the whole budget.
    const platform::ExtractionBudget budget = maxBytes ? platform::ExtractionBudget{*maxBytes, *maxBytes} : platform::DefaultExtractionBudget();
    uint64_t total = 0;
    int failures = 0;
    // A copy, because reading members calls into the library that owns the records while the loop
    // still walks them.
    const std::vector<ArchiveIndexRecord> records = *CurrentArchiveRecords();
    for (const ArchiveIndexRecord& r : records) {
        const std::string shown = platform::PrintableName(r.name);
        // Member names come from the archive. One that is not a plain file name gives no path and
        // is skipped, so it cannot place a file outside dir.
        std::optional<std::string> path = platform::JoinBareName(dir, r.name);
        if (!path) {
            std::fprintf(stderr, "archive: %s: not a plain file name, skipped\n", shown.c_str());
            ++failures;
            continue;
        }
        if (platform::IsSameFile(*path, ownFiles[0]) || platform::IsSameFile(*path, ownFiles[1])) {
            std::fprintf(stderr, "archive: %s: would overwrite the archive itself, skipped\n", shown.c_str());
            ++failures;
            continue;
        }
        // The size in the index is checked before the member is read, so one that is too large is
        // never unpacked. Passing the budget ends the run and keeps the files already written,
        // while other failures are counted and the loop goes on.
        if (r.unpackedSize > budget.member) {
            std::fprintf(stderr,
                         "archive: stopped at %s: its %u bytes pass the budget of %llu bytes for one member "
                         "(%llu written; --max-bytes N to change it)\n",
                         shown.c_str(), r.unpackedSize, static_cast<unsigned long long>(budget.member),
                         static_cast<unsigned long long>(total));
            return 1;
        }
        // Subtracting avoids the overflow that total + size could run into with a very large N. It
        // relies on total not passing budget.total. With N = 100 and 70 bytes written, a member of
        // 30 still goes through and one of 31 stops the run.
        if (r.unpackedSize > budget.total - total) {
            std::fprintf(stderr,
                         "archive: stopped at %s: the members would pass the budget of %llu bytes "
                         "(%llu written; --max-bytes N to change it)\n",
                         shown.c_str(), static_cast<unsigned long long>(budget.total), static_cast<unsigned long long>(total));
            return 1;
        }
        std::vector<uint8_t> data;
        std::string error;
        if (!ReadArchiveMember(r.name.c_str(), data)) {
            std::fprintf(stderr, "archive: %s: cannot read member (error %d)\n", shown.c_str(), GetArchiveError());
            ++failures;
        } else if (!platform::WriteWholeFileAtomic(*path, data.data(), data.size(), false, &error)) {
            std::fprintf(stderr, "archive: %s\n", platform::PrintableName(error).c_str());
            ++failures;
        } else {
            // Only members that reached the disk use up the budget.
            total += data.size();
        }
    }
    return failures ? 1 : 0;
}

int Cat(const std::string& ndx, const std::string& member)
{
    if (!Select(ndx))
        return 1;
    std::vector<uint8_t> data;
    if (!ReadArchiveMember(member.c_str(), data)) {
        std::fprintf(stderr, "archive: %s: cannot read member (error %d)\n", platform::PrintableName(member).c_str(),
                     GetArchiveError());
        return 1;
    }
    // A short write, to a closed or full output for instance, gives status 1 without a message.
    return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() ? 0 : 1;
}

// Accepts plain decimal digits only and leaves value alone on failure. 0 is valid and lets only
// empty members through.
bool ParseCount(const char* text, uint64_t& value)
{
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would be
    // taken for a new one.
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    // "12k" stops at the k and is refused by *end. The test of the first character refuses what
    // strtoull would let pass: leading blanks, "+5", and "-1", which it would turn into the
    // largest value.
    if (errno || !end || *end || text[0] < '0' || text[0] > '9')
        return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit then fails a write (and the staged file is removed) instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 3)
        return Usage();
    std::string cmd = argv[1];
    if (cmd == "create" && argc == 4)
        return Create(argv[2], argv[3]);
    if (cmd == "list" && argc == 3)
        return List(argv[2]);
    if (cmd == "extract") {
        std::optional<uint64_t> maxBytes;
        int i = 2;
        // The count check makes sure that a value follows the option before argv[i + 1] is read.
        // The option is known only in this place, directly after the command.
        if (argc > i + 1 && std::strcmp(argv[i], "--max-bytes") == 0) {
            uint64_t n = 0;
            if (!ParseCount(argv[i + 1], n))
                return Usage();
            maxBytes = n;
            i += 2;
        }
        // i stands at the archive name: 2 without the option, 4 with it. So "extract --max-bytes
        // 100 x.ndx out" has argc 6 = 4 + 2, and a missing or extra argument gives the usage text.
        if (argc == i + 2)
            return Extract(argv[i], argv[i + 1], maxBytes);
        return Usage();
    }
    if (cmd == "cat" && argc == 4)
        return Cat(argv[2], argv[3]);
    // Reached by unknown commands and also by known ones with the wrong number of arguments.
    return Usage();
}
