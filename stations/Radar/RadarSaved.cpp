// Writing and checked reading of the radar station's saved block.
#include "stations/Radar/RadarSaved.h"

#include <cmath>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutRadar(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class RadarBlockReader {
public:
    explicit RadarBlockReader(SaveStreamInterface& in) : m_in(in) {}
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
    bool Flag()
    {
        const uint64_t v = Take(1);
        ok = ok && v <= 1;
        return v == 1;
    }
    double F64()
    {
        const uint64_t u = Take(8);
        double d = 0;
        std::memcpy(&d, &u, 8);
        ok = ok && std::isfinite(d);
        return d;
    }

private:
    SaveStreamInterface& m_in;
};

} // namespace

std::vector<uint8_t> WriteRadarBlock(const RadarSaved& s)
{
    std::vector<uint8_t> out;
    PutRadar(out, static_cast<uint32_t>(s.rangeValue), 4);
    PutRadar(out, static_cast<uint32_t>(s.rangeIndex), 4);
    PutRadar(out, static_cast<uint32_t>(s.ringIndex), 4);
    PutRadar(out, s.ringsShown ? 1 : 0, 1);
    PutRadar(out, static_cast<uint32_t>(s.lastReported), 4);
    uint64_t t = 0;
    std::memcpy(&t, &s.lastMastUp, 8);
    PutRadar(out, t, 8);
    PutRadar(out, s.sweepForced ? 1 : 0, 1);
    PutRadar(out, static_cast<uint32_t>(s.cursorBearing), 4);
    PutRadar(out, static_cast<uint32_t>(s.cursorRange), 4);
    return out;
}

bool ReadRadarBlock(SaveStreamInterface& stream, RadarSaved& out)
{
    RadarBlockReader in(stream);
    RadarSaved s;
    s.rangeValue = in.I32();
    s.rangeIndex = in.I32();
    s.ringIndex = in.I32();
    s.ringsShown = in.Flag();
    s.lastReported = in.I32();
    s.lastMastUp = in.F64();
    s.sweepForced = in.Flag();
    s.cursorBearing = in.I32();
    s.cursorRange = in.I32();
    if (!in.ok || s.rangeValue <= 0 || s.rangeIndex < 0 || s.rangeIndex > 5 || s.ringIndex < 0 || s.ringIndex > 5 ||
        s.cursorBearing < 0 || s.cursorBearing > 359 || s.cursorRange < 0)
        return false;
    out = s;
    return true;
}

bool ReadRadarBlock(const uint8_t* bytes, size_t size, RadarSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadRadarBlock(stream, out);
}
