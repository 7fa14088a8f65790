// Arbitrary text as a scenario: the reader answers or names a line, and never reads astray.
#include <cstdint>
#include <string>

#include "tools/enginerun/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scenario s;
    std::string error;
    if (!ReadScenario(std::string(reinterpret_cast<const char*>(data), size), s, error) && error.empty())
        __builtin_trap();
    return 0;
}
