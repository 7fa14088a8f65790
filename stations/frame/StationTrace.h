// A station's trace line: to the debug output, which the game writes only while its debug output
// is on (the station's own copy of the sink reads the game's gate).
#pragma once
#include <cstdarg>
#include <cstdio>

#include "platform/DebugSink.h"

inline void StationTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void StationTrace(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    platform::DebugWrite(line);
}
