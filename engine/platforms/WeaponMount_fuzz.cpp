// Arbitrary bytes as a saved weapon mount, restored on a frigate of a small world: the reader
// takes only what the stream holds, refuses counts and values no mount can hold, and a mount it
// restores can assign, expend and run a launch pass.
#include <cstdint>
#include <memory>

#include "engine/MsgQ.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {
struct MountFuzzWorld {
    MountFuzzWorld()
    {
        frigate = db.AddFrigate("Kestrel");
        StartEngineWith(engine, db);
        own = SimPlatform::Create(engine, frigate, 1, false);
        other = SimPlatform::Create(engine, frigate, 2, false);
        own->Motion()->InitMotion(0, 0, 0, 0, 0, 0);
        other->Motion()->InitMotion(0, 3000, 0, 0, 0, 0);
        own->announced = true;
    }
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t frigate = 0;
    SimPlatform* own = nullptr;
    SimPlatform* other = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MountFuzzWorld* f = new MountFuzzWorld;
    if (!f->own || f->own->mounts.empty())
        __builtin_trap();
    MemorySaveStream stream(data, size);
    auto mount = std::make_unique<WeaponMount>(*f->own, f->own->mounts[0]->launcherIndex, 0, 0);
    if (mount->Restore(stream, 0)) {
        Track track(f->other, 0.0);
        for (const MagazineEntry& e : mount->entries) {
            mount->Assign(&track, e.weaponEntity, 1.0, 0);
            mount->ExpendWeapon(e.weaponEntity);
        }
        mount->ProcessLaunches(f->engine.World().now);
        for (int i = 0; i < mount->StoreCount(); ++i)
            mount->UpdateLaunchPoint(i);
        mount->stores.clear();
    }
    // No game reads the engine's messages here: a full queue would hold the next launch forever.
    MsgQ& toGame = *f->engine.FromEngineQueue();
    while (toGame.PeekRead())
        toGame.ReleaseRead();
    return 0;
}
