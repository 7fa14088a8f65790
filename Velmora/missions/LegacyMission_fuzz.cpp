// Old binary missions from arbitrary bytes: imported or stopped, never read out of bounds.
#include "Velmora/missions/LegacyMission.h"

#include <cstdint>

#include "Velmora/missions/Scenario.h"

namespace {
class DiscardingScenario : public Scenario {
public:
    void ReportError(int32_t, const char*) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardingScenario s;
    ImportLegacyMissionBytes(s, std::vector<uint8_t>(data, data + size), ParseLegacyMapping("2,,\nFrigate,140,3\nKilo,110,5\n"));
    ParseLegacyMapping(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
