// Writing and checked reading of the broadband sonar's saved block.
#include "stations/Ulvane/UlvaneSaved.h"

#include <algorithm>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutUlvane(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads exactly bytes little-endian bytes; false when the stream ends first.
bool TakeUlvane(SaveStreamInterface& in, int bytes, uint32_t& v)
{
    uint8_t b[4] = {};
    if (in.Read(b, static_cast<uint32_t>(bytes)) != 1)
        return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return true;
}

bool TakeI32(SaveStreamInterface& in, int32_t& v)
{
    uint32_t u = 0;
    if (!TakeUlvane(in, 4, u))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

} // namespace

std::vector<uint8_t> WriteUlvaneBlock(const UlvaneSaved& s)
{
    std::vector<uint8_t> out;
    PutUlvane(out, static_cast<uint32_t>(s.sweeps.size()), 4);
    for (const UlvaneSaved::Sweep& w : s.sweeps) {
        PutUlvane(out, static_cast<uint32_t>(w.mount), 4);
        PutUlvane(out, static_cast<uint32_t>(w.id), 4);
    }
    PutUlvane(out, s.hasWaa ? 1 : 0, 2);
    if (s.hasWaa)
        PutUlvane(out, static_cast<uint32_t>(s.waaId), 4);
    PutUlvane(out, static_cast<uint32_t>(s.topScale), 4);
    PutUlvane(out, static_cast<uint32_t>(s.bottomScale), 4);
    // A tracker index of 0 or more is kept one lower.
    PutUlvane(out, static_cast<uint32_t>(s.trackerIndex >= 0 ? s.trackerIndex - 1 : s.trackerIndex), 4);
    PutUlvane(out, s.audioOn ? 1 : 0, 1);
    return out;
}

bool ReadUlvaneBlock(SaveStreamInterface& in, UlvaneSaved& out)
{
    UlvaneSaved s;
    int32_t count = 0;
    if (!TakeI32(in, count) || count < 0 || count > kMaxSavedSweeps)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        UlvaneSaved::Sweep w;
        if (!TakeI32(in, w.mount) || !TakeI32(in, w.id) || w.mount < 0 || w.id < 0)
            return false;
        s.sweeps.push_back(w);
    }
    uint32_t flag = 0, audio = 0;
    if (!TakeUlvane(in, 2, flag) || flag > 1)
        return false;
    s.hasWaa = flag == 1;
    if (s.hasWaa && (!TakeI32(in, s.waaId) || s.waaId < 0))
        return false;
    int32_t stored = 0;
    if (!TakeI32(in, s.topScale) || !TakeI32(in, s.bottomScale) || !TakeI32(in, stored) || !TakeUlvane(in, 1, audio))
        return false;
    if (s.topScale < 0 || s.topScale > 2 || s.bottomScale < 0 || s.bottomScale > 2 || audio > 1 || stored < -1 || stored > 1000)
        return false;
    // Stored one lower: -1 comes back as 0, so the next review starts after the saved tracker.
    s.trackerIndex = stored + 1;
    s.audioOn = audio == 1;
    out = s;
    return true;
}

bool ReadUlvaneBlock(const uint8_t* bytes, size_t size, UlvaneSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadUlvaneBlock(stream, out);
}
