// Arbitrary bytes as a motion controller's save record: the restore reads only what the stream
// holds, and a record it refuses leaves the controller as it was.
#include <cstdint>
#include <memory>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GameDatabaseBuilder* db = [] {
        auto* d = new GameDatabaseBuilder;
        d->AddSubmarine("Varg");
        return d;
    }();
    static SimEngine* engine = [] {
        auto* e = new SimEngine();
        StartEngineWith(*e, *db);
        return e;
    }();
    SimPlatform* p = SimPlatform::Create(*engine, 0, 1, false);
    if (!p)
        return 0;
    MemorySaveStream before;
    p->Motion()->Save(before, 3);
    MemorySaveStream in(data, size);
    if (!p->Motion()->Restore(in, 3)) {
        MemorySaveStream after;
        p->Motion()->Save(after, 3);
        if (after.Bytes() != before.Bytes())
            __builtin_trap();
    }
    engine->World().DeletePlatform(p);
    return 0;
}
