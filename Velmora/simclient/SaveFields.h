// Field-by-field little-endian writing and checked reading over a save stream, for the own
// ship's, sensors', masts', profile's and entity mirrors' sections. Reads never run past the
// stream; a failed read or a wrong marker leaves ok false and zeros in what follows.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "simshared/EngineServices.h"

inline constexpr uint16_t kSaveSectionMarker = 9696;

// A record of fixed size written field by field at its offsets, zero where nothing is written.
class FixedBlock {
public:
    explicit FixedBlock(size_t size) : bytes(size, 0) {}
    void U8(size_t at, bool v) { bytes[at] = v ? 1 : 0; }
    void I16(size_t at, int32_t v)
    {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
    }
    void I32(size_t at, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    }
    void F64(size_t at, double v)
    {
        uint64_t u = 0;
        std::memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i)
            bytes[at + i] = static_cast<uint8_t>(u >> (8 * i));
    }
    // At most field - 1 characters; the rest of the field stays 0.
    void Text(size_t at, size_t field, const std::string& text)
    {
        std::memcpy(bytes.data() + at, text.data(), text.size() < field - 1 ? text.size() : field - 1);
    }
    std::vector<uint8_t> bytes;
};

// Little-endian fields of a record already checked to hold them.
inline int32_t LeI32At(const uint8_t* p)
{
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline double LeF64At(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Whether the four bytes at pos are tag: a tagged section that saves written before it lack.
inline bool TagAt(const std::vector<uint8_t>& bytes, size_t pos, int32_t tag)
{
    return pos <= bytes.size() && bytes.size() - pos >= 4 && LeI32At(bytes.data() + pos) == tag;
}

class SaveOut {
public:
    explicit SaveOut(SaveStreamInterface& s) : m_s(s) {}
    void Bytes(const void* p, size_t n)
    {
        if (n && m_s.Write(p, static_cast<uint32_t>(n)) != 1)
            ok = false;
    }
    template <typename T>
    void Le(T v)
    {
        uint8_t b[sizeof(T)];
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        for (size_t i = 0; i < sizeof(T); ++i)
            b[i] = static_cast<uint8_t>(bits >> (8 * i));
        Bytes(b, sizeof b);
    }
    void U8(uint8_t v) { Le(v); }
    void U16(uint16_t v) { Le(v); }
    void I16(int16_t v) { Le(v); }
    void I32(int32_t v) { Le(v); }
    void F64(double v) { Le(v); }
    void Zeros(size_t n)
    {
        static const uint8_t kZero[64] = {};
        while (n > 0) {
            const size_t k = n < sizeof kZero ? n : sizeof kZero;
            Bytes(kZero, k);
            n -= k;
        }
    }
    void Marker() { U16(kSaveSectionMarker); }
    bool ok = true;
    SaveStreamInterface& Stream() { return m_s; }

private:
    SaveStreamInterface& m_s;
};

class SaveIn {
public:
    explicit SaveIn(SaveStreamInterface& s) : m_s(s) {}
    bool Bytes(void* p, size_t n)
    {
        if (ok && n && m_s.Read(p, static_cast<uint32_t>(n)) != 1)
            ok = false;
        if (!ok && p && n)
            std::memset(p, 0, n);
        return ok;
    }
    template <typename T>
    T Le()
    {
        uint8_t b[sizeof(T)] = {};
        Bytes(b, sizeof b);
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<uint64_t>(b[i]) << (8 * i);
        T v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    uint8_t U8() { return Le<uint8_t>(); }
    uint16_t U16() { return Le<uint16_t>(); }
    int16_t I16() { return Le<int16_t>(); }
    int32_t I32() { return Le<int32_t>(); }
    double F64() { return Le<double>(); }
    void Skip(size_t n)
    {
        uint8_t b[64];
        while (ok && n > 0) {
            const size_t k = n < sizeof b ? n : sizeof b;
            Bytes(b, k);
            n -= k;
        }
    }
    bool Marker() { return ok = ok && U16() == kSaveSectionMarker; }
    // A flag word that must be 0 or 1.
    bool Flag()
    {
        const uint16_t f = U16();
        if (f > 1)
            ok = false;
        return ok && f == 1;
    }
    // A count within 0..limit.
    int32_t Count(int32_t limit)
    {
        const int32_t n = I32();
        if (n < 0 || n > limit)
            ok = false;
        return ok ? n : 0;
    }
    // An unsigned count no larger than limit.
    bool Count(uint32_t& n, uint32_t limit)
    {
        n = Le<uint32_t>();
        return ok = ok && n <= limit;
    }
    // A double that must be finite.
    double Finite()
    {
        const double v = F64();
        if (!(v == v) || v > 1e300 || v < -1e300)
            ok = false;
        return ok ? v : 0.0;
    }
    bool ok = true;
    SaveStreamInterface& Stream() { return m_s; }

private:
    SaveStreamInterface& m_s;
};
