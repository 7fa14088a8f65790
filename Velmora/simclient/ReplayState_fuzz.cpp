// A saved game's replay section over arbitrary bytes (no replay file open: read and checked only).
#include <cstddef>
#include <cstdint>

#include "Velmora/simclient/ReplayFile.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    replay::Recorder recorder;
    MemorySaveStream stream(data, size);
    recorder.ReadState(stream);
    return 0;
}
