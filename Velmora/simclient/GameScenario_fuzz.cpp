// The scenario check values over arbitrary text.
#include <cstddef>
#include <cstdint>

#include "Velmora/simclient/GameScenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t a = 0, b = 0;
    ScenarioCheckOfText(reinterpret_cast<const char*>(data), size, &a, &b);
    return 0;
}
