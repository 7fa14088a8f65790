// refgen DBDIR OUTDIR: writes the reference book "kellarndata" (.ndx/.grp) into OUTDIR from the
// database of the install DBDIR, with FLAG set for entries whose model its 3d archive holds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/media/IndexArchive.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tools/refgen/RefGen.h"

// Builds an archive of reference-book members from an install's database and prints how many
// entries, photos and models it covers. The database is loaded first, then the 3d archive's member
// names are listed so that a callback can tell the book builder which models exist. The finished
// members are sorted and written out. A wrong argument count exits with 2, a failed step with 1.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: refgen DBDIR OUTDIR\n");
        return 2;
    }
    const std::string root = argv[1], out = argv[2];
    GameDatabase db;
    if (!db.Load(root.c_str())) {
        std::fprintf(stderr, "refgen: no database in %s\n", platform::PrintableName(root).c_str());
        return 1;
    }
    // The models the install's 3d archive holds, by name without ".j3d".
    ResetArchives();
    SetArchiveDirectory(platform::JoinPath(root, "graphics").c_str());
    std::vector<std::string> models;
    if (SelectArchive("3d"))
        models = ListArchiveMembers();
    // A name without a dot gets the extension, so "hull" is looked up as "hull.j3d", while
    // "hull.j3d" is used as it is. When the 3d archive cannot be selected the list stays empty and
    // every answer is false.
    auto hasModel = [&](const std::string& name) {
        const std::string member = name.find('.') == std::string::npos ? name + ".j3d" : name;
        for (const std::string& m : models)
            if (platform::EqualsNoCase(m, member))
                return true;
        return false;
    };
    RefGenBook book;
    std::string why;
    if (!BuildReferenceBook(db, hasModel, book, &why)) {
        std::fprintf(stderr, "refgen: %s\n", why.c_str());
        return 1;
    }
    platform::MakeFolders(out);
    ResetArchives();
    if (!CreateArchive(platform::JoinPath(out, "kellarndata").c_str())) {
        std::fprintf(stderr, "refgen: %s\n", GetArchiveWriteError().c_str());
        return 1;
    }
    // Holds pointers to the byte vectors inside book, so book.members must not change until the
    // archive is closed.
    std::vector<std::pair<std::string, const std::vector<uint8_t>*>> sorted;
    for (const auto& [name, bytes] : book.members)
        sorted.emplace_back(name, &bytes);
    // Sorted by the archive's own name comparison rather than by std::string order.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return CompareArchiveNames(a.first, b.first) < 0; });
    for (const auto& [name, bytes] : sorted)
        if (!AddMemoryToArchive(name.c_str(), bytes->data(), static_cast<uint32_t>(bytes->size()))) {
            std::fprintf(stderr, "refgen: cannot add %s\n", name.c_str());
            DiscardArchive();
            return 1;
        }
    if (!CloseArchive()) {
        std::fprintf(stderr, "refgen: %s\n", GetArchiveWriteError().c_str());
        return 1;
    }
    std::printf("entries %d photos %d models %d\n", book.entries, book.photos, book.models);
    return 0;
}
