// Arbitrary bytes as a saved side command, restored into a small world with two ships and a
// contact: the reader takes only what the stream holds and refuses counts and markers no side
// can have; a side it restores can run its update.
#include <cstdint>
#include <memory>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {
struct SideFuzzWorld {
    SideFuzzWorld()
    {
        const int16_t frigate = db.AddFrigate("Kestrel");
        StartEngineWith(engine, db);
        for (int32_t id : {1, 2}) {
            SimPlatform* p = SimPlatform::Create(engine, frigate, id, false);
            p->Motion()->InitMotion(0, id * 1000.0, 0, 0, 0, 0);
            p->SetSide(id);
            engine.World().AddPlatform(p, false);
        }
    }
    GameDatabaseBuilder db;
    SimEngine engine;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SideFuzzWorld* f = new SideFuzzWorld;
    MemorySaveStream stream(data, size);
    auto side = std::make_unique<SideCommand>(f->engine.World(), 1);
    if (side->Restore(stream, 0)) {
        side->active = 1;
        side->Update();
    }
    return 0;
}
