// Little-endian fields of the fire-control records (saved blocks, loadout streams): a writer that
// appends and a reader that never reads past its bytes (a short read fails it and yields zero).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Writes and reads fixed-width values one byte at a time, lowest byte first, so the layout does
// not depend on the host's byte order. The writer appends to a vector it only refers to, and
// copies of it append to the same one. The reader walks a borrowed buffer and remembers a failure,
// so a caller can read a whole record and test Ok once at the end. Floating-point values travel as
// their bit patterns.
class FieldWriter {
public:
    explicit FieldWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint8_t v) { m_out.push_back(v); }
    void I16(int16_t v) { Le(uint16_t(v), 2); }
    void I32(int32_t v) { Le(uint32_t(v), 4); }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Le(bits, 4);
    }
    void F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Le(bits, 8);
    }
    void Bytes(const void* p, size_t n) { m_out.insert(m_out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
    void Zero(size_t n) { m_out.insert(m_out.end(), n, 0); }

private:
    // As two bytes, 1396 (0x574) goes out as 0x74, then 0x05.
    void Le(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t>& m_out;
};

class FieldReader {
public:
    FieldReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}
    bool Ok() const { return m_ok; }
    uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
    int16_t I16() { return static_cast<int16_t>(Le(2)); }
    int32_t I32() { return static_cast<int32_t>(Le(4)); }
    float F32()
    {
        const uint32_t bits = static_cast<uint32_t>(Le(4));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double F64()
    {
        const uint64_t bits = Le(8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    void Bytes(void* p, size_t n)
    {
        // m_pos never exceeds m_size, so the subtraction cannot wrap, whereas adding a huge n to
        // m_pos could.
        if (n > m_size - m_pos) {
            std::memset(p, 0, n);
            m_ok = false;
            m_pos = m_size;
            return;
        }
        std::memcpy(p, m_data + m_pos, n);
        m_pos += n;
    }
    void Skip(size_t n)
    {
        if (n > m_size - m_pos) {
            m_ok = false;
            m_pos = m_size;
        } else {
            m_pos += n;
        }
    }

private:
    uint64_t Le(int n)
    {
        if (size_t(n) > m_size - m_pos) {
            // Moving to the end makes later reads fail too, instead of picking up misaligned
            // fields.
            m_ok = false;
            m_pos = m_size;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(m_data[m_pos + i]) << (8 * i);
        m_pos += n;
        return v;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};
