// Writes a save record's fields little-endian into a buffer on the stack and hands it to the
// stream in large pieces: a world save writes tens of thousands of small records, and a heap
// buffer per record cost more than the bytes themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simshared/EngineServices.h"

class RecordWriter {
public:
    explicit RecordWriter(SaveStreamInterface& stream) : m_stream(stream) {}
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    // Whatever Flush has not written is dropped: a record is written by Flush or not at all.
    ~RecordWriter() = default;

    void U8(uint8_t v) { *Room(1) = v; }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        U64(u);
    }
    void Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        while (n > 0) {
            const size_t part = n < kCapacity ? n : kCapacity;
            std::memcpy(Room(part), b, part);
            b += part;
            n -= part;
        }
    }
    void Zeros(size_t n)
    {
        while (n > 0) {
            const size_t part = n < kCapacity ? n : kCapacity;
            std::memset(Room(part), 0, part);
            n -= part;
        }
    }
    // Writes what is held; false once the stream has refused a piece.
    bool Flush()
    {
        if (m_used > 0 && m_ok)
            m_ok = m_stream.Write(m_buffer, static_cast<uint32_t>(m_used)) == 1;
        m_used = 0;
        return m_ok;
    }

private:
    static constexpr size_t kCapacity = 1024;

    // n is at most kCapacity.
    uint8_t* Room(size_t n)
    {
        if (n > kCapacity - m_used)
            Flush();
        uint8_t* out = m_buffer + m_used;
        m_used += n;
        return out;
    }
    void Le(uint64_t v, size_t n)
    {
        uint8_t* out = Room(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    SaveStreamInterface& m_stream;
    size_t m_used = 0;
    bool m_ok = true;
    uint8_t m_buffer[kCapacity];
};

// The same fields into a fixed block the caller sized for them.
class BlockWriter {
public:
    explicit BlockWriter(uint8_t* out) : m_out(out) {}
    void U8(uint8_t v) { *m_out++ = v; }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        Le(u, 8);
    }
    void Zeros(size_t n)
    {
        std::memset(m_out, 0, n);
        m_out += n;
    }

private:
    void Le(uint64_t v, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            *m_out++ = static_cast<uint8_t>(v >> (8 * i));
    }
    uint8_t* m_out;
};
