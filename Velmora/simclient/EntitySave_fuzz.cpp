// The entities' save loader over arbitrary bytes, into an empty table and in place of the mirrors
// a table already holds.
#include <cstddef>
#include <cstdint>

#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntitySave.h"
#include "platform/DebugSink.h"
#include "simshared/motion/MemorySaveStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MirrorFeed* feed = [] {
        platform::SetDebugHook([](std::string_view) {});
        return new MirrorFeed;
    }();
    (void)feed;
    DeleteAllEntities();
    MemorySaveStream stream(data, size);
    LoadAllEntities(stream);
    RestoreAllEntities(data, size);
    return 0;
}
