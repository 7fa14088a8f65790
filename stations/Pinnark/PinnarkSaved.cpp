// Writing and checked reading of the active sonar's saved block.
#include "stations/Pinnark/PinnarkSaved.h"

#include <cmath>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutPinnark(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool TakePinnark(SaveStreamInterface& in, int bytes, uint64_t& v)
{
    uint8_t b[8] = {};
    if (in.Read(b, static_cast<uint32_t>(bytes)) != 1)
        return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return true;
}

bool TakePinnarkI32(SaveStreamInterface& in, int32_t& v)
{
    uint64_t u = 0;
    if (!TakePinnark(in, 4, u))
        return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(u));
    return true;
}

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

} // namespace

std::vector<uint8_t> WritePinnarkBlock(const PinnarkSaved& s)
{
    std::vector<uint8_t> out;
    PutPinnark(out, 5, 4);
    for (int k = 0; k < 5; ++k) {
        PutPinnark(out, s.hasChannel[k] ? 1 : 0, 2);
        if (s.hasChannel[k])
            PutPinnark(out, static_cast<uint32_t>(s.channelIds[k]), 4);
    }
    for (int32_t v : {s.rangeScale, s.frequencyMode, s.displayRange, s.reviewIndex, s.transmitType, s.reference, s.cursorRange,
                      s.cursorBearing})
        PutPinnark(out, static_cast<uint32_t>(v), 4);
    PutPinnark(out, s.transmitting ? 1 : 0, 1);
    uint64_t bits = 0;
    std::memcpy(&bits, &s.lastTransmitTime, sizeof bits);
    PutPinnark(out, bits, 8);
    PutPinnark(out, static_cast<uint32_t>(s.savedTransmitType), 4);
    return out;
}

bool ReadPinnarkBlock(SaveStreamInterface& in, PinnarkSaved& out)
{
    PinnarkSaved s;
    int32_t marker = 0;
    if (!TakePinnarkI32(in, marker) || marker != 5)
        return false;
    for (int k = 0; k < 5; ++k) {
        uint64_t flag = 0;
        if (!TakePinnark(in, 2, flag) || flag > 1)
            return false;
        s.hasChannel[k] = flag == 1;
        if (s.hasChannel[k] && (!TakePinnarkI32(in, s.channelIds[k]) || !InRange(s.channelIds[k], 0, kMaxChannelId)))
            return false;
    }
    int32_t* values[] = {&s.rangeScale, &s.frequencyMode, &s.displayRange, &s.reviewIndex,
                         &s.transmitType, &s.reference, &s.cursorRange, &s.cursorBearing};
    for (int32_t* v : values)
        if (!TakePinnarkI32(in, *v))
            return false;
    uint64_t transmitting = 0, bits = 0;
    if (!TakePinnark(in, 1, transmitting) || !TakePinnark(in, 8, bits) || !TakePinnarkI32(in, s.savedTransmitType))
        return false;
    std::memcpy(&s.lastTransmitTime, &bits, sizeof bits);
    const bool ok = transmitting <= 1 && std::isfinite(s.lastTransmitTime) && InRange(s.rangeScale, 1, 1000000) &&
                    (s.frequencyMode == 0 || s.frequencyMode == 6) && InRange(s.displayRange, 1, 1000000) &&
                    InRange(s.reviewIndex, 0, 1000000) && InRange(s.transmitType, 0, 1) && (s.reference == 0 || s.reference == 180) &&
                    InRange(s.cursorRange, 0, 1000000) && InRange(s.cursorBearing, 0, 359) && InRange(s.savedTransmitType, 0, 1);
    if (!ok)
        return false;
    s.transmitting = transmitting == 1;
    out = s;
    return true;
}

bool ReadPinnarkBlock(const uint8_t* bytes, size_t size, PinnarkSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadPinnarkBlock(stream, out);
}
