// textcat SOURCE.txt OUT.cat
#include "Velmora/shell/TextCatalog.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // A file-size limit then fails the write (and the staged file is removed) instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 3) {
        std::fprintf(stderr, "usage: textcat SOURCE.txt OUT.cat\n");
        return 2;
    }
    std::vector<uint8_t> source, catalog;
    const std::string shownSource = platform::PrintableName(argv[1]);
    if (!platform::ReadWholeFile(argv[1], source, 16u << 20)) {
        std::fprintf(stderr, "textcat: cannot read %s\n", shownSource.c_str());
        return 1;
    }
    std::string error;
    // The catalog is built wholly in memory, so a source with an error returns here before a
    // folder is made or the output is touched, and an earlier catalog stays in place.
    if (!CompileTextCatalog(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), catalog, &error)) {
        std::fprintf(stderr, "%s: %s\n", shownSource.c_str(), platform::PrintableName(error).c_str());
        return 1;
    }
    // A bare output name has no folder part, and then there is nothing to make. The result of
    // MakeFolders is not looked at; a folder that is still missing shows as a failed write below.
    std::string folder = platform::FolderPart(argv[2]);
    if (!folder.empty())
        platform::MakeFolders(folder);
    if (!platform::WriteWholeFileAtomic(argv[2], catalog.data(), catalog.size(), false, &error)) {
        std::fprintf(stderr, "textcat: cannot write %s\n", platform::PrintableName(error).c_str());
        return 1;
    }
    return 0;
}
