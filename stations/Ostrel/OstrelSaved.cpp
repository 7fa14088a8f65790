// Writing and checked reading of the narrowband sonar's saved block.
#include "stations/Ostrel/OstrelSaved.h"

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

namespace {

// Turns the station's saved state into a flat run of bytes and back, with one field order on both
// sides: two counts, the sweeps, the analyses, then the single values. Reading checks the counts
// before taking any view, because they decide how many entries follow. A view is refused unless
// its mount is 8, 2 or 7 and its id is not negative.
bool KnownArrayMount(int32_t mount) { return mount == 8 || mount == 2 || mount == 7; }

bool TakeViews(SavedFieldReader& in, int32_t n, std::vector<OstrelSaved::View>& views)
{
    for (int32_t i = 0; i < n; ++i) {
        OstrelSaved::View v;
        // A refusal here can leave views partly filled, which does not matter because the caller
        // then drops the whole local copy.
        if (!in.I32(v.mount) || !in.I32(v.id) || !KnownArrayMount(v.mount) || v.id < 0)
            return false;
        views.push_back(v);
    }
    return true;
}

} // namespace

std::vector<uint8_t> WriteOstrelBlock(const OstrelSaved& s)
{
    // The block takes 30 bytes plus 8 for each view: 30 with none, 78 with three sweeps and three
    // analyses.
    std::vector<uint8_t> out;
    PutSavedField(out, static_cast<uint32_t>(s.sweeps.size()), 4);
    PutSavedField(out, static_cast<uint32_t>(s.analyses.size()), 4);
    for (const auto* list : {&s.sweeps, &s.analyses})
        for (const OstrelSaved::View& v : *list) {
            PutSavedField(out, static_cast<uint32_t>(v.mount), 4);
            PutSavedField(out, static_cast<uint32_t>(v.id), 4);
        }
    PutSavedField(out, static_cast<uint32_t>(s.band), 4);
    PutSavedField(out, static_cast<uint32_t>(s.selectedTracker), 4);
    PutSavedField(out, static_cast<uint32_t>(s.bearingCursor), 4);
    PutSavedField(out, s.trackerShown ? 1 : 0, 1);
    PutSavedField(out, static_cast<uint32_t>(s.array), 4);
    PutSavedField(out, static_cast<uint32_t>(s.frequencyCursor), 4);
    PutSavedField(out, s.filterOn ? 1 : 0, 1);
    return out;
}

bool ReadOstrelBlock(SaveStreamInterface& in, OstrelSaved& out)
{
    OstrelSaved s;
    SavedFieldReader r(in);
    int32_t n = 0, m = 0;
    uint64_t shown = 0, filter = 0;
    if (!r.I32(n) || !r.I32(m) || n < 0 || n > 3 || m < 0 || m > 3)
        return false;
    if (!TakeViews(r, n, s.sweeps) || !TakeViews(r, m, s.analyses))
        return false;
    if (!r.I32(s.band) || !r.I32(s.selectedTracker) || !r.I32(s.bearingCursor) || !r.Take(1, shown) || !r.I32(s.array) ||
        !r.I32(s.frequencyCursor) || !r.Take(1, filter))
        return false;
    if (s.band < 0 || s.band > 5 || s.selectedTracker < -1 || s.selectedTracker > 255 || s.bearingCursor < 0
        || s.bearingCursor > 359 || shown > 1 || s.array < 0 || s.array > 2 || s.frequencyCursor < 0
        || s.frequencyCursor > 2000 || filter > 1)
        return false;
    s.trackerShown = shown == 1;
    s.filterOn = filter == 1;
    // The caller's copy is assigned only here, after the last check, so a refused block leaves it
    // as it was.
    out = s;
    return true;
}

bool ReadOstrelBlock(const uint8_t* bytes, size_t size, OstrelSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadOstrelBlock(stream, out);
}
