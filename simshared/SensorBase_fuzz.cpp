// Fuzzes the restore of a sensor mount from save bytes: any bytes restore or fail cleanly, and a
// restored mount runs its tests and saves back the bytes it read.
#include "simshared/SensorBase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySaveStream in(data, size);
    SensorBase s;
    if (!s.Restore(in))
        return 0;
    SensorTarget t;
    t.state.x = 1000;
    t.state.y = -2000;
    t.signature = 80;
    SensorMeasure m;
    s.Detect(SensorOcean{}, 10, t, true, m);
    s.InterceptEmitter(s, 100, SensorOcean{}, 10, 0, m);
    s.BeamBearing(123.0);
    MemorySaveStream out;
    s.Save(out);
    if (out.Bytes().size() != SensorBase::kSaveBytes || std::memcmp(out.Bytes().data(), data, 16) != 0)
        std::abort();
    return 0;
}
