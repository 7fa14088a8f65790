// The game's debug lines: written to the debug sink only while debug output is on (the
// debugoutput option).
#pragma once

void SetDebugOutput(bool on);
bool DebugOutputEnabled();
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
