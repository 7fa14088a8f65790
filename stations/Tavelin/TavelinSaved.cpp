// Writing and checked reading of the sound speed station's saved block.
#include "stations/Tavelin/TavelinSaved.h"

#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutTavelinDouble(std::vector<uint8_t>& out, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

bool TakeTavelinDouble(SaveStreamInterface& in, double& v)
{
    uint8_t b[8] = {};
    if (in.Read(b, 8) != 1)
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(b[i]) << (8 * i);
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

} // namespace

std::vector<uint8_t> WriteTavelinBlock(const TavelinSaved& s)
{
    std::vector<uint8_t> out;
    PutTavelinDouble(out, s.probeEnd);
    PutTavelinDouble(out, s.probeStart);
    return out;
}

bool ReadTavelinBlock(SaveStreamInterface& in, TavelinSaved& out)
{
    TavelinSaved s;
    if (!TakeTavelinDouble(in, s.probeEnd) || !TakeTavelinDouble(in, s.probeStart))
        return false;
    out = s;
    return true;
}

bool ReadTavelinBlock(const uint8_t* bytes, size_t size, TavelinSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadTavelinBlock(stream, out);
}
