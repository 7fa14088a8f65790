// scriptrun FILE [NAME...]: compiles FILE with only the core words, runs it once from the top,
// then prints "NAME VALUE" for each outer-level variable asked for ("NAME ?" when there is none).
// Debug output of the run goes to standard output in the order it happens.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/DebugSink.h"
#include "platform/Paths.h"
#include "simshared/script/ScriptInterpreter.h"

namespace {

// The variable the name means at the outer level: the first own symbol of that name, when it
// is a declared variable.
const ScriptNode* OuterVariable(const Script& script, std::string_view name)
{
    for (size_t i = 0; i < script.SymbolCount(); ++i) {
        const ScriptNode* symbol = script.SymbolAt(i);
        if (platform::EqualsNoCase(symbol->Name(), name))
            return script.SymbolFlagAt(i) == ScriptScope::kVariable ? symbol : nullptr;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: scriptrun FILE [NAME...]\n");
        return 2;
    }
    const char* path = argv[1];
    std::FILE* probe = platform::OpenFile(path, "r");
    if (!probe) {
        std::fprintf(stderr, "scriptrun: cannot read %s\n", path);
        return 1;
    }
    std::fclose(probe);

    platform::SetDebugHook([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });

    ScriptInterpreter interpreter;
    RegisterCoreScriptWords(interpreter);
    Script* script = interpreter.LoadScriptFile(path, true);
    if (!script->CompileError().empty())
        std::fprintf(stderr, "scriptrun: %s: %s\n", path, script->CompileError().c_str());

    ScriptRunContext context;
    script->Run(context);

    for (int i = 2; i < argc; ++i) {
        const ScriptNode* variable = OuterVariable(*script, argv[i]);
        if (!variable) {
            std::printf("%s ?\n", argv[i]);
            continue;
        }
        if (const char* text = interpreter.TextOf(variable->Value()))
            std::printf("%s %s\n", argv[i], text);
        else
            std::printf("%s %.10g\n", argv[i], variable->Value());
    }
    platform::SetDebugHook({});
    return 0;
}
