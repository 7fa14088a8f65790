// Writing and checked reading of the DEMON sonar's saved block.
#include "stations/Harrowl/HarrowlSaved.h"

#include <cmath>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

// Turns the station's settings into a 32-byte block and back. The writer puts six int32 fields at
// offsets 0 to 20 and the double at 24; the reader must take them in the same order, as nothing in
// the block names a field. The byte-array reader wraps its input in a stream and shares the same
// checks.
std::vector<uint8_t> WriteHarrowlBlock(const HarrowlSaved& s)
{
    std::vector<uint8_t> out;
    for (int32_t v : {s.button, s.scale, s.mount, s.array, s.cursorX, s.turnsPerKnot})
        PutSavedField(out, static_cast<uint32_t>(v), 4);
    PutSavedDouble(out, s.cursorFrequency);
    return out;
}

bool ReadHarrowlBlock(SaveStreamInterface& in, HarrowlSaved& out)
{
    HarrowlSaved s;
    SavedFieldReader r(in);
    if (!r.I32(s.button) || !r.I32(s.scale) || !r.I32(s.mount) || !r.I32(s.array) || !r.I32(s.cursorX) ||
        !r.I32(s.turnsPerKnot) || !r.F64(s.cursorFrequency))
        return false;
    const bool buttonOk = s.button == -5 || (s.button >= -1 && s.button <= 3);
    const bool mountOk = s.mount == -1 || s.mount == 2 || s.mount == 8 || s.mount == 10;
    const bool arrayOk = s.array == 0 || s.array == 1 || s.array == 3;
    // The cursor limits are the picture's edges: 16 to 16 + 298 = 314.
    if (!buttonOk || s.scale < 0 || s.scale > 2 || !mountOk || !arrayOk || s.cursorX < 16 || s.cursorX > 314 ||
        s.turnsPerKnot < 0 || s.turnsPerKnot > 30 || !std::isfinite(s.cursorFrequency) || s.cursorFrequency < 0 ||
        s.cursorFrequency > 1000)
        return false;
    // Assigned only after every check, so a refused block leaves the caller's values alone.
    out = s;
    return true;
}

bool ReadHarrowlBlock(const uint8_t* bytes, size_t size, HarrowlSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadHarrowlBlock(stream, out);
}
