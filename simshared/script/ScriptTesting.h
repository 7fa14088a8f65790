// Test helpers of the script tests: an interpreter with the core words and a few probe words.
#pragma once
#include <string>
#include <vector>

#include "platform/DebugSink.h"
#include "simshared/script/ScriptInterpreter.h"
#include "simshared/script/ScriptWords.h"

struct ProbeContext : ScriptRunContext {
    std::vector<int> depths; // stack depth each time "depth" ran
    int bumps = 0;
};

// Core words plus: "depth" records the stack depth, "stop1"/"stop2" set the stop value, "bump"
// counts and sets stop 1 on its third call, "push7" pushes 7 without arguments.
class ProbeInterpreter : public ScriptInterpreter {
public:
    ProbeInterpreter()
    {
        RegisterCoreScriptWords(*this);
        RegisterBuiltin(std::make_unique<ScriptBuiltin>("depth", 0, [](ScriptRunContext& c, ScriptStack& s) {
            static_cast<ProbeContext&>(c).depths.push_back(s.Count());
        }));
        RegisterBuiltin(std::make_unique<ScriptBuiltin>("stop1", 0, [](ScriptRunContext& c, ScriptStack&) { c.stop = 1; }));
        RegisterBuiltin(std::make_unique<ScriptBuiltin>("stop2", 0, [](ScriptRunContext& c, ScriptStack&) { c.stop = 2; }));
        RegisterBuiltin(std::make_unique<ScriptBuiltin>("bump", 0, [](ScriptRunContext& c, ScriptStack&) {
            if (++static_cast<ProbeContext&>(c).bumps == 3)
                c.stop = 1;
        }));
        RegisterBuiltin(std::make_unique<ScriptBuiltin>("push7", 0, [](ScriptRunContext&, ScriptStack& s) { s.Push(7); }));
    }

    Script* Compile(const char* text) { return LoadScriptText("test", text, true); }

    // Compiles and runs once; answers the stop value Run returned.
    int32_t RunText(const char* text, ProbeContext& context)
    {
        last = Compile(text);
        return last->Run(context);
    }

    double Var(const char* name) const
    {
        ScriptNode* node = last ? last->FindSymbol(name) : nullptr;
        return node ? node->Value() : -12345.0;
    }

    Script* last = nullptr;
};
