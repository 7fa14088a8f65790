// Fuzz target: any bytes compiled as a script text and as a script file, then run once.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/DebugSink.h"
#include "simshared/script/ScriptCompiler.h"
#include "simshared/script/ScriptInterpreter.h"

namespace {

void RunOnce(Script& script)
{
    ScriptRunContext context;
    script.Run(context);
    // A second run goes through the jump caches the first one filled.
    context.stop = 0;
    script.Run(context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        platform::SetDebugHook([](std::string_view) {});
        return true;
    }();
    (void)quiet;

    std::string bytes(reinterpret_cast<const char*>(data), size);
    ScriptInterpreter interpreter;
    RegisterCoreScriptWords(interpreter);
    interpreter.SetStepLimit(200000);

    RunOnce(*interpreter.LoadScriptText("fuzz", bytes.c_str(), true));

    // A file also carries zero bytes, which a text in memory cannot.
    if (std::FILE* file = fmemopen(bytes.data(), bytes.size() ? bytes.size() : 1, "r")) {
        Script script("fuzz-file", &interpreter);
        CompileScript(script, interpreter.Strings(), file, nullptr);
        std::fclose(file);
        RunOnce(script);
    }
    return 0;
}
