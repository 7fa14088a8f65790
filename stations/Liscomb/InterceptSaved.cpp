// Writing and checked reading of the intercept sonar's saved block.
#include "stations/Liscomb/InterceptSaved.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutIntercept(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutInterceptDouble(std::vector<uint8_t>& out, double d)
{
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    PutIntercept(out, u, 8);
}

class InterceptReader {
public:
    explicit InterceptReader(SaveStreamInterface& in) : m_in(in) {}
    bool ok = true;
    uint64_t Take(int bytes)
    {
        uint8_t b[8] = {};
        if (!ok || m_in.Read(b, static_cast<uint32_t>(bytes)) != 1) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(b[i]) << (8 * i);
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(static_cast<uint32_t>(Take(4))); }
    double Time()
    {
        const uint64_t u = Take(8);
        double d = 0;
        std::memcpy(&d, &u, 8);
        if (!std::isfinite(d))
            ok = false;
        return d;
    }
    bool Flag()
    {
        const uint64_t v = Take(1);
        ok = ok && v <= 1;
        return v == 1;
    }

private:
    SaveStreamInterface& m_in;
};

} // namespace

std::vector<uint8_t> WriteInterceptBlock(const InterceptSaved& s)
{
    std::vector<uint8_t> out;
    PutIntercept(out, s.hasSweep ? 1 : 0, 4);
    if (s.hasSweep)
        PutIntercept(out, static_cast<uint32_t>(s.sweepId), 4);
    PutIntercept(out, static_cast<uint32_t>(s.strongestBearing), 4);
    PutIntercept(out, static_cast<uint32_t>(s.strongestIndex), 4);
    PutInterceptDouble(out, s.strongestTime);
    PutIntercept(out, static_cast<uint32_t>(s.lastElapsed), 4);
    PutIntercept(out, static_cast<uint32_t>(s.interval), 4);
    PutIntercept(out, s.label, 1);
    PutIntercept(out, static_cast<uint32_t>(s.cursor), 4);
    PutIntercept(out, s.pendingMark ? 1 : 0, 1);
    for (double t : s.lastAlert)
        PutInterceptDouble(out, t);
    PutInterceptDouble(out, s.nextScan);
    PutInterceptDouble(out, s.markTime);
    return out;
}

bool ReadInterceptBlock(SaveStreamInterface& stream, InterceptSaved& out)
{
    InterceptReader in(stream);
    InterceptSaved s;
    const int32_t has = in.I32();
    if (!in.ok || has < 0 || has > 1)
        return false;
    s.hasSweep = has == 1;
    if (s.hasSweep)
        s.sweepId = in.I32();
    s.strongestBearing = in.I32();
    s.strongestIndex = in.I32();
    s.strongestTime = in.Time();
    s.lastElapsed = in.I32();
    s.interval = in.I32();
    s.label = static_cast<uint8_t>(in.Take(1));
    s.cursor = in.I32();
    s.pendingMark = in.Flag();
    for (double& t : s.lastAlert)
        t = in.Time();
    s.nextScan = in.Time();
    s.markTime = in.Time();
    if (!in.ok || s.sweepId < 0 || s.strongestBearing < 0 || s.strongestBearing > 359 || s.strongestIndex < 0 ||
        s.strongestIndex > 100 || s.cursor < 0 || s.cursor > 359)
        return false;
    out = s;
    return true;
}

bool ReadInterceptBlock(const uint8_t* bytes, size_t size, InterceptSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadInterceptBlock(stream, out);
}
