// Writing and checked reading of the radar station's saved block.
#include "stations/Radar/RadarSaved.h"

#include <cmath>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

std::vector<uint8_t> WriteRadarBlock(const RadarSaved& s)
{
    std::vector<uint8_t> out;
    PutSavedField(out, static_cast<uint32_t>(s.rangeValue), 4);
    PutSavedField(out, static_cast<uint32_t>(s.rangeIndex), 4);
    PutSavedField(out, static_cast<uint32_t>(s.ringIndex), 4);
    PutSavedField(out, s.ringsShown ? 1 : 0, 1);
    PutSavedField(out, static_cast<uint32_t>(s.lastReported), 4);
    PutSavedDouble(out, s.lastMastUp);
    PutSavedField(out, s.sweepForced ? 1 : 0, 1);
    PutSavedField(out, static_cast<uint32_t>(s.cursorBearing), 4);
    PutSavedField(out, static_cast<uint32_t>(s.cursorRange), 4);
    return out;
}

bool ReadRadarBlock(SaveStreamInterface& stream, RadarSaved& out)
{
    SavedFieldReader in(stream);
    RadarSaved s;
    s.rangeValue = in.I32();
    s.rangeIndex = in.I32();
    s.ringIndex = in.I32();
    s.ringsShown = in.Flag();
    s.lastReported = in.I32();
    s.lastMastUp = in.Finite();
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
