// Compile and run costs of a doctrine-sized script, and the shapes doctrines run most, each timed
// beside the same program in Lua 5.4 in the same run ("ns/iter" ours, "lua ns/iter" Lua's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "simshared/script/ScriptInterpreter.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

std::string DoctrineText()
{
    std::string text = "var range var speed var course var i var sum\n";
    for (int n = 0; n < 20; ++n) {
        text += "func rule" + std::to_string(n) + " { if range > " + std::to_string(1000 * n) +
                " then { speed = ( speed + 1 ) } elseif range < 500 then { speed = 5 } else { course += 10 } endif }\n";
    }
    text += "range = 7500 i = 0 while ( i < 20 ) { sum += i i += 1 }\n";
    for (int n = 0; n < 20; ++n)
        text += "rule" + std::to_string(n) + "\n";
    return text;
}

void BM_CompileDoctrine(benchmark::State& state)
{
    std::string text = DoctrineText();
    for (auto _ : state) {
        ScriptInterpreter interpreter;
        RegisterCoreScriptWords(interpreter);
        benchmark::DoNotOptimize(interpreter.LoadScriptText("bench", text.c_str(), true));
    }
}
BENCHMARK(BM_CompileDoctrine);

void BM_RunDoctrine(benchmark::State& state)
{
    std::string text = DoctrineText();
    ScriptInterpreter interpreter;
    RegisterCoreScriptWords(interpreter);
    Script* script = interpreter.LoadScriptText("bench", text.c_str(), true);
    for (auto _ : state) {
        ScriptRunContext context;
        benchmark::DoNotOptimize(script->Run(context));
    }
}
BENCHMARK(BM_RunDoctrine);

constexpr int kLoops = 1000000;

// Nanoseconds per loop iteration of a Lua chunk, the best of three runs.
double LuaNanosPerIteration(const std::string& chunk)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    double best = 1e300;
    if (luaL_loadstring(lua, chunk.c_str()) == LUA_OK) {
        for (int run = 0; run < 3; ++run) {
            lua_pushvalue(lua, -1);
            const auto start = std::chrono::steady_clock::now();
            if (lua_pcall(lua, 0, 0, 0) != LUA_OK)
                break;
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / kLoops);
        }
    }
    lua_close(lua);
    return best;
}

// Runs the script once an iteration (kLoops turns of its loop after resetting the named
// variables) and reports ns per turn beside Lua's. Like with like: the fastest of our runs beside
// the fastest of Lua's, each run timed alone.
void RunBeside(benchmark::State& state, const char* text, std::initializer_list<const char*> vars, const std::string& lua)
{
    ScriptInterpreter interpreter;
    RegisterCoreScriptWords(interpreter);
    interpreter.SetStepLimit(uint64_t(1) << 40); // a million turns take more than the default
    Script* script = interpreter.LoadScriptText("loop", text, true);
    double ours = 1e300;
    for (auto _ : state) {
        for (const char* var : vars)
            if (ScriptNode* node = script->FindSymbol(var))
                node->SetValue(0);
        ScriptRunContext context;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(script->Run(context));
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        ours = std::min(ours, took.count() / kLoops);
    }
    // After the timed loop, so that it counts in neither figure of ours.
    state.counters["ns/iter"] = ours;
    state.counters["lua ns/iter"] = LuaNanosPerIteration(lua);
}

// The ratio of the two per-iteration figures is left to the reader of the two counters.
void BM_CountingLoop(benchmark::State& state)
{
    RunBeside(state, "var x while ( x < 1000000 ) ( x = ( x + 1 ) )", {"x"},
              "local x = 0 while x < 1000000 do x = x + 1 end");
}
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);

void BM_BranchyLoop(benchmark::State& state)
{
    RunBeside(state,
              "var i var s var t while ( i < 1000000 ) { if ( i > 500000 ) then { s += 1 } else { t += 2 } endif i += 1 }",
              {"i", "s", "t"},
              "local i, s, t = 0, 0, 0 while i < 1000000 do if i > 500000 then s = s + 1 else t = t + 2 end i = i + 1 end");
}
BENCHMARK(BM_BranchyLoop)->Unit(benchmark::kMillisecond);

} // namespace
