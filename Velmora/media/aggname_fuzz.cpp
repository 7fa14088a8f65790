// Compound-name splitting of arbitrary bytes: the archive and member parts and the routing.
#include "Velmora/media/AggIo.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    std::string archive, member;
    SplitAggName(name, &archive, &member);
    size_t split = 0;
    platform::MediaProcCodeOf(name, &split);
    platform::MediaParseName(name.c_str());
    if (!member.empty() && (member[0] == '\\' || member[0] == '+'))
        __builtin_trap();
    return 0;
}
