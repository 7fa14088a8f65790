// Writing and checked reading of the narrowband sonar's saved block.
#include "stations/Ostrel/OstrelSaved.h"

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutOstrel(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool TakeOstrel(SaveStreamInterface& in, int bytes, int32_t& v)
{
    uint8_t b[4] = {};
    if (in.Read(b, static_cast<uint32_t>(bytes)) != 1)
        return false;
    uint32_t u = 0;
    for (int i = 0; i < bytes; ++i)
        u |= static_cast<uint32_t>(b[i]) << (8 * i);
    v = static_cast<int32_t>(u);
    return true;
}

bool KnownArrayMount(int32_t mount) { return mount == 8 || mount == 2 || mount == 7; }

bool TakeViews(SaveStreamInterface& in, int32_t n, std::vector<OstrelSaved::View>& views)
{
    for (int32_t i = 0; i < n; ++i) {
        OstrelSaved::View v;
        if (!TakeOstrel(in, 4, v.mount) || !TakeOstrel(in, 4, v.id) || !KnownArrayMount(v.mount) || v.id < 0)
            return false;
        views.push_back(v);
    }
    return true;
}

} // namespace

std::vector<uint8_t> WriteOstrelBlock(const OstrelSaved& s)
{
    std::vector<uint8_t> out;
    PutOstrel(out, static_cast<uint32_t>(s.sweeps.size()), 4);
    PutOstrel(out, static_cast<uint32_t>(s.analyses.size()), 4);
    for (const auto* list : {&s.sweeps, &s.analyses})
        for (const OstrelSaved::View& v : *list) {
            PutOstrel(out, static_cast<uint32_t>(v.mount), 4);
            PutOstrel(out, static_cast<uint32_t>(v.id), 4);
        }
    PutOstrel(out, static_cast<uint32_t>(s.band), 4);
    PutOstrel(out, static_cast<uint32_t>(s.selectedTracker), 4);
    PutOstrel(out, static_cast<uint32_t>(s.bearingCursor), 4);
    PutOstrel(out, s.trackerShown ? 1 : 0, 1);
    PutOstrel(out, static_cast<uint32_t>(s.array), 4);
    PutOstrel(out, static_cast<uint32_t>(s.frequencyCursor), 4);
    PutOstrel(out, s.filterOn ? 1 : 0, 1);
    return out;
}

bool ReadOstrelBlock(SaveStreamInterface& in, OstrelSaved& out)
{
    OstrelSaved s;
    int32_t n = 0, m = 0, shown = 0, filter = 0;
    if (!TakeOstrel(in, 4, n) || !TakeOstrel(in, 4, m) || n < 0 || n > 3 || m < 0 || m > 3)
        return false;
    if (!TakeViews(in, n, s.sweeps) || !TakeViews(in, m, s.analyses))
        return false;
    if (!TakeOstrel(in, 4, s.band) || !TakeOstrel(in, 4, s.selectedTracker) || !TakeOstrel(in, 4, s.bearingCursor)
        || !TakeOstrel(in, 1, shown) || !TakeOstrel(in, 4, s.array) || !TakeOstrel(in, 4, s.frequencyCursor)
        || !TakeOstrel(in, 1, filter))
        return false;
    if (s.band < 0 || s.band > 5 || s.selectedTracker < -1 || s.selectedTracker > 255 || s.bearingCursor < 0
        || s.bearingCursor > 359 || shown > 1 || s.array < 0 || s.array > 2 || s.frequencyCursor < 0
        || s.frequencyCursor > 2000 || filter > 1)
        return false;
    s.trackerShown = shown == 1;
    s.filterOn = filter == 1;
    out = s;
    return true;
}

bool ReadOstrelBlock(const uint8_t* bytes, size_t size, OstrelSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadOstrelBlock(stream, out);
}
