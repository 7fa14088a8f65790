// An aggregate archive from arbitrary bytes: opened with its directory and free list (writable),
// every member read whole, one member written and the archive closed.
#include "Velmora/media/AggArchive.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "aggarchive_fuzz_" + std::to_string(::getpid()) + ".agg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (AggArchive* a = FindOrOpenAggArchive(path, 1)) {
        for (size_t i = 0; i < a->members.size() && i < 64; ++i) {
            uint8_t piece[256];
            int64_t at = 0;
            for (int k = 0; k < 64 && ReadAggMember(a->members[i].get(), &at, piece, sizeof piece) > 0; ++k) {
            }
        }
        size_t index = 0;
        AggMember* m = FindAggMember(a, "fuzz", &index);
        if (!m)
            m = AddAggMember(a, "fuzz", index);
        int64_t at = 0;
        WriteAggMember(m, &at, "written", 7);
        ReleaseAggArchive(a);
    }
    std::remove(path.c_str());
    return 0;
}
