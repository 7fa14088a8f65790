// Bounded little-endian readers and writers for fixed-layout records.
// A read past the end never touches memory outside the buffer: it fails the reader and yields zero.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads and writes live in FileIO.h; included here for callers that still expect them.
#include "platform/FileIO.h"

namespace platform {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}
    explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

    bool Ok() const { return m_ok; }
    size_t Position() const { return m_pos; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_pos; }
    const uint8_t* Data() const { return m_data; }

    // Moves to an absolute position; past the end fails the reader.
    bool Seek(size_t pos)
    {
        if (pos > m_size)
            return Fail();
        m_pos = pos;
        return m_ok;
    }
    bool Skip(size_t n) { return n <= Remaining() ? (m_pos += n, m_ok) : Fail(); }

    // Copies n bytes out; on failure the destination is zero-filled.
    bool Bytes(void* dst, size_t n)
    {
        if (n > Remaining()) {
            if (n && dst)
                std::memset(dst, 0, n);
            return Fail();
        }
        if (n)
            std::memcpy(dst, m_data + m_pos, n);
        m_pos += n;
        return m_ok;
    }
    // A view of the next n bytes (empty on failure).
    const uint8_t* Take(size_t n)
    {
        if (n > Remaining()) {
            Fail();
            return nullptr;
        }
        const uint8_t* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    uint64_t U64() { return Le(8); }
    int8_t I8() { return static_cast<int8_t>(U8()); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int64_t I64() { return static_cast<int64_t>(U64()); }
    float F32()
    {
        uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    double F64()
    {
        uint64_t u = U64();
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    // A text field of fixed width: the bytes up to the first zero, never past the width.
    std::string FixedString(size_t width)
    {
        const uint8_t* p = Take(width);
        if (!p)
            return {};
        size_t len = 0;
        while (len < width && p[len] != 0)
            ++len;
        return std::string(reinterpret_cast<const char*>(p), len);
    }

private:
    bool Fail()
    {
        m_ok = false;
        m_pos = m_size;
        return false;
    }
    uint64_t Le(size_t n)
    {
        const uint8_t* p = Take(n);
        if (!p)
            return 0;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= static_cast<uint64_t>(p[i]) << (8 * i);
        return v;
    }

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    bool m_ok = true;
};

class ByteWriter {
public:
    const std::vector<uint8_t>& Bytes() const { return m_out; }
    std::vector<uint8_t>& Bytes() { return m_out; }
    size_t Size() const { return m_out.size(); }

    void U8(uint8_t v) { m_out.push_back(v); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void I8(int8_t v) { U8(static_cast<uint8_t>(v)); }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    void F32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void F64(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        U64(u);
    }
    void Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }
    // A text in a fixed-width field: truncated to width-1 bytes, zero-padded.
    void FixedString(std::string_view s, size_t width)
    {
        if (width == 0)
            return;
        size_t n = s.size() < width - 1 ? s.size() : width - 1;
        Raw(s.data(), n);
        Zeros(width - n);
    }
    void PatchU32(size_t at, uint32_t v)
    {
        for (size_t i = 0; i < 4 && at + i < m_out.size(); ++i)
            m_out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    void Le(uint64_t v, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    std::vector<uint8_t> m_out;
};

} // namespace platform
