// Tests' save stream over a byte vector. Named apart from the station test host's and the shared
// simulation code's memory streams, which the command tests also link.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"

class SectionTestStream final : public SaveStreamInterface {
public:
    SectionTestStream() = default;
    explicit SectionTestStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    int32_t Read(void* buffer, uint32_t n) override
    {
        if (n == 0 || n > bytes.size() - at)
            return 0;
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return 1;
    }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        return 1;
    }
    std::vector<uint8_t> bytes;
    size_t at = 0;
};
