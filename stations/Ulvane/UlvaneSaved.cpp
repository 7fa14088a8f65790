// Writing and checked reading of the broadband sonar's saved block.
#include "stations/Ulvane/UlvaneSaved.h"

#include <algorithm>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

// Turns the station's saved state into a byte block and back. The writer appends fields in a fixed
// order with fixed widths and no tags, so the reader must take them in the same order and widths.
// The reader fills a local copy, checking as it goes, and hands it over only at the end; the byte
// overload wraps the memory in a stream and runs the same checks.
std::vector<uint8_t> WriteUlvaneBlock(const UlvaneSaved& s)
{
    std::vector<uint8_t> out;
    PutSavedField(out, static_cast<uint32_t>(s.sweeps.size()), 4);
    for (const UlvaneSaved::Sweep& w : s.sweeps) {
        PutSavedField(out, static_cast<uint32_t>(w.mount), 4);
        PutSavedField(out, static_cast<uint32_t>(w.id), 4);
    }
    PutSavedField(out, s.hasWaa ? 1 : 0, 2);
    if (s.hasWaa)
        PutSavedField(out, static_cast<uint32_t>(s.waaId), 4);
    PutSavedField(out, static_cast<uint32_t>(s.topScale), 4);
    PutSavedField(out, static_cast<uint32_t>(s.bottomScale), 4);
    // A tracker index of 0 or more is kept one lower.
    PutSavedField(out, static_cast<uint32_t>(s.trackerIndex >= 0 ? s.trackerIndex - 1 : s.trackerIndex), 4);
    PutSavedField(out, s.audioOn ? 1 : 0, 1);
    return out;
}

bool ReadUlvaneBlock(SaveStreamInterface& in, UlvaneSaved& out)
{
    UlvaneSaved s;
    SavedFieldReader r(in);
    int32_t count = 0;
    // Checked before the loop, so a damaged count cannot drive it.
    if (!r.I32(count) || count < 0 || count > kMaxSavedSweeps)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        UlvaneSaved::Sweep w;
        if (!r.I32(w.mount) || !r.I32(w.id) || w.mount < 0 || w.id < 0)
            return false;
        s.sweeps.push_back(w);
    }
    uint64_t flag = 0, audio = 0;
    if (!r.Take(2, flag) || flag > 1)
        return false;
    s.hasWaa = flag == 1;
    // The id is in the block only when the flag is 1; without it waaId stays 0 and the scales
    // follow at once.
    if (s.hasWaa && (!r.I32(s.waaId) || s.waaId < 0))
        return false;
    int32_t stored = 0;
    if (!r.I32(s.topScale) || !r.I32(s.bottomScale) || !r.I32(stored) || !r.Take(1, audio))
        return false;
    // A stored value of -1 to 1000 becomes an index of 0 to 1001.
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
