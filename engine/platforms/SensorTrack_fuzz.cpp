// Arbitrary bytes as a saved sensor, then as a saved track, restored on a platform of a small
// world: each reader takes only what the stream holds, refuses what no sensor or track can hold,
// and what it restores can run.
#include <cstdint>
#include <memory>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {
struct Fixture {
    Fixture()
    {
        frigate = db.AddFrigate("Kestrel");
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(0));
        WriteEngineMsg(q, MakeTimeManagerMsg(&clock));
        WriteEngineMsg(q, db.Addresses());
        DispatchToEngineMessages(engine);
        for (int32_t id : {1, 2}) {
            MsgCreatePlatform m{};
            m.header.id = id;
            m.entityIndex = frigate;
            m.flags = kCreateSimulated;
            m.side = static_cast<uint8_t>(id - 1);
            m.launchTimeOrGuide = -1;
            WriteEngineMsg(q, m);
        }
        DispatchToEngineMessages(engine);
        own = engine.World().FindPlatform(1);
    }
    GameDatabaseBuilder db;
    FakeTimeManager clock;
    SimEngine engine;
    int16_t frigate = 0;
    SimPlatform* own = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* f = new Fixture;
    if (!f->own)
        __builtin_trap();
    MemorySaveStream stream(data, size);
    Sensor sensor(*f->own, 0);
    if (sensor.RestoreState(stream, 0)) {
        SimPlatform* other = f->engine.World().FindPlatform(2);
        if (other)
            sensor.TestTarget(*other);
        sensor.BeamBearing(45.0);
    }
    MemorySaveStream rest(data, size);
    auto track = std::make_unique<Track>(nullptr, 0.0);
    if (track->RestoreState(rest, 0, f->engine.World())) {
        MotionState s;
        track->GetState(s);
        track->Update();
        MemorySaveStream out;
        track->SaveState(out, 0);
    }
    return 0;
}
