// The readers of the own ship's save sections over arbitrary bytes: the first byte picks the
// masts, the sound speed profile, the contact numbers, a display sweep or the own ship with its
// sensor units.
#include <cstddef>
#include <cstdint>

#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "Velmora/simclient/SweepModel.h"
#include "platform/DebugSink.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SensorUnit* unit = [] {
        platform::SetDebugHook([](std::string_view) {});
        return new SensorUnit(nullptr, 0, true);
    }();
    if (size < 1)
        return 0;
    MemorySaveStream stream(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        static MastWorld world;
        MastManager masts(world);
        masts.Load(stream);
        for (const auto& m : masts.Masts()) {
            m->GetExtension(1.0);
            m->SegmentCount(1.0);
        }
        break;
    }
    case 1: {
        SoundSpeedProfile profile;
        profile.Load(stream);
        break;
    }
    case 2: {
        ContactManager contacts;
        if (contacts.Load(stream)) {
            contacts.NextMergedNumber();
            contacts.AssignNumber('S', 1, 5);
        }
        break;
    }
    case 4: {
        OwnShip ship;
        ship.loadingSave = true;
        ship.Load(stream);
        break;
    }
    default: {
        if (auto model = LoadSweepModel(*unit, stream)) {
            model->AddNoise(1.0, 0, 50, 7);
            SensorContact c;
            c.Level = 40;
            model->AddContact(1.0, c, 359.99, 100);
        }
        break;
    }
    }
    return 0;
}
