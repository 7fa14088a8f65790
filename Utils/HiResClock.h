// Millisecond clock on the high-resolution counter of the process clock (platform::CurrentClock).
// Started once before use; each module (the program, the engine library) keeps its own start.
#pragma once
#include <cstdint>

// Clears the start and frequency, reads the counter frequency (false when there is none) and
// keeps start as the start count, or the counter now when start is 0.
bool InitHiResClock(int64_t start = 0);
// Milliseconds since the start count, truncated; 0 while the clock is not started.
int64_t GetHiResMilliseconds();
// The counter value at the start (the engine is started at the game's).
int64_t HiResClockStart();
