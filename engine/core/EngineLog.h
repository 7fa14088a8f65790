// The engine's debug line routine: printf-style, to the one debug sink, silenced by the engine
// settings' debug byte while an engine object exists.
#pragma once

void EngineLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
