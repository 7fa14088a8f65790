// Replay files made in memory for tests: the header, then records appended in order.
#pragma once
#include <cstdint>
#include <vector>

#include "Velmora/simclient/ReplayFile.h"

namespace replay {

struct FileBuilder {
    FileBuilder() { bytes = WriteHeader({}); }
    FileBuilder& Add(const Record& r)
    {
        const std::vector<uint8_t> e = EncodeRecord(r);
        bytes.insert(bytes.end(), e.begin(), e.end());
        return *this;
    }
    std::vector<uint8_t> bytes;
};

} // namespace replay
