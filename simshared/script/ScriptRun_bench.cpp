// Compile and run costs of a doctrine-sized script.
#include <benchmark/benchmark.h>

#include <string>

#include "simshared/script/ScriptInterpreter.h"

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

// The loop every doctrine's counting costs: one million increments with a compare. The yardstick
// is the same loop in Lua 5.4 on the same machine, "local x = 0 while x < 1000000 do x = x + 1
// end": this one should take at most three times as long.
void BM_CountingLoop(benchmark::State& state)
{
    ScriptInterpreter interpreter;
    RegisterCoreScriptWords(interpreter);
    Script* script = interpreter.LoadScriptText("loop", "var x while ( x < 1000000 ) ( x = ( x + 1 ) )", true);
    for (auto _ : state) {
        script->SetValue(0);
        if (ScriptNode* x = script->FindSymbol("x"))
            x->SetValue(0);
        ScriptRunContext context;
        benchmark::DoNotOptimize(script->Run(context));
    }
}
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);

} // namespace
