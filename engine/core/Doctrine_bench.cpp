// The cost of a platform's doctrine run: every engine-driven platform runs its doctrine at each
// update, so a patrol doctrine of about 200 nodes of query and order words is run 100,000 times.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"

namespace {

// About 200 nodes: own-state and geometry queries, comparisons and the steering orders.
const char* const kPatrol = R"(
var BaseCourse var Leg var Range var Bearing var Deep
if init then { BaseCourse = owncrs Leg = 0 } endif
Range = xyrng ( ownx - 5000 ) ( owny - 5000 )
Bearing = xybrg ( 5000 - ownx ) ( 5000 - owny )
Deep = ( ownalt < ( 0 - 200 ) )
if ( Range > 20000 ) then { SetCrs Bearing SetSpd maxspd } elseif ( Range < 2000 ) then { SetCrs ( Bearing + 180 ) SetSpd minspd } else { Snake BaseCourse SetSpd loiterspd } endif
if ( ( time - Leg ) > 600 ) then { Leg = time BaseCourse = ( ( BaseCourse + 90 ) mod 360 ) } endif
if ( Deep == 0 ) then SetAlt ( 0 - 300 ) endif
if ( ( tgtrng > 0 ) and ( tgtrng < 3000 ) ) then SteerAway endif
if ( abs RelativeBearing owncrs BaseCourse > 60 ) then SetPriority 200 else SetPriority 250 endif
if ( ( DBObjectFlags & 64 ) !& 64 ) then SetPersist 11 endif
if ( order $= "NONE" ) then SetSrcLevel ( ownspd * 2 ) endif
)";

void BM_DoctrineRun(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("velmora_doctrine_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "Doctrine");
    std::ofstream(root / "Doctrine" / "Patrol.txt") << kPatrol;
    GameDatabaseBuilder db;
    int16_t sub = db.AddSubmarine("Varg");
    SimEngine engine;
    StartEngineWith(engine, db);
    engine.World().databaseFolder = root.string();
    std::unique_ptr<SimPlatform> p(SimPlatform::Create(engine, sub, 1, false));
    p->Motion()->InitMotion(1000, 2000, -100, 45, 0, 0);
    DoctrineScript doctrine(*p, "patrol", nullptr);
    for (auto _ : state) {
        engine.World().now += 0.5;
        doctrine.Evaluate(*p);
    }
    // Words of the source: each is one node, the braces of a block one between them.
    size_t words = 0;
    for (const char* c = kPatrol; *c; ++c)
        words += (*c != ' ' && *c != '\n') && (c == kPatrol || c[-1] == ' ' || c[-1] == '\n');
    state.counters["words"] = static_cast<double>(words);
    fs::remove_all(root);
}
BENCHMARK(BM_DoctrineRun)->Iterations(100000)->Unit(benchmark::kMicrosecond);

} // namespace
