// EngineLog over platform::DebugWrite.
#include "engine/core/EngineLog.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "engine/core/SimEngine.h"
#include "platform/DebugSink.h"

void EngineLog(const char* format, ...)
{
    if (!format)
        return;
    // With no engine object the line is written; only a live engine with output off silences it.
    if (const SimEngine* engine = SimEngine::Current(); engine && !engine->DebugOutputOn())
        return;
    char buffer[2000];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the uncut length: 3000 characters give n = 3000, cut to 1999 before the
    // terminator.
    size_t length = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
    platform::DebugWrite(std::string_view(buffer, length));
}
