// An aggregate archive from arbitrary bytes: opened for reading with every member read whole,
// then opened for writing (refused unless every chain reads whole and no two share a block), one
// member written, one replaced, and the archive closed; the old members must read back.
#include "Velmora/media/AggArchive.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Feeds arbitrary bytes to the aggregate archive code as a file and checks that changing one
// member leaves the others alone. ReadAll takes the contents before the change; after saving and
// reopening, the members are read again with the same limits and compared, and a difference aborts
// the run. The limits, 64 members and about 16 KB each, keep an input from running long.
std::vector<std::string> ReadAll(AggArchive* a)
{
    std::vector<std::string> contents;
    for (size_t i = 0; i < a->members.size() && i < 64; ++i) {
        std::string text;
        uint8_t piece[256];
        int64_t at = 0;
        for (int64_t n; text.size() < 16384 && (n = ReadAggMember(a->members[i].get(), &at, piece, sizeof piece)) > 0;)
            text.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
        contents.push_back(text);
    }
    return contents;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzers running side by side off each other's file.
    static const std::string path = "aggarchive_fuzz_" + std::to_string(::getpid()) + ".agg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (AggArchive* a = FindOrOpenAggArchive(path, 0)) {
        ReadAll(a);
        ReleaseAggArchive(a);
    }
    if (AggArchive* a = FindOrOpenAggArchive(path, 1)) {
        std::vector<std::string> names;
        for (size_t i = 0; i < a->members.size() && i < 64; ++i)
            names.push_back(a->members[i]->name);
        // Taken before any change, in the order of names, so both lists share an index.
        const std::vector<std::string> before = ReadAll(a);
        size_t index = 0;
        AggMember* m = FindAggMember(a, "fuzz", &index);
        // A failed search leaves in index the place that the new member is added at.
        if (!m)
            m = AddAggMember(a, "fuzz", index);
        int64_t at = 0;
        WriteAggMember(m, &at, "written", 7);
        if (!a->members.empty()) {
            AggMember* first = a->members[0].get();
            // Adding "fuzz" may have put it in first place; it is then left as written.
            if (first->name != "fuzz") {
                TruncateAggMember(first);
                at = 0;
                WriteAggMember(first, &at, "replaced", 8);
            }
        }
        const bool saved = SaveAggDirectory(a) && SaveFreeList(a);
        ReleaseAggArchive(a);
        // What was not replaced reads back as it was.
        if (saved && (a = FindOrOpenAggArchive(path, 0)) != nullptr) {
            // Starts at 1 because the first member may have been replaced.
            for (size_t i = 1; i < names.size(); ++i) {
                size_t k = 0;
                AggMember* old = FindAggMember(a, names[i], &k);
                size_t same = 0;
                for (const std::string& other : names)
                    same += CompareAggNames(other, names[i]) == 0;
                // A name held by several members could find another one than the one recorded, so
                // it is not compared; "fuzz" was overwritten.
                if (!old || same > 1 || CompareAggNames(names[i], "fuzz") == 0)
                    continue;
                std::string text;
                uint8_t piece[256];
                int64_t p = 0;
                for (int64_t n; text.size() < 16384 && (n = ReadAggMember(old, &p, piece, sizeof piece)) > 0;)
                    text.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
                if (text != before[i])
                    std::abort();
            }
            ReleaseAggArchive(a);
        }
    }
    std::remove(path.c_str());
    return 0;
}
