// Writing and checked reading of the DEMON sonar's saved block.
#include "stations/Harrowl/HarrowlSaved.h"

#include <cmath>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutHarrowl(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool TakeHarrowl(SaveStreamInterface& in, int bytes, uint64_t& v)
{
    uint8_t b[8] = {};
    if (in.Read(b, static_cast<uint32_t>(bytes)) != 1)
        return false;
    v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return true;
}

bool TakeHarrowlI32(SaveStreamInterface& in, int32_t& v)
{
    uint64_t u = 0;
    if (!TakeHarrowl(in, 4, u))
        return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(u));
    return true;
}

} // namespace

std::vector<uint8_t> WriteHarrowlBlock(const HarrowlSaved& s)
{
    std::vector<uint8_t> out;
    for (int32_t v : {s.button, s.scale, s.mount, s.array, s.cursorX, s.turnsPerKnot})
        PutHarrowl(out, static_cast<uint32_t>(v), 4);
    uint64_t bits = 0;
    std::memcpy(&bits, &s.cursorFrequency, sizeof bits);
    PutHarrowl(out, bits, 8);
    return out;
}

bool ReadHarrowlBlock(SaveStreamInterface& in, HarrowlSaved& out)
{
    HarrowlSaved s;
    uint64_t bits = 0;
    if (!TakeHarrowlI32(in, s.button) || !TakeHarrowlI32(in, s.scale) || !TakeHarrowlI32(in, s.mount) ||
        !TakeHarrowlI32(in, s.array) || !TakeHarrowlI32(in, s.cursorX) || !TakeHarrowlI32(in, s.turnsPerKnot) ||
        !TakeHarrowl(in, 8, bits))
        return false;
    std::memcpy(&s.cursorFrequency, &bits, sizeof bits);
    const bool buttonOk = s.button == -5 || (s.button >= -1 && s.button <= 3);
    const bool mountOk = s.mount == -1 || s.mount == 2 || s.mount == 8 || s.mount == 10;
    const bool arrayOk = s.array == 0 || s.array == 1 || s.array == 3;
    if (!buttonOk || s.scale < 0 || s.scale > 2 || !mountOk || !arrayOk || s.cursorX < 16 || s.cursorX > 314 ||
        s.turnsPerKnot < 0 || s.turnsPerKnot > 30 || !std::isfinite(s.cursorFrequency) || s.cursorFrequency < 0 ||
        s.cursorFrequency > 1000)
        return false;
    out = s;
    return true;
}

bool ReadHarrowlBlock(const uint8_t* bytes, size_t size, HarrowlSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadHarrowlBlock(stream, out);
}
