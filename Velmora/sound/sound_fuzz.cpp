// A stream, a one-shot sound and a queue stream over arbitrary file bytes, mixed for two seconds
// of virtual time.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Velmora/sound/SoundLibrary.h"

// Writes the input to a file named after the process and has each way of playing open that file:
// two plain stream handles, a one-shot sound and a queue. The library is reset before each run so
// no sound carries over, and with threads off the mixing is left to AdvanceSoundClock.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/velmora_sound_fuzz_" + std::to_string(getpid()) + ".wav";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    ResetSoundLibraryForTest();
    SoundLibraryStartup startup;
    startup.backend = platform::sound::Backend::Null;
    startup.rate = 22050;
    startup.threads = SoundLibraryStartup::Threads::Off;
    if (!InitSoundLibrary(startup)) return 0;
    const char* names[] = {path.c_str(), path.c_str()};
    PlayHandle* stream = CreateStreamHandle(2, names, false, true, true, 0, 300, true, true, false, nullptr, 0);
    SetSoundSpeed(stream, 1.7);
    CreateStreamHandle(1, names, true, true, false, 0, 0, false, false, false, nullptr, 0);
    PlayWaveFile(path.c_str(), false, true, false, false, false);
    PlayHandle* queue = CreateQueueStreamHandle(4, 20, 200, false, nullptr, false, false);
    QueueStreamFiles(queue, 2, names, 1, false);
    AdvanceSoundClock(1000);
    // Queued after the first virtual second, so the file joins a queue that has already been
    // advanced with two others.
    QueueStreamFile(queue, path.c_str(), 0, true);
    AdvanceSoundClock(1000);
    ResetSoundLibraryForTest();
    std::remove(path.c_str());
    return 0;
}
