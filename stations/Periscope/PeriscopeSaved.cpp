// Writing and checked reading of the periscope's saved block.
#include "stations/Periscope/PeriscopeSaved.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutScopeBytes(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutScopeReal(std::vector<uint8_t>& out, double d)
{
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    PutScopeBytes(out, u, 8);
}

class ScopeBlockReader {
public:
    explicit ScopeBlockReader(SaveStreamInterface& in) : m_in(in) {}
    bool ok = true;
    bool Take(int bytes, uint64_t& v)
    {
        uint8_t b[8] = {};
        if (!ok || m_in.Read(b, static_cast<uint32_t>(bytes)) != 1)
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
    bool Real(double& d)
    {
        uint64_t u = 0;
        if (!Take(8, u))
            return false;
        std::memcpy(&d, &u, 8);
        return true;
    }

private:
    SaveStreamInterface& m_in;
};

// A restored angle or field of view inside its range, else the "not restored" mark.
double Within(double v, double low, double high)
{
    return std::isfinite(v) && v >= low && v <= high ? v : -1.0;
}

int32_t Frame(int32_t v) { return v >= 0 && v < 15 ? v : 0; }

} // namespace

std::vector<uint8_t> WritePeriscopeBlock(const PeriscopeSaved& s)
{
    std::vector<uint8_t> out;
    PutScopeBytes(out, static_cast<uint32_t>(s.sweepId), 4);
    PutScopeBytes(out, s.hasView ? 1 : 0, 2);
    if (!s.hasView)
        return out;
    PutScopeBytes(out, s.viewMode, 1);
    PutScopeReal(out, s.heading);
    PutScopeReal(out, s.bearing);
    PutScopeReal(out, s.elevation);
    PutScopeReal(out, s.fieldOfView);
    PutScopeBytes(out, static_cast<uint32_t>(s.zoomFrame), 4);
    PutScopeBytes(out, static_cast<uint32_t>(s.elevationFrame), 4);
    return out;
}

bool ReadPeriscopeBlock(SaveStreamInterface& stream, PeriscopeSaved& out)
{
    ScopeBlockReader in(stream);
    PeriscopeSaved s;
    int32_t sweep = 0;
    if (in.I32(sweep) && sweep > 0)
        s.sweepId = sweep;
    uint64_t present = 0, mode = 0;
    if (in.Take(2, present) && present != 0) {
        s.hasView = true;
        if (in.Take(1, mode))
            s.viewMode = mode != 0 ? 1 : 0;
        double v = 0;
        if (in.Real(v))
            s.heading = Within(v, 0, 360);
        if (in.Real(v))
            s.bearing = Within(v, 0, 360);
        if (in.Real(v))
            s.elevation = Within(v, -20, 90);
        if (in.Real(v))
            s.fieldOfView = Within(v, 6, 45);
        int32_t frame = 0;
        if (in.I32(frame))
            s.zoomFrame = Frame(frame);
        if (in.I32(frame))
            s.elevationFrame = Frame(frame);
    }
    out = s;
    if (!in.ok)
        std::fprintf(stderr, "Periscope: saved block ends early, defaults kept for the rest\n");
    return in.ok;
}

bool ReadPeriscopeBlock(const uint8_t* bytes, size_t size, PeriscopeSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadPeriscopeBlock(stream, out);
}
