// Arbitrary bytes as the engine's whole saved world: the restore reads only what the stream
// holds, and a stream it refuses leaves the running world exactly as it was.
#include <cstdint>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/core/WorldSave.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The database of the sample scenarios' first classes, so their saves reach deep.
    GameDatabaseBuilder db;
    db.AddFrigate("Kestrel");
    db.AddSubmarine("Varg");
    db.AddTorpedo("Eel");
    FakeTimeManager tm;
    DrawnSea sea;
    SimEngine engine;
    WriteEngineMsg(*engine.ToEngineQueue(), MakeIni(0));
    WriteEngineMsg(*engine.ToEngineQueue(), MakeTimeManagerMsg(&tm));
    WriteEngineMsg(*engine.ToEngineQueue(), db.Addresses());
    MsgWorldAddress world{};
    world.terrain = &sea;
    WriteEngineMsg(*engine.ToEngineQueue(), world);
    DispatchToEngineMessages(engine);
    engine.Random()->Seed(1);
    const uint64_t before = WorldSave::Hash(engine);
    MemorySaveStream in(data, size);
    const WorldSave::Result r = WorldSave::Restore(engine, in, 0);
    if (!r.Ok()) {
        if (WorldSave::Hash(engine) != before || r.reason.empty())
            __builtin_trap();
        return 0;
    }
    // A world that read back runs.
    tm.SetTime(engine.World().clockTime);
    WriteEngineMsg(*engine.ToEngineQueue(), MsgStartSim{});
    engine.RunUntil(engine.World().clockTime + 20, [&tm](int64_t ms) { tm.AddTime(static_cast<double>(ms) * 0.001); },
                    2000);
    return 0;
}
