// Writing and checked reading of the intercept sonar's saved block.
#include "stations/Liscomb/InterceptSaved.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

// The order here is the format, and ReadInterceptBlock has to take the fields in the same one. The
// sweep id is written only when there is a sweep, so everything after it moves by 4 bytes: 2934
// bytes with it, 2930 without.
std::vector<uint8_t> WriteInterceptBlock(const InterceptSaved& s)
{
    std::vector<uint8_t> out;
    PutSavedField(out, s.hasSweep ? 1 : 0, 4);
    if (s.hasSweep)
        PutSavedField(out, static_cast<uint32_t>(s.sweepId), 4);
    PutSavedField(out, static_cast<uint32_t>(s.strongestBearing), 4);
    PutSavedField(out, static_cast<uint32_t>(s.strongestIndex), 4);
    PutSavedDouble(out, s.strongestTime);
    PutSavedField(out, static_cast<uint32_t>(s.lastElapsed), 4);
    PutSavedField(out, static_cast<uint32_t>(s.interval), 4);
    PutSavedField(out, s.label, 1);
    PutSavedField(out, static_cast<uint32_t>(s.cursor), 4);
    PutSavedField(out, s.pendingMark ? 1 : 0, 1);
    for (double t : s.lastAlert)
        PutSavedDouble(out, t);
    PutSavedDouble(out, s.nextScan);
    PutSavedDouble(out, s.markTime);
    return out;
}

bool ReadInterceptBlock(SaveStreamInterface& stream, InterceptSaved& out)
{
    SavedFieldReader in(stream);
    // Filled in place of out and copied over at the very end, so a refused block leaves the
    // caller's values as they were.
    InterceptSaved s;
    const int32_t has = in.I32();
    // Checked before going on, because the flag decides whether the next four bytes are a sweep id
    // or already the bearing.
    if (!in.ok || has < 0 || has > 1)
        return false;
    s.hasSweep = has == 1;
    if (s.hasSweep)
        s.sweepId = in.I32();
    s.strongestBearing = in.I32();
    s.strongestIndex = in.I32();
    s.strongestTime = in.Finite();
    s.lastElapsed = in.I32();
    s.interval = in.I32();
    s.label = static_cast<uint8_t>(in.Take(1));
    s.cursor = in.I32();
    s.pendingMark = in.Flag();
    for (double& t : s.lastAlert)
        t = in.Finite();
    s.nextScan = in.Finite();
    s.markTime = in.Finite();
    // One check covers all the reads above. Without a sweep the id is still 0 and passes.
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
