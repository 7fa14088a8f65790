// MPHostInfo, a querying machine's reading of any host's answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Velmora/multiplayer/SessionRecords.h"

// Decodes arbitrary bytes and aborts when an accepted answer holds more than kMaxHostInfoNames
// names, or a scenario or player name as long as its field width.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MPHostInfo info;
    if (DecodeHostInfo(data, size, info, nullptr)) {
        if (info.names.size() > kMaxHostInfoNames || info.scenario.size() >= kScenarioNameWidth)
            std::abort();
        for (const auto& name : info.names)
            if (name.size() >= kPlayerNameWidth)
                std::abort();
    }
    return 0;
}
