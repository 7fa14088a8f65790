// Any bytes as saved delayed 3D sounds: never a crash, and every record kept is finite and fits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Velmora/soundmanager/SoundEffects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::list<Delayed3DSound> sounds;
    if (LoadDelayed3DSounds(data, size, sounds) > size)
        std::abort();
    for (const Delayed3DSound& s : sounds)
        if (s.name.size() >= kDelayed3DNameBytes || !std::isfinite(s.x) || !std::isfinite(s.due))
            std::abort();
    std::vector<uint8_t> again;
    SaveDelayed3DSounds(sounds, again);
    if (again.size() != 4 + sounds.size() * kDelayed3DSoundBytes)
        std::abort();
    return 0;
}
