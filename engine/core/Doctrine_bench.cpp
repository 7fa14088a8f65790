// The cost of a platform's doctrine run: every engine-driven platform runs its doctrine at each
// update, so a patrol doctrine of about 200 nodes of query and order words is run 100,000 times;
// and a loop of two query words and one order word timed beside the same loop in Lua 5.4.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/core/DoctrineInterpreter.h"
#include "engine/platforms/PlatformMotion.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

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

// The sample doctrines ("surfacepatrol", "SUBpatrol") on a thousand platforms, each run in turn
// as the engine's updates run them: the cost of one run when its code has left the cache since
// its last run, the interpreter's share of a large fleet. Nothing moves, so the orders the runs
// give cost only their offer.
void BM_ThousandSampleDoctrinesInTurn(benchmark::State& state)
{
    constexpr int kPlatforms = 1000;
    GameDatabaseBuilder db;
    const int16_t ship = db.AddFrigate("Kestrel");
    const int16_t sub = db.AddSubmarine("Varg");
    SimEngine engine;
    StartEngineWith(engine, db);
    engine.World().databaseFolder = VELMORA_CONTENT_DIR;
    std::vector<std::unique_ptr<SimPlatform>> platforms;
    std::vector<std::unique_ptr<DoctrineScript>> doctrines;
    for (int i = 0; i < kPlatforms; ++i) {
        platforms.emplace_back(SimPlatform::Create(engine, i % 2 ? ship : sub, i + 1, false));
        platforms.back()->Motion()->InitMotion(1000.0 * i, 2000, i % 2 ? 0 : -100, 45, 8, 0);
        doctrines.push_back(std::make_unique<DoctrineScript>(*platforms.back(), i % 2 ? "surfacepatrol" : "SUBpatrol", nullptr));
    }
    int64_t runs = 0;
    for (auto _ : state) {
        engine.World().now += 1.0;
        for (int i = 0; i < kPlatforms; ++i)
            doctrines[i]->Evaluate(*platforms[i]);
        runs += kPlatforms;
    }
    state.SetItemsProcessed(runs);
    doctrines.clear();
}
BENCHMARK(BM_ThousandSampleDoctrinesInTurn)->Unit(benchmark::kMicrosecond);

constexpr int kTurns = 100000;

const char* const kWordLoop = "var i var a var b while ( i < 100000 ) { a = owncrs b = ownspd SetSpd ( b + 1 ) i += 1 }";

// Lua's side calls the same word callbacks, on the same platform, through C functions.
struct LuaWords {
    DoctrineRunContext* context;
    ScriptStack* stack;
};

int CallWord(lua_State* lua)
{
    auto* words = static_cast<LuaWords*>(lua_touserdata(lua, lua_upvalueindex(1)));
    auto* word = static_cast<ScriptBuiltin*>(lua_touserdata(lua, lua_upvalueindex(2)));
    ScriptStack& stack = *words->stack;
    const int args = lua_gettop(lua);
    for (int i = 1; i <= args; ++i)
        stack.Push(lua_tonumber(lua, i));
    word->Call(*words->context, stack);
    const int results = stack.Count();
    for (int i = 0; i < results; ++i)
        lua_pushnumber(lua, stack.At(i));
    while (!stack.Empty())
        stack.Pop();
    return results;
}

void BM_WordCallLoop(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("velmora_word_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "Doctrine");
    std::ofstream(root / "Doctrine" / "Words.txt") << kWordLoop;
    GameDatabaseBuilder db;
    int16_t sub = db.AddSubmarine("Varg");
    SimEngine engine;
    StartEngineWith(engine, db);
    engine.World().databaseFolder = root.string();
    std::unique_ptr<SimPlatform> p(SimPlatform::Create(engine, sub, 1, false));
    p->Motion()->InitMotion(1000, 2000, -100, 45, 8, 0);
    DoctrineScript doctrine(*p, "words", nullptr);
    // Like with like: the fastest of our runs beside the fastest of Lua's, each run timed alone.
    double ours = 1e300;
    for (auto _ : state) {
        doctrine.SetVariable("i", 0);
        const auto start = std::chrono::steady_clock::now();
        doctrine.Evaluate(*p);
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        ours = std::min(ours, took.count() / kTurns);
    }
    state.counters["ns/iter"] = ours;

    DoctrineRunContext context;
    context.own = p.get();
    context.script = &doctrine;
    ScriptStack stack(&engine.World().Doctrine().Strings(), &context);
    LuaWords words{&context, &stack};
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    for (const char* name : {"owncrs", "ownspd", "SetSpd"}) {
        lua_pushlightuserdata(lua, &words);
        lua_pushlightuserdata(lua, engine.World().Doctrine().FindBuiltin(name));
        lua_pushcclosure(lua, CallWord, 2);
        lua_setglobal(lua, name);
    }
    double best = 1e300;
    if (luaL_loadstring(lua, "local i, a, b = 0, 0, 0 while i < 100000 do a = owncrs() b = ownspd() SetSpd(b + 1) i = i + 1 end") ==
        LUA_OK) {
        for (int run = 0; run < 3; ++run) {
            lua_pushvalue(lua, -1);
            const auto start = std::chrono::steady_clock::now();
            if (lua_pcall(lua, 0, 0, 0) != LUA_OK)
                break;
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / kTurns);
        }
    }
    lua_close(lua);
    state.counters["lua ns/iter"] = best;
    fs::remove_all(root);
}
BENCHMARK(BM_WordCallLoop)->Unit(benchmark::kMillisecond);

} // namespace
