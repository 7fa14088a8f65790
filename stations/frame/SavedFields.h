// The little-endian fields of a station's saved block: written into a byte vector, and read back
// from the save stream with a check that each was there. A reader stays failed after its first
// miss, so a block is read to its end and judged once.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"

// The low `bytes` bytes of v, lowest first.
inline void PutSavedField(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutSavedDouble(std::vector<uint8_t>& out, double d)
{
    uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    PutSavedField(out, u, 8);
}

// The same fields, written in order.
struct SavedFieldWriter {
    std::vector<uint8_t> out;
    void Flag(bool v) { PutSavedField(out, v ? 1 : 0, 1); }
    void U8(uint8_t v) { PutSavedField(out, v, 1); }
    void I32(int32_t v) { PutSavedField(out, static_cast<uint32_t>(v), 4); }
    void F64(double v) { PutSavedDouble(out, v); }
};

class SavedFieldReader {
public:
    explicit SavedFieldReader(SaveStreamInterface& in) : m_in(in) {}
    bool ok = true;

    bool Bytes(void* to, uint32_t n)
    {
        if (!ok || (n > 0 && m_in.Read(to, n) != 1))
            return ok = false;
        return true;
    }
    // A field of 1 to 8 bytes.
    bool Take(int bytes, uint64_t& v)
    {
        uint8_t b[8] = {};
        if (bytes < 1 || bytes > 8 || !Bytes(b, static_cast<uint32_t>(bytes)))
            return ok = false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(b[i]) << (8 * i);
        return true;
    }
    bool I32(int32_t& v)
    {
        uint64_t u = 0;
        if (!Take(4, u))
            return false;
        v = static_cast<int32_t>(static_cast<uint32_t>(u));
        return true;
    }
    // The double's bits as written, whatever they hold.
    bool F64(double& d)
    {
        uint64_t u = 0;
        if (!Take(8, u))
            return false;
        std::memcpy(&d, &u, sizeof d);
        return true;
    }

    // The same fields as values: 0 once the reader has failed.
    uint64_t Take(int bytes)
    {
        uint64_t v = 0;
        return Take(bytes, v) ? v : 0;
    }
    int32_t I32()
    {
        int32_t v = 0;
        return I32(v) ? v : 0;
    }
    // A field from lo to hi; any other value fails the block.
    int32_t I32In(int32_t lo, int32_t hi)
    {
        const int32_t v = I32();
        ok = ok && v >= lo && v <= hi;
        return v;
    }
    // A flag byte: 0 or 1, anything else fails the block.
    bool Flag()
    {
        const uint64_t v = Take(1);
        ok = ok && v <= 1;
        return v == 1;
    }
    // A double that must be a number.
    double Finite()
    {
        double d = 0;
        F64(d);
        ok = ok && std::isfinite(d);
        return d;
    }

private:
    SaveStreamInterface& m_in;
};

// What is left of a saved block after the part read so far, up to limit bytes: a station that
// takes part of its block at its start keeps the rest for a later step.
inline std::vector<uint8_t> RestOfSavedBlock(SaveStreamInterface& in, size_t limit)
{
    std::vector<uint8_t> rest;
    uint8_t byte = 0;
    while (rest.size() < limit && in.Read(&byte, 1) == 1)
        rest.push_back(byte);
    return rest;
}
