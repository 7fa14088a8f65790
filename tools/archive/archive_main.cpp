// archive create OUT.ndx DIR | list X.ndx | extract X.ndx DIR | cat X.ndx MEMBER
#include "Velmora/media/IndexArchive.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: archive create OUT.ndx DIR      every file of DIR as a member, sorted by name\n"
                 "       archive list X.ndx              name, unpacked and packed size, bitmap size\n"
                 "       archive extract X.ndx DIR       every member into DIR\n"
                 "       archive cat X.ndx MEMBER        one member to standard output\n");
    return 2;
}

// "dir/name.ndx" -> "dir/name" (the extension in any case, or none).
std::string BasePath(const std::string& ndx)
{
    std::string n = platform::NormalizeSeparators(ndx);
    if (n.size() > 4 && platform::EqualsNoCase(n.substr(n.size() - 4), ".ndx"))
        n.resize(n.size() - 4);
    return n;
}

bool Select(const std::string& ndx)
{
    std::string base = BasePath(ndx);
    std::string folder = platform::FolderPart(base);
    ResetArchives();
    SetArchiveDirectory(folder.empty() ? "." : folder.c_str());
    if (!SelectArchive(platform::FileNamePart(base).c_str())) {
        std::fprintf(stderr, "archive: cannot open %s.ndx\n", base.c_str());
        return false;
    }
    return true;
}

int Create(const std::string& ndx, const std::string& dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    // An archive written into the folder it packs must not pack its own files.
    const std::string base = BasePath(ndx);
    auto isOutput = [&](const fs::path& p) {
        for (const char* ext : {".ndx", ".grp"}) {
            std::error_code same;
            if (fs::equivalent(p, fs::path(base + ext), same))
                return true;
        }
        return false;
    };
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && !isOutput(e.path()))
            names.push_back(e.path().filename().string());
    if (ec) {
        std::fprintf(stderr, "archive: cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return CompareArchiveNames(a, b) < 0; });
    for (size_t i = 1; i < names.size(); ++i) {
        if (CompareArchiveNames(names[i - 1], names[i]) == 0) {
            std::fprintf(stderr, "archive: %s and %s differ only in case; an archive can hold one of them\n",
                         names[i - 1].c_str(), names[i].c_str());
            return 1;
        }
    }
    std::string outFolder = platform::FolderPart(base);
    if (!outFolder.empty())
        platform::MakeFolders(outFolder);
    if (!CreateArchive(base.c_str())) {
        std::fprintf(stderr, "archive: cannot create %s.ndx and %s.grp\n", base.c_str(), base.c_str());
        return 1;
    }
    for (const std::string& name : names) {
        if (name.size() >= kArchiveNameSize) {
            std::fprintf(stderr, "archive: %s: name longer than %zu bytes\n", name.c_str(), kArchiveNameSize - 1);
            CloseArchive();
            return 1;
        }
        if (!AddFileToArchiveAs(platform::JoinPath(dir, name).c_str(), name.c_str())) {
            std::fprintf(stderr, "archive: cannot add %s\n", name.c_str());
            CloseArchive();
            return 1;
        }
    }
    if (!CloseArchive()) {
        std::fprintf(stderr, "archive: cannot write %s.ndx and %s.grp in full\n", base.c_str(), base.c_str());
        return 1;
    }
    return SortArchiveIndex(base.c_str()) ? 0 : 1;
}

int List(const std::string& ndx)
{
    if (!Select(ndx))
        return 1;
    for (const ArchiveIndexRecord& r : *CurrentArchiveRecords())
        std::printf("%-40s %10u %10u %6d %6d\n", r.name.c_str(), r.unpackedSize, r.packedSize, r.bitmapWidth, r.bitmapHeight);
    return 0;
}

int Extract(const std::string& ndx, const std::string& dir)
{
    if (!Select(ndx))
        return 1;
    if (!platform::MakeFolders(dir)) {
        std::fprintf(stderr, "archive: cannot create %s\n", dir.c_str());
        return 1;
    }
    int failures = 0;
    for (const std::string& name : ListArchiveMembers()) {
        std::optional<std::string> path = platform::JoinBareName(dir, name);
        std::vector<uint8_t> data;
        if (!path) {
            std::fprintf(stderr, "archive: %s: not a plain file name, skipped\n", name.c_str());
            ++failures;
        } else if (!ReadArchiveMember(name.c_str(), data)) {
            std::fprintf(stderr, "archive: %s: cannot read member (error %d)\n", name.c_str(), GetArchiveError());
            ++failures;
        } else if (!platform::WriteWholeFileAtomic(*path, data.data(), data.size())) {
            std::fprintf(stderr, "archive: cannot write %s\n", path->c_str());
            ++failures;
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
        std::fprintf(stderr, "archive: %s: cannot read member (error %d)\n", member.c_str(), GetArchiveError());
        return 1;
    }
    return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string cmd = argv[1];
    if (cmd == "create" && argc == 4)
        return Create(argv[2], argv[3]);
    if (cmd == "list" && argc == 3)
        return List(argv[2]);
    if (cmd == "extract" && argc == 4)
        return Extract(argv[2], argv[3]);
    if (cmd == "cat" && argc == 4)
        return Cat(argv[2], argv[3]);
    return Usage();
}
