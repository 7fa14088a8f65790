// The dispatcher over arbitrary slots: any bytes, any length, into a live mirror.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityMirror.h"
#include "platform/DebugSink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MirrorFeed* feed = [] {
        platform::SetDebugHook([](std::string_view) {});
        // The table outlives the run and its map goes before the leak check; the mirrors it
        // still holds go first.
        std::atexit([] { DeleteAllEntities(); });
        return new MirrorFeed;
    }();
    // Records of any length, split where the input says: the first byte is each record's length.
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        std::vector<uint8_t> slot(data + at + 1, data + at + 1 + n);
        DispatchEngineRecord(slot.data(), slot.size(), false);
        at += 1 + n;
    }
    feed->Advance(0.25);
    feed->world.effects.clear();
    feed->world.calls.clear();
    if (EntityTable().size() > 1000)
        DeleteAllEntities();
    return 0;
}
