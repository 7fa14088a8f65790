// Writing and checked reading of the periscope's saved block.
#include "stations/Periscope/PeriscopeSaved.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

namespace {

// A restored angle or field of view inside its range, else the "not restored" mark.
double Within(double v, double low, double high)
{
    // Both ends count as inside. The finite test turns away NaN and infinities from a damaged
    // block.
    return std::isfinite(v) && v >= low && v <= high ? v : -1.0;
}

// A frame outside the wheel's 15 pictures falls back to the first one.
int32_t Frame(int32_t v) { return v >= 0 && v < 15 ? v : 0; }

} // namespace

// The order and widths of these calls are the format, and the reader must follow them exactly. A
// block with a view takes 4 + 2 + 1 + 4 x 8 + 2 x 4 = 47 bytes, one without it 6.
std::vector<uint8_t> WritePeriscopeBlock(const PeriscopeSaved& s)
{
    std::vector<uint8_t> out;
    PutSavedField(out, static_cast<uint32_t>(s.sweepId), 4);
    PutSavedField(out, s.hasView ? 1 : 0, 2);
    if (!s.hasView)
        return out;
    PutSavedField(out, s.viewMode, 1);
    PutSavedDouble(out, s.heading);
    PutSavedDouble(out, s.bearing);
    PutSavedDouble(out, s.elevation);
    PutSavedDouble(out, s.fieldOfView);
    PutSavedField(out, static_cast<uint32_t>(s.zoomFrame), 4);
    PutSavedField(out, static_cast<uint32_t>(s.elevationFrame), 4);
    return out;
}

bool ReadPeriscopeBlock(SaveStreamInterface& stream, PeriscopeSaved& out)
{
    SavedFieldReader in(stream);
    PeriscopeSaved s;
    int32_t sweep = 0;
    // Zero or a negative sweep is refused, which leaves the default 360.
    if (in.I32(sweep) && sweep > 0)
        s.sweepId = sweep;
    uint64_t present = 0, mode = 0;
    if (in.Take(2, present) && present != 0) {
        s.hasView = true;
        if (in.Take(1, mode))
            s.viewMode = mode != 0 ? 1 : 0;
        double v = 0;
        if (in.F64(v))
            s.heading = Within(v, 0, 360);
        if (in.F64(v))
            s.bearing = Within(v, 0, 360);
        if (in.F64(v))
            s.elevation = Within(v, -20, 90);
        if (in.F64(v))
            s.fieldOfView = Within(v, 6, 45);
        int32_t frame = 0;
        if (in.I32(frame))
            s.zoomFrame = Frame(frame);
        if (in.I32(frame))
            s.elevationFrame = Frame(frame);
    }
    // Assigned whole even after an early end, so nothing that out held before survives.
    out = s;
    if (!in.ok)
        std::fprintf(stderr, "Periscope: saved block ends early, defaults kept for the rest\n");
    return in.ok;
}

// Wraps the bytes in a stream, so the tests and the fuzz target run the same reader as a saved
// game.
bool ReadPeriscopeBlock(const uint8_t* bytes, size_t size, PeriscopeSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadPeriscopeBlock(stream, out);
}
