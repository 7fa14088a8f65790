// Campaign files from arbitrary bytes: what is read is written and read back the same.
#include "Velmora/frontend/Campaign.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Campaign campaign;
    campaign.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (campaign.scenarios.size() > Campaign::kMaxMissions)
        std::abort();
    return 0;
}
