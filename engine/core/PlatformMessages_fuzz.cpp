// Arbitrary game messages of types 11-49 on a started world with a small database and a torpedo
// in flight: each is shaped to pass the size check (type byte, then the record's bytes after its
// size and type), handled by the engine's dispatch, and the world runs a pass after it.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineMessageTable.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GameDatabaseBuilder db;
    const int16_t frigate = db.AddFrigate("Kestrel");
    db.AddSubmarine("Varg");
    db.AddAircraft("Hawk");
    FakeTimeManager clock;
    DrawnSea sea;
    MemorySaveStream stream;
    auto engine = std::make_unique<SimEngine>();
    MsgQ& in = *engine->ToEngineQueue();
    MsgQ& out = *engine->FromEngineQueue();
    const auto drainAndTick = [&](int64_t ms) {
        while (out.PeekRead())
            out.ReleaseRead();
        clock.AddTime(static_cast<double>(ms) * 0.001);
    };
    WriteEngineMsg(in, MakeIni(0));
    WriteEngineMsg(in, MakeTimeManagerMsg(&clock));
    WriteEngineMsg(in, db.Addresses());
    MsgWorldAddress world{};
    world.terrain = &sea;
    WriteEngineMsg(in, world);
    WriteEngineMsg(in, MsgStartSim{});
    engine->RunUntil(0.0, drainAndTick);
    if (engine->Random())
        engine->Random()->Seed(1); // the same bytes make the same run
    // Two frigates of opposing sides; the first fires a torpedo at the second, which is running
    // before any message comes.
    for (int32_t id : {1, 2}) {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = frigate;
        m.flags = kCreateSimulated;
        m.side = static_cast<uint8_t>(id - 1);
        m.y = id == 1 ? 0 : 3000;
        m.launchTimeOrGuide = -1;
        WriteEngineMsg(in, m);
        MsgActivatePlatform a{};
        a.header.id = id;
        WriteEngineMsg(in, a);
    }
    engine->RunUntil(clock.GameTime() + 0.5, drainAndTick, 1);
    int32_t weaponId = -1;
    SimPlatform* shooter = engine->World().FindPlatform(1);
    auto* track = new Track(engine->World().FindPlatform(2), 0.0);
    // The shooter holds its track from here on, as a contact of its own.
    if (!shooter || !shooter->AddTargetTrack(track)) {
        delete track;
        track = nullptr;
    }
    if (shooter && track) {
        shooter->announced = true;
        shooter->FireBestAt(*track);
        const int32_t before = engine->World().nextPlatformId;
        engine->RunUntil(clock.GameTime() + 12.0, drainAndTick);
        if (engine->World().nextPlatformId != before)
            weaponId = before;
    }

    size_t pos = 0;
    int messages = 0;
    while (pos < size && messages++ < 64 && engine->World().running.load()) {
        const uint8_t type = static_cast<uint8_t>(11 + data[pos++] % 39);
        const EngineMessageEntry* entry = FindEngineMessage(type);
        if (!entry || entry->direction != MsgDirection::ToEngine)
            continue;
        uint8_t record[256] = {};
        const size_t body = entry->size - 4;
        const size_t take = size - pos < body ? size - pos : body;
        std::memcpy(record + 4, data + pos, take);
        pos += take;
        record[0] = static_cast<uint8_t>(entry->size);
        record[1] = static_cast<uint8_t>(entry->size >> 8);
        record[2] = type;
        // Mostly ids of platforms the run may have made, sometimes whatever came.
        if (!(record[7] & 0x80)) {
            const int32_t id = (record[5] & 1) && weaponId >= 0 ? weaponId : 1 + record[4] % 8;
            std::memcpy(record + 4, &id, 4);
        }
        if (type == kMsgSaveRestore) {
            MsgSaveRestore m;
            std::memcpy(&m, record, sizeof m);
            m.stream = &stream;
            std::memcpy(record, &m, sizeof m);
        }
        uint8_t* slot = in.ReserveWrite();
        if (!slot)
            break;
        std::memcpy(slot, record, entry->size);
        in.CommitWrite();
        engine->RunUntil(clock.GameTime() + 0.5, drainAndTick, 1);
    }
    engine->Shutdown(false);
    return 0;
}
