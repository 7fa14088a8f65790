// Arbitrary bytes as the saved world (without its trailer) of a gunboat whose round is in flight:
// the database is built as the gun sample builds its own, in the same order, so that a save of
// that sample reads as far as the round's record and on. A round naming a mount, weapon or track the stream does not hold
// is refused and the running world stays; a world that reads back runs until its rounds fell.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/core/WorldSave.h"
#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// The sample's doctrines, which a restored platform's script state needs: written once into a
// folder of the run's own, gone when the run ends.
struct DoctrineFolder {
    DoctrineFolder()
    {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("velmora-launchlink-fuzz-" + std::to_string(stamp));
        std::error_code ec;
        std::filesystem::create_directories(root / "Doctrine", ec);
        path = root.string();
        const char* const kVolley = "if newtrack then { if ( tgtID $= \"HOSTILE\" ) then { AttackBest } endif } endif\n";
        const char* const kHomer =
            "var RunToEnable\nvar Runout\nvar PreenableCourse\nvar PreEnableSpeed\nvar SearchDepth\nvar Enabled\n"
            "var startX\nvar startY\nvar run\n"
            "if init then { startX = ownx startY = owny PreEnable } endif\n"
            "run = xyrng ( ownx - startX ) ( owny - startY )\n"
            "if Enabled == 0 then { if RunToEnable > 0 then { if run >= RunToEnable then { Enable Enabled = 1 } endif "
            "} endif } endif\n"
            "if Enabled == 1 then { TerminalHome } endif\n"
            "if Runout > 0 then { if run > Runout then { Shutdown } endif } endif\n";
        for (auto [name, text] : {std::pair{"Volley.txt", kVolley}, std::pair{"Homer.txt", kHomer}}) {
            const std::string file = (root / "Doctrine" / name).string();
            platform::WriteWholeFileAtomic(file, text, std::char_traits<char>::length(text));
        }
    }
    ~DoctrineFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

void BuildGunDatabase(GameDatabaseBuilder& db)
{
    // The lookout sensor comes first, as the sample's sensor lines do.
    SensorRecord lookout{};
    lookout.recordNumber = 1;
    lookout.mastLink = -1;
    SetRecordText(lookout.name, "Lookout");
    SetRecordText(lookout.displayName, "Lookout");
    lookout.kind = 4;
    lookout.sweepInterval = 10;
    lookout.curveRanges[0] = 9000;
    lookout.bandTop = 30000;
    lookout.bandBottom = -30000;
    lookout.flags = 0x7E001;
    db.sensors.push_back(lookout);
    // Classes in the sample's order: the shell, the torpedo, the gunboat and its target. Every
    // Add may move the records, so they are set once all are added.
    const int16_t shell = db.AddTorpedo("Shell");
    const int16_t dart = db.AddTorpedo("Dart");
    const int16_t gunboat = db.AddFrigate("Gunboat");
    const int16_t target = db.AddFrigate("Target");
    ObjectRecord* s = db.ObjectOf(shell);
    s->category = kCategoryProjectile;
    s->type = 12;
    s->strength = 5;
    s->maxRange = 10000;
    s->maxSpeed = 1500;
    s->reliability = 100;
    SetRecordText(s->doctrineName, "");
    ObjectRecord* d = db.ObjectOf(dart);
    d->strength = 900;
    d->maxRange = 12000;
    d->minRange = 300;
    SetRecordText(d->doctrineName, "Homer");
    ObjectRecord* g = db.ObjectOf(gunboat);
    SetRecordText(g->doctrineName, "Volley");
    ObjectRecord* t = db.ObjectOf(target);
    SetRecordText(t->doctrineName, "");
    for (float& v : t->signatures)
        v = 60;
    for (ObjectRecord* o : {s, g, t}) {
        for (int16_t& slot : o->sensors)
            slot = -1;
    }
    s->sensors[0] = 0;
    g->sensors[0] = 0;
    auto launcher = [&db](const char* name, int16_t weapon, int16_t stores, int16_t stock, int16_t rate,
                          int16_t reload, int16_t arc) {
        LauncherRecord r{};
        SetRecordText(r.name, name);
        r.storeCount = stores;
        r.arcHalfWidth = arc;
        r.reloadTime = reload;
        r.maxGuidedInFlight = 2;
        r.rateOfFire = rate;
        r.rows = 1;
        r.columns = stores;
        for (size_t i = 0; i < 4; ++i) {
            r.weaponEntities[i] = i == 0 ? weapon : int16_t{-1};
            r.stockCounts[i] = i == 0 ? stock : int16_t{0};
        }
        return db.AddLauncher(r);
    };
    const int16_t deck = launcher("Deck", shell, 1, 40, 20, 5, 180);
    const int16_t tubes = launcher("Tubes", dart, 2, 2, 4, 60, 180);
    g = db.ObjectOf(gunboat);
    t = db.ObjectOf(target);
    for (ObjectRecord* o : {g, t})
        for (int16_t& slot : o->launchers)
            slot = -1;
    g->launchers[0] = tubes;
    g->launchers[1] = deck;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GameDatabaseBuilder db;
    BuildGunDatabase(db);
    FakeTimeManager tm;
    DrawnSea sea;
    SimEngine engine;
    MsgIni ini = MakeIni(0);
    static const DoctrineFolder doctrines;
    ini.databaseFolder = doctrines.path.c_str();
    ini.settings.salvoLimit = 2;
    ini.settings.salvoWarheadMethod = 1;
    WriteEngineMsg(*engine.ToEngineQueue(), ini);
    WriteEngineMsg(*engine.ToEngineQueue(), MakeTimeManagerMsg(&tm));
    WriteEngineMsg(*engine.ToEngineQueue(), db.Addresses());
    MsgWorldAddress world{};
    world.terrain = &sea;
    WriteEngineMsg(*engine.ToEngineQueue(), world);
    DispatchToEngineMessages(engine);
    engine.Random()->Seed(14);
    const uint64_t before = WorldSave::Hash(engine);
    // The input is the stream without its trailer: the trailer made good here lets a change
    // reach the readers instead of the check value.
    std::vector<uint8_t> bytes(data, data + size);
    platform::ByteWriter trailer;
    trailer.U64(size);
    trailer.U32(WorldSave::Crc32(data, size));
    bytes.insert(bytes.end(), trailer.Bytes().begin(), trailer.Bytes().end());
    MemorySaveStream in(bytes);
    const WorldSave::Result r = WorldSave::Restore(engine, in, 0);
    if (!r.Ok()) {
        if (WorldSave::Hash(engine) != before || r.reason.empty())
            __builtin_trap();
        return 0;
    }
    // A world that read back runs past the fall of the rounds it holds.
    tm.SetTime(engine.World().clockTime);
    WriteEngineMsg(*engine.ToEngineQueue(), MsgStartSim{});
    engine.RunUntil(engine.World().clockTime + 15, [&tm](int64_t ms) { tm.AddTime(static_cast<double>(ms) * 0.001); },
                    2000);
    return 0;
}
