// A save stream over a byte vector: what a file stream does, kept in memory for tests and fuzzing.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"

class MemorySaveStream : public SaveStreamInterface {
public:
    MemorySaveStream() = default;
    explicit MemorySaveStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    MemorySaveStream(const uint8_t* data, size_t size) : m_bytes(data, data + (data ? size : 0)) {}

    int32_t Read(void* buffer, uint32_t bytes) override
    {
        if (!buffer || bytes == 0 || bytes > m_bytes.size() - m_pos)
            return 0;
        std::memcpy(buffer, m_bytes.data() + m_pos, bytes);
        m_pos += bytes;
        return 1;
    }
    int32_t Write(const void* buffer, uint32_t bytes) override
    {
        if (!buffer || bytes == 0)
            return 0;
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        m_bytes.insert(m_bytes.end(), p, p + bytes);
        return 1;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The bytes to read from (a test sets them before handing the stream out).
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    size_t Position() const { return m_pos; }
    void Rewind() { m_pos = 0; }

protected:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};
