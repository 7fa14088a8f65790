// An index and its group from arbitrary bytes: the first two bytes give the index length, the
// index follows, the group is the rest. Every member is unpacked within its buffer.
#include "Velmora/media/IndexArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t indexSize = data[0] | (static_cast<size_t>(data[1]) << 8);
    data += 2;
    size -= 2;
    if (indexSize > size)
        indexSize = size;
    std::vector<ArchiveIndexRecord> records = ParseArchiveIndex(data, indexSize);
    std::vector<uint8_t> group(data + indexSize, data + size);
    group.push_back(0); // fmemopen needs a non-empty buffer
    std::FILE* f = fmemopen(group.data(), group.size() - 1 ? group.size() - 1 : 1, "rb");
    if (!f)
        return 0;
    for (size_t i = 0; i < records.size() && i < 16; ++i) {
        const ArchiveIndexRecord& r = records[i];
        if (r.unpackedSize > (1u << 20))
            continue;
        std::vector<uint8_t> buffer(r.unpackedSize + 1, 0xCD);
        uint32_t written = 0;
        UnpackArchiveMember(f, group.size() - 1, r, buffer.data(), &written);
        if (written > r.unpackedSize || buffer[r.unpackedSize] != 0xCD)
            std::abort();
    }
    std::fclose(f);
    return 0;
}
