// textcat SOURCE.txt OUT.cat
#include "Velmora/shell/TextCatalog.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: textcat SOURCE.txt OUT.cat\n");
        return 2;
    }
    std::vector<uint8_t> source, catalog;
    if (!platform::ReadWholeFile(argv[1], source, 16u << 20)) {
        std::fprintf(stderr, "textcat: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string error;
    if (!CompileTextCatalog(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), catalog, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string folder = platform::FolderPart(argv[2]);
    if (!folder.empty())
        platform::MakeFolders(folder);
    if (!platform::WriteWholeFileAtomic(argv[2], catalog.data(), catalog.size())) {
        std::fprintf(stderr, "textcat: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
