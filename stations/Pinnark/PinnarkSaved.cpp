// Writing and checked reading of the active sonar's saved block.
#include "stations/Pinnark/PinnarkSaved.h"

#include <cmath>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

namespace {

// Turns a PinnarkSaved into bytes and back. The writer and the stream reader go through the fields
// in the same order, so a change in one needs the same change in the other. The reader gathers
// into a local copy and hands it over only after the last check, so a caller never sees half a
// block.
bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

} // namespace

std::vector<uint8_t> WritePinnarkBlock(const PinnarkSaved& s)
{
    std::vector<uint8_t> out;
    PutSavedField(out, 5, 4);
    // An absent channel takes only its two flag bytes, so the block is 59 bytes with no channels
    // and 79 with all five.
    for (int k = 0; k < 5; ++k) {
        PutSavedField(out, s.hasChannel[k] ? 1 : 0, 2);
        if (s.hasChannel[k])
            PutSavedField(out, static_cast<uint32_t>(s.channelIds[k]), 4);
    }
    for (int32_t v : {s.rangeScale, s.frequencyMode, s.displayRange, s.reviewIndex, s.transmitType, s.reference, s.cursorRange,
                      s.cursorBearing})
        PutSavedField(out, static_cast<uint32_t>(v), 4);
    PutSavedField(out, s.transmitting ? 1 : 0, 1);
    PutSavedDouble(out, s.lastTransmitTime);
    PutSavedField(out, static_cast<uint32_t>(s.savedTransmitType), 4);
    return out;
}

bool ReadPinnarkBlock(SaveStreamInterface& in, PinnarkSaved& out)
{
    PinnarkSaved s;
    SavedFieldReader r(in);
    int32_t marker = 0;
    if (!r.I32(marker) || marker != 5)
        return false;
    for (int k = 0; k < 5; ++k) {
        uint64_t flag = 0;
        if (!r.Take(2, flag) || flag > 1)
            return false;
        s.hasChannel[k] = flag == 1;
        // The id is read only when the flag is 1; reading it regardless would shift the fields
        // that follow.
        if (s.hasChannel[k] && (!r.I32(s.channelIds[k]) || !InRange(s.channelIds[k], 0, kMaxChannelId)))
            return false;
    }
    int32_t* values[] = {&s.rangeScale, &s.frequencyMode, &s.displayRange, &s.reviewIndex,
                         &s.transmitType, &s.reference, &s.cursorRange, &s.cursorBearing};
    for (int32_t* v : values)
        if (!r.I32(*v))
            return false;
    uint64_t transmitting = 0;
    if (!r.Take(1, transmitting) || !r.F64(s.lastTransmitTime) || !r.I32(s.savedTransmitType))
        return false;
    // Tested after the fields are read, so one condition covers them; isfinite is needed because
    // any eight bytes form a double.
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
    // Wraps the bytes in a stream so that both forms share the same checks.
    MemorySaveStream stream(bytes, size);
    return ReadPinnarkBlock(stream, out);
}
