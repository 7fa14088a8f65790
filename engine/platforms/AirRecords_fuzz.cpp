// The air records read back from outside bytes. The first byte picks the reader:
//  0: an aircraft's readiness record, which then counts its timers down aboard a carrier;
//  1: a station record of a frigate, whose members then get their orders and fly;
//  2: a world with a carrier (its deck queue holding a launch and a recovery), aircraft aboard
//     and an air traffic flow, saved, then changed by the input's edits (three bytes each: a
//     16-bit offset into the saved world and a value xor'ed there; the check value is made good
//     again so that the readers of the airstrips, the queue and the flow see the changed
//     bytes), restored and run;
//  3: the carrier's messages of carried aircraft and air traffic (types 15-17) shaped from the
//     input (a type byte, then the record's bytes after its size and type, the id mostly one of
//     the world's), each handled and the world run a little after it;
//  4: a flight for the carrier made from the input's bytes as the game's message 18 record
//     (owner id mostly the carrier), its aircraft then flying their station.
// A record refused leaves nothing half read; one read back runs.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/EngineMessageTable.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/core/WorldSave.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/AirStations.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

struct AirWorld {
    AirWorld()
    {
        deck = db.AddAirstrip(0x1 | 0x2 | 0x8);
        AirstripRecord& d = db.airstrips[static_cast<size_t>(deck)];
        const float pts[6][3] = {{20, -100, 20}, {20, -90, 20}, {20, -80, 20},
                                 {10, -60, 20},  {10, -60, 20}, {10, 40, 20}};
        std::memcpy(d.points, pts, sizeof pts);
        carrier = db.AddFrigate("Keel");
        db.ObjectOf(carrier)->airstrips[0] = deck;
        jet = db.AddAircraft("Jet");
        db.ObjectOf(jet)->slowSpeed = 120;
        StartEngineOnTerrain(engine, db, clock, sea);
        engine.Random()->Seed(3);
    }
    SimPlatform* Add(int32_t id, int16_t entity, double x, double y, int host = -1, int launch = 0)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        m.launchTimeOrGuide = -1;
        if (host >= 0) {
            m.startMode = 2;
            m.launchTimeOrGuide = launch;
            m.hostOrLaunchesLeft = static_cast<int16_t>(host);
        }
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgActivatePlatform a{};
        a.header.id = id;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }
    void AddFlow()
    {
        MsgCreateWorldObject m{};
        m.header.id = 5;
        m.startX = 10000;
        m.startY = 50000;
        m.endX = 900000;
        m.endY = 50000;
        m.lineWidthMiles = 10;
        m.launchesPerHour = 60;
        m.heightBottomFeet = 5000;
        m.heightTopFeet = 20000;
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgAddToGroup g{};
        g.header.id = 5;
        g.entityIndex = jet;
        g.count = 5;
        WriteEngineMsg(*engine.ToEngineQueue(), g);
        DispatchToEngineMessages(engine);
    }

    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    SimEngine engine;
    EngineClockRun run{engine, clock};
    int16_t deck = 0, carrier = 0, jet = 0;
};

void ReadinessRecord(const uint8_t* data, size_t size)
{
    AirWorld w;
    w.Add(1, w.carrier, 0, 0);
    SimPlatform* a = w.Add(11, w.jet, 0, 0, 1);
    if (!a || !a->alertRecord)
        return;
    w.run.Start();
    MemorySaveStream in(data, size);
    if (!a->alertRecord->Restore(in, 0x41))
        return;
    w.run.RunTo(120.0);
}

void StationRecord(const uint8_t* data, size_t size)
{
    AirWorld w;
    SimPlatform* leader = w.Add(1, w.carrier, 0, 0);
    w.Add(2, w.jet, 5000, 0);
    w.Add(3, w.jet, 6000, 0);
    if (!leader)
        return;
    w.run.Start();
    FlightRecord* r = FlightRecord::Create(*leader, false);
    MemorySaveStream in(data, size);
    if (!r->Restore(in, 0x41, w.engine.World()))
        return;
    r->RebuildOrders();
    r->Replenish();
    w.run.RunTo(60.0);
}

void SavedAirWorld(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes;
    {
        AirWorld w;
        w.Add(1, w.carrier, 50000, 50000);
        w.Add(11, w.jet, 0, 0, 1, 10);
        w.Add(12, w.jet, 0, 0, 1, 120);
        w.Add(13, w.jet, 0, 0, 1);
        w.AddFlow();
        w.run.Start();
        w.run.RunTo(100.0);
        if (SimPlatform* a = w.engine.World().FindPlatform(11))
            a->ReleaseOrderLinks(); // into the pattern: a recovery in the queue
        w.run.RunTo(125.0);        // the second on deck
        bytes = WorldSave::SaveBytes(w.engine, 0x41);
    }
    constexpr size_t kTrailer = 12;
    if (bytes.size() <= kTrailer + 10)
        return;
    const size_t body = bytes.size() - kTrailer;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const size_t at = (static_cast<size_t>(data[i]) | static_cast<size_t>(data[i + 1]) << 8) % body;
        bytes[at] ^= data[i + 2];
    }
    const uint32_t crc = WorldSave::Crc32(bytes.data(), body);
    for (int k = 0; k < 4; ++k)
        bytes[body + 8 + static_cast<size_t>(k)] = static_cast<uint8_t>(crc >> (8 * k));
    AirWorld t;
    MemorySaveStream in(bytes);
    if (!WorldSave::Restore(t.engine, in, 0x41).Ok())
        return;
    t.clock.SetTime(t.engine.World().clockTime);
    t.run.Start();
    t.run.RunTo(t.engine.World().clockTime + 60.0);
}

void AirMessages(const uint8_t* data, size_t size)
{
    AirWorld w;
    w.Add(1, w.carrier, 50000, 50000);
    w.Add(11, w.jet, 0, 0, 1, 10);
    w.Add(12, w.jet, 0, 0, 1);
    w.AddFlow();
    w.run.Start();
    static const int32_t kIds[] = {1, 5, 11, 12, 13, 7};
    size_t pos = 0;
    int messages = 0;
    MsgQ& in = *w.engine.ToEngineQueue();
    while (pos < size && messages++ < 32 && w.engine.World().running.load()) {
        const uint8_t type = static_cast<uint8_t>(kMsgEmbarkedPlatforms + data[pos++] % 3);
        const EngineMessageEntry* entry = FindEngineMessage(type);
        if (!entry)
            return;
        std::vector<uint8_t> record(entry->size, 0);
        const size_t body = entry->size - 4;
        const size_t take = size - pos < body ? size - pos : body;
        std::memcpy(record.data() + 4, data + pos, take);
        pos += take;
        record[0] = static_cast<uint8_t>(entry->size);
        record[1] = static_cast<uint8_t>(entry->size >> 8);
        record[2] = type;
        if (!(record[7] & 0x80)) {
            const int32_t id = kIds[record[4] % 6];
            std::memcpy(record.data() + 4, &id, 4);
        }
        uint8_t* slot = in.ReserveWrite();
        if (!slot)
            break;
        std::memcpy(slot, record.data(), entry->size);
        in.CommitWrite();
        w.run.RunTo(w.clock.GameTime() + 20.0);
    }
}

void Flight(const uint8_t* data, size_t size)
{
    AirWorld w;
    w.Add(1, w.carrier, 50000, 50000);
    w.run.Start();
    MsgAddPlatformPart m{};
    std::memcpy(reinterpret_cast<uint8_t*>(&m) + 4, data, std::min(size, sizeof m - 4));
    if (size < 4 || !(data[3] & 0x80))
        m.header.id = 1;
    AddFlight(w.engine.World(), m);
    w.run.RunTo(60.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 5) {
    case 0:
        ReadinessRecord(data + 1, size - 1);
        break;
    case 1:
        StationRecord(data + 1, size - 1);
        break;
    case 2:
        SavedAirWorld(data + 1, size - 1);
        break;
    case 3:
        AirMessages(data + 1, size - 1);
        break;
    default:
        Flight(data + 1, size - 1);
        break;
    }
    return 0;
}
