// Tests of the sound manager: the sound library on its file backend, mixing into nothing and
// running its streams on the test's own clock.
#pragma once
#include "Velmora/sound/SoundLibrary.h"

inline SoundLibraryStartup QuietStartup()
{
    SoundLibraryStartup s;
    s.backend = platform::sound::Backend::File;
    s.rate = 22050;
    s.threads = SoundLibraryStartup::Threads::Off;
    s.sink = [](const int16_t*, uint32_t) {};
    return s;
}
