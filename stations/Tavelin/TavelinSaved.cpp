// Writing and checked reading of the sound speed station's saved block.
#include "stations/Tavelin/TavelinSaved.h"

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

// Writes the two probe times end first, and reads them back in that same order, since the block
// carries no tags to tell them apart.
std::vector<uint8_t> WriteTavelinBlock(const TavelinSaved& s)
{
    std::vector<uint8_t> out;
    PutSavedDouble(out, s.probeEnd);
    PutSavedDouble(out, s.probeStart);
    return out;
}

bool ReadTavelinBlock(SaveStreamInterface& in, TavelinSaved& out)
{
    // Both fields go into a local first, so a stream that ends after probeEnd leaves the caller's
    // struct unchanged.
    TavelinSaved s;
    SavedFieldReader r(in);
    if (!r.F64(s.probeEnd) || !r.F64(s.probeStart))
        return false;
    out = s;
    return true;
}

bool ReadTavelinBlock(const uint8_t* bytes, size_t size, TavelinSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadTavelinBlock(stream, out);
}
