// Gated debug lines over the platform debug sink.
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "platform/DebugSink.h"
#include "platform/Text.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<bool> s_debugOutput{false};
}

void SetDebugOutput(bool on) { s_debugOutput.store(on, std::memory_order_release); }
bool DebugOutputEnabled() { return s_debugOutput.load(std::memory_order_acquire); }

void DebugPrint(const char* format, ...)
{
    if (!DebugOutputEnabled() || !format)
        return;
    static const char kPrefix[] = "QUOREL: ";
    char line[2000] = "QUOREL: ";
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + sizeof kPrefix - 1, sizeof line - (sizeof kPrefix - 1), format, args);
    va_end(args);
    // The debug output reads UTF-8; texts of the game's libraries are in the language's code page.
    platform::DebugWrite(platform::CodePageToUtf8(line, TextCodePage()));
}
