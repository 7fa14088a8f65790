// Writing and checked reading of the stadimeter's saved block.
#include "stations/Stadimeter/StadimeterSaved.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutStadiBytes(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutStadiReal(std::vector<uint8_t>& out, double d)
{
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    PutStadiBytes(out, u, 8);
}

class StadiBlockReader {
public:
    explicit StadiBlockReader(SaveStreamInterface& in) : m_in(in) {}
    bool ok = true;
    bool Bytes(void* to, uint32_t n)
    {
        if (!ok || (n > 0 && m_in.Read(to, n) != 1))
            return ok = false;
        return true;
    }
    bool Take(int bytes, uint64_t& v)
    {
        uint8_t b[8] = {};
        if (!Bytes(b, static_cast<uint32_t>(bytes)))
            return false;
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
    bool Real(double& d)
    {
        uint64_t u = 0;
        if (!Take(8, u))
            return false;
        double v = 0;
        std::memcpy(&v, &u, 8);
        if (std::isfinite(v))
            d = v;
        return true;
    }

private:
    SaveStreamInterface& m_in;
};

size_t RowBytes(const StadimeterPhoto& p) { return static_cast<size_t>(p.width) * static_cast<size_t>(p.bits / 8); }

bool PhotoShapeHolds(const StadimeterPhoto& p)
{
    return p.width > 0 && p.height > 0 && p.width <= kMaxPhotoSide && p.height <= kMaxPhotoSide &&
           (p.bits == 8 || p.bits == 16 || p.bits == 24 || p.bits == 32);
}

} // namespace

std::vector<uint8_t> WriteStadimeterBlock(const StadimeterSaved& s)
{
    std::vector<uint8_t> out;
    PutStadiBytes(out, s.wasActive ? 1 : 0, 1);
    if (!s.wasActive)
        return out;
    PutStadiBytes(out, static_cast<uint32_t>(s.leftOffset), 4);
    PutStadiBytes(out, static_cast<uint32_t>(s.rightOffset), 4);
    PutStadiReal(out, s.range);
    PutStadiReal(out, s.targetHeight);
    const bool photo = s.hasPhoto && PhotoShapeHolds(s.photo) && s.photo.rows.size() == RowBytes(s.photo) * s.photo.height;
    PutStadiBytes(out, photo ? 1 : 0, 2);
    if (photo) {
        PutStadiBytes(out, static_cast<uint32_t>(s.photo.width), 4);
        PutStadiBytes(out, static_cast<uint32_t>(s.photo.height), 4);
        PutStadiBytes(out, static_cast<uint32_t>(s.photo.bits), 4);
        PutStadiBytes(out, static_cast<uint32_t>(s.photo.kind), 4);
        out.insert(out.end(), s.photo.rows.begin(), s.photo.rows.end());
    }
    PutStadiBytes(out, static_cast<uint32_t>(s.photoPlatform), 4);
    PutStadiReal(out, s.photoBearing);
    PutStadiReal(out, s.photoFieldOfView);
    PutStadiBytes(out, static_cast<uint32_t>(s.country), 4);
    PutStadiBytes(out, static_cast<uint32_t>(s.classPosition), 4);
    PutStadiReal(out, s.size);
    PutStadiReal(out, s.angle);
    return out;
}

bool ReadStadimeterBlock(SaveStreamInterface& stream, StadimeterSaved& out)
{
    StadiBlockReader in(stream);
    StadimeterSaved s;
    uint64_t active = 0;
    if (in.Take(1, active) && active == 1) {
        s.wasActive = true;
        in.I32(s.leftOffset);
        in.I32(s.rightOffset);
        in.Real(s.range);
        in.Real(s.targetHeight);
        uint64_t present = 0;
        if (in.Take(2, present) && present != 0) {
            StadimeterPhoto p;
            in.I32(p.width);
            in.I32(p.height);
            in.I32(p.bits);
            in.I32(p.kind);
            if (in.ok && PhotoShapeHolds(p)) {
                p.rows.resize(RowBytes(p) * static_cast<size_t>(p.height));
                if (in.Bytes(p.rows.data(), static_cast<uint32_t>(p.rows.size()))) {
                    s.hasPhoto = true;
                    s.photo = std::move(p);
                }
            } else if (in.ok) {
                std::fprintf(stderr, "Stadimeter: saved photograph of %d x %d at %d bits refused\n", p.width, p.height, p.bits);
                in.ok = false; // its rows' length is unknown: nothing after it can be found
            }
        }
        in.I32(s.photoPlatform);
        in.Real(s.photoBearing);
        in.Real(s.photoFieldOfView);
        int32_t v = 0;
        if (in.I32(v) && v >= 0)
            s.country = v;
        if (in.I32(v) && v >= 0)
            s.classPosition = v;
        if (in.Real(s.size))
            s.size = std::fmin(std::fmax(s.size, 0.01), 1.0);
        in.Real(s.angle);
    }
    if (!in.ok)
        std::fprintf(stderr, "Stadimeter: saved block ends early, defaults kept for the rest\n");
    out = std::move(s);
    return in.ok;
}

bool ReadStadimeterBlock(const uint8_t* bytes, size_t size, StadimeterSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadStadimeterBlock(stream, out);
}
